// Shared by the application tests: a registry store and a language file of the
// test's own, the run time started, and a simulator on loopback.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/enlace.h"
#include "app/etiquetas.h"
#include "app/idioma.h"
#include "app/inicio.h"
#include "app/paneles.h"
#include "app/pantallas.h"
#include "link/modbus.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/seam.h"
#include "platform/ui.h"
#include "tests/support/temp_store.h"
#include "tools/sim/simulator.h"

namespace apptest {

namespace fs = std::filesystem;

constexpr const char* kIp = "127.0.0.1";
constexpr int kUltimaEntrada = 430;

// Entry i of language n in the marked file: "L<n>E<i>".
inline std::string Marca(int idioma, int entrada) {
  return "L" + std::to_string(idioma) + "E" + std::to_string(entrada);
}

// A language file with `secciones` sections whose texts name their language and entry.
inline void EscribirIdiomas(const fs::path& dir, int secciones) {
  fs::create_directories(dir);
  std::ofstream f(dir / "language.ini", std::ios::trunc);
  for (int n = 1; n <= secciones; ++n) {
    f << "[Lang" << n << "]\n";
    for (int i = 0; i <= kUltimaEntrada; ++i) {
      char clave[16];
      std::snprintf(clave, sizeof clave, "%04d", i);
      f << clave << " = " << Marca(n, i) << "\n";
    }
  }
}

inline std::string LeerRegistro(const char* key, const char* value) {
  char texto[300] = "";
  WT_RegReadString(WT_KEY_HKLM, key, value, texto, sizeof texto, nullptr);
  return texto;
}

inline const seam::PopupRecord* UltimoMensaje() {
  static seam::PopupRecord ultimo;
  auto popups = seam::Popups();
  for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
    if (it->kind == seam::PopupKind::Message) {
      ultimo = *it;
      return &ultimo;
    }
  }
  return nullptr;
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockScale(0.01);
    seam::Reset();
    seam::ClearPopups();
    seam::SetAutoAnswer(true);
    ASSERT_EQ(InitRunTime(nullptr, nullptr, 0), 1);
    basePaneles = seam::LivePanelCount();

    EscribirIdiomas(dir / "lang", 5);
    Ondu_FijarDirectorioIdioma((dir / "lang").c_str());
    WT_RegWriteString(WT_KEY_HKLM, kClaveIdioma, kValorIdioma, "2");

    // The link settings as at the program's start.
    Puerto = Velocidad = Modo = Bits = Paridad = Stops = 0;
    Identidad = 0;
    IP[0] = '\0';
    TCP_Puerto = 0;
    resultado_apertura = 0;
    panel_anterior = panel_toma_datos = 0;
  }

  void TearDown() override {
    Ondu_Cerrar_Puerto(Puerto);
    if (principal > 0) DiscardPanel(principal);
    if (panel_toma_datos > 0) DiscardPanel(panel_toma_datos);
    panel_toma_datos = 0;
    sim.Stop();
    Ondu_FijarDirectorioIdioma(nullptr);
  }

  // The main panel as start-up leaves it, labelled from section `idioma` of the marked file.
  void AbrirPrincipal(int idioma = 2) {
    VKT1_Registrar_Callbacks();
    TablaIdioma* tabla = nullptr;
    ASSERT_EQ(Ondu_ConstruirTablaIdioma(Ondu_RutaFicheroIdioma().c_str(), idioma, &tabla), 1);
    etiqueta = tabla;
    principal = LoadPanel(0, kFicheroPaneles, PANEL_PRINCIPAL);
    ASSERT_GT(principal, 0) << UIGetLastError();
    VKT1_Poner_Etiquetas_PRINCIPAL(principal, etiqueta);
    DisplayPanel(principal);
  }

  // Sets the TCP link controls and turns the link switch on.
  void ConectarTcp(int tcpPort, const char* ip = kIp, int identidad = 1) {
    SetCtrlVal(principal, PRINCIPAL_PUERTO, kPuertoTCP);
    SetCtrlVal(principal, PRINCIPAL_IP, ip);
    SetCtrlVal(principal, PRINCIPAL_TCP_PUERTO, tcpPort);
    SetCtrlVal(principal, PRINCIPAL_IDENTIDAD, identidad);
    ASSERT_EQ(seam::SetValueAndCommit(principal, PRINCIPAL_ENLACE, 1), 0);
  }

  // A simulator serving RTU over TCP on a free loopback port.
  int SimuladorTcp() {
    sim.LoadVkt1Image();
    sim.SetLiveVariation(false);
    const int port = sim.StartTcp(kIp, 0, false);
    EXPECT_GT(port, 0);
    return port;
  }

  // Runs the event loop until the simulator has logged `n` requests, for at most
  // `realSeconds` of real time. A tick that started has ended when this returns.
  bool CorrerHastaPeticiones(std::size_t n, double realSeconds = 30.0) {
    const auto fin = std::chrono::steady_clock::now() +
                     std::chrono::duration<double>(realSeconds);
    while (sim.Log().size() < n) {
      if (std::chrono::steady_clock::now() > fin) return false;
      seam::RunFor(0.5);
    }
    return true;
  }

  // The store's folder holds the language folder too.
  testsupport::TempRegistry store_{"vkt1_app"};
  const fs::path dir{store_.dir().path()};
  sim::Simulator sim;
  int principal = 0;
  int basePaneles = 0;
};

}  // namespace apptest
