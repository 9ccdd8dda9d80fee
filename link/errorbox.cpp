/*
 * Shows an error message in a box that closes itself after a time, appends communication errors to
 * a log file, and gives the date as DD-MM-YYYY. Ondu_Visualiza_mensaje_de_error first checks
 * whether the message holds one of the communication texts and, if logging is on, appends a line
 * to the log file. It then builds the panel, registers it in a static list of waiting boxes and
 * polls events until the OK callback marks that box closed or the time runs out. Each box has its
 * own closed flag, so a box opened during another box's wait is closed on its own.
 * Ondu_Caja_error_en_pantalla reads the same list. Until ONDU_Leer_Ajustes_Errores runs, both
 * settings are 0, which means nothing is logged and communication errors are not shown.
 */
#include "link/errorbox.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/idioma.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/ui.h"

// Logging happens only when this is exactly 1. Any other value read from the registry leaves it
// off.
int ONDU_Loggea_errores_comunicacion = 0;
// When 0, a communication error gets only a cursor reset and is not shown. Other messages are
// still shown.
int ONDU_Visualiza_errores_comunicacion = 0;
// Program-wide flag that says nothing about which box was closed. It is cleared before each box is
// built, and any box's OK sets it.
int mensaje_cerrado = 0;

namespace {

// Layout, in panel units.
constexpr int kAltoCaja = 95;
constexpr int kTextoTop = 18;
constexpr int kTextoLeft = 20;
constexpr int kAnchoMinimoTexto = 90;
constexpr int kMargenAncho = 40;
constexpr int kBotonTop = 55;
constexpr int kBotonAncho = 75;
constexpr int kBotonAlto = 25;

// A box that waits on screen. Each box has its own closed flag, so that the
// OK of a box opened during another's wait ends only its own wait.
struct CajaEnPantalla {
  CajaError caja;
  // Set only by valida_error_COM when the panel matches. It ends the wait loop of the box that
  // owns this flag.
  bool cerrada = false;
};

// Boxes are kept in opening order, so the last open entry is the innermost wait.
std::vector<CajaEnPantalla*>& CajasEnPantalla() {
  static std::vector<CajaEnPantalla*> cajas;
  return cajas;
}

// Removes the record of a box from the list of boxes on screen when it goes out of scope.
class RegistroCaja {
 public:
  // Registration happens only after the panel has been built, so a box whose build failed is never
  // listed.
  explicit RegistroCaja(CajaEnPantalla* caja) : caja_(caja) { CajasEnPantalla().push_back(caja); }
  // Removes every entry holding this pointer, which keeps the list from keeping a dangling pointer
  // to the stack object after the wait returns.
  ~RegistroCaja() {
    auto& cajas = CajasEnPantalla();
    cajas.erase(std::remove(cajas.begin(), cajas.end(), caja_), cajas.end());
  }
  RegistroCaja(const RegistroCaja&) = delete;
  RegistroCaja& operator=(const RegistroCaja&) = delete;

 private:
  CajaEnPantalla* caja_;
};

// A failed read gives 0, so a missing value counts as off. The unsigned long is narrowed to int by
// the cast.
int LeerAjuste(const char* valor) {
  unsigned long v = 0;
  if (WT_RegReadULong(WT_KEY_HKLM, kClaveErrores, valor, &v) != WT_NoError) return 0;
  return static_cast<int>(v);
}

}  // namespace

void ONDU_Leer_Ajustes_Errores() {
  ONDU_Loggea_errores_comunicacion = LeerAjuste("LogCommErrors");
  ONDU_Visualiza_errores_comunicacion = LeerAjuste("ShowCommErrors");
}

// Swapping characters 0 and 3, then 1 and 4, turns M1M2-D1D2-YYYY into D1D2-M1M2-YYYY. When
// DateStr returns null, the buffer stays all zeros and out gets an empty string. All 11 bytes are
// always written.
void Ondu_Trae_Fecha_dd_mm_aaaa(char* out) {
  // The run-time's date text is MM-DD-YYYY.
  char fecha[11] = {};
  const char* hoy = DateStr();
  if (hoy) std::strncpy(fecha, hoy, 10);
  fecha[10] = '\0';
  std::swap(fecha[0], fecha[3]);
  std::swap(fecha[1], fecha[4]);
  std::memcpy(out, fecha, 11);
}

// Checks texts 24, 25, 22 and 23 in that order and stops at the first one the message contains. A
// null message is never a communication error.
bool Ondu_Es_error_comunicacion(const char* message) {
  if (!message) return false;
  for (int n : {24, 25, 22, 23}) {
    const char* texto = ONDU_Texto(n);
    // An empty text would match every message.
    if (texto && *texto && std::strstr(message, texto)) return true;
  }
  return false;
}

