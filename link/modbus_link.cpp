// The link: one COM port or one TCP client connection, and the TCP reply state.
#include "link/modbus.h"

#include <cstring>

#include "link/modbus_replies.h"
#include "platform/serial.h"
#include "platform/tcp.h"

unsigned int TCP_handle = 0;
int Contador_TCP = 0;
int TCP_Rx_Status = 0;
int TCP_Bytes_Rx = 0;
unsigned char TCP_Buffer_Rx[256] = {};

namespace {
// The server closed this connection: every later write on it counts as failed.
bool servidor_desconectado = false;
}  // namespace

bool Ondu_TCP_Servidor_Desconectado() { return servidor_desconectado; }

int Ondu_Abrir_Puerto(int port, int baud, int dataBits, int parity, int stopBits,
                      unsigned short tcpPort, const char* ip) {
  if (port == kPuertoTCP) {
    Contador_TCP = 1;
    servidor_desconectado = false;
    return ConnectToTCPServer(&TCP_handle, tcpPort, ip, Ondu_TCP_Cliente, nullptr, 0);
  }
  return OpenComConfig(port, "", baud, parity, dataBits, stopBits, 512, 512);
}

int Ondu_Cerrar_Puerto(int port) {
  if (port == kPuertoTCP) {
    DisconnectFromTCPServer(TCP_handle);
  } else {
    CloseCom(port);
  }
  return 0;
}

// One read per data-ready event. TCP_Buffer_Rx holds the bytes delivered and
// not yet taken: while TCP_Rx_Status is 1 (nobody took the last delivery) a new
// one is appended behind it as far as the buffer goes, otherwise it replaces
// it. The engine takes each delivery during its wait (and sets the state back
// to 0), gathering the reply in a buffer of its own.
//
// Events of another conversation (one left open by a second connect without a
// close) are not this link's and change nothing.
int Ondu_TCP_Cliente(unsigned int handle, int event, int /*error*/, void* /*callbackData*/) {
  if (handle != TCP_handle) return 0;
  if (event == TCP_DISCONNECT) {
    TCP_Rx_Status = 2;
    servidor_desconectado = true;
    return 0;
  }
  if (event != TCP_DATAREADY) return 0;

  constexpr int kMaxRecepcion = 255;
  const int ocupados = (TCP_Rx_Status == 1) ? TCP_Bytes_Rx : 0;
  const bool anadir = ocupados > 0 && ocupados < kMaxRecepcion;
  const int hueco = anadir ? kMaxRecepcion - ocupados : kMaxRecepcion;

  unsigned char recibido[256] = {};
  int n = ClientTCPRead(TCP_handle, recibido, static_cast<unsigned int>(hueco), 0);
  if (n < 0) {
    TCP_Rx_Status = n;
    return 0;
  }
  if (n > hueco) n = hueco;
  const int inicio = anadir ? ocupados : 0;
  std::memcpy(TCP_Buffer_Rx + inicio, recibido, static_cast<std::size_t>(n));
  TCP_Bytes_Rx = inicio + n;
  TCP_Rx_Status = 1;
  return 0;
}
