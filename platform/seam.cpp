// Test seam: operator actions, queued actions and inspection of the panels.
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>

#include "platform/clock.h"
#include "platform/seam.h"
#include "platform/ui_internal.h"

using namespace uiimpl;

namespace uiimpl {
void ResetPopupScript();
}

namespace seam {

// Builds the same QueuedAction that QueueCommit queues and hands it to RunAction to run now.
int Commit(int panel, int control) {
  return RunAction({.kind = QueuedAction::Commit, .panel = panel, .control = control});
}

int SetValueAndCommit(int panel, int control, int value) {
  return RunAction(
      {.kind = QueuedAction::SetInt, .panel = panel, .control = control, .value = value});
}

// Unlike the int overload, this one works inline: panel 0 means the top panel, the control must
// pass ControlOperable, and OperatorChanged fires the callbacks only after the value was set
// without error.
int SetValueAndCommit(int panel, int control, double value) {
  if (!panel) panel = TopPanel();
  int r = ControlOperable(panel, control);
  if (r < 0) return r;
  r = SetValueDouble(*FindControl(panel, control), value);
  if (r < 0) return r;
  OperatorChanged(panel, control);
  return 0;
}

int SetValueAndCommit(int panel, int control, const char* value) {
  if (!panel) panel = TopPanel();
  int r = ControlOperable(panel, control);
  if (r < 0) return r;
  // Checked after ControlOperable, so an unknown or dimmed control reports that status before a
  // null text is refused.
  if (!value) return UIEValueInvalid;
  r = SetValueText(*FindControl(panel, control), ToUtf8(value));
  if (r < 0) return r;
  OperatorChanged(panel, control);
  return 0;
}

int ChooseMenuItem(int panel, int menuItem) {
  return OperatorMenuItem(panel ? panel : TopPanel(), menuItem);
}

int PressCloseBox(int panel) { return OperatorCloseBox(panel ? panel : TopPanel()); }

void QueueCommit(int panel, int control) {
  QueueAction({.kind = QueuedAction::Commit, .panel = panel, .control = control});
}

void QueueSetValueAndCommit(int panel, int control, int value) {
  QueueAction({.kind = QueuedAction::SetInt, .panel = panel, .control = control, .value = value});
}

void QueueMenuItem(int panel, int menuItem) {
  QueueAction({.kind = QueuedAction::Menu, .panel = panel, .control = menuItem});
}

bool IsPanelVisible(int panel) {
  // Walks up the parent chain: a panel is visible only if it and every ancestor are shown. The
  // 1000-step guard turns a chain that loops back on itself into false.
  for (int guard = 0; guard < 1000; ++guard) {
    auto p = FindPanel(panel);
    if (!p || !p->shown) return false;
    if (!p->parent) return true;
    panel = p->parent;
  }
  return false;
}

std::vector<int> VisiblePanels() {
  // Keeps ShownPanels' order and drops panels hidden through a parent.
  std::vector<int> out;
  for (int h : ShownPanels())
    if (IsPanelVisible(h)) out.push_back(h);
  return out;
}

int TopPanel() { return GetActivePanel(); }

std::string PanelTitle(int panel) {
  auto p = FindPanel(panel);
  return p ? p->title : std::string();
}

std::string ControlLabel(int panel, int control) {
  auto c = FindControl(panel, control);
  return c ? c->label : std::string();
}

std::string ControlText(int panel, int control) {
  auto c = FindControl(panel, control);
  return c ? ShownText(*c) : std::string();
}

bool IsDimmed(int panel, int control) {
  auto c = FindControl(panel, control);
  return c && c->dimmed;
}

bool TimerEnabled(int panel, int control) {
  auto c = FindControl(panel, control);
  return c && c->kind == CTRL_TIMER && c->enabled;
}

std::string MenuItemName(int panel, int menuOrItem) {
  auto p = FindPanel(panel);
  // Menus are searched before items, so a number shared by a menu and an item returns the menu's
  // name.
  if (!p || !p->menuBar) return {};
  for (const MenuRec& m : p->menuBar->menus)
    if (m.number == menuOrItem) return m.name;
  for (const MenuItemRec& it : p->menuBar->items)
    if (it.number == menuOrItem) return it.name;
  return {};
}

int LivePanelCount() { return static_cast<int>(LivePanels().size()); }

std::vector<PlotState> GraphPlots(int panel, int control) {
  std::vector<PlotState> out;
  auto c = FindControl(panel, control);
  if (!c || c->kind != CTRL_GRAPH) return out;
  for (const Plot& p : c->plots) {
    PlotState s;
    s.handle = p.handle;
    s.style = p.style;
    s.color = p.color;
    s.y = p.y;
    out.push_back(std::move(s));
  }
  return out;
}

void RunFor(double programSeconds) {
  EnsureApp();
  // Program seconds become real milliseconds; a result of 0 or less only processes pending events
  // once instead of running a loop.
  int ms = platform::RealMsFor(programSeconds);
  if (ms <= 0) {
    ProcessSystemEvents();
    return;
  }
  QEventLoop loop;
  // The nested loop keeps events and timers running until the single-shot timer exits it; the
  // captured loop lives until exec returns.
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, [&loop] { loop.exit(0); });
  loop.exec();
  DeliverPendingTicks();
}

bool GrabPanel(int panel, const std::string& pngPath) {
  auto p = FindPanel(panel);
  if (!p || !p->widget || pngPath.empty()) return false;
  // Graph drawing is flushed and the widget polished before the grab, so the image matches what
  // the panel shows.
  FlushGraphs(*p);
  p->widget->ensurePolished();
  QPixmap pm = p->widget->grab();
  if (pm.isNull()) return false;
  return pm.save(Q(pngPath), "PNG");
}

void Reset() {
  // Clears the popup script, the seam's own state and the tray picture history.
  ResetPopupScript();
  ResetSeamState();
  ResetTrayHistory();
}

}  // namespace seam
