// Reply handling of the transaction engine, free of sockets and ports: what
// each path reads, how a TCP reply is gathered and how a reply is checked.
// The engine and the fuzz target both call these.
#pragma once

#include <functional>

// Largest RTU frame; a reply buffer holds it plus the two bytes of the CRC test.
constexpr int kMaxTramaRTU = 255;
// Largest Modbus/TCP unit identifier + PDU behind the header.
constexpr int kMaxDatosMBAP = 254;

// The RTU reply length, CRC included, that the request asks for (the serial
// table: 3/4 by count, 5/6/16 eight bytes, 20 hint + 7, 14 the hint), kept
// within one frame. Function 1 depends on the reply: `respuesta` (the first
// three bytes read, or null) gives its byte count. 0: not known.
int Ondu_Longitud_Respuesta_RTU(const unsigned char* request, int lengthHint,
                                const unsigned char* respuesta, int recibidos);

// `request` holds at least 6 bytes (shorter requests padded with zeros).
// Checks a reply from its unit identifier on, without CRC or header:
// 1 good, -3 exception reply of this function, -2 wrong function or too short
// for the data its function needs.
int Ondu_Comprobar_PDU(const unsigned char* request, int lengthHint, const unsigned char* reply,
                       int length);

// Checks a received RTU frame (CRC included) as the serial path does: exception
// first, then the CRC residue, then the PDU. Writes the two CRC test bytes
// behind the received ones: reply holds recibidos + 2 bytes.
int Ondu_Comprobar_Respuesta_RTU(const unsigned char* request, int lengthHint,
                                 unsigned char* reply, int recibidos);

// The serial path's two reads of one attempt: leer(buffer, n) returns what
// arrived within the time-out (negative: nothing). Returns the bytes received,
// 0 when the first read brought nothing (a failed attempt).
int Ondu_Leer_Respuesta_RTU(const unsigned char* request, int lengthHint,
                            const std::function<int(unsigned char*, int)>& leer,
                            unsigned char* reply);

// Bytes gathered from the deliveries of one TCP wait.
struct ReunionRespuesta {
  static constexpr int kCapacidad = 1024;
  unsigned char datos[kCapacidad] = {};
  int n = 0;
};

// Each adds one delivery and returns 0 while the reply is incomplete, else the
// reply's result (1, -2, -3) with the reply copied from its unit identifier on
// and *copiados its length.
// RTU over TCP: gathers up to the serial length (or an exception's 5 bytes)
// and checks the CRC.
int Ondu_Reunir_RTU_TCP(ReunionRespuesta& reunion, const unsigned char* request, int lengthHint,
                        const unsigned char* entrega, int bytes, unsigned char* reply,
                        int* copiados);
// Modbus/TCP: gathers up to the header's length; a frame of another
// transaction is dropped and gathering goes on.
int Ondu_Reunir_ModbusTCP(ReunionRespuesta& reunion, const unsigned char* request,
                          int lengthHint, unsigned int transaccion, const unsigned char* entrega,
                          int bytes, unsigned char* reply, int* copiados);

// What the TCP wait calls once per pass to run the TCP callbacks
// (ProcessTCPEvents); tests put a counting or gating one in its place.
using ProcesadorEventosTCP = std::function<int()>;
// An empty function restores ProcessTCPEvents.
void Ondu_Fijar_Procesador_Eventos_TCP(ProcesadorEventosTCP procesador);

// True once the server closed the current TCP connection (until the next connect).
bool Ondu_TCP_Servidor_Desconectado();
