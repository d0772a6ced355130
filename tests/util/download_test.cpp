/*
 * Runs download_file through the curl client against a loopback server whose routes succeed or
 * fail in chosen ways. The fixture registers the routes, and request() builds a download into
 * file.bin in a temporary folder. Tests then check the returned error, the destination and the
 * file.bin.part beside it; std::nullopt means success.
 */
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "util/download.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Serves "/ok" (the body), "/missing" (404), "/drop" (1,000 of 4,000 announced bytes) and
// "/endless" (pieces until the client stops reading).
class DownloadFileTest : public ::testing::Test {
 protected:
  DownloadFileTest() {
    server_.Get("/ok", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body_, "application/octet-stream");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such file", "text/plain");
    });
    server_.Get("/drop", [this](const httplib::Request&, httplib::Response& res) {
      // Announces 4000 bytes but sends 1000: the call at offset 0 writes them, and the call at
      // offset 1000 returns false, which breaks the response off 3000 bytes short.
      res.set_content_provider(4000, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= 1000) return false;
                                 sink.write(body_.data(), 1000);
                                 return true;
                               });
    });
    server_.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      // Chunked transfer announces no length, so the response goes on until a write to the
      // departed client fails.
      res.set_chunked_content_provider(
          "application/octet-stream",
          [this](size_t, httplib::DataSink& sink) { return sink.write(body_.data(), 1000); });
    });
  }

  FileDownload request(const std::string& path) const {
    FileDownload d;
    d.url = loopback_.url(path);
    d.dest = dir_.path() / "file.bin";
    return d;
  }
  bool part_left() const { return fs::exists(dir_.path() / "file.bin.part"); }

  // Must hold at least 1000 bytes, because "/drop" and "/endless" send that many from its start.
  std::string body_ = std::string(2000, 'x');
  httplib::Server server_;
  // Refers to server_, so it is declared after it and destroyed before it.
  test::LoopbackServer loopback_{server_};
  test::TempDir dir_;
  std::unique_ptr<HttpClient> http_ = make_curl_client();
};

TEST_F(DownloadFileTest, CompleteFileTakesItsPlaceExecutableWhenAsked) {
  FileDownload d = request("/ok");
  d.executable = true;
  uint64_t last_done = 0;
  d.on_progress = [&](uint64_t done, uint64_t) { last_done = done; };
  ASSERT_EQ(download_file(*http_, d), std::nullopt);
  EXPECT_EQ(test::read_file(d.dest), body_);
  // The last progress report must cover the whole body.
  EXPECT_EQ(last_done, body_.size());
  EXPECT_FALSE(part_left());
  struct stat st {};
  ASSERT_EQ(stat(d.dest.c_str(), &st), 0);
  // The mask removes the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// Every failure names its kind, leaves no file in place (an earlier one stays) and no partial
// file behind.
TEST_F(DownloadFileTest, FailuresLeaveNeitherFileNorPartialFile) {
  std::atomic<bool> stop{false};
  struct Case {
    const char* name;
    std::string path;
    DownloadFailure failure;
    bool stop_after_first_piece = false;
    bool reject = false;
  };
  const Case cases[] = {
      {"refused", "/missing", DownloadFailure::Refused},
      {"broken off", "/drop", DownloadFailure::BrokenOff},
      {"no server", "", DownloadFailure::Request},
      {"stopped", "/endless", DownloadFailure::Stopped, true},
      {"rejected", "/ok", DownloadFailure::Rejected, false, true},
  };
  // Written once before the loop, so the same file has to survive the failures of all rows in
  // turn.
  test::write_file(dir_.path() / "file.bin", "earlier");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "stopped" row leaves the flag set, which would end the next row's download too.
    stop = false;
    FileDownload d = request(c.path);
    // Here no HTTP answer arrives, which counts as Request; an answer with status 404 counts as
    // Refused.
    if (c.path.empty()) d.url = "http://127.0.0.1:9/nothing";
    d.stop = &stop;
    // Raises the flag from inside the transfer, once data has begun to arrive; "/endless" would
    // not finish by itself.
    if (c.stop_after_first_piece) d.on_progress = [&](uint64_t, uint64_t) { stop = true; };
    // The text of a failed check is passed on unchanged as the error's detail.
    if (c.reject) d.verify = [](const fs::path&) -> Status { return err("checksum mismatch"); };
    std::optional<DownloadError> failed = download_file(*http_, d);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->failure, c.failure);
    if (c.reject) {
      EXPECT_EQ(failed->detail, "checksum mismatch");
    }
    EXPECT_EQ(test::read_file(d.dest), "earlier");
    EXPECT_FALSE(part_left());
  }
}

}  // namespace
}  // namespace morvane
