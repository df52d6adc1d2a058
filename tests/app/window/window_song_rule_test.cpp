// Every road that replaces the song, grows or shrinks it, or rewrites its cells keeps one rule,
// driven as the user drives it (buttons, menus, keys, clicks, wheel notches, drops and the
// program's real file dialogs): a run of the road that is refused or fails changes nothing (the
// song, its undo image, its name, the title); Ctrl+S afterwards writes the file the window
// opened or saved, or asks; and one Ctrl+Z then gives back the song as it was before the road,
// byte for byte, with its extra information, its style and its name unless Ctrl+S wrote a file,
// which stays the window's: Ctrl+S then writes the very file the song had before the road.
#include "tests/app/window/user_driver.h"
#include "tests/app/window/abc_typing.h"
#include "tests/app/window/window_test_util.h"

#include "app/bar_commands.h"
#include "app/lyric_edits.h"
#include "dialogs/chord_panel.h"
#include "dialogs/import_tool_dialog.h"
#include "dialogs/lyric_panel.h"
#include "dialogs/step_dialog.h"
#include "dialogs/triplet_guitar_panels.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "style/style_table.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;
using window_test::Native;
using window_test::VisitNextFileDialog;

constexpr const char* kReplaceQuestion = "このファイルは既にあります。上書きしますか？";

// The lyrics of a.mwd's first four notes.
constexpr const char* kSung[] = {"la", "li", "lu", "le"};

// What a road leaves the song named.
enum class Named { kKept, kOpened, kBySource, kNone };

struct Road {
  const char* what;
  std::function<void()> take;    // the road, as the user takes it
  Named named;
  fs::path file;                 // the name the song takes (kOpened, kBySource)
  std::function<void()> refuse;  // a run of the road that is refused or fails (may be empty)
};

class SongRuleTest : public UserDrivenTest {
 protected:
  void TearDown() override {
    plat::InstallFileDialogs(nullptr);
    UserDrivenTest::TearDown();
  }

  fs::path Files() const { return cantrel_test::TempDir() / "files"; }
  fs::path A() const { return Files() / "a.mwd"; }
  fs::path ArchiveFolder() const { return dlg->userDataFolder / "Archive"; }

  // A song file of its own: `bars` bars of `beats`, eighth notes from `base` up.
  static void WriteSong(const fs::path& path, int bars, int beats, int base) {
    CSongData song;
    song.Reset(bars, beats, 0, 1);
    for (int c = 0; c < bars * beats * 2; ++c) {
      song.SetNote(c / (beats * 2), c % (beats * 2), base + c % 12, CSongData::NoteValueIndex(1),
                   false);
    }
    fs::path target = path;
    ASSERT_TRUE(song.SaveAs(beats, 0, &target, 1));
  }
  // b.mwd: six bars from C5 up, with extra texts and a style of its own, other than a.mwd's.
  void WriteB(const fs::path& path) {
    CSongData song;
    song.Reset(6, 4, 0, 1);
    for (int c = 0; c < 48; ++c) {
      song.SetNote(c / 8, c % 8, 72 + c % 12, CSongData::NoteValueIndex(1), false);
    }
    for (int i = 0; i < kExtraTextCount; ++i) song.SetExtraText(i, "b" + std::to_string(i));
    song.info.SetInt(SongInfoBlock::kStyleCategory, kBCategory);
    song.info.SetInt(SongInfoBlock::kStyleSlot, kBSlot);
    song.SetStyle(StyleTableSlot(kBCategory, kBSlot));
    fs::path target = path;
    ASSERT_TRUE(song.SaveAs(4, 0, &target, 1));
  }
  static constexpr int kBCategory = 2, kBSlot = 3;

