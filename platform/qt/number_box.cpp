#include "platform/qt/number_box.h"

#include "platform/core/message_sink.h"
#include "platform/qt/keyboard_hook.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

namespace plat {

NumberBox::NumberBox(QWidget* parent) : QSpinBox(parent) {}

std::string NumberBox::RangeMessage() const {
  const std::string range =
      std::to_string(minimum()) + "から" + std::to_string(maximum()) + "までの数を入力してください。";
  return caption_.empty() ? range : caption_ + "には" + range;
}

bool NumberBox::HoldsNumberOutOfRange() const {
  bool ok = false;
  const qlonglong number = cleanText().toLongLong(&ok);
  return ok && (number < minimum() || number > maximum());
}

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

bool NumberBox::RefuseOutOfRange(QWidget* window) {
  if (!window) return false;
  for (NumberBox* box : window->findChildren<NumberBox*>()) {
    if (box->isVisible() && box->HoldsNumberOutOfRange()) {
      box->Refuse();
      return true;
    }
  }
  return false;
}

QValidator::State NumberBox::validate(QString& text, int& pos) const {
  const QValidator::State state = QSpinBox::validate(text, pos);
  if (state != QValidator::Invalid) return state;
  // A number past an end stays as typed, to be refused whole when the typing ends ("-1" in a box
  // of 0-127 too, never taken as 1). Nine digits are more than any box takes.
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
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (HoldsNumberOutOfRange()) {
      // Refused here: the Enter goes no further (a dialog does not take it as its OK).
      Refuse();
      event->accept();
      return;
    }
    typing_ = false;
    QSpinBox::keyPressEvent(event);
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
    typing_ = false;
    QSpinBox::focusOutEvent(event);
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
      if (isVisible() && window()->isVisible() && HoldsNumberOutOfRange()) Refuse();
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
  if (HoldsNumberOutOfRange() && value() != before_) {
    // A box that takes numbers as they are typed took those on the way ("30" of "300"): the
    // value goes back to the one before the typing, the text stays.
    QLineEdit* edit = lineEdit();
    const QString typed = edit->text();
    const int cursor = edit->cursorPosition();
    setValue(before_);
    edit->setText(typed);
    edit->setCursorPosition(cursor);
  }
  tracked_ = value();
}

}  // namespace plat
