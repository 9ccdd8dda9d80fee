// Seams between the platform services: the I/O services hand their sockets
// to whoever runs the event loop (the UI layer), and the transaction engine
// holds timer ticks back while a transaction runs.
#pragma once

#include <functional>

namespace platform {

// Installed by the UI layer; without one nothing is watched (events then come
// only through ProcessTCPEvents).
struct FdWatcher {
  std::function<int(int fd, std::function<void()> onReadable)> watch;  // returns an id
  std::function<void(int id)> unwatch;
};
void SetFdWatcher(FdWatcher watcher);
int WatchFd(int fd, std::function<void()> onReadable);  // -1 when no watcher
void UnwatchFd(int id);

// While the hold count is above 0 the UI layer delivers no timer tick; ticks
// that fall due meanwhile are delivered once when the count returns to 0.
void HoldTimerTicks();
void ReleaseTimerTicks();
int TimerTicksHeld();

// RAII form of the hold.
class TimerTickHold {
 public:
  TimerTickHold() { HoldTimerTicks(); }
  ~TimerTickHold() { ReleaseTimerTicks(); }
  TimerTickHold(const TimerTickHold&) = delete;
  TimerTickHold& operator=(const TimerTickHold&) = delete;
};

}  // namespace platform
