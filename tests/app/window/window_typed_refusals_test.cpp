// What the user typed and the program refused is never lost: at each place where typed text is
// refused, driven as the user drives it (keys, clicks, the dialogs' own buttons), the refusal is
// said in a box, the text stays where it was typed (or comes back there at the next opening)
// exactly as typed, and one fix with the keys and the same button has the song take it.
#include "tests/app/window/user_driver.h"

#include "app/bar_commands.h"
#include "dialogs/archive_dialog.h"
#include "dialogs/lyric_list.h"
#include "dialogs/lyric_panel.h"
#include "dialogs/song_detail_dialogs.h"
#include "dialogs/song_info_dialog.h"
#include "dialogs/step_dialog.h"
#include "dialogs/web_library.h"
#include "dialogs/web_search_dialog.h"
#include "platform/core/files.h"
#include "platform/qt/qt_file_dialogs.h"
#include "song/song_data.h"
#include "tests/app/window/saved_song.h"
#include "tests/support/stub_http_server.h"
#include "util/registry.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;

// What the user met at one place.
struct Visit {
  QString typed;                     // the text typed, as the place shows it
  std::vector<std::string> refusal;  // the boxes the first submit brought
  QString after;                     // what the place showed after the refusal
  bool taken = false;                // the mended text was taken (its dialog closed)
  QString result;                    // what the place showed once the mended text was taken
};

struct Place {
  const char* what;
  std::function<void(Visit*)> walk;  // open, type, submit, look, mend, submit
  std::string said;                  // how the refusal box begins
  std::function<bool(const Visit&)> took;  // the song (or the search) took the mended text
};

// The shown window of class D, if one shows.
template <typename D>
D* Shown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* d = qobject_cast<D*>(w);
    if (d && d->isVisible()) return d;
  }
  return nullptr;
}

// Runs `act` on the window of class D once it shows and `ready` holds, from the window's own
// event loop.
template <typename D>
void WhenOpen(std::function<bool(D*)> ready, std::function<void(D*)> act) {
  auto* timer = new QTimer;
  auto time = std::make_shared<cantrel_test::PollTime>();
  QObject::connect(timer, &QTimer::timeout, [timer, time, ready, act] {
    D* d = Shown<D>();
    const bool up = d && d->isVisible() && ready(d);
    if (up || time->Over()) {
      timer->stop();
      timer->deleteLater();
    }
    if (up) act(d);
  });
  timer->start(10);
}

// Lines typed key by key, Enter between them.
void TypeLines(QWidget* box, const QString& text) {
  const QStringList lines = text.split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, lines[i]);
  }
}

// Text with a character no key gives, as an input method commits it.
void Commit(QWidget* box, const QString& text) {
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QCoreApplication::sendEvent(box, &commit);
}

// A number typed over the whole of a number box.
void TypeNumber(QSpinBox* box, int value) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(box, QString::number(value));
}

