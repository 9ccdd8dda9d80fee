// Start-up and shut-down.
#include "app/inicio.h"

#include <cstdio>

#include "app/enlace.h"
#include "app/etiquetas.h"
#include "app/idioma.h"
#include "app/paneles.h"
#include "link/errorbox.h"
#include "link/modbus.h"
#include "link/tray_icons.h"
#include "platform/tray.h"
#include "platform/ui.h"

int panel_principal = 0;

int VKT1_Main(int /*argc*/, char* argv[]) {
  if (InitRunTime(nullptr, argv, 0) == 0) return -1;
  VKT1_Registrar_Callbacks();

  panel_principal = LoadPanel(0, kFicheroPaneles, PANEL_PRINCIPAL);
  if (panel_principal < 0) {
    // No window to show it in: the terminal gets the reason.
    std::fprintf(stderr, "vkt1: %s\n", UIGetLastError());
    return -1;
  }
  SetCtrlVal(panel_principal, PRINCIPAL_ENLACE, 0);

  etiqueta = Ondu_AsignarIdioma();
  if (etiqueta == nullptr) return -1;
  VKT1_Poner_Etiquetas_PRINCIPAL(panel_principal, etiqueta);
  Ondu_GEN_Presenta_iconos_comunicaciones();
  ONDU_Leer_Ajustes_Errores();

  DisplayPanel(panel_principal);
  RunUserInterface();

  // Whatever the switch shows: closing a link that is not open is harmless.
  Ondu_Cerrar_Puerto(Puerto);
  WT_RemoveSysTrayIcon(icono_comunicaciones_barra_tareas);
  WT_RemoveSysTrayIcon(icono_modem_barra_tareas);
  icono_comunicaciones_barra_tareas = 0;
  icono_modem_barra_tareas = 0;
  DiscardPanel(panel_principal);
  panel_principal = 0;
  return 0;
}

int panelCB(int /*panel*/, int event, void* /*callbackData*/, int /*eventData1*/,
            int /*eventData2*/) {
  if (event == EVENT_CLOSE) QuitUserInterface(0);
  return 0;
}

int Terminar_Programa(int /*panel*/, int /*control*/, int event, void* /*callbackData*/,
                      int /*eventData1*/, int /*eventData2*/) {
  if (event == EVENT_COMMIT) QuitUserInterface(0);
  return 0;
}
