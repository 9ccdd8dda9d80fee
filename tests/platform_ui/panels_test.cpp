// Panels from files: values of every control kind, operator events, handles, menus,
// the close box and panel-file errors.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QImage>
#include <QMenuBar>
#include <QWidget>

#include <fstream>

#include "platform/system.h"

#include "tests/platform_ui/ui_test_support.h"

using namespace uitest;

namespace {

// Returns the first visible top-level widget whose title matches exactly, or nullptr. The tests
// give each panel a unique title first, so the match is that panel's window.
QWidget* WindowTitled(const std::string& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == QString::fromStdString(title) && w->isVisible()) return w;
  return nullptr;
}

// Returns the first descendant of type T whose text matches exactly, in findChildren order, or
// nullptr.
template <typename T>
T* ChildWithText(QWidget* root, const QString& text) {
  for (T* b : root->findChildren<T*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace

TEST_F(UiTest, FileValuesLoadAndEveryKindRoundTrips) {
  int p = Load(1);
  ASSERT_GT(p, 0) << UIGetLastError();

  // initial values from the file
  int i = 0;
  std::string s;
  double d = 0;
  // The values below are the initial ones from panel 1 of the test panel file.
  EXPECT_EQ(GetCtrlVal(p, 1, &i), 0);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(GetCtrlVal(p, 2, &d), 0);
  EXPECT_DOUBLE_EQ(d, 1.5);
  EXPECT_EQ(GetCtrlVal(p, 4, &s), 0);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(GetCtrlVal(p, 6, &s), 0);
  EXPECT_EQ(s, "one\ntwo");
  EXPECT_EQ(GetCtrlVal(p, 11, &i), 0);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(GetCtrlVal(p, 18, &i), 0);
  EXPECT_EQ(i, 20);
  // MakePoint takes the column first, then the row: this is column 2, row 1.
  EXPECT_EQ(GetTableCellVal(p, 13, MakePoint(2, 1), &s), 0);
  EXPECT_EQ(s, "x");
  EXPECT_EQ(GetTableCellVal(p, 13, MakePoint(1, 3), &d), 0);
  EXPECT_DOUBLE_EQ(d, 2.5);
  EXPECT_EQ(seam::PanelTitle(p), "Test panel");
  EXPECT_EQ(seam::ControlLabel(p, 1), "Whole");

  struct IntCase {
    int control;
    int set;
    int expect;
  };
  // Each case is set and read back. Control 1 has the range 0..100, so 500 becomes 100 and -3
  // becomes 0, and control 21 clamps 300 to 255.
  const IntCase ints[] = {
      {1, 42, 42},   {1, 500, 100}, {1, -3, 0},  // range 0..100 coerces
      {8, 1, 1},     {8, 0, 0},     {9, 1, 1},  {10, 1, 1}, {12, 1, 1},
      {11, 3, 3},    {18, 10, 10},  {17, 1234, 1234},
      {21, 300, 255},  // unsigned char
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE("control " + std::to_string(c.control) + " set " + std::to_string(c.set));
    ASSERT_EQ(SetCtrlVal(p, c.control, c.set), 0) << UIGetLastError();
    int got = -99;
    EXPECT_EQ(GetCtrlVal(p, c.control, &got), 0);
    EXPECT_EQ(got, c.expect);
  }

  ASSERT_EQ(SetCtrlVal(p, 2, 3.14159), 0);
  EXPECT_EQ(GetCtrlVal(p, 2, &d), 0);
  EXPECT_DOUBLE_EQ(d, 3.14159);  // kept exactly; shown with its precision
  // The value is kept exactly, while the text shown uses the control's precision of two places.
  EXPECT_EQ(seam::ControlText(p, 2), "3.14");

  // An unsigned value above the signed int range round-trips unchanged.
  ASSERT_EQ(SetCtrlVal(p, 3, 4000000000u), 0);
  unsigned u = 0;
  EXPECT_EQ(GetCtrlVal(p, 3, &u), 0);
  EXPECT_EQ(u, 4000000000u);

  ASSERT_EQ(SetCtrlVal(p, 4, "hello"), 0);
  char small[4];
  // The read fits the 4-byte array: three characters and the terminator.
  EXPECT_EQ(GetCtrlVal(p, 4, small), 0);
  EXPECT_STREQ(small, "hel");
  ASSERT_EQ(SetCtrlVal(p, 5, "Bye"), 0);
  EXPECT_EQ(GetCtrlVal(p, 5, &s), 0);
  EXPECT_EQ(s, "Bye");
  EXPECT_EQ(seam::ControlText(p, 5), "Bye");

  // what the controls show
  SetCtrlVal(p, 8, 1);
  EXPECT_EQ(seam::ControlText(p, 8), "ON");
  SetCtrlVal(p, 8, 0);
  EXPECT_EQ(seam::ControlText(p, 8), "OFF");
  SetCtrlVal(p, 11, 3);
  EXPECT_EQ(seam::ControlText(p, 11), "Three");
  SetCtrlVal(p, 21, 171);
  // Control 21 shows its value in hexadecimal: 171 is 0xAB.
  EXPECT_EQ(seam::ControlText(p, 21), "AB");
  // Control 17 masks its value: the text shown is not empty but does not contain the digits.
  std::string masked = seam::ControlText(p, 17);
  EXPECT_EQ(masked.find("1234"), std::string::npos) << masked;
  EXPECT_FALSE(masked.empty());

  // values of the wrong kind
  EXPECT_EQ(SetCtrlVal(p, 11, 9), UIEValueInvalid);  // no item with value 9
  EXPECT_EQ(SetCtrlVal(p, 1, "12"), UIEValueInvalid);
  EXPECT_EQ(GetCtrlVal(p, 4, &i), UIEValueInvalid);
  EXPECT_EQ(GetCtrlVal(p, 7, &i), UIEValueInvalid);

  // the control-value attribute is the value
  ASSERT_EQ(SetCtrlAttribute(p, 2, ATTR_CTRL_VAL, 7.25), 0);
  EXPECT_EQ(GetCtrlAttribute(p, 2, ATTR_CTRL_VAL, &d), 0);
  EXPECT_DOUBLE_EQ(d, 7.25);

  // a legacy-code-page text arrives as UTF-8
  ASSERT_EQ(SetCtrlVal(p, 4, "\xC4nderung"), 0);
  EXPECT_EQ(GetCtrlVal(p, 4, &s), 0);
  EXPECT_EQ(s, "\xC3\x84nderung");
}

TEST_F(UiTest, ProgramChangesFireNoCallbackButOperatorActionsDo) {
  int p = Load(1);
  ASSERT_GT(p, 0) << UIGetLastError();
  DisplayPanel(p);

  // None of these program-side changes, including list edits and label changes, fires a callback,
  // even after pending events are processed.
  SetCtrlVal(p, 1, 9);
  SetCtrlVal(p, 4, "zz");
  SetCtrlVal(p, 8, 1);
  SetCtrlVal(p, 9, 1);
  SetCtrlVal(p, 10, 1);
  SetCtrlVal(p, 11, 1);
  SetCtrlIndex(p, 18, 0);
  InsertListItem(p, 11, -1, "Four", 4);
  ReplaceListItem(p, 11, 0, "Uno", 1);
  SetCtrlAttribute(p, 7, ATTR_LABEL_TEXT, "Went");
  ProcessSystemEvents();
  EXPECT_TRUE(Events().empty());

  // SetValueAndCommit acts like the operator: it produces a value-changed event, then a commit.
  // Commit gives only the commit event. The expected list keeps this order.
  ASSERT_EQ(seam::SetValueAndCommit(p, 1, 7), 0);
  ASSERT_EQ(seam::Commit(p, 7), 0);
  ASSERT_EQ(seam::SetValueAndCommit(p, 11, 4), 0);
  ASSERT_EQ(seam::SetValueAndCommit(p, 4, "typed"), 0);
  const std::vector<Ev> want = {
      {p, 1, EVENT_VAL_CHANGED}, {p, 1, EVENT_COMMIT},  {p, 7, EVENT_COMMIT},
      {p, 11, EVENT_VAL_CHANGED}, {p, 11, EVENT_COMMIT}, {p, 4, EVENT_VAL_CHANGED},
      {p, 4, EVENT_COMMIT},
  };
  EXPECT_EQ(Events(), want);
  int i = 0;
  GetCtrlVal(p, 1, &i);
  EXPECT_EQ(i, 7);
  std::string s;
  // Reading the ring as text gives the label of its current item, "Four", which was inserted
  // earlier with the value 4.
  GetCtrlVal(p, 11, &s);
  EXPECT_EQ(s, "Four");

  // a person refused: dimmed, indicator, text, unknown
  Events().clear();
  EXPECT_LT(seam::Commit(p, 22), 0);
  EXPECT_LT(seam::Commit(p, 2), 0);
  EXPECT_LT(seam::Commit(p, 5), 0);
  EXPECT_LT(seam::Commit(p, 99), 0);
  // A control the program has dimmed also refuses an operator commit.
  SetCtrlAttribute(p, 7, ATTR_DIMMED, 1);
  EXPECT_TRUE(seam::IsDimmed(p, 7));
  EXPECT_LT(seam::Commit(p, 7), 0);
  EXPECT_TRUE(Events().empty());
}

TEST_F(UiTest, QtWidgetsReachTheCallbacks) {
  int p = Load(1);
  ASSERT_GT(p, 0) << UIGetLastError();
  SetPanelAttribute(p, ATTR_TITLE, "Widgets under test");
  DisplayPanel(p);
  QWidget* win = WindowTitled("Widgets under test");
  ASSERT_NE(win, nullptr);

  QAbstractButton* go = ChildWithText<QAbstractButton>(win, "Go");
  ASSERT_NE(go, nullptr);
  // A real button click reaches the control's callback as a commit of control 7.
  go->click();
  EXPECT_EQ(Events(), (std::vector<Ev>{{p, 7, EVENT_COMMIT}}));

  // a number typed and entered: value changed and commit; the program's own sets are silent
  Events().clear();
  QDoubleSpinBox* spin = nullptr;
  // The spin box is found by its position. A setValue on the widget counts as operator input, so
  // it gives both events, while SetCtrlVal is silent but still updates the widget.
  for (QDoubleSpinBox* b : win->findChildren<QDoubleSpinBox*>())
    if (b->geometry().topLeft() == QPoint(10, 20)) spin = b;
  ASSERT_NE(spin, nullptr);
  spin->setValue(33);
  EXPECT_EQ(Events(), (std::vector<Ev>{{p, 1, EVENT_VAL_CHANGED}, {p, 1, EVENT_COMMIT}}));
  int i = 0;
  GetCtrlVal(p, 1, &i);
  EXPECT_EQ(i, 33);
  Events().clear();
  SetCtrlVal(p, 1, 34);
  EXPECT_TRUE(Events().empty());
  EXPECT_DOUBLE_EQ(spin->value(), 34.0);

  // a menu item of the window's menu bar
  QMenuBar* bar = win->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  QAction* open = nullptr;
  for (QAction* a : bar->findChildren<QAction*>())
    if (a->text() == "Open") open = a;
  ASSERT_NE(open, nullptr);
  // Triggering the Qt action for "Open" reaches the menu callback as item 2.
  open->trigger();
  ASSERT_EQ(MenuEvents().size(), 1u);
  EXPECT_EQ(MenuEvents()[0].item, 2);

  // the window's close box asks the panel callback and closes nothing
  Events().clear();
  // Closing the window only sends EVENT_CLOSE, with control 0, to the panel callback; the window
  // and the panel both stay visible.
  win->close();
  EXPECT_EQ(Events(), (std::vector<Ev>{{p, 0, EVENT_CLOSE}}));
  EXPECT_TRUE(win->isVisible());
  EXPECT_TRUE(seam::IsPanelVisible(p));
}

TEST_F(UiTest, MenuItemsAndCloseBoxThroughTheSeam) {
  int p = Load(1);
  ASSERT_GT(p, 0) << UIGetLastError();
  DisplayPanel(p);
  int bar = GetPanelMenuBar(p);
  ASSERT_GT(bar, 0);

  // Each menu event carries the menu bar handle, the item and the panel.
  ASSERT_EQ(seam::ChooseMenuItem(p, 2), 0);
  ASSERT_EQ(MenuEvents().size(), 1u);
  EXPECT_EQ(MenuEvents()[0].menuBar, bar);
  EXPECT_EQ(MenuEvents()[0].item, 2);
  EXPECT_EQ(MenuEvents()[0].panel, p);
  EXPECT_LT(seam::ChooseMenuItem(p, 3), 0);  // separator
  EXPECT_LT(seam::ChooseMenuItem(p, 4), 0);  // dimmed
  EXPECT_LT(seam::ChooseMenuItem(p, 77), 0);
  EXPECT_EQ(MenuEvents().size(), 1u);
  // Item 6 has no callback: choosing it succeeds but records nothing.
  EXPECT_EQ(seam::ChooseMenuItem(p, 6), 0);  // no callback: nothing happens

  ASSERT_EQ(SetMenuBarAttribute(bar, 1, ATTR_MENU_NAME, "Archivo"), 0);
  ASSERT_EQ(SetMenuBarAttribute(bar, 2, ATTR_ITEM_NAME, "Abrir"), 0);
  EXPECT_EQ(seam::MenuItemName(p, 1), "Archivo");
  EXPECT_EQ(seam::MenuItemName(p, 2), "Abrir");
  std::string name;
  // The item name read back keeps the text exactly as stored, including the ampersand.
  EXPECT_EQ(GetMenuBarAttribute(bar, 6, ATTR_ITEM_NAME, &name), 0);
  EXPECT_EQ(name, "About & more");
  EXPECT_LT(SetMenuBarAttribute(bar, 42, ATTR_ITEM_NAME, "x"), 0);
  // Undimming item 4 makes it choosable, which adds a second event.
  ASSERT_EQ(SetMenuBarAttribute(bar, 4, ATTR_DIMMED, 0), 0);
  EXPECT_EQ(seam::ChooseMenuItem(p, 4), 0);
  EXPECT_EQ(MenuEvents().size(), 2u);

  ASSERT_EQ(seam::PressCloseBox(p), 0);
  EXPECT_EQ(Events(), (std::vector<Ev>{{p, 0, EVENT_CLOSE}}));
  EXPECT_TRUE(seam::IsPanelVisible(p));

  // a panel without a menu bar
  int q = Load(3);
  // Panel 3 has no menu bar, so asking for one gives a negative code.
  EXPECT_LT(GetPanelMenuBar(q), 0);
}

TEST_F(UiTest, DiscardInsideItsOwnCallback) {
  int p = Load(1);
  ASSERT_GT(p, 0);
  DisplayPanel(p);
  int live = seam::LivePanelCount();
  // The callback of control 20 discards its own panel. The recorded data1 is DiscardPanel's
  // result, 0, and the live count drops at once.
  ASSERT_EQ(seam::Commit(p, 20), 0);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].data1, 0);  // DiscardPanel's own result inside the callback
  EXPECT_EQ(seam::LivePanelCount(), live - 1);
  // After pending events are processed, the handle is dead and the panel is no longer visible.
  ProcessSystemEvents();
  int i;
  EXPECT_EQ(GetCtrlVal(p, 1, &i), UIEHandleInvalid);
  EXPECT_FALSE(seam::IsPanelVisible(p));

  // the same from a real click: the button's own widget goes while its signal runs
  int q = Load(1);
  SetPanelAttribute(q, ATTR_TITLE, "Click to discard");
  DisplayPanel(q);
  QWidget* win = WindowTitled("Click to discard");
  ASSERT_NE(win, nullptr);
  QAbstractButton* b = ChildWithText<QAbstractButton>(win, "Discard");
  ASSERT_NE(b, nullptr);
  b->click();
  ProcessSystemEvents();
  EXPECT_EQ(GetCtrlVal(q, 1, &i), UIEHandleInvalid);
  // Keeps the event loop running a while after the click, so events still queued for the removed
  // widget are handled within this test.
  seam::RunFor(0.5);
}

