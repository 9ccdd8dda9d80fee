// The transaction engine against the simulator on each of its three paths:
// result codes, traffic-light states, pauses and poll budgets, messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "tools/sim/simulator.h"

namespace link_test {
namespace {

enum class Via { Serie, ModbusTCP, RtuTCP };

const char* NombreVia(Via v) {
  switch (v) {
    case Via::Serie: return "Serial";
    case Via::ModbusTCP: return "ModbusTcp";
    case Via::RtuTCP: return "RtuOverTcp";
  }
  return "";
}

constexpr int kComPrueba = 3;
constexpr int kInicioA = 6;     // the live values block
constexpr int kInicioB = 200;   // another block of the same size
constexpr int kCuenta = 60;

class Engine : public LinkTest {
 protected:
  void TearDown() override {
    Cerrar();
    sim.Stop();
    LinkTest::TearDown();
  }

  // Starts the simulator for the path (502 on the given loopback address) and opens the link.
  void Arrancar(Via via, const char* ip502 = "127.0.0.20") {
    via_ = via;
    for (int i = 0; i < kCuenta; ++i) {
      sim.SetInput(kInicioA + i, static_cast<uint16_t>(0x1100 + i));
      sim.SetInput(kInicioB + i, static_cast<uint16_t>(0x2200 + i));
    }
    switch (via) {
      case Via::Serie:
        // The line goes through socat, another process: its 2.0 s read time-out
        // gets more real time than the scale of the TCP tests would give it.
        platform::SetClockScale(0.1);
        ASSERT_FALSE(sim.StartSerial().empty());
        ASSERT_TRUE(sim.MapComPort(kComPrueba));
        puerto_ = kComPrueba;
        break;
      case Via::ModbusTCP:
        ip_ = ip502;
        // A port that another program's wildcard listener held a moment ago may come free.
        for (int i = 0; i < 20 && tcpPort_ != 502; ++i) {
          tcpPort_ = sim.StartTcp(ip_, 502, true);
          if (tcpPort_ != 502) ::usleep(100000);
        }
        ASSERT_EQ(tcpPort_, 502) << "cannot listen on " << ip_ << ":502";
        puerto_ = kPuertoTCP;
        break;
      case Via::RtuTCP:
        ip_ = "127.0.0.1";
        tcpPort_ = sim.StartTcp(ip_, 0, false);
        ASSERT_GT(tcpPort_, 0);
        ASSERT_NE(tcpPort_, 502);
        puerto_ = kPuertoTCP;
        break;
    }
    Abrir();
  }

  void Abrir() {
    ASSERT_GE(Ondu_Abrir_Puerto(puerto_, 19200, 8, 0, 1, static_cast<unsigned short>(tcpPort_),
                                ip_.c_str()),
              0);
    abierto_ = true;
  }

  void Cerrar() {
    if (abierto_) Ondu_Cerrar_Puerto(puerto_);
    abierto_ = false;
  }

  // A new connection (or the same serial port) and clean records.
  void Reabrir() {
    if (via_ != Via::Serie) {
      Cerrar();
      Abrir();
    }
    Limpiar();
  }

  void Limpiar() {
    sim.ClearFaults();
    sim.ClearLog();
    seam::ClearTrayHistory();
    seam::ClearPopups();
    pases_ = 0;
  }

  int Transmitir(unsigned char* peticion, int largo, int hint, int showErrors) {
    const double t0 = Timer();
    int r = Ondu_Transmitir_Modbus(puerto_, peticion, largo, respuesta_.data(), hint, showErrors,
                                   "", tcpPort_, ip_.c_str());
    duracion_ = Timer() - t0;
    return r;
  }

  int Leer(int inicio, int showErrors = 0) {
    Ondu_Comando_Lectura(1, 4, inicio, kCuenta, peticion_.data());
    return Transmitir(peticion_.data(), 6, 2 * kCuenta, showErrors);
  }

