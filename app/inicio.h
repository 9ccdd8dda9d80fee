// Start-up and shut-down of the program, and the main panel's own callbacks.
#pragma once

extern int panel_principal;   // the main panel, from start-up to shut-down

// The program: returns 0 after a normal end, -1 when start-up fails.
int VKT1_Main(int argc, char* argv[]);

// Main panel close box: ends the event loop.
int panelCB(int panel, int event, void* callbackData, int eventData1, int eventData2);
// Exit button: ends the event loop at once.
int Terminar_Programa(int panel, int control, int event, void* callbackData, int eventData1,
                      int eventData2);

// Binds every callback name that "VKT1.uir" uses; done before any panel is loaded.
void VKT1_Registrar_Callbacks();
