/*
 * Checks public-key parsing and signature verification against keys and signatures made by the
 * real minisign tool. Each test gets two fresh key pairs, signs a short package with the first and
 * passes the result either as file text to minisign_verify or in Base64 to
 * verify_update_signature. The failing cases each alter one part of a good set, so the error can
 * be tied to that part.
 */
#include <gtest/gtest.h>

#include "update/minisign.h"
#include "update/minisign_keys.h"

namespace morvane {
namespace {

using test::MinisignKey;

class Minisign : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests use both keys without
  // checking them again.
  void SetUp() override {
    ASSERT_TRUE(test::minisign_available()) << "minisign is missing (scripts/setup installs it)";
    ASSERT_TRUE(key_.ok());
    ASSERT_TRUE(other_.ok());
  }
  MinisignKey key_;
  MinisignKey other_;
};

TEST_F(Minisign, AcceptsBothSignatureFormsAndReturnsTheTrustedComment) {
  // The line break and control bytes show that the package is handled as bytes, not as text.
  std::string package = "installer bytes\n\x01\x02";
  auto key = parse_minisign_public_key(key_.public_key_file());
  ASSERT_TRUE(key.ok()) << key.error();
  for (bool legacy : {false, true}) {
    auto verified = minisign_verify(*key, package, key_.sign(package, legacy, "build 7"));
    ASSERT_TRUE(verified.ok()) << verified.error();
    EXPECT_EQ(*verified, "build 7");
    EXPECT_TRUE(verify_update_signature(key_.public_key_base64(), key_.sign_base64(package, legacy),
                                        package)
                    .ok());
  }
}

TEST_F(Minisign, RejectsWhatMinisignRejects) {
  std::string package = "installer bytes";
  std::string good = key_.sign(package);
  auto key = parse_minisign_public_key(key_.public_key_file());
  ASSERT_TRUE(key.ok());

  // Works on a copy of the good signature, with lines counted from 0. It skips `index` line breaks
  // and replaces the text up to the next one, so the number of lines stays the same.
  auto replace_line = [&](int index, const std::string& line) {
    std::string text = good;
    size_t start = 0;
    for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.replace(start, text.find('\n', start) - start, line);
  };
  auto line = [&](int index) {
    size_t start = 0;
    for (int i = 0; i < index; ++i) start = good.find('\n', start) + 1;
    return good.substr(start, good.find('\n', start) - start);
  };
  std::string global = line(3);
  global[5] = global[5] == 'A' ? 'B' : 'A';

  // In "truncated" the search starts at 30 because "untrusted comment:" contains "trusted
  // comment:" at index 2, and a search from 0 would cut there.
  struct Case {
    const char* name;
    std::string message;
    std::string signature;
    std::string error_part;
  } cases[] = {
      {"changed package", package + "!", good, "The signature verification failed"},
      {"other key", package, other_.sign(package), "key id"},
      {"changed trusted comment", package, replace_line(2, "trusted comment: forged"),
       "comment signature"},
      {"changed comment signature", package, replace_line(3, global), "comment signature"},
      {"bad Base64 signature", package, replace_line(1, line(1).substr(1)), "encoding"},
      {"no untrusted comment", package, replace_line(0, "comment"), "untrusted comment"},
      {"truncated", package, good.substr(0, good.find("trusted comment:", 30)), "incomplete"},
  };
  for (const Case& c : cases) {
    auto verified = minisign_verify(*key, c.message, c.signature);
    ASSERT_FALSE(verified.ok()) << c.name;
    EXPECT_NE(verified.error().find(c.error_part), std::string::npos)
        << c.name << ": " << verified.error();
  }
}

TEST_F(Minisign, MalformedBase64IsAFailedCheck) {
  std::string package = "p";
  std::string key = key_.public_key_base64();
  std::string sig = key_.sign_base64(package);
  struct Case {
    std::string key, sig;
  } cases[] = {
      {key.substr(1), sig},                                // not a multiple of four
      {key, sig.substr(0, sig.size() - 1)},                // padding cut
      {"#" + key.substr(1), sig},                          // not the alphabet
      {key, "invalid base64 signature text!"},             // not the alphabet
      {test::base64("untrusted comment: x\nRWQ\n"), sig},  // key line too short
      {test::base64("anything"), sig},                     // not a key file
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(verify_update_signature(c.key, c.sig, package).ok()) << c.key << " / " << c.sig;
  }
  // The unaltered pair passes, so the failures above come from the alterations.
  EXPECT_TRUE(verify_update_signature(key, sig, package).ok());
}

}  // namespace
}  // namespace morvane
