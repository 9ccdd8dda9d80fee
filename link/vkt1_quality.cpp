// Quality, maxima and minima, maximum demand, distortion and spectrum. All are polled
// by screen timers and fail silently.
#include "link/vkt1.h"
#include "link/vkt1_enlace.h"

using vkt1::Enlace;
using vkt1::Respuesta;

namespace {

// Passed as the show-errors argument, so these polled reads report failures only through their
// return value.
constexpr int kSilencio = 0;

// One register per element, unsigned, unscaled; elements past `count` are not touched.
template <std::size_t N>
int LeerSinSigno(const Enlace& e, unsigned char function, int start, int count,
                 std::array<float, N>& out) {
  Respuesta reply{};
  if (vkt1::LeerBloque(e, function, start, count, kSilencio, reply) != 1) return -1;
  const auto datos = vkt1::Datos(reply, count);
  // Both bounds hold, so a count larger than the record never writes past `out`, and a smaller
  // count leaves the tail as it was.
  for (std::size_t i = 0; i < static_cast<std::size_t>(count) && i < N; ++i) {
    out[i] = static_cast<float>(vkt1::U16(datos, 2 * i));
  }
  return 1;
}

}  // namespace

int Ondu_VKT1_LeerCalidad(int port, unsigned char id, DatosCalidad& out, const char* phone,
                          int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  // Fifteen registers from 512, so registers 512-526.
  constexpr int count = static_cast<int>(std::tuple_size_v<DatosCalidad>);
  Respuesta reply{};
  if (vkt1::LeerBloque(e, 3, 512, count, kSilencio, reply) != 1) return -1;
  const auto datos = vkt1::Datos(reply, count);
  // The values are signed but not scaled, so a raw 0xFFFE becomes -2.0.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(vkt1::S16(datos, 2 * i));
  return 1;
}

int Ondu_VKT1_LeerMaxMin(int port, unsigned char id, MaximosMinimos& out, const char* phone,
                         int tcpPort, const char* ip) {
  // Fifty-four floats make a 108-register read of holding registers 130-237.
  return vkt1::LeerFloats(Enlace{port, id, phone, tcpPort, ip}, 3, 130, kSilencio, out);
}

int Ondu_VKT1_LeerMaximaDemanda(int port, unsigned char id, MaximaDemanda& out,
                                const char* phone, int tcpPort, const char* ip) {
  // Twenty-two floats make a 44-register read of holding registers 238-281.
  return vkt1::LeerFloats(Enlace{port, id, phone, tcpPort, ip}, 3, 238, kSilencio, out);
}

int Ondu_VKT1_LeerConfigMaximaDemanda(int port, unsigned char id, ConfigMaximaDemanda& out,
                                      const char* phone, int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  constexpr int count = static_cast<int>(std::tuple_size_v<ConfigMaximaDemanda>);
  Respuesta reply{};
  if (vkt1::LeerBloque(e, 3, 2072, count, kSilencio, reply) != 1) return -1;
  const auto datos = vkt1::Datos(reply, count);
  // Stored as unsigned 16-bit values with no float conversion.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = vkt1::U16(datos, 2 * i);
  return 1;
}

int Ondu_VKT1_LeerHarmonicosTHD(int port, unsigned char id, HarmonicosTHD& out,
                                const char* phone, int tcpPort, const char* ip) {
  // Eighteen input registers from 528, so 528-545, each unsigned and unscaled.
  return LeerSinSigno(Enlace{port, id, phone, tcpPort, ip}, 4, 528,
                      static_cast<int>(std::tuple_size_v<HarmonicosTHD>), out);
}

int Ondu_VKT1_LeerFFT(int port, unsigned char id, EspectroFFT& out, const char* phone,
                      int tcpPort, const char* ip) {
  const Enlace e{port, id, phone, tcpPort, ip};
  // Six blocks of 30 holding registers; a failed block leaves its row and those after it.
  for (int b = 0; b < kFilasFFT; ++b) {
    // Block b starts at 546 + 30b, so row 0 reads 546-575 and row 5 reads 696-725; columns 30-69
    // of each row are never written.
    if (LeerSinSigno(e, 3, 546 + kArmonicosFFT * b, kArmonicosFFT, out[b]) != 1) return -1;
  }
  return 1;
}