// A fixed text field of the song, up to its end.
template <size_t N>
std::string Text(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Where the song keeps the alias and the keyword: behind the lyrics text, in its area.
constexpr size_t kAliasAt = 1536;
constexpr size_t kKeywordAt = 1792;

// A character CP932 has no form for.
const QString kForeign = QString(QChar(0x00E9));
// A face no character set of the song holds (outside the 16-bit characters too).
const QString kFace = QString::fromUtf16(u"\U0001F600");

// `part` `n` times over.
QString Repeated(const QString& part, int n) {
  QString text;
  for (int i = 0; i < n; ++i) text += part;
  return text;
}

class TypedRefusalsTest : public UserDrivenTest {
 protected:
  void CtrlA() {
    QTest::keyClick(dlg.get(), Qt::Key_A, Qt::ControlModifier);
    Pump();
  }

  // Ctrl+A, the tune typed into the empty box, "投入".
  void SubmitTune(const QString& tune) {
    bool opened = false;
    WhenModal<CAbcNotationDlg>(
        [tune](CAbcNotationDlg* d) {
          d->textBox->setFocus();
          TypeLines(d->textBox, tune);
          QTest::mouseClick(d->submit, Qt::LeftButton);
        },
        &opened);
    CtrlA();
    ASSERT_TRUE(opened);
  }

  // Ctrl+A, the tune typed, "投入" (refused); the next Ctrl+A, the box read, `mend` typed,
  // "投入".
  void WalkAbc(Visit* v, const QString& tune, std::function<void(QPlainTextEdit*)> mend) {
    v->typed = tune;
    SubmitTune(tune);
    if (HasFatalFailure()) return;
    bool opened = false;
    v->refusal = Boxes();
    WhenModal<CAbcNotationDlg>(
        [v, mend](CAbcNotationDlg* d) {
          v->after = d->textBox->toPlainText();
          d->textBox->setFocus();
          mend(d->textBox);
          QTest::mouseClick(d->submit, Qt::LeftButton);
          v->taken = !d->isVisible();
        },
        &opened);
    CtrlA();
    ASSERT_TRUE(opened);
  }

  // The ABC box as the next Ctrl+A opens it, left with Escape.
  QString NextAbcBox() {
    QString shown = QStringLiteral("(not opened)");
    bool opened = false;
    WhenModal<CAbcNotationDlg>(
        [&shown](CAbcNotationDlg* d) {
          shown = d->textBox->toPlainText();
          QTest::keyClick(d, Qt::Key_Escape);
        },
        &opened);
    CtrlA();
    return shown;
  }

  // The web song library's list of `count` songs ("曲0", "曲1", ...), served here.
  void ServeWebList(int count) {
    server = std::make_unique<cantrel_test::StubHttpServer>();
    ASSERT_TRUE(server->ok());
    std::string list;
    for (int i = 0; i < count; ++i) {
      list += "曲" + std::to_string(i) + ",x,K" + std::to_string(i) +
              ",\"http://example.invalid/" + std::to_string(i) + "\",y\r\n";
    }
    server->Set(CWebLibrary::ListPath(0), {200, list, "", false});
    GneRegistrySet(CWebLibrary::kServerKey, CWebLibrary::kServerName, server->Url(""));
  }

  // The archive, once it and `ready` are there: `act`, then the archive left (once its web
  // library's first fetch lets it go, as the user must wait for it).
  void InArchive(std::function<bool(CArchiveDlg*)> ready, std::function<void(CArchiveDlg*)> act) {
    WhenOpen<CArchiveDlg>(
        [ready](CArchiveDlg* a) {
          return !a->Scanning() && a->personalList->isEnabled() && ready(a);
        },
        [act](CArchiveDlg* a) {
          Sink().Clear();  // the archive's own advice as it lists
          act(a);
          window_test::PumpUntil([a] {
            if (a->isVisible()) PressSkin(a->hosts[1]);  // "取消"
            return !a->isVisible();
          });
          Sink().Clear();
        });
    PressButton(7);
  }

  // In the archive's search: `v->typed` into the keyword box, "検索" (see TypeSubmitMend); the
  // condition the archive then shows goes to `v->result`.
  void SearchArchive(Visit* v) {
    InArchive([](CArchiveDlg*) { return true; }, [v](CArchiveDlg* a) {
      WhenOpen<CSearchDlg>([](CSearchDlg*) { return true; }, [v](CSearchDlg* s) {
        TypeSubmitMend(v, s, s->keywordEdit, [s] { PressSkin(s->buttonHost); });
      });
      PressSkin(a->hosts[2]);  // "検索"
      window_test::PumpUntil([a] { return !a->Scanning(); });
      v->result = a->conditionLabel->text();
    });
  }
  // In the web library's search over 13 songs served here: `v->typed` into its box, "検索" (see
  // TypeSubmitMend); the number of songs then listed goes to `v->result`.
  void SearchWebLibrary(Visit* v) {
    ServeWebList(13);
    InArchive([](CArchiveDlg* a) { return a->webList->count() >= 13 && a->isEnabled(); },
              [v](CArchiveDlg* a) {
                WhenOpen<CWebSearchDlg>([](CWebSearchDlg*) { return true; }, [v](CWebSearchDlg* s) {
                  auto* button =
                      s->findChild<COffScreenControl*>(QString::number(CWebSearchDlg::kButtonHostId));
                  TypeSubmitMend(v, s, s->Edit(), [button] { PressSkin(button); });
                });
                PressSkin(a->hosts[5]);  // the web library's "検索"
                v->result = QString::number(a->webList->count());
              });
  }

  std::unique_ptr<cantrel_test::StubHttpServer> server;
  plat::QtFileDialogs real;

  // A name typed into the real save dialog that `open` shows, in a folder that goes away (a
  // stick pulled out) before the file is written; then, the folder back, the next dialog read
  // and Enter pressed on what it proposes.
  void WalkFileName(Visit* v, const std::function<void()>& open, const fs::path& file) {
    real.SetParent(dlg.get());
    plat::InstallFileDialogs(&real);
    fs::create_directories(file.parent_path());
    v->typed = window_test::Native(file);
    auto shown = std::make_shared<bool>(false);
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, shown, file] {
      QFileDialog* d = Shown<QFileDialog>();
      QLineEdit* edit = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
      if (!edit) return;
      poll->stop();
      poll->deleteLater();
      *shown = true;
      window_test::TypeOver(edit, window_test::Native(file));
      fs::remove_all(file.parent_path());
      QTest::keyClick(edit, Qt::Key_Return);
      if (d->isVisible()) QTest::keyClick(d, Qt::Key_Escape);
    });
    poll->start(10);
    open();
    window_test::PumpUntil([&] { return !Sink().Texts().empty() && dlg->isEnabled(); }, 120000);
    v->refusal = Boxes();
    fs::create_directories(file.parent_path());
    auto again = window_test::VisitNextFileDialog(QString());
    open();
    window_test::PumpUntil([&] { return again->shown; });
    v->after = again->folder + QStringLiteral("/") + again->proposed;
    // The name as proposed, taken with Enter (another proposal is left with Escape).
    auto take = window_test::VisitNextFileDialog(v->after == v->typed ? again->proposed : QString());
    open();
    window_test::PumpUntil([&] { return take->shown && dlg->isEnabled(); }, 120000);
    v->taken = *shown && take->shown && !take->stayedOpen;
    plat::InstallFileDialogs(&dialogs);
  }

  static fs::path Folder() {
    const fs::path folder = cantrel_test::TempDir() / "typed";
    fs::create_directories(folder);
    return folder;
  }

  bool TookTune(const char* title) {
    return dlg->song->info.GetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize) == title &&
           NextAbcBox().isEmpty();
  }

  // ---- the note lyric boxes, the lyric panel's list and the texts' limits --------------------

  // Into a one-line box of a dialog: `v->typed` typed over its text, `submit` (the dialog's own
  // button), the refusal read once a box has come or the dialog has gone, the box read, its last
  // character taken back with Backspace and `submit` again. A dialog still open is left with
  // Escape.
  static void TypeSubmitMend(Visit* v, QWidget* dialog, QLineEdit* box,
                             const std::function<void()>& submit) {
    window_test::TypeOver(box, v->typed);
    submit();
    window_test::PumpUntil([dialog] { return !Sink().Texts().empty() || !dialog->isVisible(); });
    v->refusal = Boxes();
    if (!dialog->isVisible()) return;
    v->after = box->text();
    QTest::keyClick(box, Qt::Key_Backspace);
    submit();
    window_test::PumpUntil([dialog] { return !dialog->isVisible(); });
    v->taken = !dialog->isVisible();
    if (!v->taken) QTest::keyClick(dialog, Qt::Key_Escape);
  }
  // 曲情報 opened with its button, the dialog of its button `host` opened there and walked, then
  // 曲情報 closed with OK.
  template <typename D>
  void InSongInfo(int host, std::function<void(D*)> walk) {
    WhenOpen<CSongInfoDlg>([](CSongInfoDlg*) { return true; }, [host, walk](CSongInfoDlg* info) {
      WhenOpen<D>([](D*) { return true; }, walk);
      PressSkin(info->hosts[host]);
      PressSkin(info->hosts[0]);  // OK
    });
    PressButton(10);
  }

  // Eighth notes from the first eighth of bar 1 on, shown on the score.
  void WriteNotes(const std::vector<int>& pitches) {
    for (size_t e = 0; e < pitches.size(); ++e) {
      dlg->song->SetNote(0, static_cast<int>(e), pitches[e], CSongData::NoteValueIndex(1), false);
    }
    dlg->RefreshScore(1);
    dlg->RefreshMelodyBox(1);
  }
  // The song as it stands, written by Ctrl+S under a name given to the save dialog and held to
  // compare the next save with.
  void HoldSong() {
    heldFile_ = Folder() / "held.mwd";
    fs::remove(heldFile_);
    dialogs.QueueFile(heldFile_);
    CtrlS();
    held_ = cantrel_test::ReadFileBytes(heldFile_);
    ASSERT_EQ(held_.size(), kSongImageSize);
  }
  // Ctrl+S again: the file holds, byte for byte, the held song with `change` made in it.
  bool SavesHeldSongWith(const std::function<void(CSongData&)>& change) {
    CtrlS();
    const ::testing::AssertionResult same = window_test::SameFileBytes(
        cantrel_test::ReadFileBytes(heldFile_),
        window_test::SavedWithChange(held_, change, Folder() / "expected.mwd"));
    EXPECT_TRUE(same);
    return same;
  }
  // On the first of two notes, in the melody panel's lyric box: `first` taken, then `refused`
  // committed; the box read before and after.
  QLineEdit* TypeOnFirstNote(Visit* v, const char* first, const QString& refused) {
    WriteNotes({60, 62});
    HoldSong();
    ClickScoreRow(0);
    QLineEdit* box = g_melodyPanel->lyricBox;
    EXPECT_TRUE(box->isEnabled());
    Commit(box, plat::ToQString(first));
    v->typed = box->text();
    Commit(box, refused);
    v->refusal = Boxes();
    v->after = box->text();
    return box;
  }
  static void Enter(QWidget* box) {
    QTest::keyClick(box, Qt::Key_Return);
    Pump();
  }
  // The Ctrl+L panel over the score's first note, its text box emptied with the keys.
  CLyricInputDlg* OpenLyricPanel() {
    WriteNotes({60});
    ClickScoreRow(0);
    CLyricInputDlg* panel = OpenLyricPanelWithKeys();
    if (!panel) return nullptr;
    panel->textBox->setFocus();
    QTest::keyClick(panel->textBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(panel->textBox, Qt::Key_Delete);
    return panel;
  }
  // Into the Ctrl+L panel's text box: `v->typed`, `button`, the refusal and the box read, the
  // last character taken back with the keys, `button` again.
  static void PanelSubmitMend(Visit* v, CLyricInputDlg* panel, QPushButton* button) {
    Commit(panel->textBox, v->typed);
    QTest::mouseClick(button, Qt::LeftButton);
    Pump();
    v->refusal = Boxes();
    v->after = panel->textBox->toPlainText();
    QTest::keyClick(panel->textBox, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(panel->textBox, Qt::Key_Backspace);
    QTest::mouseClick(button, Qt::LeftButton);
    Pump();
  }
  fs::path heldFile_;
  std::vector<uint8_t> held_;
  int listed_ = 0;  // the lyric list's entries before a row's walk

  std::vector<Place> Places() {
    return {
        {"Ctrl+A: a tune whose Q line has lost its colon",
         [this](Visit* v) {
           WalkAbc(v,
                   QStringLiteral("X:1\nT:Typed tune\nM:4/4\nL:1/4\nQ 1/4=100\nK:G\nGABc|d2B2|G4|"),
                   [](QPlainTextEdit* box) {
                     QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
                     for (int i = 0; i < 4; ++i) QTest::keyClick(box, Qt::Key_Down);
                     QTest::keyClick(box, Qt::Key_Home);
                     QTest::keyClick(box, Qt::Key_Right);
                     QTest::keyClicks(box, QStringLiteral(":"));
                   });
         },
         "KVDG", [this](const Visit&) { return TookTune("Typed tune"); }},
        {"Ctrl+A: a tune without its K: line",
         [this](Visit* v) {
           WalkAbc(v,
                   QStringLiteral("X:2\nT:Keyless\nC:Someone\nM:3/4\nL:1/4\nQ:1/4=90\nGAB|c2d|B3|"),
                   [](QPlainTextEdit* box) {
                     QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
                     QTest::keyClick(box, Qt::Key_Home);
                     TypeLines(box, QStringLiteral("K:G\n"));
                   });
         },
         "KVDG", [this](const Visit&) { return TookTune("Keyless") && dlg->song->beats_per_bar == 3; }},
        {"the edit dialog: bars inserted past the song's end",
         [this](Visit* v) {
           v->typed = QStringLiteral("2:12-12");
           WhenOpen<CCopyDlg>([](CCopyDlg* d) { return d->ready == 1; },
                              [v](CCopyDlg* d) {
                                window_test::ChooseInList(d->operationList, 2);  // "挿入"
                                TypeNumber(d->fromBox, 12);
                                TypeNumber(d->toBox, 12);
                                Click(d->buttonHosts[0]);
                                v->refusal = Boxes();
                                if (!d->isVisible()) return;
                                v->after = QStringLiteral("%1:%2-%3")
                                               .arg(d->operationList->currentData().toInt())
                                               .arg(d->fromBox->value())
                                               .arg(d->toBox->value());
                                TypeNumber(d->fromBox, 9);
                                TypeNumber(d->toBox, 9);
                                Click(d->buttonHosts[0]);
                                v->taken = !d->isVisible();
                                if (!v->taken) Click(d->buttonHosts[1]);
                              });
           PressButton(6);
         },
         "開始小節「小節目から」は1〜9で", [this](const Visit&) { return dlg->song->bar_count == 9; }},
        {"the song information: a title with a character the song cannot hold",
         [this](Visit* v) {
           v->typed = QStringLiteral("Typed title") + kForeign;
           WhenOpen<CSongInfoDlg>([](CSongInfoDlg*) { return true; }, [v](CSongInfoDlg* d) {
             TypeSubmitMend(v, d, d->title, [d] { PressSkin(d->hosts[0]); });
           });
           PressButton(10);
         },
         "曲名に使えない文字があります。",
         [this](const Visit&) {
           return dlg->song->info.GetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize) ==
                  "Typed title";
         }},
        {"the archive's search: a keyword with a character it cannot hold",
         [this](Visit* v) {
           v->typed = QStringLiteral("Tune") + kForeign;
           SearchArchive(v);
         },
         "検索語に使えない文字があります。",
         [](const Visit& v) { return v.result.endsWith(QStringLiteral("/ Tune")); }},
        {"the web library's search: a keyword with a character it cannot hold",
         [this](Visit* v) {
           v->typed = plat::ToQString("曲1") + kForeign;
           SearchWebLibrary(v);
         },
         "検索語に使えない文字があります。",
         [](const Visit& v) { return v.result == QStringLiteral("4"); }},  // 曲1, 曲10-曲12
        {"the lyric dialog of the song information: a lyric with a character it cannot hold",
         [this](Visit* v) {
           v->typed = plat::ToQString("らら") + kForeign;
           InSongInfo<CLyricDlg>(1, [v](CLyricDlg* d) {  // the lyric dialog
             d->lyricBox->setFocus();
             QTest::keyClick(d->lyricBox, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(d->lyricBox, Qt::Key_Delete);
             Commit(d->lyricBox, v->typed);
             PressSkin(d->buttonHosts[0]);  // "閉じる"
             v->refusal = Boxes();
             if (!d->isVisible()) return;
             v->after = d->lyricBox->toPlainText();
             QTest::keyClick(d->lyricBox, Qt::Key_Backspace);
             PressSkin(d->buttonHosts[0]);
             v->taken = !d->isVisible();
             if (!v->taken) QTest::keyClick(d, Qt::Key_Escape);
           });
         },
         "歌詞に使えない文字があります。",
         [this](const Visit&) { return Text(dlg->song->lyrics_area) == "らら"; }},
        {"the song's save dialog: a name in a folder gone before the write",
         [this](Visit* v) {
           WalkFileName(v, [this] { PressButton(3); }, Folder() / "stick" / "typed.mwd");
         },
         "", [this](const Visit&) { return dlg->SongPath() == Folder() / "stick" / "typed.mwd"; }},
        {"the export dialog: a name in a folder gone before the write",
         [this](Visit* v) {
           WalkFileName(v, [this] { ExternalMenu(1015); }, Folder() / "stick" / "typed.mid");
         },
         "", [this](const Visit&) { return plat::FileSize(Folder() / "stick" / "typed.mid") > 0; }},
        {"the score image's save dialog: a name in a folder gone before the write",
         [this](Visit* v) {
           WalkFileName(v,
                        [this] {
                          WhenOpen<CPrintDlg>([](CPrintDlg*) { return true; },
                                              [](CPrintDlg* d) { QTest::keyClick(d, Qt::Key_Escape); });
                          ExternalMenu(1017);  // "楽譜画像"
                        },
                        Folder() / "stick" / "typed.bmp");
         },
         "", [](const Visit&) { return plat::FileSize(Folder() / "stick" / "typed.bmp") > 0; }},
        {"the bar menu's 3/4 to 4/4 save dialog: a name in a folder gone before the write",
         [this](Visit* v) {
           dlg->song->Reset(8, 3, 0, 1);
           WalkFileName(v, [this] { ASSERT_TRUE(ChooseFromBarMenu(0, bar_command::kThreeToFour, true)); },
                        Folder() / "stick" / "typed4.mwd");
         },
         "", [](const Visit&) { return plat::FileSize(Folder() / "stick" / "typed4.mwd") > 0; }},
        {"the Ctrl+L lyric panel: a lyric with a character the song cannot hold",
         [this](Visit* v) {
           CLyricInputDlg* panel = OpenLyricPanel();
           ASSERT_NE(panel, nullptr);
           v->typed = plat::ToQString("ら") + kForeign;
           PanelSubmitMend(v, panel, panel->buttons[1]);  // "流し込み"
           v->taken = panel->textBox->toPlainText().isEmpty();
           QTest::mouseClick(panel->okButton, Qt::LeftButton);
         },
         "歌詞に使えない文字があります。",
         [this](const Visit&) { return Text(dlg->song->cells[0].lyric[0]) == "ら"; }},
        // The melody panel's lyric box takes what a note's lyric holds as it is typed: it keeps
        // what it took and refuses the rest, which the user types on the next note.
        {"the melody panel's lyric box: syllables longer than a note's lyric holds",
         [this](Visit* v) {
           QLineEdit* box = TypeOnFirstNote(v, "さくら", plat::ToQString("さく"));  // ten bytes
           Enter(box);
           v->taken = dlg->melodyFields.cursorEighth == 1 && box->text().isEmpty();
           Commit(box, plat::ToQString("さく"));
           Enter(box);
         },
         "歌詞が長すぎます。入力できるのは7バイトまでです。",
         [this](const Visit&) {
           return SavesHeldSongWith([](CSongData& s) {
             s.SetLyric(0, 0, "さくら", false);
             s.SetLyric(0, 1, "さく", false);
           });
         }},
        {"the melody panel's lyric box: a character a note's lyric cannot hold",
         [this](Visit* v) {
           QLineEdit* box = TypeOnFirstNote(v, "さ", kFace);
           Commit(box, plat::ToQString("く"));
           Enter(box);
           v->taken = dlg->melodyFields.cursorEighth == 1;
         },
         "歌詞に使えない文字があります。",
         [this](const Visit&) {
           return SavesHeldSongWith([](CSongData& s) { s.SetLyric(0, 0, "さく", false); });
         }},
        {"the step editor's lyric box: a character a note's lyric cannot hold",
         [this](Visit* v) {
           WriteNotes({60, 62});
           HoldSong();
           WhenOpen<CStepDlg>([](CStepDlg*) { return true; }, [v](CStepDlg* d) {
             WhenOpen<CStepEditDlg>([](CStepEditDlg*) { return true; }, [v](CStepEditDlg* e) {
               QLineEdit* box = e->lyricBox;
               box->setFocus();
               Commit(box, plat::ToQString("ら"));
               v->typed = box->text();
               Commit(box, kForeign);
               v->refusal = Boxes();
               v->after = box->text();
               Commit(box, plat::ToQString("ら"));
               PressSkin(e->buttonHosts[0]);  // "閉じる"
               window_test::PumpUntil([e] { return !e->isVisible(); });
               v->taken = !e->isVisible();
             });
             // The first row double-clicked: pressed, let go, pressed again.
             QListWidget* list = d->list;
             const QPoint row = list->visualItemRect(list->item(0)).center();
             QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row);
             PressSkin(d->buttonHosts[0]);  // "閉じる"
           });
           PressButton(12);
           window_test::PumpUntil([] { return !CStepDlg::Instance(); });
         },
         "歌詞に使えない文字があります。",
         [this](const Visit&) {
           return SavesHeldSongWith([](CSongData& s) { s.SetLyric(0, 0, "らら", false); });
         }},
        {"the Ctrl+L lyric panel's リストに追加: a character the song cannot hold",
         [this](Visit* v) {
           CLyricInputDlg* panel = OpenLyricPanel();
           ASSERT_NE(panel, nullptr);
           listed_ = ProgramLyricList().Count();
           v->typed = plat::ToQString("ら") + kForeign;
           PanelSubmitMend(v, panel, panel->buttons[2]);  // "リストに追加"
           v->taken = panel->textBox->toPlainText().isEmpty();
           v->result = panel->list->count() > 0 ? panel->list->item(panel->list->count() - 1)->text()
                                                : QString();
           QTest::keyClick(panel, Qt::Key_Escape);
         },
         "歌詞に使えない文字があります。",
         [this](const Visit& v) {
           const LyricList& list = ProgramLyricList();
           return list.Count() == listed_ + 1 && list.At(listed_).text == "ら" &&
                  list.At(listed_).bar == -1 && v.result == plat::ToQString("ら");
         }},
        {"the Ctrl+L lyric panel's 分解: a character the song cannot hold",
         [this](Visit* v) {
           CLyricInputDlg* panel = OpenLyricPanel();
           ASSERT_NE(panel, nullptr);
           v->typed = plat::ToQString("さくら") + kForeign;
           PanelSubmitMend(v, panel, panel->buttons[0]);  // "分解"
           v->result = panel->textBox->toPlainText();
           v->taken = v->result == plat::ToQString("さ く ら ");
           QTest::keyClick(panel, Qt::Key_Escape);
         },
         "歌詞に使えない文字があります。",
         [this](const Visit&) { return Text(dlg->song->cells[0].lyric[0]).empty(); }},  // nothing poured
        {"the archive's search: a keyword longer than it keeps",
         [this](Visit* v) {
           v->typed = QString(256, QLatin1Char('k'));
           SearchArchive(v);
         },
         "検索語が長すぎます。入力できるのは255バイトまでです。",
         [](const Visit& v) {
           return v.result.endsWith(QStringLiteral("/ ") + QString(255, QLatin1Char('k')));
         }},
        {"the web library's search: a keyword longer than it keeps",
         [this](Visit* v) {
           v->typed = QString(1024, QLatin1Char('w'));
           SearchWebLibrary(v);
         },
         "検索語が長すぎます。入力できるのは1023バイトまでです。",
         [](const Visit& v) { return v.result == QStringLiteral("0"); }},  // no title holds it
        {"分類: a reading initial longer than two bytes",
         [this](Visit* v) {
           HoldSong();
           v->typed = plat::ToQString("あい");
           InSongInfo<CGroupDlg>(2, [v](CGroupDlg* d) {  // "分類"
             TypeSubmitMend(v, d, d->initial, [d] { PressSkin(d->closeHost); });
           });
         },
         "読みの頭文字が長すぎます。入力できるのは2バイトまでです。",
         [this](const Visit&) {
           return SavesHeldSongWith([](CSongData& s) {
             std::memcpy(s.info.Field(SongInfoBlock::kShortText), "あ", 2);
           });
         }},
        {"拡張: a text longer than the song keeps",
         [this](Visit* v) {
           HoldSong();
           v->typed = Repeated(plat::ToQString("あ"), 1024);
           InSongInfo<CExtraInfoDlg>(4, [v](CExtraInfoDlg* d) {  // "拡張"
             TypeSubmitMend(v, d, d->edits[5], [d] { PressSkin(d->closeHost); });  // "アーティスト"
           });
         },
         "アーティストが長すぎます。入力できるのは2047バイトまでです。",
         [this](const Visit&) {
           return SavesHeldSongWith([](CSongData& s) {
             s.SetExtraText(5, plat::FromQString(Repeated(plat::ToQString("あ"), 1023)));
           });
         }},
        {"the song information: an original title longer than the song keeps",
         [this](Visit* v) {
           HoldSong();
           v->typed = QString(256, QLatin1Char('o'));
           WhenOpen<CSongInfoDlg>([](CSongInfoDlg*) { return true; }, [v](CSongInfoDlg* d) {
             TypeSubmitMend(v, d, d->original, [d] { PressSkin(d->hosts[0]); });
           });
           PressButton(10);
         },
         "原題が長すぎます。入力できるのは255バイトまでです。",
         [this](const Visit&) {
           return SavesHeldSongWith(
               [](CSongData& s) { s.SetExtraText(8, std::string(255, 'o')); });
         }},
        {"the song information: an alias longer than the song keeps",
         [this](Visit* v) {
           HoldSong();
           v->typed = QString(256, QLatin1Char('a'));
           WhenOpen<CSongInfoDlg>([](CSongInfoDlg*) { return true; }, [v](CSongInfoDlg* d) {
             TypeSubmitMend(v, d, d->alias, [d] { PressSkin(d->hosts[0]); });
           });
           PressButton(10);
         },
         "別名が長すぎます。入力できるのは255バイトまでです。",
         [this](const Visit&) {
           return SavesHeldSongWith(
               [](CSongData& s) { std::memset(s.lyrics_area + kAliasAt, 'a', 255); });
         }},
        {"the song information: a keyword longer than the song keeps",
         [this](Visit* v) {
           HoldSong();
           v->typed = Repeated(plat::ToQString("き"), 128);
           WhenOpen<CSongInfoDlg>([](CSongInfoDlg*) { return true; }, [v](CSongInfoDlg* d) {
             TypeSubmitMend(v, d, d->keyword, [d] { PressSkin(d->hosts[0]); });
           });
           PressButton(10);
         },
         "キーワードが長すぎます。入力できるのは255バイトまでです。",
         [this](const Visit&) {
           return SavesHeldSongWith([](CSongData& s) {
             const std::string kept = plat::FromQString(Repeated(plat::ToQString("き"), 127));
             std::memcpy(s.lyrics_area + kKeywordAt, kept.data(), kept.size());
           });
         }},
    };
  }
};

