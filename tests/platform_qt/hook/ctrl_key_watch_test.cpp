// The watch of a window's Ctrl keys: which presses it reports, with which codes, once each, and
// which it withholds from the control.
#include "platform/qt/keyboard_hook.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <vector>

namespace {

// A control that takes no keys: they climb to its parents.
class Picture : public QWidget {
 public:
  using QWidget::QWidget;
};

// Each test gets a window with two plain controls and a combo box. The watch hands each press to
// the lambda, which records the code and answers true to hold the key back from the control or
// false to let it through.
class CtrlKeyWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    edit = new QLineEdit(&window);
    picture = new Picture(&window);
    list = new QComboBox(&window);
    list->addItems({"C", "G"});
    // The lambda reads withheld at each press, so a test can switch the withheld key without
    // making a new watch. The default 0 matches none of the codes these tests expect.
    new CtrlKeyWatch(&window, [this](int vk) {
      seen.push_back(vk);
      return vk == withheld;
    });
  }
  std::vector<int> Click(QWidget* target, Qt::Key key,
                         Qt::KeyboardModifiers mods = Qt::ControlModifier) {
    // Emptied first, so the result holds the presses of this click alone and the cases can share
    // one window.
    seen.clear();
    QTest::keyClick(target, key, mods);
    return seen;
  }

  QWidget window;
  QLineEdit* edit = nullptr;
  Picture* picture = nullptr;
  QComboBox* list = nullptr;
  int withheld = 0;
  std::vector<int> seen;
};

TEST_F(CtrlKeyWatchTest, EachPressIsReportedOnceWhereverItBegins) {
  // Its parent chain is late, picture, window: a watch that had merely listed the window's
  // children when it was made would miss it.
  auto* late = new Picture(picture);  // made after the watch, two levels down
  struct Case {
    const char* name;
    QWidget* target;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::vector<int> expected;
  };
  // Letters are expected as their capital's ASCII code, with or without Shift. The last three rows
  // expect an empty list: a modifier by itself, a press without Ctrl, and a key that has no code.
  const std::vector<Case> cases = {
      {"a control that takes the key", edit, Qt::Key_C, Qt::ControlModifier, {'C'}},
      {"a key that climbs to the window", picture, Qt::Key_S, Qt::ControlModifier, {'S'}},
      {"a control made later", late, Qt::Key_Z, Qt::ControlModifier, {'Z'}},
      {"the window itself", &window, Qt::Key_Space, Qt::ControlModifier, {0x20}},
      {"comma", picture, Qt::Key_Comma, Qt::ControlModifier, {0xBC}},
      {"full stop", edit, Qt::Key_Period, Qt::ControlModifier, {0xBE}},
      {"with Shift too", edit, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, {'S'}},
      {"Ctrl alone", picture, Qt::Key_Control, Qt::ControlModifier, {}},
      {"no Ctrl", picture, Qt::Key_S, Qt::NoModifier, {}},
      {"a key with no code", picture, Qt::Key_Backslash, Qt::ControlModifier, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Click(c.target, c.key, c.mods), c.expected) << c.name;
  }
  // The same press twice on the same control: two presses.
  seen.clear();
  // Sent directly and not through Click, which would clear seen between the two presses and hide a
  // second one dropped as a duplicate.
  QTest::keyClick(picture, Qt::Key_B, Qt::ControlModifier);
  QTest::keyClick(picture, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(seen, std::vector<int>({'B', 'B'}));
}

TEST_F(CtrlKeyWatchTest, AWithheldKeyNeverReachesTheControl) {
  edit->setText("tempo");
  // Starts from no selection, so any selected text later can come only from Ctrl+A.
  edit->deselect();
  withheld = 'A';
  EXPECT_EQ(Click(edit, Qt::Key_A), std::vector<int>({'A'}));
  EXPECT_FALSE(edit->hasSelectedText()) << "no select-all";
  // The press is still reported, but the lambda now answers false, so the line edit does its own
  // select-all.
  withheld = 0;
  EXPECT_EQ(Click(edit, Qt::Key_A), std::vector<int>({'A'}));
  EXPECT_TRUE(edit->hasSelectedText()) << "the control's own Ctrl+A";
}

TEST_F(CtrlKeyWatchTest, ListsArePartOfTheWindowDialogsAndMenusAreNot) {
  window.show();
  list->showPopup();
  QWidget* open = list->view();
  // Comparing window() with the watched window would therefore miss the list, though its keys must
  // be reported.
  ASSERT_NE(open->window(), &window) << "the open list is a window of its own";
  EXPECT_EQ(Click(open, Qt::Key_S), std::vector<int>({'S'}));
  list->hidePopup();

  // Also a child of the window and also a window of its own, like the open list, yet its keys must
  // not be reported.
  QDialog dialog(&window);
  auto* field = new QLineEdit(&dialog);
  EXPECT_TRUE(Click(field, Qt::Key_S).empty()) << "a dialog keeps its keys";
  QMenu menu(&window);
  EXPECT_TRUE(Click(&menu, Qt::Key_S).empty()) << "a menu keeps its keys";
}

}  // namespace
