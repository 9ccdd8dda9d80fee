// The erase sequence of every screen that erases analyzer data: read the analyzer's
// user password, check that the operator knows it, ask the screen's yes/no question,
// and only on yes send the screen's command with the password.
#pragma once

// The signature of the analyzer's function-14 commands (Ondu_VKT1_Borrar...).
using ComandoBorrado = int (*)(int port, unsigned char id, int password, const char* phone,
                               int tcpPort, const char* ip);

enum class ResultadoBorrado {
  LecturaFallida,   // the password could not be read: nothing asked, nothing sent
  Cancelado,        // the operator cancelled the password prompt
  PasswordErroneo,  // the operator typed another number (the wrong-password message shown)
  RespuestaNo,      // the operator answered no to the question
  Enviado,          // the command was sent and answered
  EnvioFallido,     // the command was sent and failed (the engine reported it)
};

// Whether the sequence got as far as the question (yes or no). Screens that resume
// their refresh only after the question use this.
inline bool BorradoPreguntado(ResultadoBorrado r) {
  return r == ResultadoBorrado::RespuestaNo || r == ResultadoBorrado::Enviado ||
         r == ResultadoBorrado::EnvioFallido;
}

// Runs the sequence with the link settings, the screen's command and its question
// (title and message). The password lives only for this call.
ResultadoBorrado Ondu_VKT1_SecuenciaBorrado(int port, unsigned char id, ComandoBorrado comando,
                                            const char* titulo, const char* pregunta,
                                            const char* phone, int tcpPort, const char* ip);
