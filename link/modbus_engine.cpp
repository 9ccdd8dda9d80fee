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

int Funcion(const unsigned char* request) { return request[1]; }

int Excepcion(const unsigned char* request) { return (Funcion(request) | 0x80) & 0xFF; }

int CuentaRegistros(const unsigned char* request) { return request[5]; }

}  // namespace

// ---- Reply handling -----------------------------------------------------------

int Ondu_Longitud_Respuesta_RTU(const unsigned char* request, int lengthHint,
                                const unsigned char* respuesta, int recibidos) {
  int longitud = 0;
  switch (Funcion(request)) {
    case 3:
    case 4:
      longitud = 5 + 2 * CuentaRegistros(request);
      break;
    case 5:
    case 6:
    case 16:
      longitud = 8;
      break;
    case 20:
      longitud = std::max(lengthHint, 0) + 7;
      break;
    case 14:
      longitud = lengthHint;
      break;
    case 1:
      if (!respuesta || recibidos < 3) return 0;
      longitud = 3 + respuesta[2] + 2;
      break;
    default:
      return 0;
  }
  return std::clamp(longitud, 4, kMaxTramaRTU);
}

int Ondu_Comprobar_PDU(const unsigned char* request, int lengthHint, const unsigned char* reply,
                       int length) {
  if (length < 2) return -2;
  const int funcion = Funcion(request);
  if (reply[1] == Excepcion(request)) return -3;
  if (reply[1] != funcion) return -2;
  switch (funcion) {
    case 3:
    case 4: {
      const int datos = 2 * CuentaRegistros(request);
      if (length < 3 || reply[2] != datos || length < 3 + datos) return -2;
      break;
    }
    case 5:
    case 6:
    case 16:
      if (length < 6) return -2;
      break;
    case 1: {
      const int bobinas = (request[4] << 8) | request[5];
      if (length < 3 || reply[2] < (bobinas + 7) / 8 || length < 3 + reply[2]) return -2;
      break;
    }
    case 14:
      if (length < std::max(lengthHint - 2, 2)) return -2;
      break;
    case 20:
      if (length < std::max(lengthHint, 0) + 5) return -2;
      break;
    default:
      break;
  }
  return 1;
}

int Ondu_Comprobar_Respuesta_RTU(const unsigned char* request, int lengthHint,
                                 unsigned char* reply, int recibidos) {
  recibidos = std::clamp(recibidos, 0, kMaxTramaRTU);
  // An exception reply is shorter than any expected one: it is told before the CRC.
  if (recibidos >= 2 && reply[1] == Excepcion(request)) return -3;
  Ondu_CalculoCRC_2(reply, recibidos);
  if (reply[recibidos] != 0 || reply[recibidos + 1] != 0) return -2;
  if (recibidos < 4) return -2;
  return Ondu_Comprobar_PDU(request, lengthHint, reply, recibidos - 2);
}

int Ondu_Leer_Respuesta_RTU(const unsigned char* request, int lengthHint,
                            const std::function<int(unsigned char*, int)>& leer,
                            unsigned char* reply) {
  const bool bobinas = Funcion(request) == 1;
  const int primera = bobinas ? 3 : 1;
  int leidos = leer(reply, primera);
  if (leidos <= 0) return 0;
  leidos = std::min(leidos, primera);
  int resto = 0;
  if (!bobinas || leidos >= 3) {
    int total = Ondu_Longitud_Respuesta_RTU(request, lengthHint, reply, leidos);
    if (total == 0) total = kMaxTramaRTU;  // unknown length: what arrives in time
    resto = total - leidos;
  }
  if (resto > 0) {
    int mas = leer(reply + leidos, resto);
    leidos += std::clamp(mas, 0, resto);
  }
  return leidos;
}

namespace {

void Anadir(ReunionRespuesta& reunion, const unsigned char* entrega, int bytes) {
  if (!entrega || bytes <= 0) return;
  const int cabe = std::min(bytes, ReunionRespuesta::kCapacidad - reunion.n);
  if (cabe <= 0) return;
  std::memcpy(reunion.datos + reunion.n, entrega, static_cast<std::size_t>(cabe));
  reunion.n += cabe;
}

void Copiar(const unsigned char* desde, int bytes, unsigned char* reply, int* copiados) {
  if (bytes > 0) std::memcpy(reply, desde, static_cast<std::size_t>(bytes));
  *copiados = std::max(bytes, 0);
}

}  // namespace

