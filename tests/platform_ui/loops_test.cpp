// Timers, loops, user events, popups, code-built dialogs and tray icons.
#include <cstdint>

#include "platform/tray.h"
#include "tests/platform_ui/ui_test_support.h"

using namespace uitest;

namespace {

// Counts the recorded ticks of one panel and control pair. Every matching record must also be a
// timer tick, so any other event recorded for that control fails the test.
int TicksOf(int panel, int control) {
  int n = 0;
  for (const Ev& e : Ticks())
    if (e.panel == panel && e.control == control) {
      EXPECT_EQ(e.event, EVENT_TIMER_TICK);
      ++n;
    }
  return n;
}

// On commit, ends the innermost running loop with the integer carried in the callback data
// pointer. The nested-loop test sets 7 and 9 through ATTR_CALLBACK_DATA, so the loop that quits
// returns that number.
int QuitWithData(int, int, int event, void* data, int, int) {
  if (event == EVENT_COMMIT) QuitUserInterface(static_cast<int>(reinterpret_cast<std::intptr_t>(data)));
  return 0;
}

int g_inner = 0;
// Starts a second RunUserInterface inside the commit callback and keeps its return value in
// g_inner, so the test can tell which quit ended the inner loop.
int RunNested(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) g_inner = RunUserInterface();
  return 0;
}

// Disables its own timer before quitting, so no further tick reaches this callback after the loop
// has returned 5.
int QuitOnTick(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_TIMER_TICK) return 0;
  SetCtrlAttribute(panel, control, ATTR_ENABLED, 0);
  QuitUserInterface(5);
  return 0;
}

// Disables itself first so control 19 is committed exactly once. Control 19 has no callback, so
// that commit becomes a user event for a waiting GetUserEvent.
int CommitButton19OnTick(int panel, int control, int event, void*, int, int) {
  if (event != EVENT_TIMER_TICK) return 0;
  SetCtrlAttribute(panel, control, ATTR_ENABLED, 0);
  seam::Commit(panel, 19);
  return 0;
}

// Holds the ring's control id. The chooser test sets it before the OK callback can run, because
// AcceptLanguage reads it.
int g_ring = 0;
// Reads the ring value before discarding the panel; after DiscardPanel the handle is dead and
// GetCtrlVal would fail. The value read becomes the loop's return value.
int AcceptLanguage(int panel, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  int value = 0;
  GetCtrlVal(panel, g_ring, &value);
  DiscardPanel(panel);
  QuitUserInterface(value);
  return 0;
}
// Ends the loop with -1 and does not touch the panel, which the chooser test confirms by finding
// the panel still visible.
int QuitInstall(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) QuitUserInterface(-1);
  return 0;
}

// One record per call of TrayCb: the icon handle, the tray event and its data, which for a menu
// choice is the item number.
struct TrayEv {
  int icon, event, data;
};
// A function-local static keeps the records across callbacks; the tray test clears it before use.
std::vector<TrayEv>& TrayEvents() {
  static std::vector<TrayEv> t;
  return t;
}
int TrayCb(int icon, int event, int data) {
  TrayEvents().push_back({icon, event, data});
  return 0;
}

}  // namespace

// ---- timers ------------------------------------------------------------------------------

