// Every callback name that the panel file binds, in one table.
#include "app/acerca_de.h"
#include "app/enlace.h"
#include "app/inicio.h"
#include "app/seleccion_idioma.h"
#include "app/toma_datos.h"
#include "platform/ui.h"

namespace {

// Pairs the name that the panel file uses with the function to bind. There are three row types
// because control, panel and menu callbacks have different signatures.
struct CallbackControl {
  const char* nombre;
  CtrlCallbackPtr funcion;
};
struct CallbackPanel {
  const char* nombre;
  PanelCallbackPtr funcion;
};
struct CallbackMenu {
  const char* nombre;
  MenuCallbackPtr funcion;
};

// Stringizing makes each registered name exactly the function's identifier, so the name and the
// function cannot drift apart.
#define VKT1_CB(f) {#f, f}

constexpr CallbackControl kControles[] = {
    VKT1_CB(Terminar_Programa),
    VKT1_CB(VKT1_Seleccionar_Puerto),
    VKT1_CB(VKT1_Toma_Datos),
    VKT1_CB(VKT1_Toma_Datos_Timer),
    VKT1_CB(VKT1_Terminar_Toma_Datos),
};

constexpr CallbackPanel kPaneles[] = {
    VKT1_CB(panelCB),
    VKT1_CB(VKT1_Terminar_Help),
};

constexpr CallbackMenu kMenus[] = {
    VKT1_CB(VKT1_Cambia_Idioma_ESP),
    VKT1_CB(VKT1_Cambia_Idioma_ENG),
    VKT1_CB(VKT1_Cambia_Idioma_ALE),
    VKT1_CB(VKT1_Cambia_Idioma_POR),
    VKT1_CB(VKT1_Cambia_Idioma_ITA),
    VKT1_CB(VKT1_Pantalla_HELP),
};

#undef VKT1_CB

}  // namespace

// Registers every row of the three tables in turn. A new callback needs one VKT1_CB row in the
// table that matches its signature.
void VKT1_Registrar_Callbacks() {
  for (const auto& c : kControles) RegisterCallback(c.nombre, c.funcion);
  for (const auto& c : kPaneles) RegisterCallback(c.nombre, c.funcion);
  for (const auto& c : kMenus) RegisterCallback(c.nombre, c.funcion);
}
