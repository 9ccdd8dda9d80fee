// Register-level operations of the VKT1 analyzer.
//
// Every operation takes (port, slave address, its data, telephone, TCP port, IP text)
// and returns 1 on success or -1 on failure; the two recorder file-record readers
// return the engine's own code. A failed block leaves the record as it was from that
// block on; blocks already read stay stored. Port 99 is the TCP link.
#pragma once

#include <span>
#include <string>

#include "link/vkt1_codec.h"
#include "link/vkt1_records.h"

// ---- Live values and single-value reads -------------------------------------------
// Generic write of `count` holding registers from `start` (function 16, errors shown).
// `function` is not read; `data` holds 2 x count bytes, high byte first.
int Ondu_EscribirRegistrosModbus(int port, unsigned char id, std::span<const unsigned char> data,
                                 int function, int count, int start, const char* phone,
                                 int tcpPort, const char* ip);

// Element i of DatosInstantaneos comes from input registers 6 + 2i and 7 + 2i. The single-value
// readers below fetch one element each, in declaration order, starting with V1 at element 0,
// registers 6-7.
int Ondu_VKT1_LeerDatosInstantaneos(int port, unsigned char id, DatosInstantaneos& out,
                                    const char* phone, int tcpPort, const char* ip);

// One value each: element i of DatosInstantaneos (input registers 6 + 2i, 7 + 2i).
int Ondu_VKT1_Leer_V1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 1, input registers 8-9. Each reader below sits two registers past the previous one.
int Ondu_VKT1_Leer_V2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 2, registers 10-11.
int Ondu_VKT1_Leer_V3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 3, registers 12-13.
int Ondu_VKT1_Leer_V12(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip);
// Element 4, registers 14-15.
int Ondu_VKT1_Leer_V23(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip);
// Element 5, registers 16-17.
int Ondu_VKT1_Leer_V31(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip);
// Element 6, registers 18-19.
int Ondu_VKT1_Leer_IL1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip);
// Element 7, registers 20-21.
int Ondu_VKT1_Leer_IL2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip);
// Element 8, registers 22-23.
int Ondu_VKT1_Leer_IL3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip);
// Element 9, registers 24-25.
int Ondu_VKT1_Leer_IFN(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip);
// Element 10, registers 26-27, the first register of the block Ondu_VKT1_Leer_Virtual reads.
int Ondu_VKT1_Leer_P1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 11, registers 28-29.
int Ondu_VKT1_Leer_P2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 12, registers 30-31.
int Ondu_VKT1_Leer_P3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 13, registers 32-33, the same value Ondu_VKT1_Leer_Virtual stores as its first total.
int Ondu_VKT1_Leer_P123(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                        const char* ip);
// Element 14, registers 34-35.
int Ondu_VKT1_Leer_Q1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 15, registers 36-37.
int Ondu_VKT1_Leer_Q2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 16, registers 38-39.
int Ondu_VKT1_Leer_Q3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 17, registers 40-41, Ondu_VKT1_Leer_Virtual's second total.
int Ondu_VKT1_Leer_Q123(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                        const char* ip);
// Element 18, registers 42-43.
int Ondu_VKT1_Leer_S1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 19, registers 44-45.
int Ondu_VKT1_Leer_S2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 20, registers 46-47.
int Ondu_VKT1_Leer_S3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 21, registers 48-49, Ondu_VKT1_Leer_Virtual's third total.
int Ondu_VKT1_Leer_S123(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                        const char* ip);
// Element 22, registers 50-51.
int Ondu_VKT1_Leer_PF1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip);
// Element 23, registers 52-53.
int Ondu_VKT1_Leer_PF2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip);
// Element 24, registers 54-55.
int Ondu_VKT1_Leer_PF3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                       const char* ip);
// Element 25, registers 56-57, Ondu_VKT1_Leer_Virtual's fourth total and the last register of its
// first block.
int Ondu_VKT1_Leer_PF(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 26, registers 58-59.
int Ondu_VKT1_Leer_FR(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                      const char* ip);
// Element 27, registers 60-61.
int Ondu_VKT1_Leer_VFMEDIA(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                           const char* ip);
// Element 28, registers 62-63.
int Ondu_VKT1_Leer_VLMEDIA(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                           const char* ip);
// Element 29, registers 64-65. Register 66, where Ondu_VKT1_Leer_Virtual's second block starts,
// follows it.
int Ondu_VKT1_Leer_IMEDIA(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                          const char* ip);
// Distortion, one input register (528-533) each: signed hundredths / 100.
int Ondu_VKT1_Leer_THDV1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                         const char* ip);
// Register 529. The value is signed, so a raw 0xFF9C is -100 hundredths and reads as -1.00.
int Ondu_VKT1_Leer_THDV2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                         const char* ip);
// Register 530.
int Ondu_VKT1_Leer_THDV3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                         const char* ip);
// Register 531.
int Ondu_VKT1_Leer_THDIL1(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                          const char* ip);
// Register 532.
int Ondu_VKT1_Leer_THDIL2(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                          const char* ip);
// Register 533, the last of the distortion block.
int Ondu_VKT1_Leer_THDIL3(int port, unsigned char id, float& out, const char* phone, int tcpPort,
                          const char* ip);

