// Start-up and shut-down: the main panel, its texts, the tray icons, the ways out.
#include <algorithm>
#include <array>
#include <string>

#include "app_fixture.h"
#include "link/tray_icons.h"
#include "link/vkt1.h"
#include "tools/shots/sonda.h"

namespace apptest {
namespace {

// The arguments are kept in mutable storage because VKT1_Main takes char**. The list is
// null-terminated like a real argv.
char kNombre[] = "vkt1";
char* kArgv[] = {kNombre, nullptr};

int Arrancar() { return VKT1_Main(1, kArgv); }

using InicioTest = AppTest;

// With no language.ini, start-up shows a file-not-found message and returns -1. The test treats
// the probe never running as proof the event loop never started.
TEST_F(InicioTest, WithoutLanguageFileEndsWithMinusOneBeforeAnyPanelShows) {
  const fs::path vacio = dir / "empty";
  fs::create_directories(vacio);
  Ondu_FijarDirectorioIdioma(vacio.c_str());

  sonda::Sonda sonda([] {});
  ASSERT_TRUE(sonda.Valida());
  EXPECT_EQ(Arrancar(), -1);

  EXPECT_FALSE(sonda.Corrio()) << "the event loop ran";
  EXPECT_TRUE(seam::VisiblePanels().empty());
  EXPECT_TRUE(seam::TrayIcons().empty());
  const auto* m = UltimoMensaje();
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->text.find("File not found : " + (vacio / "language.ini").string()),
            std::string::npos)
      << m->text;
  // The process would end here; the panel that was loaded is hidden.
  EXPECT_GT(panel_principal, 0);
  EXPECT_FALSE(seam::IsPanelVisible(panel_principal));
  DiscardPanel(panel_principal);
}

// The probe runs inside the event loop, checks the labelled panel and both tray icons, then
// presses the close box so VKT1_Main returns 0.
TEST_F(InicioTest, ShowsTheLabelledMainPanelWithBothTrayIcons) {
  struct Fila {
    int control;
    int entrada;
  };
  constexpr std::array<Fila, 9> kEtiquetas = {{{PRINCIPAL_PUERTO, 17},
                                               {PRINCIPAL_IDENTIDAD, 7},
                                               {PRINCIPAL_IP, 280},
                                               {PRINCIPAL_TCP_PUERTO, 393},
                                               {PRINCIPAL_VELOCIDAD, 225},
                                               {PRINCIPAL_MODO, 406},
                                               {PRINCIPAL_ENLACE, 300},
                                               {PRINCIPAL_TOMA_DATOS, 2},
                                               {PRINCIPAL_SALIR, 5}}};
  bool visto = false;
  sonda::Sonda sonda([&] {
    visto = true;
    const int p = panel_principal;
    EXPECT_EQ(seam::VisiblePanels(), std::vector<int>{p});
    for (const Fila& f : kEtiquetas) {
      EXPECT_EQ(seam::ControlLabel(p, f.control), Marca(2, f.entrada)) << "control " << f.control;
    }
    EXPECT_EQ(seam::MenuItemName(p, MENU_IDIOMA), Marca(2, 341));
    EXPECT_EQ(seam::MenuItemName(p, MENU_INFORMACION), Marca(2, 18));
    int enlace = -1;
    GetCtrlVal(p, PRINCIPAL_ENLACE, &enlace);
    EXPECT_EQ(enlace, 0);

    const auto iconos = seam::TrayIcons();
    ASSERT_EQ(iconos.size(), 2u);
    // Finds a tray icon by handle, giving end() when none matches.
    auto icono = [&](int handle) {
      return std::find_if(iconos.begin(), iconos.end(),
                          [&](const seam::TrayIconState& s) { return s.handle == handle; });
    };
    ASSERT_NE(icono(icono_comunicaciones_barra_tareas), iconos.end());
    ASSERT_NE(icono(icono_modem_barra_tareas), iconos.end());
    EXPECT_EQ(fs::path(icono(icono_comunicaciones_barra_tareas)->iconFile).filename(),
              "trffc_a.ico");
    EXPECT_EQ(icono(icono_modem_barra_tareas)->toolTip, "VKT1 LOAD PROFILE");
    seam::PressCloseBox(p);
  });
  EXPECT_EQ(Arrancar(), 0);
  EXPECT_TRUE(visto);
  // The test treats a false Guardia as the close box having ended the program.
  EXPECT_FALSE(sonda.Guardia()) << "the close box did not end the program";
  EXPECT_TRUE(seam::TrayIcons().empty());
  EXPECT_TRUE(seam::VisiblePanels().empty());
  // Everything the program made is gone; only the probe's own panel stays live.
  EXPECT_EQ(seam::LivePanelCount(), basePaneles + 1) << "only the probe's panel is left";
}

// The close box and the exit button both end with 0 and close the open TCP link.
enum class Salida { CloseBox, ExitButton };

class SalidaTest : public AppTest, public ::testing::WithParamInterface<Salida> {};

// Inside the loop a TCP link is opened and read once before leaving. After VKT1_Main returns, the
// same read must fail without sending anything.
TEST_P(SalidaTest, EndsWithZeroAndClosesTheTcpLink) {
  const int tcpPort = SimuladorTcp();
  int lecturaAbierta = 0;
  sonda::Sonda sonda([&] {
    const int p = panel_principal;
    SetCtrlVal(p, PRINCIPAL_PUERTO, kPuertoTCP);
    SetCtrlVal(p, PRINCIPAL_IP, kIp);
    SetCtrlVal(p, PRINCIPAL_TCP_PUERTO, tcpPort);
    seam::SetValueAndCommit(p, PRINCIPAL_ENLACE, 1);
    DatosInstantaneos d{};
    lecturaAbierta = Ondu_VKT1_LeerDatosInstantaneos(Puerto, Identidad, d, Telefono, TCP_Puerto, IP);
    if (GetParam() == Salida::CloseBox) {
      seam::PressCloseBox(p);
    } else {
      seam::Commit(p, PRINCIPAL_SALIR);
    }
  });
  EXPECT_EQ(Arrancar(), 0);
  EXPECT_FALSE(sonda.Guardia());
  EXPECT_EQ(lecturaAbierta, 1);
  // The port global still names TCP after exit, so the failing read shows the link itself was
  // closed.
  EXPECT_EQ(Puerto, kPuertoTCP);

  sim.ClearLog();
  DatosInstantaneos d{};
  EXPECT_EQ(Ondu_VKT1_LeerDatosInstantaneos(Puerto, Identidad, d, Telefono, TCP_Puerto, IP), -1);
  EXPECT_TRUE(sim.Log().empty()) << "a request went out on a link that should be closed";
}

INSTANTIATE_TEST_SUITE_P(Ways, SalidaTest,
                         ::testing::Values(Salida::CloseBox, Salida::ExitButton),
                         [](const auto& info) {
                           return info.param == Salida::CloseBox ? "CloseBox" : "ExitButton";
                         });

TEST_F(InicioTest, EndingWithoutAnyLinkIsSilent) {
  // The exit button, pressed on the panel on top once the loop runs.
  seam::QueueCommit(0, PRINCIPAL_SALIR);
  EXPECT_EQ(Arrancar(), 0);
  // No scripted answer is left over and no popup was shown.
  EXPECT_EQ(seam::PendingAnswers(), 0);
  EXPECT_TRUE(seam::Popups().empty());
  EXPECT_TRUE(seam::TrayIcons().empty());
}

}  // namespace
}  // namespace apptest
