// The transaction engine: one Modbus request and its reply on the open link.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "app/idioma.h"
#include "link/errorbox.h"
#include "link/modbus.h"
#include "link/modbus_replies.h"
#include "link/tray_icons.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/serial.h"
#include "platform/tcp.h"
#include "platform/tray.h"

namespace {

constexpr int kPuertoModbusTCP = 502;
constexpr double kPausa = 0.15;
constexpr double kPasoSondeo = 0.01;
constexpr int kPasesModbusTCP = 1000;
constexpr int kPasesRTUTCP = 1500;
constexpr double kTiempoSerie = 2.0;
constexpr int kIntentosSerie = 3;
constexpr unsigned int kEscrituraRTUTCPms = 10000;
constexpr int kCabeceraMBAP = 6;
constexpr int kMaxPeticion = 254;  // without CRC: an RTU frame of 256 bytes
constexpr int kMaxVaciados = 64;   // deliveries discarded before a write

// Language texts of the messages.
constexpr int kTextoExcepcion = 21;
constexpr int kTextoSinRespuesta = 24;
constexpr int kTextoCRC = 25;

ProcesadorEventosTCP& Procesador() {
  static ProcesadorEventosTCP procesador;
  return procesador;
}
}  // namespace

void Ondu_Fijar_Procesador_Eventos_TCP(ProcesadorEventosTCP procesador) {
  Procesador() = std::move(procesador);
}

