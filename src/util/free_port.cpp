/*
 * Binds a loopback socket to port 0, reads back the port the kernel chose and closes the socket
 * before returning, so the number is not held for the caller.
 */
#include "util/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane {

Result<uint16_t> find_free_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return err(std::strerror(errno));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Copied before close, which may overwrite errno.
    std::string why = std::strerror(errno);
    close(fd);
    return err(why);
  }
  close(fd);
  return static_cast<uint16_t>(ntohs(addr.sin_port));
}

}  // namespace morvane
