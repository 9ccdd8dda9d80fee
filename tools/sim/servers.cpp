// The servers: Modbus RTU on a socat pty pair, Modbus/TCP and RTU over TCP.
// Each runs one thread that polls its descriptors with short time-outs, so that
// Stop() returns promptly; every wait inside a transaction ends on Stop().
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>

#include "platform/clock.h"
#include "tools/sim/sim_impl.h"

// Passed to posix_spawnp so socat gets this process's environment.
extern char** environ;

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

// Silence that ends an RTU frame of unknown length or drops a partial one.
int GapMs() { return std::max(5, platform::RealMsFor(0.01)); }

// Retries partial writes and EINTR; on EAGAIN it polls for POLLOUT in 20 ms steps until a 2 s
// limit, and returns false on any other error or a zero-byte write.
bool WriteAll(int fd, const uint8_t* data, std::size_t size, bool socket) {
  std::size_t done = 0;
  auto limit = Clock::now() + std::chrono::seconds(2);
  while (done < size) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of SIGPIPE.
    ssize_t n = socket ? send(fd, data + done, size - done, MSG_NOSIGNAL)
                       : write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Clock::now() < limit) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 20);
      continue;
    }
    return false;
  }
  return true;
}

struct Stream {
  int fd = -1;
  bool socket = true;
  // Bytes received but not yet taken as a complete request.
  std::vector<uint8_t> buffer;
  // Time of the last read, measured against GapMs to end or drop an RTU frame.
  Clock::time_point lastByte;
  bool holding = false;          // a late reply waits for the next request
  std::vector<uint8_t> held;
  // Seconds to wait after sending the held reply before handling the new request.
  double heldGap = 0;
  // Set while reading or framing; the stream is closed and removed at the end of the loop pass.
  bool closed = false;
};

class StreamServer : public Server {
 public:
  StreamServer(Simulator::Impl& impl, Transport transport)
      : impl_(impl), transport_(transport), framer_(transport == Transport::ModbusTcp) {}

  ~StreamServer() override { StopThread(); }

  // Must run after the descriptors are in place, as both Start functions do.
  void Begin() { thread_ = std::thread([this] { Run(); }); }
  bool framerReady() const { return framer_.ok(); }

  void Stop() override { StopThread(); }

  int listenFd = -1;
  std::list<Stream> streams;  // the serial line or the accepted connections
  int keepOpenFd = -1;        // serial: the program's end, held open so socat never sees it close
  pid_t socatPid = -1;
  std::string directory;

