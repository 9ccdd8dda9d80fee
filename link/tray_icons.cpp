/*
 * Installs the notification-area icons. The traffic light is always installed; the modem icon and
 * its three-item menu are added only when the TCP client switch is 0. The icon handles and the
 * title live in the shared globals declared in the header. Both icons send their events to
 * Hace_nada_con_el_icono_de_tareas, which acts only on the hang-up item.
 */
#include "link/tray_icons.h"

#include "app/idioma.h"
#include "library/link_state.h"
#include "platform/tray.h"

int icono_comunicaciones_barra_tareas = 0;
int icono_modem_barra_tareas = 0;
const char titulo_aplicacion[] = "VKT1 LOAD PROFILE";
int modo_cliente_tcpip = 0;

namespace {

void InstalaSemaforo() {
  WT_InstallSysTrayIcon(kSemaforoReposo, titulo_aplicacion, Hace_nada_con_el_icono_de_tareas,
                        &icono_comunicaciones_barra_tareas);
}

}  // namespace

void Ondu_GEN_Presenta_iconos_comunicaciones() {
  InstalaSemaforo();
  // In TCP client mode only the traffic light is shown, so the modem icon handle stays 0.
  if (modo_cliente_tcpip != 0) return;
  WT_InstallSysTrayIcon("phone_c.ico", titulo_aplicacion, Hace_nada_con_el_icono_de_tareas,
                        &icono_modem_barra_tareas);
  WT_AttachTrayIconMenu(icono_modem_barra_tareas);
  int item = 0;
  WT_InsertTrayIconMenuItem(icono_modem_barra_tareas, ONDU_Texto(5), &item);
  // The null-text insert takes position 2, so the text-224 item becomes item 3, the number
  // kMenuModemColgar expects.
  WT_InsertTrayIconMenuItem(icono_modem_barra_tareas, nullptr, &item);
  WT_InsertTrayIconMenuItem(icono_modem_barra_tareas, ONDU_Texto(224), &item);
  // Item 1, kMenuModemSalir, becomes the menu's default.
  WT_SetTrayIconMenuAttr(icono_modem_barra_tareas, ATTR_TRAY_MENU_DEFAULT_ITEM, kMenuModemSalir);
}

void Ondu_GEN_Presenta_iconos_comunicaciones_solo_semaforo() { InstalaSemaforo(); }

// Returns 0 for every event. The icon argument is ignored, so choosing item 3 on any icon's menu
// hangs up.
int Hace_nada_con_el_icono_de_tareas(int /*icon*/, int event, int eventData) {
  if (event == TRAY_EVENT_MENU_ITEM_CHOSEN && eventData == kMenuModemColgar) {
    // Set first, so that the hang-up closes the port whatever the state was.
    modem_conectado = 1;
    Ondu_Colgar_Modem();
  }
  return 0;
}