// Ticks can come late on a loaded machine (and a late one is not made up), never early:
// counts are checked against the program time that really passed.
TEST_F(UiTest, TimersTickOnAHiddenPanelAndStopWhenDisabledOrDiscarded) {
  // Per the ResetTimer test, a scale of 0.2 makes the 1.0 s timer fire every 200 ms of real time,
  // so 0.05 makes it about 50 ms. Timer() and RunFor count in program time.
  platform::SetClockScale(0.05);
  double start = Timer();
  int p = Load(2);  // never shown
  ASSERT_GT(p, 0) << UIGetLastError();
  // The timer is enabled from the panel file and runs even though the panel is never displayed.
  EXPECT_TRUE(seam::TimerEnabled(p, 1));
  seam::RunFor(5.5);
  double elapsed = Timer() - start;
  int n = TicksOf(p, 1);
  // At least 2 ticks in 5.5 s. At most elapsed/1.0, because late ticks are not made up: an elapsed
  // 5.6 s allows at most 5.
  EXPECT_GE(n, 2);
  EXPECT_LE(n, static_cast<int>(elapsed / 1.0));
  EXPECT_EQ(TicksOf(p, 2), 0);  // disabled in the file
  // The k-th tick, counted from 0, cannot come before k+1 intervals of 1.0 s, less 0.02 of slack.
  // For example, the third tick (k = 2) is no earlier than 2.98 s after start.
  for (std::size_t k = 0; k < TickTimes().size(); ++k)  // the k-th tick: k intervals in
    EXPECT_GE(TickTimes()[k] - start, static_cast<double>(k + 1) - 0.02);

  ASSERT_EQ(SetCtrlAttribute(p, 1, ATTR_ENABLED, 0), 0);
  EXPECT_FALSE(seam::TimerEnabled(p, 1));
  // Clearing here means only ticks that arrive after the disable are counted.
  Ticks().clear();
  seam::RunFor(3.0);
  EXPECT_TRUE(Ticks().empty());

  // The interval is changed while the timer is disabled and is kept when it is re-enabled. 2.2 s
  // at 0.5 s allows up to 4 ticks; the test only asks for one, and the attribute reads back
  // exactly 0.5.
  ASSERT_EQ(SetCtrlAttribute(p, 1, ATTR_INTERVAL, 0.5), 0);
  ASSERT_EQ(SetCtrlAttribute(p, 1, ATTR_ENABLED, 1), 0);
  seam::RunFor(2.2);
  EXPECT_GE(TicksOf(p, 1), 1);
  double interval = 0;
  GetCtrlAttribute(p, 1, ATTR_INTERVAL, &interval);
  EXPECT_DOUBLE_EQ(interval, 0.5);

  // Discarding the panel stops its timers, so no tick comes in the next 3 s.
  ASSERT_EQ(DiscardPanel(p), 0);
  Ticks().clear();
  seam::RunFor(3.0);
  EXPECT_TRUE(Ticks().empty());
}

TEST_F(UiTest, HeldTicksArriveOnceWhenReleased) {
  int p = Load(2);
  ASSERT_GT(p, 0);
  // While ticks are held, 4 s pass and none is delivered.
  platform::HoldTimerTicks();
  seam::RunFor(4.0);
  EXPECT_TRUE(Ticks().empty());
  // push the next regular tick far away: only the held one may come now
  SetCtrlAttribute(p, 1, ATTR_INTERVAL, 1000.0);
  // Releasing delivers the held ticks as a single tick, and one ProcessSystemEvents is enough.
  // With the interval now 1000 s, nothing more arrives in the next 2 s.
  platform::ReleaseTimerTicks();
  ProcessSystemEvents();
  EXPECT_EQ(TicksOf(p, 1), 1);
  seam::RunFor(2.0);
  EXPECT_EQ(TicksOf(p, 1), 1);

  // a tick held back from a timer that is then disabled never comes
  SetCtrlAttribute(p, 1, ATTR_INTERVAL, 1.0);
  Ticks().clear();
  platform::HoldTimerTicks();
  seam::RunFor(2.5);
  // The timer is disabled while its ticks are held, so the release delivers nothing for it.
  SetCtrlAttribute(p, 1, ATTR_ENABLED, 0);
  platform::ReleaseTimerTicks();
  seam::RunFor(2.0);
  EXPECT_TRUE(Ticks().empty());
}

