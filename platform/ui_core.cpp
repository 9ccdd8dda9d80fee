// User-interface run time: start-up, handles, panels, menus, events and loops.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/ini.h"
#include "platform/system.h"
#include "platform/ui_internal.h"

namespace uiimpl {
namespace {

// One entry per active RunUserInterface call, kept on the loops stack. QuitUserInterface sets quit
// and value on the innermost frame and exits its loop, and RunUserInterface returns value. quit
// also stops queued actions before exec begins.
struct LoopFrame {
  QEventLoop* loop = nullptr;
  int value = 0;
  bool quit = false;
};

// Parse result for one panel file, keyed by path in fileCache. It is reused only while the file's
// last write time and size both match. When parsing failed, def is null and error holds the
// message, so a bad file is not parsed again until it changes.
struct CachedFile {
  std::filesystem::file_time_type mtime{};
  std::uintmax_t size = 0;
  std::shared_ptr<FileDef> def;
  std::string error;
};

// Bookkeeping for one descriptor watch. inCallback blocks re-entry while onReadable runs. removed
// tells the activation handler not to re-enable the notifier when unwatch ran inside the callback.
// notifier is a QPointer, so it reads null once Qt has deleted the object.
struct Watch {
  QPointer<QSocketNotifier> notifier;
  std::function<void()> onReadable;
  bool inCallback = false;
  bool removed = false;
};

// All run-time state, reached only through S(). Handles for panels, menu bars and watches come
// from counters that only increase, so a discarded handle is never handed out again. popups and
// shown are stacks whose back is the newest entry. loops and eventWaiters are stacks of nested
// event loops, innermost last.
struct State {
  std::map<int, std::shared_ptr<Panel>> panels;
  int nextPanel = 1;
  int nextMenuBar = 1;
  std::map<int, int> menuBars;  // menu bar handle -> panel handle
  std::map<std::string, CtrlCallbackPtr> ctrlCallbacks;
  std::map<std::string, PanelCallbackPtr> panelCallbacks;
  std::map<std::string, MenuCallbackPtr> menuCallbacks;
  std::string lastError;
  // Frames live on RunUserInterface's stack. Each is erased before that call returns, so these
  // pointers never dangle.
  std::vector<LoopFrame*> loops;
  std::vector<QEventLoop*> eventWaiters;
  // Pairs of panel and control for commits on controls with no callback, oldest first, capped at
  // kMaxUserEvents.
  std::deque<std::pair<int, int>> userEvents;
  std::deque<QueuedAction> actions;
  std::vector<int> popups;
  std::vector<int> shown;
  // Read by ToUtf8 for text that is not valid UTF-8. SetLegacyCodePage accepts only 1251 and 1252.
  int codePage = 1252;
  std::map<std::string, CachedFile> fileCache;
  // True while this code has pushed one override cursor. SetMouseCursor keeps at most one on Qt's
  // override stack.
  bool cursorOverridden = false;
  std::map<int, std::shared_ptr<Watch>> watches;
  int nextWatch = 1;
};

// Created on first use and never deleted, so lookups during late widget teardown still find valid
// state.
State& S() {
  static State* s = new State;  // lives for the process; widgets may outlive main
  return *s;
}

// argv kept alive for QApplication
struct Args {
  std::vector<std::string> strings;
  // Holds data() of each string plus a terminating null. It must be rebuilt whenever strings
  // changes, because a reallocating vector can move short strings' buffers.
  std::vector<char*> pointers;
  // Kept as a member because QApplication holds a reference to argc, so it must outlive the
  // application object.
  int argc = 0;
};
Args& TheArgs() {
  static Args* a = new Args;
  return *a;
}

// The oldest events are dropped past this count. For example, the 257th enqueue pops the first
// event still queued.
constexpr std::size_t kMaxUserEvents = 256;

// Gives the platform layer a Qt-backed way to watch a descriptor for reading. watch returns a new
// id, or -1 for a negative fd or an empty callback. unwatch with an unknown id does nothing.
void InstallFdWatcher() {
  platform::FdWatcher w;
  w.watch = [](int fd, std::function<void()> onReadable) -> int {
    if (fd < 0 || !onReadable) return -1;
    int id = S().nextWatch++;
    auto watch = std::make_shared<Watch>();
    watch->onReadable = std::move(onReadable);
    // The notifier has no QObject parent. It is freed only by the deleteLater in unwatch.
    auto* n = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read);
    watch->notifier = n;
    // The lambda captures the id, not the Watch, and looks it up on each activation. A watch
    // erased by unwatch is therefore ignored if a late activation still arrives.
    QObject::connect(n, &QSocketNotifier::activated, [id] {
      auto it = S().watches.find(id);
      if (it == S().watches.end()) return;
      // The copy keeps the Watch alive if onReadable calls unwatch, which erases the map entry
      // during the callback.
      std::shared_ptr<Watch> keep = it->second;
      if (keep->inCallback) return;
      keep->inCallback = true;
      // Disabled during the callback so the still-readable descriptor cannot fire again from a
      // nested event loop run inside onReadable.
      if (keep->notifier) keep->notifier->setEnabled(false);
      keep->onReadable();
      keep->inCallback = false;
      // Re-enabled only if unwatch did not run during the callback. unwatch sets removed and has
      // already scheduled the notifier for deletion.
      if (!keep->removed && keep->notifier) keep->notifier->setEnabled(true);
    });
    S().watches[id] = watch;
    return id;
  };
  w.unwatch = [](int id) {
    auto it = S().watches.find(id);
    if (it == S().watches.end()) return;
    it->second->removed = true;
    if (it->second->notifier) {
      it->second->notifier->setEnabled(false);
      // Uses deleteLater rather than delete because unwatch may be called from inside this
      // notifier's own activated signal.
      it->second->notifier->deleteLater();
    }
    S().watches.erase(it);
  };
  platform::SetFdWatcher(std::move(w));
}

// Creates the one QApplication and returns at once if it already exists. argv is copied into
// TheArgs, up to 1000 entries, so the pointers Qt keeps stay valid. A fixed name is used when argv
// is null or empty, so argv[0] always exists.
void StartApp(char* argv[]) {
  if (QCoreApplication::instance()) return;
  Args& a = TheArgs();
  a.strings.clear();
  if (argv) {
    for (int i = 0; argv[i] && i < 1000; ++i) a.strings.emplace_back(argv[i]);
  }
  if (a.strings.empty()) a.strings.emplace_back("vkt1");
  a.pointers.clear();
  for (auto& s : a.strings) a.pointers.push_back(s.data());
  a.pointers.push_back(nullptr);
  a.argc = static_cast<int>(a.strings.size());
  auto* app = new QApplication(a.argc, a.pointers.data());
  // Closing a window must not end the application. Close requests go to OperatorCloseBox instead,
  // and the program decides what happens.
  app->setQuitOnLastWindowClosed(false);
  // Installed only after QApplication exists, because each watch creates a QSocketNotifier.
  InstallFdWatcher();
}

// True when handle is ancestor or lies below it, found by following parent links. The walk stops
// at handle 0, at an unknown handle, or after 1000 steps, so a parent cycle cannot loop forever.
// Example: panel 3 has parent 2, which has parent 0. Descends(3, 2) is true and Descends(2, 3) is
// false.
bool Descends(int handle, int ancestor) {
  for (int guard = 0; handle && guard < 1000; ++guard) {
    if (handle == ancestor) return true;
    auto it = S().panels.find(handle);
    if (it == S().panels.end()) return false;
    handle = it->second->parent;
  }
  return false;
}

// Returns 1024x768 when Qt reports no primary screen, so callers always get a usable area.
QRect ScreenRect() {
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return QRect(0, 0, 1024, 768);
  return s->geometry();
}

// Only top-level panels get window flags; a child panel is a plain widget on its parent's canvas.
// The maximize button needs both canMaximize and sizable. Flags are set only when they differ,
// because setWindowFlags hides a visible widget; that is why a visible widget is shown again
// afterwards.
void ApplyWindowFlags(Panel& p) {
  if (!p.widget || p.parent) return;
  Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (p.systemMenuVisible) f |= Qt::WindowSystemMenuHint;
  if (p.closeItemVisible) f |= Qt::WindowCloseButtonHint;
  if (p.canMinimize) f |= Qt::WindowMinimizeButtonHint;
  if (p.canMaximize && p.sizable) f |= Qt::WindowMaximizeButtonHint;
  if (p.widget->windowFlags() == f) return;
  bool wasVisible = p.widget->isVisible();
  p.widget->setWindowFlags(f);
  if (wasVisible) p.widget->show();
}

// height and width are the canvas size, and the widget grows by the menu bar's height. A panel
// that is not sizable is locked to the resulting outer size. A sizable one gets a 50x30 minimum.
// It must run again after a menu bar is attached so the bar's height is counted.
void ApplyPanelSize(Panel& p) {
  if (!p.widget) return;
  p.widget->setCanvasSize(p.height, p.width);
  if (!p.sizable) {
    p.widget->setFixedSize(p.widget->size());
  } else {
    p.widget->setMinimumSize(50, 30);
    p.widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

// Replaces VAL_AUTO_CENTER with a real coordinate, stored back into the panel so centring happens
// once. The area is the parent widget's rectangle for child panels and the primary screen
// otherwise. Example: a 400-wide panel on a 1920-wide screen gets left = 760. A panel larger than
// the area gets the area's origin instead of a negative offset.
void ApplyPanelPosition(Panel& p) {
  if (!p.widget) return;
  QRect area = p.parent && p.widget->parentWidget() ? p.widget->parentWidget()->rect() : ScreenRect();
  int w = p.widget->width(), h = p.widget->height();
  if (p.top == VAL_AUTO_CENTER) p.top = area.top() + std::max(0, (area.height() - h) / 2);
  if (p.left == VAL_AUTO_CENTER) p.left = area.left() + std::max(0, (area.width() - w) / 2);
  p.widget->move(p.left, p.top);
}

// A negative backColor turns off background filling so whatever lies behind shows through.
// Otherwise the value is read as 0xRRGGBB and fills the canvas.
void ApplyBackColor(Panel& p) {
  if (!p.canvas) return;
  if (p.backColor < 0) {
    p.canvas->setAutoFillBackground(false);
    return;
  }
  QPalette pal = p.canvas->palette();
  pal.setColor(QPalette::Window, QColor::fromRgb(static_cast<QRgb>(p.backColor)));
  p.canvas->setPalette(pal);
  p.canvas->setAutoFillBackground(true);
}

// Doubles each '&' so Qt shows it literally instead of as a mnemonic marker. For example, "Save &
// Exit" displays unchanged.
QString MenuText(const std::string& utf8) {
  QString t = Q(utf8);
  t.replace('&', "&&");
  return t;
}

// Builds Qt menus from the MenuBar records and stores each QMenu and QAction back in them, so
// later attribute calls can update the widgets. Items are matched to menus by menu number, in item
// order. An item whose menu number matches no menu gets no action. Each action carries the panel
// handle and item number rather than pointers, so a discarded panel is caught by the handle
// lookup.
void BuildMenuBarWidget(Panel& p) {
  if (!p.menuBar || !p.widget) return;
  MenuBar& mb = *p.menuBar;
  auto* bar = new QMenuBar(p.widget);
  // Keeps the bar inside the panel widget instead of handing it to a platform-wide menu bar.
  bar->setNativeMenuBar(false);
  mb.widget = bar;
  const int panelHandle = p.handle;
  for (MenuRec& m : mb.menus) {
    QMenu* menu = bar->addMenu(MenuText(m.name));
    m.menu = menu;
    menu->menuAction()->setEnabled(!m.dimmed);
    for (MenuItemRec& it : mb.items) {
      if (it.menu != m.number) continue;
      if (it.separator) {
        it.action = menu->addSeparator();
        continue;
      }
      QAction* a = menu->addAction(MenuText(it.name));
      a->setEnabled(!it.dimmed);
      // An item checked at load becomes checkable here. Other items become checkable only when
      // SetMenuBarAttribute checks them.
      a->setCheckable(it.checked);
      a->setChecked(it.checked);
      const int item = it.number;
      QObject::connect(a, &QAction::triggered, [panelHandle, item] {
        // a checked item stays as the program set it
        OperatorMenuItem(panelHandle, item);
      });
      it.action = a;
    }
  }
  p.widget->setMenuBarWidget(bar);
}

// Maps a menu bar handle to its owning panel and returns that panel's bar. Returns null if the
// handle is unknown, the panel is discarded, or the panel lost its bar. panelOut is written only
// on success.
std::shared_ptr<MenuBar> FindMenuBar(int handle, std::shared_ptr<Panel>* panelOut = nullptr) {
  auto it = S().menuBars.find(handle);
  if (it == S().menuBars.end()) return nullptr;
  auto p = FindPanel(it->second);
  if (!p || !p->menuBar) return nullptr;
  if (panelOut) *panelOut = p;
  return p->menuBar;
}

// A child panel's widget is placed on its parent's canvas; if the parent is gone, the widget
// becomes top-level. WA_DeleteOnClose is cleared on top-level widgets so closing never deletes a
// widget that a Panel still points to. The Apply calls run in this order because positioning reads
// the size that ApplyPanelSize set. The widget starts hidden until DisplayPanel.
void CreatePanelWidget(Panel& p) {
  QWidget* parentWidget = nullptr;
  if (p.parent) {
    auto parent = FindPanel(p.parent);
    if (parent) parentWidget = parent->canvas;
  }
  auto* w = new PanelWidget(p.handle, parentWidget);
  p.widget = w;
  p.canvas = w->canvas();
  if (parentWidget) {
    w->setAutoFillBackground(true);
  } else {
    w->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  w->setWindowTitle(Q(p.title));
  ApplyWindowFlags(p);
  ApplyBackColor(p);
  ApplyPanelSize(p);
  ApplyPanelPosition(p);
  w->hide();
}

// Reads the file in binary mode. Returns false if it cannot be opened, a read fails, or the
// content exceeds 64 MiB.
bool ReadWholeFile(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) return false;
  *out = ss.str();
  return out->size() <= 64u * 1024u * 1024u;
}

// Returns a parsed definition, reusing the cached one while the file's write time and size still
// match. A failed parse is cached as a null def with its message, so error is filled from the
// cache too. If the time or size cannot be read, nothing is cached and the file is parsed on every
// call. An unreadable file is never cached.
std::shared_ptr<FileDef> LoadFileDef(const std::string& path, std::string* error) {
  std::error_code ec;
  auto mtime = std::filesystem::last_write_time(path, ec);
  // size stays 0 when the time lookup failed. ec then remains set, which disables both the cache
  // lookup and the cache store.
  std::uintmax_t size = ec ? 0 : std::filesystem::file_size(path, ec);
  auto it = S().fileCache.find(path);
  if (!ec && it != S().fileCache.end() && it->second.mtime == mtime && it->second.size == size) {
    *error = it->second.error;
    return it->second.def;
  }
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    *error = path + ": cannot be read";
    return nullptr;
  }
  auto def = std::make_shared<FileDef>();
  std::string err;
  // On a parse failure def becomes null, but err keeps the message that is both cached and
  // returned.
  if (!ParsePanelFile(path, text, def.get(), &err)) def.reset();
  if (!ec) {
    CachedFile c;
    c.mtime = mtime;
    c.size = size;
    c.def = def;
    c.error = err;
    S().fileCache[path] = c;
  }
  *error = err;
  return def;
}

// Removes a handle from the shared tables: the panel map, the popup and shown stacks, any menu bar
// it owns, and its queued user events. Callers still holding a shared_ptr keep the Panel object
// itself alive.
void ForgetPanel(int handle) {
  State& s = S();
  s.panels.erase(handle);
  s.popups.erase(std::remove(s.popups.begin(), s.popups.end(), handle), s.popups.end());
  s.shown.erase(std::remove(s.shown.begin(), s.shown.end(), handle), s.shown.end());
  for (auto it = s.menuBars.begin(); it != s.menuBars.end();) {
    if (it->second == handle) it = s.menuBars.erase(it);
    else ++it;
  }
  for (auto it = s.userEvents.begin(); it != s.userEvents.end();) {
    if (it->first == handle) it = s.userEvents.erase(it);
    else ++it;
  }
}

// An event counts only if its panel still exists and is reachable, meaning not behind a popup and
// not dimmed. PanelReachable records an error text when it fails. The saved lastError is restored
// so this check never changes what UIGetLastError reports.
bool UsableUserEvent(const std::pair<int, int>& e) {
  if (!FindPanel(e.first)) return false;
  std::string keep = S().lastError;  // a look, not a failed call
  bool ok = PanelReachable(e.first) == 0;
  S().lastError = keep;
  return ok;
}

// Only looks at the queue and removes nothing, so events behind an unusable one stay queued.
bool HasUsableUserEvent() {
  for (const auto& e : S().userEvents)
    if (UsableUserEvent(e)) return true;
  return false;
}

// Takes the first usable event. Unusable events ahead of it are dropped for good. Example: with a
// queue of (5,2) for a discarded panel followed by (3,1), it returns 3 and 1 and leaves the queue
// empty.
bool PopUserEvent(int* panel, int* control) {
  auto& q = S().userEvents;
  while (!q.empty()) {
    auto e = q.front();
    q.pop_front();
    if (!UsableUserEvent(e)) continue;
    *panel = e.first;
    *control = e.second;
    return true;
  }
  return false;
}

// Erases the handle first, so it appears at most once. When on, it moves to the back, where
// GetActivePanel looks for the most recently displayed panel.
void SetShown(Panel& p, bool on) {
  State& s = S();
  s.shown.erase(std::remove(s.shown.begin(), s.shown.end(), p.handle), s.shown.end());
  p.shown = on;
  if (on) s.shown.push_back(p.handle);
}

// Modality is dropped on hide so a hidden popup cannot keep blocking input to other windows.
void HideWidgetOf(Panel& p) {
  if (!p.widget) return;
  p.widget->hide();
  if (p.widget->windowModality() != Qt::NonModal) p.widget->setWindowModality(Qt::NonModal);
}

// The offscreen platform has no window stack to raise a window in.
void BringToFront(Panel& p) {
  // A child panel only needs stacking among its siblings. Activation applies only to top-level
  // windows.
  if (!p.widget) return;
  if (p.parent) {
    p.widget->raise();
    return;
  }
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  p.widget->raise();
  p.widget->activateWindow();
}

// Records the message and returns UIEHandleInvalid, for use as a one-line return.
int PanelError(int handle) {
  return SetError(UIEHandleInvalid, "panel handle " + std::to_string(handle) + " is not valid");
}

// Joins the texts of text message and text box controls, in the order the controls were added, one
// per line. InstallPopup records the result as the popup's content.
std::string PanelTexts(const Panel& p) {
  std::string out;
  for (int n : p.order) {
    auto it = p.controls.find(n);
    if (it == p.controls.end()) continue;
    const Control& c = *it->second;
    if (c.kind != CTRL_TEXT_MSG && c.kind != CTRL_TEXT_BOX) continue;
    if (!out.empty()) out += "\n";
    out += c.text;
  }
  return out;
}

}  // namespace

// ---- PanelWidget --------------------------------------------------------------------

PanelWidget::PanelWidget(int handle, QWidget* parent) : QWidget(parent), handle_(handle) {
  // The canvas holds the controls. layoutChildren keeps it below the menu bar, filling the rest of
  // the widget.
  canvas_ = new QWidget(this);
  canvas_->move(0, 0);
}

void PanelWidget::setMenuBarWidget(QWidget* bar) {
  bar_ = bar;
  layoutChildren();
}

// Takes height before width. Size limits are cleared first so resize is not clamped by an earlier
// setFixedSize. ApplyPanelSize sets the limits again afterwards.
void PanelWidget::setCanvasSize(int height, int width) {
  int barH = bar_ ? bar_->sizeHint().height() : 0;
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(width, height + barH);
  canvas_->resize(width, height);
  layoutChildren();
}

// Qt never closes the window itself. The request goes through OperatorCloseBox, which runs the
// panel callback and the close control, so the program decides whether to hide or discard the
// panel.
void PanelWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  OperatorCloseBox(handle_);
}

void PanelWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

// Places the bar on top at its preferred height across the full width, and the canvas fills what
// remains. The canvas height is clamped at 0 when the widget is shorter than the bar.
void PanelWidget::layoutChildren() {
  int barH = 0;
  if (bar_) {
    barH = bar_->sizeHint().height();
    bar_->setGeometry(0, 0, width(), barH);
  }
  canvas_->setGeometry(0, barH, width(), std::max(0, height() - barH));
}

// ---- shared helpers -------------------------------------------------------------

void EnsureApp() {
  // Lets any entry point run without InitRunTime. The application is then created with the default
  // program name.
  if (!QCoreApplication::instance()) StartApp(nullptr);
}

// Records text for UIGetLastError and returns code, so callers can write return SetError(...).
// Successful calls leave lastError as it was.
int SetError(int code, const std::string& text) {
  S().lastError = text;
  return code;
}

// A panel flagged dead counts as missing even while it is still in the map.
std::shared_ptr<Panel> FindPanel(int handle) {
  auto it = S().panels.find(handle);
  if (it == S().panels.end() || it->second->dead) return nullptr;
  return it->second;
}

// Returns null if either the panel or the control is missing or dead.
std::shared_ptr<Control> FindControl(int panel, int control) {
  auto p = FindPanel(panel);
  if (!p) return nullptr;
  auto it = p->controls.find(control);
  if (it == p->controls.end() || it->second->dead) return nullptr;
  return it->second;
}

