// Typing through the desktop portal's RemoteDesktop session, against the portal model on the
// private session bus: the keysyms that reach the portal, the consent asked once and remembered
// through the restore token, and a refusal that leaves the dictated text on the clipboard.
#include <sys/stat.h>

#include <filesystem>

#include "desktop/portal_model.h"
#include "desktop/session.h"
#include "dictation/delivery.h"
#include "dictation/dictation_harness.h"
#include "platform/linux/portal_remote_desktop.h"
#include "util/files.h"

namespace morvane::desktop_test {
namespace {

namespace fs = std::filesystem;
using linux_os::PortalRemoteDesktop;
using Key = PortalModel::Key;

// Keysyms as X names them.
constexpr int32_t kControlL = 0xffe3, kLowerV = 0x76, kSpace = 0x20;

class RemoteDesktop : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(portal.start(session.bus_address()).ok());
  }

  std::unique_ptr<PortalRemoteDesktop> open_keyboard() {
    auto keyboard = PortalRemoteDesktop::open(
        session.ui(), linux_os::portal_remote_desktop_default_params(token_file()));
    EXPECT_TRUE(keyboard) << keyboard.error();
    return keyboard ? std::move(*keyboard) : nullptr;
  }
  fs::path token_file() const { return dir.path() / linux_os::kRemoteDesktopTokenFile; }
  std::string stored_token() const { return read_file_bytes(token_file()).value_or(""); }

  test::TempDir dir;
  PortalModel portal;
};

std::vector<KeyEvent> typed(std::u32string_view text) {
  std::vector<KeyEvent> events;
  for (char32_t c : text) {
    events.push_back({0, true, c});
    events.push_back({0, false, c});
  }
  return events;
}

std::vector<Key> pressed_and_released(std::initializer_list<int32_t> keysyms) {
  std::vector<Key> keys;
  for (int32_t sym : keysyms) {
    keys.push_back({sym, 1});
    keys.push_back({sym, 0});
  }
  return keys;
}

// After the user's one consent, characters go out as their keysyms (named ones for Cyrillic,
// 0x01000000 + the code point where X names none) and Ctrl+V as Control and v; the keyboard
// alone was asked for, to be remembered until revoked.
TEST_F(RemoteDesktop, AGrantedSessionTypesTextAndCtrlVAsKeysyms) {
  auto keyboard = open_keyboard();
  ASSERT_TRUE(keyboard);
  ASSERT_TRUE(keyboard->send_keys(typed(U"Привет 😀")).ok());
  ASSERT_TRUE(keyboard
                  ->send_keys({{vk::kControl, true},
                               {VirtualKey('V'), true},
                               {VirtualKey('V'), false},
                               {vk::kControl, false}})
                  .ok());

  std::vector<Key> want = pressed_and_released(
      {0x6f0, 0x6d2, 0x6c9, 0x6d7, 0x6c5, 0x6d4, kSpace, 0x0101F600});  // П р и в е т, 😀
  want.insert(want.end(), {{kControlL, 1}, {kLowerV, 1}, {kLowerV, 0}, {kControlL, 0}});
  const PortalModel::RemoteDesktopLog log = portal.remote_desktop();
  EXPECT_EQ(log.keys, want);
  EXPECT_EQ(log.consents_asked, 1) << "one consent for the whole run";
  ASSERT_EQ(log.selections.size(), 1u);
  EXPECT_EQ(log.selections[0].types, 1u);
  EXPECT_EQ(log.selections[0].persist_mode, 2u);
  EXPECT_EQ(log.selections[0].restore_token, "");
}

// The restore token of a granted session is kept for the owner alone and sent at the next
// start, which then needs no consent; the new token the portal hands out replaces it.
TEST_F(RemoteDesktop, TheRestoreTokenIsKeptAndSpareTheNextRunTheConsent) {
  {
    auto first = open_keyboard();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->send_keys(typed(U"a")).ok());
  }
  EXPECT_EQ(stored_token(), "grant-1");
  struct stat info {};
  ASSERT_EQ(stat(token_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  portal.answer_consent(2);  // a second dialog would be refused
  auto second = open_keyboard();
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->send_keys(typed(U"b")).ok());
  const PortalModel::RemoteDesktopLog log = portal.remote_desktop();
  ASSERT_EQ(log.selections.size(), 2u);
  EXPECT_EQ(log.selections[1].restore_token, "grant-1");
  EXPECT_EQ(log.consents_asked, 1);
  EXPECT_EQ(log.keys, pressed_and_released({'a', 'b'}));
  EXPECT_EQ(stored_token(), "grant-2");
}

// A refused or cancelled consent: the dictation's text waits on the clipboard with the notice to
// press Ctrl+V, and the next dictation neither asks again nor loses its text.
TEST_F(RemoteDesktop, ARefusedConsentLeavesTheTextOnTheClipboardWithTheNotice) {
  for (uint32_t answer : {1u, 2u}) {
    SCOPED_TRACE(answer == 1 ? "cancelled" : "refused");
    const int asked_before = portal.remote_desktop().consents_asked;
    portal.answer_consent(answer);
    auto keyboard = open_keyboard();
    ASSERT_TRUE(keyboard);
    test::TestDictationHost host;
    host.use_keyboard(keyboard.get());
    for (const char* said : {"Привет", "Ещё раз"}) {
      ASSERT_TRUE(host.dictate(said));
      ASSERT_FALSE(host.log().notices.empty());
      EXPECT_EQ(host.log().notices.back(), kPasteFailedText);
      ASSERT_FALSE(host.history().empty());
      EXPECT_EQ(host.sim.clipboard.text(), host.history().front().text);
    }
    EXPECT_EQ(host.history().size(), 2u);
    EXPECT_EQ(portal.remote_desktop().consents_asked, asked_before + 1);
  }
  EXPECT_TRUE(portal.remote_desktop().keys.empty());
  EXPECT_EQ(stored_token(), "") << "nothing granted, nothing kept";
}

}  // namespace
}  // namespace morvane::desktop_test
