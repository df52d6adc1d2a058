// The number box typed into as the user types: what its value is after each way of leaving a
// text (Tab, Enter, Escape, a press on a control that takes no focus), whatever the text was on
// the way; full-width digits; the steps over a refused text and over a number half typed; the
// roads of the desktop that leave the typing waiting (the box's own menu, another window, the
// window manager's menu, the window minimised, a drag passing over); and the door that every road
// passes before it reads the boxes, the input door of the wheel, the clicks and the keys among
// them, which leaves the boxes of another window alone in a modal one.
#include "platform/core/message_sink.h"
#include "platform/qt/keyboard_hook.h"
#include "platform/qt/number_box.h"
#include "platform/qt/picture_host.h"
#include "platform/qt/qt_text.h"
#include "tests/support/desktop_roads.h"
#include "tests/support/real_boxes.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using cantrel_test::Sink;

// How the text is put into the box over its selected text.
enum class Input { kKeys, kInputMethod, kPaste };

// How the user leaves the text.
enum class Leave { kTab, kEnter, kEscape, kPress };

const char* Name(Leave leave) {
  switch (leave) {
    case Leave::kTab: return "Tab";
    case Leave::kEnter: return "Enter";
    case Leave::kEscape: return "Escape";
    default: return "a press on a button";
  }
}

// A dialog that counts the Enter keys that reach it (its own OK, in the program's dialogs).
class CountingDialog : public QDialog {
 public:
  int enters = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) ++enters;
    QDialog::keyPressEvent(event);
  }
};

// A dialog holding the box, a line edit after it (where Tab goes) and a skin button, which takes
// no focus.
class NumberBoxTest : public ::testing::Test {
 public:
  void SetUp() override {
    dialog = std::make_unique<CountingDialog>();
    box = new plat::NumberBox(dialog.get());
    box->SetCaption("テンポ");
    box->setGeometry(4, 4, 80, 24);
    next = new QLineEdit(dialog.get());
    next->setGeometry(4, 32, 80, 24);
    button = new plat::PictureHost(dialog.get());
    button->setGeometry(4, 60, 80, 24);
    button->SetCallbacks(
        [this](int, int, int) { pressedWith.push_back(box->value()); },
        [this](int, int, int) { ++released; }, nullptr, nullptr);
    QObject::connect(dialog.get(), &QDialog::accepted, [this] { ++accepted; });
    QObject::connect(dialog.get(), &QDialog::rejected, [this] { ++rejected; });
    QObject::connect(box, QOverload<int>::of(&QSpinBox::valueChanged),
                     [this](int v) { changes.push_back(v); });
    dialog->resize(120, 100);
    dialog->show();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  }

  // The dialog goes before what its box's signals write into.
  void TearDown() override { dialog.reset(); }

  void Set(int low, int high, int value, bool tracking) {
    box->setKeyboardTracking(tracking);
    box->setRange(low, high);
    box->setValue(value);
    changes.clear();
  }

  // The box's text selected with the keys, then `text` over it.
  void TypeOver(const QString& text, Input input = Input::kKeys) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier);
    switch (input) {
      case Input::kKeys:
        // Each character as its key gives it (QTest's own key clicks know Latin-1 only).
        for (const QChar c : text) {
          QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        break;
      case Input::kInputMethod: {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(box->findChild<QLineEdit*>(), &commit);
        break;
      }
      case Input::kPaste:
        QApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        break;
    }
  }
  // BackSpace pressed `count` times at the text's end.
  void BackSpaces(int count) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End);
    for (int i = 0; i < count; ++i) QTest::keyClick(box, Qt::Key_Backspace);
  }

  void Press() {
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  }

  void End(Leave leave) {
    switch (leave) {
      case Leave::kTab: QTest::keyClick(box, Qt::Key_Tab); break;
      case Leave::kEnter: QTest::keyClick(box, Qt::Key_Return); break;
      case Leave::kEscape: QTest::keyClick(box, Qt::Key_Escape); break;
      case Leave::kPress: Press(); break;
    }
    QCoreApplication::processEvents();
  }

  QString Selected() const { return box->findChild<QLineEdit*>()->selectedText(); }

  // One wheel notch over a widget (up when `up`), as the system gives it.
  static void Wheel(QWidget* widget, bool up) {
    const QPoint at(widget->width() / 2, widget->height() / 2);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, up ? 120 : -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event);
    QCoreApplication::processEvents();
  }

  std::unique_ptr<CountingDialog> dialog;
  plat::NumberBox* box = nullptr;
  QLineEdit* next = nullptr;
  plat::PictureHost* button = nullptr;
  std::vector<int> pressedWith;  // the box's value each time the button's press acted
  std::vector<int> changes;      // the box's valueChanged
  int released = 0, accepted = 0, rejected = 0;
};

