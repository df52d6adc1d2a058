// The typing in a number box ends where the user leaves it, driven as a user drives it: the keys
// sent to the focused box, clicks in the other windows, the wheel turned over the lists, windows
// switched to without a click, the box's own menu, a drag from another program. The box's own
// editing keys (copy, cut, paste, undo and redo, the moves, selections and deletions by word) and
// its menu never end it, in the window and in the chord panel, nor does the desktop taking the
// user away (another window, the window manager's menu, the window minimised, a drag passing
// over): back in the box the user types on. Everything else that acts passes the door first: the
// window's Ctrl commands, a press in another window (the window, the chord, melody and lyric
// panels, the import tool), a key there that moves a list, steps a box, presses a button or enters
// a lyric or a note, the wheel over any list, box, score or scroll bar, a press on a scroll bar, a
// file dropped on the window. A number past an end stops it with the box's refusal, once, and the
// refusal brings the box's window forward with the box focused and its text selected, so that the
// Escape it names gives the kept value back there; a number in range is taken before the control
// acts. A box the program shows (a limit) is answered with the mouse whatever waits elsewhere.
#include "tests/app/window/user_driver.h"
#include "tests/app/window/window_test_util.h"

#include "dialogs/chord_panel.h"
#include "dialogs/import_tool_dialog.h"
#include "dialogs/lyric_panel.h"
#include "dialogs/melody_panel.h"
#include "platform/qt/qt_text.h"
#include "tests/support/desktop_roads.h"
#include "tests/support/real_boxes.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The boxes of the window and of the chord panel that the user types into.
enum class BoxAt { kBarCount, kTempo, kBeats };

// A box's refusal: its range and name, then how to leave it, with the value it keeps.
std::string Refusal(BoxAt at, int kept) {
  const char* range = at == BoxAt::kBarCount ? "小節数には1から256までの数を入力してください。"
                      : at == BoxAt::kTempo  ? "テンポには30から240までの数を入力してください。"
                                             : "拍数には1から8までの数を入力してください。";
  return std::string(range) + "\nEscキーを押すと元の値(" + std::to_string(kept) +
         ")に戻ります。ほかは何も変わっていません。";
}

// What the user can see change: the song, the page's place, the cursor and the range, the row
// chosen in every list, the place of every scroll bar and the value of every box of the program's
// shown windows.
struct Shown {
  std::vector<uint8_t> song;
  std::vector<int> places;  // the page's top row, the cursor's bar, the range's first bar
  std::vector<int> rows;
  bool operator==(const Shown& o) const {
    return song == o.song && places == o.places && rows == o.rows;
  }
};

class TypingDoorTest : public UserDrivenTest {
 protected:
  QSpinBox* Box(BoxAt at) const {
    switch (at) {
      case BoxAt::kBarCount: return dlg->barCountSpin;
      case BoxAt::kTempo: return dlg->tempoSpin;
      default: return g_chordPanel->beatsSpin;
    }
  }

  // A fresh 8-bar song at tempo 120 whose bars hold G, but for bar 1: C on its first beat, then G.
  void Fresh() {
    FreshSong();
    dlg->tempoSpin->setValue(120);
    for (int bar = 0; bar < 8; ++bar) dlg->song->SetChord(bar, 0, 7, 0, 4, 0, false);
    dlg->song->SetChord(0, 0, 0, 0, 1, 0, false);
    dlg->RedrawChordCells();
    Boxes();
  }

  // The song of a user's trial: eight composed bars at tempo 120 whose chords are C, FM7, CM7,
  // FM7, G7, CM7, FM7 and G7sus4 (roots and chord types), the chord panel open at bar 1 and the
  // melody panel at its first note.
  static const std::vector<std::pair<int, int>>& ComposedChords() {
    static const std::vector<std::pair<int, int>> chords = {{0, 0}, {5, 3}, {0, 3}, {5, 3},
                                                            {7, 2}, {0, 3}, {5, 3}, {7, 8}};
    return chords;
  }
  void Composed() {
    FreshSong();
    dlg->tempoSpin->setValue(120);
    for (int bar = 0; bar < 8; ++bar) {
      dlg->song->SetChord(bar, 0, ComposedChords()[bar].first, ComposedChords()[bar].second, 4, 0,
                          false);
    }
    dlg->RedrawChordCells();
    ShowChordPanel();
    ClickScoreRow(0);
    ASSERT_TRUE(g_melodyPanel && g_melodyPanel->isVisible());
    Boxes();
  }
  // The root and type of each bar's first chord, of the first `bars` bars.
  std::vector<std::pair<int, int>> Chords(int bars) const {
    std::vector<std::pair<int, int>> chords;
    for (int bar = 0; bar < bars; ++bar) {
      int root = -1, type = -1, key = 0, bass = -1;
      dlg->song->GetChord(bar, 0, &root, &type, &key, &bass, 0);
      chords.emplace_back(root, type);
    }
    return chords;
  }

  // The program's windows that the user has open.
  QWidget* MainWindow() const { return dlg.get(); }
  static QWidget* ChordPanel() { return g_chordPanel; }
  static QWidget* MelodyPanel() { return g_melodyPanel; }
  static QWidget* LyricPanel() { return g_lyricInputPanel; }
  QWidget* ImportTool() const { return dlg->importTool; }

  // The root of the chord on a beat of a bar.
  int Root(int bar, int beat) const {
    int root = -1, type = -1, key = 0, bass = -1;
    dlg->song->GetChord(bar, beat, &root, &type, &key, &bass, 0);
    return root;
  }

