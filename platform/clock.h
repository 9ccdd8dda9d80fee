// One clock for every wait of the program: Delay, Timer, serial and TCP
// time-outs and the user-interface timers.
//
// Program time runs at a scale of real time that tests may change: with a
// scale s, one program second lasts s real seconds (the environment variable
// VKT_CLOCK_SCALE, read once at first use, or SetClockScale). The default 1
// runs in real time.
#pragma once

namespace platform {

double ClockScale();
void SetClockScale(double scale);  // tests only; scale > 0

// Real milliseconds for a program-time span in seconds (never negative).
int RealMsFor(double programSeconds);
// Program seconds since the first use of the clock.
double ProgramNow();
// Sleeps in the kernel for a program-time span.
void SleepProgram(double programSeconds);

}  // namespace platform

// Waits the given seconds of program time without processing any event.
void Delay(double seconds);
// Seconds of program time since the clock started, with sub-millisecond resolution.
double Timer();