// ---- Reset commands (function 14) and the device password -------------------------
// `password` is the unsigned 16-bit user password; its low 16 bits are sent.
int Ondu_VKT1_BorrarContadoresEnergia(int port, unsigned char id, int password,
                                      const char* phone, int tcpPort, const char* ip);
// Sends command code 2 with the password's low 16 bits, so 0x12345 goes out as 0x2345.
int Ondu_VKT1_BorrarMaxDemanda(int port, unsigned char id, int password, const char* phone,
                               int tcpPort, const char* ip);
// Command code 3.
int Ondu_VKT1_BorrarMaxMin(int port, unsigned char id, int password, const char* phone,
                           int tcpPort, const char* ip);
// Command code 5. Code 4 is not used.
int Ondu_VKT1_BorrarContadoresPulsos(int port, unsigned char id, int password, const char* phone,
                                     int tcpPort, const char* ip);
// Command code 6.
int Ondu_VKT1_BorrarCuentaHoras(int port, unsigned char id, int password, const char* phone,
                                int tcpPort, const char* ip);
// Command code 7.
int Ondu_VKT1_QX1BorrarRegistros(int port, unsigned char id, int password, const char* phone,
                                 int tcpPort, const char* ip);
// Input register 2050, high byte first.
int Ondu_VKT1_LeerPasswordUsuario(int port, unsigned char id, PasswordUsuario& out,
                                  const char* phone, int tcpPort, const char* ip);

// ---- Energies, tariffs, costs and emissions ----------------------------------------
int Ondu_VKT1_LeerEnergias_Tiempos(int port, unsigned char id, EnergiasTiempos& out,
                                   const char* phone, int tcpPort, const char* ip);
// Floats from holding registers starting at 110, right after the 66-109 block of
// Ondu_VKT1_LeerEnergias_Tiempos.
int Ondu_VKT1_LeerContadoresTarifas(int port, unsigned char id, ContadoresTarifas& out,
                                    const char* phone, int tcpPort, const char* ip);
// Two reads. Elements 0-3 come from input registers 32, 40, 48 and 56, and elements 4-7 from input
// registers 66-73. If the second read fails, the result is -1 but elements 0-3 are already
// overwritten.
int Ondu_VKT1_Leer_Virtual(int port, unsigned char id, TotalesVirtual& out, const char* phone,
                           int tcpPort, const char* ip);
// Floats from holding registers starting at 336.
int Ondu_VKT1_LeerCostesTarifas(int port, unsigned char id, ValoresTarifas& out,
                                const char* phone, int tcpPort, const char* ip);
// Floats from holding registers starting at 404.
int Ondu_VKT1_LeerEmisionesCO2Tarifas(int port, unsigned char id, ValoresTarifas& out,
                                      const char* phone, int tcpPort, const char* ip);
