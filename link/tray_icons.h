// The two notification-area icons: the traffic light of the communication
// state and the modem icon with its hang-up menu.
#pragma once

extern int icono_comunicaciones_barra_tareas;  // traffic light; 0 until installed
extern int icono_modem_barra_tareas;           // modem icon; 0 until installed
extern const char titulo_aplicacion[];         // "VKT1 LOAD PROFILE"
extern int modo_cliente_tcpip;                 // remote-port client switch; 0

// Traffic-light pictures.
inline constexpr const char* kSemaforoReposo = "trffc_a.ico";
inline constexpr const char* kSemaforoEnviando = "trffc_c.ico";
inline constexpr const char* kSemaforoEsperando = "trffc_b.ico";
inline constexpr const char* kSemaforoError = "trffc_d.ico";

// Modem menu items (from 1, in order of insertion).
constexpr int kMenuModemSalir = 1;
constexpr int kMenuModemColgar = 3;

void Ondu_GEN_Presenta_iconos_comunicaciones();
void Ondu_GEN_Presenta_iconos_comunicaciones_solo_semaforo();
int Hace_nada_con_el_icono_de_tareas(int icon, int event, int eventData);
