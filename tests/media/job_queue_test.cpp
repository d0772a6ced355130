/*
 * Calls the job list's functions directly, with no worker running, so each effect can be checked
 * step by step. Jobs are put into the shared list under its lock, and later calls find them by id.
 * Changes are sent as "media" events that carry the list, and many checks here count those events.
 * The simulated clock decides which progress events are sent.
 */
#include "media/job_queue.h"

#include <gtest/gtest.h>

#include "media/media_state.h"
#include "media/scripted_host.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;

class JobQueueTest : public ::testing::Test {
 protected:
  ~JobQueueTest() override { stop_media(host->state); }
  // Adding to the list this way sends no event, so event counts in the tests start from zero.
  uint64_t add(std::string_view kind = kFileJob, std::string source = "/a.mp4") {
    MediaJob job = new_media_job(host->state, kind, std::move(source), "ru", false);
    uint64_t id = job.info.id;
    host->state.jobs.lock()->push_back(std::move(job));
    return id;
  }
  MediaJobInfo info(uint64_t id) {
    for (const MediaJobInfo& job : media_jobs_snapshot(host->state)) {
      if (job.id == id) return job;
    }
    return {};
  }
  size_t media_events() { return host->events("media").size(); }

  std::shared_ptr<test::ScriptedHost> host = std::make_shared<test::ScriptedHost>();
};

TEST_F(JobQueueTest, NewJobsAndTheirJson) {
  uint64_t id = add(kLinkJob, "https://x.test/v");
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(add(), 2u);
  // Compared as text, so the order of the keys counts too, and absent values must appear as null.
  EXPECT_EQ(job_json(info(id)).dump(),
            R"({"id":1,"kind":"link","source":"https://x.test/v","title":null,"stage":"queued",)"
            R"("progress":null,"error":null,"result":null,"used_subtitles":false,"txt":null,)"
            R"("srt":null,"has_segments":false})");
}

TEST_F(JobQueueTest, FinalStagesNeverChange) {
  uint64_t done = add();
  set_job_stage(*host, done, JobStage::Done);
  cancel_job(*host, done);
  EXPECT_EQ(info(done).stage, JobStage::Done);
  EXPECT_TRUE(is_job_cancelled(*host, done));  // the flag is raised all the same
  uint64_t cancelled = add();
  cancel_job(*host, cancelled);
  fail_job(*host, cancelled, "boom");
  EXPECT_EQ(info(cancelled).stage, JobStage::Cancelled);
  EXPECT_EQ(info(cancelled).error, std::nullopt);
  // One stage change, two cancels and one failure make four, although two of these calls changed
  // no stage.
  EXPECT_EQ(media_events(), 4u);  // every call emits
  // Unknown ids change nothing, still emit and count as cancelled.
  fail_job(*host, 99, "x");
  EXPECT_EQ(media_events(), 5u);
  EXPECT_TRUE(is_job_cancelled(*host, 99));
  EXPECT_EQ(job_inputs(*host, 99), std::nullopt);
}

TEST_F(JobQueueTest, ProgressIsThrottledAndDroppedForGood) {
  uint64_t id = add();
  set_job_stage(*host, id, JobStage::Queued);  // forced
  set_job_stage(*host, id, JobStage::Transcribing, 0.0);
  // The call without a fraction was sent at once. The one with a fraction came 0 ms later and was
  // held back.
  EXPECT_EQ(media_events(), 1u);
  host->sim.clock.advance(249ms);
  set_job_stage(*host, id, JobStage::Transcribing, 0.2);
  EXPECT_EQ(media_events(), 1u);
  // This makes 250 ms since the last event that was sent, where 249 was still too soon. The 0.2
  // held back in between is not sent afterwards.
  host->sim.clock.advance(1ms);
  set_job_stage(*host, id, JobStage::Transcribing, 0.3);
  EXPECT_EQ(media_events(), 2u);
  host->sim.clock.advance(10ms);
  // Only 10 ms have passed, but a stage without a fraction goes out regardless, so the end of a
  // job is not missed.
  set_job_stage(*host, id, JobStage::Done);
  EXPECT_EQ(media_events(), 3u);
  EXPECT_EQ(host->events("media").back()[0]["stage"], "done");
}

TEST_F(JobQueueTest, ProgressCallbackCapsAt099) {
  uint64_t id = add();
  // The callback takes percent and maps it to a start of 0.5 and a span of 0.5. So 100 gives 1.0,
  // cut to 0.99, and 50 gives 0.5 + 0.25 = 0.75, even though that is a step back.
  MediaProgress progress{host.get(), id, std::make_shared<std::atomic<bool>>(false), 0.5, 0.5};
  progress(100);
  EXPECT_EQ(info(id).progress, 0.99);
  host->sim.clock.advance(1s);
  progress(50);
  EXPECT_EQ(info(id).progress, 0.75);
}

TEST_F(JobQueueTest, RemoveCancelAllAndClear) {
  uint64_t running = add();
  uint64_t done = add();
  set_job_stage(*host, done, JobStage::Done);
  size_t before = media_events();
  remove_job(*host, running);
  // Removing an open job sends two events, as it is cancelled first and then taken off the list.
  EXPECT_EQ(media_events(), before + 2);
  EXPECT_EQ(media_jobs_snapshot(host->state).size(), 1u);
  before = media_events();
  cancel_all_jobs(*host);  // only final jobs: nothing sent
  EXPECT_EQ(media_events(), before);
  uint64_t open = add();
  cancel_all_jobs(*host);
  EXPECT_EQ(info(open).stage, JobStage::Cancelled);
  clear_finished_jobs(*host);
  EXPECT_TRUE(media_jobs_snapshot(host->state).empty());
}

TEST_F(JobQueueTest, RenderOutput) {
  uint64_t id = add();
  // A job with neither text nor segments has no text to render, the same answer as for an unknown
  // id.
  EXPECT_EQ(render_job_output(host->state, id, "txt"), std::nullopt);
  EXPECT_EQ(render_job_output(host->state, id, "srt"), "");  // subtitles: empty, not absent
  EXPECT_EQ(render_job_output(host->state, 42, "srt"), std::nullopt);
  {
    // The block ends the lock before render_job_output is called, which needs the list itself.
    auto jobs = host->state.jobs.lock();
    jobs->back().info.result = "plain";
  }
  // An unknown format is rendered as text, and without segments the stored result is used.
  EXPECT_EQ(render_job_output(host->state, id, "anything"), "plain\n");
  {
    auto jobs = host->state.jobs.lock();
    jobs->back().segments = {{"One two three four five.", 0, 1}, {"Five", 3, 4}};
  }
  EXPECT_EQ(render_job_output(host->state, id, "txt"), "One two three four five.\n\nFive\n");
  EXPECT_EQ(render_job_output(host->state, id, "srt"),
            "1\n00:00:00,000 --> 00:00:01,000\nOne two three four five.\n\n"
            "2\n00:00:03,000 --> 00:00:04,000\nFive\n");
  // Five words are split into three and two. The cut at 0.55 s matches their share of the
  // characters without spaces, 11 of 20. The one-word segment stays whole.
  EXPECT_EQ(render_job_output(host->state, id, "srt_short"),
            "1\n00:00:00,000 --> 00:00:00,550\nOne two three\n\n"
            "2\n00:00:00,550 --> 00:00:01,000\nfour five.\n\n"
            "3\n00:00:03,000 --> 00:00:04,000\nFive\n");
}

}  // namespace
}  // namespace morvane