// Returns a copy, so callers such as DiscardPanel can discard panels while iterating over it.
std::vector<std::shared_ptr<Panel>> LivePanels() {
  std::vector<std::shared_ptr<Panel>> out;
  for (auto& [h, p] : S().panels)
    if (!p->dead) out.push_back(p);
  return out;
}

// Passes the size explicitly, so embedded null bytes are kept rather than ending the text.
QString Q(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string U(const QString& s) { return s.toUtf8().toStdString(); }

// First tries the name as given. If it is relative, it then tries it under ProjectDir(). At each
// place an exact regular file wins. Otherwise the directory is scanned for a file whose name
// matches ignoring ASCII case, so "Main.UIR" finds "main.uir". Returns an empty string when
// nothing matches.
std::string ResolveFile(const std::string& name) {
  if (name.empty()) return {};
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> places;
  fs::path given(name);
  places.push_back(given);
  if (given.is_relative()) {
    std::string dir = ProjectDir();
    if (!dir.empty()) places.push_back(fs::path(dir) / given);
  }
  for (const fs::path& p : places) {
    if (fs::is_regular_file(p, ec)) return p.string();
    // same name in another letter case
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    std::string want = p.filename().string();
    std::transform(want.begin(), want.end(), want.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // An error opening or walking the directory ends the scan quietly. ec is cleared afterwards so
    // the next place is still tried.
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::string have = it->path().filename().string();
      std::string low = have;
      std::transform(low.begin(), low.end(), low.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (low == want && fs::is_regular_file(it->path(), ec)) return it->path().string();
    }
    ec.clear();
  }
  return {};
}

// Each lookup returns null for a name that was never registered. LoadPanel treats that as a
// missing callback.
CtrlCallbackPtr LookupCtrlCallback(const std::string& name) {
  auto it = S().ctrlCallbacks.find(name);
  return it == S().ctrlCallbacks.end() ? nullptr : it->second;
}
PanelCallbackPtr LookupPanelCallback(const std::string& name) {
  auto it = S().panelCallbacks.find(name);
  return it == S().panelCallbacks.end() ? nullptr : it->second;
}
MenuCallbackPtr LookupMenuCallback(const std::string& name) {
  auto it = S().menuCallbacks.find(name);
  return it == S().menuCallbacks.end() ? nullptr : it->second;
}

// ---- operator events ------------------------------------------------------------------

void FireCtrl(int panel, int control, int event, int data1, int data2) {
  // A control with a callback receives every event. Without a callback, only a commit becomes a
  // user event for GetUserEvent. The pointer and data are copied, and the control is held by keep,
  // because the callback may discard the panel or replace the control's callback.
  auto c = FindControl(panel, control);
  if (!c) return;
  if (c->callback) {
    CtrlCallbackPtr cb = c->callback;
    void* data = c->callbackData;
    std::shared_ptr<Control> keep = c;
    cb(panel, control, event, data, data1, data2);
  } else if (event == EVENT_COMMIT) {
    EnqueueUserEvent(panel, control);
  }
}

// Fires a value change and then a commit, so a queued SetInt gives callbacks both events in that
// order.
void OperatorChanged(int panel, int control) {
  FireCtrl(panel, control, EVENT_VAL_CHANGED, 0, 0);
  FireCtrl(panel, control, EVENT_COMMIT, 0, 0);
}

void OperatorCommit(int panel, int control) { FireCtrl(panel, control, EVENT_COMMIT, 0, 0); }

// Returns 0 when the panel exists, lies within the top popup's tree if any popup is installed, and
// neither it nor any ancestor is dimmed. Otherwise it returns an error code. Example: with popup 7
// installed, a child of panel 7 passes the popup test and an unrelated panel 2 fails.
int PanelReachable(int panel) {
  auto p = FindPanel(panel);
  if (!p) return PanelError(panel);
  const auto& popups = S().popups;
  if (!popups.empty() && !Descends(panel, popups.back()))
    return SetError(UIEValueInvalid, "panel " + std::to_string(panel) + " is behind a popup");
  for (int h = panel, guard = 0; h && guard < 1000; ++guard) {
    auto q = FindPanel(h);
    if (!q) break;
    if (q->dimmed) return SetError(UIEValueInvalid, "panel " + std::to_string(h) + " is dimmed");
    h = q->parent;
  }
  return 0;
}

// Checks that an operator could act on the control. It must exist, its panel must be reachable,
// and it must not be dimmed, hidden or an indicator. It also must not be a timer, text message,
// picture, LED or graph. A missing panel is reported as a bad panel handle, not as a missing
// control.
int ControlOperable(int panel, int control) {
  auto c = FindControl(panel, control);
  if (!c) {
    if (!FindPanel(panel)) return PanelError(panel);
    return SetError(UIEHandleInvalid, "no control " + std::to_string(control) + " on panel " +
                                          std::to_string(panel));
  }
  int r = PanelReachable(panel);
  if (r < 0) return r;
  std::string what = "control " + std::to_string(control) + " ";
  if (c->dimmed) return SetError(UIEValueInvalid, what + "is dimmed");
  if (!c->visible) return SetError(UIEValueInvalid, what + "is not visible");
  if (c->mode == VAL_INDICATOR) return SetError(UIEValueInvalid, what + "is an indicator");
  switch (c->kind) {
    case CTRL_TIMER:
    case CTRL_TEXT_MSG:
    case CTRL_PICTURE:
    case CTRL_LED:
    case CTRL_GRAPH:
      return SetError(UIEValueInvalid, what + "takes no input");
    default:
      return 0;
  }
}

// Acts like a click on the close box. It is refused when the panel is unreachable or has no close
// item. It runs the panel callback with EVENT_CLOSE, then commits the close control if one is set.
// The panel is looked up again because the callback may have discarded it.
int OperatorCloseBox(int panel) {
  auto p = FindPanel(panel);
  if (!p) return PanelError(panel);
  int r = PanelReachable(panel);
  if (r < 0) return r;
  if (!p->closeItemVisible)
    return SetError(UIEValueInvalid, "panel " + std::to_string(panel) + " has no close box");
  if (p->callback) {
    PanelCallbackPtr cb = p->callback;
    void* data = p->callbackData;
    std::shared_ptr<Panel> keep = p;
    cb(panel, EVENT_CLOSE, data, 0, 0);
  }
  if (FindPanel(panel) && p->closeCtrl && FindControl(panel, p->closeCtrl))
    OperatorCommit(panel, p->closeCtrl);
  return 0;
}

// Finds the item by number on the panel's bar. Separators, dimmed items and items in dimmed menus
// are refused. The callback gets the bar handle, the item, its data and the panel. An item without
// a callback still succeeds but does nothing; menu items never queue user events.
int OperatorMenuItem(int panel, int item) {
  auto p = FindPanel(panel);
  if (!p) return PanelError(panel);
  int r = PanelReachable(panel);
  if (r < 0) return r;
  if (!p->menuBar)
    return SetError(UIEHandleInvalid, "panel " + std::to_string(panel) + " has no menu bar");
  // The local shared_ptr keeps the records being iterated alive while the item's callback runs,
  // even if it discards the panel.
  std::shared_ptr<MenuBar> mb = p->menuBar;
  for (const MenuItemRec& it : mb->items) {
    if (it.number != item) continue;
    if (it.separator) return SetError(UIEValueInvalid, "menu item " + std::to_string(item) + " is a separator");
    if (it.dimmed) return SetError(UIEValueInvalid, "menu item " + std::to_string(item) + " is dimmed");
    for (const MenuRec& m : mb->menus)
      if (m.number == it.menu && m.dimmed)
        return SetError(UIEValueInvalid, "menu " + std::to_string(m.number) + " is dimmed");
    if (it.callback) {
      MenuCallbackPtr cb = it.callback;
      void* data = it.callbackData;
      cb(mb->handle, item, data, panel);
    }
    return 0;
  }
  return SetError(UIEHandleInvalid, "no menu item " + std::to_string(item) + " on panel " +
                                        std::to_string(panel));
}

// Appends the event, drops the oldest beyond the cap, and wakes only the innermost GetUserEvent
// wait so it can return the new event.
void EnqueueUserEvent(int panel, int control) {
  auto& q = S().userEvents;
  q.emplace_back(panel, control);
  while (q.size() > kMaxUserEvents) q.pop_front();
  if (!S().eventWaiters.empty()) S().eventWaiters.back()->exit(0);
}

void ClearUserEvents() { S().userEvents.clear(); }

// Actions run in order, oldest first, from RunQueuedActions.
void QueueAction(QueuedAction action) { S().actions.push_back(action); }
void ClearQueuedActions() { S().actions.clear(); }

// Panel 0 means the current top panel from seam::TopPanel. Commit and SetInt first check
// ControlOperable, so scripted input obeys the same rules as an operator. SetInt changes the value
// and then fires a value change and a commit. An unknown kind returns UIEValueInvalid without
// recording text.
int RunAction(const QueuedAction& a) {
  int panel = a.panel ? a.panel : seam::TopPanel();
  switch (a.kind) {
    case QueuedAction::Commit: {
      int r = ControlOperable(panel, a.control);
      if (r < 0) return r;
      OperatorCommit(panel, a.control);
      return 0;
    }
    case QueuedAction::SetInt: {
      int r = ControlOperable(panel, a.control);
      if (r < 0) return r;
      // ControlOperable has just succeeded, so the control exists here.
      auto c = FindControl(panel, a.control);
      r = SetValueInt(*c, a.value);
      if (r < 0) return r;
      OperatorChanged(panel, a.control);
      return 0;
    }
    case QueuedAction::Menu:
      return OperatorMenuItem(panel, a.control);
  }
  return UIEValueInvalid;
}

// stop is checked before each action, so an action that quits the loop or yields a user event
// halts the rest; those stay queued. Each action is copied and popped before it runs, so actions
// it queues land behind the remaining ones.
void RunQueuedActions(const std::function<bool()>& stop) {
  while (!S().actions.empty() && !stop()) {
    QueuedAction a = S().actions.front();
    S().actions.pop_front();
    RunAction(a);
  }
}

// Returns 0 when no popup is installed.
int TopPopup() { return S().popups.empty() ? 0 : S().popups.back(); }
std::vector<int> ShownPanels() { return S().shown; }
int PopupDepth() { return static_cast<int>(S().popups.size()); }

// Clears queued actions and user events only. Panels, popups and callbacks stay as they are.
void ResetSeamState() {
  ClearQueuedActions();
  ClearUserEvents();
}

}  // namespace uiimpl

using namespace uiimpl;

// ---- callbacks by name ------------------------------------------------------------

void RegisterCallback(const char* name, CtrlCallbackPtr fn) {
  // Null or empty names are ignored. Registering a name again replaces the earlier function.
  if (name && *name) S().ctrlCallbacks[name] = fn;
}
void RegisterCallback(const char* name, PanelCallbackPtr fn) {
  if (name && *name) S().panelCallbacks[name] = fn;
}
void RegisterCallback(const char* name, MenuCallbackPtr fn) {
  if (name && *name) S().menuCallbacks[name] = fn;
}

// The pointer stays valid only until the next SetError changes the text.
const char* UIGetLastError() { return S().lastError.c_str(); }

// ---- start-up and loops ------------------------------------------------------------

int InitRunTime(void* /*module*/, char* argv[], int /*reserved*/) {
  // Returns 1 when an application exists afterwards. Repeat calls keep the first application and
  // ignore the new argv.
  StartApp(argv);
  return QCoreApplication::instance() ? 1 : 0;
}

// Calls may nest, and each has its own frame. Queued actions run first, and the loop starts only
// if none of them called QuitUserInterface. Returns the value given to the QuitUserInterface that
// ended this call.
int RunUserInterface() {
  EnsureApp();
  QEventLoop loop;
  LoopFrame frame;
  frame.loop = &loop;
  S().loops.push_back(&frame);
  RunQueuedActions([&] { return frame.quit; });
  if (!frame.quit) loop.exec();
  auto& loops = S().loops;
  loops.erase(std::remove(loops.begin(), loops.end(), &frame), loops.end());
  return frame.value;
}

// Ends only the innermost RunUserInterface. The quit flag also covers a call made while queued
// actions run, before exec starts, because the flag keeps exec from starting at all.
int QuitUserInterface(int returnValue) {
  auto& loops = S().loops;
  if (loops.empty()) return SetError(UIEValueInvalid, "no RunUserInterface is running");
  LoopFrame* f = loops.back();
  f->quit = true;
  f->value = returnValue;
  f->loop->exit(0);
  return 0;
}

// Runs pending Qt events once without waiting, then delivers any timer ticks that came due.
int ProcessSystemEvents() {
  EnsureApp();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  DeliverPendingTicks();
  return 0;
}

int ProcessDrawEvents() {
  EnsureApp();
  // layout and painting only: no timer, socket or input event runs from here
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  return 0;
}

// Returns the control number of the next usable user event and fills panel and control. With wait
// 0 and nothing pending, it returns 0 and sets both to 0. Queued actions stop once a usable event
// exists, and Qt events are processed only when none is queued. Otherwise it blocks in a nested
// loop until EnqueueUserEvent wakes it, then tries again.
int GetUserEvent(int wait, int* panel, int* control) {
  EnsureApp();
  int p = 0, c = 0;
  for (;;) {
    RunQueuedActions([] { return HasUsableUserEvent(); });
    if (!HasUsableUserEvent()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      DeliverPendingTicks();
    }
    if (PopUserEvent(&p, &c)) break;
    if (!wait) {
      if (panel) *panel = 0;
      if (control) *control = 0;
      return 0;
    }
    // The waiter is pushed so EnqueueUserEvent can exit the innermost one. Timers and other events
    // keep running inside it while it waits.
    QEventLoop waiter;
    S().eventWaiters.push_back(&waiter);
    waiter.exec();
    auto& w = S().eventWaiters;
    w.erase(std::remove(w.begin(), w.end(), &waiter), w.end());
  }
  if (panel) *panel = p;
  if (control) *control = c;
  return c;
}

// ---- panels ---------------------------------------------------------------------------

int LoadPanel(int parentPanel, const char* fileName, int panelNumber) {
  // Resolves the file, parses it or reuses the cached parse, and picks the last panel definition
  // whose file number matches. It binds the callbacks, then creates the panel, its menu bar and
  // its controls. Returns the new handle, or an error code with a message.
  EnsureApp();
  if (parentPanel != 0 && !FindPanel(parentPanel)) return PanelError(parentPanel);
  if (!fileName || !*fileName) return SetError(UIEFileNotFound, "no panel file name given");
  std::string path = ResolveFile(fileName);
  if (path.empty())
    return SetError(UIEFileNotFound, std::string(fileName) + ": panel file not found");
  std::string error;
  std::shared_ptr<FileDef> def = LoadFileDef(path, &error);
  if (!def) return SetError(UIEBadFileFormat, error);
  const PanelDef* pd = nullptr;
  for (const PanelDef& d : def->panels)
    if (d.panel.fileNumber == panelNumber) pd = &d;
  if (!pd)
    return SetError(UIEPanelNotFound, path + ": no panel " + std::to_string(panelNumber));

  // bind every callback first: nothing is created when one is missing
  auto missing = [&](int line, const std::string& name) {
    return SetError(UIECallbackNotFound, path + ":" + std::to_string(line) + ": callback \"" +
                                             name + "\" is not registered");
  };
  PanelCallbackPtr panelCb = nullptr;
  if (!pd->panel.callbackName.empty()) {
    panelCb = LookupPanelCallback(pd->panel.callbackName);
    if (!panelCb) return missing(pd->panel.callbackLine, pd->panel.callbackName);
  }
  std::vector<CtrlCallbackPtr> ctrlCbs;
  for (const Control& c : pd->controls) {
    CtrlCallbackPtr cb = nullptr;
    if (!c.callbackName.empty()) {
      cb = LookupCtrlCallback(c.callbackName);
      if (!cb) return missing(c.callbackLine, c.callbackName);
    }
    ctrlCbs.push_back(cb);
  }
  std::vector<MenuCallbackPtr> menuCbs;
  for (const MenuItemRec& it : pd->menuBar.items) {
    MenuCallbackPtr cb = nullptr;
    if (!it.callbackName.empty()) {
      cb = LookupMenuCallback(it.callbackName);
      if (!cb) return missing(it.callbackLine, it.callbackName);
    }
    menuCbs.push_back(cb);
  }

  // The panel is copied from the definition so the cached definition stays unchanged and can be
  // loaded again.
  auto p = std::make_shared<Panel>(pd->panel);
  p->handle = S().nextPanel++;
  p->parent = parentPanel;
  p->callback = panelCb;
  if (pd->hasMenuBar) {
    p->menuBar = std::make_shared<MenuBar>(pd->menuBar);
    p->menuBar->handle = S().nextMenuBar++;
    p->menuBar->panel = p->handle;
    // menuCbs was filled from the same items list in the same order, so index i refers to the same
    // item.
    for (std::size_t i = 0; i < p->menuBar->items.size(); ++i)
      p->menuBar->items[i].callback = menuCbs[i];
    S().menuBars[p->menuBar->handle] = p->handle;
  }
  S().panels[p->handle] = p;
  CreatePanelWidget(*p);
  BuildMenuBarWidget(*p);
  // Resized again because CreatePanelWidget sized the widget before the bar existed.
  if (p->menuBar) ApplyPanelSize(*p);
  for (std::size_t i = 0; i < pd->controls.size(); ++i) {
    auto c = std::make_shared<Control>(pd->controls[i]);
    c->panel = p->handle;
    c->callback = ctrlCbs[i];
    p->controls[c->number] = c;
    p->order.push_back(c->number);
    p->highestControl = std::max(p->highestControl, c->number);
    BuildControlWidget(*p, *c);
  }
  return p->handle;
}

// Creates an empty panel without a file. Height and width must lie in 0 to 10000. top and left may
// be VAL_AUTO_CENTER, which CreatePanelWidget turns into coordinates. The title goes through
// ToUtf8, and every other setting keeps the Panel defaults.
int NewPanel(int parentPanel, const char* title, int top, int left, int height, int width) {
  EnsureApp();
  if (parentPanel != 0 && !FindPanel(parentPanel)) return PanelError(parentPanel);
  if (height < 0 || width < 0 || height > 10000 || width > 10000)
    return SetError(UIEValueInvalid, "panel size out of range");
  auto p = std::make_shared<Panel>();
  p->handle = S().nextPanel++;
  p->parent = parentPanel;
  p->title = ToUtf8(title);
  p->top = top;
  p->left = left;
  p->height = height;
  p->width = width;
  S().panels[p->handle] = p;
  CreatePanelWidget(*p);
  return p->handle;
}

// Shows and raises the panel without touching the popup stack. Displaying it again moves it to the
// back of shown, so it becomes the active non-popup panel.
int DisplayPanel(int panel) {
  auto p = FindPanel(panel);
  if (!p) return PanelError(panel);
  if (p->widget) {
    p->widget->show();
    BringToFront(*p);
  }
  SetShown(*p, true);
  return 0;
}

// Removes the panel from the popup stack wherever it sits, not only from the top.
int HidePanel(int panel) {
  auto p = FindPanel(panel);
  if (!p) return PanelError(panel);
  auto& popups = S().popups;
  popups.erase(std::remove(popups.begin(), popups.end(), panel), popups.end());
  HideWidgetOf(*p);
  SetShown(*p, false);
  return 0;
}

// Child panels are discarded first, recursively, over a snapshot. Marking the panel and its
// controls dead makes every lookup fail at once, even for code still holding pointers. Timers are
// stopped, the tables are cleared, and the widget is deleted later because this may run inside one
// of its own events.
int DiscardPanel(int panel) {
  auto p = FindPanel(panel);
  if (!p) return PanelError(panel);
  // child panels go with their parent
  for (auto& child : LivePanels())
    if (child->parent == panel) DiscardPanel(child->handle);
  p->dead = true;
  for (auto& [n, c] : p->controls) {
    c->dead = true;
    StopTimer(*c);
  }
  ForgetPanel(panel);
  if (p->widget) {
    HideWidgetOf(*p);
    p->widget->deleteLater();
  }
  return 0;
}

// Moves the panel to the top of the popup stack; while it is there, PanelReachable refuses panels
// outside its tree. The widget is hidden before its modality changes and shown again so the new
// modality takes effect on a visible window. The popup's title and texts are recorded.
int InstallPopup(int panel) {
  auto p = FindPanel(panel);
  if (!p) return PanelError(panel);
  auto& popups = S().popups;
  popups.erase(std::remove(popups.begin(), popups.end(), panel), popups.end());
  popups.push_back(panel);
  if (p->widget) {
    p->widget->hide();
    p->widget->setWindowModality(Qt::ApplicationModal);
    p->widget->show();
    BringToFront(*p);
  }
  SetShown(*p, true);
  RecordPopup(seam::PopupKind::Panel, p->title, PanelTexts(*p));
  return 0;
}

// A nonzero all pops every popup; otherwise only the top one. Popped panels are hidden. With no
// popup installed, it returns an error.
int RemovePopup(int all) {
  auto& popups = S().popups;
  if (popups.empty()) return SetError(UIEValueInvalid, "no popup is installed");
  std::size_t n = all ? popups.size() : 1;
  for (std::size_t i = 0; i < n && !popups.empty(); ++i) {
    int h = popups.back();
    popups.pop_back();
    if (auto p = FindPanel(h)) {
      HideWidgetOf(*p);
      SetShown(*p, false);
    }
  }
  return 0;
}

// Returns the top popup, otherwise the most recently shown panel that still exists, otherwise 0.
int GetActivePanel() {
  if (!S().popups.empty()) return S().popups.back();
  const auto& shown = S().shown;
  for (auto it = shown.rbegin(); it != shown.rend(); ++it)
    if (FindPanel(*it)) return *it;
  return 0;
}

// Each case stores the field and reapplies it to the widget. Flags treat any nonzero value as
// true.
int SetPanelAttribute(int panel, int attribute, int value) {
  auto p = FindPanel(panel);
  if (!p) return PanelError(panel);
  switch (attribute) {
    case ATTR_CAN_MINIMIZE: p->canMinimize = value != 0; ApplyWindowFlags(*p); return 0;
    case ATTR_CAN_MAXIMIZE: p->canMaximize = value != 0; ApplyWindowFlags(*p); return 0;
    case ATTR_CLOSE_ITEM_VISIBLE: p->closeItemVisible = value != 0; ApplyWindowFlags(*p); return 0;
    case ATTR_SYSTEM_MENU_VISIBLE: p->systemMenuVisible = value != 0; ApplyWindowFlags(*p); return 0;
    case ATTR_SIZABLE:
      p->sizable = value != 0;
      ApplyWindowFlags(*p);
      ApplyPanelSize(*p);
      return 0;
    case ATTR_BACKCOLOR:
      // Accepts -1 to 0xFFFFFF; -1 turns background filling off.
      if (value < -1 || value > 0xFFFFFF) return SetError(UIEValueInvalid, "bad colour");
      p->backColor = value;
      ApplyBackColor(*p);
      return 0;
    // Accepted and ignored, so callers setting it get success.
    case ATTR_ACTIVATE_WHEN_CLICKED_ON: return 0;
    case ATTR_TOP:
    case ATTR_LEFT:
      (attribute == ATTR_TOP ? p->top : p->left) = value;
      // Setting ATTR_TOP to VAL_AUTO_CENTER re-centres the panel vertically at once.
      ApplyPanelPosition(*p);
      return 0;
    case ATTR_WIDTH:
    case ATTR_HEIGHT:
      if (value < 0 || value > 10000) return SetError(UIEValueInvalid, "panel size out of range");
      (attribute == ATTR_WIDTH ? p->width : p->height) = value;
      ApplyPanelSize(*p);
      return 0;
    // Delegates to DisplayPanel or HidePanel, so hiding a popup this way also removes it from the
    // popup stack.
    case ATTR_VISIBLE: return value ? DisplayPanel(panel) : HidePanel(panel);
    case ATTR_DIMMED:
      p->dimmed = value != 0;
      // Dimming disables the canvas and the menu bar. PanelReachable then also refuses the panel's
      // children.
      if (p->canvas) p->canvas->setEnabled(!p->dimmed);
      if (p->menuBar && p->menuBar->widget) p->menuBar->widget->setEnabled(!p->dimmed);
      return 0;
    case ATTR_CLOSE_CTRL:
      if (value != 0 && !FindControl(panel, value))
        return SetError(UIEHandleInvalid, "no control " + std::to_string(value));
      p->closeCtrl = value;
      return 0;
    case ATTR_CALLBACK_DATA:
      // Only 0 is accepted, because a pointer cannot be passed as an int.
      if (value != 0) return SetError(UIEValueInvalid, "callback data is a pointer");
      p->callbackData = nullptr;
      return 0;
    default:
      return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                               " is not a panel attribute taking a number");
  }
}

