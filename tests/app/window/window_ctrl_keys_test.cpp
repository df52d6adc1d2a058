// The Ctrl keys of the main window pressed the way a user presses them: on the control that has
// the focus, in either input mode, on the window's own controls and in the melody panel. Each
// press reaches the window's Ctrl+key command once.
#include "tests/app/window/window_fixture.h"
#include "tests/dialogs/song_info/dialog_test_util.h"

#include "dialogs/melody_panel.h"
#include "draw/offscreen_control.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kMsgCtrlKey = kMsgApp + 39;
using Posted = std::pair<int, int>;  // key, second parameter

// The Ctrl+key command messages that reach the window. When asked, they are kept from it: the
// commands do not run.
struct CtrlKeySpy : QObject {
  bool eventFilter(QObject*, QEvent* e) override {
    const plat::AppMessage* m = plat::IsAppMessage(e);
    if (!m || m->message != kMsgCtrlKey) return false;
    posted.emplace_back(static_cast<int>(m->wparam), static_cast<int>(m->lparam));
    return keep;
  }
  bool keep = false;
  std::vector<Posted> posted;
};

class CtrlKeysTest : public WindowTest {
 protected:
  void TearDown() override {
    if (dlg) dlg->removeEventFilter(&spy);
    WindowTest::TearDown();
  }
  void StartWatched(bool keep) {
    Start();
    spy.keep = keep;
    dlg->installEventFilter(&spy);
  }
  // Switches the input mode with the toolbar button, clicked as a user clicks it.
  void UseInputMode(int mode) {
    if (dlg->config.inputMode == mode) return;
    PressSkin(dlg->toolbarControls[11]);
    Pump();
    ASSERT_EQ(dlg->config.inputMode, mode);
    ASSERT_EQ(CKeyboardHook::Installed(), mode == 0);
  }
  // Gives the focus to a control, its window active; the widget that has the focus then.
  static QWidget* Focus(QWidget* control) {
    QWidget* window = control->window();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    control->setFocus();
    Pump();
    return QApplication::focusWidget();
  }
  // A fresh 8-bar song with a note on bar 1's first eighth, clicked on the score: the melody
  // panel's lyric box for it, nullptr when the panel did not come.
  QLineEdit* ClickANoteForItsLyricBox() {
    NewSong(8, 4);
    dlg->song->cells[0].slot[0] = 60;
    window_test::ClickScoreEighth(dlg->scoreControls[0], 0);
    Pump();
    if (!g_melodyPanel || !g_melodyPanel->isVisible()) return nullptr;
    return g_melodyPanel->lyricBox;
  }
  // A Ctrl+key click on the widget, the queue run afterwards.
  void CtrlClick(QWidget* target, Qt::Key key) {
    spy.posted.clear();
    QTest::keyClick(target, key, Qt::ControlModifier);
    Pump();
  }

  CtrlKeySpy spy;
};

struct KeyCase {
  Qt::Key key;
  int vk;
};
// The window's Ctrl shortcuts, and Ctrl+C, which is none.
const std::vector<KeyCase> kKeys = {
    {Qt::Key_Space, 0x20}, {Qt::Key_A, 'A'},        {Qt::Key_B, 'B'},
    {Qt::Key_E, 'E'},      {Qt::Key_L, 'L'},        {Qt::Key_S, 'S'},
    {Qt::Key_Z, 'Z'},      {Qt::Key_Comma, 0xBC},   {Qt::Key_Period, 0xBE},
    {Qt::Key_C, 'C'},
};

