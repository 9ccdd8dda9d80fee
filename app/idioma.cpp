// The language table, its loader and the language choosers.
#include "app/idioma.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "platform/ui.h"

int ONDU_Idioma_RUSO = 0;
TablaIdioma* etiqueta = nullptr;
// Set by Ondu_SeleccionarIdioma so that AceptarIdioma, which gets only the panel, can read the
// ring.
int lista_idiomas = 0;

const char* const kTextoNoDefinido = "NO DEF";
const char* const kClaveIdioma = "SOFTWARE\\VKT1 LOAD PROFILE\\Language";
const char* const kValorIdioma = "Language";
const char* const kClaveFuentes = "SOFTWARE\\National Instruments\\CVI Run-Time Engine\\cvirte";

namespace {

constexpr const char* kTituloSelector = "Idioma / Language";
constexpr const char* kTextoReinicio =
    "You must restart your software\nto apply language configuration";
constexpr const char* kFuenteCirilica = "Arial CYR";

// The five font values, always written in this order.
constexpr std::array<const char*, 5> kValoresFuente = {
    "MessageBoxFontName", "AppFontName", "DialogFontName", "MenuFontName", "EditorFontName"};

// Chooser layout.
constexpr int kAltoSelector = 120;
constexpr int kAnchoSelector = 220;
constexpr int kAnchoBoton = 75;

// Only Ondu_FijarDirectorioIdioma writes it.
std::string directorio_idioma;  // empty: the program directory

// Every table built stays allocated for the whole run: readers may hold its texts.
std::vector<std::unique_ptr<TablaIdioma>>& TablasConstruidas() {
  // A function-local static is built on first use, so it exists before the first push. unique_ptr
  // keeps each table's address fixed while the vector grows.
  static std::vector<std::unique_ptr<TablaIdioma>> tablas;
  return tablas;
}

struct IniBorrador {
  void operator()(IniFile* ini) const { Ini_Dispose(ini); }
};
using IniPtr = std::unique_ptr<IniFile, IniBorrador>;

// The result of Ini_ReadFromFile is not checked: an unreadable file still returns a non-null
// object that has no sections.
IniPtr LeerIni(const char* path) {
  IniPtr ini(Ini_New(0));
  if (ini) Ini_ReadFromFile(ini.get(), path);
  return ini;
}

std::string RutaOPorDefecto(const char* path) {
  // A null or empty path means the file in the language directory.
  return (path && *path) ? std::string(path) : Ondu_RutaFicheroIdioma();
}

// Decimal text to number as atoi reads it (blanks, a sign, digits), saturating
// instead of overflowing.
int NumeroDeTexto(const char* texto) {
  const char* p = texto;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negativo = false;
  if (*p == '+' || *p == '-') negativo = (*p++ == '-');
  long long valor = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    valor = valor * 10 + (*p - '0');
    // Clamps at INT_MAX + 1 so that a negative value can still reach INT_MIN. For example,
    // "-2147483648" gives INT_MIN and "99999999999" gives INT_MAX.
    if (valor > static_cast<long long>(INT_MAX) + 1) valor = static_cast<long long>(INT_MAX) + 1;
  }
  if (negativo) return static_cast<int>(-valor);
  return static_cast<int>(std::min<long long>(valor, INT_MAX));
}

