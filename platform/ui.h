// User-interface services on Qt 6 Widgets.
//
// Panels come from panel files (resources/*.uir, our own text format, see
// platform/panel-format.md) by number, or are built in code. Controls are
// addressed by panel handle and control number. Callbacks are bound by name:
// the program registers its functions with RegisterCallback before it loads
// a panel; a panel file that names an unknown callback fails to load.
//
// Rules callers rely on:
// - commit and value-changed events come only from the operator (or the test
//   seam acting as one), never from SetCtrlVal or any other call;
// - a timer control ticks every interval while enabled, also on a hidden
//   panel, never after it is disabled or its panel discarded, and not while
//   ticks are held (platform/hooks.h); ResetTimer gives one full interval;
// - DiscardPanel is legal inside a callback of that panel;
// - any call on a discarded or unknown handle returns a negative code;
// - the close box sends EVENT_CLOSE to the panel callback and closes nothing;
// - QuitUserInterface(v) ends the innermost RunUserInterface, which returns v.
//
// Texts: UTF-8; a text that is not valid UTF-8 is decoded in the legacy code
// page (Windows-1252 by default, SetLegacyCodePage(1251) for Cyrillic).
#pragma once

#include <cstddef>
#include <string>

// ---- Events ---------------------------------------------------------------
enum {
  EVENT_NONE = 0,
  EVENT_COMMIT = 1,
  EVENT_VAL_CHANGED = 2,
  EVENT_LEFT_CLICK = 3,
  EVENT_RIGHT_CLICK = 4,
  EVENT_KEYPRESS = 5,
  EVENT_GOT_FOCUS = 8,
  EVENT_LOST_FOCUS = 9,
  EVENT_DISCARD = 10,
  EVENT_CLOSE = 11,
  EVENT_TIMER_TICK = 20,
};

// ---- Callback shapes ------------------------------------------------------
using CtrlCallbackPtr = int (*)(int panel, int control, int event, void* callbackData,
                                int eventData1, int eventData2);
using PanelCallbackPtr = int (*)(int panel, int event, void* callbackData, int eventData1,
                                 int eventData2);
using MenuCallbackPtr = void (*)(int menuBar, int menuItem, void* callbackData, int panel);

// Binds a name used in panel files to a function. Re-registering a name replaces it.
void RegisterCallback(const char* name, CtrlCallbackPtr fn);
void RegisterCallback(const char* name, PanelCallbackPtr fn);
void RegisterCallback(const char* name, MenuCallbackPtr fn);

// ---- Result codes (negative) ----------------------------------------------
enum {
  UIENoError = 0,
  UIEHandleInvalid = -1,      // unknown or discarded panel, control or menu
  UIEFileNotFound = -2,
  UIEBadFileFormat = -3,      // the text of UIGetLastError names the line
  UIEPanelNotFound = -4,      // no panel of that number in the file
  UIECallbackNotFound = -5,   // the file names a callback nobody registered
  UIEAttributeInvalid = -6,   // attribute not valid for this kind of control
  UIEValueInvalid = -7,
  UIEIndexOutOfRange = -8,
  UIEOutOfMemory = -12,
  UIENotInitialized = -20,
};
// The last error text of a failed call (file, line and what is wrong for panel files).
const char* UIGetLastError();

// ---- Start-up and the loop ------------------------------------------------
// Starts the UI (QApplication). Returns 1 on success, 0 on failure. Any other
// call made first starts it too (without arguments).
int InitRunTime(void* module, char* argv[], int reserved);
int RunUserInterface();                     // nested loops allowed
int QuitUserInterface(int returnValue);
int ProcessSystemEvents();
int ProcessDrawEvents();
// Next commit event. wait 1: blocks until one comes; 0: returns 0 at once when none is
// pending. panel/control receive where it came from. Returns the control number.
int GetUserEvent(int wait, int* panel, int* control);

