// Benchmark of the transaction engine against the simulator on loopback: 200
// reads of 60 input registers on each path. Prints, per path, the mean time of
// a transaction, its overhead beyond the fixed pauses (0.30 s on port 502,
// 0.15 s otherwise) and the 10 ms poll step, and the engine thread's CPU time
// per transaction.
//
// Usage: bench_link_bench [reads]   (VKT_CLOCK_SCALE scales the fixed pauses)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "link/modbus.h"
#include "link/tray_icons.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "tools/sim/simulator.h"

namespace {

constexpr int kCom = 7;
constexpr const char* kIp502 = "127.0.0.29";

double CpuDelHilo() {
  rusage uso{};
  getrusage(RUSAGE_THREAD, &uso);
  return uso.ru_utime.tv_sec + uso.ru_utime.tv_usec / 1e6 + uso.ru_stime.tv_sec +
         uso.ru_stime.tv_usec / 1e6;
}

struct Resultado {
  const char* via;
  int correctas = 0;
  double media = 0;      // real seconds per transaction
  double fijo = 0;       // real seconds the engine must wait
  double cpu = 0;        // CPU seconds of this thread per transaction
};

Resultado Medir(const char* via, int puerto, int tcpPort, const char* ip, double fijo,
                int lecturas) {
  Resultado r;
  r.via = via;
  r.fijo = fijo * platform::ClockScale();
  unsigned char peticion[8];
  unsigned char respuesta[kTamRespuesta];
  // One transaction first, outside the measure (connection set-up, first frame).
  Ondu_Comando_Lectura(1, 4, 6, 60, peticion);
  Ondu_Transmitir_Modbus(puerto, peticion, 6, respuesta, 120, 0, "", tcpPort, ip);

  const double cpu0 = CpuDelHilo();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < lecturas; ++i) {
    Ondu_Comando_Lectura(1, 4, 6, 60, peticion);
    if (Ondu_Transmitir_Modbus(puerto, peticion, 6, respuesta, 120, 0, "", tcpPort, ip) == 1)
      ++r.correctas;
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.media = total / lecturas;
  r.cpu = (CpuDelHilo() - cpu0) / lecturas;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int lecturas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const auto registro = std::filesystem::temp_directory_path() /
                        ("vkt_link_bench_" + std::to_string(getpid()) + ".reg");
  setenv("VKT_REGISTRY_FILE", registro.c_str(), 1);
  platform::RegistryReload();

  Ondu_GEN_Presenta_iconos_comunicaciones();
  sim::Simulator simulador;
  simulador.LoadVkt1Image();

  std::vector<Resultado> resultados;

  if (simulador.StartSerial().empty() || !simulador.MapComPort(kCom) ||
      Ondu_Abrir_Puerto(kCom, 115200, 8, 0, 1, 0, "") < 0) {
    std::fprintf(stderr, "serial: the simulator's line could not be opened\n");
  } else {
    resultados.push_back(Medir("serial RTU", kCom, 0, "", 0.15, lecturas));
    Ondu_Cerrar_Puerto(kCom);
  }

  if (simulador.StartTcp(kIp502, 502, true) != 502 ||
      Ondu_Abrir_Puerto(kPuertoTCP, 0, 0, 0, 0, 502, kIp502) < 0) {
    std::fprintf(stderr, "Modbus/TCP: no server on %s:502 (needs root)\n", kIp502);
  } else {
    resultados.push_back(Medir("Modbus/TCP 502", kPuertoTCP, 502, kIp502, 0.30 + 0.01, lecturas));
    Ondu_Cerrar_Puerto(kPuertoTCP);
  }

  const int rtuTcp = simulador.StartTcp("127.0.0.1", 0, false);
  if (rtuTcp <= 0 || Ondu_Abrir_Puerto(kPuertoTCP, 0, 0, 0, 0,
                                       static_cast<unsigned short>(rtuTcp), "127.0.0.1") < 0) {
    std::fprintf(stderr, "RTU over TCP: no server\n");
  } else {
    resultados.push_back(
        Medir("RTU over TCP", kPuertoTCP, rtuTcp, "127.0.0.1", 0.15 + 0.01, lecturas));
    Ondu_Cerrar_Puerto(kPuertoTCP);
  }
  simulador.Stop();
  std::filesystem::remove(registro);

  std::printf("%d reads of 60 input registers per path (clock scale %g)\n", lecturas,
              platform::ClockScale());
  std::printf("%-16s %8s %12s %12s %14s %12s\n", "path", "good", "mean ms", "fixed ms",
              "overhead ms", "CPU ms");
  bool bien = true;
  for (const Resultado& r : resultados) {
    const double sobre = (r.media - r.fijo) * 1000;
    std::printf("%-16s %8d %12.3f %12.3f %14.3f %12.3f\n", r.via, r.correctas, r.media * 1000,
                r.fijo * 1000, sobre, r.cpu * 1000);
    bien = bien && r.correctas == lecturas;
  }
  std::printf("targets: overhead under 2 ms, CPU under 1 ms per transaction\n");
  return bien && resultados.size() == 3 ? 0 : 1;
}
