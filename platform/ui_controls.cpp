// Controls: widgets, values, attributes, lists, tables, graphs and timers.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/ui_internal.h"

namespace uiimpl {
namespace {

// ---- widgets of our own ------------------------------------------------------------

class NumericBox : public QDoubleSpinBox {
 public:
  // A spin box for numeric controls that can also show and take integers in upper-case hexadecimal
  // when hex is set. The C locale keeps the decimal point a dot whatever the system locale. With
  // keyboard tracking off, valueChanged fires only when editing finishes or the arrows step the
  // value, not on each keystroke.
  explicit NumericBox(QWidget* parent) : QDoubleSpinBox(parent) {
    setLocale(QLocale::c());
    setKeyboardTracking(false);
    setAccelerated(true);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);  // digits line up in a column
  }
  // Gives callers the protected inner line edit, so they can set its echo mode and read-only state
  // and read the text it shows.
  QLineEdit* edit() const { return lineEdit(); }
  // ApplyNumericRange sets this, and only for integer data types; while it is true the three
  // overrides below parse and format in hex.
  bool hex = false;

 protected:
  // The value passes through a signed 64-bit integer before the unsigned cast, so any fraction is
  // dropped and 255.0 shows as "FF".
  QString textFromValue(double v) const override {
    if (hex) return QString::number(static_cast<qulonglong>(static_cast<qlonglong>(v)), 16).toUpper();
    return QDoubleSpinBox::textFromValue(v);
  }
  // Text that does not parse as hex keeps the current value rather than giving zero.
  double valueFromText(const QString& t) const override {
    if (hex) {
      bool ok = false;
      qlonglong v = t.trimmed().toLongLong(&ok, 16);
      return ok ? static_cast<double>(v) : value();
    }
    return QDoubleSpinBox::valueFromText(t);
  }
  // In hex mode only 0-9 and A-F in either case are let through. Empty input is Intermediate, so
  // the field can be cleared while typing. A number outside minimum()..maximum() is also
  // Intermediate, so the operator can keep editing: with a 0..255 range, "1FF" is not refused
  // outright.
  QValidator::State validate(QString& input, int& pos) const override {
    if (!hex) return QDoubleSpinBox::validate(input, pos);
    QString t = input.trimmed();
    if (t.isEmpty()) return QValidator::Intermediate;
    for (QChar ch : t)
      if (!ch.isDigit() && !(ch.toUpper() >= 'A' && ch.toUpper() <= 'F')) return QValidator::Invalid;
    bool ok = false;
    qlonglong v = t.toLongLong(&ok, 16);
    if (!ok) return QValidator::Invalid;
    return (v >= minimum() && v <= maximum()) ? QValidator::Acceptable : QValidator::Intermediate;
  }
};

// Paints a round lamp for LED controls in the current colour; ApplyValue chooses that colour from
// the control's on or off colour.
class LedWidget : public QWidget {
 public:
  explicit LedWidget(QWidget* parent) : QWidget(parent) {}
  QColor color = Qt::darkGray;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The diameter is the smaller side less 2 pixels, never below 2. A 20x20 widget gets an
    // 18-pixel circle at (1, 1).
    double d = std::max(2, std::min(width(), height()) - 2);
    p.setPen(QPen(isEnabled() ? Qt::darkGray : Qt::lightGray));
    // A disabled (dimmed) lamp is filled with a lighter shade of its colour and drawn with a light
    // grey rim.
    p.setBrush(isEnabled() ? color : color.lighter(160));
    p.drawEllipse(QRectF((width() - d) / 2.0, (height() - d) / 2.0, d, d));
  }
};

// The body of a binary switch: the off text, a two-position slider and the on text, in one row.
// Connect watches the slider's value, and ApplyValue fills in both labels.
class SwitchWidget : public QWidget {
 public:
  explicit SwitchWidget(QWidget* parent) : QWidget(parent) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(3);
    off = new QLabel(this);
    off->setTextFormat(Qt::PlainText);
    slider = new QSlider(Qt::Horizontal, this);
    // Positions 0 and 1 stand for off and on. A page step of 1 lets one click on the groove flip
    // the switch.
    slider->setRange(0, 1);
    slider->setPageStep(1);
    slider->setFixedWidth(28);
    on = new QLabel(this);
    on->setTextFormat(Qt::PlainText);
    l->addWidget(off);
    l->addWidget(slider);
    l->addWidget(on);
    // The stretch keeps the three parts packed to the left when the control is wider than they
    // need.
    l->addStretch(1);
  }
  QLabel* off;
  QSlider* slider;
  QLabel* on;
};

// Qt reads a single '&' in button text as a shortcut marker, so each one is doubled to show it
// literally: "Save & Exit" becomes "Save && Exit".
QString ButtonText(const std::string& utf8) {
  QString t = Q(utf8);
  t.replace('&', "&&");
  return t;
}

// Only the low 24 bits are used, as 0xRRGGBB. Callers test for the -1 "no colour" value before
// they call this.
QColor Colour(int rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb & 0xFFFFFF)); }

// Converts to long long without undefined behaviour. NaN gives 0. Values at or beyond about
// ±9.2e18 are pinned to the limits, so DBL_MAX gives LLONG_MAX. All other values are truncated
// toward zero.
long long ToLL(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return LLONG_MAX;
  if (v <= -9.2e18) return LLONG_MIN;
  return static_cast<long long>(v);
}

// Every data type except the two floating ones counts as an integer type, including any unknown
// type value.
bool IsIntegerType(int t) { return t != VAL_DOUBLE && t != VAL_FLOAT; }
bool IsNumericKind(int k) { return k == CTRL_NUMERIC || k == CTRL_MASKED_NUMERIC; }
bool IsTextKind(int k) { return k == CTRL_STRING || k == CTRL_TEXT_BOX || k == CTRL_TEXT_MSG; }
bool IsTwoState(int k) {
  return k == CTRL_TOGGLE_BUTTON || k == CTRL_BINARY_SWITCH || k == CTRL_CHECK_BOX || k == CTRL_LED;
}
bool IsListKind(int k) { return k == CTRL_RING || k == CTRL_LIST_BOX; }
// These kinds show their label inside the widget itself. BuildControlWidget gives every other kind
// that has a body a separate label above it.
bool HasOwnText(int k) {
  return k == CTRL_COMMAND_BUTTON || k == CTRL_CHECK_BOX || k == CTRL_TEXT_MSG ||
         k == CTRL_TOGGLE_BUTTON || k == CTRL_TIMER;
}

// Separates a bad panel handle from a missing control so the error text names the right one. Both
// cases return UIEHandleInvalid.
int CtrlError(int panel, int control) {
  if (!FindPanel(panel))
    return SetError(UIEHandleInvalid, "panel handle " + std::to_string(panel) + " is not valid");
  return SetError(UIEHandleInvalid, "no control " + std::to_string(control) + " on panel " +
                                        std::to_string(panel));
}
int KindError(const Control& c, const char* what) {
  return SetError(UIEAttributeInvalid,
                  std::string(what) + " does not apply to control " + std::to_string(c.number));
}
int TypeError(const Control& c) {
  return SetError(UIEValueInvalid,
                  "value of the wrong type for control " + std::to_string(c.number));
}

// Converts seconds to a timer period through the platform clock. The result is never less than 1
// ms, so even a very short interval gets a positive period.
int TimerMs(double seconds) { return std::max(1, platform::RealMsFor(seconds)); }

// A toggle button shows the on or off text that matches its state. When that text is empty it
// falls back to the label.
std::string ToggleText(const Control& c) {
  const std::string& t = c.state ? c.onText : c.offText;
  return t.empty() ? c.label : t;
}

// Measures the text as it would wrap inside a 4000x4000 box, in the widget's font. Two pixels are
// added to the width, and the height is at least one line, so an empty text still gets a one-line
// size of at least 1 pixel wide.
QSize TextSize(const QWidget* w, const std::string& text) {
  QFontMetrics fm(w->font());
  QRect r = fm.boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft | Qt::AlignTop, Q(text));
  return QSize(std::max(1, r.width() + 2), std::max(fm.height(), r.height()));
}

// String cells show their text unchanged. Numeric cells use fixed decimals, and a column precision
// of 0 or more overrides the control's. With precision 2, the number 3.14159 shows as "3.14".
std::string CellText(const Control& c, std::size_t col, const TableCell& cell) {
  if (cell.type == VAL_CELL_STRING) return cell.text;
  int prec = c.precision;
  if (col < c.columns.size() && c.columns[col].precision >= 0) prec = c.columns[col].precision;
  return U(QString::number(cell.number, 'f', prec));
}

// ---- applying state to widgets ----------------------------------------------------

void ApplyPalette(Control& c) {
  // A text colour of -1 leaves the widget's palette entries as they are; any other value replaces
  // all three text roles. A background colour also turns on auto-fill so the widget paints it.
  QWidget* w = c.body;
  if (!w) return;
  QPalette pal = w->palette();
  if (c.textColor >= 0) {
    QColor t = Colour(c.textColor);
    pal.setColor(QPalette::WindowText, t);
    pal.setColor(QPalette::Text, t);
    pal.setColor(QPalette::ButtonText, t);
  }
  if (c.textBgColor >= 0) {
    QColor b = Colour(c.textBgColor);
    pal.setColor(QPalette::Base, b);
    pal.setColor(QPalette::Window, b);
    pal.setColor(QPalette::Button, b);
    w->setAutoFillBackground(true);
  }
  // A numeric indicator with no background of its own gets its edit field painted in the window
  // colour, so it reads as a display rather than an input. ApplyMode calls this function at its
  // end, so this look follows mode changes.
  if (c.mode == VAL_INDICATOR && IsNumericKind(c.kind) && c.textBgColor < 0)
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
  w->setPalette(pal);
  // Boldness is set on every call, so clearing the bold attribute takes effect here as well.
  QFont f = w->font();
  f.setBold(c.bold);
  w->setFont(f);
}

// Writes the stored position and size onto the widgets. The Control fields are the source of
// truth, and the widgets follow them.
void ApplyGeometry(Control& c) {
  // An auto-sized text message first takes its size from its text. This overwrites width and
  // height, so reading ATTR_WIDTH or ATTR_HEIGHT gives the measured size.
  if (c.kind == CTRL_TEXT_MSG && c.sizeToText && c.body) {
    QSize s = TextSize(c.body, c.text);
    c.width = s.width();
    c.height = s.height();
  }
  // Negative sizes are shown as zero instead of being passed to Qt.
  if (c.body) c.body->setGeometry(c.left, c.top, std::max(0, c.width), std::max(0, c.height));
  // The label sits just above the body, 1 pixel clear of it, and left-aligned with it. With top 50
  // and a 14-pixel-high label, it is placed at y 35.
  if (c.labelWidget) {
    c.labelWidget->setText(Q(c.label));
    c.labelWidget->adjustSize();
    c.labelWidget->move(c.left, c.top - c.labelWidget->height() - 1);
  }
}

void ApplyVisibility(Control& c) {
  if (c.body) {
    // A timer never shows a widget, even when visible is set.
    c.body->setVisible(c.visible && c.kind != CTRL_TIMER);
    // A dimmed control keeps being shown but is disabled, together with its label.
    c.body->setEnabled(!c.dimmed);
  }
  if (c.labelWidget) {
    // The label shows only when three things hold: the control is visible, its label is switched
    // on, and the label text is not empty.
    c.labelWidget->setVisible(c.visible && c.labelVisible && !c.label.empty());
    c.labelWidget->setEnabled(!c.dimmed);
  }
}