TEST_F(UiTest, DeadAndUnknownHandlesGiveNegativeCodes) {
  int dead = Load(1);
  ASSERT_GT(dead, 0);
  int menu = GetPanelMenuBar(dead);
  ASSERT_EQ(DiscardPanel(dead), 0);
  int fresh = Load(1);
  // Handles grow and are never reused, so a dead handle stays invalid instead of reaching a newer
  // panel.
  EXPECT_NE(fresh, dead);  // handles are never reused
  EXPECT_GT(fresh, dead);

  float y[3] = {1, 2, 3};
  std::string s;
  int i = 0;
  // A dead handle, 0, -1 and a handle never given out are each refused with UIEHandleInvalid by
  // every call; the seam actions just return negative.
  for (int h : {dead, 0, -1, 99999}) {
    SCOPED_TRACE("handle " + std::to_string(h));
    EXPECT_EQ(DisplayPanel(h), UIEHandleInvalid);
    EXPECT_EQ(HidePanel(h), UIEHandleInvalid);
    EXPECT_EQ(DiscardPanel(h), UIEHandleInvalid);
    EXPECT_EQ(InstallPopup(h), UIEHandleInvalid);
    EXPECT_EQ(SetCtrlVal(h, 1, 3), UIEHandleInvalid);
    EXPECT_EQ(GetCtrlVal(h, 1, &i), UIEHandleInvalid);
    EXPECT_EQ(SetCtrlAttribute(h, 1, ATTR_DIMMED, 1), UIEHandleInvalid);
    EXPECT_EQ(GetCtrlAttribute(h, 4, ATTR_LABEL_TEXT, &s), UIEHandleInvalid);
    EXPECT_EQ(SetPanelAttribute(h, ATTR_TITLE, "x"), UIEHandleInvalid);
    EXPECT_EQ(GetPanelMenuBar(h), UIEHandleInvalid);
    EXPECT_EQ(InsertListItem(h, 11, -1, "x", 1), UIEHandleInvalid);
    EXPECT_EQ(InsertTableRows(h, 13, -1, 1, VAL_CELL_NUMERIC), UIEHandleInvalid);
    EXPECT_EQ(PlotY(h, 14, y, 3, VAL_VERTICAL_BAR, 0xFF0000), UIEHandleInvalid);
    EXPECT_EQ(ResetTimer(h, 15), UIEHandleInvalid);
    EXPECT_EQ(NewCtrl(h, CTRL_NUMERIC, "n", 0, 0), UIEHandleInvalid);
    EXPECT_LT(seam::Commit(h, 7), 0);
    EXPECT_LT(seam::PressCloseBox(h), 0);
  }
  // The menu bar handle of the discarded panel is dead with it.
  EXPECT_EQ(SetMenuBarAttribute(menu, 2, ATTR_ITEM_NAME, "x"), UIEHandleInvalid);
  // unknown controls of a live panel, and the wrong kind of control
  EXPECT_EQ(SetCtrlVal(fresh, 999, 1), UIEHandleInvalid);
  EXPECT_EQ(DiscardCtrl(fresh, 999), UIEHandleInvalid);
  EXPECT_EQ(PlotY(fresh, 13, y, 3, VAL_VERTICAL_BAR, 0), UIEAttributeInvalid);
  EXPECT_EQ(InsertTableRows(fresh, 14, -1, 1, VAL_CELL_NUMERIC), UIEAttributeInvalid);
  EXPECT_EQ(SetCtrlAttribute(fresh, 1, ATTR_ENABLED, 1), UIEAttributeInvalid);
  ASSERT_EQ(DiscardCtrl(fresh, 7), 0);
  // Once control 7 is discarded, its id is refused like an unknown one.
  EXPECT_EQ(SetCtrlVal(fresh, 7, 1), UIEHandleInvalid);
  EXPECT_LT(seam::Commit(fresh, 7), 0);
}