namespace {

void Semaforo(const char* icono) {
  WT_SetTrayIconAttr(icono_comunicaciones_barra_tareas, ATTR_TRAY_ICON_FILE, icono);
}

// Error indication: the red light for a pause.
void Destello() {
  Semaforo(kSemaforoError);
  Delay(kPausa);
  Semaforo(kSemaforoReposo);
}

void FinCorrecto() {
  Delay(kPausa);
  Semaforo(kSemaforoReposo);
}

void Mensaje(int showErrors, int texto, const char* lugar, int numero) {
  if (!showErrors) return;
  std::string titulo = std::string(ONDU_Texto(kTextoExcepcion)) + " - " + titulo_aplicacion;
  std::string mensaje = std::string(ONDU_Texto(texto)) + "\n(" + (lugar ? lugar : "") + ":" +
                        std::to_string(numero) + ")";
  Ondu_Visualiza_mensaje_de_error(titulo.c_str(), mensaje.c_str());
}

// Bytes that came before the request is written belong to no reply of it.
void DescartarRecibidos() {
  for (int i = 0; i < kMaxVaciados; ++i) {
    TCP_Rx_Status = 0;
    TCP_Bytes_Rx = 0;
    ProcessTCPEvents();
    if (TCP_Rx_Status != 1) break;
  }
  TCP_Rx_Status = 0;
  TCP_Bytes_Rx = 0;
}

int EscribirTCP(const unsigned char* trama, int bytes, unsigned int timeOutMs) {
  // A connection the server closed takes no more requests.
  if (Ondu_TCP_Servidor_Desconectado()) return kTCPConnectionClosed;
  return ClientTCPWrite(TCP_handle, trama, static_cast<unsigned int>(bytes), timeOutMs);
}

int ProcesarEventosTCP() {
  const ProcesadorEventosTCP& p = Procesador();
  return p ? p() : ProcessTCPEvents();
}

// Polls for the reply: each delivery is taken out of TCP_Buffer_Rx (the state
// goes back to 0) and handed to `reunir`, which gathers the segments until it
// has a whole reply. Returns that reply's result (0 when none); *pases counts
// the passes used. At the end TCP_Buffer_Rx holds the last delivery.
// Each pass pauses the whole step; the event processing comes on top of it.
int EsperarRespuesta(int presupuesto, const std::function<int(const unsigned char*, int)>& reunir,
                     int* pases) {
  while (*pases < presupuesto) {
    Delay(kPasoSondeo);
    ++*pases;
    ProcesarEventosTCP();
    if (TCP_Rx_Status == 1) {
      int resultado = reunir(TCP_Buffer_Rx, TCP_Bytes_Rx);
      if (resultado != 0) return resultado;
      TCP_Rx_Status = 0;  // taken; gathering goes on
      TCP_Bytes_Rx = 0;
    } else if (TCP_Rx_Status != 0) {
      return 0;
    }
  }
  return 0;
}

// The end of a TCP wait, in the order of the checks.
int DecidirTCP(int resultado, bool parcial, int pases, int presupuesto, int showErrors,
               const char* ip, int tcpPort) {
  if (pases >= presupuesto) {
    if (resultado == 0 && parcial) {
      // Part of a reply came, the rest never did: a short reply.
      Mensaje(showErrors, kTextoCRC, ip, tcpPort);
      Destello();
      return -2;
    }
    Destello();
    return -4;
  }
  if (TCP_Rx_Status < 0) {
    int codigo = TCP_Rx_Status;
    Destello();
    return codigo;
  }
  if (TCP_Rx_Status == 2) {
    Destello();
    return -5;
  }
  if (resultado == -3) {
    Mensaje(showErrors, kTextoExcepcion, ip, tcpPort);
    Destello();
    return -3;
  }
  if (resultado == -2) {
    Mensaje(showErrors, kTextoCRC, ip, tcpPort);
    Destello();
    return -2;
  }
  FinCorrecto();
  return 1;
}

// The wait of both TCP paths: gathers deliveries with `reunir` within the pass
// budget, then decides the result.
template <class Reunir>
int RecibirTCP(int presupuesto, Reunir reunir, int showErrors, const char* ip, int tcpPort) {
  Semaforo(kSemaforoEsperando);
  ReunionRespuesta reunion;
  int copiados = 0;
  int pases = 0;
  int resultado = EsperarRespuesta(
      presupuesto,
      [&](const unsigned char* entrega, int n) { return reunir(reunion, entrega, n, &copiados); },
      &pases);
  return DecidirTCP(resultado, reunion.n > 0, pases, presupuesto, showErrors, ip, tcpPort);
}

// `peticion`: the request padded with zeros, for the reply checks.
int ModbusTCP(const unsigned char* request, const unsigned char* peticion, int requestLength,
              unsigned char* reply, int lengthHint, int showErrors, int tcpPort, const char* ip) {
  unsigned char trama[kCabeceraMBAP + kMaxPeticion] = {};
  const unsigned int transaccion = static_cast<unsigned int>(Contador_TCP) & 0xFFFFu;
  ++Contador_TCP;
  trama[0] = static_cast<unsigned char>(transaccion >> 8);
  trama[1] = static_cast<unsigned char>(transaccion & 0xFF);
  trama[2] = 0;
  trama[3] = 0;
  trama[4] = static_cast<unsigned char>(requestLength >> 8);
  trama[5] = static_cast<unsigned char>(requestLength & 0xFF);
  std::memcpy(trama + kCabeceraMBAP, request, static_cast<std::size_t>(requestLength));
  const int bytes = requestLength + kCabeceraMBAP;

  Semaforo(kSemaforoEnviando);
  DescartarRecibidos();
  const int escritos = EscribirTCP(trama, bytes, 0);
  Delay(kPausa);
  if (escritos != bytes) {
    Destello();
    return -1;
  }

  return RecibirTCP(
      kPasesModbusTCP,
      [&](ReunionRespuesta& reunion, const unsigned char* entrega, int n, int* copiados) {
        return Ondu_Reunir_ModbusTCP(reunion, peticion, lengthHint, transaccion, entrega, n,
                                     reply, copiados);
      },
      showErrors, ip, tcpPort);
}

int RtuSobreTCP(unsigned char* request, const unsigned char* peticion, int requestLength,
                unsigned char* reply, int lengthHint, int showErrors, int tcpPort,
                const char* ip) {
  Ondu_CalculoCRC_2(request, requestLength);
  const int bytes = requestLength + 2;

  Semaforo(kSemaforoEnviando);
  DescartarRecibidos();
  const int escritos = EscribirTCP(request, bytes, kEscrituraRTUTCPms);
  TCP_Rx_Status = 0;
  if (escritos != bytes) {
    Destello();
    return -1;
  }

  return RecibirTCP(
      kPasesRTUTCP,
      [&](ReunionRespuesta& reunion, const unsigned char* entrega, int n, int* copiados) {
        return Ondu_Reunir_RTU_TCP(reunion, peticion, lengthHint, entrega, n, reply, copiados);
      },
      showErrors, ip, tcpPort);
}

int Serie(int port, unsigned char* request, const unsigned char* peticion, int requestLength,
          unsigned char* reply, int lengthHint, int showErrors) {
  Ondu_CalculoCRC_2(request, requestLength);
  const int bytes = requestLength + 2;

  FlushOutQ(port);
  FlushInQ(port);
  SetComTime(port, kTiempoSerie);

  const auto leer = [port](unsigned char* destino, int n) { return ComRd(port, destino, n); };
  int intentos = kIntentosSerie;
  int recibidos = 0;
  while (intentos > 0 && recibidos == 0) {
    Semaforo(kSemaforoEnviando);
    if (ComWrt(port, request, bytes) != bytes) {
      Destello();
      --intentos;
      continue;
    }
    Semaforo(kSemaforoEsperando);
    SetComTime(port, kTiempoSerie);
    recibidos = Ondu_Leer_Respuesta_RTU(peticion, lengthHint, leer, reply);
    if (recibidos == 0) {
      FlushOutQ(port);
      FlushInQ(port);
      SetComTime(port, kTiempoSerie);
      --intentos;
      Destello();
    }
  }
  if (recibidos == 0) {
    Mensaje(showErrors, kTextoSinRespuesta, "", port);
    Destello();
    return -1;
  }

  const int resultado = Ondu_Comprobar_Respuesta_RTU(peticion, lengthHint, reply, recibidos);
  if (resultado == -3) {
    Mensaje(showErrors, kTextoExcepcion, "", port);
    Destello();
    return -3;
  }
  if (resultado == -2) {
    Mensaje(showErrors, kTextoCRC, "", port);
    Destello();
    return -2;
  }
  FinCorrecto();
  return 1;
}

// Set while a transaction runs: the TCP state is program-wide.
bool transaccion_en_curso = false;

class TransaccionEnCurso {
 public:
  TransaccionEnCurso() { transaccion_en_curso = true; }
  ~TransaccionEnCurso() { transaccion_en_curso = false; }
  TransaccionEnCurso(const TransaccionEnCurso&) = delete;
  TransaccionEnCurso& operator=(const TransaccionEnCurso&) = delete;
};

}  // namespace

