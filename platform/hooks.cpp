/*
 * Holds one process-wide FdWatcher and a timer-tick hold counter. WatchFd and UnwatchFd forward to
 * the installed watcher's functions, and the counter never drops below zero because an unmatched
 * release is ignored.
 */
#include "platform/hooks.h"

#include <utility>

namespace platform {
namespace {
FdWatcher& Watcher() {
  static FdWatcher w;
  return w;
}
int& HoldCount() {
  static int count = 0;
  return count;
}
}  // namespace

void SetFdWatcher(FdWatcher watcher) { Watcher() = std::move(watcher); }

int WatchFd(int fd, std::function<void()> onReadable) {
  if (!Watcher().watch) return -1;
  return Watcher().watch(fd, std::move(onReadable));
}

void UnwatchFd(int id) {
  if (id >= 0 && Watcher().unwatch) Watcher().unwatch(id);
}

void HoldTimerTicks() { ++HoldCount(); }
void ReleaseTimerTicks() {
  if (HoldCount() > 0) --HoldCount();
}
int TimerTicksHeld() { return HoldCount(); }

}  // namespace platform
