// The simulator's shared state: image, faults, log and request processing.
#include "tools/sim/simulator.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "link/modbus.h"
#include "platform/registry.h"
#include "tools/sim/sim_impl.h"

namespace sim {

namespace {

// Size of every register and coil table. Each 16-bit address has a slot, so InRange is the only
// bound the image helpers check.
constexpr int kSpace = 65536;

// Reads a big-endian word at byte offset `at`. A buffer too short yields 0 rather than reading
// past its end. For example, data 00 10 00 02 gives Word(d,0)=16 and Word(d,2)=2.
int Word(const std::vector<uint8_t>& d, std::size_t at) {
  if (d.size() < at + 2) return 0;
  return (d[at] << 8) | d[at + 1];
}

// The command guard that the program sends: registry store, else the default.
unsigned ReadCommandGuard() {
  unsigned long value = 0;
  // A negative result means the value could not be read, and the default guard is used. In both
  // cases only the low 16 bits count.
  if (WT_RegReadULong(WT_KEY_HKLM, "SOFTWARE\\VKT1 LOAD PROFILE\\Modbus", "CommandGuard",
                      &value) < 0) {
    return static_cast<unsigned>(kGuardaComandoPorDefecto) & 0xFFFFu;
  }
  return static_cast<unsigned>(value & 0xFFFFu);
}

bool InRange(int address) { return address >= 0 && address < kSpace; }

}  // namespace

// ---- Impl ---------------------------------------------------------------------

Simulator::Impl::Impl()
    : map(modbus_mapping_new(kSpace, 0, kSpace, kSpace)),
      pinnedInput(kSpace, 0),
      pinnedHolding(kSpace, 0) {}

Simulator::Impl::~Impl() {
  if (map != nullptr) modbus_mapping_free(map);
}

// With ms <= 0 it does not wait and only reports the flag. The predicate resumes the wait after a
// spurious wakeup, and the notify in Stop ends it early.
bool Simulator::Impl::WaitReal(int ms) {
  std::unique_lock<std::mutex> lock(mu);
  if (ms > 0) cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  return !stopping;
}

bool Simulator::Impl::Stopping() const {
  std::lock_guard<std::mutex> lock(mu);
  return stopping;
}

// The hook is copied under mu and called without it. A hook that calls back into the Simulator
// therefore does not deadlock, and SetRequestHook may replace the hook meanwhile.
void Simulator::Impl::Notify(const LoggedRequest& request) {
  std::function<void(const LoggedRequest&)> callback;
  {
    std::lock_guard<std::mutex> lock(mu);
    callback = hook;
  }
  if (callback) callback(request);
}

// Out-of-range addresses are ignored. Pinning marks the register as set from outside, so the live
// model does not vary it.
void Simulator::Impl::PutInput(int address, uint16_t value, bool pin) {
  if (!InRange(address)) return;
  map->tab_input_registers[address] = value;
  if (pin) pinnedInput[address] = 1;
}

void Simulator::Impl::PutHolding(int address, uint16_t value, bool pin) {
  if (!InRange(address)) return;
  map->tab_registers[address] = value;
  if (pin) pinnedHolding[address] = 1;
}

void Simulator::Impl::PutFloat(bool input, int address, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Put32(input, address, bits);
}

// The high word comes first. For example, 0x3F80 followed by 0x0000 decodes to 1.0f. If either
// address is out of range, the result is 0.
float Simulator::Impl::GetFloat(bool input, int address) const {
  if (!InRange(address) || !InRange(address + 1)) return 0.0f;
  const uint16_t* space = input ? map->tab_input_registers : map->tab_registers;
  uint32_t bits = (static_cast<uint32_t>(space[address]) << 16) | space[address + 1];
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Unlike SetInput32, this does not pin, so values written by the model stay live. At address 65535
// only the high word is stored.
void Simulator::Impl::Put32(bool input, int address, uint32_t value) {
  uint16_t high = static_cast<uint16_t>(value >> 16);
  uint16_t low = static_cast<uint16_t>(value & 0xFFFF);
  if (input) {
    PutInput(address, high, false);
    PutInput(address + 1, low, false);
  } else {
    PutHolding(address, high, false);
    PutHolding(address + 1, low, false);
  }
}

// Rewrites only bits 0 and 1 of input 293 and keeps the other bits. For example, 0x0105 with coil
// 0 off and coil 1 on becomes 0x0106.
void Simulator::Impl::SyncOutputStates() {
  uint16_t value = map->tab_input_registers[293] & ~0x0003u;
  if (map->tab_bits[0]) value |= 0x0001;
  if (map->tab_bits[1]) value |= 0x0002;
  map->tab_input_registers[293] = value;
}

// Registers that the program reads with function 4 and writes with function 16:
// the basic configuration, the relay blocks and the Ethernet module.
static bool ReadBackAsInput(int address) {
  return (address >= 2050 && address <= 2071) || (address >= 2077 && address <= 2104);
}

// Runs only after a reply that is not an exception. Coil writes only refresh the state bits. For
// function 6 the word after the address is the value, not a count, so count is forced to 1. The
// loop stops at kSpace even when start+count overruns it. The clock is set once, after all written
// registers are stored.
void Simulator::Impl::AfterWrite(int function, int start, int count) {
  if (function == 5 || function == 15) {
    SyncOutputStates();
    return;
  }
  if (function != 6 && function != 16) return;
  if (function == 6) count = 1;
  bool clock = false;
  for (int a = start; a < start + count && a < kSpace; ++a) {
    pinnedHolding[a] = 1;
    if (ReadBackAsInput(a)) PutInput(a, map->tab_registers[a], true);
    if (a >= 496 && a <= 498) clock = true;
  }
  if (clock) SetClockFromWrite();
}

Outcome Simulator::Impl::Process(Transport transport, const std::vector<uint8_t>& adu,
                                 LibmodbusFramer& framer) {
  Outcome out;
  LoggedRequest& rq = out.request;
  rq.transport = transport;
  rq.raw = adu;
  std::vector<uint8_t> pdu;  // function code first
  // The MBAP header is 7 bytes: the transaction id in bytes 0-1 and the unit in byte 6. A shorter
  // frame leaves the PDU empty and gets no reply.
  if (transport == Transport::ModbusTcp) {
    if (adu.size() >= 7) {
      rq.transactionId = (adu[0] << 8) | adu[1];
      rq.unit = adu[6];
      pdu.assign(adu.begin() + 7, adu.end());
    }
  } else if (adu.size() >= 4) {
    rq.unit = adu[0];
    pdu.assign(adu.begin() + 1, adu.end() - 2);
    rq.crcOk = Crc16(adu.data(), adu.size()) == 0;
  } else {
    // Frames under 4 bytes are marked bad, so they are logged but never answered.
    rq.crcOk = false;
    if (!adu.empty()) rq.unit = adu[0];
    if (adu.size() >= 2) pdu.assign(adu.begin() + 1, adu.end());
  }
  if (!pdu.empty()) {
    rq.function = pdu[0];
    rq.data.assign(pdu.begin() + 1, pdu.end());
    const std::vector<uint8_t>& d = rq.data;
    switch (rq.function) {
      // The function-20 data is byte count, reference type, file number (2 bytes), record number
      // (2), then record length (2). That puts the record number and length at offsets 4 and 6.
      case 20:
        rq.start = Word(d, 4);   // record number
        rq.count = Word(d, 6);   // record length
        break;
      default:
        rq.start = Word(d, 0);
        rq.count = Word(d, 2);
        break;
    }
  }
  // The registry is read before mu is taken, so that access never holds the image lock.
  unsigned guard = rq.function == 14 ? ReadCommandGuard() : 0;

  {
    std::lock_guard<std::mutex> lock(mu);
    // Each request is logged and waiters are woken before any check, so WaitForRequests also
    // counts bad frames and requests to other units.
    log.push_back(rq);
    out.logged = true;
    cv.notify_all();
    // Modbus/TCP also accepts 0xFF, the unit of a device reached directly.
    bool forUs = rq.unit == slaveId || (transport == Transport::ModbusTcp && rq.unit == 0xFF);
    // These cases return before a fault is taken, so queued faults wait for the next request that
    // is addressed to this simulator.
    if (!rq.crcOk || pdu.empty() || !forUs) return out;
    if (!faults.empty()) {
      out.fault = faults.front();
      faults.pop_front();
    }
    const Fault& fault = out.fault;
    // Both kinds leave bytes empty. The server decides what to do from out.fault.
    if (fault.kind == Fault::Silence || fault.kind == Fault::Disconnect) return out;

    int exception = 0;
    // An injected exception skips execution, so the request does not change the image.
    if (fault.kind == Fault::Exception) {
      exception = fault.code;
    } else {
      UpdateLive();
      if (rq.function == 14 || rq.function == 20) {
        std::vector<uint8_t> reply =
            rq.function == 14 ? Command(pdu, guard, &exception) : FileRecord(pdu, &exception);
        if (exception == 0) out.bytes = FrameReply(transport, rq.unit, rq.transactionId, reply);
      } else {
        out.bytes = framer.Reply(adu, map);
        // This is where the function code sits in the reply: after the MBAP header, or after the
        // unit byte. A set high bit marks an exception, and then AfterWrite is skipped.
        std::size_t at = transport == Transport::ModbusTcp ? 7 : 1;
        if (out.bytes.size() > at && (out.bytes[at] & 0x80) == 0) {
          AfterWrite(rq.function, rq.start, rq.count);
        }
      }
    }
    // libmodbus framing is tried first. If it returns nothing, a two-byte PDU is framed here
    // instead. For example, function 14 with code 3 gives 8E 03.
    if (exception != 0) {
      out.bytes = framer.Exception(adu, exception);
      if (out.bytes.empty()) {
        out.bytes = FrameReply(transport, rq.unit, rq.transactionId,
                               {static_cast<uint8_t>(rq.function | 0x80),
                                static_cast<uint8_t>(exception)});
      }
    }
  }

  // Byte faults are applied after framing and outside the lock, and neither the CRC nor the MBAP
  // length is recomputed. The client therefore receives exactly the damaged frame.
  std::vector<uint8_t>& bytes = out.bytes;
  const Fault& fault = out.fault;
  switch (fault.kind) {
    case Fault::CorruptByte:
      if (!bytes.empty()) {
        // The index is clamped: a negative index becomes 0, and one past the end becomes the last
        // byte. For example, index 20 on an 8-byte RTU reply flips byte 7, a CRC byte.
        std::size_t i = fault.index < 0 ? 0 : static_cast<std::size_t>(fault.index);
        if (i >= bytes.size()) i = bytes.size() - 1;
        bytes[i] = static_cast<uint8_t>(~bytes[i]);
      }
      break;
    case Fault::Short:
      // A count of at least the size empties the reply, so nothing is sent. A negative count drops
      // nothing. For example, 8 bytes with count 3 leaves 5.
      bytes.resize(fault.count >= static_cast<int>(bytes.size())
                       ? 0
                       : bytes.size() - static_cast<std::size_t>(fault.count < 0 ? 0 : fault.count));
      break;
    case Fault::Long:
      bytes.insert(bytes.end(), static_cast<std::size_t>(fault.count < 0 ? 0 : fault.count), 0x00);
      break;
    default:
      break;
  }
  return out;
}

// ---- Simulator ------------------------------------------------------------------

Simulator::Simulator() : impl_(std::make_unique<Impl>()) {}

Simulator::~Simulator() { Stop(); }

// The device is kept for MapComPort. Stop clears it.
std::string Simulator::StartSerial() {
  std::string device;
  std::unique_ptr<Server> server = StartSerialServer(*impl_, &device);
  if (!server) return "";
  std::lock_guard<std::mutex> lock(impl_->serversMu);
  impl_->servers.push_back(std::move(server));
  impl_->serialDevice = device;
  return device;
}

bool Simulator::MapComPort(int comPort) {
  std::string device;
  {
    std::lock_guard<std::mutex> lock(impl_->serversMu);
    device = impl_->serialDevice;
  }
  // Fails unless a serial server is running and the port number is positive.
  if (device.empty() || comPort < 1) return false;
  std::string name = "COM" + std::to_string(comPort);
  return WT_RegWriteString(WT_KEY_HKLM, "SOFTWARE\\VKT1 LOAD PROFILE\\Ports", name.c_str(),
                           device.c_str()) == WT_NoError;
}

int Simulator::StartTcp(const std::string& address, int port, bool modbusTcp) {
  int bound = -1;
  std::unique_ptr<Server> server = StartTcpServer(*impl_, address, port, modbusTcp, &bound);
  if (!server) return -1;
  std::lock_guard<std::mutex> lock(impl_->serversMu);
  impl_->servers.push_back(std::move(server));
  return bound;
}

// The server list is swapped out under serversMu, so Start calls made meanwhile do not touch it.
// Setting stopping and notifying makes WaitReal return false. The servers are stopped without
// holding mu, so their threads can finish Process. Finally stopping is reset, so a later Start
// works.
void Simulator::Stop() {
  std::vector<std::unique_ptr<Server>> servers;
  {
    std::lock_guard<std::mutex> lock(impl_->serversMu);
    servers.swap(impl_->servers);
    impl_->serialDevice.clear();
  }
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  for (auto& server : servers) server->Stop();
  servers.clear();
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->stopping = false;
}

void Simulator::SetInput(int address, uint16_t value) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->PutInput(address, value, true);
}

void Simulator::SetHolding(int address, uint16_t value) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->PutHolding(address, value, true);
}

