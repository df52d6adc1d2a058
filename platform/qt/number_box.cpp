#include "platform/qt/number_box.h"

#include "platform/core/message_sink.h"
#include "platform/qt/keyboard_hook.h"
#include "platform/qt/picture_host.h"
#include "platform/qt/qt_text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace plat {

namespace {

// Every number box of the program, in the order they were made.
std::vector<NumberBox*>& AllBoxes() {
  static std::vector<NumberBox*> boxes;
  return boxes;
}

// Where an input aimed at a widget goes: the number box it is aimed at, when there is one (a
// click into its text, a notch over it, a key typed into it), and the window it belongs to.
struct Aim {
  const NumberBox* box = nullptr;
  QWidget* window = nullptr;
};

Aim AimOf(QWidget* target) {
  Aim aim;
  for (QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (!aim.box) aim.box = qobject_cast<const NumberBox*>(w);
    if (w->isWindow()) aim.window = w;
  }
  return aim;
}

// A popup (an open list, a menu) opens on a road that passed the door already (the press or key
// that opened it), the box's own menu on the box's own: what is done in it goes on that road.
bool InPopup(const QWidget* w) { return w->window()->windowType() == Qt::Popup; }

// A text whose every edit acts at once (the melody panel's lyric, stored in the song as typed).
bool ActsAsTyped(const QWidget* w) { return w->property(kActsAsTyped).toBool(); }

// A text the user types into, a lyric or a name: its keys are its own text.
bool IsText(const QWidget* w) {
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  if (const auto* rich = qobject_cast<const QTextEdit*>(w)) return !rich->isReadOnly();
  return false;
}

// A text of several lines (or its page), where Enter starts a line.
bool IsLines(const QWidget* w) {
  for (int up = 0; w && up < 2; ++up, w = w->parentWidget()) {
    if (qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)) return true;
  }
  return false;
}

// Whether a key pressed on the focused widget can act on what the program holds, and so passes
// the door before it acts: Enter anywhere but in a text of several lines (a dialog's OK, the
// window's play, the melody panel's next note), and, in a control that holds a value (a list, a
// drop-down and its open list, a box, a button, a slider or scroll bar), every key but these:
// Tab and Shift+Tab only move the focus, Escape gives back or cancels and reads nothing, the
// modifiers and the input method's keys do nothing by themselves. Keys typed into a text are that
// text's own, but in a text that acts as it is typed (the melody panel's lyric), where they are
// as a list's; the window's own keys pass the door where they act (its Ctrl commands, its Enter,
// the notes of the PC keys).
bool KeyActs(const QWidget* target, const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Meta: case Qt::Key_Alt:
    case Qt::Key_AltGr: case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock:
    case Qt::Key_Super_L: case Qt::Key_Super_R: case Qt::Key_Hyper_L: case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch: case Qt::Key_Multi_key:
    case Qt::Key_Kanji: case Qt::Key_Muhenkan: case Qt::Key_Henkan: case Qt::Key_Romaji:
    case Qt::Key_Hiragana: case Qt::Key_Katakana: case Qt::Key_Hiragana_Katakana:
    case Qt::Key_Zenkaku: case Qt::Key_Hankaku: case Qt::Key_Zenkaku_Hankaku:
    case Qt::Key_Touroku: case Qt::Key_Massyo: case Qt::Key_Kana_Lock: case Qt::Key_Kana_Shift:
    case Qt::Key_Eisu_Shift: case Qt::Key_Eisu_toggle:
    case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Escape:
      return false;
    case Qt::Key_Return: case Qt::Key_Enter:
      return !IsLines(target);
    default:
      break;
  }
  if (IsText(target)) return ActsAsTyped(target);
  for (const QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
        qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractButton*>(w) ||
        qobject_cast<const QAbstractSlider*>(w)) {
      return true;
    }
  }
  return false;
}