// Holding registers from 2080, one unsigned register per element in hundredths, so a raw 1234
// reads 12.34 and the largest value is 655.35.
int Ondu_VKT1_LeerConfigCostesTarifas(int port, unsigned char id, ConfigTarifas& out,
                                      const char* phone, int tcpPort, const char* ip);
// Same decoding as the cost configuration, from holding register 2112.
int Ondu_VKT1_LeerConfigEmisionesCO2Tarifas(int port, unsigned char id, ConfigTarifas& out,
                                            const char* phone, int tcpPort, const char* ip);

// ---- Quality, maxima and minima, maximum demand, harmonics -------------------------
int Ondu_VKT1_LeerCalidad(int port, unsigned char id, DatosCalidad& out, const char* phone,
                          int tcpPort, const char* ip);
int Ondu_VKT1_LeerMaxMin(int port, unsigned char id, MaximosMinimos& out, const char* phone,
                         int tcpPort, const char* ip);
int Ondu_VKT1_LeerMaximaDemanda(int port, unsigned char id, MaximaDemanda& out,
                                const char* phone, int tcpPort, const char* ip);
int Ondu_VKT1_LeerConfigMaximaDemanda(int port, unsigned char id, ConfigMaximaDemanda& out,
                                      const char* phone, int tcpPort, const char* ip);
int Ondu_VKT1_LeerHarmonicosTHD(int port, unsigned char id, HarmonicosTHD& out,
                                const char* phone, int tcpPort, const char* ip);
int Ondu_VKT1_LeerFFT(int port, unsigned char id, EspectroFFT& out, const char* phone,
                      int tcpPort, const char* ip);

// ---- Basic configuration ------------------------------------------------------------
int Ondu_VKT1_LeerConfiguracionBasica(int port, unsigned char id, ConfiguracionBasica& out,
                                      const char* phone, int tcpPort, const char* ip);
// Sends nothing and returns 1.
int Ondu_VKT1_EscribirConfiguracionBasica(int port, unsigned char id,
                                          const ConfiguracionBasica& data, const char* phone,
                                          int tcpPort, const char* ip);
// Holding registers 2052-2055, which are record bytes 4-11. The caller must pack byte 11, the low
// byte of 2055, as 0.
int Ondu_VKT1_EscribirConfigPLCBR(int port, unsigned char id, const DatosPLCBR& data,
                                  const char* phone, int tcpPort, const char* ip);
// Holding registers 2060-2065, record bytes 20-31.
int Ondu_VKT1_EscribirConfigEscalas(int port, unsigned char id, const DatosEscalas& data,
                                    const char* phone, int tcpPort, const char* ip);
// One holding register, 2058, which is record bytes 16-17. The caller packs byte 17 as 0.
int Ondu_VKT1_EscribirConfigWiring(int port, unsigned char id, const DatosWiring& data,
                                   const char* phone, int tcpPort, const char* ip);
// Holding registers 2066-2071, the last six of the record.
int Ondu_VKT1_EscribirConfigVarAux(int port, unsigned char id, const DatosVarAux& data,
                                   const char* phone, int tcpPort, const char* ip);
// Holding registers 2054-2055, two registers that Ondu_VKT1_EscribirConfigPLCBR also writes.
int Ondu_VKT1_EscribirConfigIdBaudPar(int port, unsigned char id, const DatosIdBaudPar& data,
                                      const char* phone, int tcpPort, const char* ip);
// Input registers 2048-2049, each read as an unsigned 16-bit value into out[0] and out[1]. On
// failure the result is -1 and out is left untouched.
int Ondu_VKT1_LeerModulosConectados(int port, unsigned char id, ModulosConectados& out,
                                    const char* phone, int tcpPort, const char* ip);

// ---- Relay outputs and digital inputs ---------------------------------------------
int Ondu_VKT1_LeerConfigRelesVKT1(int port, unsigned char id, ConfigReles& out,
                                  const char* phone, int tcpPort, const char* ip);
// Any state but 0 closes the output.
int Ondu_VKT1_Cambia_Estado_DO1(int port, unsigned char id, unsigned char state,
                                const char* phone, int tcpPort, const char* ip);
