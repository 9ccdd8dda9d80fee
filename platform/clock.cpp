/*
 * Keeps one process-wide program clock that runs at a changeable scale of steady real time, with
 * all state behind one mutex. The state is built on first use with the scale from VKT_CLOCK_SCALE.
 * SetClockScale rebases the start so ProgramNow stays continuous, and RealMsFor and SleepProgram
 * turn program spans into real time by multiplying by the scale.
 */
#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform {
namespace {

using Steady = std::chrono::steady_clock;

struct ClockState {
  double scale = 1.0;
  Steady::time_point start = Steady::now();
  double programAtStart = 0.0;  // program seconds at `start` (kept across scale changes)
};

ClockState& State() {
  // Built once, on the first call; text that does not parse, or gives an infinite, NaN or
  // non-positive value, leaves the scale at 1.
  static ClockState state = [] {
    ClockState s;
    if (const char* env = std::getenv("VKT_CLOCK_SCALE")) {
      char* end = nullptr;
      double v = std::strtod(env, &end);
      if (end != env && std::isfinite(v) && v > 0.0) s.scale = v;
    }
    return s;
  }();
  return state;
}

std::mutex& ClockMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

double ClockScale() {
  std::lock_guard<std::mutex> lock(ClockMutex());
  return State().scale;
}

void SetClockScale(double scale) {
  if (!(scale > 0.0) || !std::isfinite(scale)) return;
  std::lock_guard<std::mutex> lock(ClockMutex());
  ClockState& s = State();
  Steady::time_point now = Steady::now();
  double realElapsed = std::chrono::duration<double>(now - s.start).count();
  // Banks the program time so far: at scale 2 after 10 real seconds, 5 is added, so ProgramNow
  // does not jump when the scale changes.
  s.programAtStart += realElapsed / s.scale;
  s.start = now;
  s.scale = scale;
}

int RealMsFor(double programSeconds) {
  if (!(programSeconds > 0.0)) return 0;
  double ms = programSeconds * ClockScale() * 1000.0;
  // Caps at two billion so the int conversion cannot overflow.
  if (ms > 2.0e9) return 2000000000;
  // Rounds up so a wait never ends early: 0.0004 program seconds at scale 1 gives 1 ms, not 0.
  return static_cast<int>(std::ceil(ms));
}

double ProgramNow() {
  std::lock_guard<std::mutex> lock(ClockMutex());
  const ClockState& s = State();
  double realElapsed = std::chrono::duration<double>(Steady::now() - s.start).count();
  return s.programAtStart + realElapsed / s.scale;
}

void SleepProgram(double programSeconds) {
  if (!(programSeconds > 0.0)) return;
  double realSeconds = programSeconds * ClockScale();
  std::this_thread::sleep_for(std::chrono::duration<double>(realSeconds));
}

}  // namespace platform

void Delay(double seconds) { platform::SleepProgram(seconds); }

double Timer() { return platform::ProgramNow(); }