// The door of the user's own input, one filter of the application: a press, double-click, wheel
// notch or key that acts ends the typing pending in the number boxes before its control sees it,
// as a click elsewhere does, and a number a box refuses stops it. This is the road of every
// control that acts without taking the focus from the box: the wheel over a list or a box, the
// scroll bars, a click in another window (where the box keeps its window's focus), a key in
// another window reached without a click (a window switch of the desktop), a control's menu asked
// for. The box aimed at keeps its own typing (a click into its text, its wheel step, its keys, its
// menu); a skin button, the score and the tables pass the door themselves as they are pressed
// (PictureHost, which knows the buttons that leave the typing).
class InputDoor : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyRelease) lastKey_ = nullptr;
    if (!watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    switch (type) {
      case QEvent::InputMethod: return CommitStopped(target, event);
      case QEvent::ContextMenu: return MenuStopped(target, event);
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        break;
      default:
        return false;
    }
    // Only where the input first arrives: a press the control does not take climbs to its parents
    // as the program's own event, and a key climbs as the same event; neither passes a second time.
    if (!event->spontaneous()) return false;
    if (type == QEvent::MouseButtonPress) pressRefused_ = false;
    if (InPopup(target)) return false;
    if (type == QEvent::KeyPress) {
      const auto* press = static_cast<const QKeyEvent*>(event);
      const bool passedUp = event == lastKey_ && press->timestamp() == lastTime_ &&
                            press->key() == lastCode_ && lastTarget_ && target != lastTarget_ &&
                            target->isAncestorOf(lastTarget_);
      lastKey_ = event;
      lastTime_ = press->timestamp();
      lastCode_ = press->key();
      lastTarget_ = target;
      if (passedUp || !KeyActs(target, *press)) return false;
    } else if (type != QEvent::Wheel) {
      for (QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (qobject_cast<PictureHost*>(w)) return false;
      }
    }
    if (NumberBox::TakeTypingBefore(target)) return false;
    if (type == QEvent::MouseButtonPress) pressRefused_ = true;
    event->accept();
    return true;
  }

 private:
  // An input method's commit into a text that acts as it is typed passes the door as its keys do
  // (an input method's keys reach the text as its commits, never as key presses).
  static bool CommitStopped(QWidget* target, QEvent* event) {
    if (!ActsAsTyped(target)) return false;
    const auto* commit = static_cast<const QInputMethodEvent*>(event);
    if (commit->commitString().isEmpty() && commit->replacementLength() == 0) return false;
    if (NumberBox::TakeTypingBefore(target)) return false;
    event->accept();
    return true;
  }

  // A control's menu asked for with the mouse comes with its right press: it opens where the
  // press passed the door, and not where the press was refused. One asked for with the keys (the
  // menu key) passes the door as a key does.
  bool MenuStopped(QWidget* target, QEvent* event) {
    if (!event->spontaneous()) return false;
    if (static_cast<const QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
      const bool refused = pressRefused_;
      pressRefused_ = false;
      if (!refused) return false;
    } else if (InPopup(target) || NumberBox::TakeTypingBefore(target)) {
      return false;
    }
    event->accept();
    return true;
  }

  // The last key press seen and the widget it was seen on.
  const QEvent* lastKey_ = nullptr;
  quint64 lastTime_ = 0;
  int lastCode_ = 0;
  QPointer<QWidget> lastTarget_;
  bool pressRefused_ = false;  // the last press was refused: its menu does not open
};

// The door is put in front of the application once, with its first number box.
void PlaceInputDoor() {
  static QPointer<InputDoor> door;
  if (door || !qApp) return;
  door = new InputDoor(qApp);
  qApp->installEventFilter(door);
}

// Full-width digits and signs (an input method's, or pasted) as the plain ones, one character
// for one: the cursor stays where it was.
void NarrowDigits(QString& text) {
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u >= 0xFF10 && u <= 0xFF19) {
      c = QChar(static_cast<char16_t>(u - 0xFF10 + '0'));
    } else if (u == 0xFF0B) {
      c = QLatin1Char('+');
    } else if (u == 0xFF0D || u == 0x2212) {
      c = QLatin1Char('-');
    }
  }
}

}  // namespace

NumberBox::NumberBox(QWidget* parent) : QSpinBox(parent) {
  AllBoxes().push_back(this);
  PlaceInputDoor();
}

NumberBox::~NumberBox() {
  std::vector<NumberBox*>& boxes = AllBoxes();
  boxes.erase(std::remove(boxes.begin(), boxes.end(), this), boxes.end());
}

std::string NumberBox::RangeMessage() const {
  const std::string range =
      std::to_string(minimum()) + "から" + std::to_string(maximum()) + "までの数を入力してください。";
  // While a number past an end is shown, the value is still the one from before the typing.
  return (caption_.empty() ? range : caption_ + "には" + range) + "\nEscキーを押すと元の値(" +
         std::to_string(value()) + ")に戻ります。ほかは何も変わっていません。";
}

