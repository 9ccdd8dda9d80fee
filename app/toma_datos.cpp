// The live values screen.
#include "app/toma_datos.h"

#include "app/enlace.h"
#include "app/etiquetas.h"
#include "app/paneles.h"
#include "link/vkt1.h"
#include "platform/ui.h"

// The opening and closing callbacks share this one description, so both use the same handle and
// return-to globals and the same timer.
const Pantalla kPantallaTomaDatos = {PANEL_TOMA_DATOS,       &panel_toma_datos,
                                     &panel_anterior,        VKT1_Poner_Etiquetas_TOMADATOS,
                                     TOMA_DATOS_TIMER,       kIntervaloTomaDatos};

int VKT1_Toma_Datos(int panel, int /*control*/, int event, void* /*callbackData*/,
                    int /*eventData1*/, int /*eventData2*/) {
  // The panel whose button was committed becomes the return-to panel and is hidden.
  if (event == EVENT_COMMIT) VKT1_Abrir_Pantalla(kPantallaTomaDatos, panel);
  return 0;
}

int VKT1_Toma_Datos_Timer(int panel, int /*control*/, int event, void* /*callbackData*/,
                          int /*eventData1*/, int /*eventData2*/) {
  if (event != EVENT_TIMER_TICK) return 0;
  VKT1_Parar_Timer(panel, TOMA_DATOS_TIMER);
  DatosInstantaneos datos{};
  // The read uses the link globals; only a result of 1 counts as success.
  if (Ondu_VKT1_LeerDatosInstantaneos(Puerto, Identidad, datos, Telefono, TCP_Puerto, IP) != 1) {
    // Keep the values shown and try again one interval later.
    VKT1_Reanudar_Timer(panel, TOMA_DATOS_TIMER, false);
    return 0;
  }
  // Element i goes to control kControlesTomaDatos[i]; element 0 goes to control 7.
  for (std::size_t i = 0; i < datos.size(); ++i) {
    SetCtrlVal(panel, kControlesTomaDatos[i], static_cast<double>(datos[i]));
  }
  // The timer is reset, so the next tick comes a full interval after the values are shown, however
  // long the read took.
  VKT1_Reanudar_Timer(panel, TOMA_DATOS_TIMER, true);
  return 0;
}

int VKT1_Terminar_Toma_Datos(int /*panel*/, int /*control*/, int event, void* /*callbackData*/,
                             int /*eventData1*/, int /*eventData2*/) {
  if (event == EVENT_COMMIT) VKT1_Cerrar_Pantalla(kPantallaTomaDatos);
  return 0;
}