// Loads the image file, if there is one, after resolving its path. A file that does not resolve or
// will not load leaves a null pixmap, which clears the picture or the button icon.
void ApplyImage(Control& c) {
  if (!c.body) return;
  QPixmap pm;
  if (!c.imageFile.empty()) {
    std::string path = ResolveFile(c.imageFile);
    if (!path.empty()) pm.load(Q(path));
  }
  if (c.kind == CTRL_PICTURE) {
    // Pictures are scaled to the control's size, at least 1x1, keeping the aspect ratio.
    // ATTR_WIDTH and ATTR_HEIGHT call this again, so the image follows resizes.
    auto* l = static_cast<QLabel*>(c.body.data());
    if (pm.isNull()) l->clear();
    else l->setPixmap(pm.scaled(std::max(1, c.width), std::max(1, c.height), Qt::KeepAspectRatio,
                                Qt::SmoothTransformation));
  } else if (c.kind == CTRL_TOGGLE_BUTTON || c.kind == CTRL_COMMAND_BUTTON) {
    auto* b = static_cast<QPushButton*>(c.body.data());
    b->setIcon(pm.isNull() ? QIcon() : QIcon(pm));
    // The icon is square: 6 pixels smaller than the button's shorter side, but never below 8. An
    // 80x25 button gets a 19-pixel icon.
    int side = std::max(8, std::min(c.width, c.height) - 6);
    b->setIconSize(QSize(side, side));
  }
}

