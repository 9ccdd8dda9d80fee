// Reply handling of the transaction engine: lengths, gathering and checks.
#include "link/modbus_replies.h"

#include <algorithm>
#include <cstring>

#include "link/modbus.h"

namespace {

constexpr int kCabeceraMBAP = 6;

int Funcion(const unsigned char* request) { return request[1]; }

// The exception function is the request function with the high bit set, so 3 gives 0x83.
int Excepcion(const unsigned char* request) { return (Funcion(request) | 0x80) & 0xFF; }

int CuentaRegistros(const unsigned char* request) { return request[5]; }

}  // namespace

// Gives the whole expected RTU frame length including the CRC. For example, function 3 asking for
// 10 registers gives 5 + 20 = 25, and a coil reply whose byte 2 is 2 gives 7. An unknown function,
// or a coil reply with fewer than 3 bytes, gives 0. Every other result is clamped to
// 4..kMaxTramaRTU, so function 14 with a hint of 0 gives 4.
int Ondu_Longitud_Respuesta_RTU(const unsigned char* request, int lengthHint,
                                const unsigned char* respuesta, int recibidos) {
  int longitud = 0;
  switch (Funcion(request)) {
    case 3:
    case 4:
      longitud = 5 + 2 * CuentaRegistros(request);
      break;
    case 5:
    case 6:
    case 16:
      longitud = 8;
      break;
    case 20:
      longitud = std::max(lengthHint, 0) + 7;
      break;
    case 14:
      longitud = lengthHint;
      break;
    case 1:
      if (!respuesta || recibidos < 3) return 0;
      longitud = 3 + respuesta[2] + 2;
      break;
    default:
      return 0;
  }
  return std::clamp(longitud, 4, kMaxTramaRTU);
}

// length excludes the CRC. The exception code is checked before the function match. For coils, 10
// requested coils need at least (10 + 7) / 8 = 2 data bytes. Returns 1 for a good reply, -2 for a
// bad one and -3 for an exception.
int Ondu_Comprobar_PDU(const unsigned char* request, int lengthHint, const unsigned char* reply,
                       int length) {
  if (length < 2) return -2;
  const int funcion = Funcion(request);
  if (reply[1] == Excepcion(request)) return -3;
  if (reply[1] != funcion) return -2;
  switch (funcion) {
    case 3:
    case 4: {
      const int datos = 2 * CuentaRegistros(request);
      if (length < 3 || reply[2] != datos || length < 3 + datos) return -2;
      break;
    }
    case 5:
    case 6:
    case 16:
      if (length < 6) return -2;
      break;
    case 1: {
      const int bobinas = (request[4] << 8) | request[5];
      if (length < 3 || reply[2] < (bobinas + 7) / 8 || length < 3 + reply[2]) return -2;
      break;
    }
    case 14:
      if (length < std::max(lengthHint - 2, 2)) return -2;
      break;
    case 20:
      if (length < std::max(lengthHint, 0) + 5) return -2;
      break;
    default:
      break;
  }
  return 1;
}

// The exception test comes first, so a short or damaged exception frame still counts as -3.
int Ondu_Comprobar_Respuesta_RTU(const unsigned char* request, int lengthHint,
                                 unsigned char* reply, int recibidos) {
  recibidos = std::clamp(recibidos, 0, kMaxTramaRTU);
  // An exception reply is shorter than any expected one: it is told before the CRC.
  if (recibidos >= 2 && reply[1] == Excepcion(request)) return -3;
  // Writes two bytes after the frame, so reply needs room for kMaxTramaRTU + 2 bytes. They are
  // zero only when the last two bytes received are a matching CRC.
  Ondu_CalculoCRC_2(reply, recibidos);
  if (reply[recibidos] != 0 || reply[recibidos + 1] != 0) return -2;
  if (recibidos < 4) return -2;
  return Ondu_Comprobar_PDU(request, lengthHint, reply, recibidos - 2);
}

// Reads one byte first, or three for coils because their length is in byte 2, then reads the rest
// in a single call. A coil reply whose first read gives fewer than 3 bytes is not read further.
// Returns the number of bytes held, or 0 when the first read gives nothing.
int Ondu_Leer_Respuesta_RTU(const unsigned char* request, int lengthHint,
                            const std::function<int(unsigned char*, int)>& leer,
                            unsigned char* reply) {
  const bool bobinas = Funcion(request) == 1;
  const int primera = bobinas ? 3 : 1;
  int leidos = leer(reply, primera);
  if (leidos <= 0) return 0;
  leidos = std::min(leidos, primera);
  int resto = 0;
  if (!bobinas || leidos >= 3) {
    int total = Ondu_Longitud_Respuesta_RTU(request, lengthHint, reply, leidos);
    if (total == 0) total = kMaxTramaRTU;  // unknown length: what arrives in time
    resto = total - leidos;
  }
  if (resto > 0) {
    int mas = leer(reply + leidos, resto);
    leidos += std::clamp(mas, 0, resto);
  }
  return leidos;
}