TEST_F(UiTest, ListsAndTablesKeepTheirItemsAndCells) {
  int p = Load(1);
  ASSERT_GT(p, 0);
  // ring: items with values, index from 0, -1 appends
  ASSERT_EQ(ClearListCtrl(p, 11), 0);
  int n = -1, idx = 5, v = 0;
  GetNumListItems(p, 11, &n);
  EXPECT_EQ(n, 0);
  GetCtrlIndex(p, 11, &idx);
  EXPECT_EQ(idx, -1);
  EXPECT_EQ(GetCtrlVal(p, 11, &v), UIEIndexOutOfRange);
  for (int k = 1; k <= 3; ++k)
    ASSERT_EQ(InsertListItem(p, 11, -1, ("L" + std::to_string(k)).c_str(), k * 10), 0);
  // After L1..L3 with values 10, 20 and 30 are appended, L0 is inserted at index 0. The current
  // item is still L1, so the value stays 10.
  ASSERT_EQ(InsertListItem(p, 11, 0, "L0", 0), 0);
  std::string label;
  GetLabelFromIndex(p, 11, 0, &label);
  EXPECT_EQ(label, "L0");
  GetCtrlVal(p, 11, &v);
  EXPECT_EQ(v, 10);  // the item shown stays the same when one is inserted before it
  // With four items, index 3 is the last one (L3); index 4 is past the end for a replace, and so
  // is index 6 for an insert.
  ASSERT_EQ(ReplaceListItem(p, 11, 3, "Last", 99), 0);
  GetValueFromIndex(p, 11, 3, &v);
  EXPECT_EQ(v, 99);
  EXPECT_EQ(ReplaceListItem(p, 11, 4, "x", 1), UIEIndexOutOfRange);
  EXPECT_EQ(InsertListItem(p, 11, 6, "x", 1), UIEIndexOutOfRange);
  // A count of -1 deletes from index 1 to the end, leaving only L0.
  ASSERT_EQ(DeleteListItem(p, 11, 1, -1), 0);
  GetNumListItems(p, 11, &n);
  EXPECT_EQ(n, 1);
  GetCtrlAttribute(p, 11, ATTR_NUM_ITEMS, &n);
  EXPECT_EQ(n, 1);

  // table: rows and columns from 1; -1 appends with each column's own cell type
  int rows = 0, cols = 0;
  GetNumTableRows(p, 13, &rows);
  GetNumTableColumns(p, 13, &cols);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cols, 2);
  // Index -1 appends, and a cell type of -1 gives each new cell its column's own type, so 3 + 2 =
  // 5 rows.
  ASSERT_EQ(InsertTableRows(p, 13, -1, 2, -1), 0);
  GetNumTableRows(p, 13, &rows);
  EXPECT_EQ(rows, 5);
  ASSERT_EQ(SetTableCellAttribute(p, 13, MakePoint(1, 5), ATTR_CTRL_VAL, 12.34), 0);
  ASSERT_EQ(SetTableCellVal(p, 13, MakePoint(2, 5), "note"), 0);
  double d = 0;
  std::string s;
  GetTableCellVal(p, 13, MakePoint(1, 5), &d);
  EXPECT_DOUBLE_EQ(d, 12.34);
  GetTableCellVal(p, 13, MakePoint(1, 5), &s);
  // The number is kept exactly, but its text uses the table's precision of one place: 12.34 reads
  // as "12.3".
  EXPECT_EQ(s, "12.3");  // shown with the table's precision
  GetTableCellVal(p, 13, MakePoint(2, 5), &s);
  EXPECT_EQ(s, "note");
  // a number into a text column is written as its text; a text into a number cell is refused
  ASSERT_EQ(SetTableCellVal(p, 13, MakePoint(2, 4), 2.0), 0);
  GetTableCellVal(p, 13, MakePoint(2, 4), &s);
  EXPECT_EQ(s, "2.0");
  EXPECT_EQ(SetTableCellVal(p, 13, MakePoint(1, 4), "abc"), UIEValueInvalid);
  // Columns are 1..2 and rows 1..5, so column 0, column 3, row 0 and row 6 are all out of range.
  for (Point bad : {MakePoint(0, 1), MakePoint(3, 1), MakePoint(1, 0), MakePoint(1, 6)})
    EXPECT_EQ(SetTableCellVal(p, 13, bad, 1.0), UIEIndexOutOfRange);
  GetTableColumnAttribute(p, 13, 2, ATTR_LABEL_TEXT, &s);
  EXPECT_EQ(s, "B");
  int width = 0;
  GetTableColumnAttribute(p, 13, 2, ATTR_COLUMN_WIDTH, &width);
  EXPECT_EQ(width, 80);
  // With 5 rows, index 7 is past any place a row can be inserted.
  EXPECT_EQ(InsertTableRows(p, 13, 7, 1, VAL_CELL_NUMERIC), UIEIndexOutOfRange);
  // From row 2 to the end leaves one row. Deleting column 1 then moves the old column 2 into place
  // 1, so row 1 now holds "x".
  ASSERT_EQ(DeleteTableRows(p, 13, 2, -1), 0);
  GetNumTableRows(p, 13, &rows);
  EXPECT_EQ(rows, 1);
  ASSERT_EQ(DeleteTableColumns(p, 13, 1, 1), 0);
  GetTableCellVal(p, 13, MakePoint(1, 1), &s);
  EXPECT_EQ(s, "x");
}

