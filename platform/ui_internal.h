// Private to the user-interface layer (ui*.cpp, seam.cpp, tray.cpp).
#pragma once

#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/seam.h"
#include "platform/ui.h"

class QLabel;
class QMenu;
class QMenuBar;
class QAction;
class QTimer;
class QEventLoop;

namespace uiimpl {

struct ListItem {
  std::string label;
  int value = 0;
};

struct TableCell {
  int type = VAL_CELL_NUMERIC;
  double number = 0.0;
  std::string text;
  int textColor = -1, bgColor = -1;
};

struct TableColumn {
  std::string label;
  int width = 80;
  int type = VAL_CELL_NUMERIC;
  int precision = -1;  // -1: the table's
};

struct Plot {
  int handle = 0;
  int style = VAL_VERTICAL_BAR;
  int color = 0xFF0000;
  std::vector<double> y;
};

// One control: its state is kept here; the widget only shows it.
struct Control {
  int number = 0;
  int kind = CTRL_NUMERIC;
  int panel = 0;  // panel handle (0 in a file prototype)
  bool dead = false;
  int line = 0;   // line in the panel file
  int callbackLine = 0;

  int top = 0, left = 0, width = 0, height = 0;
  std::string label;
  bool labelVisible = true;
  CtrlCallbackPtr callback = nullptr;
  std::string callbackName;
  void* callbackData = nullptr;
  int mode = VAL_NORMAL;
  bool dimmed = false;
  bool visible = true;
  bool noEditText = false;
  int textColor = -1, textBgColor = -1, frameColor = -1;
  bool bold = false;

  // numeric kinds
  int dataType = VAL_INTEGER;
  double num = 0.0;  // the numeric value
  double minValue = 0.0, maxValue = 0.0;  // set from the data type unless given
  bool rangeSet = false;
  int precision = 2;
  bool hex = false;
  bool incDecArrows = true;

  // text kinds
  std::string text;
  int maxLength = 0;
  bool sizeToText = false;

  // two-state kinds
  int state = 0;
  std::string onText, offText;
  std::string imageFile;
  int onColor = 0x00FF00, offColor = 0x404040;

  // ring and list box
  std::vector<ListItem> items;
  int index = -1;

  // table
  std::vector<TableColumn> columns;
  std::vector<std::string> rowLabels;            // one per row ("" unlabelled)
  std::vector<std::vector<TableCell>> cells;     // [row][column]
  int cellType = VAL_CELL_NUMERIC;

  // graph
  std::vector<Plot> plots;
  int nextPlot = 1;
  std::string xLabel, yLabel;
  bool yFixed = false;
  double yMin = 0.0, yMax = 0.0;
  bool chartDirty = false;

  // timer
  double interval = 1.0;
  bool enabled = true;
  bool tickPending = false;
  bool inTick = false;

  // widgets (null in a file prototype)
  QPointer<QWidget> body;
  QPointer<QLabel> labelWidget;
  QPointer<QTimer> timer;
};

struct MenuItemRec {
  int number = 0;
  int menu = 0;
  int line = 0;
  int callbackLine = 0;
  std::string name;
  MenuCallbackPtr callback = nullptr;
  std::string callbackName;
  void* callbackData = nullptr;
  bool separator = false, dimmed = false, checked = false;
  QPointer<QAction> action;
};

struct MenuRec {
  int number = 0;
  std::string name;
  bool dimmed = false;
  QPointer<QMenu> menu;
};

struct MenuBar {
  int handle = 0;
  int panel = 0;
  std::vector<MenuRec> menus;
  std::vector<MenuItemRec> items;
  QPointer<QMenuBar> widget;
};

class PanelWidget;

struct Panel {
  int handle = 0;
  int parent = 0;
  int fileNumber = 0;
  bool dead = false;
  int line = 0;
  int callbackLine = 0;

  std::string title;
  int top = VAL_AUTO_CENTER, left = VAL_AUTO_CENTER;
  int height = 300, width = 400;
  PanelCallbackPtr callback = nullptr;
  std::string callbackName;
  void* callbackData = nullptr;
  bool canMinimize = true, canMaximize = true, closeItemVisible = true, sizable = false;
  bool systemMenuVisible = true;
  int backColor = -1;
  int closeCtrl = 0;
  bool dimmed = false;
  bool shown = false;  // the program showed it (DisplayPanel / InstallPopup)