// Makes the widget match the control mode. VAL_INDICATOR shows the value but lets the operator
// change nothing. Other modes are editable, unless ATTR_NO_EDIT_TEXT blocks typing.
void ApplyMode(Control& c) {
  if (!c.body) return;
  bool ro = c.mode == VAL_INDICATOR;
  switch (c.kind) {
    case CTRL_NUMERIC:
    case CTRL_MASKED_NUMERIC: {
      auto* b = static_cast<NumericBox*>(c.body.data());
      b->setReadOnly(ro);
      // The inner line edit is also made read-only when only text editing is barred, so the arrows
      // can still step the value.
      b->edit()->setReadOnly(ro || c.noEditText);
      b->setButtonSymbols(ro || !c.incDecArrows ? QAbstractSpinBox::NoButtons
                                                : QAbstractSpinBox::UpDownArrows);
      b->setFrame(true);
      break;
    }
    case CTRL_STRING:
      static_cast<QLineEdit*>(c.body.data())->setReadOnly(ro || c.noEditText);
      break;
    case CTRL_TEXT_BOX:
      static_cast<QPlainTextEdit*>(c.body.data())->setReadOnly(ro || c.noEditText);
      break;
    case CTRL_TABLE:
      static_cast<QTableWidget*>(c.body.data())
          ->setEditTriggers(ro ? QAbstractItemView::NoEditTriggers
                               : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
      break;
    // These widgets have no read-only switch. An indicator lets mouse events pass through and
    // takes no keyboard focus instead.
    case CTRL_COMMAND_BUTTON:
    case CTRL_TOGGLE_BUTTON:
    case CTRL_CHECK_BOX:
    case CTRL_RING:
    case CTRL_LIST_BOX:
      c.body->setAttribute(Qt::WA_TransparentForMouseEvents, ro);
      c.body->setFocusPolicy(ro ? Qt::NoFocus : Qt::StrongFocus);
      break;
    case CTRL_BINARY_SWITCH:
      // A switch in indicator mode disables only its slider; its texts stay enabled.
      static_cast<SwitchWidget*>(c.body.data())->slider->setEnabled(!ro);
      break;
    default:
      break;
  }
  // Called last, because the indicator background set in ApplyPalette depends on the mode just
  // applied.
  ApplyPalette(c);
}

// Pushes hex mode, decimals and range onto the spin box. Signals are blocked because setRange may
// move the widget's value, and that must not look like an operator change.
void ApplyNumericRange(Control& c) {
  auto* b = static_cast<NumericBox*>(c.body.data());
  QSignalBlocker block(b);
  // Hex display is honoured only for integer data types, whatever c.hex says.
  b->hex = c.hex && IsIntegerType(c.dataType);
  b->setDecimals(IsIntegerType(c.dataType) ? 0 : c.precision);
  // The widget's range is limited to ±1e15. The Control keeps its own limits, which for doubles
  // can be as wide as ±DBL_MAX.
  b->setRange(std::max(c.minValue, -1.0e15), std::min(c.maxValue, 1.0e15));
}

// Copies the stored value into the widget. Every write happens with the widget's signals blocked,
// so setting a value in code never runs the handlers set up in Connect.
void ApplyValue(Control& c) {
  if (!c.body) return;
  switch (c.kind) {
    case CTRL_NUMERIC:
    case CTRL_MASKED_NUMERIC: {
      auto* b = static_cast<NumericBox*>(c.body.data());
      QSignalBlocker block(b);
      b->setValue(c.num);
      break;
    }
    case CTRL_STRING: {
      auto* e = static_cast<QLineEdit*>(c.body.data());
      QSignalBlocker block(e);
      // A maximum length of 0 or less means no limit was set, and 32767 is used as the widget's
      // length.
      e->setMaxLength(c.maxLength > 0 ? c.maxLength : 32767);
      e->setText(Q(c.text));
      break;
    }
    case CTRL_TEXT_BOX: {
      auto* e = static_cast<QPlainTextEdit*>(c.body.data());
      QSignalBlocker block(e);
      // The text box is rewritten only when its text differs, so an unchanged value does not reset
      // the cursor or the scroll position.
      if (U(e->toPlainText()) != c.text) e->setPlainText(Q(c.text));
      break;
    }
    case CTRL_TEXT_MSG:
      static_cast<QLabel*>(c.body.data())->setText(Q(c.text));
      // A text message may resize itself to fit its new text.
      ApplyGeometry(c);
      break;
    case CTRL_COMMAND_BUTTON:
      static_cast<QPushButton*>(c.body.data())->setText(ButtonText(c.label));
      break;
    case CTRL_TOGGLE_BUTTON: {
      auto* b = static_cast<QPushButton*>(c.body.data());
      QSignalBlocker block(b);
      b->setChecked(c.state != 0);
      b->setText(ButtonText(ToggleText(c)));
      break;
    }
    case CTRL_BINARY_SWITCH: {
      auto* s = static_cast<SwitchWidget*>(c.body.data());
      QSignalBlocker block(s->slider);
      s->slider->setValue(c.state ? 1 : 0);
      s->off->setText(Q(c.offText));
      s->on->setText(Q(c.onText));
      break;
    }
    case CTRL_CHECK_BOX: {
      auto* b = static_cast<QCheckBox*>(c.body.data());
      QSignalBlocker block(b);
      b->setChecked(c.state != 0);
      b->setText(ButtonText(c.label));
      break;
    }
    case CTRL_LED: {
      auto* l = static_cast<LedWidget*>(c.body.data());
      // The lamp colour is picked from the state and a repaint is queued.
      l->color = Colour(c.state ? c.onColor : c.offColor);
      l->update();
      break;
    }
    case CTRL_RING: {
      auto* b = static_cast<QComboBox*>(c.body.data());
      QSignalBlocker block(b);
      // An index of -1 leaves the combo box with no current item.
      b->setCurrentIndex(c.index);
      break;
    }
    case CTRL_LIST_BOX: {
      auto* l = static_cast<QListWidget*>(c.body.data());
      QSignalBlocker block(l);
      l->setCurrentRow(c.index);
      break;
    }
    default:
      break;
  }
}

// Rebuilds a ring or list box from its items, then reapplies the selection, because clearing the
// widget drops its current index.
void ApplyItems(Control& c) {
  if (!c.body) return;
  if (c.kind == CTRL_RING) {
    auto* b = static_cast<QComboBox*>(c.body.data());
    QSignalBlocker block(b);
    b->clear();
    for (const ListItem& it : c.items) b->addItem(Q(it.label));
  } else if (c.kind == CTRL_LIST_BOX) {
    auto* l = static_cast<QListWidget*>(c.body.data());
    QSignalBlocker block(l);
    l->clear();
    for (const ListItem& it : c.items) l->addItem(Q(it.label));
  }
  ApplyValue(c);
}

// ---- tables -----------------------------------------------------------------------------

QTableWidget* TableOf(Control& c) { return static_cast<QTableWidget*>(c.body.data()); }

// Precondition: row and col lie inside cells and columns. The table item is created on first use,
// then refreshed with the cell's text, alignment and colours. Numbers align right and text aligns
// left.
void ShowCell(Control& c, std::size_t row, std::size_t col) {
  QTableWidget* t = TableOf(c);
  if (!t) return;
  QSignalBlocker block(t);
  const TableCell& cell = c.cells[row][col];
  QTableWidgetItem* it = t->item(static_cast<int>(row), static_cast<int>(col));
  if (!it) {
    it = new QTableWidgetItem;
    t->setItem(static_cast<int>(row), static_cast<int>(col), it);
  }
  it->setText(Q(CellText(c, col, cell)));
  it->setTextAlignment(cell.type == VAL_CELL_NUMERIC ? (Qt::AlignRight | Qt::AlignVCenter)
                                                     : (Qt::AlignLeft | Qt::AlignVCenter));
  // A colour of -1 gives an empty brush, which returns the cell to the table's default look.
  it->setForeground(cell.textColor >= 0 ? QBrush(Colour(cell.textColor)) : QBrush());
  it->setBackground(cell.bgColor >= 0 ? QBrush(Colour(cell.bgColor)) : QBrush());
}

// Column labels and widths come from the columns. A row with no label of its own shows its 1-based
// row number, so the third unlabeled row shows "3".
void ShowHeaders(Control& c) {
  QTableWidget* t = TableOf(c);
  if (!t) return;
  QSignalBlocker block(t);
  QStringList cols;
  for (const TableColumn& col : c.columns) cols << Q(col.label);
  t->setHorizontalHeaderLabels(cols);
  for (std::size_t j = 0; j < c.columns.size(); ++j)
    t->setColumnWidth(static_cast<int>(j), c.columns[j].width);
  QStringList rows;
  for (std::size_t i = 0; i < c.rowLabels.size(); ++i)
    rows << (c.rowLabels[i].empty() ? QString::number(i + 1) : Q(c.rowLabels[i]));
  t->setVerticalHeaderLabels(rows);
}

// Sizes the widget to the stored rows and columns before filling it, then rewrites the headers and
// every cell. This full refresh is used after column inserts, column deletes and precision
// changes.
void ShowTable(Control& c) {
  QTableWidget* t = TableOf(c);
  if (!t) return;
  QSignalBlocker block(t);
  t->setColumnCount(static_cast<int>(c.columns.size()));
  t->setRowCount(static_cast<int>(c.cells.size()));
  ShowHeaders(c);
  for (std::size_t i = 0; i < c.cells.size(); ++i)
    for (std::size_t j = 0; j < c.columns.size(); ++j) ShowCell(c, i, j);
}

// Parses a number in the C locale after trimming spaces. Text that does not parse, or that gives
// infinity or NaN, is refused and leaves *out untouched.
bool ParseDouble(const std::string& s, double* out) {
  QString t = Q(s).trimmed();
  bool ok = false;
  double v = QLocale::c().toDouble(t, &ok);
  if (!ok || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// ---- graphs -----------------------------------------------------------------------------

void RebuildChart(Control& c) {
  // The flag is cleared first. A zero-time rebuild already queued by ScheduleRebuild then finds
  // nothing to do after a direct RefreshGraph or FlushGraphs, and a later change can queue a new
  // one.
  c.chartDirty = false;
  auto* view = qobject_cast<QChartView*>(c.body.data());
  if (!view) return;
  // a fresh chart each time: axes of another kind leave no trace behind
  QChart* old = view->chart();
  auto* chart = new QChart;
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setMargins(QMargins(2, 2, 2, 2));
  // One pass over all plots finds three things: the longest plot, whether any plot is drawn as
  // bars, and the range of finite y values. lo and hi start at 0, so that range always includes
  // zero: values 2..10 give lo 0 and hi 10.
  std::size_t maxCount = 0;
  bool anyBars = false;
  double lo = 0.0, hi = 0.0;
  for (const Plot& p : c.plots) {
    maxCount = std::max(maxCount, p.y.size());
    if (p.style != VAL_THIN_LINE && p.style != VAL_SCATTER) anyBars = true;
    for (double v : p.y)
      if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
  }
  // the index axis shows whole numbers at a readable step; bars sit on a hidden
  // category axis whose slotAxis fall on the same positions
  auto* xAxis = new QValueAxis;
  // The x axis runs from -0.5 to n-0.5, so point i sits in the middle of its slot. An empty graph
  // still gets one slot.
  const double n = static_cast<double>(std::max<std::size_t>(maxCount, 1));
  xAxis->setRange(-0.5, n - 0.5);
  double step = 1.0;
  // Takes the first step that leaves at most 12 ticks. For 30 points, 30/1 and 30/2 are too many
  // and 30/5 = 6, so ticks fall every 5. Past the end of the list the last step, 100000, is used
  // whatever the count.
  for (double s : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 10000.0, 100000.0}) {
    step = s;
    if (n / s <= 12.0) break;
  }
  xAxis->setTickType(QValueAxis::TicksDynamic);
  xAxis->setTickAnchor(0.0);
  xAxis->setTickInterval(step);
  xAxis->setLabelFormat("%d");
  // The category axis has one category per index and stays hidden. Bars attach to it, while line
  // and scatter plots attach to the value axis; both span the same slots.
  QBarCategoryAxis* slotAxis = nullptr;
  if (anyBars) {
    slotAxis = new QBarCategoryAxis;
    QStringList cats;
    for (std::size_t i = 0; i < maxCount; ++i) cats << QString::number(i);
    slotAxis->append(cats);
    slotAxis->setVisible(false);
  }
  xAxis->setTitleText(Q(c.xLabel));
  auto* yAxis = new QValueAxis;
  yAxis->setTitleText(Q(c.yLabel));
  // A fixed y range from the control is used exactly as given, with no headroom.
  if (c.yFixed) {
    yAxis->setRange(c.yMin, c.yMax);
  } else {
    // A flat or empty data set gets a span of one unit. The top gets 5% headroom, so data from 0
    // to 10 shows as 0..10.5, and all zeros show as 0..1.05.
    if (hi <= lo) hi = lo + 1.0;
    yAxis->setRange(lo, hi + (hi - lo) * 0.05);
  }
  chart->addAxis(xAxis, Qt::AlignBottom);
  if (slotAxis) chart->addAxis(slotAxis, Qt::AlignBottom);
  chart->addAxis(yAxis, Qt::AlignLeft);
  // Every plot that is neither a thin line nor a scatter plot goes into one bar series. These bars
  // are grouped side by side in each slot, and each group is 0.8 of the slot wide.
  if (anyBars) {
    auto* bars = new QBarSeries;
    bars->setBarWidth(0.8);
    for (const Plot& p : c.plots) {
      if (p.style == VAL_THIN_LINE || p.style == VAL_SCATTER) continue;
      auto* set = new QBarSet(QString("plot %1").arg(p.handle));
      set->setColor(Colour(p.color));
      set->setBorderColor(Colour(p.color));
      // Non-finite values become zero-height bars, so the bars after them keep their slot
      // positions.
      for (double v : p.y) set->append(std::isfinite(v) ? v : 0.0);
      bars->append(set);
    }
    chart->addSeries(bars);
    bars->attachAxis(slotAxis);
    bars->attachAxis(yAxis);
  }
  for (const Plot& p : c.plots) {
    if (p.style != VAL_THIN_LINE && p.style != VAL_SCATTER) continue;
    QXYSeries* s = p.style == VAL_SCATTER ? static_cast<QXYSeries*>(new QScatterSeries)
                                          : static_cast<QXYSeries*>(new QLineSeries);
    // Line and scatter plots skip non-finite points, so a line joins the points on either side of
    // a gap.
    for (std::size_t i = 0; i < p.y.size(); ++i)
      if (std::isfinite(p.y[i])) s->append(static_cast<double>(i), p.y[i]);
    s->setColor(Colour(p.color));
    chart->addSeries(s);
    s->attachAxis(xAxis);
    s->attachAxis(yAxis);
  }
  chart->legend()->hide();
  // The view takes the new chart first. The old chart is deleted only once control returns to the
  // event loop.
  view->setChart(chart);
  if (old) old->deleteLater();
  // lay the new axes out now, so that a grab right after shows them
  QCoreApplication::sendPostedEvents(chart, QEvent::LayoutRequest);
}

// Coalesces graph changes. The first change marks the chart dirty and posts a zero-time call;
// later changes made before it runs add nothing. With the body as the call's context, the call is
// dropped if the widget is gone. The control is looked up again by panel and number, because it
// may have been discarded in the meantime.
void ScheduleRebuild(Control& c) {
  if (c.chartDirty || !c.body) return;
  c.chartDirty = true;
  const int panel = c.panel, number = c.number;
  QTimer::singleShot(0, c.body, [panel, number] {
    auto ctl = FindControl(panel, number);
    if (ctl && ctl->chartDirty) RebuildChart(*ctl);
  });
}

// ---- timers -------------------------------------------------------------------------------

QPointer<QTimer>& PendingPoll() {
  // One poll timer, shared by all panels and created on first need. QPointer becomes null if the
  // timer is ever deleted, and EnsurePendingPoll then makes a new one.
  static QPointer<QTimer> poll;
  return poll;
}

void EnsurePendingPoll() {
  QPointer<QTimer>& poll = PendingPoll();
  if (!poll) {
    poll = new QTimer;
    // Every 2 ms the poll retries delivery of held ticks. DeliverPendingTicks stops it once
    // delivery gets through.
    poll->setInterval(2);
    QObject::connect(poll.data(), &QTimer::timeout, [] { DeliverPendingTicks(); });
  }
  if (!poll->isActive()) poll->start();
}

// Runs the control's tick event. The shared_ptr keeps the Control alive until the flag is reset,
// even if the callback discards the control.
void DeliverTick(const std::shared_ptr<Control>& c) {
  if (c->inTick) return;  // a running tick callback is not entered again
  c->inTick = true;
  FireCtrl(c->panel, c->number, EVENT_TIMER_TICK, 0, 0);
  c->inTick = false;
}

// Called on each QTimer timeout. Disabled or dimmed timers drop the tick. While the platform holds
// ticks back, the tick is only marked pending and the poll is started, so however many timeouts
// occur meanwhile, each control gets at most one held tick later.
void OnTimeout(int panel, int number) {
  auto c = FindControl(panel, number);
  if (!c || !c->enabled || c->dimmed) return;
  if (platform::TimerTicksHeld() > 0) {
    c->tickPending = true;
    EnsurePendingPoll();
    return;
  }
  DeliverTick(c);
}

// ---- widget construction ----------------------------------------------------------------

void Connect(Panel& p, Control& c) {
  // The handlers capture the panel handle and control number, not the Control, and look the
  // control up again on each signal. A signal that arrives after the control is discarded
  // therefore does nothing.
  const int ph = p.handle, cn = c.number;
  switch (c.kind) {
    case CTRL_NUMERIC:
    case CTRL_MASKED_NUMERIC: {
      auto* b = static_cast<NumericBox*>(c.body.data());
      // The widget value is coerced to the data type and range. If the result equals the stored
      // number, no event is raised; otherwise it is stored and reported as an operator change.
      QObject::connect(b, &QDoubleSpinBox::valueChanged, [ph, cn](double v) {
        auto ctl = FindControl(ph, cn);
        if (!ctl || ctl->mode == VAL_INDICATOR) return;
        double nv = CoerceNumber(*ctl, v);
        if (nv == ctl->num) return;
        ctl->num = nv;
        OperatorChanged(ph, cn);
      });
      break;
    }
    case CTRL_STRING: {
      auto* e = static_cast<QLineEdit*>(c.body.data());
      // The line edit reports only when editing finishes, and an event is raised only if the text
      // really changed.
      QObject::connect(e, &QLineEdit::editingFinished, [ph, cn] {
        auto ctl = FindControl(ph, cn);
        if (!ctl || !ctl->body) return;
        std::string t = U(static_cast<QLineEdit*>(ctl->body.data())->text());
        if (t == ctl->text) return;
        ctl->text = t;
        OperatorChanged(ph, cn);
      });
      break;
    }
    case CTRL_TEXT_BOX: {
      auto* e = static_cast<QPlainTextEdit*>(c.body.data());
      // A text box stores its text on every edit and fires EVENT_VAL_CHANGED directly rather than
      // through OperatorChanged, so each keystroke gives a value-changed event.
      QObject::connect(e, &QPlainTextEdit::textChanged, [ph, cn] {
        auto ctl = FindControl(ph, cn);
        if (!ctl || !ctl->body) return;
        ctl->text = U(static_cast<QPlainTextEdit*>(ctl->body.data())->toPlainText());
        FireCtrl(ph, cn, EVENT_VAL_CHANGED, 0, 0);
      });
      break;
    }
    case CTRL_COMMAND_BUTTON:
      // A command button holds no value, so a click is passed on as a commit.
      QObject::connect(static_cast<QPushButton*>(c.body.data()), &QPushButton::clicked,
                       [ph, cn] { OperatorCommit(ph, cn); });
      break;
    case CTRL_TOGGLE_BUTTON:
    case CTRL_CHECK_BOX:
      QObject::connect(static_cast<QAbstractButton*>(c.body.data()), &QAbstractButton::clicked,
                       [ph, cn](bool checked) {
                         auto ctl = FindControl(ph, cn);
                         if (!ctl) return;
                         ctl->state = checked ? 1 : 0;
                         // ApplyValue updates the toggle button's text to the on or off text of
                         // its new state.
                         ApplyValue(*ctl);
                         OperatorChanged(ph, cn);
                       });
      break;
    case CTRL_BINARY_SWITCH:
      QObject::connect(static_cast<SwitchWidget*>(c.body.data())->slider, &QSlider::valueChanged,
                       [ph, cn](int v) {
                         auto ctl = FindControl(ph, cn);
                         if (!ctl || ctl->state == (v ? 1 : 0)) return;
                         ctl->state = v ? 1 : 0;
                         OperatorChanged(ph, cn);
                       });
      break;
    case CTRL_RING:
      // activated is emitted only when the operator chooses an item. A choice equal to the current
      // index raises nothing.
      QObject::connect(static_cast<QComboBox*>(c.body.data()), &QComboBox::activated,
                       [ph, cn](int index) {
                         auto ctl = FindControl(ph, cn);
                         if (!ctl || index < 0 || index == ctl->index) return;
                         ctl->index = index;
                         OperatorChanged(ph, cn);
                       });
      break;
    case CTRL_LIST_BOX:
      // currentRowChanged also fires when code moves the row. ApplyValue and ApplyItems block the
      // widget's signals, so only operator moves get here, and a row equal to the stored index is
      // ignored.
      QObject::connect(static_cast<QListWidget*>(c.body.data()), &QListWidget::currentRowChanged,
                       [ph, cn](int row) {
                         auto ctl = FindControl(ph, cn);
                         if (!ctl || row < 0 || row == ctl->index) return;
                         ctl->index = row;
                         OperatorChanged(ph, cn);
                       });
      break;
    case CTRL_TABLE:
      // Edits outside the stored rows or columns are ignored, and so are cells that have no item.
      QObject::connect(TableOf(c), &QTableWidget::cellChanged, [ph, cn](int row, int col) {
        auto ctl = FindControl(ph, cn);
        if (!ctl || row < 0 || col < 0 || static_cast<std::size_t>(row) >= ctl->cells.size() ||
            static_cast<std::size_t>(col) >= ctl->columns.size())
          return;
        QTableWidgetItem* it = TableOf(*ctl)->item(row, col);
        if (!it) return;
        TableCell& cell = ctl->cells[row][col];
        std::string t = U(it->text());
        // String cells take the typed text as it is. Numeric cells must parse as a finite C-locale
        // number; if not, the cell is redrawn with its old value and no event fires. An accepted
        // number is also redrawn, so it shows with the column's precision.
        if (cell.type == VAL_CELL_STRING) {
          cell.text = t;
        } else {
          double v;
          if (!ParseDouble(t, &v)) {
            ShowCell(*ctl, row, col);  // back to the value it holds
            return;
          }
          cell.number = v;
          ShowCell(*ctl, row, col);
        }
        // The event data carries the 1-based row and column. Each accepted edit raises a value
        // change and then a commit.
        FireCtrl(ph, cn, EVENT_VAL_CHANGED, row + 1, col + 1);
        FireCtrl(ph, cn, EVENT_COMMIT, row + 1, col + 1);
      });
      break;
    default:
      break;
  }
}

}  // namespace

// ---- shared with the other files ------------------------------------------------------

int DefaultHeight(int kind) {
  // Default height in pixels for a new control of each kind. A timer has no visible body, so it
  // gets 0.
  switch (kind) {
    case CTRL_TEXT_BOX: return 60;
    case CTRL_TEXT_MSG: return 16;
    case CTRL_CHECK_BOX: return 20;
    case CTRL_LIST_BOX: return 80;
    case CTRL_LED: return 20;
    case CTRL_TABLE: return 150;
    case CTRL_GRAPH: return 200;
    case CTRL_PICTURE: return 60;
    case CTRL_TIMER: return 0;
    default: return 25;
  }
}

// Default width in pixels for a new control of each kind; a timer again gets 0.
int DefaultWidth(int kind) {
  switch (kind) {
    case CTRL_TEXT_BOX: return 200;
    case CTRL_TEXT_MSG: return 60;
    case CTRL_COMMAND_BUTTON:
    case CTRL_TOGGLE_BUTTON: return 80;
    case CTRL_BINARY_SWITCH: return 60;
    case CTRL_LIST_BOX: return 120;
    case CTRL_LED: return 20;
    case CTRL_TABLE: return 300;
    case CTRL_GRAPH: return 300;
    case CTRL_PICTURE: return 60;
    case CTRL_TIMER: return 0;
    default: return 100;
  }
}

// Fills *lo and *hi with the full range of a data type. Any type not listed, VAL_INTEGER among
// them, gets the signed 32-bit range.
void DefaultRange(int dataType, double* lo, double* hi) {
  switch (dataType) {
    case VAL_UNSIGNED_INTEGER: *lo = 0; *hi = 4294967295.0; break;
    case VAL_DOUBLE: *lo = -DBL_MAX; *hi = DBL_MAX; break;
    case VAL_FLOAT: *lo = -FLT_MAX; *hi = FLT_MAX; break;
    case VAL_SHORT_INTEGER: *lo = -32768; *hi = 32767; break;
    case VAL_UNSIGNED_SHORT_INTEGER: *lo = 0; *hi = 65535; break;
    case VAL_CHAR: *lo = -128; *hi = 127; break;
    case VAL_UNSIGNED_CHAR: *lo = 0; *hi = 255; break;
    default: *lo = -2147483648.0; *hi = 2147483647.0; break;
  }
}

// Brings a number into the control's data type and range. NaN keeps the current value. The range
// is the user range cut to the type's range; if min then exceeds max, both become max. Integer
// types round to the nearest whole number, and a result outside the range moves to the nearest
// whole number inside it: with range 0.5..2.5, the value 0.5 rounds to 0 and is raised to 1.
// Floats are rounded to float precision.
double CoerceNumber(const Control& c, double v) {
  if (std::isnan(v)) return c.num;
  double tlo, thi;
  DefaultRange(c.dataType, &tlo, &thi);
  double lo = std::max(c.minValue, tlo), hi = std::min(c.maxValue, thi);
  if (lo > hi) lo = hi;
  v = std::clamp(v, lo, hi);
  if (IsIntegerType(c.dataType)) {
    v = std::nearbyint(v);
    if (v < lo) v = std::ceil(lo);
    if (v > hi) v = std::floor(hi);
  } else if (c.dataType == VAL_FLOAT) {
    v = static_cast<double>(static_cast<float>(v));
  }
  return v;
}

// Integer types print in decimal, or in hex masked to the type's width. As -1, a short control
// gives FFFF, a char control gives FF and an int control gives FFFFFFFF. Floating types print with
// fixed decimals at the control's precision.
std::string FormatNumber(const Control& c, double v) {
  if (IsIntegerType(c.dataType)) {
    long long n = ToLL(v);
    if (c.hex) {
      unsigned long long u = static_cast<unsigned long long>(n);
      switch (c.dataType) {
        case VAL_SHORT_INTEGER:
        case VAL_UNSIGNED_SHORT_INTEGER: u &= 0xFFFFu; break;
        case VAL_CHAR:
        case VAL_UNSIGNED_CHAR: u &= 0xFFu; break;
        default: u &= 0xFFFFFFFFu; break;
      }
      return U(QString::number(u, 16).toUpper());
    }
    return std::to_string(n);
  }
  return U(QString::number(v, 'f', c.precision));
}

// Works out, from the stored state, the text the control shows to the operator.
std::string ShownText(const Control& c) {
  switch (c.kind) {
    case CTRL_NUMERIC: return FormatNumber(c, c.num);
    case CTRL_MASKED_NUMERIC:
      // A masked numeric reads its widget's display text, which password echo mode hides. Without
      // a widget, it gives one '*' for each character of the formatted value.
      if (c.body) return U(static_cast<NumericBox*>(c.body.data())->edit()->displayText());
      return std::string(FormatNumber(c, c.num).size(), '*');
    case CTRL_STRING:
    case CTRL_TEXT_BOX:
    case CTRL_TEXT_MSG: return c.text;
    case CTRL_COMMAND_BUTTON:
    case CTRL_CHECK_BOX: return c.label;
    case CTRL_TOGGLE_BUTTON: return ToggleText(c);
    case CTRL_BINARY_SWITCH: return c.state ? c.onText : c.offText;
    case CTRL_LED: return c.state ? "on" : "off";
    case CTRL_RING:
    case CTRL_LIST_BOX:
      if (c.index >= 0 && static_cast<std::size_t>(c.index) < c.items.size())
        return c.items[c.index].label;
      return {};
    case CTRL_PICTURE: return c.imageFile;
    default: return {};
  }
}

// Creates the Qt widget for a control on the panel's canvas, applies all stored state in a fixed
// order, then wires the signals. Connect runs after the Apply calls, so the initial setup cannot
// reach the operator handlers. Starting the timer comes last.
void BuildControlWidget(Panel& p, Control& c) {
  QWidget* canvas = p.canvas;
  // Without a canvas no widget is made, and the control stays without a body.
  if (!canvas) return;
  QWidget* body = nullptr;
  switch (c.kind) {
    case CTRL_NUMERIC:
    case CTRL_MASKED_NUMERIC: {
      auto* b = new NumericBox(canvas);
      // Password echo mode makes the masked numeric show mask characters instead of digits.
      if (c.kind == CTRL_MASKED_NUMERIC) b->edit()->setEchoMode(QLineEdit::Password);
      body = b;
      break;
    }
    case CTRL_STRING: body = new QLineEdit(canvas); break;
    case CTRL_TEXT_BOX: body = new QPlainTextEdit(canvas); break;
    case CTRL_TEXT_MSG: {
      auto* l = new QLabel(canvas);
      l->setTextFormat(Qt::PlainText);
      body = l;
      break;
    }
    case CTRL_COMMAND_BUTTON: body = new QPushButton(canvas); break;
    case CTRL_TOGGLE_BUTTON: {
      auto* b = new QPushButton(canvas);
      b->setCheckable(true);
      body = b;
      break;
    }
    case CTRL_BINARY_SWITCH: body = new SwitchWidget(canvas); break;
    case CTRL_CHECK_BOX: body = new QCheckBox(canvas); break;
    case CTRL_RING: body = new QComboBox(canvas); break;
    case CTRL_LIST_BOX: body = new QListWidget(canvas); break;
    case CTRL_LED: body = new LedWidget(canvas); break;
    case CTRL_TABLE: {
      auto* t = new QTableWidget(canvas);
      t->horizontalHeader()->setStretchLastSection(false);
      body = t;
      break;
    }
    case CTRL_GRAPH: {
      auto* view = new QChartView(canvas);
      view->setRenderHint(QPainter::Antialiasing, false);
      body = view;
      break;
    }
    case CTRL_PICTURE: {
      auto* l = new QLabel(canvas);
      l->setAlignment(Qt::AlignCenter);
      body = l;
      break;
    }
    case CTRL_TIMER: {
      // A timer has no body. Its QTimer is owned by the panel widget and kept in c.timer, and each
      // timeout goes through OnTimeout.
      auto* t = new QTimer(p.widget);
      t->setTimerType(Qt::PreciseTimer);
      const int ph = p.handle, cn = c.number;
      QObject::connect(t, &QTimer::timeout, [ph, cn] { OnTimeout(ph, cn); });
      c.timer = t;
      break;
    }
    default: break;
  }
  c.body = body;
  // Each control with a body whose widget draws no text of its own gets a separate plain-text
  // label on the canvas.
  if (body && !HasOwnText(c.kind)) {
    auto* l = new QLabel(canvas);
    l->setTextFormat(Qt::PlainText);
    c.labelWidget = l;
  }
  // A text message with no text of its own shows its label.
  if (c.kind == CTRL_TEXT_MSG) c.text = c.text.empty() ? c.label : c.text;
  ApplyPalette(c);
  if (IsNumericKind(c.kind)) ApplyNumericRange(c);
  if (IsListKind(c.kind)) ApplyItems(c);
  if (c.kind == CTRL_TABLE) ShowTable(c);
  if (c.kind == CTRL_GRAPH) RebuildChart(c);
  ApplyImage(c);
  ApplyValue(c);
  ApplyMode(c);
  ApplyGeometry(c);
  ApplyVisibility(c);
  Connect(p, c);
  StartTimerIfDue(c);
}

// Widgets are hidden at once but deleted from the event loop, so a call made from inside one of
// their own signal handlers does not delete the sender under it.
void DestroyControlWidget(Control& c) {
  StopTimer(c);
  if (c.body) {
    c.body->hide();
    c.body->deleteLater();
  }
  if (c.labelWidget) {
    c.labelWidget->hide();
    c.labelWidget->deleteLater();
  }
  // The timer's QTimer, already stopped above, is released the same deferred way.
  if (c.timer) c.timer->deleteLater();
}

// Clearing the pending flag also drops any tick held back for this timer.
void StopTimer(Control& c) {
  c.tickPending = false;
  if (c.timer) c.timer->stop();
}

// Runs the timer only when it is enabled, not dimmed and not discarded, and stops it otherwise.
// Starting a QTimer that is already running restarts its period from now.
void StartTimerIfDue(Control& c) {
  if (c.kind != CTRL_TIMER || !c.timer) return;
  if (c.enabled && !c.dimmed && !c.dead) {
    c.timer->start(TimerMs(c.interval));
  } else {
    StopTimer(c);
  }
}

// Delivers ticks that were held while the platform held timer ticks back. If ticks are still held,
// it returns with the poll still running, to try again. It first clears the pending flags and
// collects the due controls, and only then runs callbacks. A callback that adds or discards
// controls therefore cannot disturb the iteration, and a control discarded by an earlier callback
// in the same batch is skipped.
void DeliverPendingTicks() {
  if (platform::TimerTicksHeld() > 0) return;
  std::vector<std::shared_ptr<Control>> due;
  for (auto& p : LivePanels())
    for (auto& [n, c] : p->controls)
      if (c->tickPending) {
        c->tickPending = false;
        if (c->enabled && !c->dimmed && !c->dead) due.push_back(c);
      }
  // The poll stops once the held ticks are handed over; OnTimeout starts it again when needed.
  if (PendingPoll()) PendingPoll()->stop();
  for (auto& c : due)
    if (!c->dead) DeliverTick(c);
}

// Rebuilds, right now, every graph on the panel that has a rebuild pending, instead of waiting for
// the zero-time call.
void FlushGraphs(Panel& panel) {
  for (auto& [n, c] : panel.controls)
    if (c->kind == CTRL_GRAPH && c->chartDirty) RebuildChart(*c);
}

// Numeric kinds go through the double path so they get coerced. Two-state kinds treat any non-zero
// value as on. List kinds select the first item whose value matches, and fail when no item
// matches.
int SetValueInt(Control& c, long long v) {
  if (IsNumericKind(c.kind)) return SetValueDouble(c, static_cast<double>(v));
  if (IsTwoState(c.kind)) {
    c.state = v != 0 ? 1 : 0;
    ApplyValue(c);
    return 0;
  }
  if (IsListKind(c.kind)) {
    for (std::size_t i = 0; i < c.items.size(); ++i)
      if (c.items[i].value == v) {
        c.index = static_cast<int>(i);
        ApplyValue(c);
        return 0;
      }
    return SetError(UIEValueInvalid, "no item of control " + std::to_string(c.number) +
                                         " has the value " + std::to_string(v));
  }
  return TypeError(c);
}

// NaN is refused outright. Two-state kinds treat any non-zero value as on. List kinds need a whole
// number within int range: 2.0 looks up the item valued 2, while 2.5 is a type error.
int SetValueDouble(Control& c, double v) {
  if (std::isnan(v)) return SetError(UIEValueInvalid, "value is not a number");
  if (IsNumericKind(c.kind)) {
    c.num = CoerceNumber(c, v);
    ApplyValue(c);
    return 0;
  }
  if (IsTwoState(c.kind)) return SetValueInt(c, v != 0.0 ? 1 : 0);
  if (IsListKind(c.kind)) {
    if (v != std::floor(v) || std::fabs(v) > 2147483647.0) return TypeError(c);
    return SetValueInt(c, static_cast<long long>(v));
  }
  return TypeError(c);
}

// A text message keeps its label equal to its text. List kinds select the first item whose label
// matches exactly.
int SetValueText(Control& c, const std::string& utf8) {
  if (IsTextKind(c.kind)) {
    c.text = utf8;
    if (c.kind == CTRL_TEXT_MSG) c.label = utf8;
    ApplyValue(c);
    return 0;
  }
  if (IsListKind(c.kind)) {
    for (std::size_t i = 0; i < c.items.size(); ++i)
      if (c.items[i].label == utf8) {
        c.index = static_cast<int>(i);
        ApplyValue(c);
        return 0;
      }
    return SetError(UIEValueInvalid, "no item of control " + std::to_string(c.number) +
                                         " has the label \"" + utf8 + "\"");
  }
  return TypeError(c);
}

}  // namespace uiimpl