  // The chord panel, shown by a click on bar 1's first chord cell: it shows C.
  void ShowChordPanel() {
    QTest::mouseClick(dlg->chordCellControls[0], Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    Pump();
    ASSERT_TRUE(g_chordPanel && g_chordPanel->isVisible());
  }

  // The window comes forward, as the desktop brings it when the user goes there (a click, a
  // window switch by the keys); false when it did not. (A window counts as active for Qt's own
  // wait while a dialog of its own is: the wait is for the application's active window.)
  static bool Forward(QWidget* window) {
    window->activateWindow();
    return window_test::PumpUntil([window] { return QApplication::activeWindow() == window; });
  }

  // A key pressed on a control of the active window, which has the focus there.
  static void KeyOn(QWidget* control, Qt::Key key) {
    control->setFocus();
    Type(key);
  }

  // The box clicked into in its window and its whole text selected with the keys.
  void SelectText(QSpinBox* box) {
    ASSERT_TRUE(Forward(box->window()));
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
    Pump();
    ASSERT_EQ(Focused(), box);
    Type(Qt::Key_End);
    Type(Qt::Key_Home, Qt::ShiftModifier);
  }
  // Digits typed key by key into the focused box.
  static void Digits(const QString& digits) {
    for (const QChar c : digits) Type(static_cast<Qt::Key>(Qt::Key_0 + c.digitValue()));
  }

  Shown Now() const {
    Shown s;
    s.song = dlg->song->SerializeToVector();
    s.places = {dlg->topRow, dlg->cursorBar, dlg->rangeFirst};
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      for (const QComboBox* list : top->findChildren<QComboBox*>()) {
        s.rows.push_back(list->currentIndex());
      }
      for (const QScrollBar* bar : top->findChildren<QScrollBar*>()) s.rows.push_back(bar->value());
      for (const QSpinBox* box : top->findChildren<QSpinBox*>()) s.rows.push_back(box->value());
    }
    return s;
  }

  // After a refusal: the box's window comes forward with the box focused and its text selected;
  // the Escape the refusal names, typed there, gives back the kept value and says nothing more.
  // A window that does not come forward ends the test (the cases after it would wait as long).
  void ExpectForwardAndEscape(QSpinBox* box, const QString& typed, int kept) {
    ASSERT_TRUE(window_test::PumpUntil(
        [box] { return QApplication::activeWindow() == box->window(); }))
        << "the box's window comes forward";
    EXPECT_EQ(Focused(), box);
    EXPECT_EQ(box->findChild<QLineEdit*>()->selectedText(), typed);
    Type(Qt::Key_Escape);
    EXPECT_EQ(box->text(), QString::number(kept)) << "Escape gives back the kept value";
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
  }
};

// The box's own keys, typed half way through a number: its text and value stay as they are,
// nothing is said and the song does not change; the number finished and ended with Tab is taken
// whole. (The door taking "1" of "12" would cut the song to one bar and lose bars 2-8's chords;
// taking "1" of "150" would be refused.)
TEST_F(TypingDoorTest, TheBoxsOwnKeysNeverEndTheTyping) {
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  struct OwnKey {
    const char* name;
    std::function<void(const QString& first)> keys;  // over the box's selected text
    bool emptied;  // the keys leave the box empty: the whole number is typed after them
  };
  auto after = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return [key, modifiers](const QString& first) {
      Digits(first);
      Type(key, modifiers);
    };
  };
  const std::vector<OwnKey> keys = {
      {"Ctrl+C", after(Qt::Key_C, ctrl), false},
      {"Ctrl+Insert", after(Qt::Key_Insert, ctrl), false},
      {"Ctrl+Left", after(Qt::Key_Left, ctrl), false},
      {"Ctrl+Right", after(Qt::Key_Right, ctrl), false},
      {"Ctrl+Shift+Left", after(Qt::Key_Left, ctrlShift), false},
      {"Ctrl+Shift+Right", after(Qt::Key_Right, ctrlShift), false},
      {"Ctrl+Home", after(Qt::Key_Home, ctrl), false},
      {"Ctrl+Shift+Home", after(Qt::Key_Home, ctrlShift), false},
      {"Ctrl+Shift+End", after(Qt::Key_End, ctrlShift), false},
      {"Ctrl+V over the selected text",
       [ctrl](const QString& first) {
         QApplication::clipboard()->setText(first);
         Type(Qt::Key_V, ctrl);
       },
       false},
      {"Ctrl+X over the text typed",
       [ctrl](const QString& first) {
         Digits(first);
         Type(Qt::Key_Home, Qt::ShiftModifier);
         Type(Qt::Key_X, ctrl);
       },
       true},
      {"Ctrl+Y", after(Qt::Key_Y, ctrl), false},
      {"Shift+Insert over the selected text",
       [](const QString& first) {
         QApplication::clipboard()->setText(first);
         Type(Qt::Key_Insert, Qt::ShiftModifier);
       },
       false},
      {"Shift+Delete over the text typed",
       [](const QString& first) {
         Digits(first);
         Type(Qt::Key_Home, Qt::ShiftModifier);
         Type(Qt::Key_Delete, Qt::ShiftModifier);
       },
       true},
      {"Ctrl+Backspace", after(Qt::Key_Backspace, ctrl), true},
      {"Ctrl+Delete from the start",
       [ctrl](const QString& first) {
         Digits(first);
         Type(Qt::Key_Home);
         Type(Qt::Key_Delete, ctrl);
       },
       true},
  };
  struct TypedBox {
    const char* name;
    BoxAt at;
    QString first, rest;  // the number, typed in two parts
    int value;
  };
  const std::vector<TypedBox> boxes = {
      {"小節数 12", BoxAt::kBarCount, QStringLiteral("1"), QStringLiteral("2"), 12},
      {"テンポ 150", BoxAt::kTempo, QStringLiteral("1"), QStringLiteral("50"), 150},
      {"the chord panel's 拍数 3", BoxAt::kBeats, QStringLiteral("3"), QString(), 3},
  };
  Start();
  for (const TypedBox& b : boxes) {
    for (const OwnKey& k : keys) {
      SCOPED_TRACE(std::string(b.name) + ", " + k.name);
      Fresh();
      if (b.at == BoxAt::kBeats) ShowChordPanel();
      QSpinBox* box = Box(b.at);
      const int kept = box->value();
      const std::vector<uint8_t> before = dlg->song->SerializeToVector();
      SelectText(box);
      k.keys(b.first);
      EXPECT_EQ(box->text(), k.emptied ? QString() : b.first) << "the keys' own edit";
      EXPECT_EQ(box->value(), kept) << "no value midway";
      EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "nothing refused midway";
      EXPECT_EQ(dlg->song->SerializeToVector(), before) << "the song as it was midway";
      EXPECT_EQ(Focused(), box);
      Type(Qt::Key_End);
      Digits(k.emptied ? b.first + b.rest : b.rest);
      Type(Qt::Key_Tab);
      EXPECT_EQ(box->value(), b.value) << "the number typed is taken whole";
      EXPECT_EQ(Boxes(), std::vector<std::string>{});
      switch (b.at) {
        case BoxAt::kBarCount:
          EXPECT_EQ(dlg->song->bar_count, 12);
          EXPECT_EQ(Root(5, 0), 7) << "bar 6 keeps its G";
          break;
        case BoxAt::kTempo:
          EXPECT_EQ(dlg->song->SerializeToVector(), before);
          break;
        case BoxAt::kBeats:
          for (int beat = 0; beat < 4; ++beat) {
            EXPECT_EQ(Root(0, beat), beat < 3 ? 0 : 7) << "beat " << beat + 1;
          }
          break;
      }
    }
  }
}