TEST_F(UiTest, ResetTimerGivesOneFullInterval) {
  platform::SetClockScale(0.2);  // the 1.0 s timer: 200 ms
  int p = Load(2);
  ASSERT_GT(p, 0);
  // 0.3 s is well before the first tick of the 1.0 s timer.
  seam::RunFor(0.3);
  ASSERT_TRUE(Ticks().empty());
  double reset = Timer();
  ASSERT_EQ(ResetTimer(p, 1), 0);
  // Polls in 0.1 s steps, at most 40 times (4 s of program time), until the first tick arrives.
  for (int k = 0; k < 40 && Ticks().empty(); ++k) seam::RunFor(0.1);
  ASSERT_EQ(TicksOf(p, 1), 1);
  // without the reset it would have come 0.7 s after it
  EXPECT_GE(TickTimes()[0] - reset, 0.98);
  // Control 0 addresses every timer of the panel; control 7 of this panel gives UIEHandleInvalid.
  EXPECT_EQ(ResetTimer(p, 0), 0);  // every timer of the panel
  EXPECT_EQ(ResetTimer(p, 7), UIEHandleInvalid);
}

TEST_F(UiTest, ATimerDoesNotReenterItsRunningCallback) {
  int p = Load(2);
  ASSERT_GT(p, 0);
  // Only timer 2 runs. Its callback records its entries and its nesting depth in TimerReentry.
  SetCtrlAttribute(p, 1, ATTR_ENABLED, 0);
  SetCtrlAttribute(p, 2, ATTR_ENABLED, 1);
  seam::RunFor(3.0);
  EXPECT_GE(TimerReentry().entries, 1);
  // The depth stays 1: no tick starts the callback again while an earlier call of it is still
  // running.
  EXPECT_EQ(TimerReentry().maxDepth, 1);
}

// ---- loops and user events -------------------------------------------------------------

TEST_F(UiTest, NestedLoopsReturnTheirOwnValues) {
  int p = Track(NewPanel(0, "Loops", 10, 10, 100, 300));
  ASSERT_GT(p, 0);
  int nest = NewCtrl(p, CTRL_COMMAND_BUTTON, "Nest", 10, 10);
  int seven = NewCtrl(p, CTRL_COMMAND_BUTTON, "Seven", 10, 100);
  int nine = NewCtrl(p, CTRL_COMMAND_BUTTON, "Nine", 10, 200);
  SetCtrlAttribute(p, nest, ATTR_CALLBACK_FUNCTION_POINTER, &RunNested);
  SetCtrlAttribute(p, seven, ATTR_CALLBACK_FUNCTION_POINTER, &QuitWithData);
  SetCtrlAttribute(p, seven, ATTR_CALLBACK_DATA, reinterpret_cast<void*>(std::intptr_t{7}));
  SetCtrlAttribute(p, nine, ATTR_CALLBACK_FUNCTION_POINTER, &QuitWithData);
  SetCtrlAttribute(p, nine, ATTR_CALLBACK_DATA, reinterpret_cast<void*>(std::intptr_t{9}));
  DisplayPanel(p);

  g_inner = 0;
  // Trace of the queue: the Nest commit starts an inner loop; that loop handles Seven and returns
  // 7 into g_inner; the outer loop then handles Nine and returns 9.
  seam::QueueCommit(p, nest);
  seam::QueueCommit(p, seven);
  seam::QueueCommit(p, nine);
  EXPECT_EQ(RunUserInterface(), 9);
  EXPECT_EQ(g_inner, 7);
  // Both loops have returned, so a quit finds no loop and returns a negative code.
  EXPECT_LT(QuitUserInterface(1), 0);  // no loop is running

  // the loop runs real events: a timer's callback ends it
  int t = NewCtrl(p, CTRL_TIMER, "", 0, 0);
  SetCtrlAttribute(p, t, ATTR_INTERVAL, 0.5);
  SetCtrlAttribute(p, t, ATTR_CALLBACK_FUNCTION_POINTER, &QuitOnTick);
  EXPECT_EQ(RunUserInterface(), 5);
}