using namespace uiimpl;

namespace {

// Reads a control's value as a number (numeric, two-state and list kinds).
int NumberOf(int panel, int control, double* out) {
  // A list with no valid selection writes 0 and returns UIEIndexOutOfRange. The GetCtrlVal
  // overloads still store that 0 and pass the code on.
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  if (IsNumericKind(c->kind)) {
    *out = c->num;
    return 0;
  }
  if (IsTwoState(c->kind)) {
    *out = c->state;
    return 0;
  }
  if (IsListKind(c->kind)) {
    if (c->index < 0 || static_cast<std::size_t>(c->index) >= c->items.size()) {
      *out = 0;
      return SetError(UIEIndexOutOfRange, "control " + std::to_string(control) + " has no items");
    }
    *out = c->items[c->index].value;
    return 0;
  }
  return TypeError(*c);
}

// Precondition: size is at least 1. At most size-1 bytes are copied, and the result is always
// terminated. For example, "é" is two bytes; with size 2 the cut would land on its second byte, so
// n backs off to 0 and the result is empty.
void CopyBounded(const std::string& s, char* out, std::size_t size) {
  std::size_t n = std::min(s.size(), size - 1);
  // do not cut a UTF-8 sequence in two
  while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

// Reapplies every piece of widget state after a change that touches several of them, such as the
// data type or range. The range goes first, so the value set after it fits.
void ApplyAll(Control& c) {
  if (IsNumericKind(c.kind)) ApplyNumericRange(c);
  ApplyPalette(c);
  ApplyImage(c);
  ApplyValue(c);
  ApplyMode(c);
  ApplyGeometry(c);
  ApplyVisibility(c);
}

}  // namespace

// ---- controls built in code ------------------------------------------------------------

int NewCtrl(int panel, int kind, const char* label, int top, int left) {
  // Creates a control in code. Its number is the panel's highest number plus one, so a discarded
  // number is never reused. The control enters the panel's map and order before its widget is
  // built, so lookups by number work from the start.
  auto p = FindPanel(panel);
  if (!p) return CtrlError(panel, 0);
  // The kind must fall within CTRL_NUMERIC..CTRL_LIST_BOX of the kind values.
  if (kind < CTRL_NUMERIC || kind > CTRL_LIST_BOX)
    return SetError(UIEValueInvalid, "unknown control kind " + std::to_string(kind));
  auto c = std::make_shared<Control>();
  c->kind = kind;
  c->panel = panel;
  c->number = ++p->highestControl;
  c->label = ToUtf8(label);
  c->top = top;
  c->left = left;
  c->width = DefaultWidth(kind);
  c->height = DefaultHeight(kind);
  // The range starts as the full range of the control's default data type.
  DefaultRange(c->dataType, &c->minValue, &c->maxValue);
  // A new text message shows its label and sizes itself to fit it.
  if (kind == CTRL_TEXT_MSG) {
    c->text = c->label;
    c->sizeToText = true;
  }
  p->controls[c->number] = c;
  p->order.push_back(c->number);
  BuildControlWidget(*p, *c);
  return c->number;
}

// Marks the control dead before destroying its widgets, so held ticks that still refer to it are
// not delivered. The Control itself lives on while any shared_ptr to it remains. If this control
// was the panel's close control, that is cleared.
int DiscardCtrl(int panel, int control) {
  auto p = FindPanel(panel);
  auto c = FindControl(panel, control);
  if (!p || !c) return CtrlError(panel, control);
  c->dead = true;
  DestroyControlWidget(*c);
  p->controls.erase(control);
  p->order.erase(std::remove(p->order.begin(), p->order.end(), control), p->order.end());
  if (p->closeCtrl == control) p->closeCtrl = 0;
  return 0;
}

// ---- values -------------------------------------------------------------------------------

int SetCtrlVal(int panel, int control, int value) {
  // Each SetCtrlVal overload looks up the control and picks the SetValue path by the C++ type of
  // the value. An int goes through SetValueInt even for numeric controls, which turns it into a
  // double.
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  return SetValueInt(*c, value);
}
int SetCtrlVal(int panel, int control, unsigned int value) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  // The value is widened to long long first, so values above INT_MAX stay positive.
  return SetValueInt(*c, static_cast<long long>(value));
}
int SetCtrlVal(int panel, int control, double value) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  return SetValueDouble(*c, value);
}
int SetCtrlVal(int panel, int control, const char* value) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  if (!value) return SetError(UIEValueInvalid, "no text given");
  return SetValueText(*c, ToUtf8(value));
}

