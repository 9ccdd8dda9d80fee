// Notification-area icons on QSystemTrayIcon; the state is kept also where no tray exists.
#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <map>
#include <memory>

#include "platform/seam.h"
#include "platform/tray.h"
#include "platform/ui_internal.h"

using namespace uiimpl;

namespace {

// Keeps each tray icon's state in a map under a handle counting up from 1, and creates a
// QSystemTrayIcon with its context menu only where a system tray is available; the setters update
// the stored state first and the Qt objects only when they exist. Qt signals reach the program
// through Deliver, which looks the icon up by handle each time, so a removed icon gets no event. A
// menu choice arrives through its action's triggered signal, a dismissal through a zero-delay
// timer after aboutToHide that sends item 0 only when nothing was chosen. The seam functions read
// the stored state and file history, so tests run without a tray.
struct Icon {
  int handle = 0;
  std::string file;
  std::string toolTip;
  TrayIconCallbackPtr callback = nullptr;
  bool menuAttached = false;
  std::vector<std::string> items;  // "" for a separator
  // 0 when no default item is set.
  int defaultItem = 0;
  // Each icon file set, starting with the one given at install; cleared by ResetTrayHistory.
  std::vector<std::string> history;
  // Set by a menu action before its event goes out; read and cleared by the deferred check queued
  // at aboutToHide.
  bool chosen = false;
  // QPointer reads null once Qt deletes the object, so the checks on sys and menu do not touch a
  // deleted object.
  QPointer<QSystemTrayIcon> sys;
  QPointer<QMenu> menu;
  // Runs parallel to items while a menu exists, separators included, so actions[n-1] belongs to
  // item n.
  std::vector<QPointer<QAction>> actions;
};

struct TrayState {
  std::map<int, std::shared_ptr<Icon>> icons;
  int next = 1;
};

TrayState& T() {
  // Allocated once and never deleted, so the state stays usable during static destruction.
  static TrayState* s = new TrayState;
  return *s;
}

std::shared_ptr<Icon> Find(int handle) {
  auto it = T().icons.find(handle);
  return it == T().icons.end() ? nullptr : it->second;
}

QIcon LoadIcon(const std::string& file) {
  std::string path = ResolveFile(file);
  // An empty resolved path gives a null QIcon instead of a load attempt.
  return path.empty() ? QIcon() : QIcon(Q(path));
}

void Deliver(int handle, int event, int data) {
  auto icon = Find(handle);
  if (!icon || !icon->callback) return;
  // The callback is copied from the icon found now; its return value is ignored.
  TrayIconCallbackPtr cb = icon->callback;
  cb(handle, event, data);
}

void BuildMenu(Icon& icon) {
  if (!icon.sys) return;
  // The old menu is deleted later rather than at once, and its actions go with it, hence the
  // cleared list.
  if (icon.menu) icon.menu->deleteLater();
  auto* menu = new QMenu;
  icon.menu = menu;
  icon.actions.clear();
  const int h = icon.handle;
  QObject::connect(menu, &QMenu::aboutToHide, [h] {
    // closed without a choice: item 0 (a choice sets `chosen` right after the menu hides)
    QTimer::singleShot(0, [h] {
      auto ic = Find(h);
      if (!ic) return;
      if (!ic->chosen) Deliver(h, TRAY_EVENT_MENU_ITEM_CHOSEN, 0);
      ic->chosen = false;
    });
  });
  icon.sys->setContextMenu(menu);
}

}  // namespace

int WT_InstallSysTrayIcon(const char* iconFile, const char* toolTip, TrayIconCallbackPtr callback,
                          int* iconHandle) {
  EnsureApp();
  auto icon = std::make_shared<Icon>();
  // Handles only count up, so a removed icon's number is not handed out again.
  icon->handle = T().next++;
  icon->file = ToUtf8(iconFile);
  icon->toolTip = ToUtf8(toolTip);
  icon->callback = callback;
  icon->history.push_back(icon->file);
  // Without a tray no Qt object is made, but the icon is still stored and gets a handle.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    auto* sys = new QSystemTrayIcon;
    sys->setIcon(LoadIcon(icon->file));
    sys->setToolTip(Q(icon->toolTip));
    const int h = icon->handle;
    QObject::connect(sys, &QSystemTrayIcon::activated, [h](QSystemTrayIcon::ActivationReason r) {
      switch (r) {
        case QSystemTrayIcon::Trigger: Deliver(h, TRAY_EVENT_LEFT_CLICK, 0); break;
        case QSystemTrayIcon::Context: Deliver(h, TRAY_EVENT_RIGHT_CLICK, 0); break;
        case QSystemTrayIcon::DoubleClick: Deliver(h, TRAY_EVENT_LEFT_DOUBLE_CLICK, 0); break;
        default: break;
      }
    });
    sys->show();
    icon->sys = sys;
  }
  T().icons[icon->handle] = icon;
  if (iconHandle) *iconHandle = icon->handle;
  return 0;
}