  // The files the roads bring in, made anew for each road; the files whose names imports give
  // the song hold bytes of the user's.
  void WriteFiles() {
    std::error_code error;
    fs::remove_all(Files(), error);
    fs::create_directories(Files());
    fs::create_directories(ArchiveFolder());
    WriteB(Files() / "b.mwd");
    WriteB(ArchiveFolder() / "b.mwd");
    WriteSong(Files() / "two.mwd", 2, 4, 48);
    WriteSong(Files() / "waltz.mwd", 4, 3, 55);
    cantrel_test::WriteFileBytes(Files() / "bad.mwd", std::vector<uint8_t>(300, 0xEE));
    cantrel_test::WriteFileBytes(Files() / "bad.mid", {'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'});
    std::ofstream(Files() / "tune.abc") << "X:1\nT:Tune\nM:4/4\nL:1/4\nK:A\nAce2|dfa2|egb2|aec2|\n";
    std::ofstream(Files() / "nokey.abc") << "X:1\nT:No key\nM:4/4\nL:1/4\nCDEF|\n";
    window_test::WriteMelodyMidi(Files() / "amajor.mid", 69);
    for (const char* name : {"amajor.mwd", "tune.mwd"}) {
      cantrel_test::WriteFileBytes(Files() / name, Users());
    }
  }
  static std::vector<uint8_t> Users() { return {'m', 'i', 'n', 'e'}; }

  // A started window with the real file dialogs, holding a.mwd: eight bars of eighth notes, the
  // first four sung, with twelve extra texts, saved through the save dialog, then an undo image
  // of another song. `fileA` keeps what the save wrote.
  void StartHoldingA() {
    // Each road starts from the same window: the name and song the road before it kept at its
    // exit are not brought back.
    for (const char* kept : {"setup_kv.ini", "data_kv.dat"}) {
      std::error_code error;
      fs::remove(plat::UserDataFolder() / kept, error);
    }
    Start();
    real.SetParent(dlg.get());
    plat::InstallFileDialogs(&real);
    WriteFiles();
    NewSong(8, 4);
    for (int c = 0; c < 64; ++c) {
      dlg->song->SetNote(c / 8, c % 8, 60 + c % 12, CSongData::NoteValueIndex(1), false);
    }
    for (int e = 0; e < 4; ++e) dlg->song->SetLyric(0, e, kSung[e], false);
    for (int i = 0; i < kExtraTextCount; ++i) dlg->song->SetExtraText(i, "a" + std::to_string(i));
    dlg->RefreshMelodyBox(1);
    auto visit = VisitNextFileDialog(Native(A()));
    PressButton(3);
    ASSERT_TRUE(visit->shown);
    ASSERT_EQ(Title(), "a.mwd");
    fileA = cantrel_test::ReadFileBytes(A());
    ASSERT_EQ(fileA.size(), kSongImageSize);
    ASSERT_NE(dlg->categoryList->currentIndex(), kBCategory) << "b.mwd's style is another";
    const std::vector<uint8_t> song = dlg->song->SerializeToVector();
    dlg->song->cells[5].slot[0] = 50;
    dlg->song->TakeUndoSnapshot();
    dlg->song->cells[5].slot[0] = 65;
    ASSERT_EQ(dlg->song->SerializeToVector(), song);
    Sink().Clear();
  }

  // The file dialog that the road opens takes `file`.
  static void NextDialogTakes(const fs::path& file) { VisitNextFileDialog(Native(file)); }

  // A text dropped on a bar cell's score row, as a drag from the page or the import tool ends:
  // it enters the window, moves over the row and is let go there.
  void DropText(int cell, const QString& text) {
    QWidget* row = dlg->scoreControls[cell];
    const QPoint at = row->mapTo(dlg.get(), row->rect().center());
    window_test::DropText(dlg.get(), at, text);
    Pump();
  }

  // Ctrl+A, the tune typed into the ABC box, "投入".
  void TypeAbc(const QString& tune) { EXPECT_TRUE(window_test::TypeAbcTune(dlg.get(), tune)); }

