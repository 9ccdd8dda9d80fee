// vkt1sim: a VKT1 analyzer on this machine, for the demo and for manual tests.
//
//   vkt1sim [--tcp ADDR:PORT]... [--modbus-tcp ADDR:PORT]... [--serial] [--com N]
//           [--slave N] [--log]
//
// Without --tcp or --modbus-tcp it serves RTU over TCP on 127.0.0.1:5020 and
// Modbus/TCP on 127.0.0.1:502 (when it may bind there). Runs until SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tools/sim/simulator.h"

namespace {

// Written only by OnSignal and polled by the main loop every 100 ms. A handler may store to a
// volatile sig_atomic_t, and the loop will see the change.
volatile sig_atomic_t g_stop = 0;

// Only raises the flag. Stopping the servers happens on the main thread once the loop sees it.
void OnSignal(int) { g_stop = 1; }

struct Endpoint {
  std::string address;
  int port = 0;
  bool modbusTcp = false;
};

bool ParseEndpoint(const std::string& text, bool modbusTcp, Endpoint* out) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  char* end = nullptr;
  long port = std::strtol(text.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || port < 0 || port > 65535) return false;
  out->address = text.substr(0, colon);
  out->port = static_cast<int>(port);
  out->modbusTcp = modbusTcp;
  return true;
}

void Usage() {
  std::fprintf(stderr,
               "usage: vkt1sim [--tcp ADDR:PORT]... [--modbus-tcp ADDR:PORT]... [--serial]\n"
               "               [--com N] [--slave N] [--log]\n"
               "  --tcp ADDR:PORT         RTU frames over TCP\n"
               "  --modbus-tcp ADDR:PORT  Modbus/TCP (the program uses it on port 502)\n"
               "  --serial                Modbus RTU on a pty pair (socat)\n"
               "  --com N                 with --serial: map COM N to the pty in the registry store\n"
               "  --slave N               slave address (default 1)\n"
               "  --log                   print every request\n"
               "Without --tcp or --modbus-tcp: RTU over TCP on 127.0.0.1:5020 and\n"
               "Modbus/TCP on 127.0.0.1:502.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Endpoint> endpoints;
  bool serial = false, log = false;
  int slave = 1, com = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Returns the argument after a flag and advances i past it, so the loop does not parse the
    // value as a flag. A flag given last exits with status 2.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "vkt1sim: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--tcp" || arg == "--modbus-tcp") {
      Endpoint e;
      if (!ParseEndpoint(value(arg.c_str()), arg == "--modbus-tcp", &e)) {
        std::fprintf(stderr, "vkt1sim: %s wants ADDR:PORT\n", arg.c_str());
        return 2;
      }
      endpoints.push_back(e);
    } else if (arg == "--serial") {
      serial = true;
    } else if (arg == "--com") {
      // atoi yields 0 for non-numeric text, and a COM number of 0 means no mapping is attempted.
      com = std::atoi(value("--com"));
    } else if (arg == "--slave") {
      slave = std::atoi(value("--slave"));
    } else if (arg == "--log") {
      log = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else {
      std::fprintf(stderr, "vkt1sim: unknown argument %s\n", arg.c_str());
      Usage();
      return 2;
    }
  }
  // Checked after parsing, so a non-numeric --slave (read by atoi as 0) is rejected here as well.
  if (slave < 1 || slave > 247) {
    std::fprintf(stderr, "vkt1sim: slave address must be 1 to 247\n");
    return 2;
  }
  // The two defaults apply only when no endpoint was given. Any --tcp or --modbus-tcp replaces
  // both of them.
  bool defaults = endpoints.empty();
  if (defaults) {
    endpoints.push_back({"127.0.0.1", 5020, false});
    endpoints.push_back({"127.0.0.1", 502, true});
  }

  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // With SIGPIPE ignored, writing to a client that has closed its socket returns an error instead
  // of ending the process.
  signal(SIGPIPE, SIG_IGN);

  // Serialises stdout between the request hook, which runs on server threads, and the startup
  // messages printed below.
  std::mutex printMutex;
  sim::Simulator simulator;
  simulator.SetSlaveId(slave);
  simulator.LoadVkt1Image();
  if (log) {
    simulator.SetRequestHook([&printMutex](const sim::LoggedRequest& r) {
      std::lock_guard<std::mutex> lock(printMutex);
      std::printf("%s\n", sim::FormatRequest(r).c_str());
      std::fflush(stdout);
    });
  }

  // Counts the servers that started. A failed endpoint only prints a message, so the others keep
  // serving. If none started, main exits with status 1 instead of idling.
  int listening = 0;
  for (const Endpoint& e : endpoints) {
    int port = simulator.StartTcp(e.address, e.port, e.modbusTcp);
    const char* kind = e.modbusTcp ? "Modbus/TCP" : "RTU over TCP";
    std::lock_guard<std::mutex> lock(printMutex);
    // A negative port means StartTcp failed. The root hint is shown only for a port below 1024
    // when the process is not root.
    if (port < 0) {
      std::printf("%s on %s:%d: cannot listen there%s\n", kind, e.address.c_str(), e.port,
                  e.port < 1024 && geteuid() != 0 ? " (a port below 1024 needs root)" : "");
    } else {
      std::printf("%s on %s:%d\n", kind, e.address.c_str(), port);
      ++listening;
    }
  }
  if (serial) {
    std::string device = simulator.StartSerial();
    std::lock_guard<std::mutex> lock(printMutex);
    if (device.empty()) {
      std::printf("Modbus RTU: cannot start socat\n");
    } else {
      ++listening;
      std::printf("Modbus RTU (slave %d) on %s\n", slave, device.c_str());
      // The registry is written only when --com was given. If it was not given, or the write
      // fails, the manual mapping instructions are printed instead.
      if (com > 0 && simulator.MapComPort(com)) {
        std::printf("COM%d is mapped to it\n", com);
      } else {
        std::printf("map a COM port to it: registry store HKLM \"SOFTWARE\\VKT1 LOAD PROFILE\\Ports\","
                    " value \"COMn\" = %s (or run with --com n)\n",
                    device.c_str());
      }
    }
  }
  std::fflush(stdout);
  if (listening == 0) return 1;

  while (!g_stop) usleep(100000);
  // Ends every server, socat included, before main returns.
  simulator.Stop();
  return 0;
}
