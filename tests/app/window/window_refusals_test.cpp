// Files and places the window cannot use, met on the external menu's roads: a file far larger than
// any tune is refused by the import and the song stays; an export to a place that takes no file
// says why in the same words for a MIDI, a WAV and an MP3 file, and leaves the title as it was.
#include "dialogs/print_menus.h"
#include "draw/offscreen_control.h"
#include "platform/core/audio_render.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/qt/qt_text.h"
#include "tests/app/window/window_fixture.h"
#include "tests/dialogs/song_info/dialog_test_util.h"
#include "util/gne_error.h"

#include <sys/mount.h>

#include <cerrno>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;

// A small file system mounted at a folder of the test for the time of its life: read-only, or
// writable and filled to its last byte. Mounting needs root's CAP_SYS_ADMIN; Mounted() is false
// without it.
class SmallMount {
 public:
  enum Kind { kReadOnly, kFull };
  SmallMount(const fs::path& dir, Kind kind) : dir_(dir) {
    fs::create_directories(dir);
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", kind == kReadOnly ? MS_RDONLY : 0,
                       "size=16k") == 0;
    if (!mounted_ || kind != kFull) return;
    std::ofstream fill(dir / "fill", std::ios::binary);
    const std::string block(4096, '\0');
    for (int i = 0; i < 64 && fill.write(block.data(), block.size()).flush(); ++i) {
    }
  }
  ~SmallMount() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallMount(const SmallMount&) = delete;
  SmallMount& operator=(const SmallMount&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().filename().string());
  return names;
}

class WindowRefusalsTest : public WindowTest {
 protected:
  std::string Title() const { return plat::FromQString(dlg->windowTitle()); }
  // A button of the external menu pressed with the mouse once the menu shows, from the window's
  // own button.
  void FromExternalMenu(const char* host) {
    window_test::WhenShown<CMidiDlg>([host](CMidiDlg* m) {
      PressSkin(m->findChild<COffScreenControl*>(QString::fromLatin1(host)));
    });
    PressSkin(dlg->toolbarControls[4]);
    Pump();
  }
  // The export of the menu to the file the save dialog is given, with the dialog's filter for
  // its kind (1 MIDI, 2 WAV, 3 MP3); waits for the worker's completion.
  void Export(const fs::path& out, int filter) {
    dialogs.QueueFile(out, filter);
    FromExternalMenu("1015");
    window_test::PumpUntil([&] { return dlg->isEnabled() && !ComposeWorkerRunning(); }, 120000);
  }
};

TEST_F(WindowRefusalsTest, AnAbcFileFarLargerThanAnyTuneIsRefusedAndTheSongStays) {
  Start();
  NewSong(8, 4);
  dlg->song->cells[0].slot[0] = 72;
  const std::vector<uint8_t> before = dlg->song->SerializeToVector();
  const std::string title = Title();
  const fs::path songPath = dlg->SongPath();

  // A tune, then nothing for a tebibyte: a sparse file that takes no disk.
  const fs::path huge = cantrel_test::TempDir() / "huge.abc";
  const std::string tune = "X:1\nT:Huge\nM:4/4\nL:1/4\nK:C\nCDEF|GABc|]\n";
  { std::ofstream(huge, std::ios::binary) << tune; }
  fs::resize_file(huge, uint64_t{1} << 40);
  dialogs.QueueFile(huge, 2);
  FromExternalMenu("1067");
  EXPECT_EQ(Sink().Texts(), std::vector<std::string>{GneFormatError(
                                kGneDataTooLarge, plat::Utf8ToCp932(huge.string()).c_str())});
  EXPECT_EQ(dlg->song->SerializeToVector(), before);
  EXPECT_EQ(Title(), title);
  EXPECT_EQ(dlg->SongPath(), songPath);
  EXPECT_TRUE(dlg->isEnabled());

  // The same tune at its own size comes in by the same road.
  fs::resize_file(huge, tune.size());
  Sink().Clear();
  dialogs.QueueFile(huge, 2);
  FromExternalMenu("1067");
  EXPECT_EQ(Sink().Texts(), std::vector<std::string>{});
  EXPECT_EQ(dlg->song->bar_count, 2);
  EXPECT_EQ(dlg->song->cells[0].slot[0], 60);
}

TEST_F(WindowRefusalsTest, AnExportToAPlaceThatTakesNoFileSaysWhyAndKeepsTheTitle) {
  CANTREL_NEED(plat::CanRenderMidi(), "a General MIDI soundfont");
  CANTREL_NEED_TOOL("lame");
  Start();
  const fs::path dir = cantrel_test::TempDir() / "places";
  fs::create_directories(dir);
  // A song of two bars, saved under a name of its own: the title names it.
  NewSong(2, 4);
  dlg->song->cells[0].slot[0] = 72;
  dialogs.QueueFile(dir / "mine.mwd");
  PressSkin(dlg->toolbarControls[3]);
  Pump();
  dlg->config.leadInBars = 0;
  const std::string title = Title();
  ASSERT_EQ(title, "mine.mwd");

  const SmallMount full(dir / "full", SmallMount::kFull);
  const SmallMount readOnly(dir / "read_only", SmallMount::kReadOnly);
  struct Place {
    const char* what;
    fs::path folder;
    bool available;
    int error;
  } places[] = {
      {"a folder that is not there", dir / "gone", true, ENOENT},
      {"a full disk", dir / "full", full.Mounted(), ENOSPC},
      {"a read-only place", dir / "read_only", readOnly.Mounted(), EROFS},
  };
  struct Kind {
    const char* name;
    int filter;
  } kinds[] = {{"song.mid", 1}, {"song.wav", 2}, {"song.mp3", 3}};
  std::vector<std::string> unavailable;
  for (const Place& place : places) {
    if (!place.available) {
      unavailable.push_back(place.what);
      continue;
    }
    const std::set<std::string> there = Names(place.folder);
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(place.what) + ", " + kind.name);
      Sink().Clear();
      Export(place.folder / kind.name, kind.filter);
      ASSERT_FALSE(ComposeWorkerRunning()) << "the completion never came";
      EXPECT_FALSE(dlg->lastComposeWritten);
      // One box, in the words a MIDI export has always used.
      const std::vector<std::string> texts = Sink().Texts();
      EXPECT_EQ(texts, std::vector<std::string>{plat::WriteFailureText(
                           std::error_code(place.error, std::generic_category()))})
          << (texts.empty() ? std::string() : plat::Cp932ToUtf8(texts[0]));
      EXPECT_EQ(Title(), title);
      EXPECT_EQ(Names(place.folder), there);
      EXPECT_EQ(Names(plat::TempFolder()), std::set<std::string>{});
    }
  }

  // An MP3 that is written names the window.
  Sink().Clear();
  fs::create_directories(dir / "open");
  Export(dir / "open" / "song.mp3", 3);
  EXPECT_TRUE(dlg->lastComposeWritten);
  EXPECT_EQ(Sink().Texts(), std::vector<std::string>{});
  EXPECT_EQ(Names(dir / "open"), std::set<std::string>{"song.mp3"});
  EXPECT_EQ(Title(), "song.mp3");
  if (!unavailable.empty())
    GTEST_SKIP() << "no small file system could be mounted here (root with CAP_SYS_ADMIN is "
                    "needed), so these were not tried: "
                 << ::testing::PrintToString(unavailable);
}

}  // namespace