 private:
  // Joins the thread before closing anything, so the thread never uses a closed descriptor; on a
  // second call everything is already reset.
  void StopThread() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (Stream& s : streams) {
      if (s.fd >= 0) close(s.fd);
      s.fd = -1;
    }
    streams.clear();
    if (listenFd >= 0) close(listenFd);
    listenFd = -1;
    if (keepOpenFd >= 0) close(keepOpenFd);
    keepOpenFd = -1;
    if (socatPid > 0) {
      // Polls for exit up to 200 times at 10 ms (about 2 s), then kills socat outright and waits
      // for it.
      kill(socatPid, SIGTERM);
      bool gone = false;
      for (int i = 0; i < 200 && !gone; ++i) {
        if (waitpid(socatPid, nullptr, WNOHANG) == socatPid) {
          gone = true;
        } else {
          usleep(10000);
        }
      }
      if (!gone) {
        kill(socatPid, SIGKILL);
        waitpid(socatPid, nullptr, 0);
      }
      socatPid = -1;
    }
    if (!directory.empty()) {
      // Removes the two links socat created, then the temporary directory.
      unlink((directory + "/prog").c_str());
      unlink((directory + "/sim").c_str());
      rmdir(directory.c_str());
      directory.clear();
    }
  }

  void Run() {
    uint8_t chunk[1024];
    while (!stop_ && !impl_.Stopping()) {
      std::vector<pollfd> fds;
      if (listenFd >= 0) fds.push_back({listenFd, POLLIN, 0});
      bool partial = false;
      for (Stream& s : streams) {
        fds.push_back({s.fd, POLLIN, 0});
        partial = partial || !s.buffer.empty();
      }
      // Polls every 2 ms while a partial frame waits, so the gap is noticed promptly; otherwise
      // every 50 ms, so Stop is seen.
      int rc = poll(fds.data(), fds.size(), partial ? 2 : 50);
      if (rc < 0 && errno != EINTR) break;
      std::size_t at = 0;
      if (listenFd >= 0) {
        // A newly accepted stream has no pollfd this pass; the at < fds.size() bound stops the
        // loop before reaching it.
        if (rc > 0 && (fds[0].revents & POLLIN)) Accept();
        at = 1;
      }
      for (auto it = streams.begin(); it != streams.end() && at < fds.size(); ++it, ++at) {
        Stream& s = *it;
        // Reads are skipped, but Frames still runs below, so stale fragments expire after the gap.
        if (rc <= 0 || fds[at].revents == 0) continue;
        ssize_t n = s.socket ? recv(s.fd, chunk, sizeof chunk, 0) : read(s.fd, chunk, sizeof chunk);
        if (n > 0) {
          s.buffer.insert(s.buffer.end(), chunk, chunk + n);
          s.lastByte = Clock::now();
        } else if (s.socket && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
          s.closed = true;
        } else if (!s.socket) {
          impl_.WaitReal(20);  // the pty hung up (socat gone): do not spin
        }
      }
      for (Stream& s : streams) {
        if (!s.closed) Frames(s);
      }
      // std::list erase returns the next iterator, so removal during the walk stays valid.
      for (auto it = streams.begin(); it != streams.end();) {
        if (it->closed) {
          close(it->fd);
          it = streams.erase(it);
        } else {
          ++it;
        }
      }
    }
  }

  void Accept() {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    int one = 1;
    // Disables Nagle's algorithm, so short replies go out at once.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Stream s;
    s.fd = fd;
    s.socket = true;
    streams.push_back(std::move(s));
  }

  // Takes every complete request out of the stream's buffer.
  void Frames(Stream& s) {
    while (!s.buffer.empty() && !s.closed && !stop_) {
      std::size_t length = 0;
      // True when the silence since the last byte has reached GapMs.
      bool gap = Clock::now() - s.lastByte >= std::chrono::milliseconds(GapMs());
      if (transport_ == Transport::ModbusTcp) {
        if (s.buffer.size() >= 6) {
          // The MBAP length field counts the unit id and PDU, so a read request declaring 6 is a
          // 12-byte frame.
          std::size_t declared = (s.buffer[4] << 8) | s.buffer[5];
          if (declared < 1 || declared > 254) {  // not Modbus/TCP: drop the connection
            s.closed = true;
            return;
          }
          if (s.buffer.size() >= 6 + declared) length = 6 + declared;
        }
      } else {
        // A known RTU function waits for its full length; an unknown one (-1) takes whatever
        // arrived once the line falls silent.
        int expected = RtuRequestLength(s.buffer.data(), s.buffer.size());
        if (expected > 0 && s.buffer.size() >= static_cast<std::size_t>(expected)) {
          length = static_cast<std::size_t>(expected);
        } else if (expected < 0 && gap) {
          length = s.buffer.size();
        }
      }
      if (length == 0) {
        // On both transports, an incomplete frame is discarded after the gap.
        if (gap) s.buffer.clear();  // a fragment that never completed
        return;
      }
      std::vector<uint8_t> frame(s.buffer.begin(), s.buffer.begin() + length);
      s.buffer.erase(s.buffer.begin(), s.buffer.begin() + length);
      Handle(s, frame);
    }
  }

  void Handle(Stream& s, const std::vector<uint8_t>& frame) {
    // A late reply held from the previous request is sent first, so the program receives it ahead
    // of this request's reply.
    if (s.holding) {
      s.holding = false;
      WriteAll(s.fd, s.held.data(), s.held.size(), s.socket);
      // A false WaitReal abandons the transaction.
      if (!impl_.WaitReal(platform::RealMsFor(s.heldGap))) return;
    }
    Outcome out = impl_.Process(transport_, frame, framer_);
    if (out.logged) impl_.Notify(out.request);
    const Fault& f = out.fault;
    // Disconnect sends nothing; after the delay a socket is shut down and closed, while the serial
    // line stays open.
    if (f.kind == Fault::Disconnect) {
      if (!impl_.WaitReal(platform::RealMsFor(f.seconds))) return;
      if (s.socket) {
        shutdown(s.fd, SHUT_RDWR);
        s.closed = true;
      }
      return;
    }
    // An empty outcome means the request gets no reply.
    if (out.bytes.empty()) return;
    switch (f.kind) {
      case Fault::Delay:
        if (!impl_.WaitReal(platform::RealMsFor(f.seconds))) return;
        WriteAll(s.fd, out.bytes.data(), out.bytes.size(), s.socket);
        break;
      case Fault::Split: {
        // The split point is clamped to 0 through the reply size; index 3 of an 8-byte reply sends
        // 3 bytes, waits at least 1 ms, then sends 5.
        std::size_t first = std::min(out.bytes.size(),
                                     static_cast<std::size_t>(std::max(0, f.index)));
        WriteAll(s.fd, out.bytes.data(), first, s.socket);
        if (!impl_.WaitReal(std::max(1, platform::RealMsFor(f.seconds)))) return;
        WriteAll(s.fd, out.bytes.data() + first, out.bytes.size() - first, s.socket);
        break;
      }
      case Fault::LateReply:
        // Nothing is sent now; Handle sends it when the next request arrives.
        s.holding = true;
        s.held = out.bytes;
        s.heldGap = f.seconds;
        break;
      default:
        WriteAll(s.fd, out.bytes.data(), out.bytes.size(), s.socket);
        break;
    }
  }

  Simulator::Impl& impl_;
  Transport transport_;
  LibmodbusFramer framer_;
  // Set by the stopping thread and read by the server thread.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Waits up to 500 tries at 10 ms (about 5 s) for socat's link to appear, and stops early if socat