TEST_F(UiTest, GetUserEventWithAndWithoutWaiting) {
  int p = Load(1);
  ASSERT_GT(p, 0);
  DisplayPanel(p);
  int ep = -1, ec = -1;
  // A wait flag of 0 returns at once, giving 0 when no user event is pending.
  EXPECT_EQ(GetUserEvent(0, &ep, &ec), 0);
  seam::Commit(p, 7);  // has a callback: not an event for GetUserEvent
  // Control 19 has no callback, so its commit is handed out. The return value is the control id,
  // and the panel and control are written through the pointers.
  seam::Commit(p, 19);
  EXPECT_EQ(GetUserEvent(0, &ep, &ec), 19);
  EXPECT_EQ(ep, p);
  EXPECT_EQ(ec, 19);
  // Each event is handed out once; a second call finds nothing.
  EXPECT_EQ(GetUserEvent(0, &ep, &ec), 0);

  // waiting: the commit is a queued action
  seam::QueueCommit(p, 19);
  // With waiting on, GetUserEvent runs the loop, which performs the queued commit.
  EXPECT_EQ(GetUserEvent(1, &ep, &ec), 19);

  // waiting: the commit comes later, from a timer callback run by the wait's own loop
  int t = NewCtrl(p, CTRL_TIMER, "", 0, 0);
  SetCtrlAttribute(p, t, ATTR_INTERVAL, 1.0);
  SetCtrlAttribute(p, t, ATTR_CALLBACK_FUNCTION_POINTER, &CommitButton19OnTick);
  ep = ec = 0;
  // The wait's loop runs the timer; after about 1 s its callback commits control 19, which ends
  // the wait.
  EXPECT_EQ(GetUserEvent(1, &ep, &ec), 19);
  EXPECT_EQ(ep, p);

  // events of a discarded panel are not handed out
  seam::Commit(p, 19);
  DiscardPanel(p);
  EXPECT_EQ(GetUserEvent(0, &ep, &ec), 0);
}

// ---- popups ------------------------------------------------------------------------------

TEST_F(UiTest, EveryPopupKindIsAnsweredByScriptAndRecorded) {
  // The scripted answers are used in queue order by the next eight popups. A prompt answered true
  // returns 0 and fills the buffer, and false returns -1. A password answered true returns 1 and
  // sets the value, and false returns 0 and leaves the value alone.
  seam::QueueAnswer(seam::Answer{});
  seam::QueueConfirm(true);
  seam::QueueAnswer(seam::Answer{3, "", 0});
  seam::QueuePrompt("typed text", true);
  seam::QueuePassword(4321, true);
  seam::QueueConfirm(false);
  seam::QueuePrompt("never", false);
  seam::QueuePassword(1, false);
  EXPECT_EQ(seam::PendingAnswers(), 8);

  // With 6 bytes, "typed text" is cut to 5 characters plus the terminator: "typed".
  char buf[6];
  int value = -5;
  EXPECT_EQ(MessagePopup("T1", "m1"), 0);
  EXPECT_EQ(ConfirmPopup("T2", "m2"), 1);
  EXPECT_EQ(GenericMessagePopup("T3", "m3", "a", "b", "c"), 3);
  EXPECT_EQ(PromptPopup("T4", "m4", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "typed");  // at most size-1 characters
  EXPECT_EQ(PasswordPromptPopup("T5", "m5", &value), 1);
  EXPECT_EQ(value, 4321);
  EXPECT_EQ(ConfirmPopup("T6", "m6"), 0);
  EXPECT_EQ(PromptPopup("T7", "m7", buf, sizeof buf), -1);
  value = -5;
  EXPECT_EQ(PasswordPromptPopup("T8", "m8", &value), 0);
  EXPECT_EQ(value, -5);
  EXPECT_EQ(seam::PendingAnswers(), 0);

  // no script left: the defaults (OK, no, first button, cancel)
  EXPECT_EQ(MessagePopup("A1", ""), 0);
  EXPECT_EQ(ConfirmPopup("A2", ""), 0);
  EXPECT_EQ(GenericMessagePopup("A3", "", "x", "y", nullptr), 1);
  EXPECT_EQ(PromptPopup("A4", "", buf, sizeof buf), -1);
  EXPECT_EQ(PasswordPromptPopup("A5", "", &value), 0);
  // A null buffer is refused with UIEValueInvalid, and no popup is shown or recorded.
  EXPECT_EQ(PromptPopup("A6", "", nullptr, 0), UIEValueInvalid);

  MessagePopup("Atenci\xF3n", "Reinicie\nel programa");
  auto rec = seam::Popups();
  // 8 scripted popups plus 5 defaults plus the last message make 14. The A6 call with a null
  // buffer is not counted.
  ASSERT_EQ(rec.size(), 14u);  // the call without a place for the answer shows nothing
  const seam::PopupKind kinds[] = {seam::PopupKind::Message, seam::PopupKind::Confirm,
                                   seam::PopupKind::Generic, seam::PopupKind::Prompt,
                                   seam::PopupKind::Password};
  // The first five records follow the call order and each holds its own title and text.
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(rec[k].kind, kinds[k]);
    EXPECT_EQ(rec[k].title, "T" + std::to_string(k + 1));
    EXPECT_EQ(rec[k].text, "m" + std::to_string(k + 1));
  }
  // The title is recorded converted to UTF-8, and the newline in the text is kept as is.
  EXPECT_EQ(rec[13].title, "Atenci\xC3\xB3n");
  EXPECT_EQ(rec[13].text, "Reinicie\nel programa");
  seam::ClearPopups();
  EXPECT_TRUE(seam::Popups().empty());
}

