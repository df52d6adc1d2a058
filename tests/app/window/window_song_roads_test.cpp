// Roads where a file or a folder lets the user down: a song that does not open keeps the name of
// the song that stays, a user data folder that takes no files is said at start, a song brought
// in with another key takes the chord panel and the import tool's rows along, and the archive
// without a web library says nothing of the internet.
#include "dialogs/archive_dialog.h"
#include "dialogs/chord_panel.h"
#include "dialogs/import_dialogs.h"
#include "dialogs/import_tool_dialog.h"
#include "draw/chord_table_picture.h"
#include "draw/staff_picture.h"
#include "platform/core/encoding.h"
#include "platform/core/folders.h"
#include "platform/qt/qt_text.h"
#include "tests/app/window/silent_window_fixture.h"
#include "tests/app/window/window_fixture.h"
#include "tests/dialogs/song_info/dialog_test_util.h"
#include "tests/song/archive/archive_files.h"
#include "tests/song/midi_import/import_util.h"
#include "tests/support/unreadable_file.h"
#include "util/gne_error.h"
#include "util/music_names.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;

// Eight bars of A major: a melody of broken chords (A, D, E, A) on channel 1 over held chords
// on channel 2.
fs::path WriteAMajorFile(const fs::path& path) {
  using namespace import_test;
  constexpr int kDivision = 96;
  static const int kMelody[4][4] = {{69, 73, 76, 81}, {74, 78, 81, 78}, {76, 80, 83, 80},
                                    {81, 76, 73, 69}};
  static const int kChords[4][3] = {{57, 61, 64}, {50, 54, 57}, {52, 56, 59}, {57, 61, 64}};
  std::vector<Ev> melody, chords;
  Program(melody, 0, 0);
  Program(chords, 1, 0);
  TimeSignature(melody, 4, 2);
  for (int bar = 0; bar < 8; ++bar) {
    const int64_t start = int64_t{bar} * 4 * kDivision;
    for (int b = 0; b < 4; ++b) {
      Note(melody, start + b * kDivision, 0, kMelody[bar % 4][b], kDivision - 8);
    }
    for (int pitch : kChords[bar % 4]) Note(chords, start, 1, pitch, 4 * kDivision - 8, 70);
  }
  Write(path, Smf({melody, chords}, kDivision));
  return path;
}

class SongRoadsTest : public WindowTest {
 protected:
  // A toolbar button pressed and let go with the mouse.
  void Press(int code) {
    PressSkin(dlg->toolbarControls[code]);
    Pump();
  }
  void Drop(const fs::path& path) {
    window_test::DropFile(dlg.get(), path);
    Pump();
  }
  std::string Title() const { return plat::FromQString(dlg->windowTitle()); }
  // The file the save-as dialog proposes (the dialog is cancelled).
  fs::path ProposedSaveFile() {
    dialogs.QueueFileCancel();
    Press(3);
    const auto requests = dialogs.FileRequests();
    return requests.empty() ? fs::path() : requests.back().initial_file;
  }
  // The first chord name of each column of the chord panel's table row.
  static std::string TableName(int row, int column) {
    const std::string text = CChordTablePicture::CellText(0, row, column);
    return text.substr(0, text.find('\n'));
  }
  std::string Advice() const { return plat::FromQString(g_chordPanel->adviceBox->toPlainText()); }
};

