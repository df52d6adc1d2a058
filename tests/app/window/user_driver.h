// The main window driven as a user drives it: skin buttons pressed with the mouse, clicks on the
// score, wheel notches, keys typed into the focused widget, the bar menu opened with a right
// click and an item chosen in it, the bar-range edit dialog filled in, the external menu, the
// archive, and names typed into the program's real file dialogs.
#pragma once

#include "tests/app/window/window_fixture.h"
#include "tests/dialogs/song_info/dialog_test_util.h"

#include "dialogs/archive_dialog.h"
#include "dialogs/bar_edit_dialog.h"
#include "dialogs/import_dialogs.h"
#include "dialogs/lyric_panel.h"
#include "dialogs/melody_panel.h"
#include "dialogs/print_menus.h"
#include "dialogs/step_dialog.h"
#include "draw/offscreen_control.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/qt_text.h"
#include "tests/song/midi_import/import_util.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace window_test {

// What the user met in a file dialog.
struct DialogVisit {
  bool shown = false;
  QString folder;     // the folder it showed
  QString proposed;   // the name in its name box when it opened
  bool stayedOpen = false;  // still open after Enter (the name was refused)
  int ownBoxes = 0;         // boxes of Qt's dialog itself, answered with Escape
};

// Types `text` over a box's text, as a user does: the old text selected with the keys and
// deleted, then a plain text key by key, a path or Japanese text at once, as pasted or committed
// by an input method (keys would open a file name box's completion list at each "/").
inline void TypeOver(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  bool keys = !text.contains(QLatin1Char('/'));
  for (QChar c : text) keys = keys && c.unicode() < 0x80;
  if (keys) {
    QTest::keyClicks(edit, text);
  } else {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(edit, &commit);
  }
}

// Types `name` over the name box of the next file dialog that opens and presses Enter, as a user
// does: a plain name key by key, a path or Japanese text at once, as pasted or committed by an
// input method (keys would open the box's completion list at each "/"). An empty name leaves the
// dialog with Escape, as does a dialog still open after Enter.
inline std::shared_ptr<DialogVisit> VisitNextFileDialog(const QString& name) {
  auto visit = std::make_shared<DialogVisit>();
  auto* poll = new QTimer;
  auto time = std::make_shared<cantrel_test::PollTime>();
  QObject::connect(poll, &QTimer::timeout, [poll, time, visit, name]() {
    QFileDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QFileDialog*>(w);
      if (d && d->isVisible()) dialog = d;
    }
    auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!edit) {
      if (time->Over()) {
        poll->stop();
        poll->deleteLater();
      }
      return;
    }
    poll->stop();
    poll->deleteLater();
    visit->shown = true;
    visit->folder = dialog->directory().absolutePath();
    visit->proposed = edit->text();
    if (!name.isEmpty()) {
      // The dialog comes to the front with the focus in its name box, as on the desktop (the
      // dialog then takes what is typed there over the file it proposed).
      dialog->activateWindow();
      (void)QTest::qWaitForWindowActive(dialog);
      TypeOver(edit, name);
      // A box of the dialog's own (Qt asks before replacing a file) is answered with Escape.
      auto* boxes = new QTimer;
      QObject::connect(boxes, &QTimer::timeout, [boxes, visit]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          auto* box = qobject_cast<QMessageBox*>(w);
          if (box && box->isVisible()) {
            ++visit->ownBoxes;
            QTest::keyClick(box, Qt::Key_Escape);
          }
        }
      });
      boxes->start(10);
      QTest::keyClick(edit, Qt::Key_Return);
      boxes->stop();
      boxes->deleteLater();
      visit->stayedOpen = dialog->isVisible();
    }
    if (dialog->isVisible()) QTest::keyClick(dialog, Qt::Key_Escape);
  });
  poll->start(10);
  return visit;
}

inline QString Native(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

// A MIDI file of one melody in 4/4: sixteen quarter notes on five pitches from `lowest` up.
inline void WriteMelodyMidi(const std::filesystem::path& path, int lowest) {
  using namespace import_test;
  std::vector<Ev> melody;
  Program(melody, 0, 0);
  TimeSignature(melody, 4, 2);
  for (int n = 0; n < 16; ++n) Note(melody, n * 96, 0, lowest + n % 5, 88);
  Write(path, Smf({melody}, 96));
}

}  // namespace window_test

class UserDrivenTest : public WindowTest {
 protected:
  // A skin button of the toolbar or of a panel, pressed and let go with the mouse.
  static void Click(COffScreenControl* host) {
    PressSkin(host);
    Pump();
  }
  void PressButton(int code) { Click(dlg->toolbarControls[code]); }

