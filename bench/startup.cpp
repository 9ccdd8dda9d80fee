// Start-up and polling cost of the program, against the simulator in a process
// of its own:
//   - start-up: from the process start to the main panel shown with the event
//     loop running (target under 1 s);
//   - CPU while the live values screen polls the simulator (target under 5% of
//     one core over the run, one minute by default);
//   - peak resident memory (target under 150 MB).
//
//   bench_startup [seconds]      (default 60)
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Exit status 0 when every
// target is met, 1 when one is missed, 2 when it cannot run.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/enlace.h"
#include "app/idioma.h"
#include "app/inicio.h"
#include "app/paneles.h"
#include "app/pantallas.h"
#include "app/toma_datos.h"
#include "link/modbus.h"
#include "platform/registry.h"
#include "platform/seam.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "tools/shots/sonda.h"

extern char** environ;

namespace {

using Reloj = std::chrono::steady_clock;
const Reloj::time_point kInicio = Reloj::now();

constexpr double kObjetivoArranque = 1.0;   // seconds
constexpr double kObjetivoCpu = 5.0;        // percent of one core
constexpr double kObjetivoMemoria = 150.0;  // MB

double Segundos(Reloj::time_point desde) {
  return std::chrono::duration<double>(Reloj::now() - desde).count();
}

double CpuSegundos() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double MemoriaPicoMb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;
}

int PuertoLibre() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  socklen_t n = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

bool Escucha(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// The simulator binary beside this one, serving RTU over TCP on `port`.
pid_t ArrancarSimulador(int port) {
  const std::string programa = ProjectDir() + "/vkt1sim";
  const std::string destino = "127.0.0.1:" + std::to_string(port);
  char* args[] = {const_cast<char*>(programa.c_str()), const_cast<char*>("--tcp"),
                  const_cast<char*>(destino.c_str()), nullptr};
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_addopen(&acciones, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int r = posix_spawn(&pid, programa.c_str(), &acciones, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&acciones);
  if (r != 0) return -1;
  for (int i = 0; i < 200 && !Escucha(port); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Escucha(port) ? pid : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  const double segundos = argc > 1 ? std::atof(argv[1]) : 60.0;
  if (segundos <= 0) {
    std::fprintf(stderr, "usage: bench_startup [seconds]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path registro =
      std::filesystem::temp_directory_path() / ("bench_startup_" + std::to_string(getpid()));
  setenv("VKT_REGISTRY_FILE", registro.c_str(), 1);
  platform::RegistryReload();
  WT_RegWriteString(WT_KEY_HKLM, kClaveIdioma, kValorIdioma, "2");

  const int port = PuertoLibre();
  const pid_t simulador = ArrancarSimulador(port);
  if (simulador < 0) {
    std::fprintf(stderr, "bench_startup: cannot start %s/vkt1sim\n", ProjectDir().c_str());
    return 2;
  }

  double arranque = -1, cpu = -1;
  double valor = 0;
  sonda::Sonda sonda(
      [&] {
        arranque = Segundos(kInicio);
        const int p = panel_principal;
        SetCtrlVal(p, PRINCIPAL_PUERTO, kPuertoTCP);
        SetCtrlVal(p, PRINCIPAL_IP, "127.0.0.1");
        SetCtrlVal(p, PRINCIPAL_TCP_PUERTO, port);
        seam::SetValueAndCommit(p, PRINCIPAL_ENLACE, 1);
        seam::Commit(p, PRINCIPAL_TOMA_DATOS);

        const double cpu0 = CpuSegundos();
        const auto t0 = Reloj::now();
        seam::RunFor(segundos);
        cpu = 100.0 * (CpuSegundos() - cpu0) / Segundos(t0);
        GetCtrlVal(panel_toma_datos, kControlesTomaDatos[0], &valor);

        seam::Commit(panel_toma_datos, TOMA_DATOS_CERRAR);
        seam::Commit(p, PRINCIPAL_SALIR);
      },
      0.001);
  const int salida = VKT1_Main(argc, argv);

  kill(simulador, SIGTERM);
  waitpid(simulador, nullptr, 0);
  std::filesystem::remove(registro);

  if (salida != 0 || !sonda.Corrio() || valor == 0) {
    std::fprintf(stderr, "bench_startup: the program did not run through (exit %d, V1 %.1f)\n",
                 salida, valor);
    return 2;
  }
  const double memoria = MemoriaPicoMb();
  const bool ok =
      arranque < kObjetivoArranque && cpu < kObjetivoCpu && memoria < kObjetivoMemoria;
  std::printf("start-up to the main panel: %.3f s (target < %.1f s)\n", arranque,
              kObjetivoArranque);
  std::printf("CPU while polling for %.0f s: %.2f%% of one core (target < %.0f%%)\n", segundos,
              cpu, kObjetivoCpu);
  std::printf("peak resident memory: %.1f MB (target < %.0f MB)\n", memoria, kObjetivoMemoria);
  return ok ? 0 : 1;
}