  // The reply holds the block that starts at `inicio`.
  void EsperaBloque(int inicio, uint16_t base) {
    ASSERT_EQ(respuesta_[0], 1);
    ASSERT_EQ(respuesta_[1], 4);
    ASSERT_EQ(respuesta_[2], 2 * kCuenta);
    for (int i = 0; i < kCuenta; ++i) {
      const int v = (respuesta_[3 + 2 * i] << 8) | respuesta_[4 + 2 * i];
      ASSERT_EQ(v, base + i) << "register " << inicio + i;
    }
  }

  std::string Lugar() const {
    if (via_ == Via::Serie) return "(:" + std::to_string(puerto_) + ")";
    return "(" + ip_ + ":" + std::to_string(tcpPort_) + ")";
  }

  sim::Simulator sim;
  Via via_ = Via::Serie;
  int puerto_ = 0;
  int tcpPort_ = 0;
  std::string ip_;
  bool abierto_ = false;
  std::array<unsigned char, 300> peticion_{};
  std::array<unsigned char, kTamRespuesta> respuesta_{};
  double duracion_ = 0;
};

sim::Fault F(sim::Fault::Kind kind) {
  sim::Fault f;
  f.kind = kind;
  return f;
}
sim::Fault Excepcion(int code) {
  sim::Fault f = F(sim::Fault::Exception);
  f.code = code;
  return f;
}
sim::Fault Corrupto(int index) {
  sim::Fault f = F(sim::Fault::CorruptByte);
  f.index = index;
  return f;
}
sim::Fault Corto(int count) {
  sim::Fault f = F(sim::Fault::Short);
  f.count = count;
  return f;
}
sim::Fault Largo(int count) {
  sim::Fault f = F(sim::Fault::Long);
  f.count = count;
  return f;
}
sim::Fault Partido(int index, double seconds) {
  sim::Fault f = F(sim::Fault::Split);
  f.index = index;
  f.seconds = seconds;
  return f;
}
sim::Fault Retraso(double seconds) {
  sim::Fault f = F(sim::Fault::Delay);
  f.seconds = seconds;
  return f;
}

struct Caso {
  const char* nombre;
  sim::Fault falla;
  int veces;           // transactions of the simulator that get the fault
  int resultado;
  const char* luces;   // traffic-light pictures, in order
  double minimo;       // program seconds at least
  int peticiones;      // requests the simulator saw
  int pases;           // passes of the TCP wait; -1: not checked
};

std::vector<Caso> Casos(Via via) {
  using K = sim::Fault;
  switch (via) {
    case Via::Serie:
      return {
          {"reply", {}, 0, 1, "acba", 0.15, 1, -1},
          // Three attempts, each a 2.0 s read time-out and a flash, then the final flash.
          {"silence", F(K::Silence), 3, -1, "acbdacbdacbdada", 3 * 2.15 + 0.15, 3, -1},
          // An exception reply is told after the read time-out, without a CRC error.
          {"exception", Excepcion(2), 1, -3, "acbda", 2.15, 1, -1},
          {"corrupted byte", Corrupto(5), 1, -2, "acbda", 0.15, 1, -1},
          {"short reply", Corto(3), 1, -2, "acbda", 2.15, 1, -1},
          {"surplus bytes stay unread", Largo(4), 1, 1, "acba", 0.15, 1, -1},
          {"reply in two parts", Partido(3, 0.5), 1, 1, "acba", 0.65, 1, -1},
      };
    case Via::ModbusTCP:
      return {
          {"reply", {}, 0, 1, "acba", 0.30, 1, -1},
          {"silence", F(K::Silence), 1, -4, "acbda", 0.15 + 10.0 + 0.15, 1, 1000},
          {"exception", Excepcion(2), 1, -3, "acbda", 0.30, 1, -1},
          {"disconnect", F(K::Disconnect), 1, -5, "acbda", 0.30, 1, -1},
          {"function byte corrupted", Corrupto(7), 1, -2, "acbda", 0.30, 1, -1},
          {"byte count corrupted", Corrupto(8), 1, -2, "acbda", 0.30, 1, -1},
          {"short reply", Corto(2), 1, -2, "acbda", 10.3, 1, 1000},
          {"surplus bytes", Largo(4), 1, 1, "acba", 0.30, 1, -1},
          // The pause after the write runs while the analyzer answers.
          {"split in the header", Partido(4, 0.5), 1, 1, "acba", 0.65, 1, -1},
          {"split in the data", Partido(40, 0.5), 1, 1, "acba", 0.65, 1, -1},
          {"delayed reply", Retraso(2.0), 1, 1, "acba", 2.15, 1, -1},
      };
    case Via::RtuTCP:
      return {
          {"reply", {}, 0, 1, "acba", 0.15, 1, -1},
          {"silence", F(K::Silence), 1, -4, "acbda", 15.0 + 0.15, 1, 1500},
          {"exception", Excepcion(2), 1, -3, "acbda", 0.15, 1, -1},
          {"disconnect", F(K::Disconnect), 1, -5, "acbda", 0.15, 1, -1},
          // The CRC is tested on this path too.
          {"CRC byte corrupted", Corrupto(2 * kCuenta + 4), 1, -2, "acbda", 0.15, 1, -1},
          {"data byte corrupted", Corrupto(50), 1, -2, "acbda", 0.15, 1, -1},
          {"short reply", Corto(2), 1, -2, "acbda", 15.15, 1, 1500},
          {"surplus bytes", Largo(3), 1, 1, "acba", 0.15, 1, -1},
          {"split after the function", Partido(2, 0.5), 1, 1, "acba", 0.65, 1, -1},
          {"split in the data", Partido(60, 0.5), 1, 1, "acba", 0.65, 1, -1},
      };
  }
  return {};
}

class EnginePath : public Engine, public ::testing::WithParamInterface<Via> {};

TEST_P(EnginePath, ResultCodesTrayStatesAndTiming) {
  Arrancar(GetParam());
  for (const Caso& c : Casos(GetParam())) {
    SCOPED_TRACE(c.nombre);
    Reabrir();
    for (int i = 0; i < c.veces; ++i) sim.QueueFault(c.falla);
    const int r = Leer(kInicioA);
    EXPECT_EQ(r, c.resultado);
    EXPECT_EQ(Semaforo(), Luces(c.luces));
    EXPECT_GE(duracion_, c.minimo);
    EXPECT_EQ(static_cast<int>(sim.Log().size()), c.peticiones);
    if (c.pases >= 0) {
      EXPECT_EQ(pases_, c.pases);
    }
    if (r == 1) EsperaBloque(kInicioA, 0x1100);
    // Silent reads show nothing.
    EXPECT_TRUE(Cajas().empty());

    // Whatever happened, the next transaction on a new link is clean.
    Reabrir();
    EXPECT_EQ(Leer(kInicioB), 1);
    EsperaBloque(kInicioB, 0x2200);
  }
}

// Replies of the other functions: 16 and 5 are 8 bytes, 14 the hint (10), 20 hint + 7.
TEST_P(EnginePath, ReplyLengthsOfWritesCommandsAndFileRecords) {
  Arrancar(GetParam(), "127.0.0.21");
  Limpiar();

  const unsigned char datos[6] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  int largo = 6;
  Ondu_Comando_16(1, 496, 3, datos, peticion_.data(), &largo);
  EXPECT_EQ(Transmitir(peticion_.data(), largo, 8, 1), 1);
  EXPECT_EQ(sim.Holding(496), 0x1234);
  EXPECT_EQ(sim.Holding(498), 0x9ABC);

  Ondu_Comando_0x5(1, 1, 0xFF00, peticion_.data());
  EXPECT_EQ(Transmitir(peticion_.data(), 6, 8, 1), 1);
  EXPECT_TRUE(sim.Coil(1));

  sim.SetPassword(0x2468);
  Ondu_Comando_0x0E(1, 0x2468, 5, peticion_.data());
  EXPECT_EQ(Transmitir(peticion_.data(), 8, 10, 1), 1);
  // A wrong password is refused with an exception.
  Ondu_Comando_0x0E(1, 0x2469, 5, peticion_.data());
  EXPECT_EQ(Transmitir(peticion_.data(), 8, 10, 0), -3);

  std::vector<uint8_t> registro(76);
  for (std::size_t i = 0; i < registro.size(); ++i) registro[i] = static_cast<uint8_t>(i * 3);
  sim.SetFileMode(sim::FileMode::History);
  sim.SetHistoryRecords({registro, registro});
  Ondu_Comando_0x14(1, 1, 38, peticion_.data());
  ASSERT_EQ(Transmitir(peticion_.data(), 10, 76, 1), 1);
  EXPECT_EQ(std::vector<uint8_t>(respuesta_.begin() + 5, respuesta_.begin() + 5 + 76), registro);

  EXPECT_EQ(static_cast<int>(sim.Log().size()), 5);
  EXPECT_TRUE(Cajas().empty());  // the refused command was silent; the rest succeeded
}

// Messages with showErrors: their texts, and which failures have none.
TEST_P(EnginePath, MessagesOfFailures) {
  Arrancar(GetParam(), "127.0.0.22");
  ONDU_Visualiza_errores_comunicacion = 1;
  ONDU_Loggea_errores_comunicacion = 1;
  const std::string titulo = std::string(kTexto21) + " - " + titulo_aplicacion;

  struct Mensaje {
    const char* nombre;
    sim::Fault falla;
    int veces;
    int resultado;
    const char* texto;  // null: no message
  };
  std::vector<Mensaje> casos;
  switch (GetParam()) {
    case Via::Serie:
      casos = {{"no reply", F(sim::Fault::Silence), 3, -1, kTexto24},
               {"exception", Excepcion(2), 1, -3, kTexto21},
               {"CRC", Corrupto(9), 1, -2, kTexto25}};
      break;
    case Via::ModbusTCP:
      casos = {{"exception", Excepcion(2), 1, -3, kTexto21},
               {"time-out", F(sim::Fault::Silence), 1, -4, nullptr},
               {"disconnect", F(sim::Fault::Disconnect), 1, -5, nullptr}};
      break;
    case Via::RtuTCP:
      casos = {{"exception", Excepcion(2), 1, -3, kTexto21},
               {"CRC", Corrupto(9), 1, -2, kTexto25},
               {"time-out", F(sim::Fault::Silence), 1, -4, nullptr},
               {"disconnect", F(sim::Fault::Disconnect), 1, -5, nullptr}};
      break;
  }
  std::string lineas;
  for (const Mensaje& c : casos) {
    SCOPED_TRACE(c.nombre);
    Reabrir();
    for (int i = 0; i < c.veces; ++i) sim.QueueFault(c.falla);
    EXPECT_EQ(Leer(kInicioA, 1), c.resultado);
    auto cajas = Cajas();
    if (!c.texto) {
      EXPECT_TRUE(cajas.empty());
      continue;
    }
    // One message, however many attempts: the text, a line feed and the place.
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].title, titulo);
    const std::string mensaje = std::string(c.texto) + "\n" + Lugar();
    EXPECT_NE(cajas[0].text.find(mensaje), std::string::npos) << cajas[0].text;
    if (c.texto != kTexto21) lineas += std::string(c.texto) + " " + Lugar() + "\n";
  }
  // The communication errors (not the exception) went to the log, one line each.
  std::string log = LeerLog();
  std::string sinFechas;
  for (std::size_t pos = 0; pos < log.size();) {
    std::size_t fin = log.find('\n', pos);
    ASSERT_NE(fin, std::string::npos);
    ASSERT_GT(fin - pos, 20u);
    sinFechas += log.substr(pos + 20, fin + 1 - pos - 20);  // after "DD-MM-YYYY HH:MM:SS "
    pos = fin + 1;
  }
  EXPECT_EQ(sinFechas, lineas);
}