// A box emptied with BackSpace, or left with a sign alone, never takes a number met on the way
// ("8" of "88"): its value stays the one from before the typing, and leaving the text shows it.
TEST_F(NumberBoxTest, ATextWithoutANumberGivesBackTheValueHeldBeforeTheTyping) {
  struct Case {
    const char* name;
    std::function<void(NumberBoxTest*)> type;
  };
  const std::vector<Case> cases = {
      {"emptied with BackSpace", [](NumberBoxTest* t) { t->BackSpaces(2); }},
      {"a minus alone", [](NumberBoxTest* t) { t->TypeOver(QStringLiteral("-")); }},
      {"a plus alone", [](NumberBoxTest* t) { t->TypeOver(QStringLiteral("+")); }},
      {"a full-width minus alone",
       [](NumberBoxTest* t) { t->TypeOver(QString(QChar(0xFF0D)), Input::kInputMethod); }},
      {"emptied after a number in range",
       [](NumberBoxTest* t) {
         t->TypeOver(QStringLiteral("5"));
         t->BackSpaces(1);
       }},
  };
  for (const bool tracking : {true, false}) {
    for (const Case& c : cases) {
      for (const Leave leave : {Leave::kTab, Leave::kEnter, Leave::kEscape, Leave::kPress}) {
        SCOPED_TRACE(std::string(c.name) + ", then " + Name(leave) +
                     (tracking ? ", numbers taken as typed" : ", numbers taken at the end"));
        Set(-12, 127, 88, tracking);
        pressedWith.clear();
        accepted = rejected = dialog->enters = 0;
        c.type(this);
        EXPECT_EQ(box->value(), 88) << "while the text holds no number";
        End(leave);
        EXPECT_EQ(box->value(), 88);
        EXPECT_EQ(box->text(), QStringLiteral("88")) << "the box shows the value it holds";
        EXPECT_TRUE(changes.empty() || changes.back() == 88) << "the last value said is 88";
        EXPECT_TRUE(dialog->isVisible()) << "Enter and Escape go no further";
        EXPECT_EQ(accepted + rejected + dialog->enters, 0);
        if (leave == Leave::kPress) {
          EXPECT_EQ(pressedWith, std::vector<int>{88}) << "the press acts on the value shown";
        }
        EXPECT_EQ(Sink().Texts(), std::vector<std::string>{}) << "nothing to refuse";
        Sink().Clear();
      }
    }
  }
}

// Full-width digits and signs, typed, committed by an input method or pasted, are the number
// their plain digits make.
TEST_F(NumberBoxTest, FullWidthDigitsAndSignsAreTheSameNumber) {
  struct Case {
    QString text;
    int low, high;
    int taken;
  };
  const QChar minus(0x2212), wideMinus(0xFF0D), widePlus(0xFF0B);
  auto wide = [](const char* digits) {
    QString s;
    for (const char* d = digits; *d; ++d) s += QChar(0xFF10 + (*d - '0'));
    return s;
  };
  const std::vector<Case> cases = {
      {wide("12"), 1, 256, 12},
      {wide("90"), 30, 240, 90},
      {wide("100"), 0, 127, 100},
      {QStringLiteral("1") + wide("5") + QStringLiteral("0"), 30, 240, 150},
      {wideMinus + wide("5"), -12, 12, -5},
      {minus + wide("7"), -12, 12, -7},
      {widePlus + wide("3"), -12, 12, 3},
  };
  for (const Input input : {Input::kKeys, Input::kInputMethod, Input::kPaste}) {
    for (const bool tracking : {true, false}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " by input " + std::to_string(static_cast<int>(input)) +
                     (tracking ? ", taken as typed" : ", taken at the end"));
        Set(c.low, c.high, c.low == 30 ? 120 : 1, tracking);
        TypeOver(c.text, input);
        End(Leave::kEnter);
        EXPECT_EQ(box->value(), c.taken);
        EXPECT_EQ(box->text(), QString::number(c.taken));
        EXPECT_EQ(Sink().Texts(), std::vector<std::string>{});
        Sink().Clear();
      }
    }
  }
  // Past an end in full-width digits: refused as the plain number would be.
  Set(30, 240, 120, true);
  TypeOver(wide("300"), Input::kInputMethod);
  End(Leave::kTab);
  EXPECT_EQ(box->text(), QStringLiteral("300"));
  EXPECT_EQ(box->value(), 120);
  EXPECT_EQ(Sink().Count(), 1u);
}

