// TCP client and server conversations on non-blocking POSIX sockets.
//
// Events are found by polling the sockets: in ProcessTCPEvents for all of
// them, and through the UI layer's fd watcher for the one that became
// readable. Data ready is level-style: as long as unread data remains, every
// pass delivers it again. A peer's close is delivered once, after its data.
// A conversation whose callback is running gets no further event until the
// callback returns.
#include "platform/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/hooks.h"

namespace {

// Keeps each client and accepted conversation in a map under a nonzero handle, and each listening
// server in a map under its port; each holds a non-blocking socket with a UI-layer fd watch.
// Events reach callbacks through DispatchConversation and DispatchServer, called by a watch or by
// ProcessTCPEvents; both peek or poll the socket first, then run the callback with busy set. A
// dispatch that arrives while that callback runs drops the watch and sets rewatch, and
// AfterCallback restores it. A data-ready callback that leaves data unread pauses the watch until
// a read or a later ProcessTCPEvents pass resumes it. Reads and writes wait with poll against a
// program-clock deadline.
constexpr unsigned int kDefaultConnectMs = 5000;
// Used when a write passes 0; a read with 0 does not wait at all (see ReadConversation).
constexpr unsigned int kDefaultWriteMs = 5000;

// Only failures set this, so a later success leaves the previous code for GetTCPSystemErrorString
// to report.
thread_local int lastSystemError = 0;

enum class Kind { Client, ServerConversation };

// What a socket's callback needs between events.
struct Watched {
  int fd = -1;
  // -1 while no watch is installed; the restoring paths install a new watch only while it is -1.
  int watchId = -1;
  bool busy = false;            // its callback is running
  bool rewatch = false;         // the watch was dropped while busy; restore it afterwards
  bool paused = false;          // the watch was dropped: the callback left the data unread
};

struct Conversation : Watched {
  unsigned int handle = 0;
  Kind kind = Kind::Client;
  // Server conversations have no callback of their own: Deliver takes it and the data from the
  // server on this port, and delivers nothing once that server is gone.
  unsigned int serverPort = 0;  // for server conversations
  tcpFuncPtr callback = nullptr;
  void* data = nullptr;
  bool disconnected = false;    // the disconnect event went out
  // Counted by ReadConversation; DispatchConversation compares it before and after a data-ready
  // callback to learn whether the callback read anything.
  unsigned long reads = 0;      // successful reads so far
};

struct Server : Watched {
  unsigned int port = 0;
  tcpFuncPtr callback = nullptr;
  void* data = nullptr;
};

using ConvPtr = std::shared_ptr<Conversation>;
using ServerPtr = std::shared_ptr<Server>;

// A function-local static exists on first use, whatever the order of static initialization.
std::map<unsigned int, ConvPtr>& Conversations() {
  static std::map<unsigned int, ConvPtr> m;
  return m;
}

std::map<unsigned int, ServerPtr>& Servers() {
  static std::map<unsigned int, ServerPtr> m;
  return m;
}

// Skips 0 and handles still in use; e.g. with 1 and 2 live and next at UINT_MAX, the increment
// wraps to 0, which is skipped, then 1 and 2 are skipped and 3 is returned.
unsigned int NewHandle() {
  static unsigned int next = 0;
  auto& convs = Conversations();
  do {
    ++next;
  } while (next == 0 || convs.count(next));
  return next;
}

ConvPtr FindConversation(unsigned int handle) {
  auto& convs = Conversations();
  auto it = convs.find(handle);
  return it == convs.end() ? nullptr : it->second;
}

ServerPtr FindServer(unsigned int port) {
  auto& servers = Servers();
  auto it = servers.find(port);
  return it == servers.end() ? nullptr : it->second;
}

// Turns off Nagle batching so small writes go out without waiting to be combined.
void SetSocketOptions(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Clears watchId so the restoring paths can tell that no watch is installed.
void StopWatching(Watched& w) {
  platform::UnwatchFd(w.watchId);
  w.watchId = -1;
}

// The watch goes before the descriptor is closed; fd -1 then marks the conversation closed for
// dispatch, read and write.
void CloseConversation(Conversation& c) {
  StopWatching(c);
  if (c.fd >= 0) close(c.fd);
  c.fd = -1;
}

void DispatchConversation(unsigned int handle, bool fromWatcher);
void DispatchServer(unsigned int port, bool fromWatcher);

// The lambda captures the handle, not the object, so a watch that fires after the conversation is
// erased finds nothing and returns.
void WatchConversation(Conversation& c) {
  unsigned int handle = c.handle;
  c.watchId = platform::WatchFd(c.fd, [handle] { DispatchConversation(handle, true); });
}

void WatchServer(Server& s) {
  unsigned int port = s.port;
  s.watchId = platform::WatchFd(s.fd, [port] { DispatchServer(port, true); });
}

// Program time is in seconds (deadlines add ms / 1000.0); RealMsFor turns what is left into real
// milliseconds for poll.
int RealMsLeft(double deadline) {
  double left = deadline - platform::ProgramNow();
  return left > 0 ? platform::RealMsFor(left) : 0;
}

// Waits for `events` on fd until the deadline; returns revents, 0 on time-out, -1 on error.
int WaitFor(int fd, short events, double deadline) {
  for (;;) {
    int ms = RealMsLeft(deadline);
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, ms);
    if (r > 0) return p.revents;
    if (r < 0 && errno != EINTR) {
      lastSystemError = errno;
      return -1;
    }
    // A poll time-out ends the wait only when no time was left or the program clock has reached
    // the deadline; otherwise it polls again for the time still left.
    if (r == 0 && (ms == 0 || platform::ProgramNow() >= deadline)) return 0;
  }
}

// Bytes waiting on the socket now (0 when none or on error).
int Pending(int fd) {
  int n = 0;
  // FIONREAD gives the count of bytes that a recv could take now without blocking.
  if (fd < 0 || ioctl(fd, FIONREAD, &n) != 0) return 0;
  return n;
}

enum class State { Nothing, Data, Closed };

// MSG_PEEK leaves the byte in place for the callback, and recv returns 0 only once the buffer is
// empty, which is why a close is seen only after all data was read.
State Peek(int fd) {
  unsigned char c;
  ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return State::Data;
  if (n == 0) return State::Closed;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return State::Nothing;
  lastSystemError = errno;
  return State::Closed;  // reset by the peer, or another failure of the connection
}

// Runs the callback of c for one event, with c marked busy.
void Deliver(const ConvPtr& c, int event) {
  tcpFuncPtr cb = c->callback;
  void* data = c->data;
  if (c->kind == Kind::ServerConversation) {
    ServerPtr s = FindServer(c->serverPort);
    if (!s) return;
    cb = s->callback;
    data = s->data;
  }
  if (!cb) return;
  // busy makes a dispatch of this conversation from an event loop run inside the callback drop the
  // watch instead of re-entering the callback.
  c->busy = true;
  // The error argument is always 0 here.
  cb(c->handle, event, 0, data);
  c->busy = false;
}

// Ends one dispatch of c: restores a watch dropped while its callback ran.
void AfterCallback(Conversation& c) {
  // The watch comes back only for a conversation still open, not disconnected or paused, and not
  // already watched.
  if (c.rewatch) {
    c.rewatch = false;
    if (c.fd >= 0 && !c.disconnected && !c.paused && c.watchId < 0) WatchConversation(c);
  }
}

void DispatchConversation(unsigned int handle, bool fromWatcher) {
  ConvPtr c = FindConversation(handle);
  if (!c || c->fd < 0 || c->disconnected) return;
  if (c->busy) {
    // Its callback is running (and runs an event loop): keep the loop from spinning.
    if (fromWatcher && c->watchId >= 0) {
      StopWatching(*c);
      c->rewatch = true;
    }
    return;
  }
  // Nothing means the readiness went away, e.g. the data was read meanwhile: no event.
  State st = Peek(c->fd);
  if (st == State::Nothing) return;
  if (st == State::Closed) {
    // Set before the callback so the disconnect goes out once; the watch is dropped because a
    // socket at end of stream stays readable.
    c->disconnected = true;
    StopWatching(*c);
    Deliver(c, TCP_DISCONNECT);
    // A client conversation keeps its socket and map entry until DisconnectFromTCPServer; a server
    // conversation is closed here, unless its callback already disconnected it (fd -1).
    if (c->kind == Kind::ServerConversation && c->fd >= 0) {
      // The client is gone: the conversation ends here.
      CloseConversation(*c);
      Conversations().erase(handle);
    }
    return;
  }
  unsigned long readsBefore = c->reads;
  Deliver(c, TCP_DATAREADY);
  // The callback disconnected the conversation; nothing more may touch its socket.
  if (c->fd < 0) return;  // closed inside the callback
  // Only watcher dispatches pause, since a ProcessTCPEvents pass runs each socket once. Example:
  // 100 bytes arrive and the callback reads none, so reads is unchanged, Pending gives 100, and
  // the watch is removed until a read takes bytes or a later pass finds none pending.
  if (fromWatcher && !c->paused && c->reads == readsBefore && Pending(c->fd) > 0) {
    // The callback left the data unread: the event loop would call again at
    // once, for ever. Wait for a read (or ProcessTCPEvents) instead.
    StopWatching(*c);
    // Cleared so AfterCallback does not restore the watch just dropped.
    c->rewatch = false;
    c->paused = true;
  }
  AfterCallback(*c);
}

// Accepts until accept reports EAGAIN, since one readiness of the listener can stand for several
// pending connections.
void AcceptAll(const ServerPtr& s) {
  for (;;) {
    int fd = accept4(s->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) lastSystemError = errno;
      // A connection aborted before it was accepted is skipped and the next one tried.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    SetSocketOptions(fd);
    auto c = std::make_shared<Conversation>();
    c->fd = fd;
    c->handle = NewHandle();
    c->kind = Kind::ServerConversation;
    c->serverPort = s->port;
    Conversations()[c->handle] = c;
    // Watched before TCP_CONNECT so the callback can read, write or disconnect it at once.
    WatchConversation(*c);
    Deliver(c, TCP_CONNECT);
    AfterCallback(*c);
    // The callback unregistered the server; s is still held here, and UnregisterTCPServer set its
    // fd to -1.
    if (s->fd < 0) return;  // unregistered inside the callback
  }
}

void DispatchServer(unsigned int port, bool fromWatcher) {
  ServerPtr s = FindServer(port);
  if (!s || s->fd < 0) return;
  if (s->busy) {
    if (fromWatcher && s->watchId >= 0) {
      StopWatching(*s);
      s->rewatch = true;
    }
    return;
  }
  // A zero-time poll checks that the listener is still readable; the connections may already have
  // been accepted by another pass.
  pollfd p{s->fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
  s->busy = true;
  AcceptAll(s);
  s->busy = false;
  if (s->rewatch) {
    s->rewatch = false;
    if (s->fd >= 0 && s->watchId < 0) WatchServer(*s);
  }
}

// After a read took data: events through the event loop may flow again.
void ResumeWatch(Conversation& c) {
  if (!c.paused) return;
  c.paused = false;
  // While the callback runs, only rewatch is set, so AfterCallback restores the watch after it
  // returns rather than during it.
  if (c.busy)
    c.rewatch = true;
  else if (c.fd >= 0 && !c.disconnected && c.watchId < 0)
    WatchConversation(c);
}

int DisconnectConversation(unsigned int handle, Kind kind) {
  ConvPtr c = FindConversation(handle);
  // The kind check keeps a client handle from being closed through the server-side call and the
  // other way round. A local disconnect delivers no event.
  if (!c || c->kind != kind) return kTCPInvalidConversationHandle;
  CloseConversation(*c);
  Conversations().erase(handle);
  return kTCPNoError;
}

int ReadConversation(unsigned int handle, Kind kind, void* buffer, unsigned int size,
                     unsigned int timeOutMs) {
  ConvPtr c = FindConversation(handle);
  if (!c || c->kind != kind || c->fd < 0) return kTCPInvalidConversationHandle;
  // A null buffer is allowed with size 0, which returns 0 without touching the socket.
  if (!buffer && size > 0) return kTCPInvalidParameter;
  if (size == 0) return 0;
  const double deadline = platform::ProgramNow() + timeOutMs / 1000.0;
  for (;;) {
    // Data already there returns at once, possibly fewer bytes than size.
    ssize_t n = recv(c->fd, buffer, size, MSG_DONTWAIT);
    if (n > 0) {
      ++c->reads;
      ResumeWatch(*c);
      return static_cast<int>(n);
    }
    // An orderly close by the peer; the conversation stays registered until it is disconnected.
    if (n == 0) return kTCPConnectionClosed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      lastSystemError = errno;
      return errno == ECONNRESET ? kTCPConnectionClosed : kTCPReadFailed;
    }
    // With no time-out, nothing there is 0, distinct from the close code above.
    if (timeOutMs == 0) return 0;  // nothing there now
    // Waits for readability, then loops back to recv; e.g. timeOutMs 200 with nothing arriving
    // gives kTCPTimeOutErr after about 200 ms of program time.
    int ready = WaitFor(c->fd, POLLIN, deadline);
    if (ready == 0) return kTCPTimeOutErr;
    if (ready < 0) return kTCPReadFailed;
  }
}

int WriteConversation(unsigned int handle, Kind kind, const void* data, unsigned int size,
                      unsigned int timeOutMs) {
  ConvPtr c = FindConversation(handle);
  if (!c || c->kind != kind || c->fd < 0) return kTCPInvalidConversationHandle;
  if (!data && size > 0) return kTCPInvalidParameter;
  // Refused above INT_MAX because the byte count is returned as int.
  if (size > 0x7FFFFFFFu) return kTCPInvalidParameter;
  const double deadline =
      platform::ProgramNow() + (timeOutMs ? timeOutMs : kDefaultWriteMs) / 1000.0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  unsigned int done = 0;
  while (done < size) {
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; the failure comes back as
    // EPIPE instead.
    ssize_t n = send(c->fd, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<unsigned int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      lastSystemError = errno;
      // Once some bytes went out, a failure or time-out returns the count so far, so a result
      // below size means a partial write; e.g. size 1000, 600 sent, then EPIPE gives 600.
      if (done > 0) return static_cast<int>(done);
      return (errno == EPIPE || errno == ECONNRESET) ? kTCPConnectionClosed : kTCPWriteFailed;
    }
    int ready = WaitFor(c->fd, POLLOUT, deadline);
    if (ready == 0) return done > 0 ? static_cast<int>(done) : kTCPTimeOutErr;
    if (ready < 0) return done > 0 ? static_cast<int>(done) : kTCPWriteFailed;
  }
  return static_cast<int>(done);
}

// Frees the getaddrinfo list on every return path through AddrInfoPtr.
struct AddrInfoDeleter {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// Connects one address before the deadline; returns the socket, or -1 with *status.
int ConnectOne(const addrinfo* ai, double deadline, int* status) {
  int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) {
    lastSystemError = errno;
    *status = kTCPUnableToEstablishConnection;
    return -1;
  }
  int r;
  do {
    r = connect(fd, ai->ai_addr, ai->ai_addrlen);
  } while (r != 0 && errno == EINTR);
  // EINPROGRESS is the usual answer of a non-blocking connect; any other error fails this address
  // at once.
  if (r != 0 && errno != EINPROGRESS) {
    lastSystemError = errno;
    close(fd);
    *status = kTCPUnableToEstablishConnection;
    return -1;
  }
  if (r != 0) {
    int ready = WaitFor(fd, POLLOUT, deadline);
    if (ready <= 0) {
      if (ready == 0) lastSystemError = ETIMEDOUT;
      close(fd);
      *status = ready == 0 ? kTCPTimeOutErr : kTCPUnableToEstablishConnection;
      return -1;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // Once the socket is writable, SO_ERROR holds the outcome of the connect, e.g. ECONNREFUSED; 0
    // means connected.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
      lastSystemError = err;
      close(fd);
      *status = kTCPUnableToEstablishConnection;
      return -1;
    }
  }
  return fd;
}

}  // namespace

