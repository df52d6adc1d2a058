// The song's file and the working song stay paired: after the program ends without its exit
// steps (as under kill -9), a new start names only the file its song came from, so that Ctrl+S
// writes no other song over it. An import that is refused changes nothing, one that is taken
// shows the name Ctrl+S will write, and Ctrl+S asks before it replaces a file of the user's
// that the window neither opened nor saved.
#include "dialogs/archive_dialog.h"
#include "dialogs/import_dialogs.h"
#include "dialogs/print_menus.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "platform/qt/qt_text.h"
#include "tests/app/window/user_driver.h"
#include "tests/dialogs/song_info/dialog_test_util.h"
#include "tests/song/midi_import/import_util.h"

#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;

constexpr const char* kReplaceQuestion = "このファイルは既にあります。上書きしますか？";

class SongFileKeepingTest : public UserDrivenTest {
 protected:
  void Press(int code) { PressButton(code); }
  fs::path Folder() const { return dlg->userDataFolder; }
  fs::path ArchiveFolder() const { return Folder() / "Archive"; }

  // Eight bars of a melody whose notes tell the song apart (`base` and up).
  void Compose(int base) {
    NewSong(8, 4);
    for (int c = 0; c < 64; ++c) dlg->song->cells[c].slot[0] = base + c % 12;
    dlg->RefreshMelodyBox(1);
  }
  static int FirstNote(const CSongData& song) { return song.cells[0].slot[0]; }
  static std::unique_ptr<CSongData> Load(const fs::path& path) {
    int bars = 8, beats = 4, key = 0, metre = 1;
    bool ok = false;
    auto song = CSongData::LoadFromFile(path, &bars, &beats, &key, &metre, &ok);
    return ok ? std::move(song) : nullptr;
  }
  // The song file the settings on disk name.
  fs::path SettingsSongPath() const {
    const std::vector<uint8_t> block = cantrel_test::ReadFileBytes(Folder() / "setup_kv.ini");
    if (block.size() < 260) return {};
    const std::string field(reinterpret_cast<const char*>(block.data()),
                            strnlen(reinterpret_cast<const char*>(block.data()), 260));
    return fs::path(plat::Cp932ToUtf8(field));
  }

  // The program ends without its exit steps: the files stay as they were while it ran, and a
  // new start reads them.
  void EndWithoutExitAndStartAgain() {
    const fs::path folder = Folder();
    struct Kept {
      fs::path path;
      bool there;
      std::vector<uint8_t> bytes;
    };
    std::vector<Kept> kept;
    for (const char* name : {"setup_kv.ini", "data_kv.dat", "registry.txt"}) {
      const fs::path path = folder / name;
      kept.push_back({path, fs::exists(path), cantrel_test::ReadFileBytes(path)});
    }
    CloseWindow();  // its exit writes them: taken back below, as a crash never wrote them
    for (const Kept& k : kept) {
      std::error_code error;
      fs::remove(k.path, error);
      if (k.there) cantrel_test::WriteFileBytes(k.path, k.bytes);
    }
    Start();
  }
};

TEST_F(SongFileKeepingTest, AfterAnArchiveOpenAndACrashCtrlSWritesTheSongTheFileHeld) {
  Start();
  fs::create_directories(ArchiveFolder());
  const fs::path a = ArchiveFolder() / "a.mwd";
  Compose(60);
  dialogs.QueueFile(a);
  Press(3);
  ASSERT_TRUE(fs::exists(a));
  ASSERT_EQ(Title(), "a.mwd");

  Sink().QueueAnswer(plat::kIdOk);
  Press(1);  // "新規"
  ASSERT_EQ(Title(), "");
  ASSERT_NE(FirstNote(*dlg->song), 60);

  OpenFromArchive(0);
  ASSERT_EQ(Title(), "a.mwd");
  ASSERT_EQ(FirstNote(*dlg->song), 60);
  EXPECT_EQ(SettingsSongPath(), a);

  EndWithoutExitAndStartAgain();
  EXPECT_EQ(Title(), "a.mwd");
  EXPECT_EQ(dlg->SongPath(), a);
  EXPECT_EQ(FirstNote(*dlg->song), 60) << "the window holds the song the settings name";
  EXPECT_EQ(dlg->song->bar_count, 8);

  Sink().Clear();
  CtrlS();
  EXPECT_EQ(Sink().Count(), 0u) << "the song is its own file's";
  const auto written = Load(a);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(FirstNote(*written), 60);
  EXPECT_EQ(written->cells[63].slot[0], 60 + 63 % 12);
}