// A refusal is answered where the box is: a road taken in another window than the box's (a click,
// a skin button, a list, a key) stops with the box's refusal, once, does nothing, and brings the
// box's window forward, the box focused with its text selected; Escape then gives back the kept
// value there, and every window stays.
TEST_F(TypingDoorTest, ARefusalBringsTheBoxsWindowForwardWhereEscapeWorks) {
  struct ForwardCase {
    const char* name;
    BoxAt at;
    QString typed;
    std::function<QWidget*()> window;  // the window the road is taken in
    std::function<void()> road;
    bool onANote = false;  // bar 1 begins with a note, the melody panel's cursor on it
  };
  auto mainWindow = [this] { return MainWindow(); };
  auto chordPanel = [] { return ChordPanel(); };
  auto melodyPanel = [] { return MelodyPanel(); };
  auto lyricPanel = [] { return LyricPanel(); };
  auto importTool = [this] { return ImportTool(); };
  const QString nine = QStringLiteral("9"), over = QStringLiteral("300");
  const QString tooMany = QStringLiteral("257");
  const std::vector<ForwardCase> cases = {
      {"拍数 9, a click on bar 3", BoxAt::kBeats, nine, mainWindow,
       [this] { ClickScoreRow(2, 2); }},
      {"拍数 9, 再生", BoxAt::kBeats, nine, mainWindow, [this] { PressButton(8); }},
      {"拍数 9, Ctrl+S on the window", BoxAt::kBeats, nine, mainWindow, [this] { CtrlS(); }},
      {"拍数 9, the wheel over the key list", BoxAt::kBeats, nine, mainWindow,
       [this] { WheelOver(dlg->keyList, true); }},
      {"テンポ 300, Dm clicked in the chord panel's table", BoxAt::kTempo, over, chordPanel,
       [] {
         int row = -1, column = -1;
         g_chordPanel->FindChordInTable("Dm", &row, &column);
         ClickGridButton(g_chordPanel->tableHost, CChordDlg::kTableRows,
                         CChordDlg::kTableColumns, row, column);
       }},
      {"テンポ 300, the chord panel's root list clicked", BoxAt::kTempo, over, chordPanel,
       [] {
         QTest::mouseClick(g_chordPanel->rootList, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
       }},
      {"テンポ 300, Ctrl+S in the chord panel", BoxAt::kTempo, over, chordPanel,
       [] {
         QWidget* focused = g_chordPanel->focusWidget();
         QTest::keyClick(focused ? focused : g_chordPanel, Qt::Key_S, Qt::ControlModifier);
       }},
      {"小節数 257, a key of the melody panel's keyboard", BoxAt::kBarCount, tooMany, melodyPanel,
       [] {
         QWidget* keys = g_melodyPanel->keyboardHost;
         QTest::mouseClick(keys, Qt::LeftButton, Qt::NoModifier,
                           QPoint(keys->width() / 2, keys->height() - 4));
       }},
      {"小節数 257, the melody panel's lyric box clicked", BoxAt::kBarCount, tooMany, melodyPanel,
       [] {
         QTest::mouseClick(g_melodyPanel->lyricBox, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
       }},
      {"小節数 257, the lyric panel's 流し込み", BoxAt::kBarCount, tooMany, lyricPanel,
       [] { QTest::mouseClick(g_lyricInputPanel->buttons[1], Qt::LeftButton); }},
      {"テンポ 300, the import tool's 再生", BoxAt::kTempo, over, importTool,
       [this] { Click(dlg->importTool->buttonHosts[2]); }},
      // Keys in the window reached by the desktop's switch, on the control that has its focus.
      {"拍数 9, Down on the window's key list", BoxAt::kBeats, nine, mainWindow,
       [this] { KeyOn(dlg->keyList, Qt::Key_Down); }},
      {"拍数 9, End on the window's style list", BoxAt::kBeats, nine, mainWindow,
       [this] { KeyOn(dlg->styleList, Qt::Key_End); }},
      {"拍数 9, Up in the window's テンポ", BoxAt::kBeats, nine, mainWindow,
       [this] { KeyOn(dlg->tempoSpin, Qt::Key_Up); }},
      {"拍数 9, Enter on the window", BoxAt::kBeats, nine, mainWindow,
       [this] { KeyOn(dlg->keyList, Qt::Key_Return); }},
      {"テンポ 300, Down on the chord panel's root list", BoxAt::kTempo, over, chordPanel,
       [] { KeyOn(g_chordPanel->rootList, Qt::Key_Down); }},
      {"テンポ 300, Up in the chord panel's 拍数", BoxAt::kTempo, over, chordPanel,
       [] { KeyOn(g_chordPanel->beatsSpin, Qt::Key_Up); }},
      {"テンポ 300, Down on the melody panel's length list", BoxAt::kTempo, over, melodyPanel,
       [] { KeyOn(g_melodyPanel->lengthList, Qt::Key_Down); }},
      {"小節数 257, Enter in the melody panel's lyric box", BoxAt::kBarCount, tooMany,
       melodyPanel,
       [] {
         g_melodyPanel->lyricBox->setFocus();
         EXPECT_EQ(Focused(), g_melodyPanel->lyricBox);
         Type(Qt::Key_Return);
       },
       true},
      {"小節数 257, a letter typed into the melody panel's lyric box", BoxAt::kBarCount, tooMany,
       melodyPanel,
       [] {
         g_melodyPanel->lyricBox->setFocus();
         EXPECT_EQ(Focused(), g_melodyPanel->lyricBox);
         TypeText("ら");
       },
       true},
      {"小節数 257, a lyric committed into the melody panel's lyric box", BoxAt::kBarCount,
       tooMany, melodyPanel,
       [] {
         g_melodyPanel->lyricBox->setFocus();
         EXPECT_EQ(Focused(), g_melodyPanel->lyricBox);
         QInputMethodEvent commit;
         commit.setCommitString(plat::ToQString("ら"));
         QCoreApplication::sendEvent(Focused(), &commit);
       },
       true},
      {"小節数 257, Down on the lyric panel's list", BoxAt::kBarCount, tooMany, lyricPanel,
       [] { KeyOn(g_lyricInputPanel->list, Qt::Key_Down); }},
      {"小節数 257, Space on the lyric panel's 流し込み", BoxAt::kBarCount, tooMany, lyricPanel,
       [] { KeyOn(g_lyricInputPanel->buttons[1], Qt::Key_Space); }},
      {"テンポ 300, Down on the import tool's channel list", BoxAt::kTempo, over, importTool,
       [this] { KeyOn(dlg->importTool->channelList, Qt::Key_Down); }},
  };
  Start();
  ExternalMenu(1016);  // the import tool, open from here on
  ASSERT_TRUE(dlg->importTool->isVisible());
  for (const ForwardCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // The panels the user has open: the chord panel at bar 1, the melody panel and the lyric
    // panel at its first note.
    ShowChordPanel();
    ClickScoreRow(0);
    ASSERT_TRUE(g_melodyPanel && g_melodyPanel->isVisible());
    if (c.onANote) {
      // A key of the panel's keyboard enters a note there, which takes a lyric.
      QWidget* keys = g_melodyPanel->keyboardHost;
      QTest::mouseClick(keys, Qt::LeftButton, Qt::NoModifier,
                        QPoint(keys->width() / 2, keys->height() - 4));
      Pump();
      ClickScoreRow(0);
      ASSERT_TRUE(g_melodyPanel->lyricBox->isEnabled());
    }
    ASSERT_TRUE(OpenLyricPanelWithKeys());
    QSpinBox* box = Box(c.at);
    const int kept = box->value();
    const Shown before = Now();
    const size_t asked = dialogs.FileRequests().size();
    SelectText(box);
    Digits(c.typed);
    QWidget* there = c.window();
    ASSERT_NE(there, box->window());
    ASSERT_TRUE(Forward(there));
    EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "the text waits in its window";
    c.road();
    Pump();
    EXPECT_EQ(Boxes(), std::vector<std::string>{Refusal(c.at, kept)});
    EXPECT_TRUE(Now() == before) << "nothing changed";
    EXPECT_EQ(dialogs.FileRequests().size(), asked) << "no file asked for";
    EXPECT_FALSE(ArrangementStarted()) << "nothing arranged or played";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no list opened";
    if (QWidget* open = QApplication::activePopupWidget()) open->close();
    ExpectForwardAndEscape(box, c.typed, kept);
    if (HasFatalFailure()) return;
    for (QWidget* w : {static_cast<QWidget*>(dlg.get()), ChordPanel(), MelodyPanel(),
                       LyricPanel(), ImportTool()}) {
      EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString() << " stays";
    }
  }
}

// While the PC keys are notes, the keys of the window are the hook's; an input method still
// types into a box. A number past an end typed so, and refused, leaves the box its keys: the Escape
// the refusal names gives the kept value back there. Then the keys are notes again.
TEST_F(TypingDoorTest, WhileTheKeysAreNotesARefusedBoxKeepsItsKeys) {
  Start();
  Fresh();
  PressButton(11);
  ASSERT_EQ(dlg->config.inputMode, 0);
  ASSERT_TRUE(CKeyboardHook::Installed());
  QSpinBox* tempo = dlg->tempoSpin;
  ASSERT_TRUE(Forward(dlg.get()));
  QLineEdit* text = tempo->findChild<QLineEdit*>();
  QTest::mouseDClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(4, text->height() / 2));
  Pump();
  ASSERT_EQ(Focused(), tempo);
  ASSERT_EQ(text->selectedText(), QStringLiteral("120"));
  QInputMethodEvent commit;
  commit.setCommitString(QString(QChar(0xFF13)) + QChar(0xFF10) + QChar(0xFF10));  // ３００
  QCoreApplication::sendEvent(Focused(), &commit);
  ASSERT_EQ(tempo->text(), QStringLiteral("300"));
  Type(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Boxes(), std::vector<std::string>{Refusal(BoxAt::kTempo, 120)});
  EXPECT_TRUE(dialogs.FileRequests().empty()) << "nothing saved";
  ExpectForwardAndEscape(tempo, QStringLiteral("300"), 120);
  Type(Qt::Key_5);
  EXPECT_EQ(tempo->text(), QStringLiteral("120")) << "a digit key is a note again";
  PressButton(11);
}

// While the PC keys are notes, a key the melody panel takes (a note, a length, a move of the
// cursor) acts as a press on the panel does: over テンポ "300" committed by an input method and
// left waiting, it is refused once and enters nothing, and the Escape the refusal names gives the
// kept tempo back in the window; over "150" the tempo is taken first, then the note is entered.
TEST_F(TypingDoorTest, WhileTheKeysAreNotesTheirNotesPassTheDoor) {
  Start();
  Fresh();
  ClickScoreRow(0);
  ASSERT_TRUE(g_melodyPanel && g_melodyPanel->isVisible());
  PressButton(11);
  ASSERT_TRUE(CKeyboardHook::Installed());
  QSpinBox* tempo = dlg->tempoSpin;
  QLineEdit* text = tempo->findChild<QLineEdit*>();
  const auto commit = [&](const QString& number) {
    ASSERT_TRUE(Forward(dlg.get()));
    QTest::mouseDClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(4, text->height() / 2));
    Pump();
    ASSERT_EQ(Focused(), tempo);
    QInputMethodEvent event;
    event.setCommitString(number);
    QCoreApplication::sendEvent(Focused(), &event);
    ASSERT_EQ(tempo->text(), number);
  };
  for (const Qt::Key key : {Qt::Key_F, Qt::Key_4, Qt::Key_Right}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    commit(QStringLiteral("300"));
    if (HasFatalFailure()) return;
    const Shown before = Now();
    ASSERT_TRUE(Forward(g_melodyPanel));
    Type(key);
    Pump();
    EXPECT_EQ(Boxes(), std::vector<std::string>{Refusal(BoxAt::kTempo, 120)});
    EXPECT_TRUE(Now() == before) << "nothing entered";
    ExpectForwardAndEscape(tempo, QStringLiteral("300"), 120);
    if (HasFatalFailure()) return;
  }
  commit(QStringLiteral("150"));
  const std::vector<uint8_t> before = dlg->song->SerializeToVector();
  ASSERT_TRUE(Forward(g_melodyPanel));
  Type(Qt::Key_F);
  Pump();
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  EXPECT_EQ(tempo->value(), 150) << "the tempo taken first";
  EXPECT_NE(dlg->song->SerializeToVector(), before) << "then the note entered";
  PressButton(11);
}

