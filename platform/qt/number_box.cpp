#include "platform/qt/number_box.h"

#include "platform/core/message_sink.h"
#include "platform/qt/keyboard_hook.h"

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

NumberBox::NumberBox(QWidget* parent) : QSpinBox(parent) { AllBoxes().push_back(this); }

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
  selectAll();
  {
    // Keys typed into the box are the user's, not notes: the hook is out while the box is read.
    const KeyboardHookPause pause(true);
    ShowBox(BoxKind::Message, RangeMessage());
  }
  if (!isVisible()) return;
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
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

bool NumberBox::TakeAllTyping(QWidget* window, PastAnEnd pastAnEnd) {
  // A box's valueChanged may close a dialog or make controls anew: each box is looked at only
  // while it is there.
  std::vector<QPointer<NumberBox>> boxes;
  if (auto* focused = qobject_cast<NumberBox*>(QApplication::focusWidget())) {
    boxes.emplace_back(focused);
  }
  for (NumberBox* box : AllBoxes()) boxes.emplace_back(box);
  for (const QPointer<NumberBox>& box : boxes) {
    if (!box || !box->isVisible() || !box->isEnabled()) continue;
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
  QWidget::focusOutEvent(event);
  // The user went elsewhere (a click, a shortcut): told at once, and brought back. The focus
  // that goes to a box or menu that opens, or to another window, leaves the text waiting.
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason ||
      reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
    QTimer::singleShot(0, this, [this] {
      // A box that went grey or away meanwhile cannot be mended: it is not asked to be.
      if (isVisible() && isEnabled() && window()->isVisible() && HoldsNumberOutOfRange()) {
        Refuse();
      }
    });
  }
}

void NumberBox::stepBy(int steps) {
  typing_ = false;
  QSpinBox::stepBy(steps);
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