int GetCtrlVal(int panel, int control, int* value) {
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  double v = 0;
  int r = NumberOf(panel, control, &v);
  // Only a failure other than "no selection" stops the read. With no selection, the 0 from
  // NumberOf is stored and the error code is still returned.
  if (r < 0 && r != UIEIndexOutOfRange) return r;
  // Clamped to int range, so 3e9 reads as INT_MAX.
  long long n = ToLL(v);
  *value = static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
  return r;
}
int GetCtrlVal(int panel, int control, unsigned int* value) {
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  double v = 0;
  int r = NumberOf(panel, control, &v);
  if (r < 0 && r != UIEIndexOutOfRange) return r;
  *value = static_cast<unsigned int>(static_cast<unsigned long long>(ToLL(v)));
  return r;
}
int GetCtrlVal(int panel, int control, double* value) {
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  double v = 0;
  int r = NumberOf(panel, control, &v);
  if (r < 0 && r != UIEIndexOutOfRange) return r;
  *value = v;
  return r;
}
int GetCtrlVal(int panel, int control, float* value) {
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  double v = 0;
  int r = NumberOf(panel, control, &v);
  if (r < 0 && r != UIEIndexOutOfRange) return r;
  *value = static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
  return r;
}
int GetCtrlVal(int panel, int control, unsigned char* value) {
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  double v = 0;
  int r = NumberOf(panel, control, &v);
  if (r < 0 && r != UIEIndexOutOfRange) return r;
  *value = static_cast<unsigned char>(static_cast<unsigned long long>(ToLL(v)));
  return r;
}
// Works only for text and list kinds. A list gives the selected item's label; when nothing is
// selected it gives an empty string and UIEIndexOutOfRange.
int GetCtrlVal(int panel, int control, std::string* value) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  if (IsTextKind(c->kind)) {
    *value = c->text;
    return 0;
  }
  if (IsListKind(c->kind)) {
    if (c->index < 0 || static_cast<std::size_t>(c->index) >= c->items.size()) {
      value->clear();
      return SetError(UIEIndexOutOfRange, "control " + std::to_string(control) + " has no items");
    }
    *value = c->items[c->index].label;
    return 0;
  }
  return TypeError(*c);
}
// The buffer is emptied first, so it holds a valid string even when the lookup fails. The text is
// cut to size-1 bytes on a UTF-8 character boundary.
int GetCtrlVal(int panel, int control, char* value, std::size_t size) {
  if (!value || size == 0) return SetError(UIEValueInvalid, "no place for the value");
  value[0] = '\0';
  std::string s;
  int r = GetCtrlVal(panel, control, &s);
  if (r < 0) return r;
  CopyBounded(s, value, size);
  return 0;
}

// ---- attributes -------------------------------------------------------------------------