// Out-of-range addresses return 0 without locking.
uint16_t Simulator::Input(int address) const {
  if (!InRange(address)) return 0;
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->map->tab_input_registers[address];
}

uint16_t Simulator::Holding(int address) const {
  if (!InRange(address)) return 0;
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->map->tab_registers[address];
}

void Simulator::SetInputFloat(int address, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  SetInput32(address, bits);
}

// Pins both words, unlike Impl::Put32.
void Simulator::SetInput32(int address, uint32_t value) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->PutInput(address, static_cast<uint16_t>(value >> 16), true);
  impl_->PutInput(address + 1, static_cast<uint16_t>(value & 0xFFFF), true);
}

void Simulator::SetCoil(int coil, bool on) {
  if (!InRange(coil)) return;
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->map->tab_bits[coil] = on ? 1 : 0;
  impl_->SyncOutputStates();
}

bool Simulator::Coil(int coil) const {
  if (!InRange(coil)) return false;
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->map->tab_bits[coil] != 0;
}

void Simulator::LoadVkt1Image() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->LoadImage();
}

// Writes only the low 8 bits of id into the high byte of 2054 in both spaces, keeping the low
// byte. For example, id 5 turns 0x010F into 0x050F.
void Simulator::SetSlaveId(int id) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->slaveId = id;
  // The analyzer's own copy of its address: register 2054, high byte.
  for (bool input : {true, false}) {
    uint16_t* space = input ? impl_->map->tab_input_registers : impl_->map->tab_registers;
    space[2054] = static_cast<uint16_t>(((id & 0xFF) << 8) | (space[2054] & 0xFF));
  }
}

