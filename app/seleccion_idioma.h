// The language menu of the main panel: stores the chosen language for the next
// start, rebuilds the language table and asks for a restart.
#pragma once

// Selection of language `numero` (section of "language.ini", from 1); the
// closing message has the title and text given (UTF-8).
void VKT1_Seleccionar_Idioma(int numero, const char* titulo, const char* texto);

// Menu callbacks.
void VKT1_Cambia_Idioma_ESP(int menuBar, int menuItem, void* callbackData, int panel);
void VKT1_Cambia_Idioma_ENG(int menuBar, int menuItem, void* callbackData, int panel);
void VKT1_Cambia_Idioma_ALE(int menuBar, int menuItem, void* callbackData, int panel);
void VKT1_Cambia_Idioma_POR(int menuBar, int menuItem, void* callbackData, int panel);
void VKT1_Cambia_Idioma_ITA(int menuBar, int menuItem, void* callbackData, int panel);

// The operations the menu callbacks call.
void VKT3_Selecciona_Idioma_ESP();
void VKT3_Selecciona_Idioma_ENG();
void VKT3_Selecciona_Idioma_ALE();
void VKT3_Selecciona_Idioma_POR();
void VKT3_Selecciona_Idioma_ITA();

// Their twins, the same selections; nothing in the program calls them.
void VKT1_Selecciona_Idioma_ESP();
void VKT1_Selecciona_Idioma_ENG();
void VKT1_Selecciona_Idioma_ALE();
void VKT1_Selecciona_Idioma_POR();
void VKT1_Selecciona_Idioma_ITA();
