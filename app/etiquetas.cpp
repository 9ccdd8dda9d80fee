// The label-setter mechanism and the setters of the main and live values panels.
#include "app/etiquetas.h"

#include <cstdarg>
#include <cstdio>

#include "app/paneles.h"
#include "platform/ui.h"

const char* VKT1_Entrada(const TablaIdioma* tabla, int n) {
  // A null table gives "NO DEF". Range checks of n are left to TablaIdioma::operator[].
  return tabla ? (*tabla)[n] : kTextoNoDefinido;
}

std::string VKT1_Componer(const char* patron, ...) {
  char buffer[kTamTextoCompuesto] = "";
  va_list args;
  va_start(args, patron);
  // vsnprintf returns the length that the whole text would have had. The buffer always holds at
  // most 111 bytes plus the terminator.
  const int n = std::vsnprintf(buffer, sizeof buffer, patron, args);
  va_end(args);
  // An encoding error yields an empty string, not a partial one.
  if (n < 0) return std::string();
  std::string texto(buffer);
  // A result at or above the buffer size means the text was cut.
  if (static_cast<std::size_t>(n) >= sizeof buffer) {
    // Cut: drop a UTF-8 sequence that lost its tail.
    std::size_t fin = texto.size();
    std::size_t inicio = fin;
    while (inicio > 0 && (static_cast<unsigned char>(texto[inicio - 1]) & 0xC0) == 0x80) --inicio;
    if (inicio > 0) {
      const unsigned char lider = static_cast<unsigned char>(texto[inicio - 1]);
      std::size_t largo = 1;
      // The lead byte gives the sequence length: 110xxxxx means 2 bytes, 1110xxxx means 3 and
      // 11110xxx means 4. An ASCII byte stays at 1, so nothing is cut.
      if ((lider & 0xE0) == 0xC0) largo = 2;
      else if ((lider & 0xF0) == 0xE0) largo = 3;
      else if ((lider & 0xF8) == 0xF0) largo = 4;
      // If the lead byte has fewer bytes after it than it needs, the lead and its partial tail are
      // dropped. For example, a lead E2 followed by one continuation byte gives 2 < 3, so the text
      // is resized to end before E2.
      if (largo > 1 && fin - (inicio - 1) < largo) texto.resize(inicio - 1);
    }
  }
  return texto;
}

void VKT1_Poner_Texto(int panel, DestinoTexto destino, int control, const char* texto) {
  switch (destino) {
    case DestinoTexto::Titulo:
      SetPanelAttribute(panel, ATTR_TITLE, texto);
      break;
    case DestinoTexto::Etiqueta:
      SetCtrlAttribute(panel, control, ATTR_LABEL_TEXT, texto);
      break;
    case DestinoTexto::Valor:
      SetCtrlVal(panel, control, texto);
      break;
    case DestinoTexto::TextoOn:
      SetCtrlAttribute(panel, control, ATTR_ON_TEXT, texto);
      break;
    case DestinoTexto::TextoOff:
      SetCtrlAttribute(panel, control, ATTR_OFF_TEXT, texto);
      break;
    case DestinoTexto::NombreMenu:
      // For menu names, control is the ID of a menu in the panel's own menu bar.
      SetMenuBarAttribute(GetPanelMenuBar(panel), control, ATTR_MENU_NAME, texto);
      break;
  }
}

void VKT1_Poner_Filas(int panel, const TablaIdioma* tabla, std::span<const FilaEtiqueta> filas) {
  // Rows are written in table order, so a later row for the same control overwrites an earlier
  // one.
  for (const FilaEtiqueta& f : filas) {
    VKT1_Poner_Texto(panel, f.destino, f.control, VKT1_Entrada(tabla, f.entrada));
  }
}

namespace {

using D = DestinoTexto;

// Each row names a control and the language entry written to it. The two NombreMenu rows rename
// menus of the main panel's menu bar.
constexpr FilaEtiqueta kFilasPrincipal[] = {
    {D::Etiqueta, PRINCIPAL_PUERTO, 17},
    {D::Etiqueta, PRINCIPAL_IDENTIDAD, 7},
    {D::Etiqueta, PRINCIPAL_IP, 280},
    {D::Etiqueta, PRINCIPAL_TCP_PUERTO, 393},
    {D::Etiqueta, PRINCIPAL_VELOCIDAD, 225},
    {D::Etiqueta, PRINCIPAL_MODO, 406},
    {D::Etiqueta, PRINCIPAL_ENLACE, 300},
    {D::Etiqueta, PRINCIPAL_CONFIGURACION, 1},
    {D::Etiqueta, PRINCIPAL_TOMA_DATOS, 2},
    {D::Etiqueta, PRINCIPAL_DEMANDA, 319},
    {D::Etiqueta, PRINCIPAL_MAXMIN, 250},
    {D::Etiqueta, PRINCIPAL_CALIDAD, 402},
    {D::Etiqueta, PRINCIPAL_HARMONICOS, 403},
    {D::Etiqueta, PRINCIPAL_ENERGIAS, 15},
    {D::Etiqueta, PRINCIPAL_MODULOS, 404},
    {D::Etiqueta, PRINCIPAL_VERSIONES, 405},
    {D::Etiqueta, PRINCIPAL_REGISTRADOR, 428},
    {D::NombreMenu, MENU_IDIOMA, 341},
    {D::NombreMenu, MENU_INFORMACION, 18},
    // The exit button speaks the operator's language too (entry 5, Exit).
    {D::Etiqueta, PRINCIPAL_SALIR, 5},
};

}  // namespace

void VKT1_Poner_Etiquetas_PRINCIPAL(int panel, const TablaIdioma* tabla) {
  VKT1_Poner_Filas(panel, tabla, kFilasPrincipal);
}

void VKT1_Poner_Etiquetas_TOMADATOS(int panel, const TablaIdioma* tabla) {
  // The title uses entry 2, the same text as the main panel's data-taking button.
  VKT1_Poner_Texto(panel, D::Titulo, 0, VKT1_Entrada(tabla, 2));
  // Entry 12 is followed by " (V)". The temporary string lives until the end of the full call, so
  // its c_str() stays valid while the text is set.
  VKT1_Poner_Texto(panel, D::Valor, TOMA_DATOS_TENSION,
                   VKT1_Componer("%s (V)", VKT1_Entrada(tabla, 12)).c_str());
  VKT1_Poner_Texto(panel, D::Valor, TOMA_DATOS_CORRIENTE,
                   VKT1_Componer("%s (A)", VKT1_Entrada(tabla, 13)).c_str());
  // Even a plain "%s" goes through VKT1_Componer, so a long entry is cut to 111 bytes on a
  // character boundary.
  VKT1_Poner_Texto(panel, D::Valor, TOMA_DATOS_TOTAL,
                   VKT1_Componer("%s", VKT1_Entrada(tabla, 166)).c_str());
  // The close button, like the main panel's exit button (entry 5).
  VKT1_Poner_Texto(panel, D::Etiqueta, TOMA_DATOS_CERRAR, VKT1_Entrada(tabla, 5));
}