int ConnectToTCPServer(unsigned int* handle, unsigned int portNumber, const char* serverHostName,
                       tcpFuncPtr callback, void* callbackData, unsigned int timeOutMs) {
  if (!handle) return kTCPInvalidParameter;
  if (portNumber == 0 || portNumber > 65535) return kTCPInvalidParameter;
  if (!serverHostName || !*serverHostName) return kTCPHostAddressNotFound;
  // One deadline covers every address tried: with three addresses and the default 5000 ms, the
  // attempts share 5 s rather than getting 5 s each.
  const double deadline =
      platform::ProgramNow() + (timeOutMs ? timeOutMs : kDefaultConnectMs) / 1000.0;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(portNumber);
  int gai = getaddrinfo(serverHostName, service.c_str(), &hints, &found);
  AddrInfoPtr list(found);
  if (gai != 0 || !found) {
    // getaddrinfo codes are not errno values; only EAI_SYSTEM leaves one in errno, and other
    // failures record EHOSTUNREACH.
    lastSystemError = gai == EAI_SYSTEM ? errno : EHOSTUNREACH;
    return kTCPHostAddressNotFound;
  }

  int status = kTCPUnableToEstablishConnection;
  int fd = -1;
  // Addresses are tried in the order getaddrinfo gives them; status keeps the code of the last
  // failure.
  for (const addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) {
    fd = ConnectOne(ai, deadline, &status);
    // A time-out ends the search, since the shared deadline has passed.
    if (status == kTCPTimeOutErr) break;
  }
  if (fd < 0) return status;

  SetSocketOptions(fd);
  auto c = std::make_shared<Conversation>();
  c->fd = fd;
  c->handle = NewHandle();
  c->kind = Kind::Client;
  c->callback = callback;
  c->data = callbackData;
  Conversations()[c->handle] = c;
  // Clients get no TCP_CONNECT event; with a null callback, Deliver skips every event and only
  // reads see the data.
  WatchConversation(*c);
  *handle = c->handle;
  return kTCPNoError;
}

