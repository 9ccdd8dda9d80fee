// Panel and control numbers of the panel file "VKT1.uir".
#pragma once

inline constexpr const char* kFicheroPaneles = "VKT1.uir";

// Panels.
enum {
  PANEL_PRINCIPAL = 1,
  PANEL_ACERCA_DE = 11,
  PANEL_TOMA_DATOS = 19,
};

// Main panel: link controls, screen buttons and the exit button.
enum {
  PRINCIPAL_PUERTO = 2,          // ring: COM 1 to 16, "TCP" = 99
  PRINCIPAL_IDENTIDAD = 3,       // slave address 1 to 247
  PRINCIPAL_IP = 4,              // server IP address, at most 15 characters
  PRINCIPAL_TCP_PUERTO = 5,      // 1 to 65535
  PRINCIPAL_SALIR = 6,           // exit button
  PRINCIPAL_CONFIGURACION = 7,
  PRINCIPAL_TOMA_DATOS = 8,      // live values screen
  PRINCIPAL_REGISTRADOR = 11,
  PRINCIPAL_DEMANDA = 12,
  PRINCIPAL_MAXMIN = 13,
  PRINCIPAL_CALIDAD = 14,
  PRINCIPAL_HARMONICOS = 15,
  PRINCIPAL_ENERGIAS = 16,
  PRINCIPAL_MODULOS = 17,
  PRINCIPAL_VERSIONES = 18,
  PRINCIPAL_VELOCIDAD = 19,      // ring of baud rates
  PRINCIPAL_MODO = 20,           // ring of the four framings, 0 to 3
  PRINCIPAL_ENLACE = 21,         // link switch: 1 on, 0 off
};

// Main panel menu bar (menus and items share one number space).
enum {
  MENU_IDIOMA = 2,
  MENU_IDIOMA_ESP = 3,
  MENU_IDIOMA_ENG = 4,
  MENU_IDIOMA_ALE = 5,
  MENU_IDIOMA_POR = 6,
  MENU_IDIOMA_ITA = 7,
  MENU_INFORMACION = 8,
  MENU_INFORMACION_ACERCA_DE = 9,
};

// About panel.
enum {
  ACERCA_DE_FABRICANTE = 3,
  ACERCA_DE_TITULO = 4,
  ACERCA_DE_FABRICANTE_ANO = 5,
};

// Live values panel; the 30 value controls are listed with the screen.
enum {
  TOMA_DATOS_TENSION = 5,        // heading of the voltages
  TOMA_DATOS_TIMER = 6,
  TOMA_DATOS_TOTAL = 19,         // heading of the totals column
  TOMA_DATOS_CORRIENTE = 20,     // heading of the currents
  TOMA_DATOS_CERRAR = 45,        // close button
};