// Every road that names the song's file or writes the working song while the program runs
// leaves on disk a name and a song that belong together.
TEST_F(SongFileKeepingTest, EveryRoadLeavesTheNameBesideItsSongForAStartAfterACrash) {
  const fs::path dir = cantrel_test::TempDir();
  const fs::path b = dir / "b.mwd";
  {
    CSongData song;
    song.Reset(6, 4, 0, 1);
    song.cells[0].slot[0] = 72;
    ASSERT_TRUE(song.SaveAs(4, 0, &b, 1));
  }
  struct Road {
    const char* what;
    std::function<void()> take;
    std::string title;  // after the start that follows the crash
    int firstNote;
    int beats;
  };
  const Road roads[] = {
      {"opened through the open dialog",
       [&] {
         dialogs.QueueFile(b);
         Press(2);
       },
       "b.mwd", 72, 4},
      {"dropped on the window",
       [&] {
         window_test::DropFile(dlg.get(), b);
         Pump();
       },
       "b.mwd", 72, 4},
      {"saved under a new name",
       [&] {
         dialogs.QueueFile(dir / "c.mwd");
         Press(3);
       },
       "c.mwd", 64, 4},
      {"saved with Ctrl+S after an edit",
       [&] {
         dialogs.QueueFile(b);
         Press(2);
         dlg->song->cells[0].slot[0] = 74;
         CtrlS();
       },
       "b.mwd", 74, 4},
      {"a song from the archive, then a new song whose metre changes",
       [&] {
         OpenFromArchive(0);
         ASSERT_EQ(Title(), "first.mwd");
         Sink().QueueAnswer(plat::kIdOk);
         Press(1);
         Sink().QueueAnswer(plat::kIdOk);      // the song is reset
         Sink().QueueAnswer(plat::kIdCancel);  // its title is not brought back
         window_test::ChooseInList(dlg->metreList, 1);
         Pump();
       },
       "", -1, 3},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    Start();
    // A song of its own file first, in the archive.
    fs::create_directories(ArchiveFolder());
    Compose(64);
    dialogs.QueueFile(ArchiveFolder() / "first.mwd");
    Press(3);
    ASSERT_EQ(Title(), "first.mwd");
    road.take();
    EndWithoutExitAndStartAgain();
    EXPECT_EQ(Title(), road.title);
    EXPECT_EQ(dlg->song->beats_per_bar, road.beats);
    if (road.firstNote >= 0) {
      EXPECT_EQ(FirstNote(*dlg->song), road.firstNote);
    } else {
      EXPECT_NE(FirstNote(*dlg->song), 64);
    }
    CloseWindow();
  }
}

