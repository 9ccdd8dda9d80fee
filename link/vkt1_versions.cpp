// Firmware versions, the Ethernet module QX11 and the events block.
#include "link/vkt1.h"
#include "link/vkt1_enlace.h"

using vkt1::CopiarBloque;
using vkt1::Enlace;

int Ondu_VKT1_LeerVersionesFirmware(int port, unsigned char id, VersionesFirmware& out,
                                    const char* phone, int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  // Eight bytes make four input registers, 1792-1795.
  if (CopiarBloque(e, 1792, out.primera) != 1) return -1;
  // Ten bytes make five registers, 1808-1812; if this read fails, `primera` keeps the new bytes.
  if (CopiarBloque(e, 1808, out.segunda) != 1) return -1;
  return 1;
}

int Ondu_VKT1_LeerConfigModuloQX11(int port, unsigned char id, ConfigModuloQX11& out,
                                   const char* phone, int tcpPort, const char* ip) {
  // Twenty bytes make ten input registers, 2095-2104, in one read.
  return CopiarBloque(Enlace{port, id, phone, tcpPort, ip}, 2095, out);
}

int Ondu_VKT1_EscribirConfigModuloQX11(int port, unsigned char id, const ConfigModuloQX11& data,
                                       const char* phone, int tcpPort, const char* ip) {
  // Writes the same ten registers, 2095-2104, from the twenty record bytes.
  return Ondu_EscribirRegistrosModbus(port, id, data, 16, 10, 2095, phone, tcpPort, ip);
}

int Ondu_VKT1_LeerEventos(int port, unsigned char id, BloqueEventos& out, const char* phone,
                          int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  const std::span<unsigned char> record(out);
  // Forty-eight bytes make 24 registers, 1720-1743; each later step runs only if the one before it
  // succeeded.
  if (CopiarBloque(e, 1720, record.subspan(0, 48)) != 1) return -1;
  if (CopiarBloque(e, 1750, record.subspan(48, 2)) != 1) return -1;
  // Register 1756 fills the last two bytes; earlier bytes stay written if this read fails.
  if (CopiarBloque(e, 1756, record.subspan(50, 2)) != 1) return -1;
  return 1;
}
