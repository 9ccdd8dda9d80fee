// The language table: every text that the program shows, by entry number.
#pragma once

#include <string>
#include <vector>

// Switch of the built-in Cyrillic table (1) against "language.ini" (0).
extern int ONDU_Idioma_RUSO;

// A built table. Entries that the language does not provide read "NO DEF";
// the table never hands out a null or out-of-range text.
struct TablaIdioma {
  std::vector<std::string> textos;  // at least kMinEntradas slots
  bool cp1251 = false;              // texts stored in Windows-1251 (built-in Cyrillic table)
  const char* operator[](int n) const;
  int size() const { return static_cast<int>(textos.size()); }
};

constexpr int kMinEntradas = 429;   // entries 0 to 428 are read by the program
extern const char* const kTextoNoDefinido;  // "NO DEF"

// The table in use: null until Ondu_AsignarIdioma succeeds. Replaced tables stay
// allocated, so texts taken from them earlier stay valid.
extern TablaIdioma* etiqueta;

// The one accessor of readers: entry n of the table in use ("NO DEF" when there is none).
const char* ONDU_Texto(int n);

TablaIdioma* Ondu_AsignarIdioma();
// Number of sections of the language file (null or "" path: the file in use).
int Ondu_NumeroDeIdiomas(const char* path);
// Copies the section names into slots of kLongNombreIdioma bytes (name i at
// names + kLongNombreIdioma * i), as many as `size` bytes hold; a name is cut to
// kLongNombreIdioma - 1 bytes on a character boundary. Returns the number of names copied.
int Ondu_ObtenerIdiomas(const char* path, char* names, int size);
int Ondu_SeleccionarIdioma(int* selected);
int Ondu_Modificar_Idioma_Seleccionado();
extern int lista_idiomas;
int AceptarIdioma(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2);
int Salir_de_Instalacion(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);

// ---- Pieces shared with the language menu -----------------------------------

constexpr int kLongNombreIdioma = 100;      // one chooser slot
constexpr int kMaxIdiomasSelector = 20;     // languages the chooser lists

// Registry: the language number, and the run-time font values (all under HKLM).
extern const char* const kClaveIdioma;      // "SOFTWARE\VKT1 LOAD PROFILE\Language"
extern const char* const kValorIdioma;      // "Language"
extern const char* const kClaveFuentes;     // "SOFTWARE\National Instruments\CVI Run-Time Engine\cvirte"

// The folder that holds "language.ini" (the program directory unless a test set
// another) and the file's path in it.
std::string Ondu_DirectorioIdioma();
std::string Ondu_RutaFicheroIdioma();
// Tests only: read the language file from `dir` (null or "": the program directory).
void Ondu_FijarDirectorioIdioma(const char* dir);

// Writes `font` into the five font values, in their fixed order.
void Ondu_EscribirFuentes(const char* font);
// The value "DialogFontName" (empty when absent), which stands for all five.
std::string Ondu_LeerFuenteDialogo();

// Builds the table of section `numero` (from 1) of the language file at `path`.
// Results: 1 with *tabla set (kept for the whole run), or one of these, without a message.
enum {
  kIdiomaSinSeccion = -1,   // no such section, or a section without keys
  kIdiomaSinMemoria = -2,
};
int Ondu_ConstruirTablaIdioma(const char* path, int numero, TablaIdioma** tabla);

// Steps that start-up and the language menu share; each shows its own message on failure.
// False: a font value was set; all five are cleared and the "Restart" message shown.
bool Ondu_FuentesSinFijar();
// False: the file is missing and "File not found" was shown.
bool Ondu_FicheroIdiomaExiste(const std::string& ruta);
// The table of section `numero`, or null after the section or memory message.
TablaIdioma* Ondu_CargarTablaIdioma(const std::string& ruta, int numero);

// The built-in Cyrillic table: kTamTablaRusa slots, entries 0 to kEntradasRusas - 1
// in Windows-1251, "NO DEF" elsewhere.
constexpr int kTamTablaRusa = 500;
constexpr int kEntradasRusas = 378;
const char* Ondu_TextoRuso(int n);