// Every control that acts without taking the focus from the box passes the door as a click does:
// the wheel over each list of the window and of the panels, over another box, over the score and
// the scroll bars, and a press on a scroll bar. Over a number past an end each is refused once and
// does nothing (no row chosen, no page scrolled, no question of the metre); the box has the focus
// back with its window, and Escape gives the kept value back. A number in range is taken first,
// and the control then acts.
TEST_F(TypingDoorTest, EveryControlThatActsWithoutTheFocusPassesTheDoorFirst) {
  struct Road {
    const char* name;
    std::function<QWidget*()> control;
    bool press = false;  // pressed near its lower end, else the wheel turned over it
  };
  const std::vector<Road> roads = {
      {"the window's key list", [this] { return dlg->keyList; }},
      {"the window's style list", [this] { return dlg->styleList; }},
      {"the window's category list", [this] { return dlg->categoryList; }},
      {"the window's metre list", [this] { return dlg->metreList; }},
      {"the window's other box", [this] { return dlg->barCountSpin; }},
      {"the score", [this] { return dlg->scoreControls[1]; }},
      {"a chord cell", [this] { return dlg->chordCellControls[1]; }},
      {"the window's scroll bar", [this] { return dlg->scrollBar; }},
      {"a press on the window's scroll bar", [this] { return dlg->scrollBar; }, true},
      {"the chord panel's key list", [] { return g_chordPanel->keyList; }},
      {"the chord panel's 表/裏 list", [] { return g_chordPanel->modeList; }},
      {"the chord panel's root list", [] { return g_chordPanel->rootList; }},
      {"the chord panel's type list", [] { return g_chordPanel->typeList; }},
      {"the chord panel's bass list", [] { return g_chordPanel->bassList; }},
      {"the chord panel's 拍数", [] { return g_chordPanel->beatsSpin; }},
      {"the melody panel's length list", [] { return g_melodyPanel->lengthList; }},
      {"the melody panel's type list", [] { return g_melodyPanel->typeList; }},
      {"the melody panel's name list", [] { return g_melodyPanel->nameList; }},
      {"the lyric panel's list", [] { return g_lyricInputPanel->list->viewport(); }},
      {"the import tool's channel list", [this] { return dlg->importTool->channelList; }},
      {"the import tool's scroll bar", [this] { return dlg->importTool->scrollBar; }},
      {"a press on the import tool's scroll bar", [this] { return dlg->importTool->scrollBar; },
       true},
  };
  Start();
  ExternalMenu(1016);
  ASSERT_TRUE(dlg->importTool->isVisible());
  Fresh();
  ShowChordPanel();
  ClickScoreRow(0);
  ASSERT_TRUE(g_melodyPanel && g_melodyPanel->isVisible());
  ASSERT_TRUE(OpenLyricPanelWithKeys());
  QSpinBox* tempo = dlg->tempoSpin;
  for (const Road& road : roads) {
    // A notch each way: one of them would move a list at its first row or a page at its top.
    for (const int notch : road.press ? std::vector<int>{0} : std::vector<int>{1, -1}) {
      SCOPED_TRACE(std::string(road.name) + (notch > 0   ? ", a notch up"
                                             : notch < 0 ? ", a notch down"
                                                         : ""));
      QWidget* control = road.control();
      ASSERT_TRUE(control->isVisible());
      const Shown before = Now();
      SelectText(tempo);
      Digits(QStringLiteral("300"));
      if (road.press) {
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier,
                          QPoint(control->width() / 2, control->height() - 4));
      } else {
        WheelOver(control, notch < 0);
      }
      Pump();
      EXPECT_EQ(Boxes(), std::vector<std::string>{Refusal(BoxAt::kTempo, 120)}) << "refused once";
      EXPECT_TRUE(Now() == before) << "nothing changed";
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing asked";
      ExpectForwardAndEscape(tempo, QStringLiteral("300"), 120);
      if (HasFatalFailure()) return;
    }
  }
  // A number in range: taken first, then the wheel acts. The window's key list takes another key
  // with the bars typed; the chord panel's root list enters its chord into the bars typed.
  for (const auto& [list, typed] : std::vector<std::pair<QComboBox*, int>>{
           {dlg->keyList, 12}, {g_chordPanel->rootList, 10}}) {
    SelectText(dlg->barCountSpin);
    Digits(QString::number(typed));
    const int row = list->currentIndex();
    WheelOver(list, row == 0);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(dlg->song->bar_count, typed) << "the bars typed, taken first";
    EXPECT_NE(list->currentIndex(), row) << "then the list acts";
  }
  EXPECT_EQ(dlg->song->key_index, dlg->keyList->currentIndex());
}