namespace {

// Bytes beyond kCapacidad are dropped without notice.
void Anadir(ReunionRespuesta& reunion, const unsigned char* entrega, int bytes) {
  if (!entrega || bytes <= 0) return;
  const int cabe = std::min(bytes, ReunionRespuesta::kCapacidad - reunion.n);
  if (cabe <= 0) return;
  std::memcpy(reunion.datos + reunion.n, entrega, static_cast<std::size_t>(cabe));
  reunion.n += cabe;
}

void Copiar(const unsigned char* desde, int bytes, unsigned char* reply, int* copiados) {
  if (bytes > 0) std::memcpy(reply, desde, static_cast<std::size_t>(bytes));
  *copiados = std::max(bytes, 0);
}

}  // namespace

// Returns 0 to keep waiting. An exception frame is taken to be 5 bytes: address, code, exception,
// CRC. For function 3 asking for 2 registers, 9 bytes are expected, so a 6-byte gathering returns
// 0 and the ninth byte triggers the copy and the check.
int Ondu_Reunir_RTU_TCP(ReunionRespuesta& reunion, const unsigned char* request, int lengthHint,
                        const unsigned char* entrega, int bytes, unsigned char* reply,
                        int* copiados) {
  Anadir(reunion, entrega, bytes);
  *copiados = 0;
  if (reunion.n < 2) return 0;
  int esperado;
  if (reunion.datos[1] == Excepcion(request)) {
    esperado = 5;
  } else if (reunion.datos[1] != Funcion(request)) {
    // Not a reply to this request: never decoded.
    Copiar(reunion.datos, std::min(reunion.n, kMaxTramaRTU), reply, copiados);
    return -2;
  } else {
    const int funcion = Funcion(request);
    if ((funcion == 3 || funcion == 4) && reunion.n >= 3 &&
        reunion.datos[2] != 2 * CuentaRegistros(request)) {
      // Not the data asked for: its length is not the one expected either.
      Copiar(reunion.datos, std::min(reunion.n, kMaxTramaRTU), reply, copiados);
      return -2;
    }
    esperado = Ondu_Longitud_Respuesta_RTU(request, lengthHint, reunion.datos, reunion.n);
    if (esperado == 0) {
      // Coils with fewer than 3 bytes gathered have no length yet, so the wait goes on.
      if (Funcion(request) == 1) return 0;  // its length comes with byte 2
      esperado = std::min(reunion.n, kMaxTramaRTU);
    }
  }
  if (reunion.n < esperado) return 0;
  Copiar(reunion.datos, esperado, reply, copiados);
  return Ondu_Comprobar_Respuesta_RTU(request, lengthHint, reply, esperado);
}

// The MBAP length in bytes 4-5 counts the unit byte plus the PDU. For example, function 3 asking
// for 2 registers gives a length of 7 and a frame of 13. The reply gets the unit byte first, so
// reply[1] is the function, as Ondu_Comprobar_PDU expects.
int Ondu_Reunir_ModbusTCP(ReunionRespuesta& reunion, const unsigned char* request,
                          int lengthHint, unsigned int transaccion, const unsigned char* entrega,
                          int bytes, unsigned char* reply, int* copiados) {
  Anadir(reunion, entrega, bytes);
  *copiados = 0;
  for (;;) {
    if (reunion.n < kCabeceraMBAP) return 0;
    const int longitud = (reunion.datos[4] << 8) | reunion.datos[5];
    if (longitud > kMaxDatosMBAP) {
      // No Modbus reply is that long.
      Copiar(reunion.datos + kCabeceraMBAP,
             std::min(reunion.n - kCabeceraMBAP, kMaxDatosMBAP), reply, copiados);
      return -2;
    }
    const int total = kCabeceraMBAP + longitud;
    if (reunion.n < total) return 0;
    const unsigned int id = (reunion.datos[0] << 8) | reunion.datos[1];
    if (id != (transaccion & 0xFFFFu)) {
      // A late reply to an earlier request: dropped, the wait goes on.
      std::memmove(reunion.datos, reunion.datos + total,
                   static_cast<std::size_t>(reunion.n - total));
      reunion.n -= total;
      // Leftover bytes after the dropped frame are examined again at once, since they may already
      // hold the matching reply.
      continue;
    }
    Copiar(reunion.datos + kCabeceraMBAP, longitud, reply, copiados);
    if (total < kCabeceraMBAP + 2) return -2;  // no function code
    return Ondu_Comprobar_PDU(request, lengthHint, reply, longitud);
  }
}