INSTANTIATE_TEST_SUITE_P(Paths, EnginePath,
                         ::testing::Values(Via::Serie, Via::ModbusTCP, Via::RtuTCP),
                         [](const auto& info) { return std::string(NombreVia(info.param)); });

TEST_F(Engine, EmptyIpTextReturnsAtOnceWithoutTraffic) {
  Arrancar(Via::RtuTCP);
  Limpiar();
  ONDU_Visualiza_errores_comunicacion = 1;
  platform::SetClockScale(1.0);  // nothing waits: real time shows that no pause was made
  for (const char* ip : {"", static_cast<const char*>(nullptr)}) {
    Ondu_Comando_Lectura(1, 4, kInicioA, kCuenta, peticion_.data());
    const double t0 = Timer();
    EXPECT_EQ(Ondu_Transmitir_Modbus(kPuertoTCP, peticion_.data(), 6, respuesta_.data(), 0, 1, "",
                                     tcpPort_, ip),
              -3);
    EXPECT_LT(Timer() - t0, 0.15);
  }
  EXPECT_EQ(Semaforo(), Luces("aa"));
  EXPECT_TRUE(seam::Popups().empty());
  EXPECT_TRUE(sim.Log().empty());
}

TEST_F(Engine, SerialWriteFailureCountsAsAttempts) {
  Arrancar(Via::Serie);
  Cerrar();  // nothing can be written to a closed port
  Limpiar();
  ONDU_Visualiza_errores_comunicacion = 1;
  EXPECT_EQ(Leer(kInicioA, 1), -1);
  EXPECT_EQ(Semaforo(), Luces("acdacdacdada"));
  auto cajas = Cajas();
  ASSERT_EQ(cajas.size(), 1u);
  EXPECT_NE(cajas[0].text.find(std::string(kTexto24) + "\n(:3)"), std::string::npos);
}