  // The import tool shown from the external menu, the file loaded with its load button and read.
  void LoadIntoImportTool(const fs::path& file) {
    ExternalMenu(1016);
    CImportToolDlg* tool = dlg->importTool;
    ASSERT_TRUE(tool && tool->isVisible());
    NextDialogTakes(file);
    Click(tool->buttonHosts[1]);
    window_test::PumpUntil([tool] { return !tool->Parsing(); }, 60000);
    ASSERT_FALSE(tool->Parsing());
    ASSERT_NE(ImportToolSong, nullptr);
  }

  // The first bar cell of the page past the song's end, the page turned down with the wheel
  // until one shows.
  int CellPastTheEnd() {
    for (int notch = 0; notch < 40; ++notch) {
      for (int c = 0; c < g_barsPerPage; ++c) {
        if (dlg->SongBarOfCell(c) >= dlg->song->bar_count) return c;
      }
      Wheel(true);
    }
    return -1;
  }

  // A click on the first note of the score: the note and chord cursors there, the melody panel
  // shown.
  void ClickFirstNote() {
    ClickScoreRow(0);
    ASSERT_TRUE(g_melodyPanel->isVisible());
  }

  // A button of a bitmap grid (a panel's picture buttons) clicked in its middle.
  static void ClickGridButton(QWidget* host, int rows, int columns, int row, int column) {
    const QPoint at(host->width() * (2 * column + 1) / (2 * columns),
                    host->height() * (2 * row + 1) / (2 * rows));
    QTest::mouseClick(host, Qt::LeftButton, Qt::NoModifier, at);
    Pump();
  }

  // What the window holds of the song: its image, its undo image, its name and the title.
  struct Held {
    std::vector<uint8_t> song, undo;
    fs::path path;
    std::string title;
    bool operator==(const Held& o) const {
      return song == o.song && undo == o.undo && path == o.path && title == o.title;
    }
  };
  Held Holding() const {
    return {dlg->song->SerializeToVector(), dlg->song->UndoImage(), dlg->SongPath(),
            plat::FromQString(dlg->windowTitle())};
  }

  // Ctrl+S with a recorder in place of the file dialog (cancelled) and of the boxes (Cancel).
  // Answers whether a dialog was asked for and the boxes shown.
  bool CtrlSAsked(std::vector<std::string>* boxes) {
    plat::InstallFileDialogs(&dialogs);
    const size_t before = dialogs.FileRequests().size();
    dialogs.QueueFileCancel();
    Sink().Clear();
    Sink().QueueAnswer(plat::kIdCancel);
    CtrlS();
    *boxes = Sink().Texts();
    Sink().Clear();
    plat::InstallFileDialogs(&real);
    return dialogs.FileRequests().size() > before;
  }

  static std::unique_ptr<CSongData> Load(const fs::path& path) {
    int bars = 8, beats = 4, key = 0, metre = 1;
    bool ok = false;
    auto song = CSongData::LoadFromFile(path, &bars, &beats, &key, &metre, &ok);
    return ok ? std::move(song) : nullptr;
  }