int SetPanelAttribute(int panel, int attribute, const char* value) {
  auto p = FindPanel(panel);
  if (!p) return PanelError(panel);
  switch (attribute) {
    case ATTR_TITLE:
      p->title = ToUtf8(value);
      if (p->widget) p->widget->setWindowTitle(Q(p->title));
      return 0;
    case ATTR_PANEL_CALLBACK_NAME: {
      // A null or empty name clears the callback instead of failing.
      std::string name = value ? value : "";
      if (name.empty()) {
        p->callback = nullptr;
        p->callbackName.clear();
        return 0;
      }
      PanelCallbackPtr cb = LookupPanelCallback(name);
      if (!cb) return SetError(UIECallbackNotFound, "callback \"" + name + "\" is not registered");
      p->callback = cb;
      p->callbackName = name;
      return 0;
    }
    default:
      return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                               " is not a panel attribute taking a text");
  }
}

// A top-level panel's position is read from its widget, so it follows moves made on screen. Size
// is read from the canvas, so it excludes the menu bar and follows resizing.
int GetPanelAttribute(int panel, int attribute, int* value) {
  auto p = FindPanel(panel);
  if (!p) return PanelError(panel);
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  switch (attribute) {
    case ATTR_CAN_MINIMIZE: *value = p->canMinimize; return 0;
    case ATTR_CAN_MAXIMIZE: *value = p->canMaximize; return 0;
    case ATTR_CLOSE_ITEM_VISIBLE: *value = p->closeItemVisible; return 0;
    case ATTR_SYSTEM_MENU_VISIBLE: *value = p->systemMenuVisible; return 0;
    case ATTR_SIZABLE: *value = p->sizable; return 0;
    case ATTR_BACKCOLOR: *value = p->backColor; return 0;
    case ATTR_TOP: *value = p->widget && !p->parent ? p->widget->y() : p->top; return 0;
    case ATTR_LEFT: *value = p->widget && !p->parent ? p->widget->x() : p->left; return 0;
    case ATTR_WIDTH: *value = p->canvas ? p->canvas->width() : p->width; return 0;
    case ATTR_HEIGHT: *value = p->canvas ? p->canvas->height() : p->height; return 0;
    case ATTR_VISIBLE: *value = seam::IsPanelVisible(panel) ? 1 : 0; return 0;
    case ATTR_DIMMED: *value = p->dimmed; return 0;
    case ATTR_CLOSE_CTRL: *value = p->closeCtrl; return 0;
    default:
      return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                               " is not a panel attribute giving a number");
  }
}

