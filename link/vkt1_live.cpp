// Live values, single-value reads and the generic register write.
#include "link/vkt1.h"
#include "link/vkt1_enlace.h"

using vkt1::Enlace;
using vkt1::Respuesta;

// The function argument is ignored; the count and data-length checks in `EscribirBloque` apply,
// with errors shown.
int Ondu_EscribirRegistrosModbus(int port, unsigned char id, std::span<const unsigned char> data,
                                 int /*function: always 16*/, int count, int start,
                                 const char* phone, int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  // Every engine code other than 1, and the -1 from a rejected count, comes back as -1.
  return vkt1::UnoOMenosUno(vkt1::EscribirBloque(e, start, count, data, 1));
}

int Ondu_VKT1_LeerDatosInstantaneos(int port, unsigned char id, DatosInstantaneos& out,
                                    const char* phone, int tcpPort, const char* ip) {
  // Thirty floats make a 60-register read of input registers 6-65 in one transaction; on failure
  // `out` keeps its previous contents.
  return vkt1::LeerFloats(Enlace{port, id, phone, tcpPort, ip}, 4, 6, 1, out);
}

namespace {

// Element `elemento` of the live values, alone.
int LeerInstantaneo(int elemento, int port, unsigned char id, float& out, const char* phone,
                    int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  Respuesta reply{};
  // Each element takes two registers, so element 3 reads registers 12-13 and element 29 reads
  // 64-65.
  if (vkt1::LeerBloque(e, 4, 6 + 2 * elemento, 2, 1, reply) != 1) return -1;
  // The float is decoded from the first four data bytes; `out` is written only after a successful
  // read.
  out = vkt1::F32(vkt1::Datos(reply, 2), 0);
  return 1;
}

// One distortion register, signed hundredths.
int LeerDistorsion(int registro, int port, unsigned char id, float& out, const char* phone,
                   int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  Respuesta reply{};
  // A single input register, so the reply carries two data bytes.
  if (vkt1::LeerBloque(e, 4, registro, 1, 1, reply) != 1) return -1;
  // The raw value is read signed and divided by 100, so a raw -250 gives -2.5 and 1234 gives
  // 12.34.
  out = static_cast<float>(vkt1::S16(vkt1::Datos(reply, 1), 0) / 100.0);
  return 1;
}

}  // namespace

int Ondu_VKT1_Leer_V1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  // Element 0, registers 6-7, the first value of the live block.
  return LeerInstantaneo(0, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_V2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  return LeerInstantaneo(1, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_V3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  return LeerInstantaneo(2, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_V12(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip) {
  // Element 3, registers 12-13.
  return LeerInstantaneo(3, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_V23(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip) {
  return LeerInstantaneo(4, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_V31(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip) {
  return LeerInstantaneo(5, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_IL1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip) {
  // Element 6, registers 18-19.
  return LeerInstantaneo(6, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_IL2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip) {
  return LeerInstantaneo(7, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_IL3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip) {
  return LeerInstantaneo(8, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_IFN(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip) {
  // Element 9, registers 24-25.
  return LeerInstantaneo(9, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_P1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  // Element 10, registers 26-27.
  return LeerInstantaneo(10, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_P2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  return LeerInstantaneo(11, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_P3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  return LeerInstantaneo(12, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_P123(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                        const char* ip) {
  // Element 13, registers 32-33.
  return LeerInstantaneo(13, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_Q1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  // Element 14, registers 34-35.
  return LeerInstantaneo(14, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_Q2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  return LeerInstantaneo(15, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_Q3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  return LeerInstantaneo(16, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_Q123(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                        const char* ip) {
  return LeerInstantaneo(17, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_S1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  // Element 18, registers 42-43.
  return LeerInstantaneo(18, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_S2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  return LeerInstantaneo(19, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_S3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  return LeerInstantaneo(20, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_S123(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                        const char* ip) {
  return LeerInstantaneo(21, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_PF1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip) {
  // Element 22, registers 50-51.
  return LeerInstantaneo(22, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_PF2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip) {
  return LeerInstantaneo(23, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_PF3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip) {
  return LeerInstantaneo(24, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_PF(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  // Element 25, registers 56-57.
  return LeerInstantaneo(25, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_FR(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip) {
  // Element 26, registers 58-59.
  return LeerInstantaneo(26, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_VFMEDIA(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                           const char* ip) {
  // Element 27, registers 60-61.
  return LeerInstantaneo(27, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_VLMEDIA(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                           const char* ip) {
  return LeerInstantaneo(28, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_IMEDIA(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                          const char* ip) {
  // Element 29, registers 64-65, the last value of the live block.
  return LeerInstantaneo(29, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_THDV1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                         const char* ip) {
  // Register 528 is read here as signed hundredths, while the block read of 528-545 in the quality
  // operations gives raw unsigned values.
  return LeerDistorsion(528, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_THDV2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                         const char* ip) {
  return LeerDistorsion(529, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_THDV3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                         const char* ip) {
  return LeerDistorsion(530, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_THDIL1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                          const char* ip) {
  // Register 531, the fourth of the six single distortion registers.
  return LeerDistorsion(531, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_THDIL2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                          const char* ip) {
  return LeerDistorsion(532, port, id, out, phone, tcpPort, ip);
}
int Ondu_VKT1_Leer_THDIL3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                          const char* ip) {
  // Register 533, the last register of this single-read run; the block read of the distortion
  // values goes on to 545.
  return LeerDistorsion(533, port, id, out, phone, tcpPort, ip);
}
