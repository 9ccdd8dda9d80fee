/*
 * Wraps the engine's frame builders and `Ondu_Transmitir_Modbus` into block reads and writes, each
 * checking its register count against the engine limits before any traffic. `CopiarBloque` builds
 * on `LeerBloque` and `Datos` to move reply bytes straight into a caller's byte record. `Olvidar`
 * zeroes a buffer through a volatile pointer.
 */
#include "link/vkt1_enlace.h"

#include <algorithm>

namespace vkt1 {

int LeerBloque(const Enlace& e, unsigned char function, int start, int count, int showErrors,
               Respuesta& reply) {
  if (count < 1 || count > kMaxRegistrosLectura) return -1;
  std::array<unsigned char, 6 + 2> frame{};
  Ondu_Comando_Lectura(e.id, function, start, count, frame.data());
  // The expected reply size is two bytes per register, so a 30-register read asks for 60 data
  // bytes.
  return Ondu_Transmitir_Modbus(e.port, frame.data(), 6, reply.data(), 2 * count, showErrors,
                                e.phone, e.tcpPort, e.ip);
}

int EscribirBloque(const Enlace& e, int start, int count, std::span<const unsigned char> data,
                   int showErrors) {
  if (count < 1 || count > kMaxRegistrosEscritura) return -1;
  if (data.size() < 2 * static_cast<std::size_t>(count)) return -1;
  // Sized for the largest write: 7 + 2 x 123 + 2 = 255 bytes.
  std::array<unsigned char, 7 + 2 * kMaxRegistrosEscritura + 2> frame{};
  int length = 2 * count;
  // `length` goes in as the data byte count, and whatever `Ondu_Comando_16` leaves in it is the
  // byte count sent.
  Ondu_Comando_16(e.id, start, count, data.data(), frame.data(), &length);
  Respuesta reply{};
  return Ondu_Transmitir_Modbus(e.port, frame.data(), length, reply.data(), 8, showErrors,
                                e.phone, e.tcpPort, e.ip);
}

int CopiarBloque(const Enlace& e, int start, std::span<unsigned char> destino) {
  // An odd size leaves the last byte untouched, and a size of 0 or 1 gives count 0, which
  // `LeerBloque` rejects with -1.
  const int count = static_cast<int>(destino.size() / 2);
  Respuesta reply{};
  if (LeerBloque(e, 4, start, count, 1, reply) != 1) return -1;
  const auto datos = Datos(reply, count);
  std::copy(datos.begin(), datos.end(), destino.begin());
  return 1;
}

void Olvidar(std::span<unsigned char> buffer) {
  volatile unsigned char* p = buffer.data();
  for (std::size_t i = 0; i < buffer.size(); ++i) p[i] = 0;
}

}  // namespace vkt1