// For example, the message "a\r\nb" gives the line date, space, time, space, "a  b", line feed. A
// null time or message adds nothing.
std::string Ondu_Linea_log_comunicacion(const char* message) {
  char fecha[11];
  Ondu_Trae_Fecha_dd_mm_aaaa(fecha);
  std::string texto = message ? message : "";
  // One entry, one line.
  std::replace(texto.begin(), texto.end(), '\r', ' ');
  std::replace(texto.begin(), texto.end(), '\n', ' ');
  const char* hora = TimeStr();
  std::string linea = fecha;
  linea += ' ';
  linea += hora ? hora : "";
  linea += ' ';
  linea += texto;
  linea += '\n';
  return linea;
}

// The panel starts at the minimum width of 130 and is then widened to the text width plus 40. A
// text 200 wide gives a width of 240 and a button left of 82 (120 - 37.5 = 82.5, truncated). At
// the minimum width the button left is 27. When the panel cannot be made, the negative code is
// returned and caja is left unfilled.
int Ondu_Construir_caja_error(const char* title, const char* message, CajaError* caja) {
  int panel = NewPanel(0, title ? title : "", VAL_AUTO_CENTER, VAL_AUTO_CENTER, kAltoCaja,
                       kAnchoMinimoTexto + kMargenAncho);
  if (panel < 0) return panel;
  int texto = NewCtrl(panel, CTRL_TEXT_MSG, message ? message : "", kTextoTop, kTextoLeft);
  int anchoTexto = 0;
  if (texto >= 0) GetCtrlAttribute(panel, texto, ATTR_WIDTH, &anchoTexto);
  int ancho = std::max(anchoTexto, kAnchoMinimoTexto) + kMargenAncho;
  SetPanelAttribute(panel, ATTR_WIDTH, ancho);
  // Centred: half the width (integer division) less half the button, toward zero.
  int left = static_cast<int>(ancho / 2 - kBotonAncho / 2.0);
  int boton = NewCtrl(panel, CTRL_COMMAND_BUTTON, "OK", kBotonTop, left);
  if (boton >= 0) {
    SetCtrlAttribute(panel, boton, ATTR_WIDTH, kBotonAncho);
    SetCtrlAttribute(panel, boton, ATTR_HEIGHT, kBotonAlto);
    SetCtrlAttribute(panel, boton, ATTR_CALLBACK_FUNCTION_POINTER, &valida_error_COM);
  }
  if (caja) {
    caja->panel = panel;
    caja->texto = texto;
    caja->boton = boton;
  }
  return panel;
}

// Scans from the newest box and skips boxes already marked closed that are still registered. With
// no open box it returns 0 and sets *boton to 0.
int Ondu_Caja_error_en_pantalla(int* boton) {
  const auto& cajas = CajasEnPantalla();
  for (auto it = cajas.rbegin(); it != cajas.rend(); ++it) {
    if (!(*it)->cerrada) {
      if (boton) *boton = (*it)->caja.boton;
      return (*it)->caja.panel;
    }
  }
  if (boton) *boton = 0;
  return 0;
}

// Every event other than a commit is ignored. The panel given is discarded here, so the wait that
// owns it must not discard it again.
int valida_error_COM(int panel, int /*control*/, int event, void* /*callbackData*/,
                     int /*eventData1*/, int /*eventData2*/) {
  if (event != EVENT_COMMIT) return 0;
  RemovePopup(0);
  DiscardPanel(panel);
  mensaje_cerrado = 1;
  for (CajaEnPantalla* caja : CajasEnPantalla()) {
    if (caja->caja.panel == panel) caja->cerrada = true;
  }
  return 0;
}

// Logging does not depend on display, so a hidden communication error can still be logged.
void Ondu_Visualiza_mensaje_de_error(const char* title, const char* message) {
  ProcessSystemEvents();
  const bool deComunicacion = Ondu_Es_error_comunicacion(message);

  if (ONDU_Loggea_errores_comunicacion == 1 && deComunicacion) {
    if (std::FILE* log = std::fopen(kFicheroLogComunicacion, "a")) {
      std::string linea = Ondu_Linea_log_comunicacion(message);
      std::fputs(linea.c_str(), log);
      std::fclose(log);
    }
  }

  if (ONDU_Visualiza_errores_comunicacion == 0) {
    SetMouseCursor(VAL_DEFAULT_CURSOR);
    if (deComunicacion) return;
  }

  mensaje_cerrado = 0;
  CajaEnPantalla enPantalla;
  // A failed build returns with no box and no wait.
  if (Ondu_Construir_caja_error(title, message, &enPantalla.caja) < 0) return;
  RegistroCaja registro(&enPantalla);
  SetMouseCursor(VAL_DEFAULT_CURSOR);
  InstallPopup(enPantalla.caja.panel);

  const double inicio = Timer();
  // Polls about every 0.01 s for up to kSegundosCajaError. The closed flag is checked again after
  // the events so that no sleep follows an OK.
  while (!enPantalla.cerrada && Timer() - inicio < kSegundosCajaError) {
    ProcessSystemEvents();
    if (enPantalla.cerrada) break;
    platform::SleepProgram(0.01);
  }
  // Only a box that timed out is removed here, because the OK callback has already discarded a
  // closed one.
  if (!enPantalla.cerrada) {
    RemovePopup(0);
    DiscardPanel(enPantalla.caja.panel);
  }
}