class EngineTcp : public Engine, public ::testing::WithParamInterface<Via> {
 protected:
  int Presupuesto() const { return GetParam() == Via::ModbusTCP ? 1000 : 1500; }
};

TEST_P(EngineTcp, WriteFailsAfterDisconnectAndWhenClosed) {
  Arrancar(GetParam(), "127.0.0.23");
  Limpiar();
  sim.QueueFault(F(sim::Fault::Disconnect));
  EXPECT_EQ(Leer(kInicioA), -5);
  EXPECT_EQ(TCP_Rx_Status, 2);
  seam::ClearTrayHistory();
  // The connection is gone: the next request is not written, and says so at once.
  EXPECT_EQ(Leer(kInicioA), -1);
  EXPECT_EQ(Semaforo(), Luces("acda"));
  EXPECT_EQ(TCP_Rx_Status, 0);  // cleared by that transaction
  EXPECT_LT(duracion_, 5.0);  // no wait for a reply
  EXPECT_EQ(Leer(kInicioA), -1);
  EXPECT_EQ(sim.Log().size(), 1u);

  // A new connection works again; a closed one writes nothing.
  Reabrir();
  EXPECT_EQ(Leer(kInicioA), 1);
  Cerrar();
  EXPECT_EQ(Leer(kInicioA), -1);
}