// has exited.
bool WaitForPath(const std::string& path, pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0) return true;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;  // socat gave up
    usleep(10000);
  }
  return false;
}

}  // namespace

std::unique_ptr<Server> StartSerialServer(Simulator::Impl& impl, std::string* programDevice) {
  auto server = std::make_unique<StreamServer>(impl, Transport::RtuSerial);
  if (!server->framerReady()) return nullptr;
  char pattern[] = "/tmp/vkt1sim-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return nullptr;
  server->directory = pattern;
  std::string prog = server->directory + "/prog";
  std::string simSide = server->directory + "/sim";
  std::string a = "pty,raw,echo=0,link=" + prog;
  std::string b = "pty,raw,echo=0,link=" + simSide;
  // socat joins two raw ptys linked at prog and sim; its -d -d logging goes to /dev/null through
  // the file actions below.
  std::vector<std::string> args = {"socat", "-d", "-d", a, b};
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "socat", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return nullptr;  // the destructor removes the directory
  server->socatPid = pid;
  // Returning nullptr destroys the server, whose StopThread kills socat and removes the directory.
  if (!WaitForPath(prog, pid) || !WaitForPath(simSide, pid)) return nullptr;

  // Opened non-blocking and set to raw mode, so bytes pass through unchanged.
  int fd = open(simSide.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  termios tio{};
  if (tcgetattr(fd, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
  }
  server->keepOpenFd = open(prog.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  Stream s;
  s.fd = fd;
  s.socket = false;
  server->streams.push_back(std::move(s));
  server->Begin();
  *programDevice = prog;
  return server;
}

// Port 0 lets the kernel choose a port; boundPort reports the one actually bound.
std::unique_ptr<Server> StartTcpServer(Simulator::Impl& impl, const std::string& address,
                                       int port, bool modbusTcp, int* boundPort) {
  if (port < 0 || port > 65535) return nullptr;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  std::string host = address.empty() || address == "localhost" ? "127.0.0.1" : address;
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return nullptr;

  auto server = std::make_unique<StreamServer>(
      impl, modbusTcp ? Transport::ModbusTcp : Transport::RtuOverTcp);
  if (!server->framerReady()) return nullptr;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  server->listenFd = fd;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
    return nullptr;
  }
  socklen_t len = sizeof addr;
  // Reads back the bound address to learn the port when 0 was requested.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *boundPort = ntohs(addr.sin_port);
  server->Begin();
  return server;
}

}  // namespace sim