  std::vector<Road> Roads() {
    using namespace bar_command;
    const fs::path f = Files();
    // A command of the bar menu (with Ctrl held, the menu shows them all).
    auto menu = [this](int command) {
      return [this, command] { ASSERT_TRUE(ChooseFromBarMenu(0, command, true)); };
    };
    // A button of the lyric panel (Ctrl+L) pressed on the first note, which leaves `lyric` on
    // note `at`.
    auto lyricButton = [this](int button, int at, const char* lyric) {
      return [this, button, at, lyric] {
        ClickFirstNote();
        LyricPanelCellButton(button);
        if (HasFatalFailure()) return;
        ASSERT_EQ(lyric_edit::LyricAt(*dlg->song, at, 0), lyric);
      };
    };
    // A lyric key (Ctrl with a key) pressed on the first note, which leaves `lyric` on note `at`.
    auto lyricKey = [this](Qt::Key key, int at, const char* lyric) {
      return [this, key, at, lyric] {
        ClickFirstNote();
        QTest::keyClick(dlg.get(), key, Qt::ControlModifier);
        Pump();
        ASSERT_EQ(lyric_edit::LyricAt(*dlg->song, at, 0), lyric);
      };
    };
    return {
        {"composing a bar (bar menu)", menu(kComposeBoth), Named::kKept, {}, {}},
        {"an edit of the edit dialog (two bars inserted)", [this] { EditRange(2, 1, 2); },
         Named::kKept, {}, [this] { EditRange(8, 1, 3); }},
        {"a bar deleted (bar menu)", menu(kDeleteBar), Named::kKept, {}, {}},
        {"a bar transposed an octave up (bar menu)", menu(kBarOctaveUp), Named::kKept, {}, {}},
        {"lyric dashes from the bar on (bar menu)", menu(kSetLyricsFromBar), Named::kKept, {}, {}},
        {"lyrics poured from the lyric panel (Ctrl+L)",
         [this] {
           ClickFirstNote();
           CLyricInputDlg* panel = OpenLyricPanelWithKeys();
           ASSERT_TRUE(panel);
           panel->activateWindow();
           panel->textBox->setFocus();
           QTest::keyClicks(panel->textBox, QStringLiteral("do re mi fa so"));
           QTest::mouseClick(panel->buttons[1], Qt::LeftButton);  // "流し込み"
           Pump();
           ASSERT_EQ(lyric_edit::LyricAt(*dlg->song, 4, 0), "so");
         },
         Named::kKept, {}, {}},
        {"the lyric's last character sent on to the next note (Ctrl+L panel)",
         lyricButton(0, 1, "a"), Named::kKept, {}, {}},
        {"the next lyric's first character joined to the lyric (Ctrl+L panel)",
         lyricButton(3, 0, "lal"), Named::kKept, {}, {}},
        {"a lyric joined to the next (Ctrl+,)", lyricKey(Qt::Key_Comma, 0, "lali"), Named::kKept,
         {}, {}},
        {"the lyrics pushed on from the cursor (Ctrl+.)", lyricKey(Qt::Key_Period, 1, "la"),
         Named::kKept, {}, {}},
        {"triplets of the triplet panel",
         [this] {
           ClickFirstNote();
           Click(g_melodyPanel->findChild<COffScreenControl*>(QStringLiteral("1052")));
           CTripletDlg* panel = dlg->tripletPanel;
           ASSERT_TRUE(panel && panel->isVisible());
           ClickGridButton(panel->gridHost, 2, 3, 0, 0);
           ASSERT_EQ(dlg->song->cells[1].slot[1], 61) << "the second of three quarter triplets";
         },
         Named::kKept, {}, {}},
        {"a rest set in the step input",
         [this] {
           StepListButton(3, 1);  // "休符"
           ASSERT_EQ(dlg->song->cells[1].slot[0], NoteSlotRest);
         },
         Named::kKept, {}, {}},
        {"a chord chosen in the chord panel",
         [this] {
           QTest::mouseClick(dlg->chordCellControls[0], Qt::LeftButton, Qt::NoModifier,
                             QPoint(4, 4));
           Pump();
           ASSERT_TRUE(g_chordPanel->isVisible());
           window_test::ChooseInList(g_chordPanel->rootList, 9);  // A
           Pump();
           int root = -1, type = -1, key = 0, bass = -1;
           dlg->song->GetChord(0, 0, &root, &type, &key, &bass, 0);
           ASSERT_EQ(root, 9);
         },
         Named::kKept, {}, {}},
        {"a bar count typed into the box",
         [this] {
           SelectBarCountText();
           Type(Qt::Key_5);
           Type(Qt::Key_Return);
           ASSERT_EQ(dlg->song->bar_count, 5);
         },
         Named::kKept, {}, {}},
        {"a click past the song's end",
         [this] {
           const int cell = CellPastTheEnd();
           ASSERT_GE(cell, 0);
           ClickScoreRow(cell);
           ASSERT_GT(dlg->song->bar_count, 8);
         },
         Named::kKept, {}, {}},
        {"a bar of the import tool dropped on the page",
         [this, f] {
           LoadIntoImportTool(f / "amajor.mid");
           DropText(0, QStringLiteral("score:Import:1"));
         },
         Named::kKept, {}, [this] { DropText(0, QStringLiteral("score:Import:x1")); }},
        {"a song file joined (結合)",
         [this, f] {
           NextDialogTakes(f / "two.mwd");
           ExternalMenu(1021);
           ASSERT_EQ(dlg->song->bar_count, 10);
         },
         Named::kKept, {},
         [this, f] {
           NextDialogTakes(f / "waltz.mwd");
           ExternalMenu(1021);
         }},
        {"the metre converted to 6/8",
         [this] {
           Sink().QueueAnswer(plat::kIdOk);
           window_test::ChooseInList(dlg->metreList, 2);
           Pump();
           ASSERT_EQ(dlg->song->beats_per_bar, 3);
         },
         Named::kKept, {},
         [this] {
           Sink().QueueAnswer(plat::kIdCancel);
           window_test::ChooseInList(dlg->metreList, 2);
           Pump();
         }},
        {"the metre changed to 3/4 (the song reset)",
         [this] {
           Sink().QueueAnswer(plat::kIdOk);
           Sink().QueueAnswer(plat::kIdCancel);  // its title is not brought back
           window_test::ChooseInList(dlg->metreList, 1);
           Pump();
           ASSERT_EQ(dlg->song->beats_per_bar, 3);
         },
         Named::kNone, {},
         [this] {
           Sink().QueueAnswer(plat::kIdCancel);
           window_test::ChooseInList(dlg->metreList, 1);
           Pump();
         }},
        {"新規",
         [this] {
           Sink().QueueAnswer(plat::kIdOk);
           PressButton(1);
         },
         Named::kNone, {},
         [this] {
           Sink().QueueAnswer(plat::kIdCancel);
           PressButton(1);
         }},
        {"a MIDI file imported (外部/印刷)",
         [this, f] {
           TakeTheProposedChannelWhenAsked();
           NextDialogTakes(f / "amajor.mid");
           ExternalMenu(1067);
         },
         Named::kBySource, f / "amajor.mwd",
         [this, f] {
           NextDialogTakes(f / "bad.mid");
           ExternalMenu(1067);
         }},
        {"an ABC file imported (外部/印刷)",
         [this, f] {
           NextDialogTakes(f / "tune.abc");
           ExternalMenu(1067);
         },
         Named::kBySource, f / "tune.mwd",
         [this, f] {
           NextDialogTakes(f / "nokey.abc");
           ExternalMenu(1067);
         }},
        {"ABC text (Ctrl+A)",
         [this] { TypeAbc(QStringLiteral("X:1\nT:Tune\nM:3/4\nL:1/4\nK:G\nGAB|c2d|B3|\n")); },
         Named::kNone, {},
         [this] { TypeAbc(QStringLiteral("X:1\nT:No key\nM:4/4\nL:1/4\nCDEF|\n")); }},
        {"a MIDI file dropped",
         [this, f] {
           TakeTheProposedChannelWhenAsked();
           window_test::DropFile(dlg.get(), f / "amajor.mid");
           Pump();
         },
         Named::kBySource, f / "amajor.mwd",
         [this, f] {
           window_test::DropFile(dlg.get(), f / "bad.mid");
           Pump();
         }},
        {"a song file opened (開く)",
         [this, f] {
           NextDialogTakes(f / "b.mwd");
           PressButton(2);
         },
         Named::kOpened, f / "b.mwd",
         [this, f] {
           NextDialogTakes(f / "bad.mwd");
           PressButton(2);
         }},
        {"a song file dropped",
         [this, f] {
           window_test::DropFile(dlg.get(), f / "b.mwd");
           Pump();
         },
         Named::kOpened, f / "b.mwd",
         [this, f] {
           window_test::DropFile(dlg.get(), f / "bad.mwd");
           Pump();
         }},
        {"a song of the archive", [this] { OpenFromArchive(0); }, Named::kOpened,
         ArchiveFolder() / "b.mwd", {}},
    };
  }