TEST_F(SongRoadsTest, ASongThatDoesNotOpenKeepsTheNameOfTheSongThatStays) {
  Start();
  const fs::path dir = cantrel_test::TempDir();
  CSongData good;
  good.Reset(6, 4, 0, 1);
  good.cells[0].slot[0] = 72;
  const fs::path goodPath = dir / "good.mwd";
  ASSERT_TRUE(good.SaveAs(4, 0, &goodPath, 1));
  dialogs.QueueFile(goodPath);
  Press(2);
  ASSERT_EQ(dlg->SongPath(), goodPath);
  ASSERT_EQ(Title(), "good.mwd");
  ASSERT_EQ(dlg->song->cells[0].slot[0], 72);

  // A whole song image whose shape says 0 beats a bar.
  std::vector<uint8_t> noBeats = good.SerializeToVector();
  noBeats[90436] = 0;
  noBeats[90437] = 0;
  struct Case {
    const char* what;
    std::function<fs::path()> make;
    bool unreadable;  // read while file permissions bind the window
    std::function<std::vector<std::string>(const fs::path&)> boxes;
  };
  const Case cases[] = {
      {"no beats in a bar",
       [&] {
         cantrel_test::WriteFileBytes(dir / "damaged.mwd", noBeats);
         return dir / "damaged.mwd";
       },
       false, [](const fs::path&) { return std::vector<std::string>{"[0]", "time sign 0"}; }},
      {"too short for any layout",
       [&] {
         cantrel_test::WriteFileBytes(dir / "short.mwd", std::vector<uint8_t>(1000, 7));
         return dir / "short.mwd";
       },
       false,
       [](const fs::path&) { return std::vector<std::string>{CSongData::ErrorText(4)}; }},
      {"too large",
       [&] {
         cantrel_test::WriteFileBytes(dir / "large.mwd", std::vector<uint8_t>(151917, 0));
         return dir / "large.mwd";
       },
       false,
       [](const fs::path& p) {
         return std::vector<std::string>{CSongData::ErrorText(CSongData::kFileTooLarge) + "\n" +
                                         plat::Utf8ToCp932(p.string())};
       }},
      {"not to be read",
       [&] { return cantrel_test::UnreadableFile(dir / "locked.mwd"); }, true,
       [](const fs::path& p) {
         return std::vector<std::string>{
             GneFormatError(kGneFileOpenFailed, plat::Utf8ToCp932(p.string()).c_str())};
       }},
  };
  const std::vector<uint8_t> image = dlg->song->SerializeToVector();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path bad = c.make();
    Sink().Clear();
    dialogs.QueueFile(bad);
    if (c.unreadable) {
      const cantrel_test::PermissionsBindThisThread permissions;
      ASSERT_TRUE(permissions.Bound());
      Press(2);
    } else {
      Press(2);
    }
    EXPECT_EQ(Sink().Texts(), c.boxes(bad));
    EXPECT_EQ(dlg->song->SerializeToVector(), image) << "the good song stays";
    EXPECT_EQ(dlg->SongPath(), goodPath);
    EXPECT_EQ(Title(), "good.mwd");
    EXPECT_EQ(ProposedSaveFile(), goodPath) << "a save would not go over the file that failed";
  }
  // A file that is not there at all is said to be missing.
  Sink().Clear();
  dialogs.QueueFile(dir / "gone.mwd");
  Press(2);
  EXPECT_EQ(Sink().Texts(), std::vector<std::string>{GneFormatError(
                                kGneFileNotFound, plat::Utf8ToCp932((dir / "gone.mwd").string()).c_str())});
  EXPECT_EQ(Title(), "good.mwd");

  // The archive's road: a song listed there and damaged before it is chosen keeps the name in
  // the window and in the settings.
  const fs::path listed = dlg->userDataFolder / "Archive" / "listed.mwd";
  archive_test::SaveSong(listed, {"一覧", 500, 0, 0, 6, {60, 62, 64}});
  dlg->modalRunner = [&](CDialogSkeleton& d) {
    auto* a = qobject_cast<CArchiveDlg*>(&d);
    if (!a) return 0;
    a->Create();
    EXPECT_TRUE(window_test::PumpUntil([a] { return !a->Scanning(); })) << "the scan never ended";
    EXPECT_EQ(a->personalList->count(), 1);
    a->personalList->setCurrentRow(0);
    cantrel_test::WriteFileBytes(listed, noBeats);
    a->OnOK();
    return a->result();
  };
  Sink().Clear();
  Press(7);
  dlg->modalRunner = nullptr;
  EXPECT_EQ(Sink().Texts(), (std::vector<std::string>{"[0]", "time sign 0"}));
  EXPECT_EQ(dlg->SongPath(), goodPath);
  EXPECT_EQ(Title(), "good.mwd");
  EXPECT_EQ(dlg->song->SerializeToVector(), image);
}

