// Internals of the simulator: the image and request processing (shared by all
// servers), the framing helpers and the servers.
#pragma once

#include <modbus/modbus.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/sim/simulator.h"

namespace sim {

// ---- Framing ----------------------------------------------------------------
uint16_t Crc16(const uint8_t* data, std::size_t length);
// Appends the CRC, low byte first.
void AppendCrc(std::vector<uint8_t>& frame);
// Total length of an RTU request from the bytes seen so far: > 0 the length,
// 0 more bytes needed to tell, -1 unknown function (the frame ends at a gap).
int RtuRequestLength(const uint8_t* bytes, std::size_t length);
// A complete reply around a PDU (function code first) for the transport.
std::vector<uint8_t> FrameReply(Transport transport, int unit, int transactionId,
                                const std::vector<uint8_t>& pdu);

// Builds standard replies with libmodbus: modbus_reply writes into one end of a
// socket pair, and the bytes are collected from the other end.
class LibmodbusFramer {
 public:
  explicit LibmodbusFramer(bool tcp);
  ~LibmodbusFramer();
  LibmodbusFramer(const LibmodbusFramer&) = delete;
  LibmodbusFramer& operator=(const LibmodbusFramer&) = delete;
  bool ok() const { return ctx_ != nullptr; }
  // adu: the request as received (RTU with CRC, TCP with the MBAP header).
  std::vector<uint8_t> Reply(const std::vector<uint8_t>& adu, modbus_mapping_t* mapping);
  std::vector<uint8_t> Exception(const std::vector<uint8_t>& adu, int code);

 private:
  std::vector<uint8_t> Collect();
  modbus_t* ctx_ = nullptr;
  int fds_[2] = {-1, -1};
};

// ---- Servers ------------------------------------------------------------------
class Server {
 public:
  virtual ~Server() = default;
  virtual void Stop() = 0;
};

std::unique_ptr<Server> StartSerialServer(Simulator::Impl& impl, std::string* programDevice);
std::unique_ptr<Server> StartTcpServer(Simulator::Impl& impl, const std::string& address,
                                       int port, bool modbusTcp, int* boundPort);

// What a server does with one request.
struct Outcome {
  bool logged = false;
  LoggedRequest request;
  std::vector<uint8_t> bytes;  // reply after byte faults; empty: nothing to send
  Fault fault;                 // the transaction's fault (timing kinds are for the server)
};

// ---- The shared state ----------------------------------------------------------
struct Simulator::Impl {
  Impl();
  ~Impl();

  // Processes one complete request frame; thread-safe.
  Outcome Process(Transport transport, const std::vector<uint8_t>& adu, LibmodbusFramer& framer);
  // Waits real milliseconds; false when the simulator stops meanwhile.
  bool WaitReal(int ms);
  bool Stopping() const;
  void Notify(const LoggedRequest& request);

  // Everything below is guarded by mu.
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  bool stopping = false;

  modbus_mapping_t* map = nullptr;       // coils, holding and input registers
  std::vector<uint8_t> pinnedInput, pinnedHolding;  // set by a test or a write: not varied
  int slaveId = 1;
  FileMode fileMode = FileMode::History;
  std::vector<std::vector<uint8_t>> history;
  std::vector<std::vector<uint8_t>> loadCurve;
  bool loadCurveGenerated = false;       // slots made on request (LoadVkt1Image)
  std::deque<Fault> faults;
  std::vector<LoggedRequest> log;
  std::function<void(const LoggedRequest&)> hook;

  // Live model (LoadVkt1Image): values follow program time.
  struct Counter {
    int address;
    bool input;
    bool integer;    // 32-bit count instead of a float
    double base;     // value at `since`
    double rate;     // per program second
    double since;
  };
  bool liveModel = false;
  bool liveVariation = true;
  std::vector<Counter> counters;
  double clockOffset = 0;                 // recorder clock minus local time, seconds

  // Image helpers (locked).
  void PutInput(int address, uint16_t value, bool pin);
  void PutHolding(int address, uint16_t value, bool pin);
  void PutFloat(bool input, int address, float value);
  float GetFloat(bool input, int address) const;
  void Put32(bool input, int address, uint32_t value);
  void SyncOutputStates();                // coils 0 and 1 -> input 293 bits 0 and 1
  void AfterWrite(int function, int start, int count);

  // VKT1 model (vkt1_image.cpp, locked).
  void LoadImage();
  void UpdateLive();
  void ResetCounters(int firstAddress, int lastAddress, bool input);
  // Function 14: reply PDU, or empty with *exception set.
  std::vector<uint8_t> Command(const std::vector<uint8_t>& pdu, unsigned guard, int* exception);
  // Function 20: reply PDU, or empty with *exception set.
  std::vector<uint8_t> FileRecord(const std::vector<uint8_t>& pdu, int* exception);
  void SetRecorderCount();
  void SetVariation(bool on);
  void WriteLive(double now);
  bool LoadCurveSlot(int record, int slot, std::vector<uint8_t>* out) const;
  void SetClockFromWrite();

  std::mutex serversMu;                   // the servers list (API calls)
  std::vector<std::unique_ptr<Server>> servers;
  std::string serialDevice;
};

}  // namespace sim
