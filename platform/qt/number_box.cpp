#include "platform/qt/number_box.h"

#include "platform/core/message_sink.h"
#include "platform/qt/keyboard_hook.h"
#include "platform/qt/picture_host.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace plat {

namespace {

// Every number box of the program, in the order they were made.
std::vector<NumberBox*>& AllBoxes() {
  static std::vector<NumberBox*> boxes;
  return boxes;
}

// How deep the program is in the door (TakeAllTyping) or in a refusal: the boxes' valueChanged
// and the refusal's own box run there, and the input door leaves their presses alone.
int g_doorDepth = 0;

struct InTheDoor {
  InTheDoor() { ++g_doorDepth; }
  ~InTheDoor() { --g_doorDepth; }
  InTheDoor(const InTheDoor&) = delete;
  InTheDoor& operator=(const InTheDoor&) = delete;
};

// The door of the user's own input, one filter of the application: a press, double-click or
// wheel notch ends the typing pending in the number boxes before its control sees it, as a click
// elsewhere does, and a number a box refuses stops it. This is the road of every control that
// acts without taking the focus from the box: the wheel over a list or a box, the scroll bars, a
// click in another window (where the box keeps its window's focus). The box aimed at keeps its own
// typing (a click into its text, its wheel step); a skin button, the score and the tables pass the
// door themselves as they are pressed (PictureHost, which knows the buttons that leave the typing).
class InputDoor : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::Wheel) {
      return false;
    }
    // Only where the input first arrives: one the control does not take climbs to its parents
    // as the program's own event, and passes no second time.
    if (!event->spontaneous() || !watched->isWidgetType() || g_doorDepth > 0) return false;
    const NumberBox* aimed = nullptr;
    for (QWidget* w = static_cast<QWidget*>(watched); w && !aimed;
         w = w->isWindow() ? nullptr : w->parentWidget()) {
      if (type != QEvent::Wheel && qobject_cast<PictureHost*>(w)) return false;
      aimed = qobject_cast<NumberBox*>(w);
    }
    if (NumberBox::TakeAllTyping(nullptr, NumberBox::PastAnEnd::kRefuse, aimed)) return false;
    event->accept();
    return true;
  }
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
  const InTheDoor inTheDoor;
  refuseQueued_ = false;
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
  const InTheDoor inTheDoor;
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
  // Back in a box that holds a refused number (its window brought forward by the refusal, or the
  // user's keys or window switch), the text is selected for mending, as the refusal left it; a
  // click into the text puts the cursor where it was clicked.
  if (event->reason() != Qt::MouseFocusReason && HoldsNumberOutOfRange()) selectAll();
}

void NumberBox::focusOutEvent(QFocusEvent* event) {
  if (!HoldsNumberOutOfRange()) {
    const bool noNumber = HoldsNoNumber();
    typing_ = false;
    QSpinBox::focusOutEvent(event);
    if (noNumber) GiveBack();
    return;
  }
  // The number stays as typed: the edit learns of the focus loss, nothing is interpreted.
  lineEdit()->event(event);
  // The spin box's own focusOutEvent would interpret the text (and end the editing): passed over.
  QWidget::focusOutEvent(event);  // NOLINT(bugprone-parent-virtual-call)
  // The user went elsewhere (a click, a shortcut): told at once, and brought back. The focus
  // that goes to a box or menu that opens, or to another window, leaves the text waiting. A
  // click has usually refused it already at the input door: it is not said twice.
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason ||
      reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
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
}

void NumberBox::stepBy(int steps) {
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
  // The value is still the one from before the typing (AfterEdit): shown again.
  setValue(value());
  if (hasFocus()) selectAll();
}

}  // namespace plat