TEST_F(SongRoadsTest, AnImportedKeyTakesTheChordPanelItsAdviceAndTheImportRowsAlong) {
  Start();
  dlg->config.adviceShown = 1;
  NewSong(8, 4);
  const int e = CSongData::KeyIndexFromName("E");
  const int a = CSongData::KeyIndexFromName("A");
  window_test::ChooseInList(dlg->keyList, e);
  // The chord cursor on the first beat shows the panel with its advice, in E.
  QTest::mouseClick(dlg->chordCellControls[0], Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
  Pump();
  ASSERT_TRUE(g_chordPanel->isVisible());
  ASSERT_EQ(TableName(0, 0), "E");
  ASSERT_NE(Advice().find("[E]のキー"), std::string::npos) << Advice();

  struct Road {
    const char* what;
    std::function<void()> bringIn;
  };
  const fs::path midi = WriteAMajorFile(cantrel_test::TempDir() / "a_major.mid");
  const Road roads[] = {
      {"a MIDI file dropped",
       [&] {
         bool asked = false;
         WhenModal<CMelodyChannelDlg>([](CMelodyChannelDlg* d) { d->OnButton(0); }, &asked);
         Drop(midi);
         EXPECT_TRUE(asked);
       }},
      {"ABC text",
       [&] {
         bool opened = false;
         WhenModal<CAbcNotationDlg>(
             [](CAbcNotationDlg* d) {
               d->textBox->setPlainText(
                   QStringLiteral("X:1\nT:Tune\nM:4/4\nL:1/4\nK:A\nAce2|dfa2|egb2|aec2|"));
               d->submit->click();
             },
             &opened);
         QTest::keyClick(dlg->keyList, Qt::Key_A, Qt::ControlModifier);
         Pump();
         EXPECT_TRUE(opened);
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    window_test::ChooseInList(dlg->keyList, e);
    Pump();
    ASSERT_EQ(TableName(0, 0), "E");
    road.bringIn();
    Pump();
    ASSERT_EQ(dlg->song->key_index, a);
    EXPECT_EQ(dlg->keyList->currentIndex(), a);
    EXPECT_EQ(dlg->chordFields.keyRow, a);
    EXPECT_EQ(g_chordPanel->keyList->currentIndex(), a);
    // The table holds A major's chords, and the advice reads in A.
    EXPECT_EQ(TableName(0, 0), "A");
    EXPECT_EQ(TableName(0, 1), "Bm");
    EXPECT_EQ(TableName(0, 6), "G#dim");
    // (The chord chosen before the song came in, E's tonic once E was chosen for the new song,
    // may still be named as the panel's selection; the key is A's.)
    EXPECT_NE(Advice().find("[A]のキー"), std::string::npos) << Advice();
    EXPECT_EQ(Advice().find("[E]のキー"), std::string::npos) << Advice();
  }

  // The import tool reads the file in the song's key: F# and C# are sharps on its rows and
  // under its header's key signature, as on the page.
  CImportToolDlg* tool = dlg->importTool;
  dlg->ShowImportTool();
  dialogs.QueueFile(midi);
  PressSkin(tool->buttonHosts[1]);
  ASSERT_TRUE(window_test::PumpUntil([tool] { return !tool->Parsing() && tool->isEnabled(); }))
      << "the file was never read";
  const int first = tool->FirstRow();
  auto expectKey = [&](int key) {
    for (int row = first; row <= first + CImportToolDlg::kRowCount; ++row) {
      EXPECT_EQ(g_scorePicture->Spelling(row), g_scorePicture->Spelling(0)) << row;
    }
    EXPECT_EQ(g_scorePicture->Spelling(first),
              ChooseSignatureSpelling(KeySignatureTable[key].accidentals,
                                      KeySignatureTable[key].tonic, KeySignatureTable[key].mode));
  };
  expectKey(a);
  EXPECT_EQ(g_scorePicture->Spelling(first), 2) << "sharps";
  // A key chosen in the list takes the rows along: B flat major spells flats.
  const int bFlat = CSongData::KeyIndexFromName("Bb");
  window_test::ChooseInList(dlg->keyList, bFlat);
  Pump();
  expectKey(bFlat);
  EXPECT_EQ(g_scorePicture->Spelling(first), 1) << "flats";
}

TEST_F(SongRoadsTest, TheArchiveWithoutAWebLibrarySaysNothingOfTheInternet) {
  Start();
  archive_test::SaveSong(dlg->userDataFolder / "Archive" / "c.mwd", {"ハ長調", 500, 0, 0, 6, {60, 62, 64}});
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    Sink().Clear();
    bool shown = false;
    int webRows = -1;
    dlg->modalRunner = [&](CDialogSkeleton& d) {
      auto* archive = qobject_cast<CArchiveDlg*>(&d);
      if (!archive) return 0;
      archive->Create();
      shown = true;
      // The dialog lists its songs; a web library that fetched anything would still be at it
      // or have said so, and the cancel below would be refused with a box.
      window_test::PumpUntil([archive] { return !archive->Scanning(); }, 30000);
      auto* list = archive->findChild<QListWidget*>(QStringLiteral("1063"));
      webRows = list ? list->count() : -1;
      archive->OnCancel();
      return archive->result();
    };
    Press(7);
    dlg->modalRunner = nullptr;
    EXPECT_TRUE(shown);
    EXPECT_EQ(webRows, 0);
    EXPECT_TRUE(Sink().Texts().empty()) << plat::Cp932ToUtf8(Sink().Texts()[0]);
  }
}

// ------------------------------------------------------------------------------ the start

class DataFolderTest : public SilentWindowTest {};

TEST_F(DataFolderTest, AFolderThatTakesNoFilesIsSaidOnceAtStart) {
  const std::string warning = "ユーザーデータのフォルダに書き込めません。";
  struct Case {
    const char* what;
    std::function<fs::path()> folder;  // made ready for the start
    int warnings;
  };
  const fs::path dir = cantrel_test::TempDir();
  const Case cases[] = {
      {"writable", [&] { return dir / "open"; }, 0},
      {"read-only",
       [&] {
         fs::create_directories(dir / "read_only");
         fs::permissions(dir / "read_only", fs::perms::owner_read | fs::perms::owner_exec);
         return dir / "read_only";
       },
       1},
      {"not there, in a read-only folder",
       [&] {
         fs::create_directories(dir / "shut");
         fs::permissions(dir / "shut", fs::perms::owner_read | fs::perms::owner_exec);
         return dir / "shut" / "cantrel";
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = c.folder();
    plat::SetUserDataFolder(folder);
    Sink().Clear();
    {
      const cantrel_test::PermissionsBindThisThread permissions;
      ASSERT_TRUE(permissions.Bound());
      Start();
      // A few rounds of the window's life: the warning is not repeated.
      window_test::PumpUntil([] { return false; }, 200);
      std::vector<std::string> warnings;
      for (const std::string& t : Sink().Texts()) {
        if (t.rfind(warning, 0) == 0) warnings.push_back(t);
      }
      ASSERT_EQ(static_cast<int>(warnings.size()), c.warnings);
      if (c.warnings == 1) {
        // The folder is named, with the reason on a line of its own.
        EXPECT_NE(warnings[0].find("[" + plat::Utf8ToCp932(folder.string()) + "]"),
                  std::string::npos)
            << warnings[0];
        EXPECT_NE(warnings[0].find("設定と作業中の曲は終了時に保存されません。"), std::string::npos);
      }
      EXPECT_EQ(Sink().Texts().size(), static_cast<size_t>(c.warnings)) << "no other box at start";
      // The exit still tries, and says what it could not write.
      Sink().Clear();
      dlg.reset();
      EXPECT_EQ(Sink().Texts().size(), static_cast<size_t>(c.warnings == 1 ? 2 : 0));
    }
    delete g_auditionDevice;
    g_auditionDevice = nullptr;
    ResetMainGlobals();
    if (c.warnings == 0) {
      EXPECT_TRUE(fs::exists(folder / "data_kv.dat"));
    }
  }
}

}  // namespace
