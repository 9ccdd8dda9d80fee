// A VKT1 analyzer on this machine, for the tests and the demo.
//
// Serves Modbus RTU on a pty (a socat pair), Modbus/TCP and RTU over TCP on
// loopback, from a register image with separate input and holding spaces and
// coils. Standard functions (1, 3, 4, 5, 16) are framed and answered through
// libmodbus; RTU over TCP, the function-14 command frame and the function-20
// file records are framed here. Each server runs on a thread of its own.
//
// Function 14 (id, 0x0E, guard, password, command, 0xFF): the guard must be the
// registry store's "CommandGuard" (HKLM "SOFTWARE\VKT1 LOAD PROFILE\Modbus",
// default kGuardaComandoPorDefecto), the password input register 2050. The reply
// echoes the command frame: 10 bytes on RTU (with CRC), header + 8 on Modbus/TCP.
// Exceptions: 1 wrong guard or last byte not 0xFF, 2 unknown command, 3 wrong
// password. Commands: 1 energy counters, 2 maximum demand, 3 maxima and minima
// (restart from the present values), 4 tariff counters, costs and emissions,
// 5 pulse counters, 6 hour counters, 7 recorder records (histories and load curve).
//
// Function 20 (file 4, reference type 6): history mode serves record n (record
// length in registers, at most 38); a record past the end is exception 2. Load-curve
// mode takes the record-length field as the slot index and always serves 26 bytes.
// RTU requests with a bad CRC and requests to other units get no reply (Modbus/TCP
// also answers unit 0xFF).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

enum class Transport { RtuSerial, ModbusTcp, RtuOverTcp };

// One fault, applied to the next transaction that reaches the simulator (requests
// to other units and bad RTU frames do not take one). Silence, Disconnect and
// Exception leave the request unexecuted; the others execute it. On the serial
// line Disconnect is silence.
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
    Disconnect,     // close the connection instead of replying, after `seconds` (TCP)
    LateReply,      // reply to this request only after the next one arrived, then to that
                    // one (`seconds` between the two replies)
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
  // port 0 picks a free port; returns the port, or -1. Several servers may run at once.
  // Stop (and the destructor) end every server, socat included; Start may follow.
  int StartTcp(const std::string& address, int port, bool modbusTcp);
  void Stop();

  // ---- Image (addresses as sent on the wire) -------------------------------
  // Function-16 writes to 2050-2071 and 2077-2104 (read back with function 4) also
  // update the input space; a write to 496-498 sets the recorder clock (input
  // 288-290). Coils 0 and 1 are bits 0 and 1 of input register 293.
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
  void SetFileMode(FileMode mode);      // default History; no register switches it
  // Also sets the record count, input register 1756.
  void SetHistoryRecords(std::vector<std::vector<uint8_t>> records);   // 76 bytes each
  // Slot s of any month is records[s] (LoadVkt1Image makes slots of every month
  // from the recording interval, register 2053 low byte, instead).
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