// A reply that comes after its request gave up is never taken for the next one.
TEST_P(EngineTcp, LateRepliesAreNotTakenForTheNextRequest) {
  Arrancar(GetParam(), "127.0.0.24");
  struct Tardia {
    const char* nombre;
    sim::Fault falla;
    bool sinEventos;  // the wait sees no event: the reply lands after it gave up
  };
  std::vector<Tardia> casos = {{"in the connection before the next request", {}, true}};
  if (GetParam() == Via::ModbusTCP) {
    // Held by the analyzer until the next request comes, then sent before its reply.
    sim::Fault retenida = F(sim::Fault::LateReply);
    retenida.seconds = 0.3;
    casos.push_back({"held, then a pause", retenida, false});
    casos.push_back({"held, both replies together", F(sim::Fault::LateReply), false});
  }
  for (const Tardia& c : casos) {
    SCOPED_TRACE(c.nombre);
    Reabrir();
    sim.QueueFault(c.falla);
    if (c.sinEventos) Ondu_Fijar_Procesador_Eventos_TCP([] { return 0; });
    EXPECT_EQ(Leer(kInicioA), -4);
    if (c.sinEventos) {
      ASSERT_TRUE(sim.WaitForRequests(1, 5.0));
      platform::SleepProgram(2.0);
      Ondu_Fijar_Procesador_Eventos_TCP(nullptr);
    }
    EXPECT_EQ(Leer(kInicioB), 1);
    EsperaBloque(kInicioB, 0x2200);
  }
}