// ---- Panels -----------------------------------------------------------------
enum { VAL_AUTO_CENTER = -32768 };
int LoadPanel(int parentPanel, const char* fileName, int panelNumber);
int NewPanel(int parentPanel, const char* title, int top, int left, int height, int width);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
int InstallPopup(int panel);     // the panel becomes modal and is shown
int RemovePopup(int all);        // 0: the active popup; 1: all popups
int GetActivePanel();

// ---- Controls -------------------------------------------------------------
enum {
  CTRL_NUMERIC = 1,         // value type: ATTR_DATA_TYPE (VAL_INTEGER default)
  CTRL_STRING,
  CTRL_TEXT_MSG,            // label only
  CTRL_TEXT_BOX,            // multi-line text
  CTRL_COMMAND_BUTTON,
  CTRL_TOGGLE_BUTTON,       // 0/1 with ATTR_ON_TEXT / ATTR_OFF_TEXT, optional image
  CTRL_BINARY_SWITCH,       // 0/1
  CTRL_CHECK_BOX,           // 0/1
  CTRL_RING,                // items with label and integer value
  CTRL_LED,                 // 0/1
  CTRL_TABLE,
  CTRL_GRAPH,
  CTRL_TIMER,
  CTRL_PICTURE,
  CTRL_MASKED_NUMERIC,      // a numeric entry whose digits are not shown
  CTRL_LIST_BOX,
};

enum {
  VAL_INTEGER = 1,
  VAL_UNSIGNED_INTEGER,
  VAL_DOUBLE,
  VAL_FLOAT,
  VAL_STRING,
  VAL_SHORT_INTEGER,
  VAL_UNSIGNED_SHORT_INTEGER,
  VAL_CHAR,
  VAL_UNSIGNED_CHAR,
};

int NewCtrl(int panel, int kind, const char* label, int top, int left);
int DiscardCtrl(int panel, int control);

// Values in the control's own type; a mismatched type is converted where it makes
// sense (numbers), or gives UIEValueInvalid. A numeric value outside the control's
// range is coerced into it.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, unsigned int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char* value);
int GetCtrlVal(int panel, int control, int* value);
int GetCtrlVal(int panel, int control, unsigned int* value);
int GetCtrlVal(int panel, int control, double* value);
int GetCtrlVal(int panel, int control, float* value);
int GetCtrlVal(int panel, int control, unsigned char* value);
int GetCtrlVal(int panel, int control, std::string* value);
// Copies at most size-1 characters and a terminating zero.
int GetCtrlVal(int panel, int control, char* value, std::size_t size);
template <std::size_t N>
int GetCtrlVal(int panel, int control, char (&value)[N]) {
  return GetCtrlVal(panel, control, value, N);
}

