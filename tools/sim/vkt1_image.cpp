// The VKT1 register map with the values of a running analyzer, its live model,
// the function-14 commands and the recorder's file 4.
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "tools/sim/sim_impl.h"

namespace sim {
namespace {

// Transformers of the simulated installation: direct voltage (400/400),
// current transformers 250/5.
constexpr int kVtPrimary = 400, kVtSecondary = 400, kCtPrimary = 250, kCtSecondary = 5;
constexpr int kPassword = 1234;
constexpr int kInterval = 15;          // load-curve interval, minutes
constexpr int kHistoryRecords = 48;    // one an hour

struct Live {
  double v[3], vl[3], i[3], in, p[3], q[3], s[3], pf[3], pfTotal, pTotal, qTotal, sTotal, fr;
};

Live LiveAt(double t) {
  static const double kV[3] = {230.5, 229.8, 231.2};
  static const double kI[3] = {52.4, 48.7, 50.9};
  static const double kPf[3] = {0.95, 0.93, 0.96};
  Live l{};
  for (int k = 0; k < 3; ++k) {
    l.v[k] = kV[k] * (1.0 + 0.0015 * std::sin(0.21 * t + 1.3 * k));
    l.i[k] = kI[k] * (1.0 + 0.02 * std::sin(0.05 * t + 2.1 * k));
    l.pf[k] = kPf[k] + 0.004 * std::sin(0.03 * t + k);
    l.s[k] = l.v[k] * l.i[k];
    l.p[k] = l.s[k] * l.pf[k];
    l.q[k] = l.s[k] * std::sqrt(1.0 - l.pf[k] * l.pf[k]);
  }
  for (int k = 0; k < 3; ++k) {
    double a = l.v[k], b = l.v[(k + 1) % 3];
    l.vl[k] = std::sqrt(a * a + b * b + a * b);  // phases 120 degrees apart
  }
  l.in = 3.1 * (1.0 + 0.1 * std::sin(0.07 * t));
  l.pTotal = l.p[0] + l.p[1] + l.p[2];
  l.qTotal = l.q[0] + l.q[1] + l.q[2];
  l.sTotal = l.s[0] + l.s[1] + l.s[2];
  l.pfTotal = l.pTotal / l.sTotal;
  l.fr = 50.0 + 0.02 * std::sin(0.11 * t);
  return l;
}

// The 30 live values in register order (input registers 6 to 65).
void LiveArray(const Live& l, float out[30]) {
  const double values[30] = {
      l.v[0], l.v[1], l.v[2], l.vl[0], l.vl[1], l.vl[2], l.i[0], l.i[1], l.i[2], l.in,
      l.p[0], l.p[1], l.p[2], l.pTotal, l.q[0], l.q[1], l.q[2], l.qTotal,
      l.s[0], l.s[1], l.s[2], l.sTotal, l.pf[0], l.pf[1], l.pf[2], l.pfTotal, l.fr,
      (l.v[0] + l.v[1] + l.v[2]) / 3, (l.vl[0] + l.vl[1] + l.vl[2]) / 3,
      (l.i[0] + l.i[1] + l.i[2]) / 3};
  for (int k = 0; k < 30; ++k) out[k] = static_cast<float>(values[k]);
}

void PutBe16(std::vector<uint8_t>& r, std::size_t at, unsigned value) {
  r[at] = static_cast<uint8_t>((value >> 8) & 0xFF);
  r[at + 1] = static_cast<uint8_t>(value & 0xFF);
}

void PutBe32(std::vector<uint8_t>& r, std::size_t at, uint32_t value) {
  PutBe16(r, at, value >> 16);
  PutBe16(r, at + 2, value & 0xFFFF);
}

void PutBeFloat(std::vector<uint8_t>& r, std::size_t at, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  PutBe32(r, at, bits);
}

// Local time as seconds of a UTC calendar (no time zone arithmetic later).
long long LocalNaive(std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  return static_cast<long long>(timegm(&tm));
}

std::tm NaiveToTm(long long naive) {
  std::time_t t = static_cast<std::time_t>(naive);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

void PutStamp(std::vector<uint8_t>& r, const std::tm& tm) {
  r[0] = static_cast<uint8_t>((tm.tm_year + 1900 - 2000) & 0xFF);
  r[1] = static_cast<uint8_t>(tm.tm_mon + 1);
  r[2] = static_cast<uint8_t>(tm.tm_mday);
  r[3] = static_cast<uint8_t>(tm.tm_hour);
  r[4] = static_cast<uint8_t>(tm.tm_min);
  r[5] = static_cast<uint8_t>(tm.tm_sec);
}

int DaysInMonth(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Demand of the installation over the day, kW.
double DailyDemand(double hour) {
  double day = std::exp(-((hour - 13.0) / 4.0) * ((hour - 13.0) / 4.0));
  return 24.0 + 12.0 * day + 0.8 * std::sin(hour * 2.7);
}

std::vector<uint8_t> HistoryRecord(const std::tm& stamp, int n) {
  std::vector<uint8_t> r(76, 0);
  PutStamp(r, stamp);
  double h = stamp.tm_hour;
  double load = DailyDemand(h) / 34.0;   // share of the nominal load
  Live l = LiveAt(n * 37.0);
  // Voltages in tenths of a secondary volt, currents in secondary mA, powers in
  // secondary W: the download scales them by the transformer ratios.
  for (int k = 0; k < 3; ++k) {
    PutBe16(r, 6 + 2 * k, static_cast<unsigned>(std::lround(l.v[k] * 10 * kVtSecondary / kVtPrimary)));
    PutBe16(r, 12 + 2 * k, static_cast<unsigned>(std::lround(l.vl[k] * 10 * kVtSecondary / kVtPrimary)));
    double secondaryAmps = l.i[k] * load * kCtSecondary / kCtPrimary;
    PutBe16(r, 18 + 2 * k, static_cast<unsigned>(std::lround(secondaryAmps * 1000)));
    double ratio = double(kVtPrimary) / kVtSecondary * kCtPrimary / kCtSecondary;
    PutBe16(r, 24 + 2 * k, static_cast<unsigned>(std::lround(l.p[k] * load / ratio)));
  }
  // Power factors, frequency, distortion, in hundredths.
  const double hundredths[7] = {l.pf[0], l.pf[1], l.pf[2], l.pfTotal, l.fr, 2.15, 12.4};
  for (int k = 0; k < 7; ++k) {
    PutBe16(r, 30 + 2 * k, static_cast<unsigned>(std::lround(hundredths[k] * 100)));
  }
  // Energy counters at the end of the hour, secondary Wh (kWh x 1000 / ratios).
  const double ratio = double(kVtPrimary) / kVtSecondary * kCtPrimary / kCtSecondary;
  const double kwh[5] = {118900.0 + 34.0 * n, 30870.0 + 11.0 * n, 1512.0 + 0.2 * n,
                         125500.0 + 36.0 * n, 12.4};
  for (int k = 0; k < 5; ++k) {
    PutBe32(r, 44 + 4 * k, static_cast<uint32_t>(std::lround(kwh[k] * 1000.0 / ratio)));
  }
  // Pulses of the two inputs in the hour, status, interval in minutes.
  PutBe16(r, 64, 360);
  PutBe16(r, 66, 0);
  PutBe16(r, 68, 0);
  PutBe16(r, 70, 60);
  PutBe16(r, 72, static_cast<unsigned>(std::lround(DailyDemand(h) * 10)));
  PutBe16(r, 74, static_cast<unsigned>(n));
  return r;
}

}  // namespace

void Simulator::Impl::LoadImage() {
  std::memset(map->tab_input_registers, 0, sizeof(uint16_t) * 65536);
  std::memset(map->tab_registers, 0, sizeof(uint16_t) * 65536);
  std::memset(map->tab_bits, 0, 65536);
  std::fill(pinnedInput.begin(), pinnedInput.end(), 0);
  std::fill(pinnedHolding.begin(), pinnedHolding.end(), 0);
  counters.clear();
  clockOffset = 0;
  liveModel = true;
  const double now = platform::ProgramNow();
  const Live l = LiveAt(now);

  auto counter = [&](bool input, int address, double value, double rate, bool integer) {
    counters.push_back({address, input, integer, value, rate, now});
  };
  const double kwhPerSecond = l.pTotal / 3.6e6, kvarhPerSecond = l.qTotal / 3.6e6,
               kvahPerSecond = l.sTotal / 3.6e6;

  // Energies and hour counters (holding 66-109): totals, then partial counters.
  for (int group = 0; group < 2; ++group) {
    const double scale = group == 0 ? 1.0 : 0.052;
    const int base = 66 + 22 * group;
    const double kwh[9] = {41235.6, 38912.2, 40127.9, 120275.7, 31204.4,
                           1520.3, 126880.1, 12.4, 3.1};
    const double rate[9] = {l.p[0] / 3.6e6, l.p[1] / 3.6e6, l.p[2] / 3.6e6, kwhPerSecond,
                            kvarhPerSecond, 0, kvahPerSecond, 0, 0};
    for (int k = 0; k < 9; ++k) counter(false, base + 2 * k, kwh[k] * scale, rate[k], false);
    counter(false, base + 18, std::floor(4452417 * scale), 1.0, true);  // seconds powered
    counter(false, base + 20, std::floor(3987220 * scale), 1.0, true);  // seconds with load
  }
  // Tariff counters (holding 110-129): total, then tariffs 1 to 4; kWh, then kvarh.
  const double tariffs[10] = {120275.7, 52110.2, 40981.3, 27184.2, 0,
                              31204.4, 13522.9, 10640.1, 7041.4, 0};
  for (int k = 0; k < 10; ++k) {
    double rate = k == 0 || k == 1 ? kwhPerSecond : k == 5 || k == 6 ? kvarhPerSecond : 0;
    counter(false, 110 + 2 * k, tariffs[k], rate, false);
  }
  // Four further totals (input 66-73): kWh, kvarh, kVAh, exported kWh.
  counter(true, 66, 120275.7, kwhPerSecond, false);
  counter(true, 68, 31204.4, kvarhPerSecond, false);
  counter(true, 70, 126880.1, kvahPerSecond, false);
  counter(true, 72, 12.4, 0, false);
  // Pulse counters of the digital inputs (input 294-297).
  counter(true, 294, 15872, 0.1, true);
  counter(true, 296, 0, 0, true);

  WriteLive(now);

  // Maxima (holding 130-183) and minima (184-237) of the first 27 live values.
  float values[30];
  LiveArray(l, values);
  for (int k = 0; k < 27; ++k) {
    float high = values[k] * (k == 26 ? 1.0024f : 1.04f);
    float low = values[k] * (k == 26 ? 0.9981f : 0.93f);
    PutFloat(false, 130 + 2 * k, high);
    PutFloat(false, 184 + 2 * k, low);
  }
  // Maximum demand (holding 238-281): present demand, maximum demand, currents.
  const float demand[22] = {11380, 10530, 11250, 33160, 10890, 34900, 0, 0,
                            13420, 12610, 13180, 38870, 12740, 40910, 0, 0,
                            50.8, 47.1, 49.6, 61.3, 57.9, 60.2};
  for (int k = 0; k < 22; ++k) PutFloat(false, 238 + 2 * k, demand[k]);
  // Costs and CO2 emissions by tariff (holding 336-471).
  for (int k = 0; k < 34; ++k) {
    PutFloat(false, 336 + 2 * k, static_cast<float>(std::round((5230.4 - 141.7 * k) * 100) / 100));
    PutFloat(false, 404 + 2 * k, static_cast<float>(std::round((18420.0 - 503.2 * k) * 10) / 10));
  }
  // Quality (holding 512-526), signed: deviations and unbalance in tenths,
  // flicker in thousandths.
  const int16_t quality[15] = {3, -2, 5, 8, 52, 1, 0, 2, 14, 9, 0, 320, 298, 341, 12};
  for (int k = 0; k < 15; ++k) PutHolding(512 + k, static_cast<uint16_t>(quality[k]), false);
  // Distortion (input 528-545): THD in hundredths of a percent, then four
  // quantities per phase shown in tenths and thousandths.
  const uint16_t thd[18] = {215, 198, 231, 1240, 1185, 1302, 18, 17, 19,
                            1414, 1420, 1405, 112, 108, 118, 1210, 1185, 1240};
  for (int k = 0; k < 18; ++k) PutInput(528 + k, thd[k], false);
  // Spectrum (holding 546-725): six rows of 30 harmonics in hundredths of a
  // percent of the fundamental; rows 0-2 voltages, 3-5 currents.
  for (int row = 0; row < 6; ++row) {
    bool current = row >= 3;
    for (int h = 1; h <= 30; ++h) {
      double value;
      if (h == 1) {
        value = 10000;
      } else if (h % 2 == 1) {
        value = (current ? 8600.0 : 180.0) / std::pow(h, current ? 1.35 : 0.9);
      } else {
        value = current ? 40.0 / h : 12.0 / h;
      }
      value *= 1.0 + 0.04 * (row % 3);
      PutHolding(546 + 30 * row + h - 1, static_cast<uint16_t>(std::lround(value)), false);
    }
  }
  // Maximum-demand settings (holding 2072-2075): type, period 15 min, sliding, sub-periods.
  const uint16_t demandSettings[4] = {1, 15, 1, 3};
  for (int k = 0; k < 4; ++k) PutHolding(2072 + k, demandSettings[k], false);
  PutHolding(2076, 0x0100, false);  // DI1 counts pulses, DI2 plain input
  // Cost and CO2 settings (holding 2080-2143), hundredths.
  const uint16_t prices[4] = {1452, 1210, 987, 745};
  for (int k = 0; k < 32; ++k) {
    PutHolding(2080 + k, prices[k % 4], false);
    PutHolding(2112 + k, static_cast<uint16_t>(35 + (k % 4) * 3), false);
  }

  // Recorder clock (input 288-291) is live; inputs and outputs.
  PutInput(292, 0x0001, false);  // DI1 active
  map->tab_bits[1] = 1;          // DO2 closed
  SyncOutputStates();
  // Events (input 1720-1743): time stamp and event code, newest first.
  const uint16_t eventCodes[6] = {1, 2, 10, 21, 1, 2};
  long long naive = LocalNaive(std::time(nullptr));
  for (int e = 0; e < 6; ++e) {
    std::vector<uint8_t> r(8, 0);
    PutStamp(r, NaiveToTm(naive - 86400LL * (2 * e + 1) - 3607LL * e));
    PutBe16(r, 6, eventCodes[e]);
    for (int k = 0; k < 4; ++k) PutInput(1720 + 4 * e + k, static_cast<uint16_t>((r[2 * k] << 8) | r[2 * k + 1]), false);
  }
  PutInput(1750, 0x0600, false);  // six events
  // Versions (input 1792-1795 and 1808-1812).
  const char* first = "VKT1 2.4";
  const char* second = "QX1 1.3.02";
  for (int k = 0; k < 4; ++k) PutInput(1792 + k, static_cast<uint16_t>((first[2 * k] << 8) | first[2 * k + 1]), false);
  for (int k = 0; k < 5; ++k) PutInput(1808 + k, static_cast<uint16_t>((second[2 * k] << 8) | second[2 * k + 1]), false);
  // Modules connected (input 2048-2049): the recorder and the Ethernet module.
  PutInput(2048, 0x0003, false);
  PutInput(2049, 0x0000, false);
  // Basic configuration (input 2050-2071, mirrored in holding).
  const uint16_t basic[22] = {
      kPassword, 0, 0x0100, kInterval, static_cast<uint16_t>(((slaveId & 0xFF) << 8) | 3), 0x0000,
      0, 0, 0x0100, 0,
      0, kVtPrimary, 0, kCtPrimary, kVtSecondary, kCtSecondary,
      6, 13, 26, 27, 28, 29};
  for (int k = 0; k < 22; ++k) {
    PutInput(2050 + k, basic[k], false);
    PutHolding(2050 + k, basic[k], false);
  }
  // Relays (input 2077-2094): DO1 alarm on IL1 above 60.0 A / below 10.0 A,
  // 5.0 s delay, 2.0 hysteresis; DO2 pulse output, 100 Wh a pulse.
  const uint16_t relays[18] = {2, 50, 6, 0, 600, 0, 100, 20, 0,
                               3, 1, 0, 0, 100, 0, 0, 0, 0};
  for (int k = 0; k < 18; ++k) PutInput(2077 + k, relays[k], false);
  // Ethernet module (input 2095-2104): address, mask, gateway, MAC, port.
  const uint16_t ethernet[10] = {0xC0A8, 0x0132, 0xFFFF, 0xFF00, 0xC0A8,
                                 0x0101, 0x001E, 0xC04A, 0x127F, 502};
  for (int k = 0; k < 10; ++k) PutInput(2095 + k, ethernet[k], false);

  // Recorder: history records of the last hours, oldest first; load curve made on request.
  history.clear();
  long long lastHour = naive - naive % 3600;
  for (int n = 0; n < kHistoryRecords; ++n) {
    history.push_back(HistoryRecord(NaiveToTm(lastHour - 3600LL * (kHistoryRecords - 1 - n)), n));
  }
  loadCurve.clear();
  loadCurveGenerated = true;
  SetRecorderCount();
}

void Simulator::Impl::WriteLive(double now) {
  Live l = LiveAt(now);
  float values[30];
  LiveArray(l, values);
  for (int k = 0; k < 30; ++k) {
    int a = 6 + 2 * k;
    if (!pinnedInput[a] && !pinnedInput[a + 1]) PutFloat(true, a, values[k]);
  }
  for (const Counter& c : counters) {
    const std::vector<uint8_t>& pins = c.input ? pinnedInput : pinnedHolding;
    if (pins[c.address] || pins[c.address + 1]) continue;
    double value = c.base + c.rate * (now - c.since);
    if (c.integer) {
      Put32(c.input, c.address, static_cast<uint32_t>(static_cast<int64_t>(std::floor(value))));
    } else {
      PutFloat(c.input, c.address, static_cast<float>(value));
    }
  }
  if (!pinnedInput[288] && !pinnedInput[289] && !pinnedInput[290]) {
    std::tm tm = NaiveToTm(LocalNaive(std::time(nullptr)) + static_cast<long long>(clockOffset));
    std::vector<uint8_t> r(6, 0);
    PutStamp(r, tm);
    for (int k = 0; k < 3; ++k) PutInput(288 + k, static_cast<uint16_t>((r[2 * k] << 8) | r[2 * k + 1]), false);
  }
}

void Simulator::Impl::UpdateLive() {
  if (!liveModel || !liveVariation) return;
  const double now = platform::ProgramNow();
  WriteLive(now);
  // Maxima and minima follow the live values.
  for (int k = 0; k < 27; ++k) {
    float v = GetFloat(true, 6 + 2 * k);
    int high = 130 + 2 * k, low = 184 + 2 * k;
    if (!pinnedHolding[high] && !pinnedHolding[high + 1] && v > GetFloat(false, high)) {
      PutFloat(false, high, v);
    }
    if (!pinnedHolding[low] && !pinnedHolding[low + 1] && v < GetFloat(false, low)) {
      PutFloat(false, low, v);
    }
  }
}

void Simulator::Impl::SetVariation(bool on) {
  if (on && !liveVariation) {
    // Counters go on from where they stood.
    const double now = platform::ProgramNow();
    for (Counter& c : counters) {
      c.base = c.integer ? static_cast<double>(static_cast<int32_t>(
                               (static_cast<uint32_t>(c.input ? map->tab_input_registers[c.address]
                                                              : map->tab_registers[c.address])
                                << 16) |
                               (c.input ? map->tab_input_registers[c.address + 1]
                                        : map->tab_registers[c.address + 1])))
                         : GetFloat(c.input, c.address);
      c.since = now;
    }
  }
  liveVariation = on;
}

void Simulator::Impl::ResetCounters(int first, int last, bool input) {
  const double now = platform::ProgramNow();
  for (int a = first; a <= last; ++a) {
    if (input) {
      PutInput(a, 0, false);
    } else {
      PutHolding(a, 0, false);
    }
  }
  for (Counter& c : counters) {
    if (c.input == input && c.address >= first && c.address <= last) {
      c.base = 0;
      c.since = now;
    }
  }
}

void Simulator::Impl::SetRecorderCount() {
  if (!pinnedInput[1756]) PutInput(1756, static_cast<uint16_t>(history.size()), false);
}

void Simulator::Impl::SetClockFromWrite() {
  const uint16_t* h = map->tab_registers;
  std::tm tm{};
  tm.tm_year = (h[496] >> 8) + 2000 - 1900;
  tm.tm_mon = (h[496] & 0xFF) - 1;
  tm.tm_mday = h[497] >> 8;
  tm.tm_hour = h[497] & 0xFF;
  tm.tm_min = h[498] >> 8;
  tm.tm_sec = h[498] & 0xFF;
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 59) {
    return;  // the analyzer keeps its clock
  }
  long long written = static_cast<long long>(timegm(&tm));
  clockOffset = static_cast<double>(written - LocalNaive(std::time(nullptr)));
  for (int k = 0; k < 3; ++k) {
    if (!pinnedInput[288 + k]) PutInput(288 + k, h[496 + k], false);
  }
}

std::vector<uint8_t> Simulator::Impl::Command(const std::vector<uint8_t>& pdu, unsigned guard,
                                              int* exception) {
  // pdu: 0x0E, guard hi, guard lo, password hi, password lo, command, 0xFF.
  if (pdu.size() != 7) {
    *exception = 3;
    return {};
  }
  unsigned sentGuard = (pdu[1] << 8) | pdu[2];
  unsigned password = (pdu[3] << 8) | pdu[4];
  if (sentGuard != guard || pdu[6] != 0xFF) {
    *exception = 1;   // not a command frame of this analyzer
    return {};
  }
  if (password != map->tab_input_registers[2050]) {
    *exception = 3;
    return {};
  }
  switch (pdu[5]) {
    case 1:  // energy counters
      ResetCounters(66, 83, false);
      ResetCounters(88, 105, false);
      ResetCounters(66, 73, true);
      break;
    case 2:  // maximum demand
      ResetCounters(238, 281, false);
      break;
    case 3:  // maxima and minima start again from the present values
      for (int k = 0; k < 27; ++k) {
        float v = GetFloat(true, 6 + 2 * k);
        PutFloat(false, 130 + 2 * k, v);
        PutFloat(false, 184 + 2 * k, v);
      }
      break;
    case 4:  // tariff counters, costs and emissions
      ResetCounters(110, 129, false);
      ResetCounters(336, 471, false);
      break;
    case 5:  // pulse counters
      ResetCounters(294, 297, true);
      break;
    case 6:  // hour counters
      ResetCounters(84, 87, false);
      ResetCounters(106, 109, false);
      break;
    case 7:  // recorder memory: histories and load curve
      history.clear();
      loadCurve.clear();
      loadCurveGenerated = false;
      SetRecorderCount();
      break;
    default:
      *exception = 2;
      return {};
  }
  return pdu;  // the reply echoes the command frame
}

bool Simulator::Impl::LoadCurveSlot(int record, int slot, std::vector<uint8_t>* out) const {
  if (!loadCurveGenerated) {
    if (slot < 0 || slot >= static_cast<int>(loadCurve.size())) return false;
    *out = loadCurve[static_cast<std::size_t>(slot)];
    out->resize(26, 0);
    return true;
  }
  int interval = map->tab_input_registers[2053] & 0xFF;
  if (record < 0 || record > 11 || interval == 0) return false;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  int year = local.tm_year + 1900;
  int month = record + 1;
  int minute = slot * interval;
  if (slot < 0 || minute >= DaysInMonth(month, year) * 1440) return false;
  std::tm stamp{};
  stamp.tm_year = year - 1900;
  stamp.tm_mon = record;
  stamp.tm_mday = 1 + minute / 1440;
  stamp.tm_hour = (minute % 1440) / 60;
  stamp.tm_min = minute % 60;
  std::vector<uint8_t> r(26, 0);
  PutStamp(r, stamp);
  double hour = stamp.tm_hour + stamp.tm_min / 60.0;
  double kw = DailyDemand(hour) + 0.5 * std::sin(stamp.tm_mday * 1.7);
  double kvar = kw * 0.33;
  double kva = std::sqrt(kw * kw + kvar * kvar);
  const float values[5] = {static_cast<float>(kw), static_cast<float>(kvar),
                           static_cast<float>(kva), static_cast<float>(kw / kva),
                           static_cast<float>(kw * interval / 60.0)};
  for (int k = 0; k < 5; ++k) PutBeFloat(r, 6 + 4 * k, values[k]);
  *out = r;
  return true;
}

std::vector<uint8_t> Simulator::Impl::FileRecord(const std::vector<uint8_t>& pdu, int* exception) {
  // pdu: 0x14, byte count, then sub-requests of 7 bytes: reference type, file,
  // record number, record length (in load-curve mode: the slot index).
  if (pdu.size() < 2 || pdu[1] < 7 || pdu[1] % 7 != 0 || pdu[1] > 0xF5 ||
      pdu.size() != 2u + pdu[1]) {
    *exception = 3;
    return {};
  }
  std::vector<uint8_t> response;
  for (std::size_t at = 2; at + 7 <= pdu.size(); at += 7) {
    int type = pdu[at];
    int file = (pdu[at + 1] << 8) | pdu[at + 2];
    int record = (pdu[at + 3] << 8) | pdu[at + 4];
    int length = (pdu[at + 5] << 8) | pdu[at + 6];
    if (type != 6 || file != 4) {
      *exception = 2;
      return {};
    }
    std::vector<uint8_t> data;
    if (fileMode == FileMode::History) {
      if (length == 0) {
        *exception = 3;
        return {};
      }
      if (record >= static_cast<int>(history.size()) ||
          2u * static_cast<unsigned>(length) > history[static_cast<std::size_t>(record)].size()) {
        *exception = 2;
        return {};
      }
      const std::vector<uint8_t>& r = history[static_cast<std::size_t>(record)];
      data.assign(r.begin(), r.begin() + 2 * length);
    } else if (!LoadCurveSlot(record, length, &data)) {
      *exception = 2;
      return {};
    }
    response.push_back(static_cast<uint8_t>(data.size() + 1));
    response.push_back(6);
    response.insert(response.end(), data.begin(), data.end());
  }
  if (response.size() > 0xF5) {
    *exception = 3;
    return {};
  }
  std::vector<uint8_t> reply = {0x14, static_cast<uint8_t>(response.size())};
  reply.insert(reply.end(), response.begin(), response.end());
  return reply;
}

}  // namespace sim
