// The number box of the window and of every dialog: a spin box whose typed number is taken whole
// or not at all.
//
// A plain spin box refuses the keystroke that takes its text past an end, so "257" typed into a
// box of 1-256 stops at "25", and a number one past an end goes back silently to the old value
// when the typing ends. Here every number may be typed whole. When the typing ends (Enter, Tab,
// a click elsewhere) a number outside the range is refused: a box says the range, the text stays
// as typed, selected, and the box keeps the focus; its value stays the one it held before the
// typing began, so nothing that reads the box changes until a number in range is typed. While the
// text holds a number past an end the box's value is that older one as well, also in a box that
// takes each number in range as it is typed (keyboard tracking). The arrow keys and the wheel
// stop at the ends as in any spin box; over a refused text they bring the kept value back.
#pragma once

#include <QSpinBox>

#include <string>

class QFocusEvent;
class QInputMethodEvent;
class QKeyEvent;

namespace plat {

class NumberBox : public QSpinBox {
  Q_OBJECT

 public:
  explicit NumberBox(QWidget* parent = nullptr);

  // What the box sets (CP932, such as "テンポ"), named in the refusal; none leaves it out.
  void SetCaption(const std::string& caption) { caption_ = caption; }
  const std::string& Caption() const { return caption_; }

  // The refusal of a number outside the range (CP932).
  std::string RangeMessage() const;
  // True when the text is a number outside the range.
  bool HoldsNumberOutOfRange() const;
  // Says the range in a box, then gives the box the focus with its text selected.
  void Refuse();
  // The first shown number box within `window` whose text is a number outside its range is
  // refused (see Refuse) and true comes back; false when every one holds a number it takes. A
  // dialog asks this before it stores what its boxes show.
  static bool RefuseOutOfRange(QWidget* window);

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void stepBy(int steps) override;

 private:
  // Around each edit of the text: the value before the typing is noted when it begins, and is
  // the box's value again while the text is a number outside the range.
  void BeforeEdit();
  void AfterEdit();

  std::string caption_;
  bool typing_ = false;  // the text is being typed (no Enter, focus loss or step since)
  int before_ = 0;       // the value when the typing began
  int tracked_ = 0;      // the value after the last edit (another one: the program set it)
};

}  // namespace plat