int Ondu_Transmitir_Modbus(int port, unsigned char* request, int requestLength,
                           unsigned char* reply, int lengthHint, int showErrors,
                           const char* /*phone*/, int tcpPort, const char* ip) {
  // Not reentrant: a call from inside a transaction (a callback run by the
  // error box's wait) sends nothing.
  if (transaccion_en_curso) return -1;
  TransaccionEnCurso enCurso;
  platform::TimerTickHold sinTicks;

  Semaforo(kSemaforoReposo);
  if (port == kPuertoTCP && (!ip || !*ip)) return -3;
  if (!request || !reply || requestLength < 2 || requestLength > kMaxPeticion) {
    Destello();
    return -1;
  }
  unsigned char peticion[kMaxPeticion + 2] = {};
  std::memcpy(peticion, request, static_cast<std::size_t>(requestLength));
  if (port == kPuertoTCP) {
    if (tcpPort == kPuertoModbusTCP)
      return ModbusTCP(request, peticion, requestLength, reply, lengthHint, showErrors, tcpPort,
                       ip);
    return RtuSobreTCP(request, peticion, requestLength, reply, lengthHint, showErrors, tcpPort,
                       ip);
  }
  return Serie(port, request, peticion, requestLength, reply, lengthHint, showErrors);
}
