// The analyzer's function-14 erase commands and its user password.
#include <array>

#include "link/vkt1.h"
#include "link/vkt1_enlace.h"

namespace {

// Command codes of the analyzer (4 is not used).
enum : int {
  kCodigoEnergia = 1,
  kCodigoMaxDemanda = 2,
  kCodigoMaxMin = 3,
  kCodigoPulsos = 5,
  kCodigoCuentaHoras = 6,
  kCodigoRegistrosQX1 = 7,
};

// Builds the 8-byte function-14 request, sends it through the engine and reduces the engine's code
// to 1 or -1.
int EnviarComando(int codigo, int port, unsigned char id, int password, const char* phone,
                  int tcpPort, const char* ip) {
  std::array<unsigned char, 8 + 2> frame{};
  // The mask keeps the password's low 16 bits, so 0x12345 is sent as 0x2345.
  Ondu_Comando_0x0E(id, password & 0xFFFF, codigo, frame.data());
  vkt1::Respuesta reply{};
  // The analyzer answers a command with 10 bytes.
  const int code = Ondu_Transmitir_Modbus(port, frame.data(), 8, reply.data(), 10, 1, phone,
                                          tcpPort, ip);
  // The frame carries the password, and a reply may echo it: do not leave them on the stack.
  vkt1::Olvidar(frame);
  vkt1::Olvidar(reply);
  // The wipe happens before the code is returned, on both success and failure.
  return vkt1::UnoOMenosUno(code);
}

}  // namespace

// Command code 1. Each public eraser differs from the others only in the code it passes.
int Ondu_VKT1_BorrarContadoresEnergia(int port, unsigned char id, int password,
                                      const char* phone, int tcpPort, const char* ip) {
  return EnviarComando(kCodigoEnergia, port, id, password, phone, tcpPort, ip);
}

int Ondu_VKT1_BorrarMaxDemanda(int port, unsigned char id, int password, const char* phone,
                               int tcpPort, const char* ip) {
  return EnviarComando(kCodigoMaxDemanda, port, id, password, phone, tcpPort, ip);
}

int Ondu_VKT1_BorrarMaxMin(int port, unsigned char id, int password, const char* phone,
                           int tcpPort, const char* ip) {
  return EnviarComando(kCodigoMaxMin, port, id, password, phone, tcpPort, ip);
}

int Ondu_VKT1_BorrarContadoresPulsos(int port, unsigned char id, int password, const char* phone,
                                     int tcpPort, const char* ip) {
  return EnviarComando(kCodigoPulsos, port, id, password, phone, tcpPort, ip);
}

int Ondu_VKT1_BorrarCuentaHoras(int port, unsigned char id, int password, const char* phone,
                                int tcpPort, const char* ip) {
  return EnviarComando(kCodigoCuentaHoras, port, id, password, phone, tcpPort, ip);
}

int Ondu_VKT1_QX1BorrarRegistros(int port, unsigned char id, int password, const char* phone,
                                 int tcpPort, const char* ip) {
  return EnviarComando(kCodigoRegistrosQX1, port, id, password, phone, tcpPort, ip);
}

// Reads one input register, 2050. out receives its high byte then its low byte.
int Ondu_VKT1_LeerPasswordUsuario(int port, unsigned char id, PasswordUsuario& out,
                                  const char* phone, int tcpPort, const char* ip) {
  const vkt1::Enlace e{port, id, phone, tcpPort, ip};
  vkt1::Respuesta reply{};
  const int code = vkt1::LeerBloque(e, 4, 2050, 1, 1, reply);
  // On failure out keeps its previous two bytes.
  if (code == 1) {
    out[0] = reply[vkt1::kDatosLectura];
    out[1] = reply[vkt1::kDatosLectura + 1];
  }
  // The reply is wiped whether or not the read succeeded, since it held the password.
  vkt1::Olvidar(reply);
  return vkt1::UnoOMenosUno(code);
}