TEST_F(SongFileKeepingTest, ImportsNameTheFileCtrlSWritesAndAFileOfTheUsersIsReplacedOnlyWhenSaid) {
  Start();
  const fs::path dir = cantrel_test::TempDir();
  const fs::path mine = dir / "mysong.mwd";
  Compose(60);
  dialogs.QueueFile(mine);
  Press(3);
  ASSERT_EQ(Title(), "mysong.mwd");

  // A tune without a key line is refused: nothing changes, its name included.
  const std::vector<uint8_t> users = {'m', 'i', 'n', 'e'};
  {
    std::ofstream(dir / "malformed.abc") << "X:1\nT:No key\nM:4/4\nL:1/4\nCDEF|\n";
    cantrel_test::WriteFileBytes(dir / "malformed.mwd", users);
  }
  dlg->song->TakeUndoSnapshot();
  dlg->song->cells[1].slot[0] = 50;
  const std::vector<uint8_t> image = dlg->song->SerializeToVector();
  Sink().Clear();
  ImportThroughTheMenu(dir / "malformed.abc");
  ASSERT_EQ(Sink().Count(), 1u);
  EXPECT_EQ(Sink().Texts()[0].rfind("KVDG00000006", 0), 0u) << plat::Cp932ToUtf8(Sink().Texts()[0]);
  EXPECT_EQ(dlg->song->SerializeToVector(), image);
  EXPECT_EQ(Title(), "mysong.mwd");
  EXPECT_EQ(dlg->SongPath(), mine);
  Press(5);  // the undo still takes back the edit before the import
  EXPECT_NE(dlg->song->cells[1].slot[0], 50);
  Sink().Clear();
  CtrlS();
  EXPECT_EQ(Sink().Count(), 0u);
  EXPECT_EQ(cantrel_test::ReadFileBytes(dir / "malformed.mwd"), users);
  EXPECT_EQ(FirstNote(*Load(mine)), 60);

  // A tune that is taken names its file in the title; a file of that name that the user keeps
  // is replaced only when the user says so.
  struct Road {
    const char* what;
    fs::path file;
    std::function<void()> bringIn;
  };
  const fs::path tune = dir / "tune.abc";
  std::ofstream(tune) << "X:1\nT:Tune\nM:4/4\nL:1/4\nK:A\nAce2|dfa2|egb2|aec2|\n";
  const fs::path midi = dir / "amajor.mid";
  {
    using namespace import_test;
    std::vector<Ev> melody;
    Program(melody, 0, 0);
    TimeSignature(melody, 4, 2);
    for (int n = 0; n < 16; ++n) Note(melody, n * 96, 0, 69 + n % 5, 88);
    Write(midi, Smf({melody}, 96));
  }
  const Road roads[] = {
      {"ABC through the menu", dir / "tune.mwd", [&] { ImportThroughTheMenu(tune); }},
      {"MIDI through the menu", dir / "amajor.mwd", [&] { ImportThroughTheMenu(midi); }},
      {"MIDI dropped",
       dir / "amajor.mwd",
       [&] {
         window_test::DropFile(dlg.get(), midi);
         Pump();
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    cantrel_test::WriteFileBytes(road.file, users);
    TakeTheProposedChannelWhenAsked();
    Sink().Clear();
    road.bringIn();
    Pump();
    EXPECT_EQ(Title(), road.file.filename().string());
    EXPECT_EQ(dlg->SongPath(), road.file);
    // Asked, and kept on Cancel; asked again, and replaced on OK; then the window's own.
    Sink().Clear();
    Sink().QueueAnswer(plat::kIdCancel);
    CtrlS();
    ASSERT_EQ(Sink().Count(), 1u);
    EXPECT_EQ(Sink().Texts()[0].rfind(kReplaceQuestion, 0), 0u) << plat::Cp932ToUtf8(Sink().Texts()[0]);
    EXPECT_NE(Sink().Texts()[0].find(plat::Utf8ToCp932(road.file.string())), std::string::npos);
    EXPECT_EQ(cantrel_test::ReadFileBytes(road.file), users);
    Sink().Clear();
    Sink().QueueAnswer(plat::kIdOk);
    CtrlS();
    EXPECT_EQ(Sink().Count(), 1u);
    EXPECT_EQ(plat::FileSize(road.file), static_cast<int64_t>(kSongImageSize));
    Sink().Clear();
    CtrlS();
    EXPECT_EQ(Sink().Count(), 0u) << "the window saved it";
  }

  // An imported song left unsaved at the exit does not take the name of a file of the user's
  // into the next start: Ctrl+S there asks for a name.
  const fs::path tuneFile = dir / "tune.mwd";
  cantrel_test::WriteFileBytes(tuneFile, users);
  ImportThroughTheMenu(tune);
  ASSERT_EQ(Title(), "tune.mwd");
  CloseWindow();
  Start();
  EXPECT_EQ(Title(), "");
  const size_t asked = dialogs.FileRequests().size();
  dialogs.QueueFileCancel();
  CtrlS();
  EXPECT_EQ(dialogs.FileRequests().size(), asked + 1) << "the save dialog";
  EXPECT_EQ(cantrel_test::ReadFileBytes(tuneFile), users);
}

}  // namespace