// Returns the stored title and callback name.
int GetPanelAttribute(int panel, int attribute, std::string* value) {
  auto p = FindPanel(panel);
  if (!p) return PanelError(panel);
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  switch (attribute) {
    case ATTR_TITLE: *value = p->title; return 0;
    case ATTR_PANEL_CALLBACK_NAME: *value = p->callbackName; return 0;
    default:
      return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                               " is not a panel attribute giving a text");
  }
}

// ---- menus ----------------------------------------------------------------------------

int GetPanelMenuBar(int panel) {
  // Returns the handle that the menu attribute functions take.
  auto p = FindPanel(panel);
  if (!p) return PanelError(panel);
  if (!p->menuBar)
    return SetError(UIEHandleInvalid, "panel " + std::to_string(panel) + " has no menu bar");
  return p->menuBar->handle;
}

namespace {
// Both helpers record a message and return UIEHandleInvalid.
int MenuBarError(int menuBar) {
  return SetError(UIEHandleInvalid, "menu bar handle " + std::to_string(menuBar) + " is not valid");
}
int MenuEntryError(int id) {
  return SetError(UIEHandleInvalid, "no menu or menu item " + std::to_string(id));
}
}  // namespace

// Either text attribute renames either kind of entry. Menus are searched before items, so when a
// menu and an item share a number, the menu is renamed. Separators have no name.
int SetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, const char* value) {
  auto mb = FindMenuBar(menuBar);
  if (!mb) return MenuBarError(menuBar);
  if (attribute != ATTR_MENU_NAME && attribute != ATTR_ITEM_NAME)
    return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                             " is not a menu attribute taking a text");
  std::string text = ToUtf8(value);
  for (MenuRec& m : mb->menus)
    if (m.number == menuOrItem) {
      m.name = text;
      if (m.menu) m.menu->setTitle(MenuText(text));
      return 0;
    }
  for (MenuItemRec& it : mb->items)
    if (it.number == menuOrItem) {
      if (it.separator) return SetError(UIEValueInvalid, "a separator has no name");
      it.name = text;
      if (it.action) it.action->setText(MenuText(text));
      return 0;
    }
  return MenuEntryError(menuOrItem);
}

