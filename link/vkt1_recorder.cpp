// The recorder module QX1: clock and interval, history records, load-curve slots,
// record count and clock write.
#include <algorithm>

#include "link/vkt1.h"
#include "link/vkt1_enlace.h"

using vkt1::Enlace;
using vkt1::Respuesta;

namespace {

// One read-file-record transaction (file 4); on 1 copies `bytes` data bytes to `out`.
int LeerFichero(const Enlace& e, int record, int lengthField, std::span<unsigned char> out,
                std::size_t bytes) {
  std::array<unsigned char, 10 + 2> frame{};
  Ondu_Comando_0x14(e.id, record, lengthField, frame.data());
  Respuesta reply{};
  // The expected size passed to the engine is `bytes`, the data length alone.
  const int code = Ondu_Transmitir_Modbus(e.port, frame.data(), 10, reply.data(),
                                          static_cast<int>(bytes), 1, e.phone, e.tcpPort, e.ip);
  // A failing code is returned as it is, not collapsed to -1, and `out` is not touched.
  if (code != 1) return code;
  // The data begins after five header bytes of the file-record reply.
  const auto datos = std::span<const unsigned char>(reply).subspan(vkt1::kDatosFichero, bytes);
  std::copy(datos.begin(), datos.end(), out.begin());
  return 1;
}

}  // namespace

int Ondu_VKT1_LeerConfigModuloQX1(int port, unsigned char id, ConfigModuloQX1& out,
                                  const char* phone, int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  const std::span registro(out);
  // Four input registers, 288-291, fill bytes 0-7; a failure here skips the interval read.
  if (vkt1::CopiarBloque(e, 288, registro.subspan<0, 8>()) != 1) return -1;
  // The recording interval: low byte of 2053.
  if (vkt1::CopiarBloque(e, 2053, registro.subspan<8, 2>()) != 1) return -1;
  return 1;
}

int Ondu_VKT1_LecturaHistoricosQX1(int port, unsigned char id, std::span<unsigned char> out,
                                   int record, int recordLength, const char* phone, int tcpPort,
                                   const char* ip) {
  // The file-record length is limited to 1..124 registers, with -1 and no traffic outside that
  // range.
  if (recordLength < 1 || recordLength > vkt1::kMaxRegistrosFichero) return -1;
  // Two bytes per register, so a recordLength of 38 gives 76 bytes, the size of a
  // `RegistroHistorico`.
  const std::size_t bytes = 2 * static_cast<std::size_t>(recordLength);
  // A buffer too small for the record returns -1 before any traffic.
  if (bytes > out.size()) return -1;
  return LeerFichero(Enlace{port, id, phone, tcpPort, ip}, record, recordLength, out, bytes);
}

int Ondu_VKT1_LecturaCurvaCarga(int port, unsigned char id, RegistroCurvaCarga& out, int record,
                                int slot, const char* phone, int tcpPort, const char* ip) {
  // The analyzer's load curve takes the slot index in the record-length field and
  // always answers one 26-byte slot.
  return LeerFichero(Enlace{port, id, phone, tcpPort, ip}, record, slot, out, out.size());
}

int Ondu_VKT1_LeerNumRegistros(int port, unsigned char id, unsigned short& out,
                               const char* phone, int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  Respuesta reply{};
  // One input register, 1756, read with errors shown.
  if (vkt1::LeerBloque(e, 4, 1756, 1, 1, reply) != 1) return -1;
  // The register is decoded as unsigned 16-bit from the two data bytes.
  out = vkt1::U16(vkt1::Datos(reply, 1), 0);
  return 1;
}

int Ondu_VKT1_EscribirFechaHora(int port, unsigned char id, const FechaHoraQX1& data,
                                const char* phone, int tcpPort, const char* ip) {
  // Three holding registers, 496-498, are written from the six bytes of `FechaHoraQX1`.
  return vkt1::UnoOMenosUno(
      vkt1::EscribirBloque(Enlace{port, id, phone, tcpPort, ip}, 496, 3, data, 1));
}
