// The About panel (panel 11), a modal popup over the panel whose menu opened it.
#pragma once

inline constexpr const char* kTextoFabricante = "Power analyzer software for the VKT1";
inline constexpr const char* kTextoFabricanteAno = "VKT1 © 2026";

void VKT1_Pantalla_HELP(int menuBar, int menuItem, void* callbackData, int panel);
void VKT1_Visualiza_Pantalla_AcercaDe(int menuBar, int panelPadre);
int VKT1_Terminar_Help(int panel, int event, void* callbackData, int eventData1, int eventData2);
void VKT1_Terminar_Visualizar_AcercaDe();
