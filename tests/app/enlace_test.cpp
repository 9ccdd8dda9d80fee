// The main panel's link switch: link settings, the open, the failures, the dimming.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "app_fixture.h"
#include "link/vkt1.h"
#include "platform/serial.h"

namespace apptest {
namespace {

// A TCP link dims these serial controls, and a serial open dims the TCP ones.
constexpr int kControlesSerie[] = {PRINCIPAL_MODO, PRINCIPAL_VELOCIDAD, PRINCIPAL_PUERTO};
constexpr int kControlesTcp[] = {PRINCIPAL_IP, PRINCIPAL_TCP_PUERTO};
// Registry key whose values map a COM name to a device path, as the failed-open test writes it.
constexpr const char* kClavePuertos = "SOFTWARE\\VKT1 LOAD PROFILE\\Ports";

class EnlaceTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AbrirPrincipal();
  }

  // Serial controls dimmed as `serie`, TCP controls as `tcp`.
  void EsperaAtenuado(bool serie, bool tcp) {
    for (int c : kControlesSerie) EXPECT_EQ(seam::IsDimmed(principal, c), serie) << "control " << c;
    for (int c : kControlesTcp) EXPECT_EQ(seam::IsDimmed(principal, c), tcp) << "control " << c;
  }

  // Returns -1 if GetCtrlVal does not write the switch value.
  int Interruptor() {
    int v = -1;
    GetCtrlVal(principal, PRINCIPAL_ENLACE, &v);
    return v;
  }

  // Reads instant data once over the link described by the current globals. The tests expect 1 on
  // an open link and -1 on a closed one.
  int Leer() {
    DatosInstantaneos d{};
    return Ondu_VKT1_LeerDatosInstantaneos(Puerto, Identidad, d, Telefono, TCP_Puerto, IP);
  }

  // Committing the switch is what runs the link callback. Setting the value alone does not.
  void Apagar() { ASSERT_EQ(seam::SetValueAndCommit(principal, PRINCIPAL_ENLACE, 0), 0); }
};

// Port 99: Modbus/TCP on 502 and RTU frames over TCP on another port.
struct CasoTcp {
  const char* nombre;
  const char* ip;
  bool puerto502;
  // The framing the simulator should log for the request.
  sim::Transport transporte;
};

class EnlaceTcpTest : public EnlaceTest, public ::testing::WithParamInterface<CasoTcp> {};

TEST_P(EnlaceTcpTest, OpensTheLinkFromThePanelAndClosesItAgain) {
  const CasoTcp& c = GetParam();
  sim.LoadVkt1Image();
  sim.SetSlaveId(7);
  // Port 0 lets the simulator pick a free port and return it. The last argument selects Modbus/TCP
  // framing. A negative result means it could not listen.
  const int tcpPort = sim.StartTcp(c.ip, c.puerto502 ? 502 : 0, c.puerto502);
  // Listening on port 502 can be refused without privileges, so only that case is skipped.
  if (tcpPort < 0 && c.puerto502) GTEST_SKIP() << "cannot listen on " << c.ip << ":502";
  ASSERT_GT(tcpPort, 0);

  // Values left by an earlier COM open stay untouched by a TCP open.
  Bits = 8;
  Paridad = 2;
  Stops = 1;
  ConectarTcp(tcpPort, c.ip, 7);
  EXPECT_GE(resultado_apertura, 0);
  EXPECT_EQ(Puerto, kPuertoTCP);
  EXPECT_STREQ(IP, c.ip);
  EXPECT_EQ(TCP_Puerto, tcpPort);
  EXPECT_EQ(Identidad, 7);
  // One open is expected to count one TCP connection.
  EXPECT_EQ(Contador_TCP, 1);
  // The TCP open still sets the speed to 9600.
  EXPECT_EQ(Velocidad, 9600);
  EXPECT_EQ(Bits, 8);
  EXPECT_EQ(Paridad, 2);
  EXPECT_EQ(Stops, 1);
  EsperaAtenuado(true, false);
  EXPECT_TRUE(seam::Popups().empty());

  sim.ClearLog();
  ASSERT_EQ(Leer(), 1);
  const auto log = sim.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].transport, c.transporte);
  EXPECT_EQ(log[0].unit, 7);
  if (c.puerto502) {
    // The first Modbus/TCP request of the link carries transaction id 1.
    EXPECT_EQ(log[0].transactionId, 1);
  }

  // A new slave address is read at the next commit, off as well.
  SetCtrlVal(principal, PRINCIPAL_IDENTIDAD, 9);
  Apagar();
  EXPECT_EQ(Identidad, 9);
  EXPECT_EQ(Puerto, kPuertoTCP);
  EsperaAtenuado(false, false);
  sim.ClearLog();
  // With the link closed, the read fails and nothing reaches the simulator.
  EXPECT_EQ(Leer(), -1);
  EXPECT_TRUE(sim.Log().empty());
}

