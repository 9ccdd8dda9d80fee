// The VKT1 analyzer's device records, each of the size that its register block gives.
// A caller cannot hand an operation a record of the wrong size.
#pragma once

#include <array>

// 30 live values (input registers 6-65), floats as the analyzer sends them.
using DatosInstantaneos = std::array<float, 30>;
// Energy counters and four time counters in seconds (holding registers 66-109).
using EnergiasTiempos = std::array<double, 22>;
// Tariff counters, two groups of five (holding registers 110-129).
using ContadoresTarifas = std::array<float, 10>;
// Power-quality values, raw signed 16-bit (holding registers 512-526).
using DatosCalidad = std::array<float, 15>;
// Maxima and minima, two sets of 27 (holding registers 130-237).
using MaximosMinimos = std::array<float, 54>;
// Maximum-demand values, three groups (holding registers 238-281).
using MaximaDemanda = std::array<float, 22>;
// Maximum-demand settings (holding registers 2072-2075).
using ConfigMaximaDemanda = std::array<unsigned short, 4>;
// Harmonic distortion, raw unsigned 16-bit (input registers 528-545).
using HarmonicosTHD = std::array<float, 18>;
// Harmonic spectrum: 6 rows of 70, of which elements 0-29 of each row are read.
constexpr int kFilasFFT = 6;
constexpr int kColumnasFFT = 70;
constexpr int kArmonicosFFT = 30;
using FilaFFT = std::array<float, kColumnasFFT>;
using EspectroFFT = std::array<FilaFFT, kFilasFFT>;

// Byte records, register contents as received (high byte first).
using ConfiguracionBasica = std::array<unsigned char, 44>;  // input registers 2050-2071
using ConfigReles = std::array<unsigned char, 38>;          // DO1, DO2 blocks and register 293
using ConfigEntradas = std::array<unsigned char, 12>;       // DI states, pulse counters, modes
using ConfigModuloQX1 = std::array<unsigned char, 10>;      // recorder clock and interval
using ConfigModuloQX11 = std::array<unsigned char, 20>;     // Ethernet module, registers 2095-2104
using BloqueEventos = std::array<unsigned char, 52>;        // six events, 1750, 1756
using RegistroHistorico = std::array<unsigned char, 76>;    // one history record, 38 registers
using RegistroCurvaCarga = std::array<unsigned char, 26>;   // one load-curve slot, 13 registers

// The two firmware version texts, without terminator (registers 1792-1795, 1808-1812).
struct VersionesFirmware {
  std::array<unsigned char, 8> primera{};
  std::array<unsigned char, 10> segunda{};
};
static_assert(sizeof(VersionesFirmware) == 18);

// Records of the operations without a named record.
using TotalesVirtual = std::array<float, 8>;        // P123, Q123, S123, PF and input 66-73
using ValoresTarifas = std::array<float, 34>;       // costs or CO2 emissions by tariff
using ConfigTarifas = std::array<float, 32>;        // cost or CO2 settings by tariff
using ModulosConectados = std::array<unsigned short, 2>;  // input registers 2048, 2049
using PasswordUsuario = std::array<unsigned char, 2>;     // input register 2050, high byte first
using DosBytes = std::array<unsigned char, 2>;            // one register: relay mode, input modes
using FechaHoraQX1 = std::array<unsigned char, 6>;        // holding registers 496-498

// Data of the five basic-configuration writes (record bytes 4-11, 20-31, 16-17, 32-43, 8-11).
using DatosPLCBR = std::array<unsigned char, 8>;
using DatosEscalas = std::array<unsigned char, 12>;
using DatosWiring = std::array<unsigned char, 2>;
using DatosVarAux = std::array<unsigned char, 12>;
using DatosIdBaudPar = std::array<unsigned char, 4>;