TEST_F(UiTest, InstalledPopupsAreModalAndStack) {
  int main = Load(1);
  ASSERT_GT(main, 0);
  DisplayPanel(main);
  int a = Load(3), b = Load(3);
  // While a is the installed popup, it is the top and active panel. The main panel refuses
  // commits, menu choices and the close box with negative codes, and no event is recorded.
  ASSERT_EQ(InstallPopup(a), 0);
  EXPECT_EQ(seam::TopPanel(), a);
  EXPECT_EQ(GetActivePanel(), a);
  EXPECT_LT(seam::Commit(main, 7), 0);
  EXPECT_LT(seam::ChooseMenuItem(main, 2), 0);
  EXPECT_LT(seam::PressCloseBox(main), 0);
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(MenuEvents().empty());

  // Stacking b on a blocks a as well; only b accepts commits.
  ASSERT_EQ(InstallPopup(b), 0);
  EXPECT_LT(seam::Commit(a, 1), 0);
  EXPECT_EQ(seam::Commit(b, 1), 0);
  // RemovePopup(0) takes off only the top popup and hides it, so a is on top again.
  ASSERT_EQ(RemovePopup(0), 0);
  EXPECT_EQ(seam::TopPanel(), a);
  EXPECT_FALSE(seam::IsPanelVisible(b));
  EXPECT_EQ(seam::Commit(a, 1), 0);
  ASSERT_EQ(InstallPopup(b), 0);
  // RemovePopup(1) removes every installed popup, leaving main on top, so a further RemovePopup(0)
  // finds none and fails.
  ASSERT_EQ(RemovePopup(1), 0);
  EXPECT_EQ(seam::TopPanel(), main);
  EXPECT_LT(RemovePopup(0), 0);
  EXPECT_EQ(seam::Commit(main, 7), 0);

  // discarding the popup frees the panels behind it
  ASSERT_EQ(InstallPopup(a), 0);
  // Discarding the installed popup also removes it from the stack, so main takes commits again.
  ASSERT_EQ(DiscardPanel(a), 0);
  EXPECT_EQ(seam::Commit(main, 7), 0);

  auto rec = seam::Popups();
  ASSERT_FALSE(rec.empty());
  // Installing a panel as a popup is recorded too. The first record is panel a, with the title and
  // text of panel 3 from the file.
  EXPECT_EQ(rec[0].kind, seam::PopupKind::Panel);
  EXPECT_EQ(rec[0].title, "Popup");
  EXPECT_EQ(rec[0].text, "Are you there?");
}

// ---- dialogs built in code -------------------------------------------------------------