INSTANTIATE_TEST_SUITE_P(Ports, EnlaceTcpTest,
                         ::testing::Values(CasoTcp{"ModbusTcp502", "127.0.0.61", true,
                                                   sim::Transport::ModbusTcp},
                                           CasoTcp{"RtuOverTcp", kIp, false,
                                                   sim::Transport::RtuOverTcp}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// A COM port with each framing of the ring.
struct CasoSerie {
  // The ring value chosen; bits, paridad and stops are what the open should derive from it.
  int modo;
  int bits;
  int paridad;
  int stops;
};

class EnlaceSerieTest : public EnlaceTest, public ::testing::WithParamInterface<CasoSerie> {};

// The line settings of the open device, as the kernel holds them.
termios Termios(const std::string& device) {
  termios t{};
  // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK keeps
  // open from waiting on the line.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(fd, 0) << device;
  if (fd >= 0) {
    EXPECT_EQ(tcgetattr(fd, &t), 0);
    ::close(fd);
  }
  return t;
}

TEST_P(EnlaceSerieTest, OpensTheComPortWithTheFramingOfTheRing) {
  const CasoSerie& c = GetParam();
  sim.LoadVkt1Image();
  // Returns the pty path the program will open, or empty when no pty pair could be made.
  const std::string device = sim.StartSerial();
  if (device.empty()) GTEST_SKIP() << "no pty pair (socat)";
  // Makes COM 5 resolve to that pty.
  ASSERT_TRUE(sim.MapComPort(5));

  // Left over from a TCP link: a serial open clears them.
  SetCtrlVal(principal, PRINCIPAL_IP, "10.0.0.1");
  strcpy(IP, "10.0.0.1");
  TCP_Puerto = 502;
  SetCtrlVal(principal, PRINCIPAL_PUERTO, 5);
  SetCtrlVal(principal, PRINCIPAL_VELOCIDAD, 19200);
  SetCtrlVal(principal, PRINCIPAL_MODO, c.modo);
  SetCtrlVal(principal, PRINCIPAL_IDENTIDAD, 1);
  ASSERT_EQ(seam::SetValueAndCommit(principal, PRINCIPAL_ENLACE, 1), 0);

  EXPECT_GE(resultado_apertura, 0);
  EXPECT_EQ(Puerto, 5);
  EXPECT_EQ(Velocidad, 19200);
  EXPECT_EQ(Modo, c.modo);
  EXPECT_EQ(Bits, c.bits);
  EXPECT_EQ(Paridad, c.paridad);
  EXPECT_EQ(Stops, c.stops);
  EXPECT_EQ(TCP_Puerto, 0);
  EXPECT_STREQ(IP, "");
  EsperaAtenuado(false, true);
  EXPECT_TRUE(seam::Popups().empty());

  // A pty keeps no parity bits: the parity is seen in the settings above only.
  const termios t = Termios(device);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  // Two stop bits are expected only when the case asks for them.
  EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stops == 2);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));

  sim.ClearLog();
  EXPECT_EQ(Leer(), 1);
  const auto log = sim.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().transport, sim::Transport::RtuSerial);
  Apagar();
  EsperaAtenuado(false, false);
}

INSTANTIATE_TEST_SUITE_P(Framings, EnlaceSerieTest,
                         ::testing::Values(CasoSerie{0, 8, 0, 1}, CasoSerie{1, 8, 1, 1},
                                           CasoSerie{2, 8, 2, 1}, CasoSerie{3, 8, 0, 2}),
                         [](const auto& info) { return "Mode" + std::to_string(info.param.modo); });

