// Common set-up of the link tests: a registry store and a working folder of the
// test's own, the scaled clock, a language table, the tray icons, and helpers
// to run code inside the next wait of the user interface.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/idioma.h"
#include "library/link_state.h"
#include "link/errorbox.h"
#include "link/modbus.h"
#include "link/modbus_replies.h"
#include "link/tray_icons.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/seam.h"
#include "platform/system.h"
#include "platform/tcp.h"
#include "platform/tray.h"
#include "platform/ui.h"
#include "tests/support/temp_store.h"

namespace link_test {

// Texts of the table used by the tests (English words, distinct from each other).
inline constexpr const char* kTexto5 = "Exit";
inline constexpr const char* kTexto21 = "Error";
inline constexpr const char* kTexto22 = "COM port error.";
inline constexpr const char* kTexto23 = "Error writing to the port";
inline constexpr const char* kTexto24 = "No response";
inline constexpr const char* kTexto25 = "CRC error";
inline constexpr const char* kTexto224 = "Hang up";

inline TablaIdioma& TablaDePrueba() {
  static TablaIdioma tabla = [] {
    TablaIdioma t;
    t.textos.assign(kMinEntradas, kTextoNoDefinido);
    t.textos[5] = kTexto5;
    t.textos[21] = kTexto21;
    t.textos[22] = kTexto22;
    t.textos[23] = kTexto23;
    t.textos[24] = kTexto24;
    t.textos[25] = kTexto25;
    t.textos[224] = kTexto224;
    return t;
  }();
  return tabla;
}

// Runs `accion` inside the first user-interface wait (event processing) in which
// `listo` holds; a pipe that stays readable brings the event loop back to it.
class EnLaEspera {
 public:
  EnLaEspera(std::function<bool()> listo, std::function<void()> accion)
      : listo_(std::move(listo)), accion_(std::move(accion)) {
    if (::pipe(fds_) != 0) return;
    const char b = 1;
    if (::write(fds_[1], &b, 1) != 1) return;
    id_ = platform::WatchFd(fds_[0], [this] {
      if (hecho_ || !listo_()) return;
      hecho_ = true;
      char c;
      if (::read(fds_[0], &c, 1) < 0) return;
      platform::UnwatchFd(id_);
      id_ = -1;
      accion_();
    });
  }
  ~EnLaEspera() {
    platform::UnwatchFd(id_);
    if (fds_[0] >= 0) ::close(fds_[0]);
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  EnLaEspera(const EnLaEspera&) = delete;
  EnLaEspera& operator=(const EnLaEspera&) = delete;
  bool armado() const { return id_ >= 0 || hecho_; }
  bool hecho() const { return hecho_; }

 private:
  std::function<bool()> listo_;
  std::function<void()> accion_;
  int fds_[2] = {-1, -1};
  int id_ = -1;
  bool hecho_ = false;
};

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockScale(0.01);
    Ondu_OlvidarGuardaComando();

    // "comm.log" goes to the working folder: one of the test's own.
    directorioPrevio_ = std::filesystem::current_path();
    std::filesystem::current_path(trabajo_.path());

    etiqueta = &TablaDePrueba();
    ONDU_Loggea_errores_comunicacion = 0;
    ONDU_Visualiza_errores_comunicacion = 0;
    modo_cliente_tcpip = 0;
    modem_conectado = 0;
    CalentarInterfaz();
    seam::Reset();
    seam::ClearPopups();
    Ondu_GEN_Presenta_iconos_comunicaciones();
    seam::ClearTrayHistory();
    pases_ = 0;
    Ondu_Fijar_Procesador_Eventos_TCP([this] {
      ++pases_;
      return ProcessTCPEvents();
    });
  }

  void TearDown() override {
    Ondu_Fijar_Procesador_Eventos_TCP(nullptr);
    if (icono_comunicaciones_barra_tareas) WT_RemoveSysTrayIcon(icono_comunicaciones_barra_tareas);
    if (icono_modem_barra_tareas) WT_RemoveSysTrayIcon(icono_modem_barra_tareas);
    icono_comunicaciones_barra_tareas = 0;
    icono_modem_barra_tareas = 0;
    ONDU_Loggea_errores_comunicacion = 0;
    ONDU_Visualiza_errores_comunicacion = 0;
    platform::SetFixedDateTime(0, 0, 0, 0, 0, 0);
    std::filesystem::current_path(directorioPrevio_);
  }

  // The first panel of a process costs the UI's start-up, which the scaled
  // clock would turn into seconds inside a measured wait.
  static void CalentarInterfaz() {
    CajaError caja;
    const int panel = Ondu_Construir_caja_error("", "", &caja);
    if (panel < 0) return;
    InstallPopup(panel);
    ProcessSystemEvents();
    RemovePopup(0);
    DiscardPanel(panel);
    ProcessSystemEvents();
  }

  std::vector<std::string> Semaforo() const {
    return seam::TrayHistory(icono_comunicaciones_barra_tareas);
  }

  // Popups of the timed error box shown since the last clear.
  std::vector<seam::PopupRecord> Cajas() const {
    std::vector<seam::PopupRecord> out;
    for (const auto& p : seam::Popups()) {
      if (p.kind == seam::PopupKind::Panel) out.push_back(p);
    }
    return out;
  }

  std::string LeerLog() const {
    std::string texto;
    platform::ReadTextFileUtf8(trabajo_ / kFicheroLogComunicacion, &texto);
    return texto;
  }

  testsupport::TempRegistry registro_{"vkt_link"};
  testsupport::TempDir trabajo_{"vkt_link_work"};
  std::filesystem::path directorioPrevio_;
  int pases_ = 0;  // passes of the TCP waits
};

// The traffic light's pictures by their letter: "acba" is idle, sending, waiting, idle.
inline std::vector<std::string> Luces(const std::string& letras) {
  std::vector<std::string> out;
  for (char c : letras) out.push_back(std::string("trffc_") + c + ".ico");
  return out;
}

}  // namespace link_test
