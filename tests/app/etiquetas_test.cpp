// The main panel's label setter against a panel that holds every control it labels.
#include <fstream>

#include "app_fixture.h"

namespace apptest {
namespace {

// Panel 1 with all link controls, every screen button, the exit button and both menus.
constexpr const char* kPanelCompleto = R"(panel 1
menubar
menu 2
name = "m2"
item 3
name = "i3"
menu 8
name = "m8"
item 9
name = "i9"
control 2
kind = ring
listitem = "COM 1", 1
control 3
kind = numeric
control 4
kind = string
control 5
kind = numeric
control 19
kind = ring
listitem = "9600", 9600
control 20
kind = ring
listitem = "8N1", 0
control 21
kind = binary_switch
control 6
kind = command_button
control 7
kind = command_button
control 8
kind = command_button
control 11
kind = command_button
control 12
kind = command_button
control 13
kind = command_button
control 14
kind = command_button
control 15
kind = command_button
control 16
kind = command_button
control 17
kind = command_button
control 18
kind = command_button
)";

TEST_F(AppTest, MainPanelSetterGivesEachControlAndMenuItsEntry) {
  struct Fila {
    int control;
    int entrada;
  };
  constexpr Fila kEtiquetas[] = {
      {2, 17},   {3, 7},    {4, 280},  {5, 393},  {19, 225}, {20, 406}, {21, 300},
      {7, 1},    {8, 2},    {12, 319}, {13, 250}, {14, 402}, {15, 403}, {16, 15},
      {17, 404}, {18, 405}, {11, 428}, {6, 5},
  };
  const fs::path fichero = dir / "completo.uir";
  std::ofstream(fichero) << kPanelCompleto;
  TablaIdioma* tabla = nullptr;
  ASSERT_EQ(Ondu_ConstruirTablaIdioma(Ondu_RutaFicheroIdioma().c_str(), 3, &tabla), 1);
  const int panel = LoadPanel(0, fichero.c_str(), 1);
  ASSERT_GT(panel, 0) << UIGetLastError();

  VKT1_Poner_Etiquetas_PRINCIPAL(panel, tabla);

  for (const Fila& f : kEtiquetas) {
    EXPECT_EQ(seam::ControlLabel(panel, f.control), Marca(3, f.entrada)) << "control " << f.control;
  }
  EXPECT_EQ(seam::MenuItemName(panel, 2), Marca(3, 341));
  EXPECT_EQ(seam::MenuItemName(panel, 8), Marca(3, 18));
  // Menus are named, their items keep the file's texts.
  EXPECT_EQ(seam::MenuItemName(panel, 3), "i3");
  EXPECT_EQ(seam::MenuItemName(panel, 9), "i9");
  DiscardPanel(panel);
}

}  // namespace
}  // namespace apptest