// ---- Attributes -----------------------------------------------------------
enum {
  // controls
  ATTR_CTRL_VAL = 100,
  ATTR_LABEL_TEXT,          // text
  ATTR_DIMMED,              // int 0/1
  ATTR_VISIBLE,             // int 0/1
  ATTR_TOP, ATTR_LEFT, ATTR_WIDTH, ATTR_HEIGHT,  // int
  ATTR_ENABLED,             // timer: int 0/1
  ATTR_INTERVAL,            // timer: double seconds
  ATTR_ON_TEXT, ATTR_OFF_TEXT,  // toggle and binary switch: text
  ATTR_IMAGE_FILE,          // picture and toggle: file name (text)
  ATTR_CALLBACK_FUNCTION_POINTER,  // CtrlCallbackPtr
  ATTR_CALLBACK_NAME,       // text: a registered name
  ATTR_CALLBACK_DATA,       // void*
  ATTR_TEXT_COLOR, ATTR_TEXT_BGCOLOR,  // int 0xRRGGBB
  ATTR_TEXT_BOLD,           // int 0/1
  ATTR_PRECISION,           // numeric double: digits after the point
  ATTR_MIN_VALUE, ATTR_MAX_VALUE,  // numeric: in the control's type (int or double)
  ATTR_DATA_TYPE,           // numeric: VAL_*
  ATTR_MAX_ENTRY_LENGTH,    // string: int
  ATTR_NO_EDIT_TEXT,        // string/numeric: indicator (1) or editable (0)
  ATTR_CTRL_MODE,           // VAL_HOT, VAL_INDICATOR, VAL_NORMAL
  ATTR_NUM_ITEMS,           // ring/list: int, read only
  ATTR_CTRL_INDEX,          // ring/list: current index
  ATTR_LABEL_VISIBLE,
  ATTR_FRAME_COLOR,
  ATTR_ON_COLOR, ATTR_OFF_COLOR,  // LED
  ATTR_CTRL_STYLE,          // the control's kind (CTRL_*), read only
  ATTR_SHOW_INCDEC_ARROWS = 150,  // numeric: int 0/1 (default 1)
  // panels
  ATTR_TITLE = 200,         // text
  ATTR_CAN_MINIMIZE, ATTR_CAN_MAXIMIZE, ATTR_CLOSE_ITEM_VISIBLE, ATTR_SIZABLE,  // int 0/1
  ATTR_SYSTEM_MENU_VISIBLE,
  ATTR_BACKCOLOR,
  ATTR_PANEL_CALLBACK_NAME, // text
  ATTR_ACTIVATE_WHEN_CLICKED_ON,
  ATTR_CLOSE_CTRL = 220,    // int: control committed by the close box (0: none)
  // menus
  ATTR_MENU_NAME = 300,     // text
  ATTR_ITEM_NAME,           // text
  ATTR_CHECKED,             // int
  // tables
  ATTR_CELL_TYPE = 400,     // VAL_CELL_NUMERIC, VAL_CELL_STRING
  ATTR_COLUMN_WIDTH,        // int
  ATTR_NUM_ROWS, ATTR_NUM_COLUMNS,  // int, read only
  // system
  ATTR_RESOLUTION_ADJUSTMENT = 500,
  ATTR_DEFAULT_MONITOR,
};

enum { VAL_HOT = 1, VAL_INDICATOR = 2, VAL_NORMAL = 3, VAL_VALIDATE = 4 };

int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, double value);
int SetCtrlAttribute(int panel, int control, int attribute, const char* value);
int SetCtrlAttribute(int panel, int control, int attribute, CtrlCallbackPtr value);
int SetCtrlAttribute(int panel, int control, int attribute, void* value);
int GetCtrlAttribute(int panel, int control, int attribute, int* value);
int GetCtrlAttribute(int panel, int control, int attribute, double* value);
int GetCtrlAttribute(int panel, int control, int attribute, std::string* value);
int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, const char* value);
int GetPanelAttribute(int panel, int attribute, int* value);
int GetPanelAttribute(int panel, int attribute, std::string* value);
int SetActiveCtrl(int panel, int control);

// ---- Timers ---------------------------------------------------------------
int ResetTimer(int panel, int control);   // control 0: every timer of the panel

// ---- Rings and lists (index from 0; index -1 appends) ---------------------
int InsertListItem(int panel, int control, int index, const char* label, int value);
int ReplaceListItem(int panel, int control, int index, const char* label, int value);
int DeleteListItem(int panel, int control, int index, int count);  // count -1: to the end
int ClearListCtrl(int panel, int control);
int GetNumListItems(int panel, int control, int* count);
int GetCtrlIndex(int panel, int control, int* index);
int SetCtrlIndex(int panel, int control, int index);
int GetLabelFromIndex(int panel, int control, int index, std::string* label);
int GetValueFromIndex(int panel, int control, int index, int* value);

