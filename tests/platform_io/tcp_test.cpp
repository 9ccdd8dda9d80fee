#include "platform/tcp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/hooks.h"

namespace {

struct Event {
  unsigned int handle;
  int event;
};

// What the callbacks saw; each test's callbacks act through the hooks below.
struct Recorder {
  std::vector<Event> events;
  std::string data;  // bytes the data-ready handler read
  int depth = 0, maxDepth = 0;
  std::function<void(unsigned int handle, int event)> onEvent;
  int Count(int event) const {
    int n = 0;
    for (const Event& e : events) n += e.event == event;
    return n;
  }
};

Recorder client, server;

int Handle(Recorder& r, unsigned int handle, int event) {
  r.events.push_back({handle, event});
  ++r.depth;
  r.maxDepth = std::max(r.maxDepth, r.depth);
  if (r.onEvent) r.onEvent(handle, event);
  --r.depth;
  return 0;
}
int ClientCb(unsigned int handle, int event, int, void*) { return Handle(client, handle, event); }
int ServerCb(unsigned int handle, int event, int, void*) { return Handle(server, handle, event); }

// A stand-in for the UI's socket notifiers: runs onReadable for readable watched fds.
struct FakeLoop {
  struct Watch {
    int fd;
    std::function<void()> onReadable;
  };
  std::map<int, Watch> watches;
  int nextId = 1;
  int calls = 0;

  void Install() {
    platform::SetFdWatcher({[this](int fd, std::function<void()> cb) {
                              watches[nextId] = {fd, std::move(cb)};
                              return nextId++;
                            },
                            [this](int id) { watches.erase(id); }});
  }
  bool Watching(int count) const { return static_cast<int>(watches.size()) == count; }
  // One pass of the event loop; returns how many notifiers fired.
  int Pass() {
    std::vector<std::pair<int, Watch>> ready;
    for (const auto& [id, w] : watches) {
      pollfd p{w.fd, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) ready.push_back({id, w});
    }
    for (auto& [id, w] : ready) {
      if (!watches.count(id)) continue;  // dropped by an earlier notifier of this pass
      ++calls;
      w.onReadable();
    }
    return static_cast<int>(ready.size());
  }
};

class TcpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockScale(0.01);
    client = Recorder();
    server = Recorder();
  }
  void TearDown() override {
    if (clientHandle_) DisconnectFromTCPServer(clientHandle_);
    if (port_) UnregisterTCPServer(port_);
    platform::SetFdWatcher({});
    client = Recorder();
    server = Recorder();
  }

  // A server on a free loopback port and a client connected to it; returns the
  // server's conversation handle.
  unsigned int Connect() {
    int port = RegisterTCPServer(0, ServerCb, nullptr, "127.0.0.1");
    EXPECT_GT(port, 0);
    if (port <= 0) return 0;
    port_ = static_cast<unsigned int>(port);
    EXPECT_EQ(ConnectToTCPServer(&clientHandle_, port_, "127.0.0.1", ClientCb, nullptr, 1000), 0);
    EXPECT_TRUE(RunUntil([] { return server.Count(TCP_CONNECT) == 1; }));
    return server.events.empty() ? 0 : server.events[0].handle;
  }
  // Runs ProcessTCPEvents (with short real pauses) until done() or about 2 s.
  static bool RunUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      ProcessTCPEvents();
      if (done()) return true;
      usleep(5000);
    }
    return false;
  }
  static bool LoopUntil(FakeLoop& loop, const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      loop.Pass();
      if (done()) return true;
      usleep(5000);
    }
    return false;
  }

  unsigned int port_ = 0;
  unsigned int clientHandle_ = 0;
  FakeLoop loop_;  // outlives TearDown's disconnects, which unwatch
};

// A data-ready handler that reads up to n bytes per event without waiting.
std::function<void(unsigned int, int)> Reader(Recorder& r, bool serverSide, unsigned int n) {
  return [&r, serverSide, n](unsigned int handle, int event) {
    if (event != TCP_DATAREADY) return;
    char buf[300];
    int got = serverSide ? ServerTCPRead(handle, buf, n, 0) : ClientTCPRead(handle, buf, n, 0);
    if (got > 0) r.data.append(buf, static_cast<std::size_t>(got));
  };
}

