/*
 * Lets a file lock decide which start is the first, and passes the arguments of later starts to it
 * over a unix socket. acquire alternates between trying the lock and hand_over until one succeeds
 * or time runs out. The lock holder answers in serve on its own thread, until the destructor wakes
 * that thread through an eventfd. Because the lock and not the socket decides, its holder may
 * delete a leftover socket file.
 */
#include "platform/linux/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/system_facts.h"
#include "util/threads.h"

namespace morvane::linux_os {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTag = "morvane-instance-1";
constexpr size_t kMaxMessage = 1 << 20;
constexpr auto kHandOverLimit = std::chrono::seconds(5);
constexpr auto kRetryPause = std::chrono::milliseconds(50);
constexpr char kAck = '1';

std::string errno_text(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Socket operations give up after two seconds instead of hanging on a stuck peer.
void set_io_timeout(int fd) {
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Asks the kernel who is at the other end, so the answer does not depend on anything the peer
// sends. A failed query counts as another user.
bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

bool make_address(const fs::path& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  const std::string& p = path.native();
  // The terminating NUL must fit too: with Linux's 108-byte sun_path, a path of 107 bytes is the
  // longest accepted.
  if (p.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // May take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into an
    // error return instead of a SIGPIPE that would end the process.
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads until the peer closes its side; nothing on an error or an oversized message.
std::optional<std::string> read_all(int fd) {
  std::string data;
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // A receive timeout ends up here as well, so a silent peer costs about two seconds, not an
    // endless wait.
    if (n < 0) return std::nullopt;
    if (n == 0) return data;
    data.append(buf, static_cast<size_t>(n));
    if (data.size() > kMaxMessage) return std::nullopt;
  }
}

// Sends this start's arguments to the running copy; fails when no copy answers.
Status hand_over(const fs::path& socket_path, const InstanceArgs& self) {
  sockaddr_un addr;
  if (!make_address(socket_path, addr)) return err("socket path too long");
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return err(errno_text("socket"));
  set_io_timeout(fd);
  Status result;
  char ack = 0;
  // Shutting down the write side marks the end of the message, for which the peer's read_all
  // waits; the read side stays open for the acknowledgement. That byte is sent only after the
  // message was decoded, so success means the arguments arrived whole.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    result = err(errno_text("cannot reach the running copy"));
  } else if (!peer_is_same_user(fd)) {
    result = err("the running copy belongs to another user");
  } else if (!send_all(fd, encode_instance_args(self)) || shutdown(fd, SHUT_WR) != 0 ||
             recv(fd, &ack, 1, 0) != 1 || ack != kAck) {
    result = err("the running copy did not take the arguments");
  }
  close(fd);
  return result;
}

}  // namespace

// Working folder "/tmp" and the argument "--toggle" give the tag, "/tmp" and "--toggle", each
// followed by a NUL. An empty argument survives as a lone NUL.
std::string encode_instance_args(const InstanceArgs& args) {
  std::string out(kTag);
  out += '\0';
  out += args.working_dir;
  out += '\0';
  for (const std::string& a : args.args) {
    out += a;
    out += '\0';
  }
  return out;
}

std::optional<InstanceArgs> decode_instance_args(std::string_view message) {
  std::vector<std::string> fields;
  while (!message.empty()) {
    size_t nul = message.find('\0');
    if (nul == std::string_view::npos) return std::nullopt;  // every field ends with NUL
    fields.emplace_back(message.substr(0, nul));
    message.remove_prefix(nul + 1);
  }
  // The tag and the working folder must be there; arguments may be missing. An empty message has
  // no fields and is rejected.
  if (fields.size() < 2 || fields[0] != kTag) return std::nullopt;
  InstanceArgs args;
  args.working_dir = fields[1];
  args.args.assign(fields.begin() + 2, fields.end());
  return args;
}

LinuxSingleInstance::LinuxSingleInstance(Clock& clock, fs::path folder)
    : clock_(clock), folder_(std::move(folder)) {}

LinuxSingleInstance::~LinuxSingleInstance() {
  // The listener must be joined before the descriptors it polls are closed.
  if (listener_.joinable()) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(stop_fd_, &one, sizeof one);
    listener_.join();
  }
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    // Done while the lock is still held; after its release this could delete the socket of a new
    // first copy.
    unlink(socket_path_.c_str());
  }
  if (stop_fd_ >= 0) close(stop_fd_);
  if (lock_fd_ >= 0) close(lock_fd_);  // the lock file stays; removing it would race
}