// Menus take only ATTR_DIMMED. Checking an item also makes its action checkable.
int SetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, int value) {
  auto mb = FindMenuBar(menuBar);
  if (!mb) return MenuBarError(menuBar);
  if (attribute != ATTR_DIMMED && attribute != ATTR_CHECKED)
    return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                             " is not a menu attribute taking a number");
  for (MenuRec& m : mb->menus)
    if (m.number == menuOrItem) {
      if (attribute != ATTR_DIMMED) return SetError(UIEAttributeInvalid, "a menu is not checked");
      m.dimmed = value != 0;
      if (m.menu) m.menu->menuAction()->setEnabled(!m.dimmed);
      return 0;
    }
  for (MenuItemRec& it : mb->items)
    if (it.number == menuOrItem) {
      if (attribute == ATTR_DIMMED) {
        it.dimmed = value != 0;
        if (it.action) it.action->setEnabled(!it.dimmed);
      } else {
        it.checked = value != 0;
        if (it.action) {
          it.action->setCheckable(true);
          it.action->setChecked(it.checked);
        }
      }
      return 0;
    }
  return MenuEntryError(menuOrItem);
}

// Menus are searched before items, the same order as the setters.
int GetMenuBarAttribute(int menuBar, int menuOrItem, int attribute, std::string* value) {
  auto mb = FindMenuBar(menuBar);
  if (!mb) return MenuBarError(menuBar);
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  if (attribute != ATTR_MENU_NAME && attribute != ATTR_ITEM_NAME)
    return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                             " is not a menu attribute giving a text");
  for (const MenuRec& m : mb->menus)
    if (m.number == menuOrItem) {
      *value = m.name;
      return 0;
    }
  for (const MenuItemRec& it : mb->items)
    if (it.number == menuOrItem) {
      *value = it.name;
      return 0;
    }
  return MenuEntryError(menuOrItem);
}

