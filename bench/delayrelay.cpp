// A relay that makes a connection on this machine behave like one across a
// network: every chunk of data is held back for a fixed time before it is
// passed on, in both directions, so that each request and its answer cost a
// round trip of twice that time.
//
// delayrelay DELAY_MS HOST PORT
//   Connects to HOST:PORT over TCP and relays between that connection and
//   its own standard input and output, as ssh's ProxyCommand wants: what
//   comes on standard input goes to HOST:PORT, what comes back goes to
//   standard output, each chunk DELAY_MS milliseconds (a decimal) after it
//   came. Ends when both sides have ended.
//
// The chunks of one direction keep their order and all wait the same time,
// so the relay adds latency but takes no bandwidth away. It buffers what it
// holds back, up to a bound; past it, it stops reading until it has sent.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

const char *const Usage = "delayrelay DELAY_MS HOST PORT";

// How much one direction may hold back before the relay stops reading it.
const std::size_t MostHeld = 16 << 20;

struct Chunk {
  long long dueus; // when it may go on, microseconds of the monotonic clock
  std::string data;
};

// One direction of the relay: what is read from `from` goes to `to`.
struct Direction {
  int from;
  int to;
  std::deque<Chunk> held;
  std::size_t held_bytes = 0;
  std::size_t sent = 0; // bytes of the first held chunk already written
  bool ended = false;   // `from` has reached its end
  bool closed = false;  // `to` has been told of the end
};

long long nowus() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

[[noreturn]] void die(const char *what) {
  std::fprintf(stderr, "delayrelay: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

// A TCP connection to host:port, with Nagle's algorithm off so that the
// relay sends each chunk as soon as it is due and adds no delay of its own.
int connectto(const char *host, const char *port) {
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo *found = nullptr;
  int error = getaddrinfo(host, port, &hints, &found);
  if (error != 0) {
    std::fprintf(stderr, "delayrelay: %s port %s: %s\n", host, port,
                 gai_strerror(error));
    std::exit(1);
  }
  int fd = -1;
  for (struct addrinfo *at = found; at && fd < 0; at = at->ai_next) {
    fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd >= 0 && connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0)
    die("cannot connect");
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

void nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
    die("cannot make a descriptor non-blocking");
}

// Reads what has come on `from` and holds it back until its time.
void take(Direction &way, long long delayus) {
  char buffer[65536];
  ssize_t got = read(way.from, buffer, sizeof buffer);
  if (got > 0) {
    way.held.push_back({nowus() + delayus, std::string(buffer, got)});
    way.held_bytes += static_cast<std::size_t>(got);
  } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
    way.ended = true;
  }
}

// Sends the held chunks whose time has come, as far as `to` takes them.
// False when `to` is gone.
bool pass(Direction &way, long long now) {
  while (!way.held.empty() && way.held.front().dueus <= now) {
    Chunk &chunk = way.held.front();
    ssize_t done = write(way.to, chunk.data.data() + way.sent,
                         chunk.data.size() - way.sent);
    if (done < 0)
      return errno == EAGAIN || errno == EINTR;
    way.sent += static_cast<std::size_t>(done);
    if (way.sent < chunk.data.size())
      return true;
    way.held_bytes -= chunk.data.size();
    way.held.pop_front();
    way.sent = 0;
  }
  if (way.ended && way.held.empty() && !way.closed) {
    // Pass the end on: half-close a socket, close a pipe.
    if (shutdown(way.to, SHUT_WR) != 0)
      close(way.to);
    way.closed = true;
  }
  return true;
}

// Microseconds until the first held chunk of `way` is due, or -1 when none
// is held back.
long long untildue(const Direction &way, long long now) {
  if (way.held.empty())
    return -1;
  long long left = way.held.front().dueus - now;
  return left > 0 ? left : 0;
}

void relay(int local_in, int local_out, int remote, long long delayus) {
  Direction ways[2] = {{local_in, remote, {}, 0, 0, false, false},
                       {remote, local_out, {}, 0, 0, false, false}};
  for (Direction &way : ways) {
    nonblocking(way.from);
    nonblocking(way.to);
  }
  for (;;) {
    long long now = nowus();
    for (Direction &way : ways)
      if (!pass(way, now))
        return;
    if (ways[0].closed && ways[1].closed)
      return;
    struct pollfd watch[4];
    int count = 0;
    long long waitus = -1;
    for (Direction &way : ways) {
      if (!way.ended && way.held_bytes < MostHeld)
        watch[count++] = {way.from, POLLIN, 0};
      long long due = untildue(way, now);
      if (due == 0)
        watch[count++] = {way.to, POLLOUT, 0}; // due, but `to` was full
      else if (due > 0 && (waitus < 0 || due < waitus))
        waitus = due;
    }
    struct timespec timeout = {static_cast<time_t>(waitus / 1000000),
                               static_cast<long>(waitus % 1000000) * 1000};
    if (ppoll(watch, static_cast<nfds_t>(count),
              waitus < 0 ? nullptr : &timeout, nullptr) < 0 &&
        errno != EINTR)
      die("poll");
    for (int i = 0; i < count; i++) {
      if (!(watch[i].revents & (POLLIN | POLLHUP | POLLERR)) ||
          watch[i].events != POLLIN)
        continue;
      for (Direction &way : ways)
        if (way.from == watch[i].fd)
          take(way, delayus);
    }
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s\n", Usage);
    return 2;
  }
  char *end = nullptr;
  double delayms = std::strtod(argv[1], &end);
  if (end == argv[1] || *end != '\0' || delayms < 0 || delayms > 60000) {
    std::fprintf(stderr,
                 "delayrelay: the delay must be 0 to 60000 ms, not %s\n",
                 argv[1]);
    return 2;
  }
  // A write to a side that has gone is an error to see, not a signal.
  signal(SIGPIPE, SIG_IGN);
  int remote = connectto(argv[2], argv[3]);
  relay(STDIN_FILENO, STDOUT_FILENO, remote,
        static_cast<long long>(delayms * 1000.0 + 0.5));
  return 0;
}
