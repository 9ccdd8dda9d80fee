// Request builders and the CRC-16 of the Modbus serial line.
#include "link/modbus.h"

#include <cstring>
#include <optional>

#include "platform/registry.h"

// Standard Modbus CRC-16 (start value 0xFFFF, reflected polynomial 0xA001). The low byte goes at
// buffer[length] and the high byte after it, so buffer needs length + 2 bytes. Run over a frame
// that ends in its own CRC, it writes two zero bytes.
void Ondu_CalculoCRC_2(unsigned char* buffer, int length) {
  unsigned int crc = 0xFFFF;
  for (int i = 0; i < length; ++i) {
    crc ^= buffer[i];
    for (int bit = 0; bit < 8; ++bit) {
      if (crc & 1u) {
        crc = (crc >> 1) ^ 0xA001u;
      } else {
        crc >>= 1;
      }
    }
  }
  buffer[length] = static_cast<unsigned char>(crc & 0xFF);
  buffer[length + 1] = static_cast<unsigned char>((crc >> 8) & 0xFF);
}

namespace {

unsigned char Hi(int v) { return static_cast<unsigned char>((v >> 8) & 0xFF); }
unsigned char Lo(int v) { return static_cast<unsigned char>(v & 0xFF); }

// Slave address, function, then two 16-bit fields, high byte first.
void Cabecera(unsigned char* frame, unsigned char id, unsigned char function, int a, int b) {
  frame[0] = id;
  frame[1] = function;
  frame[2] = Hi(a);
  frame[3] = Lo(a);
  frame[4] = Hi(b);
  frame[5] = Lo(b);
}

std::optional<unsigned short>& GuardaLeida() {
  static std::optional<unsigned short> guarda;
  return guarda;
}

}  // namespace

// The registry is read only on the first call and the result is cached. Only the low 16 bits are
// kept, and a failed read caches kGuardaComandoPorDefecto until Ondu_OlvidarGuardaComando is
// called.
unsigned short Ondu_GuardaComando() {
  std::optional<unsigned short>& guarda = GuardaLeida();
  if (!guarda) {
    unsigned long valor = 0;
    if (WT_RegReadULong(WT_KEY_HKLM, kClaveModbus, kValorGuardaComando, &valor) == WT_NoError) {
      guarda = static_cast<unsigned short>(valor & 0xFFFF);
    } else {
      guarda = kGuardaComandoPorDefecto;
    }
  }
  return *guarda;
}

void Ondu_OlvidarGuardaComando() { GuardaLeida().reset(); }

// Counts above 255 lose their high bits. For example, 300 is sent as 44.
void Ondu_Comando_Lectura(unsigned char id, unsigned char function, int start, int count,
                          unsigned char* frame) {
  // Counts go as their low 8 bits behind a fixed zero.
  Cabecera(frame, id, function, start, Lo(count));
}

// *length comes in as the number of data bytes (a negative number counts as 0) and goes out as the
// frame length without CRC. Four data bytes give 11. Byte 6 is the low byte of 2 * count.
void Ondu_Comando_16(unsigned char id, int start, int count, const unsigned char* data,
                     unsigned char* frame, int* length) {
  Cabecera(frame, id, 0x10, start, Lo(count));
  frame[6] = Lo(2 * count);
  int n = *length > 0 ? *length : 0;
  if (n > 0) std::memcpy(frame + 7, data, static_cast<std::size_t>(n));
  *length = n + 7;
}

// Always ten bytes with fixed byte count, reference type and file number. Only the record number
// and record length vary.
void Ondu_Comando_0x14(unsigned char id, int record, int recordLength, unsigned char* frame) {
  frame[0] = id;
  frame[1] = 0x14;
  frame[2] = 0x07;  // request byte count
  frame[3] = 0x06;  // reference type
  frame[4] = 0x00;
  frame[5] = 0x04;  // file 4
  frame[6] = Hi(record);
  frame[7] = Lo(record);
  frame[8] = Hi(recordLength);
  frame[9] = Lo(recordLength);
}

// The command guard takes the place of the start field. The frame is eight bytes before the CRC,
// ending with the command's low byte and 0xFF.
void Ondu_Comando_0x0E(unsigned char id, int value, int command, unsigned char* frame) {
  Cabecera(frame, id, 0x0E, Ondu_GuardaComando(), value);
  frame[6] = Lo(command);
  frame[7] = 0xFF;
}

void Ondu_Comando_0x5(unsigned char id, unsigned short coil, unsigned short value,
                      unsigned char* frame) {
  Cabecera(frame, id, 0x05, coil, value);
}

void Ondu_Comando_0x1(unsigned char id, unsigned short start, unsigned short count,
                      unsigned char* frame) {
  Cabecera(frame, id, 0x01, start, count);
}
