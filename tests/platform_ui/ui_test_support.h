// Shared fixture and recording callbacks of the user-interface tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/seam.h"
#include "platform/ui.h"
#include "tests/support/temp_store.h"

namespace uitest {

// One recorded callback call. Panel callbacks store 0 as the control, and equality compares all
// five fields, so a test can compare whole recorded vectors with EXPECT_EQ.
struct Ev {
  int panel = 0;
  int control = 0;
  int event = 0;
  int data1 = 0;
  int data2 = 0;
  bool operator==(const Ev& o) const {
    return panel == o.panel && control == o.control && event == o.event && data1 == o.data1 &&
           data2 == o.data2;
  }
};

// Lets gtest print an Ev, and so a vector of them, when an expectation fails.
inline std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{panel " << e.panel << ", control " << e.control << ", event " << e.event << ", "
            << e.data1 << ", " << e.data2 << "}";
}

// Function-local statics shared by every callback and test in the process; SetUp clears them so
// each test sees only its own calls.
inline std::vector<Ev>& Events() {
  static std::vector<Ev> e;
  return e;
}
inline std::vector<Ev>& Ticks() {
  static std::vector<Ev> t;
  return t;
}
struct MenuEv {
  int menuBar, item, panel;
};
inline std::vector<MenuEv>& MenuEvents() {
  static std::vector<MenuEv> m;
  return m;
}

inline int OnCtrl(int panel, int control, int event, void*, int d1, int d2) {
  Events().push_back({panel, control, event, d1, d2});
  return 0;
}
inline int OnPanel(int panel, int event, void*, int d1, int d2) {
  Events().push_back({panel, 0, event, d1, d2});
  return 0;
}
inline void OnMenu(int menuBar, int item, void*, int panel) {
  MenuEvents().push_back({menuBar, item, panel});
}
inline std::vector<double>& TickTimes() {
  static std::vector<double> t;
  return t;
}
// Records the tick with the data fields zeroed, and stores the program clock reading alongside, so
// a test can measure the spacing between ticks.
inline int OnTimer(int panel, int control, int event, void*, int, int) {
  Ticks().push_back({panel, control, event, 0, 0});
  TickTimes().push_back(Timer());
  return 0;
}
// Discards the very panel whose control fired, from inside that panel's callback, and keeps
// DiscardPanel's return value in data1 for the test to check.
inline int DiscardOwnPanel(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_COMMIT) {
    Events().push_back({panel, control, event, DiscardPanel(panel), 0});
  }
  return 0;
}

// entries counts ticks received, depth the current nesting of the callback, maxDepth the deepest
// nesting seen.
struct Reentry {
  int entries = 0;
  int depth = 0;
  int maxDepth = 0;
};
inline Reentry& TimerReentry() {
  static Reentry r;
  return r;
}
// The first tick runs the event loop for several intervals from inside the callback.
inline int ReentrantTimer(int, int, int event, void*, int, int) {
  if (event != EVENT_TIMER_TICK) return 0;
  Reentry& r = TimerReentry();
  ++r.entries;
  ++r.depth;
  r.maxDepth = std::max(r.maxDepth, r.depth);
  // Only the first tick nests the event loop. If another tick is delivered during that RunFor,
  // depth reaches 2 and maxDepth records it; without re-entry maxDepth stays 1.
  if (r.entries == 1) seam::RunFor(5.0);
  --r.depth;
  return 0;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Scale 0.01 makes one program second last 10 ms, so timers in the tests fire quickly.
    platform::SetClockScale(0.01);
    // Static, so the argument vector stays valid after SetUp returns.
    static char arg0[] = "test_platform_ui";
    static char* argv[] = {arg0, nullptr};
    ASSERT_EQ(InitRunTime(nullptr, argv, 0), 1);
    RegisterCallback("OnCtrl", &OnCtrl);
    RegisterCallback("OnPanel", &OnPanel);
    RegisterCallback("OnMenu", &OnMenu);
    RegisterCallback("OnTimer", &OnTimer);
    RegisterCallback("DiscardOwnPanel", &DiscardOwnPanel);
    RegisterCallback("ReentrantTimer", &ReentrantTimer);
    // Resets the seam and clears every recording after registration, so no state from an earlier
    // test leaks in.
    seam::Reset();
    Events().clear();
    Ticks().clear();
    TickTimes().clear();
    MenuEvents().clear();
    TimerReentry() = Reentry{};
  }

  void TearDown() override {
    // Popup 1 is removed first, then each tracked panel is discarded. Held ticks are released
    // until none remain, and pending system events are processed so work queued by the discards
    // runs before the next test.
    RemovePopup(1);
    for (int h : mine_) DiscardPanel(h);
    while (platform::TimerTicksHeld() > 0) platform::ReleaseTimerTicks();
    seam::Reset();
    ProcessSystemEvents();
    platform::SetClockScale(0.01);
  }

  // Directory of this header, taken from __FILE__ up to the last '/'; test.uir sits beside it.
  // With no '/', rfind gives npos and the whole string is returned.
  static std::string Here() {
    std::string f = __FILE__;
    return f.substr(0, f.rfind('/'));
  }
  static std::string TestUir() { return Here() + "/test.uir"; }

  // Only positive handles are tracked for TearDown; an error result is returned unchanged and
  // never discarded.
  int Load(int number) {
    int h = LoadPanel(0, TestUir().c_str(), number);
    if (h > 0) mine_.push_back(h);
    return h;
  }
  int Track(int handle) {
    if (handle > 0) mine_.push_back(handle);
    return handle;
  }

  std::vector<int> mine_;
  // A temporary registry store that lives exactly as long as the fixture, so each test gets a
  // fresh one.
  testsupport::TempRegistry store_{"vkt_ui"};
};

// A temporary file holding `text`, removed with the object.
class TempFile {
 public:
  // Writes `text` to "panels" plus the suffix inside a fresh temporary directory. If the open
  // fails, nothing is written at path() and no error is reported.
  explicit TempFile(const std::string& text, const std::string& suffix = ".uir") {
    path_ = dir_ / ("panels" + suffix);
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (f) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_.path(); }

 private:
  testsupport::TempDir dir_{"vkt_ui_file"};
  std::string path_;
};

}  // namespace uitest