// ---- Tables (column and row from 1) ---------------------------------------
enum { VAL_CELL_NUMERIC = 1, VAL_CELL_STRING = 2 };
struct Point {
  int x;  // column
  int y;  // row
};
inline Point MakePoint(int column, int row) { return Point{column, row}; }
int InsertTableRows(int panel, int control, int index, int count, int cellType);  // index -1: append
int DeleteTableRows(int panel, int control, int index, int count);  // count -1: to the end
int InsertTableColumns(int panel, int control, int index, int count, int cellType);
int DeleteTableColumns(int panel, int control, int index, int count);
int GetNumTableRows(int panel, int control, int* count);
int GetNumTableColumns(int panel, int control, int* count);
int SetTableCellVal(int panel, int control, Point cell, double value);
int SetTableCellVal(int panel, int control, Point cell, int value);
int SetTableCellVal(int panel, int control, Point cell, const char* value);
int GetTableCellVal(int panel, int control, Point cell, double* value);
int GetTableCellVal(int panel, int control, Point cell, std::string* value);
int SetTableCellAttribute(int panel, int control, Point cell, int attribute, int value);
int SetTableCellAttribute(int panel, int control, Point cell, int attribute, double value);
int SetTableCellAttribute(int panel, int control, Point cell, int attribute, const char* value);
int SetTableColumnAttribute(int panel, int control, int column, int attribute, int value);
int SetTableColumnAttribute(int panel, int control, int column, int attribute, const char* value);
int GetTableColumnAttribute(int panel, int control, int column, int attribute, int* value);
int GetTableColumnAttribute(int panel, int control, int column, int attribute, std::string* value);

// ---- Graphs -----------------------------------------------------------------
enum { VAL_THIN_LINE = 1, VAL_VERTICAL_BAR = 2, VAL_SCATTER = 3 };
enum { VAL_IMMEDIATE_DRAW = 1, VAL_DELAYED_DRAW = 2, VAL_NO_DRAW = 0 };
// Plots count floats against their index; returns a plot handle (> 0) or negative.
int PlotY(int panel, int control, const float* y, int count, int plotStyle, int color);
int PlotY(int panel, int control, const double* y, int count, int plotStyle, int color);
int DeleteGraphPlot(int panel, int control, int plotHandle, int refresh);  // plotHandle -1: all
int RefreshGraph(int panel, int control);

// ---- Menus (menu bars come from panel files; items by number) -------------
int GetPanelMenuBar(int panel);           // menu bar handle, or negative
int SetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, const char* value);
int SetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int value);
int GetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, std::string* value);

// ---- Popups -----------------------------------------------------------------
int MessagePopup(const char* title, const char* message);       // 0
int ConfirmPopup(const char* title, const char* message);       // 1 yes, 0 no
// Buttons with texts (null or "" for absent); returns 1, 2 or 3 for the button pressed.
int GenericMessagePopup(const char* title, const char* message, const char* button1,
                        const char* button2, const char* button3);
// A text entry; returns 0 on OK (response filled, at most size-1 characters), -1 on cancel.
int PromptPopup(const char* title, const char* message, char* response, std::size_t size);
// A masked numeric entry; returns 1 on OK with *value set, 0 on cancel.
int PasswordPromptPopup(const char* title, const char* message, int* value);

// ---- Mouse, focus, screen ---------------------------------------------------
enum { VAL_DEFAULT_CURSOR = 0, VAL_HOUR_GLASS_CURSOR = 1, VAL_CHECK_CURSOR = 2 };
int SetMouseCursor(int cursor);
int GetScreenSize(int* height, int* width);
int GetSystemAttribute(int attribute, int* value);

// ---- Texts and fonts --------------------------------------------------------
void SetLegacyCodePage(int codePage);     // 1252 (default) or 1251
std::string ToUtf8(const char* text);     // the rule above; null gives ""
// Applies font names to the application (empty or unknown: the default font stays).
void ApplyApplicationFonts(const char* appFont, const char* dialogFont, const char* menuFont,
                           const char* messageBoxFont, const char* editorFont);