int DisconnectFromTCPServer(unsigned int handle) {
  return DisconnectConversation(handle, Kind::Client);
}

int DisconnectTCPClient(unsigned int handle) {
  return DisconnectConversation(handle, Kind::ServerConversation);
}

int ClientTCPWrite(unsigned int handle, const void* data, unsigned int size, unsigned int timeOutMs) {
  return WriteConversation(handle, Kind::Client, data, size, timeOutMs);
}

int ClientTCPRead(unsigned int handle, void* buffer, unsigned int size, unsigned int timeOutMs) {
  return ReadConversation(handle, Kind::Client, buffer, size, timeOutMs);
}

int ServerTCPRead(unsigned int handle, void* buffer, unsigned int size, unsigned int timeOutMs) {
  return ReadConversation(handle, Kind::ServerConversation, buffer, size, timeOutMs);
}

int ServerTCPWrite(unsigned int handle, const void* data, unsigned int size, unsigned int timeOutMs) {
  return WriteConversation(handle, Kind::ServerConversation, data, size, timeOutMs);
}

namespace {

// A listening socket on host (null: every address) of `family`, or -1.
int Listen(const char* host, unsigned int port, int family) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  // AI_PASSIVE with a null host gives the wildcard address.
  hints.ai_flags = AI_PASSIVE;
  std::string service = std::to_string(port);
  addrinfo* found = nullptr;
  int gai = getaddrinfo(host, service.c_str(), &hints, &found);
  AddrInfoPtr list(found);
  if (gai != 0) {
    lastSystemError = gai == EAI_SYSTEM ? errno : EADDRNOTAVAIL;
    return -1;
  }
  for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      lastSystemError = errno;
      continue;
    }
    int one = 1, zero = 0;
    // Lets the port be bound again while earlier connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Clearing IPV6_V6ONLY on the wildcard IPv6 socket lets it accept IPv4 connections too, as
    // mapped addresses, so one listener serves both.
    if (ai->ai_family == AF_INET6 && !host)
      setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    // The first address that binds and listens wins; the queue holds up to 16 pending connections.
    if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 16) == 0) return fd;
    lastSystemError = errno;
    close(fd);
  }
  return -1;
}

