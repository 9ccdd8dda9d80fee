/*
 * Keeps the last link's port, phone number and baud rate, the modem flag and the trace switches as
 * globals. A hang-up closes the last port when the modem flag is 1.
 */
#include "library/link_state.h"

#include "link/tray_icons.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/tray.h"

int ultimo_puerto = 0;
char ultimo_telefono[kLongTelefono + 1] = "";
int ultima_velocidad = 0;
int modem_conectado = 0;

int traza_decimal = 0;
int traza_hexadecimal = 0;

void Ondu_Colgar_Modem() {
  if (modem_conectado == 1) {
    // Closing the port drops the line; no AT command is sent.
    FlushInQ(ultimo_puerto);
    FlushOutQ(ultimo_puerto);
    CloseCom(ultimo_puerto);
  }
  // The pause and the reset run even when no modem is up.
  Delay(0.1);
  WT_SetTrayIconAttr(icono_modem_barra_tareas, ATTR_TRAY_ICON_FILE, "phone_c.ico");
  ultimo_telefono[0] = '\0';
  modem_conectado = 0;
}

int Ondu_Estado_del_Modem() { return modem_conectado; }
