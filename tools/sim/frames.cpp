// Framing: CRC-16/MODBUS, RTU request lengths, replies of the functions that
// libmodbus does not know, and the libmodbus reply builder.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tools/sim/sim_impl.h"

namespace sim {

// Reflected polynomial 0xA001 with start value 0xFFFF and no final XOR, one bit at a time; an
// empty input returns 0xFFFF.
uint16_t Crc16(const uint8_t* data, std::size_t length) {
  uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      if (crc & 1u) {
        crc = static_cast<uint16_t>((crc >> 1) ^ 0xA001u);
      } else {
        crc = static_cast<uint16_t>(crc >> 1);
      }
    }
  }
  return crc;
}

void AppendCrc(std::vector<uint8_t>& frame) {
  uint16_t crc = Crc16(frame.data(), frame.size());
  // Modbus RTU sends the CRC low byte first.
  frame.push_back(static_cast<uint8_t>(crc & 0xFF));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
}

// Returns the full request length including the CRC, 0 while too few bytes are in to tell, and -1
// for an unknown function.
int RtuRequestLength(const uint8_t* b, std::size_t n) {
  if (n < 2) return 0;
  switch (b[1]) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8:
      return 8;
    case 7: case 11: case 12: case 17:
      return 4;
    case 14:
      return 10;   // id, 0x0E, guard, value, command, 0xFF, CRC
    case 15: case 16:
      // The byte count sits at offset 6: a seven-byte header, the data and the CRC, so a write of
      // three registers (b[6] = 6) is 15 bytes.
      return n < 7 ? 0 : 9 + b[6];
    case 20: case 21:
      // The byte count is at offset 2: three header bytes, the data and two CRC bytes.
      return n < 3 ? 0 : 5 + b[2];
    case 22:
      return 10;
    case 23:
      // The byte count is at offset 10: eleven header bytes, the data and two CRC bytes.
      return n < 11 ? 0 : 13 + b[10];
    case 24:
      return 6;
    default:
      return -1;
  }
}

std::vector<uint8_t> FrameReply(Transport transport, int unit, int transactionId,
                                const std::vector<uint8_t>& pdu) {
  std::vector<uint8_t> out;
  if (transport == Transport::ModbusTcp) {
    // The MBAP length counts the unit id plus the PDU; the transaction id is echoed and the
    // protocol id is zero.
    std::size_t length = pdu.size() + 1;
    out = {static_cast<uint8_t>((transactionId >> 8) & 0xFF),
           static_cast<uint8_t>(transactionId & 0xFF), 0, 0,
           static_cast<uint8_t>((length >> 8) & 0xFF), static_cast<uint8_t>(length & 0xFF),
           static_cast<uint8_t>(unit)};
    out.insert(out.end(), pdu.begin(), pdu.end());
  } else {
    // RTU framing: unit id, PDU, then the CRC.
    out.push_back(static_cast<uint8_t>(unit));
    out.insert(out.end(), pdu.begin(), pdu.end());
    AppendCrc(out);
  }
  return out;
}

LibmodbusFramer::LibmodbusFramer(bool tcp) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) {
    // Marked -1, so the destructor closes nothing.
    fds_[0] = fds_[1] = -1;
    return;
  }
  // The reading end is non-blocking, so Collect stops as soon as nothing is waiting.
  fcntl(fds_[1], F_SETFL, fcntl(fds_[1], F_GETFL) | O_NONBLOCK);
  // Neither context is connected; the next line points its socket at the socketpair, so replies
  // land in fds_[1].
  ctx_ = tcp ? modbus_new_tcp("127.0.0.1", 502) : modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
  if (ctx_ == nullptr) return;
  modbus_set_socket(ctx_, fds_[0]);
  // libmodbus sleeps one response time-out before some exception replies.
  modbus_set_response_timeout(ctx_, 0, 1);
}

LibmodbusFramer::~LibmodbusFramer() {
  if (ctx_ != nullptr) modbus_free(ctx_);
  for (int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

// Drains fds_[1] until recv reports no data or end of stream, and retries on EINTR.
std::vector<uint8_t> LibmodbusFramer::Collect() {
  std::vector<uint8_t> out;
  uint8_t buffer[512];
  for (;;) {
    ssize_t n = recv(fds_[1], buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      out.insert(out.end(), buffer, buffer + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  return out;
}

std::vector<uint8_t> LibmodbusFramer::Reply(const std::vector<uint8_t>& adu,
                                            modbus_mapping_t* mapping) {
  if (ctx_ == nullptr) return {};
  // Discards any leftover bytes first, so the result holds only this reply.
  Collect();
  if (modbus_reply(ctx_, adu.data(), static_cast<int>(adu.size()), mapping) < 0) return {};
  return Collect();
}

std::vector<uint8_t> LibmodbusFramer::Exception(const std::vector<uint8_t>& adu, int code) {
  if (ctx_ == nullptr) return {};
  Collect();
  // Codes outside 1 to MODBUS_EXCEPTION_MAX - 1 give an empty reply.
  if (code < 1 || code >= MODBUS_EXCEPTION_MAX ||
      modbus_reply_exception(ctx_, adu.data(), static_cast<unsigned>(code)) < 0) {
    return {};
  }
  return Collect();
}

}  // namespace sim