// Reads back the port the kernel assigned; 0 when getsockname fails.
unsigned int LocalPort(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

}  // namespace

int RegisterTCPServer(unsigned int portNumber, tcpFuncPtr callback, void* callbackData,
                      const char* bindAddress) {
  if (portNumber > 65535 || !callback) return kTCPInvalidParameter;
  // Only an explicit port can be checked before binding.
  if (portNumber != 0 && FindServer(portNumber)) return kTCPExistingServer;
  int fd;
  if (bindAddress && *bindAddress) {
    fd = Listen(bindAddress, portNumber, AF_UNSPEC);
  } else {
    // Dual stack takes every IPv4 and IPv6 address; a host without IPv6 gets IPv4.
    fd = Listen(nullptr, portNumber, AF_INET6);
    if (fd < 0) fd = Listen(nullptr, portNumber, AF_INET);
  }
  if (fd < 0) return kTCPUnableToRegisterService;

  // Port 0 takes a free port, whose number is the result.
  unsigned int port = portNumber ? portNumber : LocalPort(fd);
  // Checked again after binding, which covers port 0 picking a number already in the map.
  if (port == 0 || FindServer(port)) {
    close(fd);
    return port == 0 ? kTCPUnableToRegisterService : kTCPExistingServer;
  }
  auto s = std::make_shared<Server>();
  s->fd = fd;
  s->port = port;
  s->callback = callback;
  s->data = callbackData;
  Servers()[port] = s;
  WatchServer(*s);
  // Port 0 returns the chosen port, a positive number; an explicit port returns kTCPNoError.
  return portNumber == 0 ? static_cast<int>(port) : kTCPNoError;
}

