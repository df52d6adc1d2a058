// What the user typed and the program refused is never lost: at each place where typed text is
// refused, driven as the user drives it (keys, clicks, the dialogs' own buttons), the refusal is
// said in a box, the text stays where it was typed (or comes back there at the next opening)
// exactly as typed, and one fix with the keys and the same button has the song take it.
#include "tests/app/window/user_driver.h"

#include "app/bar_commands.h"
#include "dialogs/archive_dialog.h"
#include "dialogs/lyric_panel.h"
#include "dialogs/song_info_dialog.h"
#include "dialogs/web_library.h"
#include "dialogs/web_search_dialog.h"
#include "platform/core/files.h"
#include "platform/qt/qt_file_dialogs.h"
#include "song/song_data.h"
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
  auto ticks = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, ticks, ready, act] {
    D* d = Shown<D>();
    const bool up = d && d->isVisible() && ready(d);
    if (up || ++*ticks > 1000) {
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

// A character CP932 has no form for.
const QString kForeign = QString(QChar(0x00E9));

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
           WhenOpen<CSongInfoDlg>([](CSongInfoDlg*) { return true; },
                                  [v](CSongInfoDlg* d) {
                                    d->title->setFocus();
                                    QTest::keyClick(d->title, Qt::Key_A, Qt::ControlModifier);
                                    QTest::keyClicks(d->title, QStringLiteral("Typed title"));
                                    Commit(d->title, kForeign);
                                    PressSkin(d->hosts[0]);
                                    v->refusal = Boxes();
                                    if (!d->isVisible()) return;
                                    v->after = d->title->text();
                                    QTest::keyClick(d->title, Qt::Key_Backspace);
                                    PressSkin(d->hosts[0]);
                                    v->taken = !d->isVisible();
                                    if (!v->taken) QTest::keyClick(d, Qt::Key_Escape);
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
           InArchive([](CArchiveDlg*) { return true; }, [v](CArchiveDlg* a) {
             WhenOpen<CSearchDlg>([](CSearchDlg*) { return true; }, [v](CSearchDlg* s) {
               s->keywordEdit->setFocus();
               QTest::keyClicks(s->keywordEdit, QStringLiteral("Tune"));
               Commit(s->keywordEdit, kForeign);
               PressSkin(s->buttonHost);
               v->refusal = Boxes();
               if (!s->isVisible()) return;
               v->after = s->keywordEdit->text();
               QTest::keyClick(s->keywordEdit, Qt::Key_Backspace);
               PressSkin(s->buttonHost);
               v->taken = !s->isVisible();
               if (!v->taken) QTest::keyClick(s, Qt::Key_Escape);
             });
             PressSkin(a->hosts[2]);  // "検索"
             window_test::PumpUntil([a] { return !a->Scanning(); });
             v->result = a->conditionLabel->text();
           });
         },
         "検索語に使えない文字があります。",
         [](const Visit& v) { return v.result.endsWith(QStringLiteral("/ Tune")); }},
        {"the web library's search: a keyword with a character it cannot hold",
         [this](Visit* v) {
           ServeWebList(13);
           v->typed = plat::ToQString("曲1") + kForeign;
           InArchive([](CArchiveDlg* a) { return a->webList->count() >= 13 && a->isEnabled(); },
                     [v](CArchiveDlg* a) {
                       WhenOpen<CWebSearchDlg>(
                           [](CWebSearchDlg*) { return true; }, [v](CWebSearchDlg* s) {
                             QLineEdit* box = s->Edit();
                             box->setFocus();
                             Commit(box, v->typed);
                             auto* button = s->findChild<COffScreenControl*>(
                                 QString::number(CWebSearchDlg::kButtonHostId));
                             PressSkin(button);
                             window_test::PumpUntil([&] { return !Sink().Texts().empty(); });
                             v->refusal = Boxes();
                             if (!s->isVisible()) return;
                             v->after = box->text();
                             QTest::keyClick(box, Qt::Key_Backspace);
                             PressSkin(button);
                             window_test::PumpUntil([s] { return !s->isVisible(); });
                             v->taken = !s->isVisible();
                             if (!v->taken) QTest::keyClick(s, Qt::Key_Escape);
                           });
                       PressSkin(a->hosts[5]);  // the web library's "検索"
                       v->result = QString::number(a->webList->count());
                     });
         },
         "検索語に使えない文字があります。",
         [](const Visit& v) { return v.result == QStringLiteral("4"); }},  // 曲1, 曲10-曲12
        {"the lyric dialog of the song information: a lyric with a character it cannot hold",
         [this](Visit* v) {
           v->typed = plat::ToQString("らら") + kForeign;
           WhenOpen<CSongInfoDlg>([](CSongInfoDlg*) { return true; }, [v](CSongInfoDlg* info) {
             WhenOpen<CLyricDlg>([](CLyricDlg*) { return true; }, [v](CLyricDlg* d) {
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
             PressSkin(info->hosts[1]);  // the lyric dialog
             PressSkin(info->hosts[0]);  // OK
           });
           PressButton(10);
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
           dlg->song->cells[0] = NoteCell{{60, NoteSlotHold, NoteSlotVacant}, {}};
           dlg->RefreshMelodyBox(1);
           ClickScoreRow(0);
           QTest::keyClick(dlg.get(), Qt::Key_L, Qt::ControlModifier);
           Pump();
           CLyricInputDlg* panel = g_lyricInputPanel;
           ASSERT_TRUE(panel && panel->isVisible());
           v->typed = plat::ToQString("ら") + kForeign;
           panel->textBox->setFocus();
           QTest::keyClick(panel->textBox, Qt::Key_A, Qt::ControlModifier);
           QTest::keyClick(panel->textBox, Qt::Key_Delete);
           Commit(panel->textBox, v->typed);
           QTest::mouseClick(panel->buttons[1], Qt::LeftButton);  // "流し込み"
           Pump();
           v->refusal = Boxes();
           v->after = panel->textBox->toPlainText();
           QTest::keyClick(panel->textBox, Qt::Key_End, Qt::ControlModifier);
           QTest::keyClick(panel->textBox, Qt::Key_Backspace);
           QTest::mouseClick(panel->buttons[1], Qt::LeftButton);
           Pump();
           v->taken = panel->textBox->toPlainText().isEmpty();
           QTest::mouseClick(panel->okButton, Qt::LeftButton);
         },
         "歌詞に使えない文字があります。",
         [this](const Visit&) { return Text(dlg->song->cells[0].lyric[0]) == "ら"; }},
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