// Copies a name into one chooser slot, cut to the slot without splitting a character.
void CopiarNombre(char* destino, const char* nombre) {
  std::size_t n = std::strlen(nombre);
  // A slot holds kLongNombreIdioma - 1 bytes plus the terminator.
  if (n > static_cast<std::size_t>(kLongNombreIdioma - 1)) {
    n = kLongNombreIdioma - 1;
    while (n > 0 && (static_cast<unsigned char>(nombre[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(destino, nombre, n);
  destino[n] = '\0';
}

void MensajeError(const std::string& texto) {
  // Restores the normal cursor before the modal message.
  SetMouseCursor(VAL_DEFAULT_CURSOR);
  MessagePopup("Error", texto.c_str());
}

// The chooser panel of both choosers; its ring lists the languages with their numbers.
struct PanelSelector {
  int panel = -1;
  int lista = -1;
  int aceptar = -1;
  int salir = -1;
};

PanelSelector ConstruirSelector(const char* titulo, const char* textoAceptar,
                                const char* textoSalir, CtrlCallbackPtr alAceptar,
                                CtrlCallbackPtr alSalir) {
  PanelSelector s;
  // On failure only panel is negative; the control handles stay -1.
  s.panel = NewPanel(0, titulo, VAL_AUTO_CENTER, VAL_AUTO_CENTER, kAltoSelector, kAnchoSelector);
  if (s.panel < 0) return s;
  s.lista = NewCtrl(s.panel, CTRL_RING, "", 25, 35);
  SetCtrlAttribute(s.panel, s.lista, ATTR_WIDTH, 150);
  s.aceptar = NewCtrl(s.panel, CTRL_COMMAND_BUTTON, textoAceptar, 80, 25);
  SetCtrlAttribute(s.panel, s.aceptar, ATTR_WIDTH, kAnchoBoton);
  if (alAceptar) SetCtrlAttribute(s.panel, s.aceptar, ATTR_CALLBACK_FUNCTION_POINTER, alAceptar);
  s.salir = NewCtrl(s.panel, CTRL_COMMAND_BUTTON, textoSalir, 80, 120);
  SetCtrlAttribute(s.panel, s.salir, ATTR_WIDTH, kAnchoBoton);
  if (alSalir) SetCtrlAttribute(s.panel, s.salir, ATTR_CALLBACK_FUNCTION_POINTER, alSalir);
  SetPanelAttribute(s.panel, ATTR_CAN_MINIMIZE, 0);
  SetPanelAttribute(s.panel, ATTR_CAN_MAXIMIZE, 0);
  SetPanelAttribute(s.panel, ATTR_CLOSE_ITEM_VISIBLE, 0);
  DisplayPanel(s.panel);

  // Room for 20 slots of 100 bytes. Sections beyond the twentieth are not listed.
  std::array<char, kLongNombreIdioma * kMaxIdiomasSelector> nombres{};
  const int n = Ondu_ObtenerIdiomas(nullptr, nombres.data(), static_cast<int>(nombres.size()));
  for (int i = 0; i < n; ++i)
    InsertListItem(s.panel, s.lista, -1, nombres.data() + kLongNombreIdioma * i, i + 1);
  return s;
}

// The ring's value, or -1 when it holds no language.
int IdiomaDeLaLista(int panel, int lista) {
  int items = 0;
  // A failed query or an empty ring both give -1.
  if (GetNumListItems(panel, lista, &items) < 0 || items <= 0) return -1;
  int valor = -1;
  if (GetCtrlVal(panel, lista, &valor) < 0) return -1;
  return valor;
}

TablaIdioma* AsignarTablaRusa() {
  // This is the reverse of Ondu_FuentesSinFijar. An empty font value gets the Cyrillic font and a
  // restart request, so the table is built only on a later run.
  if (Ondu_LeerFuenteDialogo().empty()) {
    Ondu_EscribirFuentes(kFuenteCirilica);
    MessagePopup("Restart", kTextoReinicio);
    return nullptr;
  }
  TablaIdioma* tabla = nullptr;
  try {
    auto nueva = std::make_unique<TablaIdioma>();
    // All 500 slots start as "NO DEF", then entries 0 to 377 are filled.
    nueva->textos.assign(kTamTablaRusa, kTextoNoDefinido);
    for (int i = 0; i < kEntradasRusas; ++i) nueva->textos[i] = Ondu_TextoRuso(i);
    nueva->cp1251 = true;
    TablasConstruidas().push_back(std::move(nueva));
    tabla = TablasConstruidas().back().get();
  } catch (const std::bad_alloc&) {
    MensajeError("Not enough memory");
    return nullptr;
  }
  // Sets code page 1251, then reads the five font values back and applies them.
  // ApplyApplicationFonts takes them in a different order from kValoresFuente (app, dialog, menu,
  // message box, editor).
  SetLegacyCodePage(1251);
  std::array<std::string, kValoresFuente.size()> fuentes;
  for (std::size_t i = 0; i < kValoresFuente.size(); ++i) {
    char texto[300] = "";
    WT_RegReadString(WT_KEY_HKLM, kClaveFuentes, kValoresFuente[i], texto, sizeof texto, nullptr);
    fuentes[i] = texto;
  }
  ApplyApplicationFonts(fuentes[1].c_str(), fuentes[2].c_str(), fuentes[3].c_str(),
                        fuentes[0].c_str(), fuentes[4].c_str());
  // Unlike the ini path, this branch sets etiqueta itself.
  etiqueta = tabla;
  return etiqueta;
}

}  // namespace

const char* TablaIdioma::operator[](int n) const {
  // Negative or past-the-end entries give "NO DEF", never a null pointer.
  if (n < 0 || n >= size()) return kTextoNoDefinido;
  return textos[static_cast<std::size_t>(n)].c_str();
}

const char* ONDU_Texto(int n) { return etiqueta ? (*etiqueta)[n] : kTextoNoDefinido; }

std::string Ondu_DirectorioIdioma() {
  return directorio_idioma.empty() ? ProjectDir() : directorio_idioma;
}

std::string Ondu_RutaFicheroIdioma() { return Ondu_DirectorioIdioma() + "/language.ini"; }

// A null dir is stored as empty, which means the program directory.
void Ondu_FijarDirectorioIdioma(const char* dir) { directorio_idioma = dir ? dir : ""; }

void Ondu_EscribirFuentes(const char* font) {
  for (const char* valor : kValoresFuente) WT_RegWriteString(WT_KEY_HKLM, kClaveFuentes, valor, font);
}

std::string Ondu_LeerFuenteDialogo() {
  char texto[300] = "";
  WT_RegReadString(WT_KEY_HKLM, kClaveFuentes, "DialogFontName", texto, sizeof texto, nullptr);
  return texto;
}

int Ondu_NumeroDeIdiomas(const char* path) {
  IniPtr ini = LeerIni(RutaOPorDefecto(path).c_str());
  return ini ? Ini_NumberOfSections(ini.get()) : 0;
}

int Ondu_ObtenerIdiomas(const char* path, char* names, int size) {
  // Fewer bytes than one slot copies nothing. 2000 bytes give 20 slots.
  if (!names || size < kLongNombreIdioma) return 0;
  IniPtr ini = LeerIni(RutaOPorDefecto(path).c_str());
  if (!ini) return 0;
  const int caben = size / kLongNombreIdioma;
  const int n = std::min(Ini_NumberOfSections(ini.get()), caben);
  for (int i = 0; i < n; ++i) {
    const char* nombre = "";
    // Section numbers start at 1. A null name leaves the slot empty.
    Ini_NthSectionName(ini.get(), i + 1, &nombre);
    CopiarNombre(names + kLongNombreIdioma * i, nombre ? nombre : "");
  }
  return n;
}

int Ondu_ConstruirTablaIdioma(const char* path, int numero, TablaIdioma** tabla) {
  IniPtr ini = LeerIni(RutaOPorDefecto(path).c_str());
  // Only an Ini_New failure lands here. A missing file yields an empty object, which fails below
  // as kIdiomaSinSeccion.
  if (!ini) return kIdiomaSinMemoria;
  const char* nombre = nullptr;
  if (!Ini_NthSectionName(ini.get(), numero, &nombre) || !nombre) return kIdiomaSinSeccion;
  const std::string seccion = nombre;
  const int items = Ini_NumberOfItems(ini.get(), seccion.c_str());
  if (items <= 0) return kIdiomaSinSeccion;
  try {
    auto nueva = std::make_unique<TablaIdioma>();
    // The size is the larger of the key count and 429. A section with 10 keys still gets 429
    // slots; one with 500 keys gets 500.
    nueva->textos.assign(static_cast<std::size_t>(std::max(items, kMinEntradas)),
                         kTextoNoDefinido);
    // Keys run "0000" upward; reading stops at the first one missing.
    for (int i = 0; i < nueva->size(); ++i) {
      char clave[16];
      // "%04d" makes entry 7 read key "0007". Entries from 10000 upward take five digits.
      std::snprintf(clave, sizeof clave, "%04d", i);
      std::string texto;
      if (!Ini_GetStringCopy(ini.get(), seccion.c_str(), clave, &texto)) break;
      nueva->textos[static_cast<std::size_t>(i)] = std::move(texto);
    }
    TablasConstruidas().push_back(std::move(nueva));
  } catch (const std::bad_alloc&) {
    return kIdiomaSinMemoria;
  }
  // With a null tabla the table is still built and kept.
  if (tabla) *tabla = TablasConstruidas().back().get();
  return 1;
}

TablaIdioma* Ondu_AsignarIdioma() {
  if (ONDU_Idioma_RUSO) return AsignarTablaRusa();

  // The ini path needs the dialog font value empty. A value left by the Cyrillic table is cleared
  // and a restart requested, so changing from it takes a restart.
  if (!Ondu_FuentesSinFijar()) return nullptr;
  const std::string ruta = Ondu_RutaFicheroIdioma();
  if (!Ondu_FicheroIdiomaExiste(ruta)) return nullptr;
  const int idiomas = Ondu_NumeroDeIdiomas(ruta.c_str());

  char texto[300] = "";
  const bool leido =
      WT_RegReadString(WT_KEY_HKLM, kClaveIdioma, kValorIdioma, texto, sizeof texto, nullptr) == 0;
  // The stored text is read as atoi would, so "3" gives 3. A read failure, or a number outside 1
  // to the section count, opens the chooser.
  int numero = leido ? NumeroDeTexto(texto) : 0;
  if (!leido || numero < 1 || numero > idiomas) {
    int elegido = -1;
    Ondu_SeleccionarIdioma(&elegido);
    // "Quit" or an empty ring gives -1, and start-up gets null.
    if (elegido < 1) return nullptr;
    numero = elegido;
    // Stored as decimal text, so the next start skips the chooser.
    WT_RegWriteString(WT_KEY_HKLM, kClaveIdioma, kValorIdioma, std::to_string(numero).c_str());
  }

  TablaIdioma* tabla = Ondu_CargarTablaIdioma(ruta, numero);
  // etiqueta changes only on success. On failure the previous table stays in use.
  if (tabla) etiqueta = tabla;
  return tabla;
}

bool Ondu_FuentesSinFijar() {
  if (Ondu_LeerFuenteDialogo().empty()) return true;
  Ondu_EscribirFuentes("");
  MessagePopup("Restart", kTextoReinicio);
  return false;
}

bool Ondu_FicheroIdiomaExiste(const std::string& ruta) {
  if (FileExists(ruta.c_str(), nullptr)) return true;
  MensajeError("File not found : " + ruta);
  return false;
}

TablaIdioma* Ondu_CargarTablaIdioma(const std::string& ruta, int numero) {
  TablaIdioma* tabla = nullptr;
  switch (Ondu_ConstruirTablaIdioma(ruta.c_str(), numero, &tabla)) {
    case 1:
      return tabla;
    case kIdiomaSinSeccion:
      MensajeError("Language section not found at : " + ruta);
      return nullptr;
    default:
      MensajeError("Not enough memory");
      return nullptr;
  }
}

int Ondu_SeleccionarIdioma(int* selected) {
  // The buttons end a nested RunUserInterface: AceptarIdioma with the language number,
  // Salir_de_Instalacion with -1.
  PanelSelector s = ConstruirSelector(kTituloSelector, "OK", "Quit", AceptarIdioma,
                                      Salir_de_Instalacion);
  int resultado = -1;
  if (s.panel >= 0) {
    lista_idiomas = s.lista;
    SetMouseCursor(VAL_DEFAULT_CURSOR);
    DisplayPanel(s.panel);
    resultado = RunUserInterface();
    // "OK" with a language discards the panel itself; otherwise the program ends here.
    if (resultado < 1) {
      resultado = -1;
      DiscardPanel(s.panel);
    }
  }
  if (selected) *selected = resultado;
  return resultado;
}

int AceptarIdioma(int panel, int /*control*/, int event, void* /*callbackData*/,
                  int /*eventData1*/, int /*eventData2*/) {
  if (event != EVENT_COMMIT) return 0;
  const int valor = IdiomaDeLaLista(panel, lista_idiomas);
  if (valor < 1) {  // an empty ring: no language to give, as "Quit"
    QuitUserInterface(-1);
    return 0;
  }
  // The panel is discarded before the loop ends. For that reason Ondu_SeleccionarIdioma discards
  // it only on results below 1.
  DiscardPanel(panel);
  QuitUserInterface(valor);
  return 0;
}

int Salir_de_Instalacion(int /*panel*/, int /*control*/, int event, void* /*callbackData*/,
                         int /*eventData1*/, int /*eventData2*/) {
  if (event == EVENT_COMMIT) QuitUserInterface(-1);
  return 0;
}

int Ondu_Modificar_Idioma_Seleccionado() {
  // The menu's chooser has no callbacks and takes its texts from entries 341, 10 and 86. It
  // returns the ring's value, or -1 on the second button or an empty ring.
  PanelSelector s = ConstruirSelector(ONDU_Texto(341), ONDU_Texto(10), ONDU_Texto(86), nullptr,
                                      nullptr);
  if (s.panel < 0) return -1;
  InstallPopup(s.panel);
  SetMouseCursor(VAL_DEFAULT_CURSOR);
  int resultado = -1;
  for (;;) {
    int panel = 0;
    int control = 0;
    // GetUserEvent with 1 waits for the next event. A result of 0 or less ends the loop with -1.
    if (GetUserEvent(1, &panel, &control) <= 0) break;
    // Events from other panels are skipped, and the loop keeps waiting.
    if (panel != s.panel) continue;
    if (control == s.salir) break;
    if (control == s.aceptar) {
      resultado = IdiomaDeLaLista(s.panel, s.lista);
      break;
    }
  }
  // Removes the topmost popup only, then frees the chooser.
  RemovePopup(0);
  DiscardPanel(s.panel);
  return resultado;
}