// The budget counts passes; a reply that comes in the last pass is too late.
TEST_P(EngineTcp, ReplyInTheLastPassIsATimeOut) {
  Arrancar(GetParam(), "127.0.0.25");
  for (const auto& [pase, resultado] :
       {std::pair{Presupuesto() - 1, 1}, std::pair{Presupuesto(), -4}}) {
    SCOPED_TRACE("reply in pass " + std::to_string(pase));
    Reabrir();
    int pases = 0;
    Ondu_Fijar_Procesador_Eventos_TCP([&, objetivo = pase] {
      if (++pases != objetivo) return 0;  // the reply waits in the connection
      sim.WaitForRequests(1, 5.0);
      platform::SleepProgram(1.0);
      return ProcessTCPEvents();
    });
    EXPECT_EQ(Leer(kInicioA), resultado);
    Ondu_Fijar_Procesador_Eventos_TCP(nullptr);
    EXPECT_EQ(pases, pase);
  }
}

// Every pass pauses the whole poll step, however long the event processing
// of the pass before took: a silent analyzer costs the passes' pauses plus
// the processing.
TEST_P(EngineTcp, EveryPassPausesTheWholePollStep) {
  Arrancar(GetParam(), "127.0.0.28");
  Limpiar();
  sim.QueueFault(F(sim::Fault::Silence));
  constexpr double kProceso = 0.02;
  std::vector<double> entradas;
  std::vector<double> salidas;
  Ondu_Fijar_Procesador_Eventos_TCP([&] {
    entradas.push_back(Timer());
    const int r = ProcessTCPEvents();
    platform::SleepProgram(kProceso);
    salidas.push_back(Timer());
    return r;
  });
  EXPECT_EQ(Leer(kInicioA), -4);
  Ondu_Fijar_Procesador_Eventos_TCP(nullptr);
  ASSERT_EQ(static_cast<int>(entradas.size()), Presupuesto());
  double menor = 1.0;
  for (std::size_t i = 1; i < entradas.size(); ++i) {
    menor = std::min(menor, entradas[i] - salidas[i - 1]);
  }
  EXPECT_GE(menor, 0.0095);
}

// A read error reported in the client callback is the engine's result.
TEST_P(EngineTcp, ReadErrorIsReturned) {
  Arrancar(GetParam(), "127.0.0.26");
  Limpiar();
  sim.QueueFault(F(sim::Fault::Silence));
  int pases = 0;
  Ondu_Fijar_Procesador_Eventos_TCP([&] {
    if (++pases == 5) {
      // The connection fails under the callback: its read reports the error.
      DisconnectFromTCPServer(TCP_handle);
      Ondu_TCP_Cliente(TCP_handle, TCP_DATAREADY, 0, nullptr);
      return 0;
    }
    return ProcessTCPEvents();
  });
  const int r = Leer(kInicioA);
  Ondu_Fijar_Procesador_Eventos_TCP(nullptr);
  abierto_ = false;
  EXPECT_EQ(r, kTCPInvalidConversationHandle);
  EXPECT_EQ(pases, 5);
  EXPECT_EQ(Semaforo(), Luces("acbda"));
}

