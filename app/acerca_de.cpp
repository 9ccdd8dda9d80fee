// The About panel.
#include "app/acerca_de.h"

#include "app/etiquetas.h"
#include "app/paneles.h"
#include "app/pantallas.h"
#include "link/tray_icons.h"
#include "platform/ui.h"

// Help menu callback: it passes on the panel that owns the menu bar, so the About panel loads as
// that panel's child.
void VKT1_Pantalla_HELP(int menuBar, int /*menuItem*/, void* /*callbackData*/, int panel) {
  VKT1_Visualiza_Pantalla_AcercaDe(menuBar, panel);
}

void VKT1_Visualiza_Pantalla_AcercaDe(int /*menuBar*/, int panelPadre) {
  // A negative handle means the load failed. The warning is shown and no text is set.
  const int panel = LoadPanel(panelPadre, kFicheroPaneles, PANEL_ACERCA_DE);
  if (panel < 0) {
    VKT1_Aviso_Panel_No_Cargado(PANEL_ACERCA_DE);
    return;
  }
  SetPanelAttribute(panel, ATTR_TITLE, VKT1_Entrada(etiqueta, 18));
  SetCtrlVal(panel, ACERCA_DE_TITULO, titulo_aplicacion);
  SetCtrlVal(panel, ACERCA_DE_FABRICANTE, kTextoFabricante);
  SetCtrlVal(panel, ACERCA_DE_FABRICANTE_ANO, kTextoFabricanteAno);
  // InstallPopup keeps the panel modal until its close event reaches VKT1_Terminar_Help.
  InstallPopup(panel);
}

int VKT1_Terminar_Help(int panel, int event, void* /*callbackData*/, int /*eventData1*/,
                       int /*eventData2*/) {
  if (event == EVENT_CLOSE) {
    VKT1_Terminar_Visualizar_AcercaDe();
    // Each opening loads a fresh copy: the closed one goes.
    DiscardPanel(panel);
  }
  return 0;
}

// Argument 0 asks RemovePopup to take away only the topmost popup, not every installed one.
void VKT1_Terminar_Visualizar_AcercaDe() { RemovePopup(0); }