// Closes the server's conversations without delivering any event, then the listener.
int UnregisterTCPServer(unsigned int portNumber) {
  ServerPtr s = FindServer(portNumber);
  if (!s) return kTCPServerNotRegistered;
  auto& convs = Conversations();
  for (auto it = convs.begin(); it != convs.end();) {
    if (it->second->kind == Kind::ServerConversation && it->second->serverPort == portNumber) {
      CloseConversation(*it->second);
      it = convs.erase(it);
    } else {
      ++it;
    }
  }
  StopWatching(*s);
  close(s->fd);
  // fd -1 tells an AcceptAll still holding s that the server is gone.
  s->fd = -1;
  Servers().erase(portNumber);
  return kTCPNoError;
}

int ProcessTCPEvents() {
  // Take a list first: callbacks may open and close conversations.
  std::vector<unsigned int> ports, handles;
  std::vector<pollfd> fds;
  for (const auto& [port, s] : Servers()) {
    ports.push_back(port);
    fds.push_back({s->fd, POLLIN, 0});
  }
  for (const auto& [handle, c] : Conversations()) {
    // Disconnected conversations are left out because a socket at end of stream stays readable.
    if (c->fd < 0 || c->disconnected) continue;
    handles.push_back(handle);
    fds.push_back({c->fd, POLLIN, 0});
  }
  if (fds.empty()) return 0;
  // A zero-time poll: the pass never waits.
  if (poll(fds.data(), fds.size(), 0) <= 0) return 0;
  for (std::size_t i = 0; i < ports.size(); ++i)
    if (fds[i].revents) DispatchServer(ports[i], false);
  for (std::size_t i = 0; i < handles.size(); ++i) {
    if (!fds[ports.size() + i].revents) continue;
    // fromWatcher false, so this pass neither pauses a watch nor drops one for a busy callback; a
    // handle erased meanwhile is found missing and skipped.
    DispatchConversation(handles[i], false);
    // A paused watch comes back once a pass finds the data read.
    if (ConvPtr c = FindConversation(handles[i]); c && c->paused && Pending(c->fd) == 0)
      ResumeWatch(*c);
  }
  return 0;
}