// Mode 3 is opened first so Bits, Paridad and Stops hold 8, 0 and 2. Mode 7 has no table entry, so
// the second open must keep those values and the two stop bits.
TEST_F(EnlaceTest, FramingOutsideTheTableKeepsThePreviousLineSettings) {
  sim.LoadVkt1Image();
  const std::string device = sim.StartSerial();
  if (device.empty()) GTEST_SKIP() << "no pty pair (socat)";
  ASSERT_TRUE(sim.MapComPort(6));
  SetCtrlVal(principal, PRINCIPAL_PUERTO, 6);
  SetCtrlVal(principal, PRINCIPAL_MODO, 3);
  ASSERT_EQ(seam::SetValueAndCommit(principal, PRINCIPAL_ENLACE, 1), 0);
  ASSERT_GE(resultado_apertura, 0);
  Apagar();

  // Only a changed panel file could offer such a framing.
  ASSERT_EQ(InsertListItem(principal, PRINCIPAL_MODO, -1, "8X9", 7), 0);
  SetCtrlVal(principal, PRINCIPAL_MODO, 7);
  ASSERT_EQ(seam::SetValueAndCommit(principal, PRINCIPAL_ENLACE, 1), 0);
  EXPECT_EQ(Modo, 7);
  EXPECT_EQ(Bits, 8);
  EXPECT_EQ(Paridad, 0);
  EXPECT_EQ(Stops, 2);
  EXPECT_GE(resultado_apertura, 0);
  EXPECT_NE(Termios(device).c_cflag & CSTOPB, 0u);
}

// A loopback port that nobody listens on.
int PuertoLibre() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, kIp, &a.sin_addr);
  socklen_t n = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A refused connect reports a message and sets a negative result. The switch stays on and the
// serial controls stay dimmed as if the link were open.
TEST_F(EnlaceTest, FailedTcpConnectIsReportedAndLeavesTheSwitchOn) {
  ConectarTcp(PuertoLibre());
  EXPECT_LT(resultado_apertura, 0);
  const auto* m = UltimoMensaje();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->title, "TCP Client");
  EXPECT_EQ(m->text, "Connection to server failed !");
  EXPECT_EQ(Interruptor(), 1);
  EsperaAtenuado(true, false);

  // The next commit turns it off, closing the link that never opened.
  seam::ClearPopups();
  Apagar();
  EXPECT_TRUE(seam::Popups().empty());
  EsperaAtenuado(false, false);
}

TEST_F(EnlaceTest, FailedComOpenShowsTheSerialErrorText) {
  // COM9 is mapped to a path that does not exist, so the serial open fails.
  WT_RegWriteString(WT_KEY_HKLM, kClavePuertos, "COM9", (dir / "no-such-tty").c_str());
  SetCtrlVal(principal, PRINCIPAL_PUERTO, 9);
  ASSERT_EQ(seam::SetValueAndCommit(principal, PRINCIPAL_ENLACE, 1), 0);

  EXPECT_LT(resultado_apertura, 0);
  const auto* m = UltimoMensaje();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->title, "Apertura del Puerto");
  EXPECT_EQ(m->text, GetRS232ErrorString(resultado_apertura));
  EXPECT_FALSE(m->text.empty());
  EXPECT_STREQ(texto_error_apertura, GetRS232ErrorString(resultado_apertura));
  EXPECT_EQ(Interruptor(), 1);
  // A failed serial open still dims the TCP controls.
  EsperaAtenuado(false, true);
}

TEST_F(EnlaceTest, OnlyTheLinkSwitchCarriesTheLinkCallback) {
  // Editing another link control never reopens an open link.
  for (int c : {PRINCIPAL_PUERTO, PRINCIPAL_IDENTIDAD, PRINCIPAL_IP, PRINCIPAL_TCP_PUERTO,
                PRINCIPAL_VELOCIDAD, PRINCIPAL_MODO}) {
    std::string nombre;
    GetCtrlAttribute(principal, c, ATTR_CALLBACK_NAME, &nombre);
    // An empty callback name means committing the control runs no link code.
    EXPECT_EQ(nombre, "") << "control " << c;
  }
  std::string nombre;
  GetCtrlAttribute(principal, PRINCIPAL_ENLACE, ATTR_CALLBACK_NAME, &nombre);
  EXPECT_EQ(nombre, "VKT1_Seleccionar_Puerto");
}

}  // namespace
}  // namespace apptest
