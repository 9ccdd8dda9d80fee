// Language selection from the main panel's menu.
#include "app/seleccion_idioma.h"

#include <string>

#include "app/idioma.h"
#include "platform/registry.h"
#include "platform/system.h"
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
  if (!Ondu_LeerFuenteDialogo().empty()) {
    Ondu_EscribirFuentes("");
    MessagePopup("Restart", "You must restart your software\nto apply language configuration");
    return;
  }

  const std::string ruta = Ondu_RutaFicheroIdioma();
  if (!FileExists(ruta.c_str(), nullptr)) {
    SetMouseCursor(VAL_DEFAULT_CURSOR);
    MessagePopup("Error", ("File not found : " + ruta).c_str());
    return;
  }

  // Stored before the file is searched for the section.
  WT_RegWriteString(WT_KEY_HKLM, kClaveIdioma, kValorIdioma, std::to_string(numero).c_str());

  TablaIdioma* nueva = nullptr;
  switch (Ondu_ConstruirTablaIdioma(ruta.c_str(), numero, &nueva)) {
    case 1:
      break;
    case kIdiomaSinSeccion:
      SetMouseCursor(VAL_DEFAULT_CURSOR);
      MessagePopup("Error", ("Language section not found at : " + ruta).c_str());
      return;
    default:
      SetMouseCursor(VAL_DEFAULT_CURSOR);
      MessagePopup("Error", "Not enough memory");
      return;
  }
  // The previous table stays allocated: texts taken from it stay valid.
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