int SetCtrlAttribute(int panel, int control, int attribute, int value) {
  // The int overload handles most attributes. Each case updates the stored field, then reapplies
  // only the widget state that field affects.
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  Control& k = *c;
  switch (attribute) {
    case ATTR_CTRL_VAL: return SetValueInt(k, value);
    case ATTR_DIMMED:
      // Dimming also stops a timer control, and undimming restarts it if it is enabled.
      k.dimmed = value != 0;
      ApplyVisibility(k);
      StartTimerIfDue(k);
      return 0;
    case ATTR_VISIBLE: k.visible = value != 0; ApplyVisibility(k); return 0;
    case ATTR_LABEL_VISIBLE: k.labelVisible = value != 0; ApplyVisibility(k); return 0;
    case ATTR_TOP: k.top = value; ApplyGeometry(k); return 0;
    case ATTR_LEFT: k.left = value; ApplyGeometry(k); return 0;
    case ATTR_WIDTH:
    case ATTR_HEIGHT:
      // Width and height must lie in 0..10000. Setting the width of a text message ends its sizing
      // to text. Setting only its height does not, so ApplyGeometry measures the text again and
      // overwrites the new height.
      if (value < 0 || value > 10000) return SetError(UIEValueInvalid, "size out of range");
      (attribute == ATTR_WIDTH ? k.width : k.height) = value;
      if (k.kind == CTRL_TEXT_MSG && attribute == ATTR_WIDTH) k.sizeToText = false;
      ApplyGeometry(k);
      if (k.kind == CTRL_PICTURE) ApplyImage(k);
      return 0;
    case ATTR_ENABLED:
      // Only timers have this attribute. Setting the value it already has does nothing, so a
      // running timer is not restarted.
      if (k.kind != CTRL_TIMER) return KindError(k, "ATTR_ENABLED");
      if ((value != 0) == k.enabled) return 0;
      k.enabled = value != 0;
      StartTimerIfDue(k);
      return 0;
    // Intervals, minimums and maximums are handled by the double overload.
    case ATTR_INTERVAL: return SetCtrlAttribute(panel, control, attribute, static_cast<double>(value));
    case ATTR_TEXT_COLOR:
    case ATTR_TEXT_BGCOLOR:
    case ATTR_FRAME_COLOR:
      // -1 returns the colour to the default; any other value must fit in 0xRRGGBB.
      if (value < -1 || value > 0xFFFFFF) return SetError(UIEValueInvalid, "bad colour");
      (attribute == ATTR_TEXT_COLOR ? k.textColor
                                    : attribute == ATTR_TEXT_BGCOLOR ? k.textBgColor : k.frameColor) = value;
      ApplyPalette(k);
      return 0;
    case ATTR_ON_COLOR:
    case ATTR_OFF_COLOR:
      // LED colours have no default value, so -1 is refused here.
      if (k.kind != CTRL_LED) return KindError(k, "LED colours");
      if (value < 0 || value > 0xFFFFFF) return SetError(UIEValueInvalid, "bad colour");
      (attribute == ATTR_ON_COLOR ? k.onColor : k.offColor) = value;
      ApplyValue(k);
      return 0;
    case ATTR_TEXT_BOLD: k.bold = value != 0; ApplyPalette(k); ApplyGeometry(k); return 0;
    case ATTR_PRECISION:
      if (!IsNumericKind(k.kind) && k.kind != CTRL_TABLE) return KindError(k, "ATTR_PRECISION");
      // Precision is 0..15 digits. For a table, this redraws the cells of every column that has no
      // precision of its own.
      if (value < 0 || value > 15) return SetError(UIEValueInvalid, "precision out of range");
      k.precision = value;
      if (k.kind == CTRL_TABLE) ShowTable(k);
      else ApplyAll(k);
      return 0;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE: return SetCtrlAttribute(panel, control, attribute, static_cast<double>(value));
    case ATTR_DATA_TYPE: {
      // Only numeric kinds take a data type, and the value must be one of the numeric type codes
      // between VAL_INTEGER and VAL_UNSIGNED_CHAR. A range the user set earlier is kept but
      // clamped into the new type's limits; otherwise the range becomes the type's full range. Hex
      // is dropped for floating types, and the value is coerced, so 300 becomes 255 after a change
      // to VAL_UNSIGNED_CHAR.
      if (!IsNumericKind(k.kind)) return KindError(k, "ATTR_DATA_TYPE");
      if (value < VAL_INTEGER || value > VAL_UNSIGNED_CHAR || value == VAL_STRING)
        return SetError(UIEValueInvalid, "bad data type");
      k.dataType = value;
      double lo, hi;
      DefaultRange(value, &lo, &hi);
      if (k.rangeSet) {
        k.minValue = std::clamp(k.minValue, lo, hi);
        k.maxValue = std::clamp(k.maxValue, lo, hi);
      } else {
        k.minValue = lo;
        k.maxValue = hi;
      }
      if (!IsIntegerType(value)) k.hex = false;
      k.num = CoerceNumber(k, k.num);
      ApplyAll(k);
      return 0;
    }
    case ATTR_MAX_ENTRY_LENGTH:
      if (k.kind != CTRL_STRING) return KindError(k, "ATTR_MAX_ENTRY_LENGTH");
      if (value < 0) return SetError(UIEValueInvalid, "negative length");
      // 0 means no limit; ApplyValue hands the limit to the line edit.
      k.maxLength = value;
      ApplyValue(k);
      return 0;
    case ATTR_NO_EDIT_TEXT: k.noEditText = value != 0; ApplyMode(k); return 0;
    case ATTR_CTRL_MODE:
      // Only the four listed mode values are accepted.
      if (value != VAL_HOT && value != VAL_INDICATOR && value != VAL_NORMAL && value != VAL_VALIDATE)
        return SetError(UIEValueInvalid, "bad control mode");
      k.mode = value;
      ApplyMode(k);
      return 0;
    case ATTR_CTRL_INDEX: return SetCtrlIndex(panel, control, value);
    case ATTR_SHOW_INCDEC_ARROWS:
      if (!IsNumericKind(k.kind)) return KindError(k, "ATTR_SHOW_INCDEC_ARROWS");
      k.incDecArrows = value != 0;
      ApplyMode(k);
      return 0;
    // Sets the cell type that new columns get when no type is given. Existing cells keep their
    // type.
    case ATTR_CELL_TYPE:
      if (k.kind != CTRL_TABLE) return KindError(k, "ATTR_CELL_TYPE");
      if (value != VAL_CELL_NUMERIC && value != VAL_CELL_STRING)
        return SetError(UIEValueInvalid, "bad cell type");
      k.cellType = value;
      return 0;
    case ATTR_CALLBACK_FUNCTION_POINTER:
      // A number can only clear the callback: 0 removes both the function and its registered name.
      if (value != 0) return SetError(UIEValueInvalid, "a callback is a function pointer");
      k.callback = nullptr;
      k.callbackName.clear();
      return 0;
    case ATTR_CALLBACK_DATA:
      if (value != 0) return SetError(UIEValueInvalid, "callback data is a pointer");
      k.callbackData = nullptr;
      return 0;
    default:
      return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                               " does not take a number for control " +
                                               std::to_string(control));
  }
}

// The double overload owns the attributes that take fractions. Any other attribute with a whole
// value in int range is passed on to the int overload, so 5.0 works like 5 and 5.5 is refused.
int SetCtrlAttribute(int panel, int control, int attribute, double value) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  Control& k = *c;
  switch (attribute) {
    case ATTR_CTRL_VAL: return SetValueDouble(k, value);
    case ATTR_INTERVAL:
      if (k.kind != CTRL_TIMER) return KindError(k, "ATTR_INTERVAL");
      // The interval is in seconds and must be above 0 and at most 1e6; NaN fails the first test.
      // A running timer restarts at once with the new period. A stopped one uses it when it next
      // starts.
      if (!(value > 0.0) || value > 1.0e6) return SetError(UIEValueInvalid, "interval out of range");
      k.interval = value;
      if (k.timer && k.timer->isActive()) k.timer->start(TimerMs(value));
      return 0;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE: {
      if (!IsNumericKind(k.kind)) return KindError(k, "a range");
      if (std::isnan(value)) return SetError(UIEValueInvalid, "value is not a number");
      double lo, hi;
      DefaultRange(k.dataType, &lo, &hi);
      // The new bound is clamped to the data type's range, and the other bound is pushed along so
      // min never exceeds max: setting max to 5 while min is 10 makes min 5 as well. rangeSet
      // marks the range as set by the user, and ATTR_DATA_TYPE keeps such a range.
      value = std::clamp(value, lo, hi);
      if (attribute == ATTR_MIN_VALUE) {
        k.minValue = value;
        if (k.maxValue < value) k.maxValue = value;
      } else {
        k.maxValue = value;
        if (k.minValue > value) k.minValue = value;
      }
      k.rangeSet = true;
      k.num = CoerceNumber(k, k.num);
      ApplyAll(k);
      return 0;
    }
    default:
      if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) <= 2147483647.0)
        return SetCtrlAttribute(panel, control, attribute, static_cast<int>(value));
      return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                               " does not take a fraction");
  }
}

// The text overload converts the C string to UTF-8, then handles the value, label, on/off texts,
// image file and callback name.
int SetCtrlAttribute(int panel, int control, int attribute, const char* value) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  Control& k = *c;
  std::string text = ToUtf8(value);
  switch (attribute) {
    case ATTR_CTRL_VAL:
      if (!value) return SetError(UIEValueInvalid, "no text given");
      return SetValueText(k, text);
    case ATTR_LABEL_TEXT:
      k.label = text;
      // A text message keeps its text equal to its label. Value, size and label visibility are
      // then refreshed, because an empty label hides the label widget.
      if (k.kind == CTRL_TEXT_MSG) k.text = text;
      ApplyValue(k);
      ApplyGeometry(k);
      ApplyVisibility(k);
      return 0;
    case ATTR_ON_TEXT:
    case ATTR_OFF_TEXT:
      if (k.kind != CTRL_TOGGLE_BUTTON && k.kind != CTRL_BINARY_SWITCH)
        return KindError(k, "on/off texts");
      (attribute == ATTR_ON_TEXT ? k.onText : k.offText) = text;
      ApplyValue(k);
      return 0;
    case ATTR_IMAGE_FILE:
      if (k.kind != CTRL_PICTURE && k.kind != CTRL_TOGGLE_BUTTON && k.kind != CTRL_COMMAND_BUTTON)
        return KindError(k, "an image");
      // The image file is stored and applied even when it cannot be found. Only after that is the
      // error reported, and the control shows no image.
      k.imageFile = text;
      ApplyImage(k);
      if (!text.empty() && ResolveFile(text).empty())
        return SetError(UIEFileNotFound, text + ": image file not found");
      return 0;
    case ATTR_CALLBACK_NAME: {
      // An empty name removes the callback. A non-empty name must be registered; if it is not, the
      // current callback stays.
      if (text.empty()) {
        k.callback = nullptr;
        k.callbackName.clear();
        return 0;
      }
      CtrlCallbackPtr cb = LookupCtrlCallback(text);
      if (!cb) return SetError(UIECallbackNotFound, "callback \"" + text + "\" is not registered");
      k.callback = cb;
      k.callbackName = text;
      return 0;
    }
    default:
      return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                               " does not take a text");
  }
}

// Setting a function pointer directly forgets any registered name, so reading ATTR_CALLBACK_NAME
// afterwards gives an empty string.
int SetCtrlAttribute(int panel, int control, int attribute, CtrlCallbackPtr value) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  if (attribute != ATTR_CALLBACK_FUNCTION_POINTER)
    return SetError(UIEAttributeInvalid, "only the callback attribute takes a function");
  c->callback = value;
  c->callbackName.clear();
  return 0;
}

int SetCtrlAttribute(int panel, int control, int attribute, void* value) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  if (attribute != ATTR_CALLBACK_DATA)
    return SetError(UIEAttributeInvalid, "only the callback data attribute takes a pointer");
  c->callbackData = value;
  return 0;
}

// Simple fields are read back as stored, whatever the control kind; only the attributes checked
// below depend on the kind.
int GetCtrlAttribute(int panel, int control, int attribute, int* value) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  const Control& k = *c;
  switch (attribute) {
    case ATTR_CTRL_VAL: return GetCtrlVal(panel, control, value);
    case ATTR_DIMMED: *value = k.dimmed; return 0;
    case ATTR_VISIBLE: *value = k.visible; return 0;
    case ATTR_LABEL_VISIBLE: *value = k.labelVisible; return 0;
    case ATTR_TOP: *value = k.top; return 0;
    case ATTR_LEFT: *value = k.left; return 0;
    case ATTR_WIDTH: *value = k.width; return 0;
    case ATTR_HEIGHT: *value = k.height; return 0;
    case ATTR_ENABLED:
      if (k.kind != CTRL_TIMER) return KindError(k, "ATTR_ENABLED");
      *value = k.enabled;
      return 0;
    case ATTR_TEXT_COLOR: *value = k.textColor; return 0;
    case ATTR_TEXT_BGCOLOR: *value = k.textBgColor; return 0;
    case ATTR_FRAME_COLOR: *value = k.frameColor; return 0;
    case ATTR_ON_COLOR: *value = k.onColor; return 0;
    case ATTR_OFF_COLOR: *value = k.offColor; return 0;
    case ATTR_TEXT_BOLD: *value = k.bold; return 0;
    case ATTR_PRECISION: *value = k.precision; return 0;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
      // Range limits are returned as int, clamped, so a double control's maximum of DBL_MAX reads
      // as INT_MAX.
      if (!IsNumericKind(k.kind)) return KindError(k, "a range");
      *value = static_cast<int>(std::clamp<long long>(
          ToLL(attribute == ATTR_MIN_VALUE ? k.minValue : k.maxValue), INT_MIN, INT_MAX));
      return 0;
    case ATTR_DATA_TYPE:
      // For non-numeric kinds, text kinds report VAL_STRING and all other kinds report
      // VAL_INTEGER.
      if (IsNumericKind(k.kind)) *value = k.dataType;
      else if (IsTextKind(k.kind)) *value = VAL_STRING;
      else *value = VAL_INTEGER;
      return 0;
    case ATTR_MAX_ENTRY_LENGTH: *value = k.maxLength; return 0;
    case ATTR_NO_EDIT_TEXT: *value = k.noEditText; return 0;
    case ATTR_CTRL_MODE: *value = k.mode; return 0;
    case ATTR_NUM_ITEMS:
      if (!IsListKind(k.kind)) return KindError(k, "ATTR_NUM_ITEMS");
      *value = static_cast<int>(k.items.size());
      return 0;
    case ATTR_CTRL_INDEX: return GetCtrlIndex(panel, control, value);
    // The style reported is the control's kind.
    case ATTR_CTRL_STYLE: *value = k.kind; return 0;
    case ATTR_SHOW_INCDEC_ARROWS: *value = k.incDecArrows; return 0;
    case ATTR_CELL_TYPE: *value = k.cellType; return 0;
    case ATTR_NUM_ROWS:
    case ATTR_NUM_COLUMNS:
      if (k.kind != CTRL_TABLE) return KindError(k, "a table attribute");
      *value = static_cast<int>(attribute == ATTR_NUM_ROWS ? k.cells.size() : k.columns.size());
      return 0;
    default:
      return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                               " does not give a number for control " +
                                               std::to_string(control));
  }
}