TEST_F(UiTest, GraphPlotsReplaceAndGrabShowsThePanel) {
  int p = Load(1);
  ASSERT_GT(p, 0);
  float a[30], b[30];
  for (int k = 0; k < 30; ++k) {
    a[k] = static_cast<float>(k);
    b[k] = static_cast<float>(100 - k);
  }
  // Plot handles increase, and plots are kept in order. The last point of b is 100 - 29 = 71.
  int h1 = PlotY(p, 14, a, 30, VAL_VERTICAL_BAR, 0xFF0000);
  int h2 = PlotY(p, 14, b, 30, VAL_VERTICAL_BAR, 0x0000FF);
  ASSERT_GT(h1, 0);
  ASSERT_GT(h2, h1);
  auto plots = seam::GraphPlots(p, 14);
  ASSERT_EQ(plots.size(), 2u);
  EXPECT_EQ(plots[1].color, 0x0000FF);
  EXPECT_EQ(plots[1].y.size(), 30u);
  EXPECT_DOUBLE_EQ(plots[1].y[29], 71.0);
  EXPECT_EQ(RefreshGraph(p, 14), 0);
  // A deleted plot handle is dead, a plot of zero points is refused, and handle -1 deletes every
  // plot.
  ASSERT_EQ(DeleteGraphPlot(p, 14, h1, VAL_IMMEDIATE_DRAW), 0);
  EXPECT_EQ(seam::GraphPlots(p, 14).size(), 1u);
  EXPECT_EQ(DeleteGraphPlot(p, 14, h1, VAL_IMMEDIATE_DRAW), UIEHandleInvalid);
  EXPECT_EQ(PlotY(p, 14, a, 0, VAL_VERTICAL_BAR, 0), UIEValueInvalid);
  ASSERT_EQ(DeleteGraphPlot(p, 14, -1, VAL_DELAYED_DRAW), 0);
  EXPECT_TRUE(seam::GraphPlots(p, 14).empty());
  PlotY(p, 14, b, 30, VAL_VERTICAL_BAR, 0x00FF00);

  DisplayPanel(p);
  std::string png = store_.dir() / "panel.png";
  ASSERT_TRUE(seam::GrabPanel(p, png));
  std::ifstream f(png, std::ios::binary);
  char sig[8] = {};
  f.read(sig, 8);
  // Checks the PNG file signature, whose bytes 1 to 3 spell "PNG". A grab of an unknown panel
  // returns false.
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  std::remove(png.c_str());
  EXPECT_FALSE(seam::GrabPanel(99999, png));
}