TEST_F(UiTest, CodeBuiltChooserEndsItsNestedLoopWithTheRingValue) {
  // VAL_AUTO_CENTER places the panel in the middle. With a screen 1920 wide, left is (1920 - 220)
  // / 2 = 850.
  int p = Track(NewPanel(0, "Idioma / Language", VAL_AUTO_CENTER, VAL_AUTO_CENTER, 120, 220));
  ASSERT_GT(p, 0);
  g_ring = NewCtrl(p, CTRL_RING, "", 25, 35);
  SetCtrlAttribute(p, g_ring, ATTR_WIDTH, 150);
  int ok = NewCtrl(p, CTRL_COMMAND_BUTTON, "OK", 80, 25);
  int quit = NewCtrl(p, CTRL_COMMAND_BUTTON, "Quit", 80, 120);
  // Control ids increase in the order the controls are created.
  EXPECT_GT(ok, g_ring);
  EXPECT_GT(quit, ok);
  SetCtrlAttribute(p, ok, ATTR_WIDTH, 75);
  SetCtrlAttribute(p, quit, ATTR_WIDTH, 75);
  SetCtrlAttribute(p, ok, ATTR_CALLBACK_FUNCTION_POINTER, &AcceptLanguage);
  SetCtrlAttribute(p, quit, ATTR_CALLBACK_FUNCTION_POINTER, &QuitInstall);
  SetPanelAttribute(p, ATTR_CAN_MINIMIZE, 0);
  SetPanelAttribute(p, ATTR_CAN_MAXIMIZE, 0);
  SetPanelAttribute(p, ATTR_CLOSE_ITEM_VISIBLE, 0);
  DisplayPanel(p);
  const char* names[] = {"Espa\xC3\xB1ol", "English", "Deutsch"};
  // Index -1 appends; the three items get the values 1, 2 and 3.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(InsertListItem(p, g_ring, -1, names[k], k + 1), 0);
  int value = 0;
  GetCtrlVal(p, g_ring, &value);
  EXPECT_EQ(value, 1);  // the ring starts on the first item
  EXPECT_EQ(seam::ControlText(p, g_ring), "Espa\xC3\xB1ol");

  int sh = 0, sw = 0, left = 0, width = 0;
  // The height comes first, then the width.
  GetScreenSize(&sh, &sw);
  GetPanelAttribute(p, ATTR_LEFT, &left);
  GetPanelAttribute(p, ATTR_WIDTH, &width);
  EXPECT_EQ(width, 220);
  EXPECT_EQ(left, (sw - 220) / 2);
  // ATTR_CLOSE_ITEM_VISIBLE 0 removes the close box, so pressing it fails.
  EXPECT_LT(seam::PressCloseBox(p), 0);  // no close box

  int live = seam::LivePanelCount();
  // Panel 0 means the panel on top when the action runs. The ring is set to 2, then OK runs
  // AcceptLanguage, which discards the panel and quits with 2. That leaves one live panel fewer
  // and a dead handle.
  seam::QueueSetValueAndCommit(0, g_ring, 2);  // 0: the panel on top when it runs
  seam::QueueCommit(0, ok);
  EXPECT_EQ(RunUserInterface(), 2);
  EXPECT_EQ(seam::LivePanelCount(), live - 1);
  EXPECT_EQ(DisplayPanel(p), UIEHandleInvalid);

  // Quit leaves the panel on the screen
  int q = Track(NewPanel(0, "Idioma / Language", VAL_AUTO_CENTER, VAL_AUTO_CENTER, 120, 220));
  NewCtrl(q, CTRL_RING, "", 25, 35);
  NewCtrl(q, CTRL_COMMAND_BUTTON, "OK", 80, 25);
  int q3 = NewCtrl(q, CTRL_COMMAND_BUTTON, "Quit", 80, 120);
  SetCtrlAttribute(q, q3, ATTR_CALLBACK_FUNCTION_POINTER, &QuitInstall);
  DisplayPanel(q);
  seam::QueueCommit(q, q3);
  EXPECT_EQ(RunUserInterface(), -1);
  EXPECT_TRUE(seam::IsPanelVisible(q));
}