TEST_F(CtrlKeysTest, EveryCtrlKeyOnTheWindowPostsItsCommandOnceInEitherMode) {
  StartWatched(true);
  for (int mode : {1, 0}) {
    UseInputMode(mode);
    ASSERT_EQ(Focus(dlg->tempoSpin), dlg->tempoSpin);
    const QString tempo = dlg->tempoSpin->text();
    struct Target {
      const char* name;
      QWidget* widget;
    };
    // The score's pictures take no focus: a key there climbs to the window.
    const std::vector<Target> targets = {{"tempo spin", dlg->tempoSpin},
                                         {"key list", dlg->keyList},
                                         {"score", dlg->scoreControls[0]},
                                         {"window", dlg.get()}};
    for (const Target& t : targets) {
      if (t.widget->focusPolicy() != Qt::NoFocus) {
        ASSERT_EQ(Focus(t.widget), t.widget) << t.name;
      }
      for (const KeyCase& k : kKeys) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(mode) + ", " + t.name + ", key " +
                     std::to_string(k.vk));
        CtrlClick(t.widget, k.key);
        EXPECT_EQ(spy.posted, std::vector<Posted>({{k.vk, 1}}));
      }
    }
    // The window's commands are not the tempo box's: its text is neither selected (A) nor
    // changed.
    EXPECT_EQ(dlg->tempoSpin->text(), tempo);
    EXPECT_FALSE(dlg->tempoSpin->findChild<QLineEdit*>()->hasSelectedText());

    // The open list of a drop-down is the window's too.
    dlg->keyList->showPopup();
    Pump();
    QWidget* open = dlg->keyList->view();
    ASSERT_TRUE(open->isVisible());
    CtrlClick(open, Qt::Key_S);
    EXPECT_EQ(spy.posted, std::vector<Posted>({{'S', 1}})) << "mode " << mode;
    dlg->keyList->hidePopup();
    Pump();

    // One press, one command: a second press is a second command.
    spy.posted.clear();
    QTest::keyClick(dlg->tempoSpin, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(dlg->tempoSpin, Qt::Key_B, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(spy.posted, std::vector<Posted>({{'B', 1}, {'B', 1}})) << "mode " << mode;
    // Ctrl alone is no command.
    CtrlClick(dlg->tempoSpin, Qt::Key_Control);
    EXPECT_TRUE(spy.posted.empty()) << "mode " << mode;
  }
  // Without Ctrl a key is no command: it is typed.
  UseInputMode(1);
  Focus(dlg->tempoSpin);
  spy.posted.clear();
  QTest::keyClick(dlg->tempoSpin, Qt::Key_S);
  Pump();
  EXPECT_TRUE(spy.posted.empty());
}

TEST_F(CtrlKeysTest, CtrlSOpensTheSaveDialogOnceFromAnyControlInEitherMode) {
  StartWatched(false);
  ASSERT_EQ(dlg->config.songPath[0], '\0');
  for (int mode : {1, 0}) {
    UseInputMode(mode);
    for (QWidget* target : {static_cast<QWidget*>(dlg->tempoSpin),
                            static_cast<QWidget*>(dlg->keyList),
                            static_cast<QWidget*>(dlg->scoreControls[0])}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", " + target->objectName().toStdString());
      if (target->focusPolicy() != Qt::NoFocus) Focus(target);
      const size_t before = dialogs.FileRequests().size();
      CtrlClick(target, Qt::Key_S);
      ASSERT_EQ(dialogs.FileRequests().size(), before + 1) << "one save dialog";
      EXPECT_EQ(dialogs.FileRequests().back().default_extension, "mwd");
      EXPECT_EQ(spy.posted, std::vector<Posted>({{'S', 1}}));
    }
  }
}

TEST_F(CtrlKeysTest, CtrlZUndoesTheSongOnceAndNotTheTypingInTheTempoBox) {
  StartWatched(false);
  NewSong(8, 4);
  for (int mode : {1, 0}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    UseInputMode(mode);
    ASSERT_EQ(Focus(dlg->tempoSpin), dlg->tempoSpin);
    QLineEdit* edit = dlg->tempoSpin->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    if (mode == 1) {
      // Something typed in the tempo box that its own undo would take back: a tempo in range,
      // which the command takes first as the tempo the box shows (a number past an end would
      // stop the command with the box's refusal).
      edit->end(false);
      QTest::keyClick(dlg->tempoSpin, Qt::Key_Backspace);
      QTest::keyClick(dlg->tempoSpin, Qt::Key_5);
      ASSERT_TRUE(edit->isUndoAvailable());
    }
    const QString typed = edit->text();
    const int before = dlg->song->cells[5].slot[0];
    dlg->song->TakeUndoSnapshot();
    dlg->song->cells[5].slot[0] = 70;
    ASSERT_NE(before, 70);
    CtrlClick(dlg->tempoSpin, Qt::Key_Z);
    EXPECT_EQ(dlg->song->cells[5].slot[0], before) << "the song's edit undone";
    EXPECT_EQ(spy.posted, std::vector<Posted>({{'Z', 1}})) << "once";
    EXPECT_EQ(edit->text(), typed) << "the typing stays";
  }
}