// The double overload reads the interval and the range without clamping. Every other attribute is
// read through the int overload and widened.
int GetCtrlAttribute(int panel, int control, int attribute, double* value) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  switch (attribute) {
    case ATTR_CTRL_VAL: return GetCtrlVal(panel, control, value);
    case ATTR_INTERVAL:
      if (c->kind != CTRL_TIMER) return KindError(*c, "ATTR_INTERVAL");
      *value = c->interval;
      return 0;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
      if (!IsNumericKind(c->kind)) return KindError(*c, "a range");
      *value = attribute == ATTR_MIN_VALUE ? c->minValue : c->maxValue;
      return 0;
    default: {
      int v = 0;
      int r = GetCtrlAttribute(panel, control, attribute, &v);
      if (r < 0) return r;
      *value = v;
      return r;
    }
  }
}

// Reads text attributes. The callback name is empty when the callback was set as a pointer.
int GetCtrlAttribute(int panel, int control, int attribute, std::string* value) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  switch (attribute) {
    case ATTR_CTRL_VAL: return GetCtrlVal(panel, control, value);
    case ATTR_LABEL_TEXT: *value = c->label; return 0;
    case ATTR_ON_TEXT: *value = c->onText; return 0;
    case ATTR_OFF_TEXT: *value = c->offText; return 0;
    case ATTR_IMAGE_FILE: *value = c->imageFile; return 0;
    case ATTR_CALLBACK_NAME: *value = c->callbackName; return 0;
    default:
      return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                               " does not give a text");
  }
}

int SetActiveCtrl(int panel, int control) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  // Only a control with a widget takes focus; a timer returns success without doing anything.
  if (c->body) c->body->setFocus(Qt::OtherFocusReason);
  return 0;
}

// ---- timers -------------------------------------------------------------------------------

int ResetTimer(int panel, int control) {
  // Control 0 resets every timer on the panel. A reset drops any held tick and restarts only
  // running timers, so a full interval passes before their next tick. Stopped timers stay stopped.
  auto p = FindPanel(panel);
  if (!p) return CtrlError(panel, control);
  auto reset = [](Control& c) {
    c.tickPending = false;
    if (c.timer && c.timer->isActive()) c.timer->start(TimerMs(c.interval));
  };
  if (control == 0) {
    for (auto& [n, c] : p->controls)
      if (c->kind == CTRL_TIMER) reset(*c);
    return 0;
  }
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  if (c->kind != CTRL_TIMER) return KindError(*c, "ResetTimer");
  reset(*c);
  return 0;
}

// ---- rings and lists ------------------------------------------------------------------

namespace {
// Shared check for list operations: the control must exist and be a ring or list box.
int ListControl(int panel, int control, std::shared_ptr<Control>* out) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  if (!IsListKind(c->kind)) return KindError(*c, "list items");
  *out = c;
  return 0;
}
int IndexError(int index) {
  return SetError(UIEIndexOutOfRange, "item index " + std::to_string(index) + " out of range");
}
}  // namespace

// Index -1 appends. If nothing was selected, the first item becomes selected. Otherwise, an insert
// at or before the selection moves it down one so the same item stays selected: with item 2
// selected, an insert at 1 makes the selection 3.
int InsertListItem(int panel, int control, int index, const char* label, int value) {
  std::shared_ptr<Control> c;
  if (int r = ListControl(panel, control, &c); r < 0) return r;
  int n = static_cast<int>(c->items.size());
  if (index == -1) index = n;
  if (index < 0 || index > n) return IndexError(index);
  ListItem it;
  it.label = ToUtf8(label);
  it.value = value;
  c->items.insert(c->items.begin() + index, std::move(it));
  if (c->index < 0) c->index = 0;
  else if (index <= c->index && n > 0) ++c->index;
  ApplyItems(*c);
  return 0;
}

// Replaces the label and value in place; the selection index does not change.
int ReplaceListItem(int panel, int control, int index, const char* label, int value) {
  std::shared_ptr<Control> c;
  if (int r = ListControl(panel, control, &c); r < 0) return r;
  if (index < 0 || index >= static_cast<int>(c->items.size())) return IndexError(index);
  c->items[index].label = ToUtf8(label);
  c->items[index].value = value;
  ApplyItems(*c);
  return 0;
}

int DeleteListItem(int panel, int control, int index, int count) {
  std::shared_ptr<Control> c;
  if (int r = ListControl(panel, control, &c); r < 0) return r;
  int n = static_cast<int>(c->items.size());
  if (index < 0 || index >= n) return IndexError(index);
  // A negative count, or one that runs past the end, deletes through the last item. With 5 items,
  // index 1 and count -1 delete 4 items.
  if (count < 0 || index + count > n) count = n - index;
  c->items.erase(c->items.begin() + index, c->items.begin() + index + count);
  // A selection after the deleted run moves up by count. A selection inside the run moves to the
  // first item after it, or to the new last item if there is none. An empty list has no selection.
  if (c->index >= index + count) c->index -= count;
  else if (c->index >= index) c->index = std::min(index, static_cast<int>(c->items.size()) - 1);
  if (c->items.empty()) c->index = -1;
  ApplyItems(*c);
  return 0;
}

int ClearListCtrl(int panel, int control) {
  std::shared_ptr<Control> c;
  if (int r = ListControl(panel, control, &c); r < 0) return r;
  c->items.clear();
  // The widget is cleared through ApplyItems; with index -1 it is left with no selection.
  c->index = -1;
  ApplyItems(*c);
  return 0;
}

int GetNumListItems(int panel, int control, int* count) {
  std::shared_ptr<Control> c;
  if (int r = ListControl(panel, control, &c); r < 0) return r;
  if (!count) return SetError(UIEValueInvalid, "no place for the value");
  *count = static_cast<int>(c->items.size());
  return 0;
}

int GetCtrlIndex(int panel, int control, int* index) {
  std::shared_ptr<Control> c;
  if (int r = ListControl(panel, control, &c); r < 0) return r;
  if (!index) return SetError(UIEValueInvalid, "no place for the value");
  *index = c->index;
  return 0;
}

// The index must name an existing item. Only ClearListCtrl, or deleting every item, sets the
// selection back to -1.
int SetCtrlIndex(int panel, int control, int index) {
  std::shared_ptr<Control> c;
  if (int r = ListControl(panel, control, &c); r < 0) return r;
  if (index < 0 || index >= static_cast<int>(c->items.size())) return IndexError(index);
  c->index = index;
  ApplyValue(*c);
  return 0;
}

int GetLabelFromIndex(int panel, int control, int index, std::string* label) {
  std::shared_ptr<Control> c;
  if (int r = ListControl(panel, control, &c); r < 0) return r;
  if (!label) return SetError(UIEValueInvalid, "no place for the value");
  if (index < 0 || index >= static_cast<int>(c->items.size())) return IndexError(index);
  *label = c->items[index].label;
  return 0;
}

int GetValueFromIndex(int panel, int control, int index, int* value) {
  std::shared_ptr<Control> c;
  if (int r = ListControl(panel, control, &c); r < 0) return r;
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  if (index < 0 || index >= static_cast<int>(c->items.size())) return IndexError(index);
  *value = c->items[index].value;
  return 0;
}

// ---- tables -------------------------------------------------------------------------------

namespace {
// Shared check for table operations: the control must exist and be a table.
int TableControl(int panel, int control, std::shared_ptr<Control>* out) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  if (c->kind != CTRL_TABLE) return KindError(*c, "table operations");
  *out = c;
  return 0;
}
// Cells are addressed with x as the 1-based column and y as the 1-based row. On success, row and
// col hold the 0-based positions.
int CellRef(const Control& c, Point cell, std::size_t* row, std::size_t* col) {
  if (cell.x < 1 || cell.y < 1 || static_cast<std::size_t>(cell.x) > c.columns.size() ||
      static_cast<std::size_t>(cell.y) > c.cells.size())
    return SetError(UIEIndexOutOfRange, "cell (" + std::to_string(cell.x) + ", " +
                                            std::to_string(cell.y) + ") is outside the table");
  *col = static_cast<std::size_t>(cell.x - 1);
  *row = static_cast<std::size_t>(cell.y - 1);
  return 0;
}
// A number written to a string cell is stored as its formatted text, at the column or control
// precision, and the cell stays a string cell: 2.5 at precision 2 is stored as "2.50".
int SetCellNumber(int panel, int control, Point cell, double value) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  std::size_t row, col;
  if (int r = CellRef(*c, cell, &row, &col); r < 0) return r;
  TableCell& tc = c->cells[row][col];
  if (tc.type == VAL_CELL_STRING) {
    TableCell tmp;
    tmp.number = value;
    tc.text = CellText(*c, col, tmp);
  } else {
    tc.number = value;
  }
  ShowCell(*c, row, col);
  return 0;
}
}  // namespace

// Rows are 1-based; -1 or rows+1 appends, and any other index inserts before that row. A cellType
// of VAL_CELL_NUMERIC or VAL_CELL_STRING applies to every new cell; any other value gives each
// cell its column's type. Each new row gets an empty label, so its header shows its number.
int InsertTableRows(int panel, int control, int index, int count, int cellType) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  int rows = static_cast<int>(c->cells.size());
  if (index == -1) index = rows + 1;
  if (index < 1 || index > rows + 1) return IndexError(index);
  if (count < 1 || count > 100000) return SetError(UIEValueInvalid, "bad row count");
  std::vector<TableCell> row(c->columns.size());
  for (std::size_t j = 0; j < row.size(); ++j)
    row[j].type = (cellType == VAL_CELL_NUMERIC || cellType == VAL_CELL_STRING) ? cellType
                                                                                 : c->columns[j].type;
  c->cells.insert(c->cells.begin() + (index - 1), count, row);
  c->rowLabels.insert(c->rowLabels.begin() + (index - 1), count, std::string());
  if (QTableWidget* t = TableOf(*c)) {
    QSignalBlocker block(t);
    // The widget gains its rows at the same position as the model, and only the new cells are
    // drawn. The headers are redrawn because row numbers after the insert have shifted.
    for (int i = 0; i < count; ++i) t->insertRow(index - 1 + i);
    for (int i = 0; i < count; ++i)
      for (std::size_t j = 0; j < c->columns.size(); ++j)
        ShowCell(*c, static_cast<std::size_t>(index - 1 + i), j);
    ShowHeaders(*c);
  }
  return 0;
}

int DeleteTableRows(int panel, int control, int index, int count) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  int rows = static_cast<int>(c->cells.size());
  if (index < 1 || index > rows) return IndexError(index);
  // A negative count, or one that runs past the end, deletes through the last row.
  if (count < 0 || index - 1 + count > rows) count = rows - (index - 1);
  c->cells.erase(c->cells.begin() + (index - 1), c->cells.begin() + (index - 1 + count));
  c->rowLabels.erase(c->rowLabels.begin() + (index - 1), c->rowLabels.begin() + (index - 1 + count));
  if (QTableWidget* t = TableOf(*c)) {
    QSignalBlocker block(t);
    // Removing at the same position count times deletes count consecutive rows.
    for (int i = 0; i < count; ++i) t->removeRow(index - 1);
    ShowHeaders(*c);
  }
  return 0;
}