// A refusal names its box and says how to leave: Escape gives back the value from before the
// typing, in the box and in what reads it, and a dialog is not left by that Escape.
TEST_F(NumberBoxTest, EscapeGivesBackTheValueARefusedNumberKeptAndTheRefusalSaysSo) {
  for (const bool tracking : {true, false}) {
    SCOPED_TRACE(tracking ? "taken as typed" : "taken at the end");
    Set(30, 240, 120, tracking);
    accepted = rejected = 0;
    TypeOver(QStringLiteral("300"));
    End(Leave::kEnter);
    EXPECT_EQ(Sink().Texts(),
              std::vector<std::string>{"テンポには30から240までの数を入力してください。\n"
                                       "Escキーを押すと元の値(120)に戻ります。"
                                       "ほかは何も変わっていません。"});
    Sink().Clear();
    EXPECT_EQ(box->text(), QStringLiteral("300"));
    EXPECT_EQ(Selected(), QStringLiteral("300"));
    End(Leave::kEscape);
    EXPECT_EQ(box->text(), QStringLiteral("120"));
    EXPECT_EQ(box->value(), 120);
    EXPECT_EQ(Selected(), QStringLiteral("120")) << "selected, to be typed over";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(rejected, 0);
    EXPECT_EQ(Sink().Count(), 0u);
    // The box is free: a press goes on, and a second Escape is the dialog's.
    End(Leave::kPress);
    EXPECT_EQ(pressedWith.back(), 120);
    EXPECT_EQ(Sink().Count(), 0u);
    if (!tracking) {
      End(Leave::kEscape);
      EXPECT_EQ(rejected, 1) << "Escape over a value is the dialog's";
      dialog->show();
      dialog->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
  }
}

// The door: a press on a control that takes no focus first ends the typing in the boxes. A number
// in range is taken before the press acts (the box's valueChanged comes first); a number past an
// end is refused and the press, with its release, does nothing; a hidden or disabled box, which
// the user cannot mend, never stops a press.
TEST_F(NumberBoxTest, APressOnAControlThatTakesNoFocusTakesTheTypingFirst) {
  struct Case {
    const char* name;
    QString typed;
    bool tracking;
    std::function<void(NumberBoxTest*)> after;  // done after the typing, before the press
    std::vector<int> pressedWith;                // the box's value when the press acted
    int valueAfter;
    std::vector<int> changes;
    size_t said;
  };
  const std::vector<Case> cases = {
      {"a number in range, taken at the end", QStringLiteral("12"), false, nullptr, {12}, 12,
       {12}, 0},
      {"a number in range, taken as typed", QStringLiteral("12"), true, nullptr, {12}, 12, {1, 12},
       0},
      {"a number past the end", QStringLiteral("300"), false, nullptr, {}, 8, {}, 1},
      {"a number past the end, taken as typed", QStringLiteral("300"), true, nullptr, {}, 8,
       {3, 30, 8}, 1},
      {"a number past the end in a disabled box", QStringLiteral("300"), false,
       [](NumberBoxTest* t) { t->box->setEnabled(false); }, {8}, 8, {}, 0},
      {"a number past the end in a hidden box", QStringLiteral("300"), false,
       [](NumberBoxTest* t) { t->box->hide(); }, {8}, 8, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box->show();
    box->setEnabled(true);
    Set(1, 256, 8, c.tracking);
    pressedWith.clear();
    released = 0;
    TypeOver(c.typed);
    if (c.after) c.after(this);
    End(Leave::kPress);
    EXPECT_EQ(pressedWith, c.pressedWith);
    EXPECT_EQ(released, c.pressedWith.empty() ? 0 : 1) << "a stopped press has no release";
    EXPECT_EQ(box->value(), c.valueAfter);
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(Sink().Count(), c.said);
    if (c.said == 1) {
      EXPECT_EQ(QApplication::focusWidget(), box) << "back in the box";
      EXPECT_EQ(Selected(), c.typed);
    }
    Sink().Clear();
    box->setEnabled(true);
    box->show();
    if (box->HoldsNumberOutOfRange()) End(Leave::kEscape);  // (over a number: the dialog's)
  }
  // The door asked for one window leaves the boxes of another alone.
  Set(1, 256, 8, false);
  TypeOver(QStringLiteral("300"));
  QWidget elsewhere;
  EXPECT_TRUE(plat::NumberBox::TakeAllTyping(&elsewhere));
  EXPECT_EQ(Sink().Count(), 0u);
  EXPECT_FALSE(plat::NumberBox::TakeAllTyping(dialog.get()));
  EXPECT_EQ(Sink().Count(), 1u);
  Sink().Clear();
  // A road that cannot stop gives the value back instead.
  EXPECT_TRUE(plat::NumberBox::TakeAllTyping(nullptr, plat::NumberBox::PastAnEnd::kGiveBack));
  EXPECT_EQ(box->text(), QStringLiteral("8"));
  EXPECT_EQ(Sink().Count(), 0u);
}

// Over a refused text every step, up or down, by the keys or the wheel, gives back the value kept
// from before the typing, and says nothing: also when that value is at an end, where a spin box
// steps no further.
TEST_F(NumberBoxTest, EveryStepOverARefusedTextGivesBackTheKeptValue) {
  struct Step {
    const char* name;
    std::function<void(NumberBoxTest*)> take;
  };
  const std::vector<Step> steps = {
      {"Up", [](NumberBoxTest* t) { QTest::keyClick(t->box, Qt::Key_Up); }},
      {"Down", [](NumberBoxTest* t) { QTest::keyClick(t->box, Qt::Key_Down); }},
      {"Page Up", [](NumberBoxTest* t) { QTest::keyClick(t->box, Qt::Key_PageUp); }},
      {"Page Down", [](NumberBoxTest* t) { QTest::keyClick(t->box, Qt::Key_PageDown); }},
      {"the wheel up", [](NumberBoxTest* t) { Wheel(t->box, true); }},
      {"the wheel down", [](NumberBoxTest* t) { Wheel(t->box, false); }},
  };
  struct Text {
    QString typed;
    bool refused;  // ended with Tab first: refused, and left selected in the box
  };
  const std::vector<Text> texts = {
      {QStringLiteral("300"), true}, {QStringLiteral("0"), true}, {QStringLiteral("999"), false}};
  for (const int kept : {30, 120, 240}) {
    for (const Text& text : texts) {
      for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.name) + " over " + text.typed.toStdString() +
                     ", the value kept " + std::to_string(kept));
        Set(30, 240, kept, true);
        TypeOver(text.typed);
        if (text.refused) End(Leave::kTab);
        EXPECT_EQ(Sink().Count(), text.refused ? 1u : 0u);
        Sink().Clear();
        step.take(this);
        EXPECT_EQ(box->text(), QString::number(kept));
        EXPECT_EQ(box->value(), kept);
        EXPECT_EQ(Sink().Count(), 0u);
      }
    }
  }
}