bool NumberBox::HoldsNumberOutOfRange() const {
  bool ok = false;
  const qlonglong number = cleanText().toLongLong(&ok);
  return ok && (number < minimum() || number > maximum());
}

bool NumberBox::HoldsNoNumber() const {
  const QString text = cleanText();
  return text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+");
}

bool NumberBox::TypingPending() const { return cleanText() != textFromValue(value()); }

void NumberBox::Refuse() {
  refuseQueued_ = false;
  refused_ = true;
  selectAll();
  {
    // Keys typed into the box are the user's, not notes: the hook is out while the box is read.
    const KeyboardHookPause pause(true);
    ShowBox(BoxKind::Message, RangeMessage());
  }
  if (!isVisible()) return;
  // The box's window comes forward with the box focused, whichever window the road began in: the
  // Escape the refusal names reaches the box.
  QWidget* top = window();
  if (QApplication::activeWindow() != top) {
    top->raise();
    top->activateWindow();
  }
  setFocus(Qt::OtherFocusReason);
  selectAll();
}

bool NumberBox::TakeTyping(PastAnEnd pastAnEnd) {
  if (!TypingPending()) return true;
  if (HoldsNumberOutOfRange() && pastAnEnd == PastAnEnd::kRefuse) {
    Refuse();
    return false;
  }
  if (HoldsNumberOutOfRange() || HoldsNoNumber()) {
    GiveBack();
    return true;
  }
  typing_ = false;
  interpretText();
  // A number written otherwise than the box writes it ("007") shows as the box writes it.
  if (TypingPending()) setValue(value());
  return true;
}

bool NumberBox::TakeAllTyping(QWidget* window, PastAnEnd pastAnEnd, const NumberBox* except) {
  // A box's valueChanged may close a dialog or make controls anew: each box is looked at only
  // while it is there.
  std::vector<QPointer<NumberBox>> boxes;
  if (auto* focused = qobject_cast<NumberBox*>(QApplication::focusWidget())) {
    boxes.emplace_back(focused);
  }
  for (NumberBox* box : AllBoxes()) boxes.emplace_back(box);
  for (const QPointer<NumberBox>& box : boxes) {
    if (!box || box == except || !box->isVisible() || !box->isEnabled()) continue;
    if (window && window != box && !window->isAncestorOf(box)) continue;
    if (!box->TakeTyping(pastAnEnd)) return false;
  }
  return true;
}

bool NumberBox::TakeTypingBefore(QWidget* target) {
  const Aim aim = AimOf(target);
  // A modal window (a box the program shows, a question, a dialog) takes every input while it is
  // up, and the user can mend nothing outside it: what waits in the other windows waits on, and
  // its own buttons answer it whatever waits there (the refusal's OK too).
  QWidget* within = aim.window && aim.window->isModal() ? aim.window : nullptr;
  return TakeAllTyping(within, PastAnEnd::kRefuse, aim.box);
}

QValidator::State NumberBox::validate(QString& text, int& pos) const {
  NarrowDigits(text);
  const QValidator::State state = QSpinBox::validate(text, pos);
  if (state != QValidator::Invalid) return state;
  // A number past an end stays as typed, to be refused whole when the typing ends ("-1" in a box
  // of 0-127 too, never taken as 1), and so does a sign alone. Nine digits are more than any box
  // takes.
  static const QRegularExpression kNumber(QStringLiteral("^[+-]?[0-9]{0,9}$"));
  QString body = text;
  if (body.startsWith(prefix())) body.remove(0, prefix().size());
  if (body.endsWith(suffix())) body.chop(suffix().size());
  body = body.trimmed();
  return kNumber.match(body).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
}

bool NumberBox::event(QEvent* event) {
  // Tab and Shift+Tab move the focus before the box sees them as keys: a number outside the
  // range keeps it here.
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && HoldsNumberOutOfRange()) {
      Refuse();
      event->accept();
      return true;
    }
  }
  return QSpinBox::event(event);
}

void NumberBox::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (HoldsNumberOutOfRange()) {
      // Refused here: the Enter goes no further (a dialog does not take it as its OK, the window
      // does not play).
      Refuse();
      event->accept();
      return;
    }
    if (HoldsNoNumber()) {
      // Nothing to take: the box shows its value again, and the Enter goes no further either.
      GiveBack();
      event->accept();
      return;
    }
    typing_ = false;
    QSpinBox::keyPressEvent(event);
    return;
  }
  if (key == Qt::Key_Escape && (HoldsNumberOutOfRange() || HoldsNoNumber())) {
    // The way out of a refused text: the value from before the typing, and the dialog stays.
    GiveBack();
    event->accept();
    return;
  }
  BeforeEdit();
  QSpinBox::keyPressEvent(event);
  AfterEdit();
}