// ---- panel files -----------------------------------------------------------------------

struct BadFile {
  // The panel-file text, the line the error must name, and a fragment of the expected message.
  const char* text;
  int line;
  const char* what;
};

// Used by googletest to print the parameter in failure messages.
void PrintTo(const BadFile& b, std::ostream* os) { *os << "line " << b.line << ": " << b.what; }

class PanelFileErrors : public UiTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(PanelFileErrors, NameTheFileAndTheLine) {
  const BadFile& bad = GetParam();
  TempFile f(bad.text);
  EXPECT_EQ(LoadPanel(0, f.path().c_str(), 1), UIEBadFileFormat);
  std::string err = UIGetLastError();
  // The message must contain "path:line:" for the temporary file, followed somewhere by the
  // expected fragment.
  EXPECT_NE(err.find(f.path() + ":" + std::to_string(bad.line) + ":"), std::string::npos) << err;
  EXPECT_NE(err.find(bad.what), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(
    UiTest, PanelFileErrors,
    ::testing::Values(
        BadFile{"panel 1\ntitle = \"ok\"\n\ncontrol 2\nkind = numberic\n", 5, "unknown control kind"},
        BadFile{"panel 1\ncontrol 1\nkind = numeric\nlabel = \"no end\n", 4, "closing quote"},
        BadFile{"panel 1\ncontrol 1\nkind = string\nmin = 3\n", 4, "unknown key 'min'"},
        BadFile{"panel 1\ncontrol 1\nkind = ring\nlistitem = \"a\", 1\nvalue = 7\n", 5,
                "no item has the value 7"},
        BadFile{"panel 1\ncontrol 1\nkind = led\ncontrol 1\nkind = led\n", 4, "defined twice"},
        BadFile{"title = \"x\"\n", 1, "before any 'panel'"},
        BadFile{"panel 1\nitem 2\nname = \"x\"\n", 2, "without a 'menu'"},
        BadFile{"panel 1\nwidth = 10\nwidth = 20\n", 3, "given twice"},
        BadFile{"panel 1\ncontrol 1\nkind = table\ncolumn = \"a\", 10\ncell = 2, 1, 3\n", 5,
                "outside the table"},
        BadFile{"panel 1\n\n\ncontrol 3\nkind = numeric\nmin = 10\nmax = 2\n", 7, "above 'max'"},
        BadFile{"panel 1\ntitle = \"caf\xE9\"\n", 2, "not valid UTF-8"}));

TEST_F(UiTest, PanelFileLookupAndCallbackBinding) {
  // an unregistered callback fails loudly, naming it and its line; nothing is created
  TempFile f("panel 1\ncallback = OnPanel\ncontrol 1\nkind = command_button\n"
             "callback = NobodyRegisteredThis\n");
  int before = seam::LivePanelCount();
  EXPECT_EQ(LoadPanel(0, f.path().c_str(), 1), UIECallbackNotFound);
  std::string err = UIGetLastError();
  EXPECT_NE(err.find("NobodyRegisteredThis"), std::string::npos) << err;
  EXPECT_NE(err.find(":5:"), std::string::npos) << err;
  EXPECT_EQ(seam::LivePanelCount(), before);

  // A panel number missing from the file, a missing file and a dead parent handle each give their
  // own code.
  EXPECT_EQ(LoadPanel(0, TestUir().c_str(), 42), UIEPanelNotFound);
  EXPECT_EQ(LoadPanel(0, "/nonexistent/none.uir", 1), UIEFileNotFound);
  EXPECT_EQ(LoadPanel(99999, TestUir().c_str(), 1), UIEHandleInvalid);

  // the same name in another letter case is the same file
  TempFile g("\xEF\xBB\xBFpanel 7\r\ntitle = \"Mixed case\"  # a comment\r\n", ".uir");
  std::string upper = g.dir() + "/PANELS.UIR";
  int h = Track(LoadPanel(0, upper.c_str(), 7));
  ASSERT_GT(h, 0) << UIGetLastError();
  EXPECT_EQ(seam::PanelTitle(h), "Mixed case");

  // a child panel lives inside its parent and goes with it
  int parent = Load(3);
  // The child's parent is the panel loaded just before it. Hiding the parent hides the child, and
  // discarding the parent kills the child's handle.
  int child = LoadPanel(parent, TestUir().c_str(), 3);
  ASSERT_GT(child, 0);
  DisplayPanel(parent);
  DisplayPanel(child);
  EXPECT_TRUE(seam::IsPanelVisible(child));
  HidePanel(parent);
  EXPECT_FALSE(seam::IsPanelVisible(child));
  ASSERT_EQ(DiscardPanel(parent), 0);
  EXPECT_EQ(DisplayPanel(child), UIEHandleInvalid);
}

TEST_F(UiTest, TextsInTheLegacyCodePageAndFonts) {
  struct Case {
    int codePage;
    const char* in;
    const char* out;
  };
  // SetLegacyCodePage chooses how text that is not valid UTF-8 is converted, so the same byte
  // gives different letters under 1251 and 1252. Valid UTF-8 passes through unchanged.
  const Case cases[] = {
      {1252, "plain", "plain"},
      {1252, "\xC3\x84rger", "\xC3\x84rger"},  // valid UTF-8 stays
      {1252, "\xC4rger", "\xC3\x84rger"},
      {1251, "\xC4\xE0", "\xD0\x94\xD0\xB0"},
  };
  for (const Case& c : cases) {
    SetLegacyCodePage(c.codePage);
    EXPECT_EQ(ToUtf8(c.in), c.out) << c.in;
  }
  SetLegacyCodePage(1252);
  EXPECT_EQ(ToUtf8(nullptr), "");

  QFont before = QApplication::font();
  // An unknown family leaves the application font as it was. An installed family is applied, and
  // the old font is restored so later tests see the same font.
  ApplyApplicationFonts("No Such Font Family 123", "", nullptr, "", "");
  EXPECT_EQ(QApplication::font().family(), before.family());
  QStringList families = QFontDatabase::families();
  if (!families.isEmpty()) {
    std::string name = families.last().toStdString();
    ApplyApplicationFonts(name.c_str(), "", "", "", "");
    EXPECT_EQ(QApplication::font().family().toStdString(), name);
    QApplication::setFont(before);
  }
}

namespace {
// Pure red pixels in a grab of the panel.
int RedPixels(int panel, const std::string& png) {
  // Returns -1 when the grab fails. It counts pixels whose RGB is exactly 0xFF0000, ignoring
  // alpha, and deletes the file after reading it.
  if (!seam::GrabPanel(panel, png)) return -1;
  QImage img(QString::fromStdString(png));
  std::remove(png.c_str());
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == 0xFF0000) ++n;
  return n;
}
}  // namespace

TEST_F(UiTest, ImagesAndLampsShowOnThePanel) {
  // a picture file in the program directory, named relatively
  std::string name = "ui_test_picture_" + std::to_string(getpid()) + ".png";
  std::string inProgramDir = ProjectDir() + "/" + name;
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  ASSERT_TRUE(red.save(QString::fromStdString(inProgramDir)));

  int p = Load(1);
  ASSERT_GT(p, 0);
  DisplayPanel(p);
  std::string png = store_.dir() / "panel.png";
  int before = RedPixels(p, png);
  ASSERT_GE(before, 0);

  // A relative name is looked up in the program directory; the attribute keeps the name as given,
  // not the full path.
  ASSERT_EQ(SetCtrlAttribute(p, 16, ATTR_IMAGE_FILE, name.c_str()), 0) << UIGetLastError();
  int withPicture = RedPixels(p, png);
  // At least 200 more red pixels than before must appear.
  EXPECT_GT(withPicture, before + 200);  // the 30 x 30 picture, scaled
  ASSERT_EQ(SetCtrlAttribute(p, 8, ATTR_IMAGE_FILE, inProgramDir.c_str()), 0);
  std::string s;
  GetCtrlAttribute(p, 16, ATTR_IMAGE_FILE, &s);
  EXPECT_EQ(s, name);

  // Turning the lamp on must add at least 50 more red pixels.
  SetCtrlVal(p, 12, 1);  // the lamp's on colour is red
  int withLamp = RedPixels(p, png);
  EXPECT_GT(withLamp, withPicture + 50);
  SetCtrlVal(p, 12, 0);
  EXPECT_EQ(seam::ControlText(p, 12), "off");

  // a missing file: reported, the name kept, the picture empty
  EXPECT_EQ(SetCtrlAttribute(p, 16, ATTR_IMAGE_FILE, "no_such_picture.png"), UIEFileNotFound);
  GetCtrlAttribute(p, 16, ATTR_IMAGE_FILE, &s);
  EXPECT_EQ(s, "no_such_picture.png");
  EXPECT_LT(RedPixels(p, png), withPicture);
  // A numeric control has no image, so the attribute is refused.
  EXPECT_EQ(SetCtrlAttribute(p, 1, ATTR_IMAGE_FILE, name.c_str()), UIEAttributeInvalid);
  std::remove(inProgramDir.c_str());
}