  plat::QtFileDialogs real;
  std::vector<uint8_t> fileA;
};

TEST_F(SongRuleTest, EveryRoadIsTakenBackWholeByOneUndoAndARefusedOneChangesNothing) {
  // The roads are listed once a window is there (the archive's folder is the window's).
  Start();
  const std::vector<Road> roads = Roads();
  CloseWindow();
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    StartHoldingA();
    if (HasFatalFailure()) return;

    if (road.refuse) {
      const Held before = Holding();
      road.refuse();
      Pump();
      EXPECT_FALSE(Sink().Texts().empty()) << "the refusal is said";
      const Held after = Holding();
      EXPECT_TRUE(after == before) << "a refused road changes nothing: song "
                                   << (after.song == before.song) << " undo "
                                   << (after.undo == before.undo) << " path " << after.path
                                   << " title " << after.title;
      Sink().Clear();
    }

    const Held before = Holding();
    const int tempo = dlg->tempoSpin->value();
    const int category = dlg->categoryList->currentIndex();
    const int slot = dlg->styleList->currentData().toInt();
    const std::vector<uint8_t> style = SerialiseStyleRecord(dlg->SelectedStyle());
    road.take();
    Pump();
    if (HasFatalFailure()) return;
    const std::vector<std::string> said = Boxes();
    ASSERT_TRUE(dlg->song->SerializeToVector() != before.song) << "the road changed the song";
    if (road.file.filename() == "b.mwd") {
      EXPECT_EQ(dlg->song->ExtraText(5), "b5") << "b.mwd brings its own texts";
      EXPECT_EQ(dlg->categoryList->currentIndex(), kBCategory) << "and its own style";
      EXPECT_EQ(dlg->styleList->currentData().toInt(), kBSlot);
    }

    // The name the road leaves.
    fs::path name = A();
    if (road.named == Named::kOpened || road.named == Named::kBySource) name = road.file;
    if (road.named == Named::kNone) name.clear();
    EXPECT_EQ(dlg->SongPath(), name);
    EXPECT_EQ(Title(), name.filename().string());

    // Ctrl+S writes the file the window opened or saved, unasked; another name asks.
    std::vector<std::string> boxes;
    const bool dialogAsked = CtrlSAsked(&boxes);
    switch (road.named) {
      case Named::kKept:
      case Named::kOpened: {
        EXPECT_FALSE(dialogAsked);
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : plat::Cp932ToUtf8(boxes[0]));
        const auto written = Load(name);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->bar_count, dlg->song->bar_count);
        EXPECT_EQ(written->cells[0].slot[0], dlg->song->cells[0].slot[0]);
        break;
      }
      case Named::kBySource:
        EXPECT_FALSE(dialogAsked);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind(kReplaceQuestion, 0), 0u) << plat::Cp932ToUtf8(boxes[0]);
        EXPECT_EQ(cantrel_test::ReadFileBytes(name), Users());
        break;
      case Named::kNone:
        EXPECT_TRUE(dialogAsked) << "the save dialog asks for a name";
        break;
    }

    // One Ctrl+Z: the song before the road, byte for byte, its style in the lists and the one
    // composing takes. A file Ctrl+S wrote stays the window's, and the next Ctrl+S writes it,
    // unasked; where it wrote nothing, the song's name before the road comes back with it, and
    // the next Ctrl+S writes a.mwd, unasked. Either way the file holds what a.mwd held before
    // the road, to the last byte: the extra texts too, which the undo image does not hold.
    const bool written = road.named == Named::kKept || road.named == Named::kOpened;
    const fs::path held = written ? name : A();
    QTest::keyClick(dlg.get(), Qt::Key_Z, Qt::ControlModifier);
    Pump();
    EXPECT_TRUE(dlg->song->SerializeToVector() == before.song) << "the song before the road";
    EXPECT_EQ(dlg->SongPath(), held);
    EXPECT_EQ(Title(), held.filename().string());
    EXPECT_EQ(dlg->song->beats_per_bar, 4);
    EXPECT_EQ(dlg->metreList->currentIndex(), 0);
    EXPECT_EQ(dlg->barCountSpin->value(), 8);
    EXPECT_EQ(dlg->tempoSpin->value(), tempo) << "a tempo the road set goes back with the song";
    EXPECT_EQ(dlg->categoryList->currentIndex(), category);
    EXPECT_EQ(dlg->styleList->currentData().toInt(), slot);
    EXPECT_TRUE(SerialiseStyleRecord(dlg->SelectedStyle()) == style) << "composing takes its style";
    EXPECT_FALSE(CtrlSAsked(&boxes));
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : plat::Cp932ToUtf8(boxes[0]));
    const auto again = Load(held);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->SerializeToVector() == before.song) << "the song before the road, saved";
    EXPECT_EQ(again->ExtraText(8), "a8");
    EXPECT_TRUE(cantrel_test::ReadFileBytes(held) == fileA) << "the file a.mwd was before the road";
    (void)said;
    CloseWindow();
  }
}