TEST_F(TcpTest, FailedConnects) {
  // A bound port nobody listens on refuses.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  unsigned int h = 77;
  EXPECT_LT(ConnectToTCPServer(&h, ntohs(addr.sin_port), "127.0.0.1", ClientCb, nullptr, 0), 0);
  EXPECT_EQ(h, 77u);
  EXPECT_STRNE(GetTCPSystemErrorString(), "No error");
  close(fd);

  for (const char* host : {"", "bad host name!", "999.1.2.3", "-1", "no-such-host.invalid"}) {
    SCOPED_TRACE(host);
    EXPECT_LT(ConnectToTCPServer(&h, 502, host, ClientCb, nullptr, 1000), 0);
  }
  EXPECT_LT(ConnectToTCPServer(&h, 502, nullptr, ClientCb, nullptr, 1000), 0);
  EXPECT_LT(ConnectToTCPServer(nullptr, 502, "127.0.0.1", ClientCb, nullptr, 1000), 0);
  EXPECT_LT(ConnectToTCPServer(&h, 0, "127.0.0.1", ClientCb, nullptr, 1000), 0);
}

TEST_F(TcpTest, ConnectTimeOutZeroMeansTheDefault) {
  // A listener whose queue is full drops further connection requests unanswered.
  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(lfd, 0), 0);
  socklen_t len = sizeof addr;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(f, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(f);
  }
  usleep(50000);

  struct Case {
    unsigned int timeOutMs;
    double expected;  // program seconds
  };
  for (Case c : {Case{0, 5.0}, Case{2000, 2.0}}) {
    SCOPED_TRACE(c.timeOutMs);
    unsigned int h = 0;
    double t0 = Timer();
    int r = ConnectToTCPServer(&h, ntohs(addr.sin_port), "127.0.0.1", ClientCb, nullptr, c.timeOutMs);
    double waited = Timer() - t0;
    EXPECT_EQ(r, kTCPTimeOutErr);
    if (r >= 0) DisconnectFromTCPServer(h);
    EXPECT_GE(waited, c.expected);
    EXPECT_LT(waited, c.expected + 50.0);  // room for a slow machine at this clock scale
  }
  for (int f : fillers) close(f);
  close(lfd);
}

TEST_F(TcpTest, DataReadyFromProcessTCPEventsIsLevelStyle) {
  unsigned int conv = Connect();
  ASSERT_NE(conv, 0u);
  client.onEvent = Reader(client, false, 2);  // two bytes per event
  ASSERT_EQ(ServerTCPWrite(conv, "ping!", 5, 0), 5);
  EXPECT_TRUE(RunUntil([] { return client.data.size() == 5; }));
  EXPECT_EQ(client.data, "ping!");
  EXPECT_EQ(client.Count(TCP_DATAREADY), 3);
  for (const Event& e : client.events) EXPECT_EQ(e.handle, clientHandle_);

  // Nothing left: no further events.
  for (int i = 0; i < 5; ++i) ProcessTCPEvents();
  EXPECT_EQ(client.Count(TCP_DATAREADY), 3);
}

TEST_F(TcpTest, ClientAndServerExchange) {
  unsigned int conv = Connect();
  ASSERT_NE(conv, 0u);
  // The server answers every request (read with a wait, as the remote-port server does).
  server.onEvent = [&](unsigned int handle, int event) {
    if (event != TCP_DATAREADY) return;
    char buf[301];
    int n = ServerTCPRead(handle, buf, 300, 500);
    if (n > 0) ServerTCPWrite(handle, buf, static_cast<unsigned int>(n), 7500);
  };
  client.onEvent = Reader(client, false, 255);
  ASSERT_EQ(ClientTCPWrite(clientHandle_, "\x00\x01\x00\x00\x00\x06", 6, 0), 6);
  EXPECT_TRUE(RunUntil([] { return client.data.size() == 6; }));
  EXPECT_EQ(client.data, std::string("\x00\x01\x00\x00\x00\x06", 6));
  EXPECT_GE(server.Count(TCP_DATAREADY), 1);
}

TEST_F(TcpTest, ReadTimeOuts) {
  unsigned int conv = Connect();
  ASSERT_NE(conv, 0u);
  char buf[8];
  double t0 = Timer();
  EXPECT_EQ(ClientTCPRead(clientHandle_, buf, sizeof buf, 0), 0);  // nothing there, no wait
  EXPECT_EQ(ClientTCPRead(clientHandle_, buf, sizeof buf, 2000), kTCPTimeOutErr);
  EXPECT_GE(Timer() - t0, 2.0);

  // A wait ends at the first byte.
  ASSERT_EQ(ServerTCPWrite(conv, "a", 1, 0), 1);
  EXPECT_EQ(ClientTCPRead(clientHandle_, buf, sizeof buf, 100000), 1);
  EXPECT_EQ(buf[0], 'a');
}