// Columns are inserted the way rows are. Without an explicit cell type, the new columns and their
// cells take the control's ATTR_CELL_TYPE. Every existing row gets count new cells, and the whole
// table is redrawn.
int InsertTableColumns(int panel, int control, int index, int count, int cellType) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  int cols = static_cast<int>(c->columns.size());
  if (index == -1) index = cols + 1;
  if (index < 1 || index > cols + 1) return IndexError(index);
  if (count < 1 || count > 10000) return SetError(UIEValueInvalid, "bad column count");
  TableColumn col;
  col.type = (cellType == VAL_CELL_NUMERIC || cellType == VAL_CELL_STRING) ? cellType : c->cellType;
  c->columns.insert(c->columns.begin() + (index - 1), count, col);
  TableCell cell;
  cell.type = col.type;
  for (auto& row : c->cells) row.insert(row.begin() + (index - 1), count, cell);
  ShowTable(*c);
  return 0;
}

int DeleteTableColumns(int panel, int control, int index, int count) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  int cols = static_cast<int>(c->columns.size());
  if (index < 1 || index > cols) return IndexError(index);
  // The count rules match DeleteTableRows. The cells are removed from every row, and the whole
  // table is redrawn.
  if (count < 0 || index - 1 + count > cols) count = cols - (index - 1);
  c->columns.erase(c->columns.begin() + (index - 1), c->columns.begin() + (index - 1 + count));
  for (auto& row : c->cells)
    row.erase(row.begin() + (index - 1), row.begin() + (index - 1 + count));
  ShowTable(*c);
  return 0;
}

int GetNumTableRows(int panel, int control, int* count) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  if (!count) return SetError(UIEValueInvalid, "no place for the value");
  *count = static_cast<int>(c->cells.size());
  return 0;
}

int GetNumTableColumns(int panel, int control, int* count) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  if (!count) return SetError(UIEValueInvalid, "no place for the value");
  *count = static_cast<int>(c->columns.size());
  return 0;
}

// NaN is refused; infinities are stored as given.
int SetTableCellVal(int panel, int control, Point cell, double value) {
  if (std::isnan(value)) return SetError(UIEValueInvalid, "value is not a number");
  return SetCellNumber(panel, control, cell, value);
}
// The int overload goes straight to SetCellNumber, since an int cannot be NaN.
int SetTableCellVal(int panel, int control, Point cell, int value) {
  return SetCellNumber(panel, control, cell, value);
}
// Text written to a numeric cell must parse as a finite number, or the cell is left unchanged. A
// string cell takes the text as it is.
int SetTableCellVal(int panel, int control, Point cell, const char* value) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  std::size_t row, col;
  if (int r = CellRef(*c, cell, &row, &col); r < 0) return r;
  if (!value) return SetError(UIEValueInvalid, "no text given");
  TableCell& tc = c->cells[row][col];
  std::string text = ToUtf8(value);
  if (tc.type == VAL_CELL_NUMERIC) {
    double v;
    if (!ParseDouble(text, &v))
      return SetError(UIEValueInvalid, "\"" + text + "\" is not a number for a numeric cell");
    tc.number = v;
  } else {
    tc.text = text;
  }
  ShowCell(*c, row, col);
  return 0;
}

// A string cell can still be read as a number if its text parses: "2.50" gives 2.5, while "abc" is
// an error.
int GetTableCellVal(int panel, int control, Point cell, double* value) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  std::size_t row, col;
  if (int r = CellRef(*c, cell, &row, &col); r < 0) return r;
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  const TableCell& tc = c->cells[row][col];
  if (tc.type == VAL_CELL_NUMERIC) {
    *value = tc.number;
    return 0;
  }
  if (!ParseDouble(tc.text, value)) return SetError(UIEValueInvalid, "the cell holds a text");
  return 0;
}

// Reading as text gives what the cell shows: its text, or its number at the column's precision.
int GetTableCellVal(int panel, int control, Point cell, std::string* value) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  std::size_t row, col;
  if (int r = CellRef(*c, cell, &row, &col); r < 0) return r;
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  *value = CellText(*c, col, c->cells[row][col]);
  return 0;
}

int SetTableCellAttribute(int panel, int control, Point cell, int attribute, int value) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  std::size_t row, col;
  if (int r = CellRef(*c, cell, &row, &col); r < 0) return r;
  TableCell& tc = c->cells[row][col];
  switch (attribute) {
    // ATTR_CTRL_VAL sets the number, and string cells get the text conversion done by
    // SetCellNumber.
    case ATTR_CTRL_VAL: return SetCellNumber(panel, control, cell, value);
    case ATTR_CELL_TYPE:
      if (value != VAL_CELL_NUMERIC && value != VAL_CELL_STRING)
        return SetError(UIEValueInvalid, "bad cell type");
      // Changing the type converts the content. Numeric to string keeps the shown text. String to
      // numeric parses the text, or uses 0 if it does not parse: "12.5" becomes 12.5 and "n/a"
      // becomes 0.
      if (tc.type != value) {
        if (value == VAL_CELL_STRING) {
          tc.text = CellText(*c, col, tc);
        } else {
          double v = 0;
          tc.number = ParseDouble(tc.text, &v) ? v : 0.0;
        }
        tc.type = value;
      }
      ShowCell(*c, row, col);
      return 0;
    case ATTR_TEXT_COLOR:
    case ATTR_TEXT_BGCOLOR:
      // -1 returns the cell to the table's default colour.
      if (value < -1 || value > 0xFFFFFF) return SetError(UIEValueInvalid, "bad colour");
      (attribute == ATTR_TEXT_COLOR ? tc.textColor : tc.bgColor) = value;
      ShowCell(*c, row, col);
      return 0;
    default:
      return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                               " is not a cell attribute");
  }
}

// ATTR_CTRL_VAL takes the double as it is. Other attributes need a whole number and go to the int
// overload.
int SetTableCellAttribute(int panel, int control, Point cell, int attribute, double value) {
  if (attribute == ATTR_CTRL_VAL) return SetTableCellVal(panel, control, cell, value);
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) <= 2147483647.0)
    return SetTableCellAttribute(panel, control, cell, attribute, static_cast<int>(value));
  return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                           " does not take a fraction");
}

// Only ATTR_CTRL_VAL takes text for a cell. The control is still checked first, so a wrong handle
// reports that error instead.
int SetTableCellAttribute(int panel, int control, Point cell, int attribute, const char* value) {
  if (attribute == ATTR_CTRL_VAL) return SetTableCellVal(panel, control, cell, value);
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                           " does not take a text for a cell");
}

namespace {
// Columns are 1-based, from 1 to the column count.
int ColumnRef(const Control& c, int column) {
  if (column < 1 || static_cast<std::size_t>(column) > c.columns.size())
    return SetError(UIEIndexOutOfRange, "column " + std::to_string(column) + " is outside the table");
  return 0;
}
}  // namespace

int SetTableColumnAttribute(int panel, int control, int column, int attribute, int value) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  if (int r = ColumnRef(*c, column); r < 0) return r;
  TableColumn& col = c->columns[column - 1];
  switch (attribute) {
    case ATTR_COLUMN_WIDTH:
      // Width in pixels, 0..10000, applied through ShowHeaders.
      if (value < 0 || value > 10000) return SetError(UIEValueInvalid, "bad column width");
      col.width = value;
      ShowHeaders(*c);
      return 0;
    case ATTR_CELL_TYPE:
      if (value != VAL_CELL_NUMERIC && value != VAL_CELL_STRING)
        return SetError(UIEValueInvalid, "bad cell type");
      // Changing a column's type converts every cell in it, one 1-based row at a time, through the
      // cell-type attribute. Rows inserted later without a type follow the column type.
      col.type = value;
      for (std::size_t i = 0; i < c->cells.size(); ++i)
        SetTableCellAttribute(panel, control, MakePoint(column, static_cast<int>(i) + 1),
                              ATTR_CELL_TYPE, value);
      return 0;
    case ATTR_PRECISION:
      if (value < 0 || value > 15) return SetError(UIEValueInvalid, "precision out of range");
      // A column precision overrides the control's for that column's numeric cells; the whole
      // table is redrawn.
      col.precision = value;
      ShowTable(*c);
      return 0;
    default:
      return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                               " is not a column attribute taking a number");
  }
}

int SetTableColumnAttribute(int panel, int control, int column, int attribute, const char* value) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  if (int r = ColumnRef(*c, column); r < 0) return r;
  if (attribute != ATTR_LABEL_TEXT)
    return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                             " is not a column attribute taking a text");
  c->columns[column - 1].label = ToUtf8(value);
  ShowHeaders(*c);
  return 0;
}

int GetTableColumnAttribute(int panel, int control, int column, int attribute, int* value) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  if (int r = ColumnRef(*c, column); r < 0) return r;
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  const TableColumn& col = c->columns[column - 1];
  switch (attribute) {
    case ATTR_COLUMN_WIDTH: *value = col.width; return 0;
    case ATTR_CELL_TYPE: *value = col.type; return 0;
    // A column without its own precision reports the control's.
    case ATTR_PRECISION: *value = col.precision >= 0 ? col.precision : c->precision; return 0;
    default:
      return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                               " is not a column attribute giving a number");
  }
}

int GetTableColumnAttribute(int panel, int control, int column, int attribute, std::string* value) {
  std::shared_ptr<Control> c;
  if (int r = TableControl(panel, control, &c); r < 0) return r;
  if (int r = ColumnRef(*c, column); r < 0) return r;
  if (!value) return SetError(UIEValueInvalid, "no place for the value");
  if (attribute != ATTR_LABEL_TEXT)
    return SetError(UIEAttributeInvalid, "attribute " + std::to_string(attribute) +
                                             " is not a column attribute giving a text");
  *value = c->columns[column - 1].label;
  return 0;
}

// ---- graphs -------------------------------------------------------------------------------

namespace {
int GraphControl(int panel, int control, std::shared_ptr<Control>* out) {
  auto c = FindControl(panel, control);
  if (!c) return CtrlError(panel, control);
  if (c->kind != CTRL_GRAPH) return KindError(*c, "graph operations");
  *out = c;
  return 0;
}
// Adds one plot. The y values are copied into the graph as doubles, the colour is kept to 24 bits,
// and the plot takes the next handle from the graph's counter; that handle is returned. Counts
// from 1 to 1000000 are accepted. The chart is redrawn by the zero-time rebuild, or sooner by
// FlushGraphs or RefreshGraph.
template <typename T>
int PlotValues(int panel, int control, const T* y, int count, int plotStyle, int color) {
  std::shared_ptr<Control> c;
  if (int r = GraphControl(panel, control, &c); r < 0) return r;
  if (!y || count < 1 || count > 1000000) return SetError(UIEValueInvalid, "no points to plot");
  Plot p;
  p.handle = c->nextPlot++;
  p.style = plotStyle;
  p.color = color & 0xFFFFFF;
  p.y.assign(y, y + count);
  c->plots.push_back(std::move(p));
  ScheduleRebuild(*c);
  return c->plots.back().handle;
}
}  // namespace

int PlotY(int panel, int control, const float* y, int count, int plotStyle, int color) {
  return PlotValues(panel, control, y, count, plotStyle, color);
}
int PlotY(int panel, int control, const double* y, int count, int plotStyle, int color) {
  return PlotValues(panel, control, y, count, plotStyle, color);
}

// Handle -1 removes every plot. The chart is rebuilt only when refresh is VAL_IMMEDIATE_DRAW;
// otherwise it keeps showing the removed plots until a plot is added or RefreshGraph is called.
int DeleteGraphPlot(int panel, int control, int plotHandle, int refresh) {
  std::shared_ptr<Control> c;
  if (int r = GraphControl(panel, control, &c); r < 0) return r;
  if (plotHandle == -1) {
    c->plots.clear();
  } else {
    auto it = std::find_if(c->plots.begin(), c->plots.end(),
                           [&](const Plot& p) { return p.handle == plotHandle; });
    if (it == c->plots.end())
      return SetError(UIEHandleInvalid, "no plot " + std::to_string(plotHandle));
    c->plots.erase(it);
  }
  if (refresh == VAL_IMMEDIATE_DRAW) ScheduleRebuild(*c);
  return 0;
}

// Rebuilds at once, whether or not a rebuild is pending, and clears the pending flag so a queued
// rebuild does nothing.
int RefreshGraph(int panel, int control) {
  std::shared_ptr<Control> c;
  if (int r = GraphControl(panel, control, &c); r < 0) return r;
  RebuildChart(*c);
  return 0;
}

