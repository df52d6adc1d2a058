// The real program killed (SIGKILL, as kill -9 or a power loss ends it) just before each write
// that puts a file in place in the user data folder, while it opens a song named on its command
// line and while it exits: each start after that shows the song with its own name or unnamed,
// never a name beside another song, and Ctrl+S replaces no file unasked.
#include "tests/app/window/window_fixture.h"
#include "tests/dialogs/song_info/dialog_test_util.h"

#include "platform/core/folders.h"
#include "platform/qt/qt_text.h"

#include <QTest>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;

constexpr const char* kKept[] = {"setup_kv.ini", "data_kv.dat", "registry.txt"};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KillAtWriteTest : public WindowTest {
 protected:
  // The program and this test share the user data folder: the program's, under XDG_DATA_HOME.
  void SetUp() override {
    plat::SetUserDataFolder(Xdg() / "cantrel");
    WindowTest::SetUp();
  }
  fs::path Xdg() const { return cantrel_test::TempDir() / "xdg"; }
  fs::path Folder() const { return plat::UserDataFolder(); }
  fs::path Dir() const { return cantrel_test::TempDir(); }

  std::map<std::string, std::vector<uint8_t>> Capture() const {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const char* name : kKept) {
      if (fs::exists(Folder() / name)) files[name] = cantrel_test::ReadFileBytes(Folder() / name);
    }
    return files;
  }
  void Restore(const std::map<std::string, std::vector<uint8_t>>& files) const {
    for (const char* name : kKept) {
      std::error_code error;
      fs::remove(Folder() / name, error);
      const auto found = files.find(name);
      if (found != files.end()) cantrel_test::WriteFileBytes(Folder() / name, found->second);
    }
  }

  // Starts the program with the song on its command line, ends it with SIGTERM (its exit) once
  // it has kept the song it opened, and, when `killAt` is not 0, kills it just before its write
  // numbered `killAt`. Answers the program's exit status; `writes` receives the writes it made.
  int RunProgram(int killAt, const fs::path& song, std::vector<std::string>* writes) {
    const fs::path program = fs::path(CANTREL_BINARY_DIR) / "app" / "cantrel";
    const fs::path script = Dir() / "run.sh";
    const fs::path log = Dir() / "writes.log";
    const fs::path status = Dir() / "status";
    const fs::path errors = Dir() / "program.log";
    std::error_code error;
    fs::remove(log, error);
    fs::remove(status, error);
    {
      std::ofstream out(script);
      out << "#!/bin/sh\n"
          << "export XDG_DATA_HOME='" << Xdg().string() << "' QT_QPA_PLATFORM=offscreen\n"
          << "export ASAN_OPTIONS=detect_leaks=0 CANTREL_KILL_FOLDER='" << Folder().string()
          << "/' CANTREL_RENAME_LOG='" << log.string() << "' CANTREL_KILL_AT_RENAME=" << killAt
          << "\n"
          // A program built with the address sanitizer has its runtime loaded first.
          << "asan=$(ldd '" << program.string() << "' | awk '/libasan/ {print $3}')\n"
          << "export LD_PRELOAD=\"${asan:+$asan }" << CANTREL_KILL_LIBRARY << "\"\n"
          << "'" << program.string() << "' '" << song.string() << "' 2>>'" << errors.string()
          << "' &\n"
          << "pid=$!\n"
          // The song opened from the command line is kept once the settings are written.
          << "i=0; while [ $i -lt 3000 ]; do\n"
          << "  grep -q 'setup_kv.ini' '" << log.string() << "' 2>/dev/null && break\n"
          << "  kill -0 $pid 2>/dev/null || break\n"
          << "  sleep 0.1; i=$((i+1))\n"
          << "done\n"
          << "kill -TERM $pid 2>/dev/null\n"
          << "wait $pid; echo $? > '" << status.string() << "'\n";
    }
    const std::string command = "timeout 600 sh '" + script.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadText(errors);
    writes->clear();
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) writes->push_back(line);
    return std::atoi(ReadText(status).c_str());
  }

  static int FirstNote(const CSongData& song) { return song.cells[0].slot[0]; }
};

TEST_F(KillAtWriteTest, AnEndAtEveryWriteOfAnOpenAndOfTheExitNeverPairsANameWithAnotherSong) {
  ASSERT_TRUE(fs::exists(CANTREL_KILL_LIBRARY));
  // A session before: a.mwd (first note 60) saved, the program ended with its exit.
  const fs::path a = Dir() / "a.mwd", b = Dir() / "b.mwd";
  {
    CSongData song;
    song.Reset(6, 4, 0, 1);
    song.cells[0].slot[0] = 72;
    fs::path path = b;
    ASSERT_TRUE(song.SaveAs(4, 0, &path, 1));
  }
  Start();
  NewSong(8, 4);
  for (int c = 0; c < 64; ++c) dlg->song->cells[c].slot[0] = 60 + c % 12;
  dialogs.QueueFile(a);
  PressSkin(dlg->toolbarControls[3]);
  Pump();
  ASSERT_EQ(plat::FromQString(dlg->windowTitle()), "a.mwd");
  dlg.reset();
  const auto before = Capture();
  const std::map<fs::path, std::vector<uint8_t>> songs = {{a, cantrel_test::ReadFileBytes(a)},
                                                          {b, cantrel_test::ReadFileBytes(b)}};

  // A run to its end numbers the writes: those of the open, then those of the exit.
  std::vector<std::string> writes;
  ASSERT_EQ(RunProgram(0, b, &writes), 0);
  ASSERT_GE(writes.size(), 4u);
  const size_t count = writes.size();

  for (size_t n = 1; n <= count; ++n) {
    SCOPED_TRACE("killed before " + writes[n - 1]);
    Restore(before);
    std::vector<std::string> made;
    EXPECT_EQ(RunProgram(static_cast<int>(n), b, &made), 128 + SIGKILL);
    EXPECT_EQ(made.size(), n);

    Start();
    const std::string title = plat::FromQString(dlg->windowTitle());
    const int note = FirstNote(*dlg->song);
    EXPECT_TRUE(title.empty() || (title == "a.mwd" && note == 60) || (title == "b.mwd" && note == 72))
        << "the name " << title << " beside a song starting with " << note;
    // Ctrl+S with every question answered Cancel: only the file of the song shown is written.
    plat::InstallFileDialogs(&dialogs);
    dialogs.QueueFileCancel();
    Sink().Clear();
    for (int k = 0; k < 4; ++k) Sink().QueueAnswer(plat::kIdCancel);
    QTest::keyClick(dlg.get(), Qt::Key_S, Qt::ControlModifier);
    Pump();
    for (const auto& [path, bytes] : songs) {
      if (cantrel_test::ReadFileBytes(path) == bytes) continue;
      EXPECT_EQ(title, path.filename().string()) << path << " was replaced";
      cantrel_test::WriteFileBytes(path, bytes);
    }
    dlg.reset();
    delete g_auditionDevice;
    g_auditionDevice = nullptr;
    ResetMainGlobals();
  }
}

}  // namespace
