// Last link of the library's serial engines, the modem state, the trace
// switches and the modem hang-up.
#pragma once

constexpr int kLongTelefono = 20;

extern int ultimo_puerto;                        // COM port of the last recorded link
extern char ultimo_telefono[kLongTelefono + 1];  // "" for a direct line and after a hang-up
extern int ultima_velocidad;                     // baud rate of the last recorded link
extern int modem_conectado;                      // 1 from the start of a dial until the hang-up

extern int traza_decimal;      // print requests and replies as decimal bytes
extern int traza_hexadecimal;  // print them in hexadecimal

// Drops the modem line (when one is up) and resets the modem picture and state.
void Ondu_Colgar_Modem();
int Ondu_Estado_del_Modem();