  std::map<int, std::shared_ptr<Control>> controls;
  std::vector<int> order;  // control numbers in creation order
  int highestControl = 0;
  std::shared_ptr<MenuBar> menuBar;

  QPointer<PanelWidget> widget;
  QPointer<QWidget> canvas;
};

// A parsed panel file.
struct PanelDef {
  Panel panel;                       // prototype (no widgets, no callbacks bound)
  std::vector<Control> controls;     // prototypes in file order
  bool hasMenuBar = false;
  MenuBar menuBar;
};
struct FileDef {
  std::vector<PanelDef> panels;
};

// ---- ui_format.cpp ------------------------------------------------------------
// Parses the text of a panel file; on failure returns false and "name:line: what".
bool ParsePanelFile(const std::string& displayName, const std::string& text, FileDef* out,
                    std::string* error);

// ---- ui_core.cpp ----------------------------------------------------------------
void EnsureApp();
int SetError(int code, const std::string& text);  // returns code
std::shared_ptr<Panel> FindPanel(int handle);     // live panels only
std::shared_ptr<Control> FindControl(int panel, int control);
std::vector<std::shared_ptr<Panel>> LivePanels();
// A file found as given, by case-insensitive name, then in the program directory.
std::string ResolveFile(const std::string& name);
QString Q(const std::string& utf8);
std::string U(const QString& s);

CtrlCallbackPtr LookupCtrlCallback(const std::string& name);
PanelCallbackPtr LookupPanelCallback(const std::string& name);
MenuCallbackPtr LookupMenuCallback(const std::string& name);

// Operator side: the events a person's action produces.
void FireCtrl(int panel, int control, int event, int data1, int data2);
void OperatorChanged(int panel, int control);   // value changed, then commit
void OperatorCommit(int panel, int control);
int OperatorCloseBox(int panel);
int OperatorMenuItem(int panel, int item);
// 0 when a person could act on the panel now, else a negative code.
int PanelReachable(int panel);
int ControlOperable(int panel, int control);
void EnqueueUserEvent(int panel, int control);

// Seam actions queued for the next loop.
struct QueuedAction {
  enum Kind { Commit, SetInt, Menu } kind = Commit;
  int panel = 0;
  int control = 0;
  int value = 0;
};
void QueueAction(QueuedAction action);
void ClearQueuedActions();
// Runs queued actions one by one until `stop` holds or none is left.
void RunQueuedActions(const std::function<bool()>& stop);
int RunAction(const QueuedAction& action);

int TopPopup();
std::vector<int> ShownPanels();
int PopupDepth();
void ResetSeamState();
void ClearUserEvents();

// ---- ui_controls.cpp ------------------------------------------------------------
void BuildControlWidget(Panel& panel, Control& c);
void DestroyControlWidget(Control& c);
void StopTimer(Control& c);
void StartTimerIfDue(Control& c);
int DefaultHeight(int kind);
int DefaultWidth(int kind);
void DefaultRange(int dataType, double* lo, double* hi);
double CoerceNumber(const Control& c, double v);
std::string FormatNumber(const Control& c, double v);
std::string ShownText(const Control& c);
int SetValueInt(Control& c, long long v);
int SetValueDouble(Control& c, double v);
int SetValueText(Control& c, const std::string& utf8);
void DeliverPendingTicks();
void FlushGraphs(Panel& panel);   // draws graphs whose redraw is still pending

// ---- ui_popups.cpp --------------------------------------------------------------
void RecordPopup(seam::PopupKind kind, const std::string& title, const std::string& text);
bool AutoAnswerOn();

// ---- tray.cpp ---------------------------------------------------------------------
void ResetTrayHistory();

}  // namespace uiimpl

namespace uiimpl {

// The panel window: the close box reaches the panel callback, never closes it.
class PanelWidget : public QWidget {
 public:
  PanelWidget(int handle, QWidget* parent);
  int handle() const { return handle_; }
  void setMenuBarWidget(QWidget* bar);
  void setCanvasSize(int height, int width);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutChildren();
  int handle_;
  QPointer<QWidget> bar_;
  QWidget* canvas_;

 public:
  QWidget* canvas() const { return canvas_; }
};

}  // namespace uiimpl