Result<InstanceRole> LinuxSingleInstance::acquire(std::string_view app_id, const InstanceArgs& self,
                                                  SecondStartHandler on_second_start) {
  if (!valid_app_id(app_id)) return err("invalid app id \"" + std::string(app_id) + "\"");
  if (lock_fd_ >= 0) return err("single instance already acquired");
  if (!is_private_folder(folder_)) return err(folder_.string() + " is not a private folder");
  fs::path lock_path = folder_ / (std::string(app_id) + ".lock");
  socket_path_ = folder_ / (std::string(app_id) + ".sock");
  // Checks the length before the lock is taken, so listen_as_primary can build the same address
  // without testing the result.
  sockaddr_un probe;
  if (!make_address(socket_path_, probe)) return err("socket path too long");

  SteadyTime give_up = clock_.now() + kHandOverLimit;
  for (;;) {
    // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
    // descriptor and keep the lock after this copy has ended.
    int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return err(errno_text("cannot open " + lock_path.string()));
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock_fd_ = fd;
      if (Status s = listen_as_primary(std::move(on_second_start)); !s) return err(s.error());
      return InstanceRole::Primary;
    }
    // Saved because close may overwrite errno.
    int lock_errno = errno;
    close(fd);
    if (lock_errno != EWOULDBLOCK) return err("cannot lock " + lock_path.string());
    // The first copy may hold the lock but not listen yet: try again for a while.
    Status handed = hand_over(socket_path_, self);
    if (handed) return InstanceRole::Secondary;
    // Tested after the attempt, so at least one is made. Each round also tries the lock again: if
    // the first copy ends meanwhile, this one becomes Primary.
    if (clock_.now() >= give_up) return err(handed.error());
    clock_.sleep_for(kRetryPause);
  }
}

// Call it only with the lock held; otherwise the unlink could take the socket away from a running
// copy.
Status LinuxSingleInstance::listen_as_primary(SecondStartHandler on_second_start) {
  sockaddr_un addr;
  make_address(socket_path_, addr);
  unlink(socket_path_.c_str());  // left by a copy that ended without cleaning up
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return err(errno_text("socket"));
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      chmod(socket_path_.c_str(), 0600) != 0 || listen(listen_fd_, 8) != 0) {
    return err(errno_text("cannot listen on " + socket_path_.string()));
  }
  stop_fd_ = eventfd(0, EFD_CLOEXEC);
  if (stop_fd_ < 0) return err(errno_text("eventfd"));
  // std::thread reports a failed start by throwing; it is turned into an error like the others.
  try {
    listener_ = std::thread([this, handler = std::move(on_second_start)] {
      run_guarded("second-start listener", [&] { serve(handler); });
    });
  } catch (const std::system_error& e) {
    return err(std::string("cannot start the listener: ") + e.what());
  }
  return {};
}

void LinuxSingleInstance::serve(SecondStartHandler on_second_start) {
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the listening socket, so waiting connections do not delay the stop.
    if (p[1].revents & POLLIN) return;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    set_io_timeout(fd);
    std::optional<InstanceArgs> args;
    if (peer_is_same_user(fd)) {
      std::optional<std::string> message = read_all(fd);
      if (message) args = decode_instance_args(*message);
      if (args) send_all(fd, std::string_view(&kAck, 1));
    }
    close(fd);
    // Called after the acknowledgement and the close, so a slow handler does not keep the second
    // start waiting. It runs on the listener thread, and the next connection is accepted only when
    // it returns.
    if (args && on_second_start) on_second_start(std::move(*args));
  }
}

}  // namespace morvane::linux_os