TEST_F(CtrlKeysTest, CtrlKeysInTheMelodyPanelReachTheWindowOnce) {
  StartWatched(true);
  NewSong(8, 4);
  window_test::ClickScoreEighth(dlg->scoreControls[0], 0);
  Pump();
  ASSERT_NE(g_melodyPanel, nullptr);
  ASSERT_TRUE(g_melodyPanel->isVisible());
  for (int mode : {1, 0}) {
    UseInputMode(mode);
    QWidget* focused = Focus(g_melodyPanel->typeList);
    ASSERT_EQ(focused, g_melodyPanel->typeList);
    for (const KeyCase& k : kKeys) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", key " + std::to_string(k.vk));
      CtrlClick(focused, k.key);
      EXPECT_EQ(spy.posted, std::vector<Posted>({{k.vk, 1}}));
    }
  }
  // And the command runs once: Ctrl+S asks for one file, in either mode.
  spy.keep = false;
  for (int mode : {1, 0}) {
    UseInputMode(mode);
    QWidget* focused = Focus(g_melodyPanel->typeList);
    const size_t before = dialogs.FileRequests().size();
    CtrlClick(focused, Qt::Key_S);
    EXPECT_EQ(dialogs.FileRequests().size(), before + 1) << "mode " << mode;
    EXPECT_EQ(spy.posted, std::vector<Posted>({{'S', 1}})) << "mode " << mode;
  }
}

TEST_F(CtrlKeysTest, CtrlZInTheLyricBoxUndoesTheSongAndNotTheTyping) {
  StartWatched(false);
  QLineEdit* box = ClickANoteForItsLyricBox();
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(dlg->config.inputMode, 1);
  ASSERT_TRUE(box->isEnabled());
  ASSERT_EQ(Focus(box), box);
  QTest::keyClicks(box, "la");
  Pump();
  ASSERT_TRUE(box->isUndoAvailable());
  const QString typed = box->text();
  const int before = dlg->song->cells[9].slot[0];
  dlg->song->TakeUndoSnapshot();
  dlg->song->cells[9].slot[0] = 70;
  CtrlClick(box, Qt::Key_Z);
  EXPECT_EQ(dlg->song->cells[9].slot[0], before) << "the song's edit undone";
  EXPECT_EQ(spy.posted, std::vector<Posted>({{'Z', 1}})) << "once";
  EXPECT_EQ(box->text(), typed) << "the typing stays";
}

TEST_F(CtrlKeysTest, CtrlZInTheLyricBoxShowsTheLyricTheSongGoesBackTo) {
  StartWatched(false);
  QLineEdit* box = ClickANoteForItsLyricBox();
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(Focus(box), box);
  // Each letter typed is stored with an undo image of its own: Ctrl+Z takes the last one back,
  // in the song and in the box alike.
  for (char c : {'l', 'a'}) {
    QTest::keyClicks(box, QString(QChar(c)));
    Pump();
  }
  char lyric[8] = {};
  dlg->song->GetSlotLyric(0, 0, lyric, false);
  ASSERT_STREQ(lyric, "la");
  CtrlClick(box, Qt::Key_Z);
  dlg->song->GetSlotLyric(0, 0, lyric, false);
  EXPECT_STREQ(lyric, "l");
  EXPECT_EQ(box->text(), QStringLiteral("l"));
  EXPECT_EQ(dlg->melodyFields.lyric, "l");
}

}  // namespace