// A file dropped on the window over typing left in a box: a number in range is taken before the
// file is opened (the undo of the opening gives back the song with the bars typed); a number past
// an end stops the drop with the box's refusal, and the file is not opened. So with a text dropped
// on the page (a bar dragged in from elsewhere): bar 1 dropped on bar 3 copies it there after the
// bars typed are taken, or not at all.
TEST_F(TypingDoorTest, AFileOrATextDroppedOnTheWindowTakesTheTypingFirst) {
  Start();
  const fs::path file = cantrel_test::TempDir() / "five.mwd";
  Fresh();
  TypeBarCount(5);
  dialogs.QueueFile(file);
  CtrlS();
  ASSERT_TRUE(fs::exists(file));
  struct DropCase {
    QString typed;
    int bars;  // the bars of the song before the opening, as its undo gives it back; 0: refused
  };
  const std::vector<DropCase> cases = {{QStringLiteral("12"), 12}, {QStringLiteral("257"), 0}};
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    Fresh();
    const std::vector<uint8_t> before = dlg->song->SerializeToVector();
    const std::string title = Title();
    SelectText(dlg->barCountSpin);
    Digits(c.typed);
    window_test::DropFile(dlg.get(), file);
    Pump();
    if (c.bars == 0) {
      EXPECT_EQ(Boxes(), std::vector<std::string>{Refusal(BoxAt::kBarCount, 8)});
      EXPECT_EQ(dlg->song->SerializeToVector(), before) << "not opened";
      EXPECT_EQ(Title(), title);
      ExpectForwardAndEscape(dlg->barCountSpin, c.typed, 8);
      continue;
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(dlg->song->bar_count, 5) << "the file opened";
    CtrlZ();
    EXPECT_EQ(dlg->song->bar_count, c.bars) << "the song it replaced had the bars typed";
  }
  for (const DropCase& c : cases) {
    SCOPED_TRACE("a text, over " + c.typed.toStdString());
    Fresh();
    const std::vector<uint8_t> before = dlg->song->SerializeToVector();
    SelectText(dlg->barCountSpin);
    Digits(c.typed);
    QWidget* bar3 = dlg->scoreControls[2];
    const QPoint at = bar3->mapTo(dlg.get(), QPoint(bar3->width() / 2, bar3->height() / 2));
    window_test::DropText(dlg.get(), at, QStringLiteral("score:Copy:0"));
    Pump();
    if (c.bars == 0) {
      EXPECT_EQ(Boxes(), std::vector<std::string>{Refusal(BoxAt::kBarCount, 8)});
      EXPECT_EQ(dlg->song->SerializeToVector(), before) << "nothing copied";
      ExpectForwardAndEscape(dlg->barCountSpin, c.typed, 8);
      continue;
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(dlg->song->bar_count, c.bars) << "the bars typed, taken first";
    EXPECT_EQ(Root(2, 0), 0) << "bar 1's C copied to bar 3";
  }
}

// On a composed song, "1" typed into 小節数 on the way to 12; then the user is taken away from the
// box without moving on inside the program, and comes back: the box's own menu opened and left,
// or its 貼り付け chosen; Alt+Tab to the chord panel or the melody panel and back; a lyric typed
// into the lyric panel's text; another program's window, then back by the title bar; the window
// manager's menu opened and closed; the window minimised and shown again; a drag from another
// program passing over テンポ. While the user is away the song and everything the windows show
// stay as they were (8 bars, not 1) and nothing is said; back in the box, End, "2" and Tab give
// 12 bars with every chord kept, and the song saved is the very file of "12" typed straight.
TEST_F(TypingDoorTest, AwayFromTheBoxTheSongWaitsForTheBarsTyped) {
  Start();
  ExternalMenu(1016);  // the import tool, open from here on
  ASSERT_TRUE(dlg->importTool->isVisible());
  const fs::path file = cantrel_test::TempDir() / "twelve.mwd";
  Composed();
  ASSERT_TRUE(OpenLyricPanelWithKeys());
  SelectText(dlg->barCountSpin);
  Digits(QStringLiteral("12"));
  Type(Qt::Key_Tab);
  ASSERT_EQ(dlg->song->bar_count, 12);
  const std::vector<uint8_t> straight = ShowAndSave(file);
  QWidget elsewhere;  // another program's window
  elsewhere.resize(200, 100);
  elsewhere.show();
  QSpinBox* bars = dlg->barCountSpin;
  QLineEdit* barsText = bars->findChild<QLineEdit*>();
  struct Road {
    const char* name;
    std::function<void()> away;
    bool back = true;  // the user comes back to the window by the desktop (else: already there)
    QString rest = QStringLiteral("2");  // typed after End once back
  };
  auto menu = [barsText](const std::function<void(QMenu*)>& inMenu) {
    EXPECT_TRUE(cantrel_test::WithContextMenu(barsText, QPoint(4, barsText->height() / 2), inMenu));
  };
  const std::vector<Road> roads = {
      {"the box's menu left with Escape",
       [menu] { menu([](QMenu* m) { QTest::keyClick(m, Qt::Key_Escape); }); }, false},
      {"the box's menu's 貼り付け of 2",
       [menu] {
         QApplication::clipboard()->setText(QStringLiteral("2"));
         menu([](QMenu* m) {
           QAction* paste = cantrel_test::MenuItem(m, plat::ToQString("貼り付け"));
           ASSERT_TRUE(paste);
           cantrel_test::ClickMenuItem(m, paste);
         });
       },
       false, QString()},
      {"Alt+Tab to the chord panel", [] { ASSERT_TRUE(cantrel_test::Activate(g_chordPanel)); }},
      {"Alt+Tab to the melody panel", [] { ASSERT_TRUE(cantrel_test::Activate(g_melodyPanel)); }},
      {"a lyric typed into the lyric panel's text",
       [] {
         ASSERT_TRUE(cantrel_test::Activate(g_lyricInputPanel));
         g_lyricInputPanel->textBox->setFocus();
         TypeText("らら");
         Type(Qt::Key_Return);
         Type(Qt::Key_Tab);
       }},
      {"another program's window, then the title bar",
       [&elsewhere] { ASSERT_TRUE(cantrel_test::Activate(&elsewhere)); }},
      {"the window manager's menu opened and closed", [] { cantrel_test::DeactivateAll(); }},
      {"the window minimised and shown again",
       [this] {
         dlg->showMinimized();
         Pump();
         ASSERT_TRUE(dlg->isMinimized());
         dlg->showNormal();
         Pump();
       }},
      {"a drag from another program over テンポ",
       [this] {
         const QPoint at = dlg->tempoSpin->geometry().center();
         cantrel_test::DragPassesOver(dlg.get(), at, QStringLiteral("140"));
       },
       false},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    Composed();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(OpenLyricPanelWithKeys());
    SelectText(bars);
    Digits(QStringLiteral("1"));
    const Shown before = Now();
    road.away();
    if (HasFatalFailure()) return;
    Pump();
    EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "nothing said";
    EXPECT_TRUE(Now() == before) << "the song and the windows as they were";
    EXPECT_EQ(dlg->song->bar_count, 8);
    EXPECT_EQ(bars->value(), 8);
    EXPECT_EQ(bars->text(), road.rest.isEmpty() ? QStringLiteral("12") : QStringLiteral("1"));
    if (road.back) {
      ASSERT_TRUE(cantrel_test::Activate(dlg.get()));
    }
    ASSERT_EQ(Focused(), bars) << "back in the box";
    Type(Qt::Key_End);
    Digits(road.rest);
    Type(Qt::Key_Tab);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    ASSERT_EQ(dlg->song->bar_count, 12);
    std::vector<std::pair<int, int>> kept = Chords(8);
    EXPECT_EQ(kept, ComposedChords()) << "every chord kept";
    EXPECT_EQ(ShowAndSave(file), straight) << "the song of 12 bars typed straight";
  }
}

// A wheel notch over 小節数 holding "1" half typed (the pointer left over the box) steps the bars
// the song has, never the "1": 8 bars become 9, every chord kept.
TEST_F(TypingDoorTest, AWheelNotchOverAHalfTypedBarCountStepsTheBarsTheSongHas) {
  Start();
  for (const bool down : {false, true}) {
    SCOPED_TRACE(down ? "a notch down" : "a notch up");
    Composed();
    SelectText(dlg->barCountSpin);
    Digits(QStringLiteral("1"));
    WheelOver(dlg->barCountSpin, down);
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(dlg->song->bar_count, down ? 7 : 9);
    EXPECT_EQ(dlg->barCountSpin->text(), QString::number(down ? 7 : 9));
    const std::vector<std::pair<int, int>> kept = Chords(7);
    const std::vector<std::pair<int, int>> first(ComposedChords().begin(),
                                                 ComposedChords().begin() + 7);
    EXPECT_EQ(kept, first) << "the chords kept";
  }
}

// The menu of a box of the window or of the chord panel offers a key beside an item only where the
// key is the box's: Ctrl+Z and Ctrl+A are the window's commands (undo the song, the ABC dialog),
// so 元に戻す and すべて選択 stand without them; while the PC keys are notes no key is the box's.
// No two items share a letter.
TEST_F(TypingDoorTest, ABoxsMenuOffersOnlyTheKeysThatAreTheBoxs) {
  Start();
  Composed();
  const auto keysOf = [](QSpinBox* box) {
    std::map<QString, QString> keys;  // an item's text before its letter, and the key beside it
    std::vector<QChar> letters;
    QLineEdit* edit = box->findChild<QLineEdit*>();
    EXPECT_TRUE(cantrel_test::WithContextMenu(edit, QPoint(4, edit->height() / 2), [&](QMenu* m) {
      static const QRegularExpression kItem(QStringLiteral("^(.*)\\(&(.)\\)(?:\\t(.*))?$"));
      for (const QAction* action : m->actions()) {
        if (action->isSeparator()) continue;
        const QRegularExpressionMatch match = kItem.match(action->text());
        EXPECT_TRUE(match.hasMatch()) << action->text().toStdString();
        keys[match.captured(1)] = match.captured(3);
        letters.push_back(match.captured(2).at(0).toUpper());
      }
    }));
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end())
        << "no two items share a letter";
    return keys;
  };
  const QString undo = plat::ToQString("元に戻す"), all = plat::ToQString("すべて選択");
  const QString copy = plat::ToQString("コピー"), paste = plat::ToQString("貼り付け");
  const QString redo = plat::ToQString("やり直す");
  for (QSpinBox* box : {static_cast<QSpinBox*>(dlg->tempoSpin), g_chordPanel->beatsSpin}) {
    SCOPED_TRACE(box->objectName().toStdString());
    SelectText(box);
    std::map<QString, QString> keys = keysOf(box);
    EXPECT_EQ(keys[undo], QString()) << "Ctrl+Z undoes the song";
    EXPECT_EQ(keys[all], QString()) << "Ctrl+A opens the ABC dialog";
    EXPECT_EQ(keys[redo], QStringLiteral("Ctrl+Y"));
    EXPECT_EQ(keys[copy], QStringLiteral("Ctrl+C"));
    EXPECT_EQ(keys[paste], QStringLiteral("Ctrl+V"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
  }
  PressButton(11);
  ASSERT_TRUE(CKeyboardHook::Installed());
  SelectText(dlg->tempoSpin);
  for (const auto& [item, key] : keysOf(dlg->tempoSpin)) {
    EXPECT_EQ(key, QString()) << item.toStdString() << ": the keys are notes";
  }
  PressButton(11);
}

// While the PC keys are notes, a box emptied by its own menu holds no number: the keys are its
// own until it holds a number it can take (digits typed into it, Escape), then notes again.
TEST_F(TypingDoorTest, WhileTheKeysAreNotesABoxWithoutANumberKeepsItsKeys) {
  Start();
  Fresh();
  PressButton(11);
  ASSERT_TRUE(CKeyboardHook::Installed());
  QSpinBox* tempo = dlg->tempoSpin;
  QLineEdit* text = tempo->findChild<QLineEdit*>();
  const auto emptied = [&] {
    ASSERT_TRUE(Forward(dlg.get()));
    QTest::mouseDClick(text, Qt::LeftButton, Qt::NoModifier, QPoint(4, text->height() / 2));
    Pump();
    ASSERT_EQ(text->selectedText(), QStringLiteral("120"));
    EXPECT_TRUE(cantrel_test::WithContextMenu(text, QPoint(4, text->height() / 2), [](QMenu* m) {
      QAction* del = cantrel_test::MenuItem(m, plat::ToQString("削除"));
      ASSERT_TRUE(del);
      cantrel_test::ClickMenuItem(m, del);
    }));
    ASSERT_EQ(tempo->text(), QString());
    ASSERT_EQ(Focused(), tempo);
  };
  emptied();
  EXPECT_EQ(tempo->value(), 120) << "no number: the value kept";
  Type(Qt::Key_Escape);
  EXPECT_EQ(tempo->text(), QStringLiteral("120")) << "Escape reached the box";
  emptied();
  Type(Qt::Key_9);
  Type(Qt::Key_0);
  EXPECT_EQ(tempo->text(), QStringLiteral("90")) << "the digits reached the box";
  EXPECT_EQ(tempo->value(), 90);
  Type(Qt::Key_5);
  EXPECT_EQ(tempo->text(), QStringLiteral("90")) << "a number taken: the keys are notes again";
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  PressButton(11);
}

// A box the program shows over a number past an end waiting in another window is answered with
// the mouse: テンポ "300" waiting, a text typed into the lyric panel past its room brings the
// panel's limit, whose OK, clicked, closes it and refuses nothing; the number waits on.
TEST_F(TypingDoorTest, ABoxTheProgramShowsIsAnsweredWithTheMouse) {
  Start();
  Fresh();
  ASSERT_TRUE(OpenLyricPanelWithKeys());
  SelectText(dlg->tempoSpin);
  Digits(QStringLiteral("300"));
  ASSERT_TRUE(cantrel_test::Activate(g_lyricInputPanel));
  QPlainTextEdit* lyrics = g_lyricInputPanel->textBox;
  lyrics->setFocus();
  {
    cantrel_test::RealBoxes boxes;
    QInputMethodEvent commit;
    commit.setCommitString(QString(static_cast<int>(CLyricInputDlg::kTextBytes) + 1, QChar('a')));
    QCoreApplication::sendEvent(lyrics, &commit);
    Pump();
    const std::vector<QString> limit = {plat::ToQString("入力できるのは1023バイトまでです。")};
    EXPECT_EQ(boxes.seen, limit) << "the limit, closed by its OK; nothing refused";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  EXPECT_EQ(dlg->tempoSpin->text(), QStringLiteral("300")) << "the number waits";
  EXPECT_EQ(dlg->tempoSpin->value(), 120);
  ASSERT_TRUE(cantrel_test::Activate(dlg.get()));
  ASSERT_EQ(Focused(), dlg->tempoSpin);
  Type(Qt::Key_Escape);
  EXPECT_EQ(dlg->tempoSpin->text(), QStringLiteral("120"));
}

}  // namespace