const char* GetTCPSystemErrorString() {
  thread_local char text[256];
  if (lastSystemError == 0) return "No error";
  // The GNU strerror_r may return its own static text instead of filling text, so its result is
  // used, not text.
  const char* s = strerror_r(lastSystemError, text, sizeof text);  // GNU form
  return s ? s : "Unknown error";
}

const char* GetTCPErrorString(int code) {
  switch (code) {
    case kTCPNoError: return "No error";
    case kTCPUnableToRegisterService: return "Unable to register the service";
    case kTCPUnableToEstablishConnection: return "Unable to establish the connection";
    case kTCPExistingServer: return "A server is already registered on this port";
    case kTCPFailedToConnect: return "Failed to connect";
    case kTCPServerNotRegistered: return "No server is registered on this port";
    case kTCPTooManyConnections: return "Too many connections";
    case kTCPConnectionClosed: return "The connection was closed";
    case kTCPInvalidParameter: return "Invalid parameter";
    case kTCPTimeOutErr: return "Timeout";
    case kTCPHostAddressNotFound: return "Host address not found";
    case kTCPInvalidConversationHandle: return "Invalid conversation handle";
    case kTCPWriteFailed: return "Write failed";
    case kTCPReadFailed: return "Read failed";
  }
  // Any other value, including a positive byte count from a read or write, gives this text.
  return "Unknown error";
}