// A song named on the command line is a road like a file dropped: the song the window held
// before comes back, with its name, its extra texts and its style, by one Ctrl+Z.
TEST_F(SongRuleTest, ASongOfTheCommandLineIsTakenBackByOneUndo) {
  StartHoldingA();
  const fs::path b = Files() / "b.mwd";
  const int category = dlg->categoryList->currentIndex();
  CloseWindow();
  dlg = std::make_unique<CBrevantDlg>("\"" + b.string() + "\"");
  dlg->show();
  window_test::PumpUntil([&] { return dlg->isReady == 1 && Title() == "b.mwd"; });
  ASSERT_EQ(Title(), "b.mwd");
  EXPECT_EQ(dlg->song->cells[0].slot[0], 72);
  EXPECT_EQ(dlg->song->ExtraText(5), "b5");
  EXPECT_EQ(dlg->categoryList->currentIndex(), kBCategory);
  QTest::keyClick(dlg.get(), Qt::Key_Z, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(dlg->song->cells[0].slot[0], 60);
  EXPECT_EQ(dlg->song->bar_count, 8);
  EXPECT_EQ(Title(), "a.mwd");
  EXPECT_EQ(dlg->SongPath(), A());
  EXPECT_EQ(dlg->song->ExtraText(5), "a5");
  EXPECT_EQ(dlg->categoryList->currentIndex(), category);
}

// An imported song kept at the exit under its source's name, and a file of that name the user
// made before the next start: the start shows the name, and Ctrl+S asks before it replaces the
// user's file (Cancel keeps it).
TEST_F(SongRuleTest, AnImportedNameKeptAtTheExitAsksBeforeItReplacesAFileOfTheUsers) {
  StartHoldingA();
  if (HasFatalFailure()) return;
  const fs::path named = Files() / "amajor.mwd";
  fs::remove(named);
  TakeTheProposedChannelWhenAsked();
  NextDialogTakes(Files() / "amajor.mid");
  ExternalMenu(1067);
  ASSERT_EQ(Title(), "amajor.mwd");
  const int first = dlg->song->cells[0].slot[0];
  CloseWindow();
  cantrel_test::WriteFileBytes(named, Users());

  Start();
  real.SetParent(dlg.get());
  plat::InstallFileDialogs(&real);
  EXPECT_EQ(dlg->song->cells[0].slot[0], first) << "the imported song was kept";
  EXPECT_EQ(Title(), "amajor.mwd");
  EXPECT_EQ(dlg->SongPath(), named);
  std::vector<std::string> boxes;
  EXPECT_FALSE(CtrlSAsked(&boxes));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(kReplaceQuestion, 0), 0u) << plat::Cp932ToUtf8(boxes[0]);
  EXPECT_EQ(cantrel_test::ReadFileBytes(named), Users());
  EXPECT_EQ(Title(), "amajor.mwd");
}

}  // namespace