int Ondu_Reunir_RTU_TCP(ReunionRespuesta& reunion, const unsigned char* request, int lengthHint,
                        const unsigned char* entrega, int bytes, unsigned char* reply,
                        int* copiados) {
  Anadir(reunion, entrega, bytes);
  *copiados = 0;
  if (reunion.n < 2) return 0;
  int esperado;
  if (reunion.datos[1] == Excepcion(request)) {
    esperado = 5;
  } else if (reunion.datos[1] != Funcion(request)) {
    // Not a reply to this request: never decoded.
    Copiar(reunion.datos, std::min(reunion.n, kMaxTramaRTU), reply, copiados);
    return -2;
  } else {
    esperado = Ondu_Longitud_Respuesta_RTU(request, lengthHint, reunion.datos, reunion.n);
    if (esperado == 0) {
      if (Funcion(request) == 1) return 0;  // its length comes with byte 2
      esperado = std::min(reunion.n, kMaxTramaRTU);
    }
  }
  if (reunion.n < esperado) return 0;
  Copiar(reunion.datos, esperado, reply, copiados);
  return Ondu_Comprobar_Respuesta_RTU(request, lengthHint, reply, esperado);
}

int Ondu_Reunir_ModbusTCP(ReunionRespuesta& reunion, const unsigned char* request,
                          int lengthHint, unsigned int transaccion, const unsigned char* entrega,
                          int bytes, unsigned char* reply, int* copiados) {
  Anadir(reunion, entrega, bytes);
  *copiados = 0;
  for (;;) {
    if (reunion.n < kCabeceraMBAP) return 0;
    const int longitud = (reunion.datos[4] << 8) | reunion.datos[5];
    if (longitud > kMaxDatosMBAP) {
      // No Modbus reply is that long.
      Copiar(reunion.datos + kCabeceraMBAP,
             std::min(reunion.n - kCabeceraMBAP, kMaxDatosMBAP), reply, copiados);
      return -2;
    }
    const int total = kCabeceraMBAP + longitud;
    if (reunion.n < total) return 0;
    const unsigned int id = (reunion.datos[0] << 8) | reunion.datos[1];
    if (id != (transaccion & 0xFFFFu)) {
      // A late reply to an earlier request: dropped, the wait goes on.
      std::memmove(reunion.datos, reunion.datos + total,
                   static_cast<std::size_t>(reunion.n - total));
      reunion.n -= total;
      continue;
    }
    Copiar(reunion.datos + kCabeceraMBAP, longitud, reply, copiados);
    if (total < kCabeceraMBAP + 2) return -2;  // no function code
    return Ondu_Comprobar_PDU(request, lengthHint, reply, longitud);
  }
}

// ---- The engine ------------------------------------------------------------------

namespace {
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

// Polls for the reply: each delivery is taken out of TCP_Buffer_Rx and handed
// to `reunir` until it has a whole reply. Returns that reply's result (0 when
// none); *pases counts the passes used.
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
int DecidirTCP(int resultado, int pases, int presupuesto, int showErrors, const char* ip,
               int tcpPort) {
  if (pases >= presupuesto) {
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

  Semaforo(kSemaforoEsperando);
  ReunionRespuesta reunion;
  int copiados = 0;
  int pases = 0;
  int resultado = EsperarRespuesta(
      kPasesModbusTCP,
      [&](const unsigned char* entrega, int n) {
        return Ondu_Reunir_ModbusTCP(reunion, peticion, lengthHint, transaccion, entrega, n,
                                     reply, &copiados);
      },
      &pases);
  return DecidirTCP(resultado, pases, kPasesModbusTCP, showErrors, ip, tcpPort);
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

  Semaforo(kSemaforoEsperando);
  ReunionRespuesta reunion;
  int copiados = 0;
  int pases = 0;
  int resultado = EsperarRespuesta(
      kPasesRTUTCP,
      [&](const unsigned char* entrega, int n) {
        return Ondu_Reunir_RTU_TCP(reunion, peticion, lengthHint, entrega, n, reply, &copiados);
      },
      &pases);
  return DecidirTCP(resultado, pases, kPasesRTUTCP, showErrors, ip, tcpPort);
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
