// The live values screen against the simulator, and the screen pattern's failed load.
#include "app/toma_datos.h"

#include "app_fixture.h"

namespace apptest {
namespace {

// Distinct values, exact in single precision, one per element.
float Valor(int elemento, float base) { return base + 1.25f * static_cast<float>(elemento); }

// Where the operator reads each live value: the control of panel 19, in element order.
struct Destino {
  // nombre appears only in failure messages; control is a control id on panel_toma_datos.
  const char* nombre;
  int control;
};
// Entry i takes element i's value: CargarValores writes element i at simulator input register 6 +
// 2*i. So entry 0 ("V1") sits in registers 6–7 and entry 29 ("IMEDIA") in 64–65, the 60 registers
// the first test expects in one request.
constexpr Destino kDestinos[30] = {
    {"V1", 7},   {"V2", 8},   {"V3", 12},  {"V12", 2},   {"V23", 3},  {"V31", 4},
    {"IL1", 18}, {"IL2", 17}, {"IL3", 16}, {"IFN", 15},
    {"P1", 44},  {"P2", 37},  {"P3", 30},  {"P123", 25},
    {"Q1", 43},  {"Q2", 36},  {"Q3", 29},  {"Q123", 24},
    {"S1", 42},  {"S2", 35},  {"S3", 28},  {"S123", 23},
    {"PF1", 41}, {"PF2", 34}, {"PF3", 27}, {"PF", 22},
    {"FR", 9},   {"VFMEDIA", 11}, {"VLMEDIA", 10}, {"IMEDIA", 14},
};

// Each case starts with the main panel open and the simulator's TCP port known. Connecting is left
// to each case so that it can set up the simulator first.
class TomaDatosTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AbrirPrincipal();
    tcpPort = SimuladorTcp();
  }

  void CargarValores(float base) {
    // Each float takes two registers, hence the stride of 2. With base 100, element 3 ("V12") is
    // 103.75 in registers 12–13.
    for (int i = 0; i < 30; ++i) sim.SetInputFloat(6 + 2 * i, Valor(i, base));
  }

  // Every control shows the value of its element.
  void EsperaValores(float base) {
    // An ASSERT inside a helper returns only from the helper, so a control that cannot be read
    // ends the scan there. Because Valor is exact in float, the comparison after widening to
    // double can be exact.
    for (int i = 0; i < 30; ++i) {
      const Destino& d = kDestinos[i];
      double v = -1;
      ASSERT_EQ(GetCtrlVal(panel_toma_datos, d.control, &v), 0) << d.nombre;
      EXPECT_EQ(v, static_cast<double>(Valor(i, base)))
          << d.nombre << " (element " << i << ") in control " << d.control;
    }
  }

  void Abrir() {
    // Pressing the main panel's data button must leave a live handle in panel_toma_datos.
    ASSERT_EQ(seam::Commit(principal, PRINCIPAL_TOMA_DATOS), 0);
    ASSERT_GT(panel_toma_datos, 0);
  }

