// The timed error box, the communication log "comm.log" and the date text.
#pragma once

#include <string>

extern int ONDU_Loggea_errores_comunicacion;     // exactly 1: communication errors go to "comm.log"
extern int ONDU_Visualiza_errores_comunicacion;  // 0: communication errors are not shown
extern int mensaje_cerrado;                      // set by the OK button of a box on screen

// Settings "LogCommErrors" and "ShowCommErrors" under key
// "SOFTWARE\VKT1 LOAD PROFILE\Errors" (HKLM); missing values read as 0.
inline constexpr const char* kClaveErrores = "SOFTWARE\\VKT1 LOAD PROFILE\\Errors";
void ONDU_Leer_Ajustes_Errores();

inline constexpr const char* kFicheroLogComunicacion = "comm.log";
constexpr double kSegundosCajaError = 2.0;

void Ondu_Visualiza_mensaje_de_error(const char* title, const char* message);
int valida_error_COM(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
// DD-MM-YYYY into out (at least 11 bytes).
void Ondu_Trae_Fecha_dd_mm_aaaa(char* out);

// ---- Parts of the box, also used by the tests ------------------------------
// True when the message holds language text 24, 25, 22 or 23.
bool Ondu_Es_error_comunicacion(const char* message);
// The log line for a message: date, time, the message on one line, a line feed.
std::string Ondu_Linea_log_comunicacion(const char* message);

struct CajaError {
  int panel = -1;
  int texto = -1;
  int boton = -1;
};
// Builds (does not show) the box's panel; returns the panel handle or a negative code.
int Ondu_Construir_caja_error(const char* title, const char* message, CajaError* caja);
// The panel of the box that waits on screen (the innermost), or 0; *boton its OK button.
int Ondu_Caja_error_en_pantalla(int* boton);