TEST_F(TcpTest, ServerDisconnectComesOnceAfterTheData) {
  unsigned int conv = Connect();
  ASSERT_NE(conv, 0u);
  client.onEvent = Reader(client, false, 255);
  ASSERT_EQ(ServerTCPWrite(conv, "bye", 3, 0), 3);
  ASSERT_EQ(DisconnectTCPClient(conv), 0);
  EXPECT_TRUE(RunUntil([] { return client.Count(TCP_DISCONNECT) == 1; }));
  for (int i = 0; i < 5; ++i) ProcessTCPEvents();
  ASSERT_EQ(client.events.size(), 2u);
  EXPECT_EQ(client.events[0].event, TCP_DATAREADY);
  EXPECT_EQ(client.events[1].event, TCP_DISCONNECT);
  EXPECT_EQ(client.data, "bye");

  // The handle stays until the program disconnects; reads and writes now fail
  // (and a write to a closed peer raises no SIGPIPE).
  char buf[4];
  EXPECT_EQ(ClientTCPRead(clientHandle_, buf, sizeof buf, 0), kTCPConnectionClosed);
  int w = 0;
  for (int i = 0; i < 20 && w >= 0; ++i) {
    w = ClientTCPWrite(clientHandle_, "x", 1, 100);
    usleep(2000);
  }
  EXPECT_LT(w, 0);
  EXPECT_EQ(DisconnectFromTCPServer(clientHandle_), 0);
  clientHandle_ = 0;
}

TEST_F(TcpTest, ServerSeesConnectAndDisconnectOfItsClients) {
  unsigned int conv = Connect();
  ASSERT_NE(conv, 0u);
  unsigned int second = 0;
  ASSERT_EQ(ConnectToTCPServer(&second, port_, "127.0.0.1", ClientCb, nullptr, 1000), 0);
  EXPECT_TRUE(RunUntil([] { return server.Count(TCP_CONNECT) == 2; }));
  unsigned int conv2 = server.events.back().handle;
  EXPECT_NE(conv2, conv);
  EXPECT_NE(second, clientHandle_);

  EXPECT_EQ(DisconnectFromTCPServer(second), 0);
  EXPECT_TRUE(RunUntil([] { return server.Count(TCP_DISCONNECT) == 1; }));
  EXPECT_EQ(server.events.back().handle, conv2);
  // The ended conversation is gone; the other one still works.
  char buf[4];
  EXPECT_EQ(ServerTCPRead(conv2, buf, sizeof buf, 0), kTCPInvalidConversationHandle);
  EXPECT_EQ(ServerTCPWrite(conv, "ok", 2, 0), 2);
  EXPECT_EQ(ClientTCPRead(clientHandle_, buf, sizeof buf, 100000), 2);
}

TEST_F(TcpTest, NoDataReadyWhileTheSameCallbackRuns) {
  unsigned int conv = Connect();
  ASSERT_NE(conv, 0u);
  // The callback waits for more data and processes events meanwhile, as the
  // transaction engine's wait loop does inside a callback.
  client.onEvent = [&](unsigned int handle, int event) {
    if (event != TCP_DATAREADY || client.events.size() > 1) return;
    ServerTCPWrite(conv, "more", 4, 0);
    for (int i = 0; i < 20; ++i) {
      ProcessTCPEvents();
      usleep(1000);
    }
    char buf[16];
    ClientTCPRead(handle, buf, sizeof buf, 0);
  };
  ASSERT_EQ(ServerTCPWrite(conv, "first", 5, 0), 5);
  EXPECT_TRUE(RunUntil([] { return client.Count(TCP_DATAREADY) >= 1; }));
  EXPECT_EQ(client.maxDepth, 1);
}

TEST_F(TcpTest, EventsAlsoArriveThroughTheEventLoopWatcher) {
  FakeLoop& loop = loop_;
  loop.Install();
  unsigned int conv = Connect();  // the connect event came through ProcessTCPEvents
  ASSERT_NE(conv, 0u);
  EXPECT_TRUE(loop.Watching(3));  // listener, client and the server's conversation

  client.onEvent = Reader(client, false, 255);
  server.onEvent = Reader(server, true, 255);
  ASSERT_EQ(ServerTCPWrite(conv, "unasked", 7, 0), 7);
  ASSERT_EQ(ClientTCPWrite(clientHandle_, "hello", 5, 0), 5);
  EXPECT_TRUE(LoopUntil(loop, [] { return client.data == "unasked" && server.data == "hello"; }));

  // A new client's connect and its leaving come through the loop too.
  unsigned int second = 0;
  ASSERT_EQ(ConnectToTCPServer(&second, port_, "127.0.0.1", ClientCb, nullptr, 1000), 0);
  EXPECT_TRUE(LoopUntil(loop, [] { return server.Count(TCP_CONNECT) == 2; }));
  EXPECT_TRUE(loop.Watching(5));
  EXPECT_EQ(DisconnectFromTCPServer(second), 0);
  EXPECT_TRUE(LoopUntil(loop, [] { return server.Count(TCP_DISCONNECT) == 1; }));
  EXPECT_TRUE(loop.Watching(3));  // both ends of the second conversation dropped their watch

  // The server goes: the client hears it once, and its socket is no longer watched.
  ASSERT_EQ(UnregisterTCPServer(port_), 0);
  port_ = 0;
  EXPECT_TRUE(loop.Watching(1));
  EXPECT_TRUE(LoopUntil(loop, [] { return client.Count(TCP_DISCONNECT) == 1; }));
  EXPECT_TRUE(loop.Watching(0));
  for (int i = 0; i < 5; ++i) loop.Pass();
  EXPECT_EQ(client.Count(TCP_DISCONNECT), 1);
}

