// Test seam: scripted popup answers, a record of what popups showed, operator
// actions that fire callbacks as a person's would, and the tray's state.
// Used only by tests (and by tools that drive the program for screenshots).
#pragma once

#include <string>
#include <vector>

namespace seam {

// ---- Popups -----------------------------------------------------------------
enum class PopupKind { Message, Confirm, Generic, Prompt, Password, Panel };

struct PopupRecord {
  PopupKind kind;
  std::string title;    // UTF-8
  std::string text;     // UTF-8
};

// Answers are taken in order by the next popups of any kind:
//   Message: any answer (it only closes);
//   Confirm: 1 yes, 0 no;
//   Generic: the button number;
//   Prompt: `text` with code 0 (OK) or -1 (cancel);
//   Password: `number` with code 1 (OK) or 0 (cancel).
struct Answer {
  int code = 0;
  std::string text;
  int number = 0;
};
void QueueAnswer(Answer answer);
void QueueConfirm(bool yes);
void QueuePrompt(const std::string& text, bool ok = true);
void QueuePassword(int number, bool ok = true);
// When the script is empty, popups are answered at once with their default
// (OK, no, first button, cancel) if `autoAnswer` is on (the default in tests).
void SetAutoAnswer(bool on);
std::vector<PopupRecord> Popups();         // every popup shown since the last clear
void ClearPopups();
int PendingAnswers();

// ---- Operator actions ---------------------------------------------------------
// Each runs the callbacks that a person's action would, then returns (also when a
// callback runs a nested loop that the script ends). Results: 0, or negative for an
// unknown or dimmed control.
int Commit(int panel, int control);                    // press a button, commit an entry
int SetValueAndCommit(int panel, int control, int value);
int SetValueAndCommit(int panel, int control, double value);
int SetValueAndCommit(int panel, int control, const char* value);
int ChooseMenuItem(int panel, int menuItem);           // item number in the panel's menu bar
int PressCloseBox(int panel);
int ChooseTrayMenuItem(int iconHandle, int item);
// Queue actions that run, in order, from inside the next nested loop or wait
// (RunUserInterface, GetUserEvent) once it starts; a loop takes them one by one
// until it ends, the rest wait for the next one. Panel 0: the panel on top
// (TopPanel) when the action runs, for panels built while the script runs.
void QueueCommit(int panel, int control);
void QueueSetValueAndCommit(int panel, int control, int value);
void QueueMenuItem(int panel, int menuItem);

// ---- Inspection ---------------------------------------------------------------
std::vector<int> VisiblePanels();      // handles of shown panels, in showing order
int TopPanel();                        // the active (top) panel handle, or 0
bool IsPanelVisible(int panel);
std::string PanelTitle(int panel);     // UTF-8
std::string ControlLabel(int panel, int control);
std::string ControlText(int panel, int control);  // what the control shows (formatted)
bool IsDimmed(int panel, int control);
bool TimerEnabled(int panel, int control);
std::string MenuItemName(int panel, int menuOrItem);
int LivePanelCount();                  // panels loaded or built and not discarded

// The plots a graph control holds, in plotting order.
struct PlotState {
  int handle = 0;
  int style = 0;
  int color = 0;
  std::vector<double> y;
};
std::vector<PlotState> GraphPlots(int panel, int control);

// Runs the event loop for `programSeconds` of program time (timers tick).
void RunFor(double programSeconds);

// ---- Tray -----------------------------------------------------------------------
struct TrayIconState {
  int handle = 0;
  std::string iconFile;
  std::string toolTip;
  std::vector<std::string> menuItems;   // "" for a separator
  int defaultItem = 0;
};
std::vector<TrayIconState> TrayIcons();           // installed icons
// Every picture change of an icon, in order (the install included).
std::vector<std::string> TrayHistory(int iconHandle);
void ClearTrayHistory();

// Grabs the panel as the screen would show it, into a PNG file.
bool GrabPanel(int panel, const std::string& pngPath);

// Resets scripted state between tests (answers, records, queued actions).
void Reset();

}  // namespace seam
