// The screen pattern shared by every screen.
#include "app/pantallas.h"

#include <string>

#include "app/etiquetas.h"
#include "app/paneles.h"
#include "platform/ui.h"

int panel_anterior = 0;
int panel_configuracion = 0;
int panel_anterior_modulo = 0;

int panel_calidad = 0;
int panel_demanda = 0;
int panel_ethernet = 0;
int panel_energias = 0;
int panel_eventos = 0;
int panel_harmonicos_grafico = 0;
int panel_harmonicos = 0;
int panel_historicos = 0;
int panel_entradas = 0;
int panel_curva_carga = 0;
int panel_maxmin = 0;
int panel_reles = 0;
int panel_tarifas = 0;
int panel_toma_datos = 0;
int panel_versiones = 0;

unsigned char buffer_modulo[kTamBufferModulo] = {};

void VKT1_Aviso_Panel_No_Cargado(int numero) {
  const std::string texto = "Panel " + std::to_string(numero) + " of " + kFicheroPaneles +
                            " cannot be loaded.\n" + UIGetLastError();
  MessagePopup(ONDU_Texto(21), texto.c_str());
}

int VKT1_Abrir_Pantalla(const Pantalla& p, int llamante) {
  *p.retorno = llamante;
  const int panel = LoadPanel(0, kFicheroPaneles, p.numero);
  // On failure the handle global stays 0, so the screen counts as closed, and the caller, never
  // hidden, is shown again.
  if (panel < 0) {
    *p.panel = 0;
    DisplayPanel(llamante);
    VKT1_Aviso_Panel_No_Cargado(p.numero);
    return panel;
  }
  *p.panel = panel;
  // The caller is hidden only once the load has succeeded.
  HidePanel(llamante);
  // Labels come from the current language table and are set before the panel is first shown.
  if (p.etiquetas) p.etiquetas(panel, etiqueta);
  if (p.timer != 0) {
    // An interval of 0 or less keeps the one in the panel file; the live values screen passes 1.0.
    if (p.intervalo > 0) SetCtrlAttribute(panel, p.timer, ATTR_INTERVAL, p.intervalo);
    VKT1_Reanudar_Timer(panel, p.timer, false);
  }
  DisplayPanel(panel);
  return panel;
}

void VKT1_Cerrar_Pantalla(const Pantalla& p) {
  // The timer is disabled while the handle still names a loaded panel.
  if (p.timer != 0) VKT1_Parar_Timer(*p.panel, p.timer);
  DiscardPanel(*p.panel);
  *p.panel = 0;
  DisplayPanel(*p.retorno);
}

void VKT1_Parar_Timer(int panel, int timer) { SetCtrlAttribute(panel, timer, ATTR_ENABLED, 0); }

void VKT1_Reanudar_Timer(int panel, int timer, bool reiniciar) {
  if (reiniciar) ResetTimer(panel, timer);
  SetCtrlAttribute(panel, timer, ATTR_ENABLED, 1);
}
