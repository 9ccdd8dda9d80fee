// libFuzzer target: arbitrary reply bytes through the reply handling of each
// path of the transaction engine (serial reads, RTU over TCP and Modbus/TCP
// gathering, the checks). Any crash, sanitizer report or broken promise of a
// good reply stops it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "link/modbus.h"
#include "link/modbus_replies.h"

namespace {

// The frames the program sends; the fuzzer's bytes pick one and its counts.
struct Peticion {
  // Zero-initialised, so the hand-built case 4 frame keeps zeros in every byte it does not set.
  unsigned char bytes[kMaxTramaRTU + 2] = {};
  // Expected reply size passed to the reply functions; for the register reads it is twice the
  // register count.
  int hint = 0;
};

Peticion Elegir(uint8_t tipo, uint8_t a, uint8_t b) {
  Peticion p;
  // The type byte modulo 7 picks one of seven requests; for example, tipo 9 gives case 2, a write
  // of three registers.
  switch (tipo % 7) {
    // a % 126 caps the count at 125 registers; a = 200 gives 74 registers and a hint of 148.
    case 0: Ondu_Comando_Lectura(1, 4, 6, a % 126, p.bytes); p.hint = 2 * (a % 126); break;
    // Here the count is the raw byte, so counts up to 255 also reach the reply code.
    case 1: Ondu_Comando_Lectura(1, 3, 100, a, p.bytes); p.hint = 2 * a; break;
    case 2: {
      unsigned char datos[6] = {1, 2, 3, 4, 5, 6};
      int n = 6;
      Ondu_Comando_16(1, 496, 3, datos, p.bytes, &n);
      p.hint = 8;
      break;
    }
    case 3: Ondu_Comando_0x5(1, 0x10, 0xFF00, p.bytes); break;
    // A hand-built function 0x0E request; hint b % 16 varies the expected size from 0 to 15.
    case 4: p.bytes[0] = 1; p.bytes[1] = 0x0E; p.bytes[7] = 0xFF; p.hint = b % 16; break;
    case 5: Ondu_Comando_0x14(1, a, b, p.bytes); p.hint = b; break;
    // a is promoted to int, so the quantity spans 0 to 2047; a = 3, b = 10 gives 26.
    default: Ondu_Comando_0x1(1, 0, static_cast<unsigned short>(a * 8 + b % 8), p.bytes); break;
  }
  return p;
}

[[noreturn]] void Falla(const char* que) {
  std::fprintf(stderr, "broken promise: %s\n", que);
  std::abort();
}

// What a good reply (result 1) must hold, whatever the path.
void ComprobarBuena(const Peticion& p, const unsigned char* reply, int datos) {
  const int fn = p.bytes[1];
  // A good reply must hold at least the unit and function bytes and must echo the request's
  // function code.
  if (datos < 2 || reply[1] != fn) Falla("good reply of another function");
  // The byte count at reply[2] must equal twice the count's low byte at request offset 5, and the
  // data must cover it; 74 registers need reply[2] == 148 and at least 151 bytes.
  if ((fn == 3 || fn == 4) && (reply[2] != 2 * p.bytes[5] || datos < 3 + 2 * p.bytes[5]))
    Falla("good read reply without its data");
  if ((fn == 5 || fn == 16) && datos < 6) Falla("good write reply too short");
}

void Serie(const Peticion& p, const uint8_t* d, std::size_t n) {
  std::size_t pos = 0;
  // Feeds the fuzz bytes in order and returns a short count once the input runs out.
  auto leer = [&](unsigned char* destino, int pedido) {
    // The destination is the reply buffer, so any request outside 0..kMaxTramaRTU would overrun
    // it.
    if (pedido < 0 || pedido > kMaxTramaRTU) Falla("serial read outside the reply buffer");
    int k = 0;
    while (k < pedido && pos < n) destino[k++] = d[pos++];
    return k;
  };
  std::vector<unsigned char> reply(kTamRespuesta, 0);
  int recibidos = Ondu_Leer_Respuesta_RTU(p.bytes, p.hint, leer, reply.data());
  if (recibidos < 0 || recibidos > kMaxTramaRTU) Falla("serial count out of range");
  // Zero bytes means nothing arrived, so there is nothing to check.
  if (recibidos == 0) return;
  int r = Ondu_Comprobar_Respuesta_RTU(p.bytes, p.hint, reply.data(), recibidos);
  if (r != 1 && r != -2 && r != -3) Falla("serial result");
  // The two trailing RTU CRC bytes are removed from the count before the good-reply checks.
  if (r == 1) ComprobarBuena(p, reply.data(), recibidos - 2);
}

// Splits the rest of the input into deliveries: one length byte, then the bytes.
template <typename Reunir>
void Entregas(const uint8_t* d, std::size_t n, Reunir reunir) {
  std::size_t pos = 0;
  while (pos < n) {
    // Each delivery starts with one length byte, so input {3, x, y, z, 9, w} gives deliveries of
    // three bytes and then one.
    std::size_t largo = d[pos++];
    if (largo > 255) largo = 255;
    // The last delivery is cut to the bytes left.
    if (largo > n - pos) largo = n - pos;
    // A nonzero result ends the gathering (good reply or error), so later deliveries are ignored.
    if (reunir(d + pos, static_cast<int>(largo)) != 0) return;
    pos += largo;
  }
}

void RtuTcp(const Peticion& p, const uint8_t* d, std::size_t n) {
  // Keeps partial state between deliveries, so a reply split across several deliveries is
  // reassembled.
  ReunionRespuesta reunion;
  std::vector<unsigned char> reply(kTamRespuesta, 0);
  Entregas(d, n, [&](const uint8_t* e, int largo) {
    // Preset to -1, so a call that leaves the count unwritten fails the range check.
    int copiados = -1;
    int r = Ondu_Reunir_RTU_TCP(reunion, p.bytes, p.hint, e, largo, reply.data(), &copiados);
    if (r != 0 && r != 1 && r != -2 && r != -3) Falla("RTU over TCP result");
    if (copiados < 0 || copiados > kMaxTramaRTU) Falla("RTU over TCP copied count");
    // As on the serial path, the two CRC bytes are left out of the count.
    if (r == 1) ComprobarBuena(p, reply.data(), copiados - 2);
    return r;
  });
}

// The transaction id comes from the input, so replies with mismatched ids are exercised too.
void ModbusTcp(const Peticion& p, unsigned int transaccion, const uint8_t* d, std::size_t n) {
  ReunionRespuesta reunion;
  std::vector<unsigned char> reply(kTamRespuesta, 0);
  Entregas(d, n, [&](const uint8_t* e, int largo) {
    int copiados = -1;
    int r = Ondu_Reunir_ModbusTCP(reunion, p.bytes, p.hint, transaccion, e, largo, reply.data(),
                                  &copiados);
    if (r != 0 && r != 1 && r != -2 && r != -3) Falla("Modbus/TCP result");
    if (copiados < 0 || copiados > kMaxDatosMBAP) Falla("Modbus/TCP copied count");
    // Modbus/TCP frames carry no CRC, so the copied count is checked whole, against kMaxDatosMBAP.
    if (r == 1) ComprobarBuena(p, reply.data(), copiados);
    return r;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Input layout: byte 0 picks the path, bytes 1 to 3 the request, byte 4 the transaction id, and
  // the rest is the reply.
  if (size < 5) return 0;
  const Peticion p = Elegir(data[1], data[2], data[3]);
  const uint8_t* resto = data + 5;
  const std::size_t n = size - 5;
  switch (data[0] % 3) {
    case 0: Serie(p, resto, n); break;
    case 1: RtuTcp(p, resto, n); break;
    default: ModbusTcp(p, data[4], resto, n); break;
  }
  return 0;
}
