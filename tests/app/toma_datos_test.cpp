// The live values screen against the simulator, and the screen pattern's failed load.
#include "app/toma_datos.h"

#include "app_fixture.h"

namespace apptest {
namespace {

// Distinct values, exact in single precision, one per element.
float Valor(int elemento, float base) { return base + 1.25f * static_cast<float>(elemento); }

class TomaDatosTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AbrirPrincipal();
    tcpPort = SimuladorTcp();
  }

  void CargarValores(float base) {
    for (int i = 0; i < 30; ++i) sim.SetInputFloat(6 + 2 * i, Valor(i, base));
  }

  // Every control shows the value of its element.
  void EsperaValores(float base) {
    for (int i = 0; i < 30; ++i) {
      double v = -1;
      ASSERT_EQ(GetCtrlVal(panel_toma_datos, kControlesTomaDatos[i], &v), 0);
      EXPECT_EQ(v, static_cast<double>(Valor(i, base)))
          << "element " << i << " control " << kControlesTomaDatos[i];
    }
  }

  void Abrir() {
    ASSERT_EQ(seam::Commit(principal, PRINCIPAL_TOMA_DATOS), 0);
    ASSERT_GT(panel_toma_datos, 0);
  }

  void Tick() {
    VKT1_Toma_Datos_Timer(panel_toma_datos, TOMA_DATOS_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0);
  }

  int tcpPort = 0;
};

TEST_F(TomaDatosTest, OpensLabelledOverTheHiddenMainPanelAndShowsEachValueInItsControl) {
  CargarValores(100.0f);
  ConectarTcp(tcpPort);
  Abrir();

  EXPECT_EQ(panel_anterior, principal);
  EXPECT_FALSE(seam::IsPanelVisible(principal));
  EXPECT_TRUE(seam::IsPanelVisible(panel_toma_datos));
  EXPECT_EQ(seam::PanelTitle(panel_toma_datos), Marca(2, 2));
  EXPECT_EQ(seam::ControlText(panel_toma_datos, TOMA_DATOS_TENSION), Marca(2, 12) + " (V)");
  EXPECT_EQ(seam::ControlText(panel_toma_datos, TOMA_DATOS_CORRIENTE), Marca(2, 13) + " (A)");
  EXPECT_EQ(seam::ControlText(panel_toma_datos, TOMA_DATOS_TOTAL), Marca(2, 166));
  EXPECT_TRUE(seam::TimerEnabled(panel_toma_datos, TOMA_DATOS_TIMER));
  double intervalo = 0;
  GetCtrlAttribute(panel_toma_datos, TOMA_DATOS_TIMER, ATTR_INTERVAL, &intervalo);
  EXPECT_EQ(intervalo, 1.0);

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

  CargarValores(500.0f);
  sim.QueueFault(sim::Fault{sim::Fault::Silence});
  Tick();
  EsperaValores(100.0f);
  EXPECT_TRUE(seam::TimerEnabled(panel_toma_datos, TOMA_DATOS_TIMER));

  // The timer brings the next read by itself.
  sim.ClearLog();
  ASSERT_TRUE(CorrerHastaPeticiones(1));
  EsperaValores(500.0f);
}

TEST_F(TomaDatosTest, WithoutAnAnsweringAnalyzerKeepsTheFileValuesAndKeepsAsking) {
  sim.SetSlaveId(2);  // requests to slave 1 get no reply
  ConectarTcp(tcpPort);
  Abrir();
  sim.ClearLog();
  EXPECT_TRUE(CorrerHastaPeticiones(3));
  for (int c : kControlesTomaDatos) {
    double v = -1;
    GetCtrlVal(panel_toma_datos, c, &v);
    EXPECT_EQ(v, 0.0) << "control " << c;
  }
  EXPECT_TRUE(seam::TimerEnabled(panel_toma_datos, TOMA_DATOS_TIMER));
}

TEST_F(TomaDatosTest, ClosingDiscardsThePanelStopsTheTicksAndShowsTheMainPanel) {
  ConectarTcp(tcpPort);
  const int paneles = seam::LivePanelCount();
  Abrir();
  sim.ClearLog();
  ASSERT_TRUE(CorrerHastaPeticiones(1));
  const int cerrado = panel_toma_datos;

  ASSERT_EQ(seam::Commit(cerrado, TOMA_DATOS_CERRAR), 0);
  EXPECT_EQ(seam::LivePanelCount(), paneles);
  EXPECT_TRUE(seam::IsPanelVisible(principal));
  double v = 0;
  EXPECT_LT(GetCtrlVal(cerrado, kControlesTomaDatos[0], &v), 0);

  sim.ClearLog();
  seam::RunFor(3.5);
  EXPECT_TRUE(sim.Log().empty()) << "a tick came after the screen was closed";

  // Opened again it starts from the file's values.
  Abrir();
  GetCtrlVal(panel_toma_datos, kControlesTomaDatos[0], &v);
  EXPECT_EQ(v, 0.0);
}

TEST_F(TomaDatosTest, APanelThatCannotBeLoadedLeavesTheCallerShownAndSaysWhich) {
  int handle = 0;
  int retorno = 0;
  const Pantalla falta = {77, &handle, &retorno, nullptr, 6, 1.0};
  const int paneles = seam::LivePanelCount();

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
