// vkt1shots: runs the program's start-up once per language, connects it to a
// simulator, opens the live values screen and grabs the main panel, the live
// values panel and the About panel into PNG files.
//
//   vkt1shots OUT_DIR TCP_PORT [IP]
//
// TCP_PORT 502 speaks Modbus/TCP, any other port RTU over TCP.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/enlace.h"
#include "app/inicio.h"
#include "app/paneles.h"
#include "app/pantallas.h"
#include "app/idioma.h"
#include "link/modbus.h"
#include "platform/registry.h"
#include "platform/seam.h"
#include "platform/ui.h"
#include "tools/shots/sonda.h"

namespace {

constexpr const char* kCodigos[] = {"es", "en", "de", "pt", "it"};

bool Capturar(int panel, const std::string& ruta) {
  const bool ok = seam::GrabPanel(panel, ruta);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", ruta.c_str());
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vkt1shots OUT_DIR TCP_PORT [IP]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int puerto = std::atoi(argv[2]);
  const std::string ip = argc > 3 ? argv[3] : "127.0.0.1";

  seam::SetAutoAnswer(true);
  InitRunTime(nullptr, argv, 0);
  int fallos = 0;
  for (int n = 1; n <= 5; ++n) {
    WT_RegWriteString(WT_KEY_HKLM, kClaveIdioma, kValorIdioma, std::to_string(n).c_str());
    const std::string sufijo = std::string("_") + kCodigos[n - 1] + ".png";
    sonda::Sonda sonda([&] {
      const int p = panel_principal;
      SetCtrlVal(p, PRINCIPAL_PUERTO, kPuertoTCP);
      SetCtrlVal(p, PRINCIPAL_IP, ip.c_str());
      SetCtrlVal(p, PRINCIPAL_TCP_PUERTO, puerto);
      seam::SetValueAndCommit(p, PRINCIPAL_ENLACE, 1);
      seam::RunFor(0.2);
      if (resultado_apertura < 0) {
        std::fprintf(stderr, "cannot connect to %s:%d\n", ip.c_str(), puerto);
        ++fallos;
      }
      if (!Capturar(p, dir + "/main" + sufijo)) ++fallos;

      seam::Commit(p, PRINCIPAL_TOMA_DATOS);
      seam::RunFor(3.5);
      if (!Capturar(panel_toma_datos, dir + "/live" + sufijo)) ++fallos;
      seam::Commit(panel_toma_datos, TOMA_DATOS_CERRAR);

      seam::ChooseMenuItem(p, MENU_INFORMACION_ACERCA_DE);
      seam::RunFor(0.2);
      const int acerca = seam::TopPanel();
      if (!Capturar(acerca, dir + "/about" + sufijo)) ++fallos;
      seam::PressCloseBox(acerca);
      seam::Commit(p, PRINCIPAL_SALIR);
    });
    if (VKT1_Main(argc, argv) != 0 || !sonda.Corrio() || sonda.Guardia()) {
      std::fprintf(stderr, "language %d: the program did not run through\n", n);
      ++fallos;
    }
  }
  return fallos == 0 ? 0 : 1;
}