void NumberBox::inputMethodEvent(QInputMethodEvent* event) {
  BeforeEdit();
  QSpinBox::inputMethodEvent(event);
  AfterEdit();
}

void NumberBox::focusInEvent(QFocusEvent* event) {
  QSpinBox::focusInEvent(event);
  // Back in a box whose number was refused and not edited since (its window brought forward by
  // the refusal, or the user's keys or window switch), the text is selected for mending, as the
  // refusal left it; a click into the text puts the cursor where it was clicked. A number past an
  // end not refused yet ("15" on the way to "150") is as the user left it, cursor and selection.
  if (event->reason() != Qt::MouseFocusReason && refused_ && HoldsNumberOutOfRange()) selectAll();
}

void NumberBox::focusOutEvent(QFocusEvent* event) {
  // The user moves on inside the program with a click on another control, Tab or Shift+Tab, or a
  // control's key: the typing ends. The focus that goes to a popup (the box's own menu), to
  // another window (of the program or the desktop, the window manager's menu) or away on the
  // program's own move leaves the text waiting as it is.
  const Qt::FocusReason reason = event->reason();
  const bool movedOn = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
                       reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
  if (!TypingPending() || (movedOn && !HoldsNumberOutOfRange())) {
    const bool noNumber = HoldsNoNumber();
    typing_ = false;
    QSpinBox::focusOutEvent(event);
    if (noNumber) GiveBack();
    return;
  }
  // The text stays as typed: the edit learns of the focus loss, nothing is interpreted.
  lineEdit()->event(event);
  // The spin box's own focusOutEvent would interpret the text (and end the editing): passed over.
  QWidget::focusOutEvent(event);  // NOLINT(bugprone-parent-virtual-call)
  if (!movedOn || !HoldsNumberOutOfRange()) return;
  // The user went elsewhere with a number past an end: told at once, and brought back. A click
  // has usually refused it already at the input door: it is not said twice.
  refuseQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // A box that went grey or away meanwhile cannot be mended: it is not asked to be.
    if (refuseQueued_ && isVisible() && isEnabled() && window()->isVisible() &&
        HoldsNumberOutOfRange()) {
      Refuse();
    }
    refuseQueued_ = false;
  });
}

void NumberBox::hideEvent(QHideEvent* event) {
  // The window minimised (the desktop hides it, and shows it again) leaves the typing waiting; a
  // box that goes with its window's close takes it as a plain spin box does.
  if (event->spontaneous() && TypingPending()) {
    QWidget::hideEvent(event);  // NOLINT(bugprone-parent-virtual-call)
    return;
  }
  QSpinBox::hideEvent(event);
}

void NumberBox::showEvent(QShowEvent* event) {
  // Shown again from the minimised window, the text is the one the user left; a spin box would
  // write its value over it.
  if (event->spontaneous() && TypingPending()) {
    QWidget::showEvent(event);  // NOLINT(bugprone-parent-virtual-call)
    return;
  }
  QSpinBox::showEvent(event);
}

