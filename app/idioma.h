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
int Ondu_NumeroDeIdiomas(const char* path);
int Ondu_ObtenerIdiomas(const char* path, char* names, int size);
int Ondu_SeleccionarIdioma(int* selected);
int Ondu_Modificar_Idioma_Seleccionado();
extern int lista_idiomas;
int AceptarIdioma(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2);
int Salir_de_Instalacion(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