TEST_F(UiTest, PopupChooserWaitsForItsButtonsWithGetUserEvent) {
  int main = Load(1);
  DisplayPanel(main);
  // This event of the main panel is pending before the popup is installed; the loop below expects
  // every event it gets to come from p.
  seam::Commit(main, 19);  // an older event of another panel must not end the wait
  int p = Track(NewPanel(0, "Language", VAL_AUTO_CENTER, VAL_AUTO_CENTER, 120, 220));
  int ring = NewCtrl(p, CTRL_RING, "", 25, 35);
  int ok = NewCtrl(p, CTRL_COMMAND_BUTTON, "OK", 80, 25);
  int cancel = NewCtrl(p, CTRL_COMMAND_BUTTON, "Cancel", 80, 120);
  for (int k = 1; k <= 3; ++k) InsertListItem(p, ring, -1, ("L" + std::to_string(k)).c_str(), k);
  ASSERT_EQ(InstallPopup(p), 0);
  seam::QueueSetValueAndCommit(0, ring, 3);
  seam::QueueCommit(0, ok);
  int result = 0, seen = 0;
  // The guard caps the wait at 10 events, so a missing commit cannot hang the test.
  for (int guard = 0; guard < 10; ++guard) {
    int ep = 0, ec = 0;
    GetUserEvent(1, &ep, &ec);
    ++seen;
    EXPECT_EQ(ep, p);
    if (ec == ok) {
      GetCtrlVal(p, ring, &result);
      break;
    }
    if (ec == cancel) {
      result = -1;
      break;
    }
  }
  EXPECT_EQ(result, 3);
  EXPECT_EQ(seen, 2);  // the ring's commit, then the button's
  EXPECT_EQ(RemovePopup(0), 0);
  EXPECT_EQ(DiscardPanel(p), 0);
  auto rec = seam::Popups();
  // Only the installed chooser shows up in the popup record; the earlier commit on main adds
  // nothing.
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].kind, seam::PopupKind::Panel);
  EXPECT_EQ(rec[0].title, "Language");
}

// ---- tray ------------------------------------------------------------------------------