void NumberBox::contextMenuEvent(QContextMenuEvent* event) {
  // The box's own menu: its items act on the box's text as its own keys do (the input door leaves
  // them to the box), each with a letter of its own. A key stands beside an item only where it is
  // the box's: the window takes some Ctrl keys as its commands (Ctrl+Z, Ctrl+A), and while the PC
  // keys are notes the keys are the hook's.
  QLineEdit* edit = lineEdit();
  const bool writable = !isReadOnly();
  const bool selected = edit->hasSelectedText();
  struct Item {
    const char* text;  // CP932
    QKeySequence key;  // none: no key does it
    bool enabled;
    bool edits;  // changes the text
    std::function<void()> act;
  };
  const std::vector<Item> items = {
      {"元に戻す(&U)", QKeySequence(Qt::CTRL | Qt::Key_Z), writable && edit->isUndoAvailable(), true,
       [edit] { edit->undo(); }},
      {"やり直す(&R)", QKeySequence(Qt::CTRL | Qt::Key_Y), writable && edit->isRedoAvailable(), true,
       [edit] { edit->redo(); }},
      {nullptr, {}, false, false, nullptr},
      {"切り取り(&T)", QKeySequence(Qt::CTRL | Qt::Key_X), writable && selected, true,
       [edit] { edit->cut(); }},
      {"コピー(&C)", QKeySequence(Qt::CTRL | Qt::Key_C), selected, false, [edit] { edit->copy(); }},
      {"貼り付け(&P)", QKeySequence(Qt::CTRL | Qt::Key_V),
       writable && !QApplication::clipboard()->text().isEmpty(), true, [edit] { edit->paste(); }},
      {"削除(&D)", QKeySequence(Qt::Key_Delete), writable && selected, true,
       [edit] { edit->del(); }},
      {nullptr, {}, false, false, nullptr},
      {"すべて選択(&A)", QKeySequence(Qt::CTRL | Qt::Key_A), !edit->text().isEmpty(), false,
       [this] { selectAll(); }},
      {nullptr, {}, false, false, nullptr},
      {"上へ(&S)", {}, writable && stepEnabled().testFlag(StepUpEnabled), false,
       [this] { stepBy(1); }},
      {"下へ(&N)", {}, writable && stepEnabled().testFlag(StepDownEnabled), false,
       [this] { stepBy(-1); }},
  };
  QMenu menu(this);
  std::vector<std::pair<QAction*, const Item*>> actions;
  for (const Item& item : items) {
    if (!item.text) {
      menu.addSeparator();
      continue;
    }
    QString text = ToQString(item.text);
    if (!item.key.isEmpty() && KeyIsOwn(item.key)) {
      text += QLatin1Char('\t') + item.key.toString(QKeySequence::NativeText);
    }
    QAction* action = menu.addAction(text);
    action->setEnabled(item.enabled);
    actions.emplace_back(action, &item);
  }
  const QPoint at = event->reason() == QContextMenuEvent::Mouse
                        ? event->globalPos()
                        : mapToGlobal(QPoint(width() / 2, height() / 2));
  const QPointer<NumberBox> alive(this);
  const QAction* chosen = menu.exec(at);
  event->accept();
  if (!alive || !chosen) return;
  for (const auto& [action, item] : actions) {
    if (action != chosen) continue;
    if (item->edits) BeforeEdit();
    item->act();
    if (item->edits) AfterEdit();
  }
}

bool NumberBox::KeyIsOwn(const QKeySequence& key) const {
  // The key as it would be pressed on the box: the hook's or the window's command, or the box's.
  const QKeyCombination combination = key[0];
  const QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
  return !CKeyboardHook::Takes(this, press) && !CtrlKeyWatch::WithheldFrom(this, press);
}

void NumberBox::stepBy(int steps) {
  // A number half typed into a box that takes its number when the typing ends is not stepped
  // from: the box's value is, shown again first ("1" on the way to "12" in a box holding 8 steps
  // to 9, never to 2).
  if (TypingPending() && !HoldsNumberOutOfRange() && !HoldsNoNumber() &&
      valueFromText(cleanText()) != value()) {
    setValue(value());
  }
  typing_ = false;
  QSpinBox::stepBy(steps);
}

QAbstractSpinBox::StepEnabled NumberBox::stepEnabled() const {
  // Over a number past an end, a step either way gives the kept value back, the kept value at an
  // end too (a spin box steps no further than its ends). (A box without a number steps as any
  // box: its arrows look as its value has them.)
  if (!isReadOnly() && HoldsNumberOutOfRange()) {
    return StepUpEnabled | StepDownEnabled;
  }
  return QSpinBox::stepEnabled();
}

void NumberBox::BeforeEdit() {
  refused_ = false;
  if (!typing_ || value() != tracked_) {
    typing_ = true;
    before_ = value();
  }
}

void NumberBox::AfterEdit() {
  if ((HoldsNumberOutOfRange() || HoldsNoNumber()) && value() != before_) {
    // A box that takes numbers as they are typed took those on the way ("30" of "300", "8" of
    // "88" emptied with BackSpace): the value goes back to the one before the typing, the text
    // stays.
    QLineEdit* edit = lineEdit();
    const QString typed = edit->text();
    const int cursor = edit->cursorPosition();
    setValue(before_);
    edit->setText(typed);
    edit->setCursorPosition(cursor);
  }
  tracked_ = value();
}

void NumberBox::GiveBack() {
  typing_ = false;
  refused_ = false;
  // The value is still the one from before the typing (AfterEdit): shown again.
  setValue(value());
  if (hasFocus()) selectAll();
}

}  // namespace plat