// The input door: every press, double-click and wheel notch aimed elsewhere than at the box ends
// the typing before its control sees it, as a click elsewhere does. A number in range is taken
// first (the control then acts on it); a number past an end is refused once, the control does
// nothing, and the box has the focus back with its text selected. The box's own clicks and notches
// are its own.
TEST_F(NumberBoxTest, ThePressesAndTheWheelElsewherePassTheDoorFirst) {
  auto* list = new QComboBox(dialog.get());
  list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  list->setGeometry(4, 88, 80, 24);
  list->show();
  std::vector<int> chosenWith;  // the box's value each time the list's row was chosen
  QObject::connect(list, QOverload<int>::of(&QComboBox::activated),
                   [&](int) { chosenWith.push_back(box->value()); });
  struct Input {
    const char* name;
    std::function<void(NumberBoxTest*)> take;
    bool acted;  // what the input does once through the door (the list's row chosen, the focus
                 // gone to the next box)
    std::function<bool(NumberBoxTest*)> didAct;
  };
  const std::vector<Input> inputs = {
      {"the wheel over a list", [list](NumberBoxTest*) { Wheel(list, false); }, true,
       [&](NumberBoxTest*) { return !chosenWith.empty(); }},
      {"a click into another box",
       [](NumberBoxTest* t) { QTest::mouseClick(t->next, Qt::LeftButton, {}, QPoint(4, 4)); },
       true, [](NumberBoxTest* t) { return QApplication::focusWidget() == t->next; }},
      {"a double click into another box",
       [](NumberBoxTest* t) { QTest::mouseDClick(t->next, Qt::LeftButton, {}, QPoint(4, 4)); },
       false, nullptr},
      {"the wheel over a line box", [](NumberBoxTest* t) { Wheel(t->next, true); }, false,
       nullptr},
  };
  struct Typed {
    QString text;
    int value;  // what the box holds once the input has passed; 0: refused
  };
  const std::vector<Typed> typed = {{QStringLiteral("150"), 150}, {QStringLiteral("300"), 0}};
  for (const bool tracking : {true, false}) {
    for (const Input& input : inputs) {
      for (const Typed& t : typed) {
        SCOPED_TRACE(std::string(input.name) + " after " + t.text.toStdString() +
                     (tracking ? ", taken as typed" : ", taken at the end"));
        Set(30, 240, 120, tracking);
        list->setCurrentIndex(0);
        chosenWith.clear();
        TypeOver(t.text);
        input.take(this);
        QCoreApplication::processEvents();
        if (t.value == 0) {
          EXPECT_EQ(Sink().Count(), 1u) << "refused once";
          EXPECT_EQ(list->currentIndex(), 0) << "the list stays";
          EXPECT_TRUE(chosenWith.empty());
          EXPECT_EQ(QApplication::focusWidget(), box) << "back in the box";
          EXPECT_EQ(Selected(), t.text);
          EXPECT_EQ(box->value(), 120);
          End(Leave::kEscape);
        } else {
          EXPECT_EQ(Sink().Count(), 0u);
          EXPECT_EQ(box->value(), t.value) << "taken";
          if (input.didAct) {
            EXPECT_TRUE(input.didAct(this)) << "the input goes on";
          }
          if (!chosenWith.empty()) {
            EXPECT_EQ(chosenWith, std::vector<int>{t.value}) << "after the box took the number";
          }
        }
        Sink().Clear();
      }
    }
  }
  // The box's own: a click into its text, and a notch over it, which gives the kept value back.
  Set(30, 240, 120, false);
  TypeOver(QStringLiteral("300"));
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
  EXPECT_EQ(Sink().Count(), 0u);
  EXPECT_EQ(box->text(), QStringLiteral("300"));
  Wheel(box, true);
  EXPECT_EQ(Sink().Count(), 0u);
  EXPECT_EQ(box->text(), QStringLiteral("120"));
}