TEST_F(TcpTest, TheLoopDoesNotSpinOnUnreadData) {
  FakeLoop& loop = loop_;
  loop.Install();
  unsigned int conv = Connect();
  ASSERT_NE(conv, 0u);
  // A callback that leaves the data: one event through the loop, then the watch rests.
  ASSERT_EQ(ServerTCPWrite(conv, "ignored", 7, 0), 7);
  EXPECT_TRUE(LoopUntil(loop, [] { return client.Count(TCP_DATAREADY) == 1; }));
  for (int i = 0; i < 20; ++i) loop.Pass();
  EXPECT_EQ(client.Count(TCP_DATAREADY), 1);
  // ProcessTCPEvents still reports it; once read, the loop delivers again.
  client.onEvent = Reader(client, false, 255);
  EXPECT_TRUE(RunUntil([] { return client.data == "ignored"; }));
  ASSERT_EQ(ServerTCPWrite(conv, "next", 4, 0), 4);
  EXPECT_TRUE(LoopUntil(loop, [] { return client.data == "ignorednext"; }));

  // A callback that runs a nested loop is not called again for its own socket,
  // and its watch is back afterwards.
  client.data.clear();
  int nested = 0;
  client.onEvent = [&](unsigned int handle, int event) {
    if (event != TCP_DATAREADY) return;
    if (nested++ == 0)
      for (int i = 0; i < 10; ++i) loop.Pass();
    char buf[64];
    int n = ClientTCPRead(handle, buf, sizeof buf, 0);
    if (n > 0) client.data.append(buf, static_cast<std::size_t>(n));
  };
  ASSERT_EQ(ServerTCPWrite(conv, "x", 1, 0), 1);
  EXPECT_TRUE(LoopUntil(loop, [] { return client.data == "x"; }));
  EXPECT_EQ(client.maxDepth, 1);
  ASSERT_EQ(ServerTCPWrite(conv, "y", 1, 0), 1);
  EXPECT_TRUE(LoopUntil(loop, [] { return client.data == "xy"; }));
}

TEST_F(TcpTest, WriteTimeOutReturnsWhatWentOut) {
  unsigned int conv = Connect();
  ASSERT_NE(conv, 0u);
  // Nobody reads: the socket buffers fill and the write stops at its deadline.
  std::string big(64u << 20, 'b');
  double t0 = Timer();
  int n = ClientTCPWrite(clientHandle_, big.data(), static_cast<unsigned int>(big.size()), 1000);
  EXPECT_GE(Timer() - t0, 1.0);
  EXPECT_GT(n, 0);
  EXPECT_LT(n, static_cast<int>(big.size()));
}

TEST_F(TcpTest, BadHandlesAndServerMisuse) {
  unsigned int conv = Connect();
  ASSERT_NE(conv, 0u);
  char buf[4];
  EXPECT_EQ(ClientTCPRead(9999, buf, 4, 0), kTCPInvalidConversationHandle);
  EXPECT_EQ(ClientTCPWrite(9999, "a", 1, 0), kTCPInvalidConversationHandle);
  EXPECT_EQ(ServerTCPRead(clientHandle_, buf, 4, 0), kTCPInvalidConversationHandle);
  EXPECT_EQ(ClientTCPWrite(conv, "a", 1, 0), kTCPInvalidConversationHandle);
  EXPECT_LT(DisconnectFromTCPServer(9999), 0);
  EXPECT_LT(DisconnectFromTCPServer(conv), 0);  // a server conversation is not a client
  EXPECT_EQ(RegisterTCPServer(port_, ServerCb, nullptr, "127.0.0.1"), kTCPExistingServer);
  EXPECT_EQ(UnregisterTCPServer(1), kTCPServerNotRegistered);
  EXPECT_EQ(RegisterTCPServer(0, ServerCb, nullptr, "bad address!"), kTCPUnableToRegisterService);
  EXPECT_STRNE(GetTCPErrorString(kTCPTimeOutErr), "");
  EXPECT_NE(GetTCPErrorString(-12345), nullptr);
}

}  // namespace
