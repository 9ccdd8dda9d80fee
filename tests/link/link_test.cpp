// Link opening and closing, and the TCP client callback's receive state.
#include <gtest/gtest.h>

#include <string>

#include "link_fixture.h"

namespace link_test {
namespace {

using Link = LinkTest;

TEST_F(Link, ClosingWhatIsNotOpenIsHarmless) {
  EXPECT_EQ(Ondu_Cerrar_Puerto(kPuertoTCP), 0);
  EXPECT_EQ(Ondu_Cerrar_Puerto(7), 0);
  EXPECT_TRUE(seam::Popups().empty());
}

TEST_F(Link, OpenFailuresAreNegative) {
  // COM 200 names no device; nothing listens on the TCP port.
  EXPECT_LT(Ondu_Abrir_Puerto(200, 9600, 8, 0, 1, 0, ""), 0);
  const int libre = RegisterTCPServer(0, [](unsigned, int, int, void*) { return 0; }, nullptr,
                                      "127.0.0.1");
  ASSERT_GT(libre, 0);
  UnregisterTCPServer(static_cast<unsigned>(libre));
  EXPECT_LT(Ondu_Abrir_Puerto(kPuertoTCP, 0, 0, 0, 0, static_cast<unsigned short>(libre),
                              "127.0.0.1"),
            0);
}

// A server of the test's own that writes what it is told.
class LinkServer : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    conversacion_ = 0;
    puerto_ = RegisterTCPServer(
        0,
        [](unsigned handle, int event, int, void*) {
          if (event == TCP_CONNECT) conversacion_ = handle;
          return 0;
        },
        nullptr, "127.0.0.1");
    ASSERT_GT(puerto_, 0);
    ASSERT_GE(Ondu_Abrir_Puerto(kPuertoTCP, 0, 0, 0, 0, static_cast<unsigned short>(puerto_),
                                "127.0.0.1"),
              0);
    for (int i = 0; i < 200 && conversacion_ == 0; ++i) {
      ProcessTCPEvents();
      platform::SleepProgram(0.1);
    }
    ASSERT_NE(conversacion_, 0u);
    TCP_Rx_Status = 0;
    TCP_Bytes_Rx = 0;
  }
  void TearDown() override {
    Ondu_Cerrar_Puerto(kPuertoTCP);
    UnregisterTCPServer(static_cast<unsigned>(puerto_));
    LinkTest::TearDown();
  }

  void Enviar(const std::string& bytes) {
    ASSERT_EQ(ServerTCPWrite(conversacion_, bytes.data(), static_cast<unsigned>(bytes.size()), 0),
              static_cast<int>(bytes.size()));
  }
  // Runs the TCP events until the client's state changes (bounded).
  void Esperar() {
    const int antes = TCP_Bytes_Rx;
    const int estado = TCP_Rx_Status;
    for (int i = 0; i < 200; ++i) {
      ProcessTCPEvents();
      if (TCP_Rx_Status != estado || TCP_Bytes_Rx != antes) return;
      platform::SleepProgram(0.1);
    }
  }
  std::string Recibido() const {
    return std::string(reinterpret_cast<const char*>(TCP_Buffer_Rx),
                       static_cast<std::size_t>(TCP_Bytes_Rx));
  }

  static inline unsigned conversacion_ = 0;
  int puerto_ = 0;
};

TEST_F(LinkServer, DeliveriesAreKeptUntilTaken) {
  Enviar("abc");
  Esperar();
  EXPECT_EQ(TCP_Rx_Status, 1);
  EXPECT_EQ(Recibido(), "abc");
  // Not taken yet: the next delivery goes behind it.
  Enviar("de");
  Esperar();
  EXPECT_EQ(Recibido(), "abcde");
  // Taken (state back to 0): the next one replaces it.
  TCP_Rx_Status = 0;
  Enviar("f");
  Esperar();
  EXPECT_EQ(TCP_Rx_Status, 1);
  EXPECT_EQ(Recibido(), "f");
}

TEST_F(LinkServer, LongDeliveryStopsAt255Bytes) {
  Enviar(std::string(300, 'x'));
  Esperar();
  EXPECT_EQ(TCP_Bytes_Rx, 255);
  // The rest comes with the next event, into a full buffer that nobody took: it replaces it.
  Esperar();
  EXPECT_EQ(TCP_Bytes_Rx, 45);
}

TEST_F(LinkServer, EmptyReadAndDisconnect) {
  // A data-ready event that finds nothing to read.
  Ondu_TCP_Cliente(TCP_handle, TCP_DATAREADY, 0, nullptr);
  EXPECT_EQ(TCP_Rx_Status, 1);
  EXPECT_EQ(TCP_Bytes_Rx, 0);

  TCP_Rx_Status = 0;
  DisconnectTCPClient(conversacion_);
  Esperar();
  EXPECT_EQ(TCP_Rx_Status, 2);
  // It stays so between transactions, a new connect included; the connect
  // restarts only the transaction counter.
  for (int i = 0; i < 3; ++i) ProcessTCPEvents();
  EXPECT_EQ(TCP_Rx_Status, 2);
  TCP_Bytes_Rx = 7;
  Contador_TCP = 9;
  ASSERT_GE(Ondu_Abrir_Puerto(kPuertoTCP, 0, 0, 0, 0, static_cast<unsigned short>(puerto_),
                              "127.0.0.1"),
            0);
  EXPECT_EQ(Contador_TCP, 1);
  EXPECT_EQ(TCP_Rx_Status, 2);
  EXPECT_EQ(TCP_Bytes_Rx, 7);
}

TEST_F(LinkServer, ReadErrorGoesToTheState) {
  Ondu_Cerrar_Puerto(kPuertoTCP);
  Ondu_TCP_Cliente(TCP_handle, TCP_DATAREADY, 0, nullptr);
  EXPECT_EQ(TCP_Rx_Status, kTCPInvalidConversationHandle);
  // Other events change nothing.
  TCP_Rx_Status = 0;
  Ondu_TCP_Cliente(TCP_handle, TCP_CONNECT, 0, nullptr);
  EXPECT_EQ(TCP_Rx_Status, 0);
}

}  // namespace
}  // namespace link_test
