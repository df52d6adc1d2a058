// The number box of the window and of every dialog: a spin box whose typed number is taken whole
// or not at all, and whose value is always what its text says.
//
// A plain spin box refuses the keystroke that takes its text past an end, so "257" typed into a
// box of 1-256 stops at "25", and a number one past an end goes back silently to the old value
// when the typing ends. Here every number may be typed whole. When the typing ends (Enter, Tab,
// a click elsewhere) a number outside the range is refused: a box says the range, the text stays
// as typed, selected, and the box keeps the focus, its window brought forward (a click in another
// window found it); its value stays the one it held before the typing began, so nothing that
// reads the box changes until a number in range is typed, or Escape gives that value back. While
// the text holds a number past an end, or no number at all ("", "-", "+" on the way to one), the
// box's value is that older one as well, also in a box that takes each number in range as it is
// typed (keyboard tracking): a box emptied with BackSpace never keeps a digit met on the way.
// Leaving such a text shows that value again. The arrow keys, Page Up and Page Down and the wheel
// stop at the ends as in any spin box, and step the box's value: in a box that takes its number
// when the typing ends, a number half typed ("1" on the way to "12") is never stepped from, the
// value it keeps is. Over a refused text each of them, up or down, at an end or not, brings the
// kept value back. Full-width digits and signs (an input method's, or pasted) are the same
// number.
//
// The keys the box handles are its own and never end the typing: digits, signs, BackSpace and
// Delete, the arrows, Home and End with or without Shift, and with Ctrl copy, cut and paste, undo
// and redo and the moves, selections and deletions by word; so are the items of its own menu
// (its right click), which act on its text as those keys do. Everything else that acts passes the
// door, TakeAllTyping, once, before it acts: the window's commands (its Ctrl command keys,
// Enter), the skin buttons, the score and the tables as they are pressed (PictureHost), dropped
// files and texts, and every other press, double-click, wheel notch, key or menu of the user
// aimed anywhere but at the box, which the input door that the first box puts in front of the
// application takes: the wheel over a list, a box or the score, a scroll bar, a click on another
// control or in another window, a key that moves a list, steps a box or presses a button in any
// window, Enter anywhere, a key or an input method's text in the melody panel's lyric, a
// control's menu. Keys typed into any other text (a name, the lyrics to pour) are that text's
// own, Tab only moves the focus, Escape cancels and reads nothing; what is done in an open list
// or menu goes on the road that opened it. In a modal window (a box the program shows, a dialog)
// the door asks only that window's boxes: what waits in the others waits on.
//
// The typing ends only where the user moves on inside the program: Tab, Enter, a press on another
// control, a window command, the window's close. The focus that goes to a popup (the box's own
// menu, a list opened), to another window of the program or of the desktop, to the window
// manager's menu, or away on the program's own move, and the window minimised, leave the text
// as it is, its cursor and selection too: the user who comes back carries on typing it.
#pragma once

#include <QSpinBox>

#include <string>

class QContextMenuEvent;
class QFocusEvent;
class QHideEvent;
class QInputMethodEvent;
class QKeyEvent;
class QKeySequence;
class QShowEvent;

namespace plat {

// The property that marks a text whose every edit acts at once (the melody panel's lyric, stored
// in the song as it is typed): its keys and the input method's commits pass the door as a list's
// keys do, where the keys of any other text are that text's own.
inline constexpr char kActsAsTyped[] = "actsAsTyped";

class NumberBox : public QSpinBox {
  Q_OBJECT

 public:
  explicit NumberBox(QWidget* parent = nullptr);
  ~NumberBox() override;

  // What the box sets (CP932, such as "テンポ"), named in the refusal; none leaves it out.
  void SetCaption(const std::string& caption) { caption_ = caption; }
  const std::string& Caption() const { return caption_; }

  // The refusal of a number outside the range (CP932): the range, and how to leave.
  std::string RangeMessage() const;
  // True when the text is a number outside the range.
  bool HoldsNumberOutOfRange() const;
  // True when the text holds no number yet: empty, or a sign alone.
  bool HoldsNoNumber() const;
  // True when the text is not what the box's value shows: typing not taken yet.
  bool TypingPending() const;
  // Says the range in a box, then brings the box's window forward and gives the box the focus
  // with its text selected, so that Escape reaches it.
  void Refuse();

  // What the door does with a number outside a box's range.
  enum class PastAnEnd {
    kRefuse,    // the box says its range, and the road stops
    kGiveBack,  // the box's value shows again (a road that cannot stop: the desktop's close)
  };
  // The door of every road that reads or acts on what the boxes hold: the typing pending in this
  // box ends. A number in range is taken (the box's valueChanged runs), a text without a number
  // gives back the value the box held and shows it; a number outside the range is dealt with as
  // `pastAnEnd` says. False when the box refused and the road goes no further.
  bool TakeTyping(PastAnEnd pastAnEnd = PastAnEnd::kRefuse);
  // The same for every shown and enabled number box of the program (within `window` only, when
  // given), the focused one first; false at the first refusal. The controls that take no focus
  // ask this before they act, the window before its keys' commands, a dialog before it stores
  // what its boxes show. `except`, when given, keeps its typing: the box an input is aimed at.
  static bool TakeAllTyping(QWidget* window = nullptr, PastAnEnd pastAnEnd = PastAnEnd::kRefuse,
                            const NumberBox* except = nullptr);
  // The door of the user's input aimed at `target` (a press, a notch, a key): TakeAllTyping but
  // for the box aimed at, which keeps its own typing (a click into its text, its own keys), and,
  // in a modal window, for the boxes of that window alone.
  static bool TakeTypingBefore(QWidget* target);

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void stepBy(int steps) override;
  StepEnabled stepEnabled() const override;

 private:
  // Around each edit of the text: the value before the typing is noted when it begins, and is
  // the box's value again while the text is a number outside the range or no number.
  void BeforeEdit();
  void AfterEdit();
  // The value the box held before the typing, shown again with the text selected.
  void GiveBack();
  // Whether the key, pressed on the box, reaches it (and is not the hook's or the window's).
  bool KeyIsOwn(const QKeySequence& key) const;

  std::string caption_;
  bool typing_ = false;  // the text is being typed (no Enter, focus loss or step since)
  int before_ = 0;       // the value when the typing began
  int tracked_ = 0;      // the value after the last edit (another one: the program set it)
  bool refuseQueued_ = false;  // a refusal waits for the focus loss that found the text
  bool refused_ = false;       // the text was refused, and not edited since
};

}  // namespace plat
