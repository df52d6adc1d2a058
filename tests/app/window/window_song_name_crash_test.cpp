// The program ended at every write that the exit and the roads changing the song's name make
// (the files of the user data folder as they stand just before each rename, as a kill or a power
// loss leaves them): each start shows the song either with its own name or unnamed, never with
// the name of another song, and Ctrl+S never replaces a file unasked.
#include "tests/app/window/user_driver.h"

#include "platform/core/encoding.h"
#include "platform/core/folders.h"
#include "platform/core/files.h"

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;

// The files of the user data folder that a start reads.
constexpr const char* kKept[] = {"setup_kv.ini", "data_kv.dat", "registry.txt"};

struct FolderState {
  std::string before;  // the file whose rename was next
  std::map<std::string, std::vector<uint8_t>> files;  // absent files are not listed
};

class SongNameCrashTest : public UserDrivenTest {
 protected:
  void TearDown() override {
    plat::SetRenameWatcher({});
    UserDrivenTest::TearDown();
  }

  fs::path Folder() const { return plat::UserDataFolder(); }
  fs::path Files() const { return cantrel_test::TempDir() / "files"; }

  FolderState Capture(const std::string& before) const {
    FolderState state{before, {}};
    for (const char* name : kKept) {
      const fs::path path = Folder() / name;
      if (fs::exists(path)) state.files[name] = cantrel_test::ReadFileBytes(path);
    }
    return state;
  }
  void Restore(const FolderState& state) const {
    for (const char* name : kKept) {
      std::error_code error;
      fs::remove(Folder() / name, error);
      const auto found = state.files.find(name);
      if (found != state.files.end()) cantrel_test::WriteFileBytes(Folder() / name, found->second);
    }
  }

  // From now on, the folder as it stands before each rename of a file in it.
  void WatchWrites() {
    plat::SetRenameWatcher([this](const fs::path& path) {
      if (path.parent_path() == Folder()) states_.push_back(Capture(path.filename().string()));
    });
  }

  static int FirstNote(const CSongData& song) { return song.cells[0].slot[0]; }
  // The song the window holds now, with its name, as a pair the next start may show.
  void NoteThePair() { pairs_.insert({Title(), FirstNote(*dlg->song)}); }

  // Every state the writes went through: a start shows the song unnamed or with a name it was
  // given, and Ctrl+S writes no file unasked.
  void StartAtEveryWrite() {
    plat::SetRenameWatcher({});
    ASSERT_FALSE(states_.empty());
    std::map<fs::path, std::vector<uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(Files())) {
      files[entry.path()] = cantrel_test::ReadFileBytes(entry.path());
    }
    for (size_t i = 0; i < states_.size(); ++i) {
      SCOPED_TRACE("ended before write " + std::to_string(i + 1) + " of " +
                   std::to_string(states_.size()) + " (" + states_[i].before + ")");
      Restore(states_[i]);
      Start();
      const std::pair<std::string, int> shown{Title(), FirstNote(*dlg->song)};
      if (!shown.first.empty()) {
        EXPECT_EQ(pairs_.count(shown), 1u)
            << "the name " << shown.first << " beside a song starting with " << shown.second;
      }
      // Ctrl+S, every question answered Cancel and the save dialog cancelled: a file is written
      // only when it is the file of the song shown.
      plat::InstallFileDialogs(&dialogs);
      dialogs.QueueFileCancel();
      Sink().Clear();
      for (int k = 0; k < 4; ++k) Sink().QueueAnswer(plat::kIdCancel);
      const std::vector<uint8_t> song = dlg->song->SerializeToVector();
      CtrlS();
      for (const auto& [path, bytes] : files) {
        if (cantrel_test::ReadFileBytes(path) == bytes) continue;
        EXPECT_EQ(shown.first, path.filename().string()) << path << " was replaced";
        EXPECT_TRUE(Sink().Texts().empty()) << path << " was replaced after a question";
        cantrel_test::WriteFileBytes(path, bytes);
      }
      (void)song;
      CloseWindow();
    }
    states_.clear();
  }

  // Eight bars of a melody whose first note tells the song apart.
  void Compose(int base) {
    NewSong(8, 4);
    for (int c = 0; c < 64; ++c) dlg->song->cells[c].slot[0] = base + c % 12;
    dlg->RefreshMelodyBox(1);
  }

  std::vector<FolderState> states_;
  std::set<std::pair<std::string, int>> pairs_;
};

// Saved, started again, 新規, the exit: an end between the exit's writes never leaves a.mwd's
// name beside the new song.
TEST_F(SongNameCrashTest, ANewSongAtTheExitNeverTakesTheNameOfTheSongBefore) {
  fs::create_directories(Files());
  Start();
  WatchWrites();
  Compose(60);
  dialogs.QueueFile(Files() / "a.mwd");
  PressButton(3);
  ASSERT_EQ(Title(), "a.mwd");
  NoteThePair();
  CloseWindow();
  Start();
  ASSERT_EQ(Title(), "a.mwd");
  Sink().QueueAnswer(plat::kIdOk);
  PressButton(1);
  ASSERT_EQ(Title(), "");
  CloseWindow();
  StartAtEveryWrite();
}

// An import names the song after its file (a file of the user's is there), the metre is changed,
// which writes the working song and the settings while the program runs, then the program ends:
// at no write does the tune's name or a.mwd's stand beside another song.
TEST_F(SongNameCrashTest, AnImportThenAMetreChangeThenAnEnd) {
  fs::create_directories(Files());
  const fs::path tune = Files() / "tune.abc";
  std::ofstream(tune) << "X:1\nT:Tune\nM:4/4\nL:1/4\nK:A\nAce2|dfa2|egb2|aec2|\n";
  cantrel_test::WriteFileBytes(Files() / "tune.mwd", {'m', 'i', 'n', 'e'});
  Start();
  WatchWrites();
  Compose(60);
  dialogs.QueueFile(Files() / "a.mwd");
  PressButton(3);
  NoteThePair();
  ImportThroughTheMenu(tune);
  Pump();
  ASSERT_EQ(Title(), "tune.mwd");
  NoteThePair();
  Sink().QueueAnswer(plat::kIdOk);
  window_test::ChooseInList(dlg->metreList, 2);  // 6/8: the song is converted and kept
  Pump();
  ASSERT_EQ(dlg->song->beats_per_bar, 3);
  NoteThePair();
  CloseWindow();
  StartAtEveryWrite();
}

// A song opened, edited, the exit: the name of the file opened is kept only beside its song.
TEST_F(SongNameCrashTest, ASongOpenedFromTheCommandLineAndTheExit) {
  fs::create_directories(Files());
  {
    CSongData b;
    b.Reset(6, 4, 0, 1);
    b.cells[0].slot[0] = 72;
    fs::path path = Files() / "b.mwd";
    ASSERT_TRUE(b.SaveAs(4, 0, &path, 1));
  }
  Start();
  Compose(60);
  dialogs.QueueFile(Files() / "a.mwd");
  PressButton(3);
  NoteThePair();
  CloseWindow();
  WatchWrites();
  dlg = std::make_unique<CBrevantDlg>("\"" + (Files() / "b.mwd").string() + "\"");
  dlg->show();
  window_test::PumpUntil([&] { return dlg->isReady == 1 && Title() == "b.mwd"; });
  ASSERT_EQ(Title(), "b.mwd");
  NoteThePair();
  CloseWindow();
  StartAtEveryWrite();
}

}  // namespace
