// The two tray icons and the modem icon's hang-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link_fixture.h"
#include "platform/serial.h"
#include "tools/sim/simulator.h"

namespace link_test {
namespace {

using Tray = LinkTest;

// The pointer is into iconos, so it is valid only while that vector lives; nullptr if no icon has
// the handle.
const seam::TrayIconState* Icono(const std::vector<seam::TrayIconState>& iconos, int handle) {
  for (const auto& i : iconos) {
    if (i.handle == handle) return &i;
  }
  return nullptr;
}

// SetUp already showed both icons with modo_cliente_tcpip at 0. The modem menu is Exit, a
// separator (empty text) and Hang up, with item 1 as the default.
TEST_F(Tray, BothIconsWithTheModemMenu) {
  auto iconos = seam::TrayIcons();
  const auto* semaforo = Icono(iconos, icono_comunicaciones_barra_tareas);
  const auto* modem = Icono(iconos, icono_modem_barra_tareas);
  ASSERT_NE(semaforo, nullptr);
  ASSERT_NE(modem, nullptr);
  EXPECT_EQ(semaforo->iconFile, "trffc_a.ico");
  EXPECT_EQ(semaforo->toolTip, "VKT1 LOAD PROFILE");
  EXPECT_TRUE(semaforo->menuItems.empty());
  EXPECT_EQ(modem->iconFile, "phone_c.ico");
  EXPECT_EQ(modem->toolTip, "VKT1 LOAD PROFILE");
  EXPECT_EQ(modem->menuItems, (std::vector<std::string>{kTexto5, "", kTexto224}));
  EXPECT_EQ(modem->defaultItem, 1);
}

TEST_F(Tray, RemotePortClientGetsTheTrafficLightOnly) {
  // Both icons are removed and the handles zeroed, so the call starts from no icons at all.
  WT_RemoveSysTrayIcon(icono_comunicaciones_barra_tareas);
  WT_RemoveSysTrayIcon(icono_modem_barra_tareas);
  icono_comunicaciones_barra_tareas = 0;
  icono_modem_barra_tareas = 0;
  modo_cliente_tcpip = 1;
  Ondu_GEN_Presenta_iconos_comunicaciones();
  EXPECT_NE(icono_comunicaciones_barra_tareas, 0);
  EXPECT_EQ(icono_modem_barra_tareas, 0);
  EXPECT_EQ(seam::TrayIcons().size(), 1u);
  // Reset before the second call, which shows the traffic light regardless of client mode.
  modo_cliente_tcpip = 0;

  WT_RemoveSysTrayIcon(icono_comunicaciones_barra_tareas);
  Ondu_GEN_Presenta_iconos_comunicaciones_solo_semaforo();
  EXPECT_EQ(seam::TrayIcons().size(), 1u);
}

// Menu item 1 and plain clicks neither change the modem picture nor clear the last phone number.
TEST_F(Tray, OnlyItemThreeHangsUp) {
  snprintf(ultimo_telefono, sizeof ultimo_telefono, "%s", "555123");
  modem_conectado = 0;
  EXPECT_EQ(seam::ChooseTrayMenuItem(icono_modem_barra_tareas, 1), 0);
  EXPECT_TRUE(seam::TrayHistory(icono_modem_barra_tareas).empty());
  EXPECT_STREQ(ultimo_telefono, "555123");
  // Clicks and a menu closed without a choice do nothing either.
  Hace_nada_con_el_icono_de_tareas(icono_modem_barra_tareas, TRAY_EVENT_LEFT_CLICK, 3);
  Hace_nada_con_el_icono_de_tareas(icono_modem_barra_tareas, TRAY_EVENT_MENU_ITEM_CHOSEN, 0);
  EXPECT_TRUE(seam::TrayHistory(icono_modem_barra_tareas).empty());

  // No modem link was ever made: closes COM 0 (harmless), resets picture and state.
  const double t0 = Timer();
  // Item 3 hangs up even though no modem link was made. The call must last at least 0.1 on
  // Timer(), and the modem picture returns to phone_c.ico.
  EXPECT_EQ(seam::ChooseTrayMenuItem(icono_modem_barra_tareas, 3), 0);
  EXPECT_GE(Timer() - t0, 0.1);
  EXPECT_EQ(seam::TrayHistory(icono_modem_barra_tareas), (std::vector<std::string>{"phone_c.ico"}));
  EXPECT_STREQ(ultimo_telefono, "");
  EXPECT_EQ(modem_conectado, 0);
  EXPECT_EQ(Ondu_Estado_del_Modem(), 0);
  EXPECT_TRUE(seam::TrayHistory(icono_comunicaciones_barra_tareas).empty());
}

// The hang-up closes the last modem port only while the modem state is set;
// the menu sets it first, so its hang-up always closes the port.
TEST_F(Tray, HangUpClosesTheLastPortOfTheModem) {
  // COM 5 is mapped to the simulator; a ComWrt that writes 1 byte shows the port open, a negative
  // result shows it closed.
  sim::Simulator simulador;
  ASSERT_FALSE(simulador.StartSerial().empty());
  ASSERT_TRUE(simulador.MapComPort(5));
  ASSERT_GE(OpenComConfig(5, "", 9600, 0, 8, 1, 512, 512), 0);
  ultimo_puerto = 5;
  const unsigned char byte = 0;

  modem_conectado = 0;
  // With modem_conectado at 0 the hang-up leaves ultimo_puerto open.
  Ondu_Colgar_Modem();
  EXPECT_EQ(ComWrt(5, &byte, 1), 1) << "closed without a modem link";

  modem_conectado = 1;
  EXPECT_EQ(Ondu_Estado_del_Modem(), 1);
  Ondu_Colgar_Modem();
  EXPECT_LT(ComWrt(5, &byte, 1), 0);
  EXPECT_EQ(Ondu_Estado_del_Modem(), 0);

  ASSERT_GE(OpenComConfig(5, "", 9600, 0, 8, 1, 512, 512), 0);
  modem_conectado = 0;
  EXPECT_EQ(seam::ChooseTrayMenuItem(icono_modem_barra_tareas, 3), 0);
  EXPECT_LT(ComWrt(5, &byte, 1), 0);
  // Cleared so that no later hang-up targets COM 5.
  ultimo_puerto = 0;
}

}  // namespace
}  // namespace link_test