int WT_RemoveSysTrayIcon(int iconHandle) {
  auto icon = Find(iconHandle);
  if (!icon) return -1;
  if (icon->sys) {
    // Hidden first so the icon leaves the tray at once, before the deferred delete.
    icon->sys->hide();
    icon->sys->deleteLater();
  }
  if (icon->menu) icon->menu->deleteLater();
  T().icons.erase(iconHandle);
  return 0;
}

int WT_SetTrayIconAttr(int iconHandle, int attribute, const char* value) {
  auto icon = Find(iconHandle);
  if (!icon) return -1;
  switch (attribute) {
    case ATTR_TRAY_ICON_FILE:
      icon->file = ToUtf8(value);
      icon->history.push_back(icon->file);
      if (icon->sys) icon->sys->setIcon(LoadIcon(icon->file));
      return 0;
    case ATTR_TRAY_TOOLTIP:
      icon->toolTip = ToUtf8(value);
      if (icon->sys) icon->sys->setToolTip(Q(icon->toolTip));
      return 0;
    default:
      return -2;
  }
}

int WT_SetTrayIconAttr(int iconHandle, int attribute, int value) {
  // The int form handles only the default item; it gives -2 for another attribute on a known icon
  // and -1 for an unknown icon.
  if (attribute == ATTR_TRAY_MENU_DEFAULT_ITEM) return WT_SetTrayIconMenuAttr(iconHandle, attribute, value);
  return Find(iconHandle) ? -2 : -1;
}

int WT_AttachTrayIconMenu(int iconHandle) {
  auto icon = Find(iconHandle);
  if (!icon) return -1;
  // Attaching again starts over with an empty menu and no default item.
  icon->menuAttached = true;
  icon->items.clear();
  icon->defaultItem = 0;
  BuildMenu(*icon);
  return 0;
}

int WT_InsertTrayIconMenuItem(int iconHandle, const char* text, int* itemIndex) {
  auto icon = Find(iconHandle);
  if (!icon) return -1;
  // -3 until a menu is attached.
  if (!icon->menuAttached) return -3;
  std::string t = ToUtf8(text);
  icon->items.push_back(t);
  const int number = static_cast<int>(icon->items.size());
  if (icon->menu) {
    QAction* a;
    if (t.empty()) {
      a = icon->menu->addSeparator();
    } else {
      QString label = Q(t);
      // Doubled so Qt shows a literal ampersand instead of taking it as a shortcut marker: "A&B"
      // shows as "A&B".
      label.replace('&', "&&");
      a = icon->menu->addAction(label);
      const int h = iconHandle;
      // The item number is fixed when the item is inserted.
      QObject::connect(a, &QAction::triggered, [h, number] {
        if (auto ic = Find(h)) ic->chosen = true;
        Deliver(h, TRAY_EVENT_MENU_ITEM_CHOSEN, number);
      });
    }
    icon->actions.push_back(a);
  }
  if (itemIndex) *itemIndex = number;
  return 0;
}

int WT_SetTrayIconMenuAttr(int iconHandle, int attribute, int value) {
  auto icon = Find(iconHandle);
  if (!icon) return -1;
  if (attribute != ATTR_TRAY_MENU_DEFAULT_ITEM) return -2;
  if (!icon->menuAttached) return -3;
  // 0 clears the default; -4 for a number beyond the items or a separator.
  if (value < 0 || value > static_cast<int>(icon->items.size())) return -4;
  if (value > 0 && icon->items[value - 1].empty()) return -4;  // a separator
  icon->defaultItem = value;
  if (icon->menu) {
    // nullptr when no action stands for the value, which removes the default from the menu.
    QAction* a = value > 0 && static_cast<std::size_t>(value) <= icon->actions.size()
                     ? icon->actions[value - 1].data()
                     : nullptr;
    icon->menu->setDefaultAction(a);
  }
  return 0;
}

namespace uiimpl {
void ResetTrayHistory() {
  for (auto& [h, icon] : T().icons) icon->history.clear();
}
}  // namespace uiimpl

namespace seam {

// Sends the choice as the operator would, without the Qt menu or the chosen flag, so it works
// without a tray.
int ChooseTrayMenuItem(int iconHandle, int item) {
  auto icon = Find(iconHandle);
  if (!icon) return -1;
  if (!icon->menuAttached) return -3;
  if (item < 1 || item > static_cast<int>(icon->items.size()) || icon->items[item - 1].empty())
    return -4;
  Deliver(iconHandle, TRAY_EVENT_MENU_ITEM_CHOSEN, item);
  return 0;
}

// Icons come out in handle order, the order of the map.
std::vector<TrayIconState> TrayIcons() {
  std::vector<TrayIconState> out;
  for (const auto& [h, icon] : T().icons) {
    TrayIconState s;
    s.handle = h;
    s.iconFile = icon->file;
    s.toolTip = icon->toolTip;
    s.menuItems = icon->items;
    s.defaultItem = icon->defaultItem;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<std::string> TrayHistory(int iconHandle) {
  auto icon = Find(iconHandle);
  return icon ? icon->history : std::vector<std::string>();
}

void ClearTrayHistory() { ResetTrayHistory(); }

}  // namespace seam