INSTANTIATE_TEST_SUITE_P(Paths, EngineTcp, ::testing::Values(Via::ModbusTCP, Via::RtuTCP),
                         [](const auto& info) { return std::string(NombreVia(info.param)); });

TEST_F(Engine, ModbusTcpTransactionIdentifiers) {
  Arrancar(Via::ModbusTCP, "127.0.0.27");
  Limpiar();
  EXPECT_EQ(Leer(kInicioA), 1);
  EXPECT_EQ(Leer(kInicioB), 1);
  EXPECT_EQ(Contador_TCP, 3);
  std::vector<int> ids;
  for (const auto& r : sim.Log()) ids.push_back(r.transactionId);
  Reabrir();
  EXPECT_EQ(Contador_TCP, 1);
  EXPECT_EQ(Leer(kInicioA), 1);
  // A second open without a close starts again at 1 too.
  const unsigned int antes = TCP_handle;
  Abrir();
  EXPECT_NE(TCP_handle, antes);
  EXPECT_EQ(Contador_TCP, 1);
  EXPECT_EQ(Leer(kInicioA), 1);
  for (const auto& r : sim.Log()) ids.push_back(r.transactionId);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 1, 1}));
}

// No nested transaction, and no timer tick while one runs.
TEST_F(Engine, NotReentrantAndTimerTicksHeld) {
  Arrancar(Via::RtuTCP);
  Limpiar();

  static std::vector<double> ticks;
  ticks.clear();
  const int panel = NewPanel(0, "timer", 10, 10, 50, 50);
  ASSERT_GT(panel, 0);
  const int timer = NewCtrl(panel, CTRL_TIMER, "", 0, 0);
  ASSERT_GT(timer, 0);
  SetCtrlAttribute(panel, timer, ATTR_INTERVAL, 0.1);
  SetCtrlAttribute(panel, timer, ATTR_CALLBACK_FUNCTION_POINTER,
                   static_cast<CtrlCallbackPtr>([](int, int, int event, void*, int, int) {
                     if (event == EVENT_TIMER_TICK) ticks.push_back(Timer());
                     return 0;
                   }));
  SetCtrlAttribute(panel, timer, ATTR_ENABLED, 1);
  seam::RunFor(0.5);
  ASSERT_FALSE(ticks.empty()) << "the timer does not tick";

  // The exception message is shown for 2.0 s: the box's wait runs the event loop.
  int anidada = 0;
  int sostenidos = 0;
  std::array<unsigned char, 8> otra{};
  std::array<unsigned char, kTamRespuesta> otraRespuesta{};
  EnLaEspera dentro([] { return Ondu_Caja_error_en_pantalla(nullptr) != 0; }, [&] {
    sostenidos = platform::TimerTicksHeld();
    Ondu_Comando_Lectura(1, 4, kInicioB, 1, otra.data());
    anidada = Ondu_Transmitir_Modbus(puerto_, otra.data(), 6, otraRespuesta.data(), 2, 1, "",
                                     tcpPort_, ip_.c_str());
  });
  ASSERT_TRUE(dentro.armado());
  sim.QueueFault(Excepcion(4));
  ticks.clear();
  const double t0 = Timer();
  const int r = Leer(kInicioA, 1);
  const double t1 = Timer();
  EXPECT_EQ(r, -3) << "log " << sim.Log().size() << " status " << TCP_Rx_Status;
  ASSERT_TRUE(dentro.hecho());
  EXPECT_GE(t1 - t0, 2.0);
  EXPECT_EQ(anidada, -1);
  EXPECT_GT(sostenidos, 0);
  EXPECT_EQ(sim.Log().size(), 1u);  // the nested call sent nothing
  for (double t : ticks) EXPECT_FALSE(t > t0 && t < t1) << "a tick at " << t - t0;
  EXPECT_EQ(platform::TimerTicksHeld(), 0);

  // Ticks come again after it.
  ticks.clear();
  seam::RunFor(0.5);
  EXPECT_FALSE(ticks.empty());
  DiscardPanel(panel);
}

}  // namespace
}  // namespace link_test
