// A VKT1 simulator on loopback (RTU over TCP) and the link opened to it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "link/modbus.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/seam.h"
#include "tests/support/temp_store.h"
#include "tools/sim/simulator.h"

namespace vkt1_test {

constexpr const char* kIp = "127.0.0.1";
constexpr const char* kPhone = "";
constexpr int kPort = kPuertoTCP;
constexpr unsigned char kId = 1;

// A pattern with a distinct value for every register address (within 8192 of each
// other); every value is the high word of a normal float, so floats built from it are
// never NaN or infinite.
inline uint16_t Patron(int address) {
  return static_cast<uint16_t>(0x4000 | ((address * 37 + 11) & 0x1FFF));
}

class Vkt1Sim : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockScale(0.01);
    Ondu_OlvidarGuardaComando();
    seam::Reset();
    seam::ClearPopups();
    sim.LoadVkt1Image();
    tcpPort = sim.StartTcp(kIp, 0, false);
    ASSERT_GT(tcpPort, 0);
    ASSERT_GE(Ondu_Abrir_Puerto(kPort, 0, 0, 0, 0, static_cast<unsigned short>(tcpPort), kIp), 0);
    sim.ClearLog();
  }
  void TearDown() override {
    Ondu_Cerrar_Puerto(kPort);
    sim.Stop();
  }

  // Fails the k-th request from now on (1-based) with `fault`; the ones before pass.
  void FallaPeticion(int k, const sim::Fault& fault) {
    for (int i = 1; i < k; ++i) sim.QueueFault(sim::Fault{});
    sim.QueueFault(fault);
  }

  // Fills [first, last] of a register space with the pattern.
  void PatronEntrada(int first, int last) {
    for (int a = first; a <= last; ++a) sim.SetInput(a, Patron(a));
  }
  void PatronRetencion(int first, int last) {
    for (int a = first; a <= last; ++a) sim.SetHolding(a, Patron(a));
  }

  // A registry store of the test's own, so that settings of other tests do not leak in.
  testsupport::TempRegistry registro_{"vkt1_ops"};
  sim::Simulator sim;
  int tcpPort = 0;
};

inline std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// The request as the program built it: the raw frame without its CRC.
inline std::vector<uint8_t> SinCrc(const sim::LoggedRequest& r) {
  if (r.raw.size() < 2) return {};
  return std::vector<uint8_t>(r.raw.begin(), r.raw.end() - 2);
}

}  // namespace vkt1_test