  // The new-song button, answered OK: a fresh 8-bar song in 4/4.
  void FreshSong() {
    cantrel_test::Sink().QueueAnswer(plat::kIdOk);
    PressButton(1);
    ASSERT_EQ(dlg->song->bar_count, 8);
    cantrel_test::Sink().Clear();
  }

  // A button of a bitmap grid (a panel's picture buttons) clicked in its middle.
  static void ClickGridButton(QWidget* host, int rows, int columns, int row, int column) {
    const QPoint at(host->width() * (2 * column + 1) / (2 * columns),
                    host->height() * (2 * row + 1) / (2 * rows));
    QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, at);
    Pump();
  }

  // A click on an eighth of a bar cell's score row.
  void ClickScoreRow(int cell, int eighth = 0) {
    window_test::ClickScoreEighth(dlg->scoreControls[cell], eighth);
    Pump();
  }

  // One wheel notch over the score (down when `down`), or over another widget.
  void Wheel(bool down) { WheelOver(dlg->scoreControls[0], down); }
  static void WheelOver(QWidget* widget, bool down) {
    const QPoint at(widget->width() / 2, widget->height() / 2);
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // As the system gives it (as QTest gives its keys): a notch the widget does not take goes on
    // to its window.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event);
    Pump();
  }

  // What has the keyboard focus (the melody panel when nothing has).
  static QWidget* Focused() {
    QWidget* target = QApplication::focusWidget();
    return target ? target : g_melodyPanel;
  }
  // A key typed into whatever has the focus.
  static void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focused(), key, modifiers);
    Pump();
  }
  // Text typed into whatever has the focus, character by character as the input method hands
  // it over (CP932 literal).
  static void TypeText(const char* text) {
    for (const QChar c : plat::ToQString(text)) {
      QTest::sendKeyEvent(QTest::Click, Focused(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    Pump();
  }
  // A number box of the window clicked into (its window comes to the front, as the desktop
  // brings it), the cursor taken to the end of its text with the key.
  void ClickIntoBox(QSpinBox* box) {
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
    Pump();
    ASSERT_EQ(Focused(), box);
    Type(Qt::Key_End);
  }
  // The bar-count box clicked into and its whole text selected with the keys (Ctrl+A is the
  // window's ABC command).
  void SelectBarCountText() {
    QSpinBox* box = dlg->barCountSpin;
    ClickIntoBox(box);
    Type(Qt::Key_Home, Qt::ShiftModifier);
    ASSERT_EQ(box->findChild<QLineEdit*>()->selectedText(), box->text());
  }

  // A bar count typed over the bar-count box's text, digit by digit, and ended with Enter.
  void TypeBarCount(int bars) {
    SelectBarCountText();
    for (const QChar digit : QString::number(bars)) {
      Type(static_cast<Qt::Key>(Qt::Key_0 + digit.digitValue()));
    }
    Type(Qt::Key_Return);
  }

  // Ctrl+S on the window.
  void CtrlS() {
    QTest::keyClick(dlg.get(), Qt::Key_S, Qt::ControlModifier);
    Pump();
  }
  // The song the test wrote into the window, shown and saved with Ctrl+S as `file` (written
  // anew): the bytes of that file.
  std::vector<uint8_t> ShowAndSave(const std::filesystem::path& file) {
    dlg->RefreshScore(1);
    dlg->RefreshMelodyBox(1);
    std::error_code error;
    std::filesystem::remove(file, error);
    dialogs.QueueFile(file);
    CtrlS();
    std::vector<uint8_t> bytes = cantrel_test::ReadFileBytes(file);
    EXPECT_EQ(bytes.size(), kSongImageSize) << "Ctrl+S wrote no song file";
    return bytes;
  }
  // Ctrl+Z on the window.
  void CtrlZ() {
    QTest::keyClick(dlg.get(), Qt::Key_Z, Qt::ControlModifier);
    Pump();
  }
  std::string Title() const { return plat::FromQString(dlg->windowTitle()); }

  // A number typed over the whole of a number box, with the keys.
  static void TypeOverNumber(QSpinBox* box, int value) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QString::number(value));
  }
  // The numbers of the bar-range edit dialog typed as the user types them: the first and last
  // bar (or the bar and its beat or eighth) and the target over the numbers it shows (0, or no
  // target: left as shown).
  static void TypeEditNumbers(CCopyDlg* d, int first, int last,
                              std::optional<int> target = std::nullopt) {
    if (first > 0) TypeOverNumber(d->fromBox, first);
    if (last > 0) TypeOverNumber(d->toBox, last);
    if (target) TypeOverNumber(d->targetBox, *target);
  }
  // The operation picked in the dialog's list, then its numbers typed.
  static void FillEditDialog(CCopyDlg* d, int operation, int first, int last,
                             std::optional<int> target = std::nullopt) {
    window_test::ChooseInList(d->operationList, operation);
    TypeEditNumbers(d, first, last, target);
  }
  // The edit button pressed and, once its dialog shows, `act` run on it from the dialog's own
  // event loop. A dialog `act` leaves open would hold the edit button for ever: it is closed and
  // the test fails instead of waiting.
  void InEditDialog(std::function<void(CCopyDlg*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
      CCopyDlg* d = CCopyDlg::Instance();
      if (!d || !d->isVisible() || d->ready != 1) return;
      timer->stop();
      timer->deleteLater();
      act(d);
      if (window_test::PumpUntil([d] { return !d->isVisible(); })) return;
      ADD_FAILURE() << "the edit dialog stayed open";
      static_cast<QDialog*>(d)->reject();
    });
    timer->start(10);
    PressButton(6);
    Pump();
  }

  // Runs the edit button's dialog, filled in as the user does once it shows (FillEditDialog),
  // then its OK button (and "取消" when the edit was refused). `proposed` receives the range the
  // dialog offered for the operation.
  void EditRange(int operation, int first, int last, std::pair<int, int>* proposed = nullptr) {
    InEditDialog([operation, first, last, proposed](CCopyDlg* d) {
      window_test::ChooseInList(d->operationList, operation);
      if (proposed) *proposed = {d->fromBox->value(), d->toBox->value()};
      TypeEditNumbers(d, first, last);
      Click(d->buttonHosts[0]);
      // A refused edit leaves the dialog open with the numbers: the user gives up with "取消".
      if (d->isVisible()) Click(d->buttonHosts[1]);
    });
  }

  // A right click on a bar cell's score row (Ctrl held when asked) and the command chosen in
  // the bar menu that opens, with the keys: its submenu opened, the item made current, Enter.
  // False when the menu did not hold the command.
  bool ChooseFromBarMenu(int cell, int command, bool ctrl = false) {
    const bool found = window_test::ChooseFromBarMenu(dlg->scoreControls[cell], command, ctrl);
    Pump();
    return found;
  }

  // The texts of the message boxes shown since the last look.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts = cantrel_test::Sink().Texts();
    cantrel_test::Sink().Clear();
    return texts;
  }

  // The archive button, then in the archive: every song shown, a row clicked, "読込" pressed.
  void OpenFromArchive(int row) {
    auto* timer = new QTimer;
    auto stage = std::make_shared<int>(0);
    auto time = std::make_shared<cantrel_test::PollTime>();
    QObject::connect(timer, &QTimer::timeout, [timer, stage, time, row] {
      CArchiveDlg* a = CArchiveDlg::Instance();
      const bool ready = a && a->isVisible() && !a->Scanning() && a->personalList->isEnabled();
      if (time->Over()) {
        timer->stop();
        timer->deleteLater();
        if (a) a->OnCancel();
        return;
      }
      if (!ready) return;
      if (*stage == 0) {
        window_test::ChooseInList(a->filterList, 0);  // "全て表示"
        *stage = 1;
        return;
      }
      if (a->personalList->count() <= row) return;
      timer->stop();
      timer->deleteLater();
      QListWidget* list = a->personalList;
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                        list->visualItemRect(list->item(row)).center());
      PressSkin(a->hosts[0]);  // "読込"
    });
    timer->start(10);
    PressButton(7);
  }

  // A button of the external menu ("外部/印刷"): 1067 import, 1015 export, 1016 import tool,
  // 1021 join, ...
  void ExternalMenu(int id) {
    window_test::WhenShown<CMidiDlg>([id](CMidiDlg* menu) {
      PressSkin(menu->findChild<COffScreenControl*>(QString::number(id)));
    });
    PressButton(4);
  }
  // The external menu's import of the file (through the installed file dialogs).
  void ImportThroughTheMenu(const std::filesystem::path& file) {
    dialogs.QueueFile(file);
    ExternalMenu(1067);
  }

  // The melody-channel dialog of a MIDI import, when it comes, takes the channel it proposes.
  static void TakeTheProposedChannelWhenAsked() { TakeChannelWhenAsked(-1); }
  // The melody-channel dialog of a MIDI import, when it comes: the row `row` of its list chosen
  // as a user chooses it (-1: the list left as it opened), then "読込" pressed.
  static void TakeChannelWhenAsked(int row) {
    auto* timer = new QTimer;
    auto time = std::make_shared<cantrel_test::PollTime>();
    QObject::connect(timer, &QTimer::timeout, [timer, time, row] {
      CMelodyChannelDlg* d = CMelodyChannelDlg::Instance();
      const bool shown = d && d->isVisible();
      if (shown || time->Over()) {
        timer->stop();
        timer->deleteLater();
      }
      if (!shown) return;
      if (row >= 0) window_test::ChooseInList(d->channelList, row);
      PressSkin(d->hosts[0]);  // "読込"
    });
    timer->start(10);
  }

  // The step input opened with the toolbar, the row of a slot double-clicked and, in the editor
  // that opens, the value list's row `valueRow` taken (none when -1), `lyric` typed over its
  // lyric box (when given) and "閉じる" pressed; then the step input closed. `rowAfter`, when
  // given, receives what the list shows in the row once the editor has gone.
  void StepEdit(int row, int valueRow, const QString& lyric = QString(),
                QString* rowAfter = nullptr) {
    bool opened = false;
    WhenModal<CStepDlg>(
        [row, valueRow, lyric, rowAfter](CStepDlg* d) {
          bool edited = false;
          WhenModal<CStepEditDlg>(
              [valueRow, lyric](CStepEditDlg* e) {
                if (valueRow >= 0) window_test::ChooseInList(e->valueList, valueRow);
                if (!lyric.isEmpty()) window_test::TypeOver(e->lyricBox, lyric);
                PressSkin(e->buttonHosts[0]);  // "閉じる"
                window_test::PumpUntil([e] { return !e->isVisible(); });
              },
              &edited);
          QListWidget* list = d->list;
          const QPoint at = list->visualItemRect(list->item(row)).center();
          QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
          QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
          EXPECT_TRUE(edited);
          if (rowAfter) *rowAfter = list->item(row)->text();
          PressSkin(d->buttonHosts[0]);  // "閉じる"
        },
        &opened);
    PressButton(12);
    window_test::PumpUntil([] { return !CStepDlg::Instance(); });
    EXPECT_TRUE(opened);
  }

  // The step input opened with the toolbar, the row of a slot clicked, its button `button`
  // pressed (1 the rest, 2 the hold), then the step input closed.
  void StepListButton(int row, int button) {
    bool opened = false;
    WhenModal<CStepDlg>(
        [row, button](CStepDlg* d) {
          QListWidget* list = d->list;
          QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                            list->visualItemRect(list->item(row)).center());
          PressSkin(d->buttonHosts[button]);
          PressSkin(d->buttonHosts[0]);  // "閉じる"
        },
        &opened);
    PressButton(12);
    window_test::PumpUntil([] { return !CStepDlg::Instance(); });
    EXPECT_TRUE(opened);
  }

  // The lyric panel opened with Ctrl+L at the cursor; null if it did not show.
  CLyricInputDlg* OpenLyricPanelWithKeys() {
    QTest::keyClick(dlg.get(), Qt::Key_L, Qt::ControlModifier);
    Pump();
    CLyricInputDlg* panel = g_lyricInputPanel;
    return panel && panel->isVisible() ? panel : nullptr;
  }

  // The lyrics poured from the Ctrl+L panel over the song's first note: the text typed over
  // the panel's box as the input method hands it over (CP932 literal), then "流し込み".
  void PourLyrics(const char* text) {
    ClickScoreRow(0);
    CLyricInputDlg* panel = OpenLyricPanelWithKeys();
    ASSERT_TRUE(panel);
    panel->activateWindow();
    panel->textBox->setFocus();
    QTest::keyClick(panel->textBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(panel->textBox, Qt::Key_Delete);
    QInputMethodEvent commit;
    commit.setCommitString(plat::ToQString(text));
    QCoreApplication::sendEvent(panel->textBox, &commit);
    QTest::mouseClick(panel->buttons[1], Qt::LeftButton);  // "流し込み"
    Pump();
    panel->hide();
  }

  // The lyric panel opened with Ctrl+L at the cursor and its cell button `button` clicked
  // (0-3: "末尾を分割して次のセルに順次送る" ... "次のセルの先頭を取り出して結合").
  void LyricPanelCellButton(int button) {
    CLyricInputDlg* panel = OpenLyricPanelWithKeys();
    ASSERT_TRUE(panel);
    QTest::mouseClick(panel->cellButtons[button], Qt::LeftButton);
    Pump();
  }

  // The window goes, its exit steps run.
  void CloseWindow() {
    dlg.reset();
    delete g_auditionDevice;
    g_auditionDevice = nullptr;
    ResetMainGlobals();
  }
};
