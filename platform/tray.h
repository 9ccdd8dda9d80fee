// Notification-area (tray) icons with a pop-up menu, on QSystemTrayIcon.
// Where no tray exists (offscreen, a desktop without one) the layer keeps the
// icons' state and the program runs on; the test seam reads that state.
// Picture files are looked for as given, then in the program directory.
#pragma once

enum {
  TRAY_EVENT_LEFT_CLICK = 1001,
  TRAY_EVENT_RIGHT_CLICK = 1002,
  TRAY_EVENT_LEFT_DOUBLE_CLICK = 1003,
  TRAY_EVENT_MENU_ITEM_CHOSEN = 1012,   // eventData: the item, from 1 (0: closed without a choice)
};

enum {
  ATTR_TRAY_ICON_FILE = 5001,           // text: picture file name
  ATTR_TRAY_MENU_DEFAULT_ITEM = 5002,   // int: item number from 1
  ATTR_TRAY_TOOLTIP = 5003,             // text
};

// icon handle, event, event data (the menu item for TRAY_EVENT_MENU_ITEM_CHOSEN).
using TrayIconCallbackPtr = int (*)(int iconHandle, int event, int eventData);

// Results: 0 on success, negative on failure. Handles are 1 or more.
int WT_InstallSysTrayIcon(const char* iconFile, const char* toolTip, TrayIconCallbackPtr callback,
                          int* iconHandle);
int WT_RemoveSysTrayIcon(int iconHandle);
int WT_SetTrayIconAttr(int iconHandle, int attribute, const char* value);
int WT_SetTrayIconAttr(int iconHandle, int attribute, int value);
int WT_AttachTrayIconMenu(int iconHandle);
// text null or "": a separator. *itemIndex receives the item's number (from 1).
int WT_InsertTrayIconMenuItem(int iconHandle, const char* text, int* itemIndex);
int WT_SetTrayIconMenuAttr(int iconHandle, int attribute, int value);
