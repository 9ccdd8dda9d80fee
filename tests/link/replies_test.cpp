// Reply handling without sockets: gathering, lengths and checks of each path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/modbus.h"
#include "link/modbus_replies.h"
#include "tests/link/crc_frames.h"

namespace {

using link_test::Bytes;
using link_test::ConCRC;

// Pads the request with zeros to kMaxTramaRTU + 2 bytes, so each request handed to the reply
// functions has the full frame size whatever the length of its literal.
Bytes Peticion(Bytes b) {
  b.resize(kMaxTramaRTU + 2, 0);
  return b;
}

// A read of `count` registers: its RTU reply (count words of 0x01 0x02).
Bytes RespuestaLectura(unsigned char fn, int count, int byteCount = -1) {
  // byteCount defaults to 2 x count; passing it makes the count disagree with the data, e.g.
  // RespuestaLectura(4, 2, 6) gives 01 04 06 followed by only four data bytes.
  Bytes r{0x01, fn, static_cast<unsigned char>(byteCount < 0 ? 2 * count : byteCount)};
  for (int i = 0; i < count; ++i) {
    r.push_back(0x01);
    r.push_back(0x02);
  }
  return r;
}

// MBAP header: transaction id high byte first, protocol id 0, then pdu.size() as a 16-bit length;
// Mbap(7, a 9-byte pdu) is 00 07 00 00 00 09 plus the 9 bytes, 15 in all.
Bytes Mbap(unsigned int tid, const Bytes& pdu) {
  Bytes m{static_cast<unsigned char>(tid >> 8), static_cast<unsigned char>(tid & 0xFF), 0, 0,
          static_cast<unsigned char>(pdu.size() >> 8), static_cast<unsigned char>(pdu.size())};
  m.insert(m.end(), pdu.begin(), pdu.end());
  return m;
}

// Expected RTU reply lengths: for function 4 with count 60, 5 + 2 x 60 = 125; function 16 gives 8
// whatever the hint; in both function 20 rows the expected value is the hint plus 7; 255 is the
// ceiling; 0 marks a function the engine does not know.
TEST(ReplyLength, SerialTableByFunction) {
  struct Caso {
    Bytes peticion;
    int hint;
    int esperado;
  };
  const std::vector<Caso> casos = {
      {{1, 4, 0, 6, 0, 60}, 120, 125},     // 5 + 2 x count
      {{1, 3, 0, 0, 0, 1}, 2, 7},
      {{1, 16, 0, 0, 0, 3, 6}, 99, 8},     // hint not used
      {{1, 5, 0, 1, 0xFF, 0}, 0, 8},
      {{1, 6, 0, 1, 0, 0}, 0, 8},
      {{1, 14, 0x5A, 0xA5, 0, 0, 1, 0xFF}, 10, 10},
      {{1, 20, 7, 6, 0, 4, 0, 0, 0, 38}, 76, 83},
      {{1, 20, 7, 6, 0, 4, 0, 2, 1, 0x2C}, 26, 33},
      {{1, 4, 0, 0, 0, 200}, 0, 255},      // kept within one frame
      {{1, 20, 7, 6, 0, 4, 0, 0, 0, 0}, 400, 255},
      {{1, 14, 0, 0, 0, 0, 1, 0xFF}, 0, 4},
      {{1, 43, 0, 0, 0, 0}, 0, 0},         // not a function of the engine
  };
  for (const auto& c : casos) {
    Bytes p = Peticion(c.peticion);
    EXPECT_EQ(Ondu_Longitud_Respuesta_RTU(p.data(), c.hint, nullptr, 0), c.esperado)
        << "function " << int(c.peticion[1]);
  }
  // Function 1: three bytes, then the reply's byte count + 2.
  Bytes p = Peticion({1, 1, 0, 0, 0, 20});
  // With function 1 the length waits for the reply's byte count: no header gives 0, and a count of
  // 3 gives 3 header bytes + 3 data + 2 CRC = 8.
  const unsigned char cabecera[3] = {1, 1, 3};
  EXPECT_EQ(Ondu_Longitud_Respuesta_RTU(p.data(), 0, nullptr, 0), 0);
  EXPECT_EQ(Ondu_Longitud_Respuesta_RTU(p.data(), 0, cabecera, 3), 8);
}

// resultado uses 1 for an accepted reply, -2 for a bad frame and -3 for an exception reply;
// reunido defaults to kIgual, a value no result takes, meaning the gather ends with resultado.
struct CasoRTU {
  const char* nombre;
  Bytes peticion;
  int hint;
  Bytes respuesta;  // as received, CRC included
  int resultado;
  int reunido = kIgual;  // gathered on TCP: 0 while it waits for the rest
  static constexpr int kIgual = 99;
};

// corrupta flips one data bit after the CRC is computed; sinCRC carries two zero bytes where the
// CRC goes. An exception must be the request's function with 0x80 set, so 0x83 answering function
// 4 is a bad frame, while a 0x84 reply is an exception even with a bad CRC.
std::vector<CasoRTU> CasosRTU() {
  Bytes lectura{1, 4, 0, 6, 0, 3};
  Bytes comando{1, 14, 0x5A, 0xA5, 0x12, 0x34, 0x02, 0xFF};
  Bytes corrupta = ConCRC(RespuestaLectura(4, 3));
  corrupta[4] ^= 0x40;
  Bytes sinCRC = RespuestaLectura(4, 3);
  sinCRC.push_back(0);
  sinCRC.push_back(0);
  Bytes bobinas{1, 1, 0, 0, 0, 20};
  return {
      {"good read", lectura, 6, ConCRC(RespuestaLectura(4, 3)), 1},
      {"exception", lectura, 6, ConCRC({1, 0x84, 2}), -3},
      {"exception with a bad CRC is still an exception", lectura, 6, {1, 0x84, 2, 0, 0}, -3},
      {"corrupted byte", lectura, 6, corrupta, -2},
      {"zero CRC bytes", lectura, 6, sinCRC, -2},
      {"wrong function with a good CRC", lectura, 6, ConCRC(RespuestaLectura(3, 3)), -2},
      {"other exception form", lectura, 6, ConCRC({1, 0x83, 2}), -2},
      {"byte count not twice the count", lectura, 6, ConCRC(RespuestaLectura(4, 2)), -2},
      {"byte count right, data short", lectura, 6, ConCRC(RespuestaLectura(4, 2, 6)), -2, 0},
      {"one byte", lectura, 6, {1}, -2},
      {"write reply", {1, 16, 0, 0, 0, 3, 6}, 8, ConCRC({1, 16, 0, 0, 0, 3}), 1},
      {"write reply short", {1, 16, 0, 0, 0, 3, 6}, 8, ConCRC({1, 16, 0, 0}), -2, 0},
      {"coil reply", {1, 5, 0, 1, 0xFF, 0}, 0, ConCRC({1, 5, 0, 1, 0xFF, 0}), 1},
      {"command reply", comando, 10, ConCRC(comando), 1},
      {"command reply short", comando, 10, ConCRC({1, 14, 0x5A, 0xA5}), -2, 0},
      {"file record", {1, 20, 7, 6, 0, 4, 0, 0, 0, 2}, 4, ConCRC({1, 20, 6, 5, 6, 9, 8, 7, 6}), 1},
      {"file record short", {1, 20, 7, 6, 0, 4, 0, 0, 0, 2}, 4, ConCRC({1, 20, 6, 5, 6, 9}), -2, 0},
      {"coils", bobinas, 0, ConCRC({1, 1, 3, 0xAA, 0x55, 0x0F}), 1},
      {"coils byte count short", bobinas, 0, ConCRC({1, 1, 2, 0xAA, 0x55}), -2},
  };
}

TEST(ReplyCheck, RtuFrames) {
  for (const auto& c : CasosRTU()) {
    Bytes p = Peticion(c.peticion);
    Bytes r = c.respuesta;
    const int n = static_cast<int>(r.size());
    // Only n bytes count as received; the 0xEE filler past them makes any reading beyond n show up
    // as a wrong result.
    r.resize(kTamRespuesta, 0xEE);
    EXPECT_EQ(Ondu_Comprobar_Respuesta_RTU(p.data(), c.hint, r.data(), n), c.resultado)
        << c.nombre;
  }
}

// RTU over TCP: the same frames gathered from two deliveries split at every point.
TEST(ReplyGather, RtuOverTcpAnySplit) {
  for (const auto& c : CasosRTU()) {
    // A one-byte reply has no split point.
    if (c.respuesta.size() < 2) continue;
    Bytes p = Peticion(c.peticion);
    const int n = static_cast<int>(c.respuesta.size());
    // The first delivery carries corte bytes and the second the rest; the second call is made only
    // while the first still returns 0, meaning it waits for more.
    for (int corte = 1; corte < n; ++corte) {
      ReunionRespuesta reunion;
      Bytes r(kTamRespuesta, 0xEE);
      int copiados = -1;
      int primero = Ondu_Reunir_RTU_TCP(reunion, p.data(), c.hint, c.respuesta.data(), corte,
                                        r.data(), &copiados);
      int final = primero;
      if (primero == 0) {
        final = Ondu_Reunir_RTU_TCP(reunion, p.data(), c.hint, c.respuesta.data() + corte,
                                    n - corte, r.data(), &copiados);
      }
      // Rows whose gather stops waiting (reunido 0) expect 0 here, not their -2: the data is short
      // of what the header promises, so the gather keeps waiting.
      const int esperado = c.reunido == CasoRTU::kIgual ? c.resultado : c.reunido;
      EXPECT_EQ(final, esperado) << c.nombre << ", split at " << corte;
      // An accepted reply must not be decided on the first part alone, and exactly the n reply
      // bytes must be copied unchanged.
      if (final == 1) {
        EXPECT_EQ(primero, 0) << c.nombre << ": decided before the reply was whole";
        EXPECT_EQ(copiados, n);
        EXPECT_EQ(Bytes(r.begin(), r.begin() + n), c.respuesta);
      }
    }
  }
}

// The reply is 3 + 6 + 2 = 11 bytes; the two bytes after it must not be copied, so copiados stays
// 11.
TEST(ReplyGather, RtuOverTcpExtraBytesAreNotPartOfTheReply) {
  Bytes p = Peticion({1, 4, 0, 6, 0, 3});
  Bytes entrega = ConCRC(RespuestaLectura(4, 3));
  const int n = static_cast<int>(entrega.size());
  entrega.push_back(0x99);
  entrega.push_back(0x98);
  ReunionRespuesta reunion;
  Bytes r(kTamRespuesta, 0);
  int copiados = 0;
  EXPECT_EQ(Ondu_Reunir_RTU_TCP(reunion, p.data(), 6, entrega.data(),
                                static_cast<int>(entrega.size()), r.data(), &copiados),
            1);
  EXPECT_EQ(copiados, n);
}

TEST(ReplyGather, ModbusTcp) {
  Bytes p = Peticion({1, 4, 0, 6, 0, 3});
  const Bytes pdu = RespuestaLectura(4, 3);
  struct Caso {
    const char* nombre;
    std::vector<Bytes> entregas;
    int resultado;   // after the last delivery
    int copiados;
  };
  // buena is 6 header bytes plus the 9-byte pdu, 15 in all; the splits at 4 and 10 fall inside the
  // header and inside the data.
  Bytes buena = Mbap(7, pdu);
  Bytes vieja = Mbap(6, RespuestaLectura(4, 3));
  Bytes ambas = vieja;
  ambas.insert(ambas.end(), buena.begin(), buena.end());
  // Replies with transaction id 6 are dropped as late ones, because 7 is the id expected. copiados
  // counts the pdu bytes copied: 3 for the exception, 7 for RespuestaLectura(4, 2). The last row's
  // length field is 0x0100 = 256, which fails with 2 bytes copied.
  const std::vector<Caso> casos = {
      {"whole", {buena}, 1, 9},
      {"split in the header", {Bytes(buena.begin(), buena.begin() + 4),
                               Bytes(buena.begin() + 4, buena.end())}, 1, 9},
      {"split in the data", {Bytes(buena.begin(), buena.begin() + 10),
                             Bytes(buena.begin() + 10, buena.end())}, 1, 9},
      {"late reply first, then ours", {vieja, buena}, 1, 9},
      {"late reply and ours in one delivery", {ambas}, 1, 9},
      {"only a late reply", {vieja}, 0, 0},
      {"incomplete", {Bytes(buena.begin(), buena.end() - 1)}, 0, 0},
      {"exception", {Mbap(7, {1, 0x84, 2})}, -3, 3},
      {"wrong function", {Mbap(7, RespuestaLectura(3, 3))}, -2, 9},
      {"short byte count", {Mbap(7, RespuestaLectura(4, 2))}, -2, 7},
      {"fewer than 8 bytes", {Mbap(7, {1})}, -2, 1},
      {"empty", {Mbap(7, {})}, -2, 0},
      {"length no reply can have", {{0, 7, 0, 0, 0x01, 0x00, 1, 4}}, -2, 2},
  };
  for (const auto& c : casos) {
    ReunionRespuesta reunion;
    Bytes r(kTamRespuesta, 0xEE);
    int copiados = -1;
    int resultado = 0;
    for (std::size_t i = 0; i < c.entregas.size(); ++i) {
      resultado = Ondu_Reunir_ModbusTCP(reunion, p.data(), 6, 7, c.entregas[i].data(),
                                        static_cast<int>(c.entregas[i].size()), r.data(),
                                        &copiados);
      // Every delivery but the last must leave the gather waiting.
      if (i + 1 < c.entregas.size()) EXPECT_EQ(resultado, 0) << c.nombre;
    }
    EXPECT_EQ(resultado, c.resultado) << c.nombre;
    EXPECT_EQ(copiados, c.copiados) << c.nombre;
    if (resultado == 1) {
      // The copy holds the pdu without the 6-byte header.
      EXPECT_EQ(Bytes(r.begin(), r.begin() + 9), pdu) << c.nombre;
    }
  }
}

// Counter 0x10000 keeps only its low 16 bits, 0, so it matches the MBAP id 0; hint 2 is 2 x a
// count of 1.
TEST(ReplyGather, ModbusTcpTransactionIdWraps) {
  Bytes p = Peticion({1, 3, 0, 0, 0, 1});
  Bytes m = Mbap(0x0000, RespuestaLectura(3, 1));
  ReunionRespuesta reunion;
  Bytes r(kTamRespuesta, 0);
  int copiados = 0;
  // The counter goes as its low 16 bits.
  EXPECT_EQ(Ondu_Reunir_ModbusTCP(reunion, p.data(), 2, 0x10000, m.data(),
                                  static_cast<int>(m.size()), r.data(), &copiados),
            1);
}

// The reader asks for a first part, then for the rest its length rule gives. For example, function
// 4 reads 1 then 10 (3 + 6 + 2 = 11 in all), and function 1 reads its 3-byte header, then byte
// count 3 + 2 CRC = 5. A short first read ("coils, two bytes only", "silence") ends it with no
// second read. An exception also reads 1 then 10 but gets only 5 bytes.
TEST(SerialRead, TwoReadsByFunction) {
  struct Caso {
    const char* nombre;
    Bytes peticion;
    int hint;
    Bytes llega;  // what the line brings within the time-out
    std::vector<int> lecturas;  // the sizes asked
    int recibidos;
  };
  Bytes larga = ConCRC(RespuestaLectura(4, 3));
  larga.push_back(0x77);
  const std::vector<Caso> casos = {
      {"read", {1, 4, 0, 6, 0, 3}, 6, ConCRC(RespuestaLectura(4, 3)), {1, 10}, 11},
      {"long reply: only the expected count", {1, 4, 0, 6, 0, 3}, 6, larga, {1, 10}, 11},
      {"exception waits for the rest", {1, 4, 0, 6, 0, 3}, 6, ConCRC({1, 0x84, 2}), {1, 10}, 5},
      {"write", {1, 16, 0, 0, 0, 3, 6}, 8, ConCRC({1, 16, 0, 0, 0, 3}), {1, 7}, 8},
      {"command", {1, 14, 0, 0, 0, 0, 1, 0xFF}, 10, Bytes(10, 1), {1, 9}, 10},
      {"coils", {1, 1, 0, 0, 0, 20}, 0, ConCRC({1, 1, 3, 1, 2, 3}), {3, 5}, 8},
      {"coils, two bytes only", {1, 1, 0, 0, 0, 20}, 0, {1, 1}, {3}, 2},
      {"silence", {1, 4, 0, 6, 0, 3}, 6, {}, {1}, 0},
  };
  for (const auto& c : casos) {
    Bytes p = Peticion(c.peticion);
    std::size_t pos = 0;
    std::vector<int> pedidas;
    // Hands out at most n of the bytes still left in llega and records every size asked, so both
    // what arrived and how it was asked for are checked.
    auto leer = [&](unsigned char* destino, int n) {
      pedidas.push_back(n);
      int k = 0;
      while (k < n && pos < c.llega.size()) destino[k++] = c.llega[pos++];
      return k;
    };
    Bytes r(kTamRespuesta, 0);
    EXPECT_EQ(Ondu_Leer_Respuesta_RTU(p.data(), c.hint, leer, r.data()), c.recibidos) << c.nombre;
    EXPECT_EQ(pedidas, c.lecturas) << c.nombre;
  }
}

}  // namespace
