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
// delayrelay --listen LISTENPORT DELAY_MS HOST PORT
//   Listens on 127.0.0.1:LISTENPORT (0: a free port that the system picks)
//   and relays each connection it accepts to HOST:PORT over a connection of
//   its own, with the same delay both ways, for a client that can only be
//   given a host and a port (an SMB client). Once it listens, it writes the
//   port on a line to standard output and closes it. Each connection is
//   relayed by a process of its own, at most MostConnections at a time
//   (more wait in the listening queue). It ends on SIGTERM, SIGINT or
//   SIGHUP, and cuts the connections it relays then; a relaying process
//   also ends when the listening one is gone, however it went.
//
// The chunks of one direction keep their order and all wait the same time,
// so the relay adds latency but takes no bandwidth away. It buffers what it
// holds back, up to a bound; past it, it stops reading until it has sent.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

const char *const Usage = "delayrelay DELAY_MS HOST PORT\n"
                          "       delayrelay --listen LISTENPORT DELAY_MS "
                          "HOST PORT";

// How much one direction may hold back before the relay stops reading it.
const std::size_t MostHeld = 16 << 20;

// How many connections the listening relay passes on at a time.
const std::size_t MostConnections = 64;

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

// Nagle's algorithm off, so that the relay sends each chunk as soon as it is
// due and adds no delay of its own.
void nodelay(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A TCP connection to host:port.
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
  nodelay(fd);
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

// The signals that the listening relay handles are blocked except while it
// waits in ppoll, so that each one ends that wait: an end asked for, or a
// relaying process that ended and is to be taken up.
volatile sig_atomic_t told_to_end = 0;

void onend(int) { told_to_end = 1; }
void onchild(int) {}

// A socket that listens on 127.0.0.1:port (0: any free port); the port it
// got is put into `port`.
int listenon(int &port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    die("cannot make a socket");
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in address;
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) !=
      0)
    die("cannot listen on that port of 127.0.0.1");
  if (listen(fd, 16) != 0)
    die("cannot listen");
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<struct sockaddr *>(&address), &length) !=
      0)
    die("cannot tell the port listened on");
  port = ntohs(address.sin_port);
  return fd;
}

// In the process that relays one accepted connection: back to the signals
// as they were, bound to the listening process's life, then the relay of
// the stdio mode with the connection as both of its local sides.
[[noreturn]] void relayaccepted(int connection, int listening, pid_t listener,
                                const sigset_t &mask, const char *host,
                                const char *port, long long delayus) {
  close(listening);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  signal(SIGCHLD, SIG_DFL);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != listener)
    _exit(1);
  nodelay(connection);
  int remote = connectto(host, port);
  relay(connection, connection, remote, delayus);
  _exit(0);
}

// Takes up the relaying processes that have ended.
void reap(std::set<pid_t> &children) {
  pid_t pid;
  while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0)
    children.erase(pid);
}

int listening(int port, const char *host, const char *remoteport,
              long long delayus) {
  sigset_t handled, mask;
  sigemptyset(&handled);
  for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
    sigaddset(&handled, signo);
  sigprocmask(SIG_BLOCK, &handled, &mask);
  // The mask to wait with: the one this started with, less the signals
  // handled here, which may have come blocked from whoever started it.
  sigset_t waiting = mask;
  for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGCHLD})
    sigdelset(&waiting, signo);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  action.sa_handler = onend;
  for (int signo : {SIGTERM, SIGINT, SIGHUP})
    sigaction(signo, &action, nullptr);
  action.sa_handler = onchild;
  action.sa_flags = SA_NOCLDSTOP;
  sigaction(SIGCHLD, &action, nullptr);

  int fd = listenon(port);
  std::printf("%d\n", port);
  std::fflush(stdout);
  // Standard output is done with: whoever reads it sees its end.
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }

  pid_t self = getpid();
  std::set<pid_t> children;
  while (!told_to_end) {
    reap(children);
    // At the bound, wait for a signal only (a relaying process that ends).
    struct pollfd watch = {fd, POLLIN, 0};
    bool room = children.size() < MostConnections;
    if (ppoll(&watch, room ? 1 : 0, nullptr, &waiting) < 0) {
      if (errno == EINTR)
        continue;
      die("poll");
    }
    if (!(watch.revents & POLLIN))
      continue;
    int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      // A connection that went before it was taken; anything else (no
      // descriptor left: this process holds only a few) would come back at
      // once and is an end.
      if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
        continue;
      die("accept");
    }
    pid_t child = fork();
    if (child == 0)
      relayaccepted(connection, fd, self, mask, host, remoteport, delayus);
    if (child > 0)
      children.insert(child);
    else
      std::fprintf(stderr, "delayrelay: cannot fork: %s\n",
                   std::strerror(errno));
    close(connection);
  }
  // Told to end: the connections it relays are cut, as a network would cut
  // them, and taken up before it ends.
  close(fd);
  for (pid_t child : children)
    kill(child, SIGKILL);
  for (pid_t child : children)
    waitpid(child, nullptr, 0);
  return 0;
}

// The delay, in microseconds, from its milliseconds (a decimal); -1 when
// it is not a number from 0 to 60000.
long long delayof(const char *text) {
  char *end = nullptr;
  double delayms = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(delayms >= 0 && delayms <= 60000))
    return -1;
  return static_cast<long long>(delayms * 1000.0 + 0.5);
}

} // namespace

int main(int argc, char **argv) {
  bool listen = argc > 1 && std::strcmp(argv[1], "--listen") == 0;
  // The delay, the host and the port, after the listening port when any.
  int first = listen ? 3 : 1;
  if (argc != first + 3) {
    std::fprintf(stderr, "usage: %s\n", Usage);
    return 2;
  }
  int listenport = 0;
  if (listen) {
    char *end = nullptr;
    long port = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || port < 0 || port > 65535) {
      std::fprintf(stderr, "delayrelay: a port is 0 to 65535, not %s\n",
                   argv[2]);
      return 2;
    }
    listenport = static_cast<int>(port);
  }
  long long delayus = delayof(argv[first]);
  if (delayus < 0) {
    std::fprintf(stderr,
                 "delayrelay: the delay must be 0 to 60000 ms, not %s\n",
                 argv[first]);
    return 2;
  }
  // A write to a side that has gone is an error to see, not a signal.
  signal(SIGPIPE, SIG_IGN);
  if (listen)
    return listening(listenport, argv[first + 1], argv[first + 2], delayus);
  int remote = connectto(argv[first + 1], argv[first + 2]);
  relay(STDIN_FILENO, STDOUT_FILENO, remote, delayus);
  return 0;
}