uint16_t Simulator::Password() const { return Input(2050); }

// Stored pinned in both spaces, so reads with function 3 and function 4 both return it.
void Simulator::SetPassword(uint16_t password) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->PutInput(2050, password, true);
  impl_->PutHolding(2050, password, true);
}

void Simulator::SetFileMode(FileMode mode) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->fileMode = mode;
}

void Simulator::SetHistoryRecords(std::vector<std::vector<uint8_t>> records) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->history = std::move(records);
  impl_->SetRecorderCount();
}

void Simulator::SetLoadCurveRecords(std::vector<std::vector<uint8_t>> records) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->loadCurve = std::move(records);
  // Explicit records replace any slots generated by LoadVkt1Image.
  impl_->loadCurveGenerated = false;
}

void Simulator::SetLiveVariation(bool on) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->SetVariation(on);
}

void Simulator::QueueFault(const Fault& fault) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults.push_back(fault);
}

void Simulator::ClearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->faults.clear();
}

std::vector<LoggedRequest> Simulator::Log() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->log;
}

void Simulator::ClearLog() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->log.clear();
}

// A negative time counts as 0, so the predicate is checked once without waiting. The result is the
// predicate's value when the wait ends.
bool Simulator::WaitForRequests(std::size_t n, double realSeconds) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  auto limit = std::chrono::duration<double>(realSeconds < 0 ? 0 : realSeconds);
  return impl_->cv.wait_for(lock, limit, [this, n] { return impl_->log.size() >= n; });
}

void Simulator::SetRequestHook(std::function<void(const LoggedRequest&)> hook) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->hook = std::move(hook);
}

std::string FormatRequest(const LoggedRequest& r) {
  // Indexed by the order of the Transport enumerators.
  static const char* const kTransport[] = {"rtu", "modbus-tcp", "rtu-over-tcp"};
  char head[160];
  std::snprintf(head, sizeof head, "%s unit %d fn %d start %d count %d",
                kTransport[static_cast<int>(r.transport)], r.unit, r.function, r.start, r.count);
  std::string text = head;
  // Only Modbus/TCP requests carry a transaction id. The others keep -1, and the field is omitted.
  if (r.transactionId >= 0) text += " tid " + std::to_string(r.transactionId);
  if (!r.crcOk) text += " BAD CRC";
  text += " |";
  // Each raw byte is appended as a space and two uppercase hex digits. hex[4] holds those three
  // characters plus the terminator.
  for (uint8_t b : r.raw) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", b);
    text += hex;
  }
  return text;
}

}  // namespace sim
