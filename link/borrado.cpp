/*
 * Runs a screen's erase command only after the analyzer's user password has been read, the
 * operator has typed the same number and has answered yes to the screen's question. Each step that
 * stops the sequence returns its own ResultadoBorrado value. A Secreto on the stack clears the
 * password copies it holds on every return path.
 */
#include "link/borrado.h"

#include "app/idioma.h"
#include "link/vkt1.h"
#include "link/vkt1_enlace.h"
#include "platform/ui.h"

namespace {

constexpr int kTextoError = 21;
constexpr int kTextoPassword = 211;
constexpr int kTextoPasswordErroneo = 214;

// Clears the password copies of the sequence when it ends, however it ends.
struct Secreto {
  PasswordUsuario bytes{};
  volatile int valor = 0;
  volatile int tecleado = 0;
  ~Secreto() {
    vkt1::Olvidar(bytes);
    valor = 0;
    tecleado = 0;
  }
};

}  // namespace

ResultadoBorrado Ondu_VKT1_SecuenciaBorrado(int port, unsigned char id, ComandoBorrado comando,
                                            const char* titulo, const char* pregunta,
                                            const char* phone, int tcpPort, const char* ip) {
  // A null command is refused before anything is read or asked, and is reported as EnvioFallido.
  if (comando == nullptr) return ResultadoBorrado::EnvioFallido;
  Secreto s;
  if (Ondu_VKT1_LeerPasswordUsuario(port, id, s.bytes, phone, tcpPort, ip) != 1) {
    return ResultadoBorrado::LecturaFallida;
  }
  // The two password bytes form a big-endian number: bytes 1 and 2 give 258. The raw bytes are
  // cleared right after.
  s.valor = s.bytes[0] * 256 + s.bytes[1];
  vkt1::Olvidar(s.bytes);

  int tecleado = 0;
  const int ok = PasswordPromptPopup(ONDU_Texto(kTextoPassword), ONDU_Texto(kTextoPassword),
                                     &tecleado);
  s.tecleado = tecleado;
  // The local copy is zeroed at once, so only the Secreto keeps the typed number.
  tecleado = 0;
  if (ok != 1) return ResultadoBorrado::Cancelado;
  if (s.tecleado != s.valor) {
    MessagePopup(ONDU_Texto(kTextoError), ONDU_Texto(kTextoPasswordErroneo));
    return ResultadoBorrado::PasswordErroneo;
  }

  if (ConfirmPopup(titulo != nullptr ? titulo : "", pregunta != nullptr ? pregunta : "") != 1) {
    return ResultadoBorrado::RespuestaNo;
  }
  // Only a command result of 1 counts as Enviado.
  return comando(port, id, s.valor, phone, tcpPort, ip) == 1 ? ResultadoBorrado::Enviado
                                                             : ResultadoBorrado::EnvioFallido;
}
