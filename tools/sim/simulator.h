// A VKT1 analyzer on this machine, for the tests and the demo.
//
// Serves Modbus RTU on a pty (a socat pair), Modbus/TCP and RTU over TCP on
// loopback, from a register image with separate input and holding spaces and
// coils. Standard functions (1, 3, 4, 5, 16) are framed and answered through
// libmodbus; RTU over TCP, the function-14 command frame and the function-20
// file records are framed here. Each server runs on a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

enum class Transport { RtuSerial, ModbusTcp, RtuOverTcp };

// One fault, applied to the next transaction that reaches the simulator.
struct Fault {
  enum Kind {
    None,
    Silence,        // no reply at all
    Delay,          // reply after `seconds` (program time)
    Exception,      // exception reply with `code`
    CorruptByte,    // flip the bits of reply byte `index` (after framing, CRC included)
    Short,          // drop the last `count` bytes
    Long,           // append `count` extra bytes
    Split,          // send the first `index` bytes, wait `seconds`, send the rest (TCP)
    Disconnect,     // close the connection instead of replying (TCP)
    LateReply,      // reply to this request only after the next one arrived, then to that one
  };
  Kind kind = None;
  double seconds = 0;
  int code = 0;
  int index = 0;
  int count = 0;
};

struct LoggedRequest {
  Transport transport;
  int unit = 0;                 // slave address / unit identifier
  int function = 0;
  int start = 0;                // register, coil, record number or command guard
  int count = 0;                // registers, coils, record length, or command value
  std::vector<uint8_t> data;    // the request data after the function code
  std::vector<uint8_t> raw;     // the request exactly as received
  int transactionId = -1;       // Modbus/TCP only
  bool crcOk = true;            // RTU: the frame's CRC matched (a bad frame gets no reply)
};

// One line for a request, raw bytes in hex (the command-line program prints these).
std::string FormatRequest(const LoggedRequest& request);

enum class FileMode { History, LoadCurve };

class Simulator {
 public:
  Simulator();
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Starts a serial server on a fresh socat pty pair; returns the device that the
  // program must open ("" on failure). MapComPort maps COM n to it in the registry store.
  std::string StartSerial();
  bool MapComPort(int comPort);
  // Starts a TCP server (modbusTcp: MBAP framing, else RTU frames over TCP).
  // port 0 picks a free port; returns the port, or -1.
  int StartTcp(const std::string& address, int port, bool modbusTcp);
  void Stop();

  // ---- Image (addresses as sent on the wire) -------------------------------
  void SetInput(int address, uint16_t value);
  void SetHolding(int address, uint16_t value);
  uint16_t Input(int address) const;
  uint16_t Holding(int address) const;
  void SetInputFloat(int address, float value);       // two registers, high word first
  void SetInput32(int address, uint32_t value);       // two registers, high word first
  void SetCoil(int coil, bool on);
  bool Coil(int coil) const;
  void LoadVkt1Image();      // the VKT1 register map with a running analyzer's values
  void SetSlaveId(int id);   // default 1; requests to other units get no reply
  uint16_t Password() const;
  void SetPassword(uint16_t password);   // input register 2050

  // ---- Recorder (function 20, file 4) --------------------------------------
  void SetFileMode(FileMode mode);
  void SetHistoryRecords(std::vector<std::vector<uint8_t>> records);   // 76 bytes each
  void SetLoadCurveRecords(std::vector<std::vector<uint8_t>> records); // 26 bytes each

  // ---- Faults and log --------------------------------------------------------
  void QueueFault(const Fault& fault);
  void ClearFaults();
  std::vector<LoggedRequest> Log() const;
  void ClearLog();
  // Waits (real time, bounded) until at least n requests were logged.
  bool WaitForRequests(std::size_t n, double realSeconds) const;
  // Called on a server thread for every request, after it was logged.
  void SetRequestHook(std::function<void(const LoggedRequest&)> hook);

  // Live values (after LoadVkt1Image) follow program time: live readings vary,
  // energies, hour and pulse counters grow, the recorder clock runs. Registers set
  // through this interface or written with function 16 keep their value. Off: frozen.
  void SetLiveVariation(bool on);

  struct Impl;
 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