  void Tick() {
    // Calls the timer callback directly with a tick event, so a read happens at once instead of
    // after the one-second interval.
    VKT1_Toma_Datos_Timer(panel_toma_datos, TOMA_DATOS_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
  }

  int tcpPort = 0;
};

TEST_F(TomaDatosTest, OpensLabelledOverTheHiddenMainPanelAndShowsEachValueInItsControl) {
  // Values are loaded before connecting, so the very first read already returns them.
  CargarValores(100.0f);
  ConectarTcp(tcpPort);
  Abrir();

  // panel_anterior records the panel hidden by the screen, which closing must show again.
  EXPECT_EQ(panel_anterior, principal);
  EXPECT_FALSE(seam::IsPanelVisible(principal));
  EXPECT_TRUE(seam::IsPanelVisible(panel_toma_datos));
  EXPECT_EQ(seam::PanelTitle(panel_toma_datos), Marca(2, 2));
  EXPECT_EQ(seam::ControlText(panel_toma_datos, TOMA_DATOS_TENSION), Marca(2, 12) + " (V)");
  EXPECT_EQ(seam::ControlText(panel_toma_datos, TOMA_DATOS_CORRIENTE), Marca(2, 13) + " (A)");
  EXPECT_EQ(seam::ControlText(panel_toma_datos, TOMA_DATOS_TOTAL), Marca(2, 166));
  EXPECT_EQ(seam::ControlLabel(panel_toma_datos, TOMA_DATOS_CERRAR), Marca(2, 5));
  EXPECT_TRUE(seam::TimerEnabled(panel_toma_datos, TOMA_DATOS_TIMER));
  double intervalo = 0;
  GetCtrlAttribute(panel_toma_datos, TOMA_DATOS_TIMER, ATTR_INTERVAL, &intervalo);
  EXPECT_EQ(intervalo, 1.0);

  // The log is cleared so that log[0] is the first request after opening. Function 4 from register
  // 6 with a count of 60 covers all 30 two-register values in one request.
  sim.ClearLog();
  ASSERT_TRUE(CorrerHastaPeticiones(1));
  const auto log = sim.Log();
  EXPECT_EQ(log[0].function, 4);
  EXPECT_EQ(log[0].start, 6);
  EXPECT_EQ(log[0].count, 60);
  EsperaValores(100.0f);
  EXPECT_TRUE(seam::TimerEnabled(panel_toma_datos, TOMA_DATOS_TIMER));
}

TEST_F(TomaDatosTest, FailedReadKeepsTheValuesAndTriesAgain) {
  CargarValores(100.0f);
  ConectarTcp(tcpPort);
  Abrir();
  Tick();
  EsperaValores(100.0f);

  // The simulator now holds the 500 values, but the Silence fault drops the reply. The controls
  // must still show the 100 values, and the timer must stay on.
  CargarValores(500.0f);
  sim.QueueFault(sim::Fault{sim::Fault::Silence});
  Tick();
  EsperaValores(100.0f);
  EXPECT_TRUE(seam::TimerEnabled(panel_toma_datos, TOMA_DATOS_TIMER));

  // The timer brings the next read by itself.
  sim.ClearLog();
  // This request comes from the timer, not from Tick. Its 500 values show that the failed read did
  // not stop polling.
  ASSERT_TRUE(CorrerHastaPeticiones(1));
  EsperaValores(500.0f);
}

TEST_F(TomaDatosTest, WithoutAnAnsweringAnalyzerKeepsTheFileValuesAndKeepsAsking) {
  // Three unanswered requests show that polling goes on. Every control then still reads 0.0.
  sim.SetSlaveId(2);  // requests to slave 1 get no reply
  ConectarTcp(tcpPort);
  Abrir();
  sim.ClearLog();
  EXPECT_TRUE(CorrerHastaPeticiones(3));
  for (const Destino& d : kDestinos) {
    double v = -1;
    GetCtrlVal(panel_toma_datos, d.control, &v);
    EXPECT_EQ(v, 0.0) << d.nombre;
  }
  EXPECT_TRUE(seam::TimerEnabled(panel_toma_datos, TOMA_DATOS_TIMER));
}

TEST_F(TomaDatosTest, ClosingDiscardsThePanelStopsTheTicksAndShowsTheMainPanel) {
  ConectarTcp(tcpPort);
  // The count is taken before opening, so returning to it after closing shows the screen's panel
  // was discarded rather than hidden.
  const int paneles = seam::LivePanelCount();
  Abrir();
  sim.ClearLog();
  ASSERT_TRUE(CorrerHastaPeticiones(1));
  const int cerrado = panel_toma_datos;

  ASSERT_EQ(seam::Commit(cerrado, TOMA_DATOS_CERRAR), 0);
  EXPECT_EQ(seam::LivePanelCount(), paneles);
  EXPECT_TRUE(seam::IsPanelVisible(principal));
  double v = 0;
  // A negative result on the old handle shows that the panel no longer exists.
  EXPECT_LT(GetCtrlVal(cerrado, kDestinos[0].control, &v), 0);

  sim.ClearLog();
  // 3.5 s spans three one-second intervals. Any logged request would mean the timer outlived the
  // panel.
  seam::RunFor(3.5);
  EXPECT_TRUE(sim.Log().empty()) << "a tick came after the screen was closed";

  // Opened again it starts from the file's values.
  Abrir();
  GetCtrlVal(panel_toma_datos, kDestinos[0].control, &v);
  EXPECT_EQ(v, 0.0);
}

TEST_F(TomaDatosTest, TheCloseBoxClosesTheScreenLikeItsButton) {
  ConectarTcp(tcpPort);
  const int paneles = seam::LivePanelCount();
  Abrir();
  ASSERT_TRUE(CorrerHastaPeticiones(1));
  // The close box must end the same way as the button: same panel count, main panel shown again,
  // no requests in 2.5 s.
  ASSERT_EQ(seam::PressCloseBox(panel_toma_datos), 0);
  EXPECT_EQ(seam::LivePanelCount(), paneles);
  EXPECT_TRUE(seam::IsPanelVisible(principal));
  sim.ClearLog();
  seam::RunFor(2.5);
  EXPECT_TRUE(sim.Log().empty()) << "a tick came after the screen was closed";
}

TEST_F(TomaDatosTest, APanelThatCannotBeLoadedLeavesTheCallerShownAndSaysWhich) {
  int handle = 0;
  int retorno = 0;
  // Describes panel 77, which the test expects the resource file not to hold.
  const Pantalla falta = {77, &handle, &retorno, nullptr, 6, 1.0};
  const int paneles = seam::LivePanelCount();

  // The failed open must leave the handle at 0, create no panel and report the panel number and
  // file in its message.
  EXPECT_LT(VKT1_Abrir_Pantalla(falta, principal), 0);
  EXPECT_TRUE(seam::IsPanelVisible(principal));
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(seam::LivePanelCount(), paneles);
  const auto* m = UltimoMensaje();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->title, Marca(2, 21));
  EXPECT_NE(m->text.find("Panel 77 of VKT1.uir"), std::string::npos) << m->text;
}

}  // namespace
}  // namespace apptest
