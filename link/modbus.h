// Modbus request frames, CRC-16, the link and the transaction engine.
#pragma once

// ---- Frames and CRC -------------------------------------------------------
void Ondu_CalculoCRC_2(unsigned char* buffer, int length);
void Ondu_Comando_Lectura(unsigned char id, unsigned char function, int start, int count,
                          unsigned char* frame);
void Ondu_Comando_16(unsigned char id, int start, int count, const unsigned char* data,
                     unsigned char* frame, int* length);
void Ondu_Comando_0x14(unsigned char id, int record, int recordLength, unsigned char* frame);
void Ondu_Comando_0x0E(unsigned char id, int value, int command, unsigned char* frame);
void Ondu_Comando_0x5(unsigned char id, unsigned short coil, unsigned short value,
                      unsigned char* frame);
void Ondu_Comando_0x1(unsigned char id, unsigned short start, unsigned short count,
                      unsigned char* frame);

// The 16-bit guard of every command frame: registry store value "CommandGuard"
// (32-bit) under "SOFTWARE\VKT1 LOAD PROFILE\Modbus"; read once.
unsigned short Ondu_GuardaComando();
// The value used while the setting is absent; the simulator checks against the same.
constexpr unsigned short kGuardaComandoPorDefecto = 0x5AA5;
inline constexpr const char* kClaveModbus = "SOFTWARE\\VKT1 LOAD PROFILE\\Modbus";
inline constexpr const char* kValorGuardaComando = "CommandGuard";
// Forgets the value read, so that the next frame reads the setting again (tests).
void Ondu_OlvidarGuardaComando();

// ---- Link -----------------------------------------------------------------
extern unsigned int TCP_handle;
extern int Contador_TCP;
extern int TCP_Rx_Status;
extern int TCP_Bytes_Rx;
extern unsigned char TCP_Buffer_Rx[256];

int Ondu_Abrir_Puerto(int port, int baud, int dataBits, int parity, int stopBits,
                      unsigned short tcpPort, const char* ip);
int Ondu_Cerrar_Puerto(int port);
int Ondu_TCP_Cliente(unsigned int handle, int event, int error, void* callbackData);

// ---- Transaction engine ---------------------------------------------------
constexpr int kPuertoTCP = 99;
constexpr int kTamRespuesta = 257;   // every reply buffer holds at least this

int Ondu_Transmitir_Modbus(int port, unsigned char* request, int requestLength,
                           unsigned char* reply, int lengthHint, int showErrors,
                           const char* phone, int tcpPort, const char* ip);