TEST_F(TypedRefusalsTest, RefusedTextStaysAsTypedAndOneFixIsTaken) {
  Start();
  for (const Place& place : Places()) {
    SCOPED_TRACE(place.what);
    FreshSong();
    Visit visit;
    place.walk(&visit);
    Pump();
    if (HasFatalFailure()) return;
    if (visit.refusal.empty()) {
      ADD_FAILURE() << "the refusal is said";
      continue;
    }
    EXPECT_EQ(visit.refusal[0].rfind(place.said, 0), 0u) << visit.refusal[0];
    EXPECT_EQ(visit.after, visit.typed) << "what was typed is there again, exactly";
    EXPECT_TRUE(visit.taken) << "the mended text is taken";
    EXPECT_TRUE(place.took(visit));
    EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "the mended text is taken unasked";
  }
}

// 分類's popularity box takes no typing: what the song's popularity holds is not set there.
TEST_F(TypedRefusalsTest, ThePopularityBoxTakesNoTyping) {
  Start();
  FreshSong();
  QString shown = QStringLiteral("(not opened)");
  bool enabled = true;
  InSongInfo<CGroupDlg>(2, [&](CGroupDlg* d) {  // "分類"
    QTest::mouseClick(d->popularity, Qt::LeftButton);
    QTest::keyClicks(d->popularity, QStringLiteral("400"));
    shown = d->popularity->text();
    enabled = d->popularity->isEnabled();
    PressSkin(d->closeHost);
    window_test::PumpUntil([d] { return !d->isVisible(); });
  });
  EXPECT_FALSE(enabled);
  EXPECT_EQ(shown, QString()) << "the typing is not taken";
  EXPECT_EQ(dlg->song->info.GetU16(SongInfoBlock::kPopularity), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The alias and the keyword share their room with the lyrics text. Typed into 曲情報, then the
// lyrics made longer than that room leaves (with 歌詞), what the boxes hold is never dropped at
// 閉じる: a box says which text cannot be kept and why, 曲情報 stays open with the text, and the
// box that holds it still takes keys. Emptying the box, or shortening the lyrics, lets 閉じる
// store what is left.
TEST_F(TypedRefusalsTest, AliasAndKeywordTheLyricsCoverAreRefusedNotDropped) {
  struct Case {
    const char* what;
    const char* alias;    // typed into 別名 ("" none)
    const char* keyword;  // typed into キーワード
    const char* said;     // the refusal
    bool shorten;         // mended by shortening the lyrics to "らら", else by emptying the boxes
  };
  const std::vector<Case> cases = {
      {"an alias, emptied", "べつめい", "",
       "別名は保存できません。歌詞が1535バイトより長いと別名の場所を歌詞が使います。歌詞を短くす"
       "るか、別名を消してください。",
       false},
      {"a keyword, kept with shorter lyrics", "", "かえる",
       "キーワードは保存できません。歌詞が1791バイトより長いとキーワードの場所を歌詞が使います。歌"
       "詞を短くするか、キーワードを消してください。",
       true},
      {"both, emptied", "べつめい", "かえる",
       "別名とキーワードは保存できません。歌詞が1535バイトより長いと別名の場所を、1791バイトより長"
       "いとキーワードの場所を歌詞が使います。歌詞を短くするか、別名とキーワードを消してください。",
       false},
  };
  // Longer than the room before either field.
  const std::string longLyrics(1800, 'l');
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshSong();
    HoldSong();
    ASSERT_FALSE(HasFatalFailure());
    // 歌詞 opened from 曲情報: its text replaced by `lyrics` and 閉じる pressed.
    auto writeLyrics = [](CSongInfoDlg* info, const QString& lyrics) {
      WhenOpen<CLyricDlg>([](CLyricDlg*) { return true; }, [lyrics](CLyricDlg* d) {
        d->lyricBox->setFocus();
        QTest::keyClick(d->lyricBox, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(d->lyricBox, Qt::Key_Delete);
        Commit(d->lyricBox, lyrics);
        PressSkin(d->buttonHosts[0]);  // "閉じる"
      });
      PressSkin(info->hosts[1]);  // "歌詞"
    };
    std::vector<std::string> refusal;
    QString aliasAfter, keywordAfter;
    bool enabledAfter = false, openAfter = false, closed = false;
    WhenOpen<CSongInfoDlg>([](CSongInfoDlg*) { return true; }, [&](CSongInfoDlg* d) {
      window_test::TypeOver(d->alias, plat::ToQString(c.alias));
      window_test::TypeOver(d->keyword, plat::ToQString(c.keyword));
      writeLyrics(d, QString::fromStdString(longLyrics));
      PressSkin(d->hosts[0]);  // "閉じる"
      refusal = Boxes();
      openAfter = d->isVisible();
      aliasAfter = d->alias->text();
      keywordAfter = d->keyword->text();
      enabledAfter = (!*c.alias || d->alias->isEnabled()) && (!*c.keyword || d->keyword->isEnabled());
      if (!openAfter) return;
      if (c.shorten) {
        writeLyrics(d, plat::ToQString("らら"));
      } else {
        window_test::TypeOver(d->alias, QString());
        window_test::TypeOver(d->keyword, QString());
      }
      PressSkin(d->hosts[0]);
      closed = !d->isVisible();
      if (!closed) QTest::keyClick(d, Qt::Key_Escape);
    });
    PressButton(10);
    Pump();
    EXPECT_EQ(refusal, std::vector<std::string>{c.said});
    EXPECT_TRUE(openAfter) << "曲情報 stays open";
    EXPECT_EQ(plat::FromQString(aliasAfter), c.alias);
    EXPECT_EQ(plat::FromQString(keywordAfter), c.keyword);
    EXPECT_TRUE(enabledAfter) << "a box holding text can be emptied";
    EXPECT_TRUE(closed) << "the mended texts are taken";
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    SavesHeldSongWith([&](CSongData& s) {
      if (c.shorten) {
        std::memcpy(s.lyrics_area, "らら", 4);
        std::memcpy(s.lyrics_area + kAliasAt, c.alias, std::strlen(c.alias));
        std::memcpy(s.lyrics_area + kKeywordAt, c.keyword, std::strlen(c.keyword));
      } else {
        std::memcpy(s.lyrics_area, longLyrics.data(), longLyrics.size());
      }
    });
  }
}

// The alias and keyword the song holds are never run over by a long lyrics text written with 歌詞:
// 閉じる there says what would be lost and why, and 歌詞 stays open with the text. Escape leaves
// the song as it was; a text that ends before the alias (1535 bytes) is taken at once.
TEST_F(TypedRefusalsTest, LongLyricsDoNotRunOverTheSongsAliasAndKeyword) {
  struct Case {
    const char* what;
    const char* alias;    // held by the song ("" none)
    const char* keyword;
    size_t lyrics;        // bytes of lyrics then written with 歌詞
    const char* said;     // the refusal ("" none: the lyrics are taken)
  };
  const std::vector<Case> cases = {
      {"an alias", "べつめい", "", 1600,
       "歌詞が長すぎます。別名のある曲の歌詞は1535バイトまでです。歌詞を短くするか、曲情報で別名を"
       "消してください。"},
      {"a keyword", "", "かえる", 2047,
       "歌詞が長すぎます。キーワードのある曲の歌詞は1791バイトまでです。歌詞を短くするか、曲情報で"
       "キーワードを消してください。"},
      {"both, one byte past the alias's room", "べつめい", "かえる", 1536,
       "歌詞が長すぎます。別名のある曲の歌詞は1535バイトまでです。歌詞を短くするか、曲情報で別名を"
       "消してください。"},
      {"both, past the keyword's room", "べつめい", "かえる", 1792,
       "歌詞が長すぎます。別名とキーワードのある曲の歌詞は1535バイトまでです。歌詞を短くするか、曲"
       "情報で別名とキーワードを消してください。"},
      {"both, lyrics that fill the alias's room", "べつめい", "かえる", 1535, ""},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshSong();
    // The alias and keyword typed into 曲情報 and stored with 閉じる.
    WhenOpen<CSongInfoDlg>([](CSongInfoDlg*) { return true; }, [&](CSongInfoDlg* d) {
      window_test::TypeOver(d->alias, plat::ToQString(c.alias));
      window_test::TypeOver(d->keyword, plat::ToQString(c.keyword));
      PressSkin(d->hosts[0]);
    });
    PressButton(10);
    Pump();
    HoldSong();
    ASSERT_FALSE(HasFatalFailure());
    const std::string lyrics(c.lyrics, 'l');
    std::vector<std::string> said;
    bool lyricsOpen = false, closed = false;
    QString lyricsAfter;
    WhenOpen<CSongInfoDlg>([](CSongInfoDlg*) { return true; }, [&](CSongInfoDlg* d) {
      WhenOpen<CLyricDlg>([](CLyricDlg*) { return true; }, [&](CLyricDlg* l) {
        l->lyricBox->setFocus();
        QTest::keyClick(l->lyricBox, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(l->lyricBox, Qt::Key_Delete);
        Commit(l->lyricBox, QString::fromStdString(lyrics));
        PressSkin(l->buttonHosts[0]);  // "閉じる"
        said = Boxes();
        lyricsOpen = l->isVisible();
        lyricsAfter = l->lyricBox->toPlainText();
        if (lyricsOpen) QTest::keyClick(l, Qt::Key_Escape);
      });
      PressSkin(d->hosts[1]);  // "歌詞"
      PressSkin(d->hosts[0]);  // "閉じる"
      closed = !d->isVisible();
      if (!closed) QTest::keyClick(d, Qt::Key_Escape);
    });
    PressButton(10);
    Pump();
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_TRUE(closed) << "曲情報 closes";
    if (*c.said) {
      EXPECT_EQ(said, std::vector<std::string>{c.said});
      EXPECT_TRUE(lyricsOpen) << "歌詞 stays open";
      EXPECT_EQ(lyricsAfter.toStdString(), lyrics) << "with the text as typed";
      SavesHeldSongWith([](CSongData&) {});
    } else {
      EXPECT_EQ(said, std::vector<std::string>{});
      EXPECT_FALSE(lyricsOpen);
      SavesHeldSongWith([&](CSongData& s) { std::memcpy(s.lyrics_area, lyrics.data(), lyrics.size()); });
    }
  }
}

// One room for the lyrics and for the alias and keyword behind them, the same in 歌詞 and 曲情報:
// a lyrics text and its terminator must end before a field to leave it, so 1535 bytes leave the
// alias and 1791 the keyword. Typed as the user types them, in either order, at the limit and one
// byte past it: what one dialog takes the other shows and keeps; what runs over a text the song
// keeps is refused aloud, nothing of it stored; a field the lyrics took is grey and empty.
// Ctrl+S writes the held song with what was taken, and the file opened again shows the same in
// 曲情報 and saves to the same bytes.
TEST_F(TypedRefusalsTest, OneRoomForTheLyricsBesideTheAliasAndKeyword) {
  struct Tail {
    const char* name;
    size_t offset;
    const char* text;
    QLineEdit* CSongInfoDlg::*box;
  };
  const Tail tails[] = {{"別名", kAliasAt, "Other Name", &CSongInfoDlg::alias},
                        {"キーワード", kKeywordAt, "frogs", &CSongInfoDlg::keyword}};
  Start();
  for (const Tail& tail : tails) {
    const size_t limit = tail.offset - 1;
    for (const bool lyricsFirst : {false, true}) {
      for (const size_t lyrics : {limit, limit + 1}) {
        SCOPED_TRACE(std::string(tail.name) + (lyricsFirst ? ", lyrics first, " : ", first, ") +
                     std::to_string(lyrics) + " bytes of lyrics");
        const bool fits = lyrics <= limit;
        FreshSong();
        HoldSong();
        ASSERT_FALSE(HasFatalFailure());
        const QString lyricsText(static_cast<int>(lyrics), QLatin1Char('l'));
        const QString tailText = QString::fromLatin1(tail.text);
        std::vector<std::string> said;
        bool lyricsStayed = false, boxShown = false, boxEnabled = false;
        // 歌詞 from 曲情報: the text typed in, 閉じる; Escape when it stays open.
        auto writeLyrics = [&](CSongInfoDlg* info) {
          WhenOpen<CLyricDlg>([](CLyricDlg*) { return true; }, [&](CLyricDlg* l) {
            l->lyricBox->setFocus();
            Commit(l->lyricBox, lyricsText);
            PressSkin(l->buttonHosts[0]);  // "閉じる"
            said = Boxes();
            lyricsStayed = l->isVisible();
            if (lyricsStayed) QTest::keyClick(l, Qt::Key_Escape);
          });
          PressSkin(info->hosts[1]);  // "歌詞"
        };
        if (!lyricsFirst) {
          // The text typed into its box and stored with 閉じる; then the lyrics.
          WhenOpen<CSongInfoDlg>([](CSongInfoDlg*) { return true; }, [&](CSongInfoDlg* d) {
            window_test::TypeOver(d->*tail.box, tailText);
            PressSkin(d->hosts[0]);
          });
          PressButton(10);
          Pump();
        }
        WhenOpen<CSongInfoDlg>([](CSongInfoDlg*) { return true; }, [&](CSongInfoDlg* d) {
          writeLyrics(d);
          QLineEdit* box = d->*tail.box;
          boxEnabled = box->isEnabled();
          if (lyricsFirst) {
            // Typed into its box, which takes it only while the lyrics leave its field.
            QTest::mouseClick(box, Qt::LeftButton);
            QTest::keyClicks(box, tailText);
          }
          boxShown = box->text() == tailText;
          PressSkin(d->hosts[0]);  // "閉じる"
          if (d->isVisible()) QTest::keyClick(d, Qt::Key_Escape);
        });
        PressButton(10);
        Pump();

        const bool refused = !lyricsFirst && !fits;
        const std::string refusal = "歌詞が長すぎます。" + std::string(tail.name) + "のある曲の歌詞は" +
                                    std::to_string(limit) + "バイトまでです。歌詞を短くするか、曲情報で" +
                                    tail.name + "を消してください。";
        EXPECT_EQ(said, refused ? std::vector<std::string>{refusal} : std::vector<std::string>{});
        EXPECT_EQ(lyricsStayed, refused) << "歌詞 stays open with a text it refuses";
        EXPECT_EQ(boxEnabled, fits || !lyricsFirst) << "the box takes keys while its field is free";
        EXPECT_EQ(boxShown, fits || !lyricsFirst) << "the box shows what the song keeps";
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
        const bool tailStored = fits || !lyricsFirst;
        const bool lyricsStored = !refused;
        ASSERT_TRUE(SavesHeldSongWith([&](CSongData& s) {
          if (tailStored) std::memcpy(s.lyrics_area + tail.offset, tail.text, std::strlen(tail.text));
          if (lyricsStored) std::memset(s.lyrics_area, 'l', lyrics);
        }));
        const std::vector<uint8_t> saved = cantrel_test::ReadFileBytes(heldFile_);

        // The file opened again: 曲情報 shows the text the song keeps, in a box that takes keys.
        dialogs.QueueFile(heldFile_);
        PressButton(2);
        QString shownAgain = QStringLiteral("(not opened)");
        bool enabledAgain = false;
        WhenOpen<CSongInfoDlg>([](CSongInfoDlg*) { return true; }, [&](CSongInfoDlg* d) {
          shownAgain = (d->*tail.box)->text();
          enabledAgain = (d->*tail.box)->isEnabled();
          QTest::keyClick(d, Qt::Key_Escape);
        });
        PressButton(10);
        Pump();
        EXPECT_EQ(shownAgain, tailStored ? tailText : QString());
        EXPECT_EQ(enabledAgain, !lyricsStored || fits);
        CtrlS();
        EXPECT_TRUE(window_test::SameFileBytes(cantrel_test::ReadFileBytes(heldFile_), saved));
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
      }
    }
  }
}

// The refused tune waits in the box through an Escape; "破棄" throws it away.
TEST_F(TypedRefusalsTest, TheRefusedTuneStaysUntilDiscarded) {
  Start();
  const QString tune = QStringLiteral("X:1\nT:Draft\nM:4/4\nL:1/4\nCDEF|");
  SubmitTune(tune);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(Boxes().empty());
  bool opened = false;
  EXPECT_EQ(NextAbcBox(), tune);
  EXPECT_EQ(NextAbcBox(), tune) << "Escape keeps it";
  WhenModal<CAbcNotationDlg>([](CAbcNotationDlg* d) { QTest::mouseClick(d->discard, Qt::LeftButton); },
                             &opened);
  CtrlA();
  ASSERT_TRUE(opened);
  EXPECT_EQ(NextAbcBox(), QString());
}

}  // namespace
