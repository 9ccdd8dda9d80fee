// Screens: the panels that the main panel (or another screen) opens, and the
// pattern of their opening, refreshing and closing.
#pragma once

#include <cstddef>

#include "app/idioma.h"

// Return-to panels (0 at start).
extern int panel_anterior;          // caller of the screens opened from the main panel
extern int panel_configuracion;     // configuration panel: caller of relays and inputs
extern int panel_anterior_modulo;   // modules or recorder panel: caller of Ethernet and histories

// The handle global of every screen panel (0 while the screen is closed).
extern int panel_calidad;
extern int panel_demanda;
extern int panel_ethernet;
extern int panel_energias;
extern int panel_eventos;
extern int panel_harmonicos_grafico;
extern int panel_harmonicos;
extern int panel_historicos;
extern int panel_entradas;
extern int panel_curva_carga;
extern int panel_maxmin;
extern int panel_reles;
extern int panel_tarifas;
extern int panel_toma_datos;
extern int panel_versiones;

// Raw device records that a screen reads and shows at once.
constexpr std::size_t kTamBufferModulo = 300;
extern unsigned char buffer_modulo[kTamBufferModulo];

using PonerEtiquetasPtr = void (*)(int panel, const TablaIdioma* tabla);

// One screen of the panel file.
struct Pantalla {
  int numero;                   // panel number in "VKT1.uir"
  int* panel;                   // the screen's handle global
  int* retorno;                 // return-to global
  PonerEtiquetasPtr etiquetas;  // label setter, or null
  int timer;                    // timer control, 0 when the screen does not poll
  double intervalo;             // > 0: timer interval set on opening; else the file's
};

// Opening: stores the caller, loads the panel, hides the caller, labels the
// panel, enables its timer and shows it. Returns the panel's handle. When the
// panel cannot be loaded the caller stays shown, a message names the panel,
// and the result is negative.
int VKT1_Abrir_Pantalla(const Pantalla& pantalla, int llamante);
// Closing: disables the timer, discards the panel and shows the return-to panel.
void VKT1_Cerrar_Pantalla(const Pantalla& pantalla);

// A tick's first step, so that no tick starts while this one waits for the analyzer.
void VKT1_Parar_Timer(int panel, int timer);
// Enables the timer again; `reiniciar` first gives it a full interval.
void VKT1_Reanudar_Timer(int panel, int timer, bool reiniciar);

// The message of a panel that cannot be loaded (language entry 21 as title).
void VKT1_Aviso_Panel_No_Cargado(int numero);