TEST_F(UiTest, TrayIconsKeepStateMenuAndPictureHistory) {
  TrayEvents().clear();
  int light = 0, modem = 0;
  ASSERT_EQ(WT_InstallSysTrayIcon("trffc_a.ico", "VKT1 LOAD PROFILE", TrayCb, &light), 0);
  ASSERT_EQ(WT_InstallSysTrayIcon("phone_c.ico", "VKT1 LOAD PROFILE", TrayCb, &modem), 0);
  // Installing an icon writes a positive handle through the last argument; the two icons get
  // different handles.
  EXPECT_GT(light, 0);
  EXPECT_NE(light, modem);

  // Items can be inserted only after a menu is attached. They are numbered from 1 in insert order,
  // and the empty name becomes a separator.
  ASSERT_EQ(WT_AttachTrayIconMenu(modem), 0);
  int items[3] = {};
  ASSERT_EQ(WT_InsertTrayIconMenuItem(modem, "Exit", &items[0]), 0);
  ASSERT_EQ(WT_InsertTrayIconMenuItem(modem, "", &items[1]), 0);
  ASSERT_EQ(WT_InsertTrayIconMenuItem(modem, "Hang up", &items[2]), 0);
  EXPECT_EQ(items[0], 1);
  EXPECT_EQ(items[1], 2);
  EXPECT_EQ(items[2], 3);
  ASSERT_EQ(WT_SetTrayIconMenuAttr(modem, ATTR_TRAY_MENU_DEFAULT_ITEM, 1), 0);
  // A separator cannot be the default item.
  EXPECT_LT(WT_SetTrayIconMenuAttr(modem, ATTR_TRAY_MENU_DEFAULT_ITEM, 2), 0);  // separator
  EXPECT_LT(WT_InsertTrayIconMenuItem(light, "x", &items[0]), 0);             // no menu

  for (const char* f : {"trffc_c.ico", "trffc_b.ico", "trffc_a.ico"})
    ASSERT_EQ(WT_SetTrayIconAttr(light, ATTR_TRAY_ICON_FILE, f), 0);
  // The history starts with the icon given at install and appends every file that is set,
  // including a repeat of the same file.
  EXPECT_EQ(seam::TrayHistory(light),
            (std::vector<std::string>{"trffc_a.ico", "trffc_c.ico", "trffc_b.ico", "trffc_a.ico"}));
  EXPECT_EQ(seam::TrayHistory(modem), (std::vector<std::string>{"phone_c.ico"}));

  bool found = false;
  for (const seam::TrayIconState& s : seam::TrayIcons()) {
    if (s.handle != modem) continue;
    found = true;
    EXPECT_EQ(s.iconFile, "phone_c.ico");
    EXPECT_EQ(s.toolTip, "VKT1 LOAD PROFILE");
    EXPECT_EQ(s.menuItems, (std::vector<std::string>{"Exit", "", "Hang up"}));
    EXPECT_EQ(s.defaultItem, 1);
  }
  EXPECT_TRUE(found);

  // Choosing item 3 calls TrayCb once, with the item number as data. The separator, item 4 (past
  // the end) and an icon without a menu are all refused, and none of them calls back.
  ASSERT_EQ(seam::ChooseTrayMenuItem(modem, 3), 0);
  ASSERT_EQ(TrayEvents().size(), 1u);
  EXPECT_EQ(TrayEvents()[0].icon, modem);
  EXPECT_EQ(TrayEvents()[0].event, TRAY_EVENT_MENU_ITEM_CHOSEN);
  EXPECT_EQ(TrayEvents()[0].data, 3);
  EXPECT_LT(seam::ChooseTrayMenuItem(modem, 2), 0);
  EXPECT_LT(seam::ChooseTrayMenuItem(modem, 4), 0);
  EXPECT_LT(seam::ChooseTrayMenuItem(light, 1), 0);
  EXPECT_EQ(TrayEvents().size(), 1u);

  // After removal the handle is dead: a second removal and any attribute set fail, and its history
  // is gone.
  ASSERT_EQ(WT_RemoveSysTrayIcon(modem), 0);
  EXPECT_LT(WT_RemoveSysTrayIcon(modem), 0);
  EXPECT_LT(WT_SetTrayIconAttr(modem, ATTR_TRAY_ICON_FILE, "phone_c.ico"), 0);
  EXPECT_TRUE(seam::TrayHistory(modem).empty());
  EXPECT_LT(seam::ChooseTrayMenuItem(modem, 1), 0);

  // ClearTrayHistory empties the history of icons that are still installed; light stays installed
  // until it is removed.
  seam::ClearTrayHistory();
  EXPECT_TRUE(seam::TrayHistory(light).empty());
  ASSERT_EQ(WT_RemoveSysTrayIcon(light), 0);
  for (const seam::TrayIconState& s : seam::TrayIcons()) {
    EXPECT_NE(s.handle, light);
    EXPECT_NE(s.handle, modem);
  }
}

// ---- descriptors watched by the event loop (the TCP layer's data-ready path) ---------

TEST_F(UiTest, WatchedDescriptorsCallBackFromTheEventLoop) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int calls = 0;
  // The callback reads up to 16 bytes, which drains the pipe so the descriptor is not ready again.
  // calls counts only reads that returned data.
  int id = platform::WatchFd(fds[0], [&] {
    char b[16];
    if (read(fds[0], b, sizeof b) > 0) ++calls;
  });
  ASSERT_GE(id, 0);
  // Nothing has been written yet, so the callback must not run.
  seam::RunFor(1.0);
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  // Polls up to 100 times in 0.5 s steps until the first byte is handled.
  for (int k = 0; k < 100 && calls == 0; ++k) seam::RunFor(0.5);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(write(fds[1], "y", 1), 1);
  ProcessSystemEvents();
  // ProcessSystemEvents alone may not pick up the byte, so the loop also runs RunFor until the
  // second call arrives.
  for (int k = 0; k < 100 && calls == 1; ++k) ProcessSystemEvents(), seam::RunFor(0.1);
  EXPECT_EQ(calls, 2);
  platform::UnwatchFd(id);
  // After UnwatchFd, a written byte no longer calls back.
  ASSERT_EQ(write(fds[1], "z", 1), 1);
  seam::RunFor(2.0);
  EXPECT_EQ(calls, 2);
  close(fds[0]);
  close(fds[1]);
}