// ---- mouse, screen, texts, fonts ------------------------------------------------------

int SetMouseCursor(int cursor) {
  // Keeps at most one override cursor. Values up to VAL_DEFAULT_CURSOR restore the normal cursor.
  // VAL_HOUR_GLASS_CURSOR gives the wait cursor, and any other value gives the pointing hand.
  // changeOverrideCursor replaces the pushed cursor, so Qt's stack never grows past one.
  EnsureApp();
  State& s = S();
  if (cursor <= VAL_DEFAULT_CURSOR) {
    if (s.cursorOverridden) {
      QApplication::restoreOverrideCursor();
      s.cursorOverridden = false;
    }
    return 0;
  }
  Qt::CursorShape shape = cursor == VAL_HOUR_GLASS_CURSOR ? Qt::WaitCursor : Qt::PointingHandCursor;
  if (s.cursorOverridden) {
    QApplication::changeOverrideCursor(QCursor(shape));
  } else {
    QApplication::setOverrideCursor(QCursor(shape));
    s.cursorOverridden = true;
  }
  return 0;
}

// Reports the primary screen, or the 1024x768 fallback. Null outputs are skipped.
int GetScreenSize(int* height, int* width) {
  EnsureApp();
  QRect r = ScreenRect();
  if (height) *height = r.height();
  if (width) *width = r.width();
  return 0;
}