// A refusal brings the box's window forward, the box focused with its text selected, whichever
// window the press that found it came from: Escape then gives the kept value back there.
TEST_F(NumberBoxTest, ARefusalBringsTheBoxsWindowForward) {
  QDialog other;
  auto* otherButton = new plat::PictureHost(&other);
  otherButton->setGeometry(4, 4, 80, 24);
  int otherPresses = 0;
  otherButton->SetCallbacks([&](int, int, int) { ++otherPresses; }, nullptr, nullptr, nullptr);
  auto* otherList = new QComboBox(&other);
  otherList->addItems({QStringLiteral("a"), QStringLiteral("b")});
  otherList->setGeometry(4, 32, 80, 24);
  other.resize(100, 60);
  other.show();
  struct Road {
    const char* name;
    std::function<void()> take;
  };
  const std::vector<Road> roads = {
      {"a skin button of another window",
       [&] { QTest::mouseClick(otherButton, Qt::LeftButton, {}, QPoint(4, 4)); }},
      {"a list of another window clicked",
       [&] { QTest::mouseClick(otherList, Qt::LeftButton, {}, QPoint(4, 4)); }},
      {"the wheel over a list of another window", [&] { Wheel(otherList, false); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    Set(30, 240, 120, false);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    TypeOver(QStringLiteral("300"));
    // The user goes to the other window: the text waits there, unrefused.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(Sink().Count(), 0u);
    road.take();
    EXPECT_EQ(Sink().Count(), 1u);
    Sink().Clear();
    EXPECT_EQ(otherPresses, 0);
    EXPECT_EQ(otherList->currentIndex(), 0);
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get())) << "the box's window comes forward";
    EXPECT_EQ(QApplication::focusWidget(), box);
    EXPECT_EQ(Selected(), QStringLiteral("300"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(box->text(), QStringLiteral("120"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(rejected, 0) << "the Escape was the box's";
  }
}

// The roads of the desktop that are no move of the user's inside the program: the box's own menu
// opened and left, another window activated (another program's, or another of the program's),
// no window active (the window manager's menu holds the keyboard), the window minimised, the
// program moving the focus elsewhere, a drag from another program passing over the box. None of
// them ends the typing: the box's value and text stay, nothing is said, and the user who comes
// back and carries on typing gets the number typed. "1" on the way to "12" in a box that takes
// its number when the typing ends, "15" on the way to "150" in one that takes each number in
// range as it is typed.
TEST_F(NumberBoxTest, AwayFromTheBoxTheTypingWaitsForTheUser) {
  QDialog other;
  other.resize(100, 60);
  other.show();
  struct Road {
    const char* name;
    std::function<void(NumberBoxTest*)> away;  // the road there
    std::function<void(NumberBoxTest*)> back;  // the road back to the box (none: already there)
  };
  const auto backToTheWindow = [](NumberBoxTest* t) {
    ASSERT_TRUE(cantrel_test::Activate(t->dialog.get()));
  };
  const std::vector<Road> roads = {
      {"the box's menu left with Escape",
       [](NumberBoxTest* t) {
         QLineEdit* edit = t->box->findChild<QLineEdit*>();
         EXPECT_TRUE(cantrel_test::WithContextMenu(edit, QPoint(4, edit->height() / 2),
                                                   [](QMenu* menu) {
                                                     QTest::keyClick(menu, Qt::Key_Escape);
                                                   }));
       },
       nullptr},
      {"another window activated", [&other](NumberBoxTest*) {
         ASSERT_TRUE(cantrel_test::Activate(&other));
       },
       backToTheWindow},
      {"no window active (the window manager's menu)",
       [](NumberBoxTest*) { cantrel_test::DeactivateAll(); }, backToTheWindow},
      {"the window minimised",
       [](NumberBoxTest* t) {
         t->dialog->showMinimized();
         QCoreApplication::processEvents();
         ASSERT_TRUE(t->dialog->isMinimized());
       },
       [backToTheWindow](NumberBoxTest* t) {
         t->dialog->showNormal();
         backToTheWindow(t);
       }},
      {"the program's move of the focus", [](NumberBoxTest* t) { t->next->setFocus(); },
       [](NumberBoxTest* t) { t->box->setFocus(); }},
      {"a drag passing over the box",
       [](NumberBoxTest* t) {
         cantrel_test::DragPassesOver(t->dialog.get(), t->box->geometry().center(),
                                      QStringLiteral("0"));
       },
       nullptr},
  };
  struct Typed {
    bool tracking;
    int low, high, kept;
    QString first, rest;
    int value;
  };
  const std::vector<Typed> typed = {
      {false, 1, 256, 8, QStringLiteral("1"), QStringLiteral("2"), 12},
      {true, 30, 240, 120, QStringLiteral("15"), QStringLiteral("0"), 150},
  };
  for (const Typed& t : typed) {
    for (const Road& road : roads) {
      SCOPED_TRACE(road.name + std::string(" over ") + t.first.toStdString());
      ASSERT_TRUE(cantrel_test::Activate(dialog.get()));
      Set(t.low, t.high, t.kept, t.tracking);
      TypeOver(t.first);
      road.away(this);
      if (HasFatalFailure()) return;
      EXPECT_EQ(box->text(), t.first) << "the text waits";
      EXPECT_EQ(box->value(), t.kept) << "while the user is away";
      EXPECT_EQ(changes, std::vector<int>{});
      if (road.back) road.back(this);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(cantrel_test::PumpUntil([this] { return QApplication::focusWidget() == box; }))
          << "back in the box";
      EXPECT_EQ(box->text(), t.first);
      EXPECT_EQ(box->value(), t.kept);
      EXPECT_EQ(Sink().Count(), 0u) << "nothing said";
      QTest::keyClick(box, Qt::Key_End);
      for (const QChar c : t.rest) {
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
      End(Leave::kTab);
      EXPECT_EQ(box->value(), t.value) << "the number typed";
      EXPECT_EQ(changes, std::vector<int>{t.value});
      EXPECT_EQ(Sink().Count(), 0u);
      Sink().Clear();
    }
  }
}

// A step over a number half typed into a box that takes its number when the typing ends steps
// the value the box holds, never the half-typed number: "1" on the way to "12" in a box holding 8
// steps to 9 or 7, never to 2 or 1, whether the step is a key, the wheel or the box's menu.
TEST_F(NumberBoxTest, AStepOverAHalfTypedNumberStepsTheValueHeld) {
  struct Step {
    const char* name;
    std::function<void(NumberBoxTest*)> take;
    int value;
  };
  const auto menuItem = [](const char* item) {
    return [item](NumberBoxTest* t) {
      QLineEdit* edit = t->box->findChild<QLineEdit*>();
      EXPECT_TRUE(cantrel_test::WithContextMenu(
          edit, QPoint(4, edit->height() / 2), [item](QMenu* menu) {
            QAction* action = cantrel_test::MenuItem(menu, plat::ToQString(item));
            ASSERT_TRUE(action);
            cantrel_test::ClickMenuItem(menu, action);
          }));
    };
  };
  const std::vector<Step> steps = {
      {"Up", [](NumberBoxTest* t) { QTest::keyClick(t->box, Qt::Key_Up); }, 9},
      {"Down", [](NumberBoxTest* t) { QTest::keyClick(t->box, Qt::Key_Down); }, 7},
      {"Page Up", [](NumberBoxTest* t) { QTest::keyClick(t->box, Qt::Key_PageUp); }, 18},
      {"the wheel up", [](NumberBoxTest* t) { Wheel(t->box, true); }, 9},
      {"the wheel down", [](NumberBoxTest* t) { Wheel(t->box, false); }, 7},
      {"the menu's 上へ", menuItem("上へ"), 9},
      {"the menu's 下へ", menuItem("下へ"), 7},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Set(1, 256, 8, false);
    TypeOver(QStringLiteral("1"));
    step.take(this);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->value(), step.value);
    EXPECT_EQ(box->text(), QString::number(step.value));
    EXPECT_EQ(changes, std::vector<int>{step.value}) << "one change, from the value held";
    EXPECT_EQ(Sink().Count(), 0u);
    Sink().Clear();
  }
}

// The box's own menu is the box's: its items act on the box's text as its keys do, whatever the
// text holds, and the door never refuses them ("15" in a box of 30-240, then 貼り付け of "0",
// chosen with the mouse or with its letter, makes 150). Each item has a letter of its own, and a
// key stands beside an item only where the key is the box's: not a Ctrl key its window takes as
// a command, nor any key while the PC keys are notes.
TEST_F(NumberBoxTest, TheBoxsOwnMenuIsTheBoxsAndOffersOnlyItsOwnKeys) {
  QLineEdit* edit = box->findChild<QLineEdit*>();
  const QPoint at(4, edit->height() / 2);
  for (const bool byLetter : {false, true}) {
    SCOPED_TRACE(byLetter ? "貼り付け by its letter" : "貼り付け clicked");
    Set(30, 240, 120, true);
    TypeOver(QStringLiteral("15"));
    QApplication::clipboard()->setText(QStringLiteral("0"));
    EXPECT_TRUE(cantrel_test::WithContextMenu(edit, at, [byLetter](QMenu* menu) {
      QAction* paste = cantrel_test::MenuItem(menu, plat::ToQString("貼り付け"));
      ASSERT_TRUE(paste);
      if (byLetter) {
        QTest::keyClick(menu, Qt::Key_P);
      } else {
        cantrel_test::ClickMenuItem(menu, paste);
      }
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Sink().Count(), 0u) << "the box's own item is never refused";
    EXPECT_EQ(box->text(), QStringLiteral("150"));
    EXPECT_EQ(box->value(), 150);
    EXPECT_EQ(changes, std::vector<int>{150});
    EXPECT_EQ(QApplication::focusWidget(), box);
    // The paste is part of the typing, as its key would be: BackSpace over "150" leaves "15", and
    // the value held before the typing.
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), QStringLiteral("15"));
    EXPECT_EQ(box->value(), 120);
    End(Leave::kEscape);
    Sink().Clear();
  }
  // The items, their letters and the keys beside them.
  const auto shownKeys = [&] {
    std::map<QString, QString> keys;  // an item's text before its letter, and the key beside it
    std::vector<QChar> letters;
    EXPECT_TRUE(cantrel_test::WithContextMenu(edit, at, [&](QMenu* menu) {
      static const QRegularExpression kItem(QStringLiteral("^(.*)\\(&(.)\\)(?:\\t(.*))?$"));
      for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        const QRegularExpressionMatch m = kItem.match(action->text());
        EXPECT_TRUE(m.hasMatch()) << action->text().toStdString() << " has a letter";
        keys[m.captured(1)] = m.captured(3);
        letters.push_back(m.captured(2).at(0).toUpper());
      }
    }));
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end())
        << "no two items share a letter";
    return keys;
  };
  Set(30, 240, 120, true);
  TypeOver(QStringLiteral("15"));
  const QString undo = plat::ToQString("元に戻す"), redo = plat::ToQString("やり直す");
  const QString cut = plat::ToQString("切り取り"), copy = plat::ToQString("コピー");
  const QString paste = plat::ToQString("貼り付け"), del = plat::ToQString("削除");
  const QString all = plat::ToQString("すべて選択");
  std::map<QString, QString> keys = shownKeys();
  EXPECT_EQ(keys[undo], QStringLiteral("Ctrl+Z"));
  EXPECT_EQ(keys[redo], QStringLiteral("Ctrl+Y"));
  EXPECT_EQ(keys[cut], QStringLiteral("Ctrl+X"));
  EXPECT_EQ(keys[copy], QStringLiteral("Ctrl+C"));
  EXPECT_EQ(keys[paste], QStringLiteral("Ctrl+V"));
  EXPECT_EQ(keys[del], QStringLiteral("Del"));
  EXPECT_EQ(keys[all], QStringLiteral("Ctrl+A"));
  // A window that takes Ctrl+Z and Ctrl+A as its commands: not the box's keys.
  new CtrlKeyWatch(
      dialog.get(), [](int vk) { return vk == 'Z' || vk == 'A'; },
      [](int vk) { return vk == 'Z' || vk == 'A'; });
  keys = shownKeys();
  EXPECT_EQ(keys[undo], QString());
  EXPECT_EQ(keys[all], QString());
  EXPECT_EQ(keys[copy], QStringLiteral("Ctrl+C"));
  EXPECT_EQ(keys[redo], QStringLiteral("Ctrl+Y"));
  // While the PC keys are notes, every key of the window is the hook's.
  Set(30, 240, 120, true);
  TypeOver(QStringLiteral("150"));
  CKeyboardHook::SetHookedWindows([this](const QWidget* w) { return w == dialog.get(); });
  CKeyboardHook::Install();
  keys = shownKeys();
  CKeyboardHook::Reset();
  for (const auto& [item, key] : keys) EXPECT_EQ(key, QString()) << item.toStdString();
  Sink().Clear();
}

// Keys pressed in another window reached without a click (the desktop's window switch) pass the
// door as a press there does, where they act: in a list, a box, on a button, Enter in a line, and
// keys and input method texts in a text stored as it is typed; so does a control's menu, asked for
// with a right click or the menu key. Over a number past an end each is refused once and does
// nothing (no menu opens), the box's window comes forward; a number in range is taken first,
// then the key acts. Keys typed into another text, Tab, Escape and the modifiers are not roads:
// the typing waits.
TEST_F(NumberBoxTest, KeysInAnotherWindowPassTheDoorWhereTheyAct) {
  QWidget other;
  auto* list = new QComboBox(&other);
  list->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  list->setGeometry(4, 4, 80, 24);
  std::vector<int> chosenWith;
  QObject::connect(list, QOverload<int>::of(&QComboBox::activated),
                   [&](int) { chosenWith.push_back(box->value()); });
  auto* otherBox = new plat::NumberBox(&other);
  otherBox->setRange(1, 8);
  otherBox->setValue(4);
  otherBox->setGeometry(4, 32, 80, 24);
  auto* button = new QPushButton(QStringLiteral("go"), &other);
  button->setGeometry(4, 60, 80, 24);
  int clicked = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
  auto* line = new QLineEdit(&other);
  line->setGeometry(4, 88, 80, 24);
  auto* lyric = new QLineEdit(&other);  // a text stored as it is typed
  lyric->setProperty(plat::kActsAsTyped, true);
  lyric->setGeometry(4, 116, 80, 24);
  auto* lines = new QPlainTextEdit(&other);
  lines->setGeometry(4, 144, 80, 40);
  other.resize(100, 190);
  other.show();
  struct Key {
    const char* name;
    QWidget* focus;
    std::function<void()> press;
    std::function<bool()> acted;  // whether the key did what it does
  };
  bool menuShown = false;
  const auto typeChar = [](QWidget* w, QChar c) {
    return [w, c] {
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    };
  };
  const std::vector<Key> roads = {
      {"Down in a list", list, [list] { QTest::keyClick(list, Qt::Key_Down); },
       [list] { return list->currentIndex() == 1; }},
      {"a letter in a list", list, typeChar(list, QLatin1Char('c')),
       [list] { return list->currentIndex() == 2; }},
      {"Up in another box", otherBox, [otherBox] { QTest::keyClick(otherBox, Qt::Key_Up); },
       [otherBox] { return otherBox->value() == 5; }},
      {"Space on a button", button, [button] { QTest::keyClick(button, Qt::Key_Space); },
       [&clicked] { return clicked == 1; }},
      {"Enter in a line", line, [line] { QTest::keyClick(line, Qt::Key_Return); }, nullptr},
      {"a letter in a text stored as typed", lyric, typeChar(lyric, QLatin1Char('a')),
       [lyric] { return lyric->text() == QLatin1String("a"); }},
      {"a right click on a line, which asks for its menu", line,
       [line, &menuShown] {
         menuShown = cantrel_test::WithContextMenu(line, QPoint(4, 4), [](QMenu*) {});
       },
       [&menuShown] { return menuShown; }},
      {"the menu key on a line", line,
       [line, &menuShown] {
         menuShown = cantrel_test::WithContextMenu(line, QPoint(4, 4), [](QMenu*) {}, true);
       },
       [&menuShown] { return menuShown; }},
      {"an input method's commit in a text stored as typed", lyric,
       [lyric] {
         QInputMethodEvent commit;
         commit.setCommitString(QStringLiteral("a"));
         QCoreApplication::sendEvent(lyric, &commit);
       },
       [lyric] { return lyric->text() == QLatin1String("a"); }},
  };
  const std::vector<Key> notRoads = {
      {"a letter in a line", line, typeChar(line, QLatin1Char('a')),
       [line] { return line->text() == QLatin1String("a"); }},
      {"Enter in a text of lines", lines, [lines] { QTest::keyClick(lines, Qt::Key_Return); },
       [lines] { return lines->toPlainText() == QLatin1String("\n"); }},
      {"Tab in a list", list, [list] { QTest::keyClick(list, Qt::Key_Tab); },
       [otherBox] { return QApplication::focusWidget() == otherBox; }},
      {"Escape in a list", list, [list] { QTest::keyClick(list, Qt::Key_Escape); }, nullptr},
      {"Shift in a list", list, [list] { QTest::keyClick(list, Qt::Key_Shift); }, nullptr},
  };
  const auto reset = [&] {
    list->setCurrentIndex(0);
    otherBox->setValue(4);
    line->clear();
    lyric->clear();
    lines->clear();
    clicked = 0;
    menuShown = false;
    chosenWith.clear();
  };
  for (const bool past : {true, false}) {
    for (const Key& k : roads) {
      SCOPED_TRACE(std::string(k.name) + (past ? " over 300" : " over 150"));
      reset();
      ASSERT_TRUE(cantrel_test::Activate(dialog.get()));
      Set(30, 240, 120, false);
      TypeOver(past ? QStringLiteral("300") : QStringLiteral("150"));
      ASSERT_TRUE(cantrel_test::Activate(&other));
      k.focus->setFocus(Qt::ActiveWindowFocusReason);
      ASSERT_EQ(QApplication::focusWidget(), k.focus);
      EXPECT_EQ(Sink().Count(), 0u) << "the text waits in its window";
      k.press();
      QCoreApplication::processEvents();
      if (past) {
        ASSERT_EQ(Sink().Count(), 1u) << "refused once";
        if (k.acted) {
          EXPECT_FALSE(k.acted()) << "the key did nothing";
        }
        EXPECT_TRUE(chosenWith.empty());
        ASSERT_TRUE(cantrel_test::PumpUntil(
            [this] { return QApplication::activeWindow() == dialog.get(); }))
            << "the box's window comes forward";
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_EQ(Selected(), QStringLiteral("300"));
        End(Leave::kEscape);
        EXPECT_EQ(box->value(), 120);
      } else {
        EXPECT_EQ(Sink().Count(), 0u);
        EXPECT_EQ(box->value(), 150) << "taken first";
        if (k.acted) {
          EXPECT_TRUE(k.acted()) << "then the key acts";
        }
        if (!chosenWith.empty()) {
          EXPECT_EQ(chosenWith, std::vector<int>{150});
        }
      }
      Sink().Clear();
    }
  }
  for (const Key& k : notRoads) {
    SCOPED_TRACE(k.name);
    reset();
    ASSERT_TRUE(cantrel_test::Activate(dialog.get()));
    Set(1, 256, 8, false);
    TypeOver(QStringLiteral("1"));
    ASSERT_TRUE(cantrel_test::Activate(&other));
    k.focus->setFocus(Qt::ActiveWindowFocusReason);
    k.press();
    QCoreApplication::processEvents();
    if (k.acted) {
      EXPECT_TRUE(k.acted()) << "the key does what it does";
    }
    EXPECT_EQ(Sink().Count(), 0u);
    EXPECT_EQ(box->text(), QStringLiteral("1")) << "the typing waits";
    EXPECT_EQ(box->value(), 8);
    EXPECT_EQ(changes, std::vector<int>{});
    Sink().Clear();
  }
}

// A box the program shows is modal: its own buttons answer it whatever typing waits in the
// program's other windows, and it asks none of them. The refusal's OK, clicked, closes the
// refusal (it opens no second one) and leaves the box focused with its text selected; a box the
// program shows over a number past an end waiting in another window (a notice, a limit) closes
// with its OK clicked, and the number waits on.
TEST_F(NumberBoxTest, ABoxTheProgramShowsIsAnsweredWhateverWaitsElsewhere) {
  {
    cantrel_test::RealBoxes boxes;
    Set(30, 240, 120, false);
    TypeOver(QStringLiteral("300"));
    End(Leave::kTab);
    ASSERT_EQ(boxes.seen.size(), 1u) << "one refusal, closed by its OK";
    EXPECT_EQ(boxes.seen[0], plat::ToQString(box->RangeMessage()));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), box);
    EXPECT_EQ(Selected(), QStringLiteral("300"));
    End(Leave::kEscape);
  }
  QDialog other;
  other.resize(100, 60);
  other.show();
  {
    cantrel_test::RealBoxes boxes;
    Set(30, 240, 120, false);
    TypeOver(QStringLiteral("300"));
    ASSERT_TRUE(cantrel_test::Activate(&other));
    for (const char* text : {"入力できるのは32バイトまでです。", "お知らせ"}) {
      plat::ShowBox(plat::BoxKind::Message, text);
    }
    EXPECT_EQ(boxes.seen,
              (std::vector<QString>{plat::ToQString("入力できるのは32バイトまでです。"),
                                    plat::ToQString("お知らせ")}))
        << "each closed by its own OK, nothing refused";
    EXPECT_EQ(box->text(), QStringLiteral("300")) << "the number waits";
    EXPECT_EQ(box->value(), 120);
  }
  ASSERT_TRUE(cantrel_test::Activate(dialog.get()));
  box->setFocus();
  End(Leave::kEscape);
  EXPECT_EQ(box->value(), 120);
}

}  // namespace
