// Panel texts: each panel's label setter writes the language table's texts onto it.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "app/idioma.h"

// Composed texts hold at most this many bytes, the terminator included.
constexpr std::size_t kTamTextoCompuesto = 112;

// Entry n of `tabla` ("NO DEF" when the table or the entry is missing).
const char* VKT1_Entrada(const TablaIdioma* tabla, int n);

// printf-style composition of language texts into at most 111 bytes; a longer
// text is cut at the last whole character that fits.
std::string VKT1_Componer(const char* patron, ...) __attribute__((format(printf, 1, 2)));

// What a row of a label setter writes.
enum class DestinoTexto {
  Titulo,        // the panel's title (control unused)
  Etiqueta,      // a control's label
  Valor,         // a text control's value
  TextoOn,       // a switch's on text
  TextoOff,      // a switch's off text
  NombreMenu,    // the name of menu `control` of the panel's menu bar
};

struct FilaEtiqueta {
  DestinoTexto destino;
  int control;
  int entrada;   // language entry
};

// Writes one text; the user-interface result is not used.
void VKT1_Poner_Texto(int panel, DestinoTexto destino, int control, const char* texto);
// Writes every row, in order, from `tabla`.
void VKT1_Poner_Filas(int panel, const TablaIdioma* tabla, std::span<const FilaEtiqueta> filas);

// Label setters.
void VKT1_Poner_Etiquetas_PRINCIPAL(int panel, const TablaIdioma* tabla);
void VKT1_Poner_Etiquetas_TOMADATOS(int panel, const TablaIdioma* tabla);
