// Helpers of the simulator tests: a raw TCP client, RTU frames, a private
// registry store.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_store.h"
#include "tools/sim/sim_impl.h"
#include "tools/sim/simulator.h"

namespace simtest {

using Bytes = std::vector<uint8_t>;

// Takes the frame by value, appends its CRC and returns it; a 6-byte request becomes 8 bytes.
inline Bytes Rtu(Bytes frame) {
  sim::AppendCrc(frame);
  return frame;
}

// Transaction id big-endian, protocol id 0, then the length of unit plus PDU big-endian. Mbap(3,
// {1, 0x83, 2}) gives 00 03 00 00 00 03 01 83 02.
inline Bytes Mbap(int tid, const Bytes& unitAndPdu) {
  Bytes out = {static_cast<uint8_t>(tid >> 8), static_cast<uint8_t>(tid & 0xFF), 0, 0,
               static_cast<uint8_t>(unitAndPdu.size() >> 8),
               static_cast<uint8_t>(unitAndPdu.size() & 0xFF)};
  out.insert(out.end(), unitAndPdu.begin(), unitAndPdu.end());
  return out;
}

inline double Millis(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

class RawClient {
 public:
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  // TCP_NODELAY sends each small frame at once instead of coalescing it, which the timing tests
  // depend on. Only connect's result is returned.
  bool Connect(int port, const char* address = "127.0.0.1") {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  void Send(const Bytes& bytes) {
    // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE; a
    // short or failed send fails the current test.
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Collects bytes until `want` arrived or `ms` passed; closed() tells an EOF.
  Bytes Receive(std::size_t want, int ms) {
    Bytes out;
    auto start = std::chrono::steady_clock::now();
    while (out.size() < want) {
      // The remaining time is recomputed on every pass, so the total wait stays within `ms` over
      // several recv calls. A recv may bring more than `want` bytes.
      int left = ms - static_cast<int>(Millis(start));
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) break;
      uint8_t buffer[512];
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      // Zero or an error both count as the peer closing.
      if (n <= 0) {
        closed_ = true;
        break;
      }
      out.insert(out.end(), buffer, buffer + n);
    }
    return out;
  }
  // One recv call: what arrived in the first segment(s) so far.
  Bytes ReceiveOnce(int ms) {
    pollfd p{fd_, POLLIN, 0};
    // A timeout or poll failure returns empty without setting closed.
    if (poll(&p, 1, ms) <= 0) return {};
    uint8_t buffer[512];
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closed_ = true;
      return {};
    }
    return Bytes(buffer, buffer + n);
  }
  Bytes Transact(const Bytes& request, std::size_t want, int ms = 2000) {
    Send(request);
    return Receive(want, ms);
  }
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool closed_ = false;
};

// Every test program gets a registry store of its own.
class RegistryEnvironment : public ::testing::Environment {
 public:
  // The store is created when the environment starts and destroyed at its end, so all tests of the
  // program share it.
  void SetUp() override { store_ = std::make_unique<testsupport::TempRegistry>("vkt1simtest"); }
  void TearDown() override { store_.reset(); }

 private:
  std::unique_ptr<testsupport::TempRegistry> store_;
};

}  // namespace simtest