int Ondu_VKT1_Cambia_Estado_DO2(int port, unsigned char id, unsigned char state,
                                const char* phone, int tcpPort, const char* ip);
// data[0] high byte (callers put 0), data[1] the mode.
int Ondu_VKT1_EscribirModoDO1(int port, unsigned char id, const DosBytes& data,
                              const char* phone, int tcpPort, const char* ip);
int Ondu_VKT1_EscribirModoDO2(int port, unsigned char id, const DosBytes& data,
                              const char* phone, int tcpPort, const char* ip);
int Ondu_VKT1_LeerConfigEntradas(int port, unsigned char id, ConfigEntradas& out,
                                 const char* phone, int tcpPort, const char* ip);
// data = {DI1 mode, DI2 mode}; pauses 1.0 s after the write, whatever its result.
int Ondu_VKT1_EscribirConfigEntradas(int port, unsigned char id, const DosBytes& data,
                                     const char* phone, int tcpPort, const char* ip);
// Relay expansion module QX6 in slot X1.
int Ondu_VKT1_LeerConfigModuloQX6_DO_X1(int port, unsigned char id, ConfigReles& out,
                                        const char* phone, int tcpPort, const char* ip);
int Ondu_VKT1_Cambia_Estado_DO1_X1(int port, unsigned char id, unsigned char state,
                                   const char* phone, int tcpPort, const char* ip);
int Ondu_VKT1_Cambia_Estado_DO2_X1(int port, unsigned char id, unsigned char state,
                                   const char* phone, int tcpPort, const char* ip);

// ---- Versions, Ethernet module and events -------------------------------------------
int Ondu_VKT1_LeerVersionesFirmware(int port, unsigned char id, VersionesFirmware& out,
                                    const char* phone, int tcpPort, const char* ip);
int Ondu_VKT1_LeerConfigModuloQX11(int port, unsigned char id, ConfigModuloQX11& out,
                                   const char* phone, int tcpPort, const char* ip);
int Ondu_VKT1_EscribirConfigModuloQX11(int port, unsigned char id, const ConfigModuloQX11& data,
                                       const char* phone, int tcpPort, const char* ip);
int Ondu_VKT1_LeerEventos(int port, unsigned char id, BloqueEventos& out, const char* phone,
                          int tcpPort, const char* ip);
// The version texts as text: each ends at its length or at its first zero byte.
inline std::string Ondu_VKT1_TextoVersion1(const VersionesFirmware& v) {
  return vkt1::TextoCampo(v.primera);
}
// A field whose bytes are 'V', '1', 0, 'x' gives "V1". A field with no zero byte gives all of its
// bytes.
inline std::string Ondu_VKT1_TextoVersion2(const VersionesFirmware& v) {
  return vkt1::TextoCampo(v.segunda);
}

// ---- Recorder module ----------------------------------------------------------------
int Ondu_VKT1_LeerConfigModuloQX1(int port, unsigned char id, ConfigModuloQX1& out,
                                  const char* phone, int tcpPort, const char* ip);
// File 4, `record`, `recordLength` registers into out[0 .. 2 x recordLength - 1].
// Returns the engine's code; -1 without traffic for a length outside 1..124 or
// longer than `out`.
int Ondu_VKT1_LecturaHistoricosQX1(int port, unsigned char id, std::span<unsigned char> out,
                                   int record, int recordLength, const char* phone, int tcpPort,
                                   const char* ip);
// File 4, `record`, with the slot index in the record-length field; 26 bytes.
// Returns the engine's code.
int Ondu_VKT1_LecturaCurvaCarga(int port, unsigned char id, RegistroCurvaCarga& out, int record,
                                int slot, const char* phone, int tcpPort, const char* ip);
int Ondu_VKT1_LeerNumRegistros(int port, unsigned char id, unsigned short& out,
                               const char* phone, int tcpPort, const char* ip);
int Ondu_VKT1_EscribirFechaHora(int port, unsigned char id, const FechaHoraQX1& data,
                                const char* phone, int tcpPort, const char* ip);
