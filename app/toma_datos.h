// The live values screen (panel 19): the 30 live values, refreshed every second.
#pragma once

#include <array>

#include "app/pantallas.h"

// Control of panel 19 for each element of DatosInstantaneos.
inline constexpr std::array<int, 30> kControlesTomaDatos = {
    7,  8,  12, 2,  3,  4,            // V1 V2 V3 V12 V23 V31
    18, 17, 16, 15,                   // IL1 IL2 IL3 IFN
    44, 37, 30, 25,                   // P1 P2 P3 P123
    43, 36, 29, 24,                   // Q1 Q2 Q3 Q123
    42, 35, 28, 23,                   // S1 S2 S3 S123
    41, 34, 27, 22,                   // PF1 PF2 PF3 PF
    9,  11, 10, 14,                   // FR VFMEDIA VLMEDIA IMEDIA
};

constexpr double kIntervaloTomaDatos = 1.0;
extern const Pantalla kPantallaTomaDatos;

int VKT1_Toma_Datos(int panel, int control, int event, void* callbackData, int eventData1,
                    int eventData2);
int VKT1_Toma_Datos_Timer(int panel, int control, int event, void* callbackData,
                          int eventData1, int eventData2);
int VKT1_Terminar_Toma_Datos(int panel, int control, int event, void* callbackData,
                             int eventData1, int eventData2);
