// Language selection from the main panel's menu.
#include "app/seleccion_idioma.h"

#include <string>

#include "app/idioma.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace {

struct IdiomaMenu {
  int numero;
  const char* titulo;
  const char* texto;
};

// The closing messages, in UTF-8.
constexpr IdiomaMenu kEspanol = {1, "Advertencia!!!", "Reiniciar el programa para aplicar los cambios"};
constexpr IdiomaMenu kIngles = {2, "Warning!!!", "Please, Restart the software to apply the changes"};
constexpr IdiomaMenu kAleman = {
    3, "Warning!!!", "Bitte, Starten Sie die Software, um die Änderungen zu übernehmen"};
constexpr IdiomaMenu kPortugues = {
    4, "Atenção!!!", "Por favor, Reinicie o software para aplicar as alterações"};
constexpr IdiomaMenu kItaliano = {5, "Avvertenza!!!",
                                  "Per favore, Riavviare il software per applicare le modifiche"};

void Seleccionar(const IdiomaMenu& idioma) {
  VKT1_Seleccionar_Idioma(idioma.numero, idioma.titulo, idioma.texto);
}

}  // namespace

void VKT1_Seleccionar_Idioma(int numero, const char* titulo, const char* texto) {
  // A font left by a Cyrillic run needs a restart first.
  if (!Ondu_FuentesSinFijar()) return;
  const std::string ruta = Ondu_RutaFicheroIdioma();
  if (!Ondu_FicheroIdiomaExiste(ruta)) return;

  // Stored before the file is searched for the section.
  WT_RegWriteString(WT_KEY_HKLM, kClaveIdioma, kValorIdioma, std::to_string(numero).c_str());

  // On failure the table in use stays; the previous table stays allocated either way,
  // so texts taken from it stay valid.
  TablaIdioma* nueva = Ondu_CargarTablaIdioma(ruta, numero);
  if (!nueva) return;
  etiqueta = nueva;
  MessagePopup(titulo, texto);
}

void VKT3_Selecciona_Idioma_ESP() { Seleccionar(kEspanol); }
void VKT3_Selecciona_Idioma_ENG() { Seleccionar(kIngles); }
void VKT3_Selecciona_Idioma_ALE() { Seleccionar(kAleman); }
void VKT3_Selecciona_Idioma_POR() { Seleccionar(kPortugues); }
void VKT3_Selecciona_Idioma_ITA() { Seleccionar(kItaliano); }

void VKT1_Selecciona_Idioma_ESP() { Seleccionar(kEspanol); }
void VKT1_Selecciona_Idioma_ENG() { Seleccionar(kIngles); }
void VKT1_Selecciona_Idioma_ALE() { Seleccionar(kAleman); }
void VKT1_Selecciona_Idioma_POR() { Seleccionar(kPortugues); }
void VKT1_Selecciona_Idioma_ITA() { Seleccionar(kItaliano); }

void VKT1_Cambia_Idioma_ESP(int, int, void*, int) { VKT3_Selecciona_Idioma_ESP(); }
void VKT1_Cambia_Idioma_ENG(int, int, void*, int) { VKT3_Selecciona_Idioma_ENG(); }
void VKT1_Cambia_Idioma_ALE(int, int, void*, int) { VKT3_Selecciona_Idioma_ALE(); }
void VKT1_Cambia_Idioma_POR(int, int, void*, int) { VKT3_Selecciona_Idioma_POR(); }
void VKT1_Cambia_Idioma_ITA(int, int, void*, int) { VKT3_Selecciona_Idioma_ITA(); }