// Returns fixed values: 0 for resolution adjustment and monitor 1 as the default.
int GetSystemAttribute(int attribute, int* value) {
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  switch (attribute) {
    case ATTR_RESOLUTION_ADJUSTMENT: *value = 0; return 0;
    case ATTR_DEFAULT_MONITOR: *value = 1; return 0;
    default:
      return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                               " is not a system attribute");
  }
}

// Any other code page is ignored without an error.
void SetLegacyCodePage(int codePage) {
  if (codePage == 1251 || codePage == 1252) S().codePage = codePage;
}

// Text that is already valid UTF-8, which includes plain ASCII, passes through unchanged. Other
// text is read as Windows code page 1251 or 1252, as set by SetLegacyCodePage. Null gives an empty
// string.
std::string ToUtf8(const char* text) {
  if (!text) return {};
  std::string s(text);
  if (platform::IsValidUtf8(s)) return s;
  return S().codePage == 1251 ? platform::Cp1251ToUtf8(s) : platform::Cp1252ToUtf8(s);
}

void ApplyApplicationFonts(const char* appFont, const char* dialogFont, const char* menuFont,
                           const char* messageBoxFont, const char* editorFont) {
  EnsureApp();
  const QStringList families = QFontDatabase::families();
  // Matches a name against the installed families ignoring case and returns the family's installed
  // spelling. A null, empty or unknown name returns false, so that font is left as it was.
  auto known = [&](const char* name, QString* out) {
    if (!name || !*name) return false;
    QString n = Q(ToUtf8(name));
    for (const QString& f : families)
      if (f.compare(n, Qt::CaseInsensitive) == 0) {
        *out = f;
        return true;
      }
    return false;
  };
  QString f;
  if (known(appFont, &f)) QApplication::setFont(QFont(f));
  // The class-name form sets the font only for widgets of that class and its subclasses.
  if (known(dialogFont, &f)) QApplication::setFont(QFont(f), "QDialog");
  if (known(menuFont, &f)) {
    QApplication::setFont(QFont(f), "QMenu");
    QApplication::setFont(QFont(f), "QMenuBar");
  }
  if (known(messageBoxFont, &f)) QApplication::setFont(QFont(f), "QMessageBox");
  if (known(editorFont, &f)) {
    QApplication::setFont(QFont(f), "QLineEdit");
    QApplication::setFont(QFont(f), "QPlainTextEdit");
  }
}
