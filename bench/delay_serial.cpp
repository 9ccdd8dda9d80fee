// CPU cost of waiting: a 10 s Delay and a 10 s serial read time-out on a quiet
// pty line, in real time. Each should take well under 1% of one core.
//
//   bench_delay_serial [seconds]     (default 10; needs socat)
// Exit status 0 when both waits stay under 1%, 1 when not, 2 when it cannot run.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/serial.h"

namespace {

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return sec(ru.ru_utime) + sec(ru.ru_stime);
}

// Runs `wait`, prints its CPU share of the wall time; true when under 1%.
bool Measure(const char* what, const std::function<void()>& wait) {
  double cpu0 = CpuSeconds();
  auto wall0 = std::chrono::steady_clock::now();
  wait();
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  double cpu = CpuSeconds() - cpu0;
  double share = wall > 0 ? 100.0 * cpu / wall : 0.0;
  std::printf("%-28s wall %7.3f s  cpu %8.5f s  share %7.4f %%  %s\n", what, wall, cpu, share,
              share < 1.0 ? "ok" : "OVER 1%");
  return share < 1.0;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10.0;
  if (argc > 1) seconds = std::strtod(argv[1], nullptr);
  if (!(seconds > 0)) {
    std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
    return 2;
  }
  platform::SetClockScale(1.0);  // real time, whatever VKT_CLOCK_SCALE says

  char dirTemplate[] = "/tmp/vkt-bench-XXXXXX";
  if (!mkdtemp(dirTemplate)) {
    std::perror("mkdtemp");
    return 2;
  }
  const std::string dir = dirTemplate;
  const std::string linkA = dir + "/A", linkB = dir + "/B";
  setenv("VKT_REGISTRY_FILE", (dir + "/registry").c_str(), 1);
  platform::RegistryReload();

  pid_t socat = fork();
  if (socat == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    std::string a = "pty,raw,echo=0,link=" + linkA, b = "pty,raw,echo=0,link=" + linkB;
    execlp("socat", "socat", "-d", "-d", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  auto cleanup = [&] {
    if (socat > 0) {
      kill(socat, SIGTERM);
      waitpid(socat, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  };
  struct stat st {};
  for (int i = 0; i < 1000 && (stat(linkA.c_str(), &st) != 0 || stat(linkB.c_str(), &st) != 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  constexpr int kPort = 1;
  if (WT_RegWriteString(WT_KEY_HKLM, "SOFTWARE\\VKT1 LOAD PROFILE\\Ports", "COM1", linkA.c_str()) != 0 ||
      OpenComConfig(kPort, "", 9600, 0, 8, 1, 512, 512) != 0) {
    std::fprintf(stderr, "cannot open the pty pair (is socat installed?)\n");
    cleanup();
    return 2;
  }

  std::printf("waits of %.1f s at real time\n", seconds);
  bool ok = Measure("Delay", [&] { Delay(seconds); });
  SetComTime(kPort, seconds);
  int got = -1;
  ok = Measure("ComRd time-out, nothing sent", [&] {
         unsigned char buf[16];
         got = ComRd(kPort, buf, sizeof buf);
       }) && ok;
  if (got != 0) std::printf("(the read returned %d, expected 0)\n", got);
  CloseCom(kPort);
  cleanup();
  return ok ? 0 : 1;
}
