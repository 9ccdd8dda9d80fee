// Standard popups, with the scripted answers and the record the test seam reads.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/ui_internal.h"

namespace uiimpl {
namespace {

// Shared state behind every popup: what was shown, what the tests queued as answers, and whether
// unanswered popups close by themselves.
struct PopupState {
  // One entry per popup, added before its answer is taken. Only ClearPopups or ResetPopupScript
  // empties it.
  std::vector<seam::PopupRecord> records;
  // Answers are used first in, first out. Each popup shown uses the front one, whatever kind of
  // popup it was queued for.
  std::deque<seam::Answer> answers;
  int autoAnswer = -1;  // -1: not decided yet
};

// The state is created on first use and never deleted, so it is not torn down at program exit.
PopupState& P() {
  static PopupState* s = new PopupState;
  return *s;
}

// Script means an answer was taken from the queue. Auto means no one is asked and each popup
// returns its cancel-like value. Person means the real dialog is run.
enum class Source { Script, Auto, Person };

// Where the answer of the popup just shown comes from.
Source Take(seam::Answer* answer) {
  PopupState& s = P();
  // A queued answer wins even when auto-answering is on. Only with an empty queue is the offscreen
  // check made. For Auto and Person, *answer is left as the caller built it.
  if (!s.answers.empty()) {
    *answer = s.answers.front();
    s.answers.pop_front();
    return Source::Script;
  }
  return AutoAnswerOn() ? Source::Auto : Source::Person;
}

void CopyBounded(const std::string& s, char* out, std::size_t size) {
  // The result is cut to size-1 bytes, then moved back past UTF-8 continuation bytes so no
  // character is split. For example, "aé" is 'a', 0xC3, 0xA9; with size 3, n starts at 2, s[2] is
  // a continuation byte, so n becomes 1 and only "a" is copied. The n < s.size() test skips the
  // walk when the whole string fits. Callers must pass size of at least 1.
  std::size_t n = std::min(s.size(), size - 1);
  while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

}  // namespace

// The record holds the UTF-8 title and text that the test seam reads back through Popups.
void RecordPopup(seam::PopupKind kind, const std::string& title, const std::string& text) {
  P().records.push_back(seam::PopupRecord{kind, title, text});
}

bool AutoAnswerOn() {
  PopupState& s = P();
  // The answer is worked out once and cached. SetAutoAnswer overrides it, and ResetPopupScript
  // sets it back to undecided.
  if (s.autoAnswer < 0) {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    bool offscreen = qpa && std::strcmp(qpa, "offscreen") == 0;
    // The environment variable can be read before any application object exists. The platform name
    // is only asked for once one does.
    if (!offscreen && QGuiApplication::instance())
      offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    s.autoAnswer = offscreen ? 1 : 0;
  }
  return s.autoAnswer == 1;
}

}  // namespace uiimpl

using namespace uiimpl;

int MessagePopup(const char* title, const char* message) {
  EnsureApp();
  std::string t = ToUtf8(title), m = ToUtf8(message);
  RecordPopup(seam::PopupKind::Message, t, m);
  seam::Answer a;
  // A scripted answer is used up here but its content is ignored. The message box only runs for a
  // person, and the result is 0 in every case.
  if (Take(&a) == Source::Person) {
    QMessageBox box(QMessageBox::Information, Q(t), Q(m), QMessageBox::Ok);
    box.exec();
  }
  return 0;
}

int ConfirmPopup(const char* title, const char* message) {
  EnsureApp();
  std::string t = ToUtf8(title), m = ToUtf8(message);
  RecordPopup(seam::PopupKind::Confirm, t, m);
  seam::Answer a;
  switch (Take(&a)) {
    case Source::Script: return a.code != 0 ? 1 : 0;
    // Auto-answering counts as "No", the same as the dialog's default button.
    case Source::Auto: return 0;
    case Source::Person: break;
  }
  QMessageBox box(QMessageBox::Question, Q(t), Q(m), QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes ? 1 : 0;
}

int GenericMessagePopup(const char* title, const char* message, const char* button1,
                        const char* button2, const char* button3) {
  EnsureApp();
  std::string t = ToUtf8(title), m = ToUtf8(message);
  RecordPopup(seam::PopupKind::Generic, t, m);
  seam::Answer a;
  switch (Take(&a)) {
    // A scripted code is returned unchanged, so a script can return numbers no button would give.
    case Source::Script: return a.code;
    case Source::Auto: return 1;
    case Source::Person: break;
  }
  QMessageBox box(QMessageBox::NoIcon, Q(t), Q(m));
  const char* names[3] = {button1, button2, button3};
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  for (int i = 0; i < 3; ++i) {
    // Null or empty names are skipped, but each button keeps its position number. With button1
    // empty and button2 "Yes", pressing "Yes" returns 2.
    if (!names[i] || !*names[i]) continue;
    QString text = Q(ToUtf8(names[i]));
    // The '&' is doubled so Qt shows it as a literal character instead of taking it as a shortcut
    // marker.
    text.replace('&', "&&");
    buttons.emplace_back(box.addButton(text, QMessageBox::AcceptRole), i + 1);
  }
  // With no named buttons, a single Ok button is shown that stands for 1.
  if (buttons.empty()) buttons.emplace_back(box.addButton(QMessageBox::Ok), 1);
  box.exec();
  // The pressed button is found by comparing clickedButton with the buttons added. If it matches
  // none of them, 1 is returned.
  for (const auto& [b, n] : buttons)
    if (box.clickedButton() == b) return n;
  return 1;
}

int PromptPopup(const char* title, const char* message, char* response, std::size_t size) {
  EnsureApp();
  // This is checked before recording, so a call with nowhere to write leaves no popup record. The
  // value SetError gives back is returned.
  if (!response || size == 0) return SetError(UIEValueInvalid, "no place for the answer");
  std::string t = ToUtf8(title), m = ToUtf8(message);
  RecordPopup(seam::PopupKind::Prompt, t, m);
  seam::Answer a;
  switch (Take(&a)) {
    case Source::Script:
      // Any nonzero code counts as a cancel and leaves response untouched. QueuePrompt uses -1 for
      // this.
      if (a.code != 0) return -1;
      CopyBounded(a.text, response, size);
      return 0;
    // Auto-answering acts as a cancel.
    case Source::Auto: return -1;
    case Source::Person: break;
  }
  QInputDialog dlg;
  dlg.setWindowTitle(Q(t));
  dlg.setLabelText(Q(m));
  dlg.setInputMode(QInputDialog::TextInput);
  // The input's length limit counts characters while size counts bytes, so CopyBounded still trims
  // the UTF-8 result afterwards. The limit is capped at 32767.
  if (auto* edit = dlg.findChild<QLineEdit*>())
    edit->setMaxLength(static_cast<int>(std::min<std::size_t>(size - 1, 32767)));
  if (dlg.exec() != QDialog::Accepted) return -1;
  CopyBounded(U(dlg.textValue()), response, size);
  return 0;
}

// This popup returns 1 for an accepted number and 0 otherwise, unlike PromptPopup's 0 and -1. On
// failure *value keeps its old contents.
int PasswordPromptPopup(const char* title, const char* message, int* value) {
  EnsureApp();
  if (!value) return SetError(UIEValueInvalid, "no place for the answer");
  std::string t = ToUtf8(title), m = ToUtf8(message);
  RecordPopup(seam::PopupKind::Password, t, m);
  seam::Answer a;
  switch (Take(&a)) {
    case Source::Script:
      // QueuePassword marks acceptance with code 1. Any other code counts as a cancel.
      if (a.code != 1) return 0;
      *value = a.number;
      return 1;
    case Source::Auto: return 0;
    case Source::Person: break;
  }
  QDialog dlg;
  dlg.setWindowTitle(Q(t));
  auto* layout = new QVBoxLayout(&dlg);
  auto* label = new QLabel(Q(m), &dlg);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  auto* edit = new QLineEdit(&dlg);
  edit->setEchoMode(QLineEdit::Password);
  // Only digits from 0 to INT_MAX can be typed. Empty text can still be accepted, and toInt then
  // fails, giving 0.
  edit->setValidator(new QIntValidator(0, INT_MAX, edit));
  layout->addWidget(edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  layout->addWidget(buttons);
  if (dlg.exec() != QDialog::Accepted) return 0;
  bool ok = false;
  int v = edit->text().toInt(&ok);
  // The number is written only after both acceptance and a successful parse.
  if (!ok) return 0;
  *value = v;
  return 1;
}

// ---- seam: answers and records ---------------------------------------------------------

namespace seam {

// Queued answers wait until popups take them, in order, and ResetPopupScript drops any left over.
void QueueAnswer(Answer answer) { P().answers.push_back(std::move(answer)); }

void QueueConfirm(bool yes) {
  Answer a;
  a.code = yes ? 1 : 0;
  QueueAnswer(a);
}

// The codes match PromptPopup's test: 0 accepts the text and -1 cancels.
void QueuePrompt(const std::string& text, bool ok) {
  Answer a;
  a.code = ok ? 0 : -1;
  a.text = text;
  QueueAnswer(a);
}

// The codes match PasswordPromptPopup's test: 1 accepts the number and 0 cancels.
void QueuePassword(int number, bool ok) {
  Answer a;
  a.code = ok ? 1 : 0;
  a.number = number;
  QueueAnswer(a);
}

// This sets the cached decision directly, so the environment check in AutoAnswerOn is skipped
// until ResetPopupScript.
void SetAutoAnswer(bool on) { P().autoAnswer = on ? 1 : 0; }

// This returns a copy, so later popups do not change a list a test already holds.
std::vector<PopupRecord> Popups() { return P().records; }
void ClearPopups() { P().records.clear(); }
// Counts queued answers that no popup has taken yet.
int PendingAnswers() { return static_cast<int>(P().answers.size()); }

}  // namespace seam

namespace uiimpl {
// Drops queued answers and records and makes AutoAnswerOn read the environment again on its next
// call.
void ResetPopupScript() {
  P().answers.clear();
  P().records.clear();
  P().autoAnswer = -1;
}
}  // namespace uiimpl
