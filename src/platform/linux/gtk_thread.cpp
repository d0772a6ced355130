/*
 * Runs GTK on a thread of its own and turns closures into one-shot idle sources on its main loop.
 * start() blocks until that thread has reported whether the display opened. After that, work
 * enters through post(), which run_and_wait() and the destructor also use, so waiting jobs and the
 * final quit share one queue.
 */
#include "platform/linux/gtk_thread.h"

#include <gtk/gtk.h>

#include <future>
#include <thread>

#include "util/threads.h"

namespace morvane::linux_os {

namespace {

gboolean run_job(gpointer data) {
  // Nothing may unwind through GLib's C frames.
  run_guarded("ui job", *static_cast<GtkUiThread::Job*>(data));
  // One-shot: G_SOURCE_CONTINUE would run the same job again on the next turn of the loop.
  return G_SOURCE_REMOVE;
}

void free_job(gpointer data) {
  delete static_cast<GtkUiThread::Job*>(data);
}

class GtkMainLoopThread final : public GtkUiThread {
 public:
  ~GtkMainLoopThread() override;
  void post(Job job) override;
  void run_and_wait(Job job) override;
  bool on_ui_thread() const override;

  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<GtkUiThread>> GtkUiThread::start(std::string program_name) {
  auto ui = std::make_unique<GtkMainLoopThread>();
  std::promise<bool> opened;
  std::future<bool> result = opened.get_future();
  ui->thread_ = std::thread([&opened, program_name = std::move(program_name)] {
    // The program name and the allowed backends must be set before gtk_init_check, which opens the
    // display with them.
    if (!program_name.empty()) g_set_prgname(program_name.c_str());
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
      opened.set_value(false);
      return;
    }
    opened.set_value(true);
    gtk_main();
  });
  if (!result.get()) {
    // Joining leaves thread_ not joinable, so the destructor returns early instead of posting a
    // quit to a loop that never ran.
    ui->thread_.join();
    return err("cannot open the X display");
  }
  return std::unique_ptr<GtkUiThread>(std::move(ui));
}

GtkMainLoopThread::~GtkMainLoopThread() {
  if (!thread_.joinable()) return;
  post([] { gtk_main_quit(); });
  thread_.join();
}

void GtkMainLoopThread::post(Job job) {
  // Queued on the loop's context, never run inline, so a job may take the locks its poster holds.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new Job(std::move(job)), free_job);
}

void GtkMainLoopThread::run_and_wait(Job job) {
  if (on_ui_thread()) {
    run_guarded("ui job", job);  // waiting for the loop from within it would never end
    return;
  }
  std::promise<void> done;
  post([&] {
    run_guarded("ui job", job);
    done.set_value();
  });
  done.get_future().wait();
}

bool GtkMainLoopThread::on_ui_thread() const {
  return std::this_thread::get_id() == thread_.get_id();
}

}  // namespace morvane::linux_os
