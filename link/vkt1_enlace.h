// Shared plumbing of the VKT1 register operations: one block per engine transaction,
// in buffers of the operation's own.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "link/modbus.h"
#include "link/vkt1_codec.h"

namespace vkt1 {

// What the engine can carry in one transaction.
constexpr int kMaxRegistrosLectura = 125;
constexpr int kMaxRegistrosEscritura = 123;
constexpr int kMaxRegistrosFichero = 124;

// Offset of the data in a read reply (behind slave address, function, byte count)
// and in a file-record reply (behind the three length and type bytes as well).
constexpr std::size_t kDatosLectura = 3;
constexpr std::size_t kDatosFichero = 5;

using Respuesta = std::array<unsigned char, kTamRespuesta>;

struct Enlace {
  int port;
  unsigned char id;
  const char* phone;
  int tcpPort;
  const char* ip;
};

// Reads `count` registers with function 3 or 4 into `reply`. Returns the engine's
// code, or -1 without traffic for a count outside 1..125.
int LeerBloque(const Enlace& e, unsigned char function, int start, int count, int showErrors,
               Respuesta& reply);

// Writes `count` registers from `data` with function 16. Returns the engine's code,
// or -1 without traffic for a count outside 1..123 or data shorter than 2 x count.
int EscribirBloque(const Enlace& e, int start, int count, std::span<const unsigned char> data,
                   int showErrors);

// The data bytes of a read reply of `count` registers.
inline std::span<const unsigned char> Datos(const Respuesta& reply, int count) {
  return std::span<const unsigned char>(reply).subspan(kDatosLectura,
                                                       2 * static_cast<std::size_t>(count));
}

inline int UnoOMenosUno(int code) { return code == 1 ? 1 : -1; }

// Floats of a block of 2 x N registers, element i from start + 2i. Returns 1 or -1;
// `out` is left as it was on a failure.
template <std::size_t N>
int LeerFloats(const Enlace& e, unsigned char function, int start, int showErrors,
               std::array<float, N>& out) {
  constexpr int count = 2 * static_cast<int>(N);
  Respuesta reply{};
  if (LeerBloque(e, function, start, count, showErrors, reply) != 1) return -1;
  const auto datos = Datos(reply, count);
  for (std::size_t i = 0; i < N; ++i) out[i] = F32(datos, 4 * i);
  return 1;
}

// Reads destino.size() / 2 input registers (function 4, errors shown) and copies their
// data into `destino`. Returns 1 or -1.
int CopiarBloque(const Enlace& e, int start, std::span<unsigned char> destino);

// Overwrites a buffer that held a secret; the compiler may not drop the stores.
void Olvidar(std::span<unsigned char> buffer);

}  // namespace vkt1
