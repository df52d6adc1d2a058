// The import and open roads of the window with files that give no song, and with real songs:
// every file of planetblupi-music-midi comes in with its melody when the Melody Channel dialog is
// accepted as it opens; a channel chosen without notes, and a MIDI or song file far larger than
// any song, are refused in one box that says why, and the song, its undo, its name and the title
// stay as they were.
#include "dialogs/import_dialogs.h"
#include "dialogs/print_menus.h"
#include "music/midi_loader.h"
#include "platform/core/encoding.h"
#include "platform/qt/qt_text.h"
#include "song/midi_import.h"
#include "tests/app/window/window_fixture.h"
#include "tests/dialogs/song_info/dialog_test_util.h"
#include "tests/song/midi_import/import_util.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;

const fs::path kBlupiFolder = "/usr/share/planetblupi/music";

// What the Melody Channel dialog showed when it came, and how many boxes had come before it (the
// reading's own); `stop` ends the watch for it.
struct ChannelAsk {
  bool asked = false;
  int openedOn = -1;
  size_t boxesBefore = 0;
  bool stop = false;
  // The boxes that came after the dialog.
  std::vector<std::string> BoxesAfter() const {
    const std::vector<std::string> all = cantrel_test::Sink().Texts();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(boxesBefore, all.size())), all.end()};
  }
};

class ImportRefusalsTest : public WindowTest {
 protected:
  void Press(int code) {
    PressSkin(dlg->toolbarControls[code]);
    Pump();
  }
  std::string Title() const { return plat::FromQString(dlg->windowTitle()); }
  // Until every modal dialog of the road has closed (the melody-channel dialog closes a moment
  // after its button).
  void UntilNoDialog() {
    window_test::PumpUntil([] { return QApplication::activeModalWidget() == nullptr; });
  }

  // The external menu's import ("外部/印刷", then "インポート") of the file, through the file dialog.
  void ImportThroughTheMenu(const fs::path& file) {
    dialogs.QueueFile(file);
    window_test::WhenShown<CMidiDlg>([](CMidiDlg* menu) {
      PressSkin(menu->findChild<COffScreenControl*>(QStringLiteral("1067")));
    });
    Press(4);
    UntilNoDialog();
  }
  void Drop(const fs::path& file) {
    window_test::DropFile(dlg.get(), file);
    Pump();
    UntilNoDialog();
  }

  // When the Melody Channel dialog shows: the row `row` chosen in its list as a user chooses it
  // (-1: the list left as it opened), then "読込" pressed.
  static std::shared_ptr<ChannelAsk> AnswerTheChannelDialog(int row) {
    auto ask = std::make_shared<ChannelAsk>();
    auto* timer = new QTimer;
    auto time = std::make_shared<cantrel_test::PollTime>();
    QObject::connect(timer, &QTimer::timeout, [timer, ask, time, row] {
      CMelodyChannelDlg* d = CMelodyChannelDlg::Instance();
      const bool shown = !ask->stop && d && d->isVisible();
      if (shown || ask->stop || time->Over()) {
        timer->stop();
        timer->deleteLater();
      }
      if (!shown) return;
      ask->asked = true;
      ask->openedOn = d->channelList->currentIndex();
      ask->boxesBefore = cantrel_test::Sink().Count();
      if (row >= 0) window_test::ChooseInList(d->channelList, row);
      PressSkin(d->hosts[0]);
    });
    timer->start(10);
    return ask;
  }

  // A song of the user's own, saved and named, with an edit after the undo's snapshot; gives
  // the song before the edit, which the undo button brings back.
  std::vector<uint8_t> OwnSongWithAnEdit(const fs::path& file) {
    NewSong(8, 4);
    for (int c = 0; c < 64; ++c) dlg->song->cells[c].slot[0] = 60 + c % 12;
    dialogs.QueueFile(file);
    Press(3);
    EXPECT_EQ(Title(), file.filename().string());
    const std::vector<uint8_t> before = dlg->song->SerializeToVector();
    Edit();
    return before;
  }
  void Edit() {
    dlg->song->TakeUndoSnapshot();
    dlg->song->cells[1].slot[0] = 50;
  }

  // The song, its undo, its name and the title, to be found unchanged after a refusal.
  struct Kept {
    std::vector<uint8_t> song, undo;
    fs::path path;
    std::string title;
  };
  Kept Keep() const {
    return {dlg->song->SerializeToVector(), dlg->song->UndoImage(), dlg->SongPath(), Title()};
  }
  // Checks that nothing changed; the undo button then takes back the edit made before the
  // refused file, as it would have without it.
  void ExpectKept(const Kept& k, const std::vector<uint8_t>& undone) {
    EXPECT_EQ(dlg->song->SerializeToVector(), k.song);
    EXPECT_EQ(dlg->song->UndoImage(), k.undo);
    EXPECT_EQ(dlg->SongPath(), k.path);
    EXPECT_EQ(Title(), k.title);
    Press(5);
    EXPECT_EQ(dlg->song->SerializeToVector(), undone);
  }
};

// Each real file comes in with melody notes when the dialog is accepted as it opens: the list
// opened on a channel the file plays notes on, and every note of the song is one of that
// channel's pitches (an octave away at most, the song's singing range).
TEST_F(ImportRefusalsTest, EveryRealFileGivesItsMelodyWhenTheDialogIsAcceptedAsItOpens) {
  CANTREL_NEED(fs::is_directory(kBlupiFolder), "planetblupi-music-midi");
  CANTREL_NEED_MIDO();
  Start();
  for (int n = 0; n <= 9; ++n) {
    const fs::path file = kBlupiFolder / ("music00" + std::to_string(n) + ".mid");
    SCOPED_TRACE(file.filename().string());
    ASSERT_TRUE(fs::exists(file));
    const std::map<int, std::set<int>> inFile = import_test::MidoPitchesByChannel(file);
    ASSERT_FALSE(inFile.empty());
    const std::shared_ptr<ChannelAsk> ask = AnswerTheChannelDialog(-1);
    Sink().Clear();
    ImportThroughTheMenu(file);
    ask->stop = true;
    ASSERT_TRUE(ask->asked);
    ASSERT_TRUE(inFile.count(ask->openedOn)) << "opened on channel " << ask->openedOn + 1;
    import_test::ExpectMelodyOfPitches(*dlg->song, inFile.at(ask->openedOn));
    EXPECT_EQ(Title(), "music00" + std::to_string(n) + ".mwd");
    // After the dialog, at most the word that the song was cut at its last bar.
    const std::vector<std::string> after = ask->BoxesAfter();
    EXPECT_LE(after.size(), 1u);
    for (const std::string& box : after)
      EXPECT_EQ(box, CKvImport::ErrorText(CKvImport::kBarLimit)) << plat::Cp932ToUtf8(box);
  }
}

// A channel without notes, chosen in the list as a user chooses it, is refused in one box, by
// either road of a MIDI file; the song, its undo, its name and the title stay. (The reading of
// these files says before the dialog that it gave them a master volume.)
TEST_F(ImportRefusalsTest, AChannelWithoutNotesIsRefusedInOneBoxAndNothingChanges) {
  CANTREL_NEED(fs::is_directory(kBlupiFolder), "planetblupi-music-midi");
  CANTREL_NEED_MIDO();
  const fs::path file = kBlupiFolder / "music004.mid";
  const std::map<int, std::set<int>> inFile = import_test::MidoPitchesByChannel(file);
  ASSERT_FALSE(inFile.empty());
  int empty = 0;
  while (inFile.count(empty)) ++empty;
  ASSERT_LT(empty, 16);
  struct Road {
    const char* what;
    std::function<void()> take;
  };
  const Road roads[] = {
      {"through the external menu", [&] { ImportThroughTheMenu(file); }},
      {"dropped on the window", [&] { Drop(file); }},
  };
  Start();
  const std::vector<uint8_t> undone = OwnSongWithAnEdit(cantrel_test::TempDir() / "mine.mwd");
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    const Kept kept = Keep();
    const std::shared_ptr<ChannelAsk> ask = AnswerTheChannelDialog(empty);
    Sink().Clear();
    road.take();
    ask->stop = true;
    ASSERT_TRUE(ask->asked);
    // The reading may have said its own word before the dialog; the refusal is one box.
    EXPECT_EQ(ask->BoxesAfter(),
              std::vector<std::string>{CKvImport::ErrorText(CKvImport::kNoNotesOnChannel)});
    ExpectKept(kept, undone);
    Edit();  // the edited song again, for the next road
  }
}

// A MIDI file or a song file far larger than any song (a tune, then nothing for a tebibyte: a
// sparse file that takes no disk) is refused by the import, the open dialog and a drop in one box
// that says so with its path and advises nothing about deleting it; the song stays.
TEST_F(ImportRefusalsTest, FilesFarLargerThanAnySongAreRefusedInOneBoxWithTheirPath) {
  const fs::path dir = cantrel_test::TempDir() / "huge";
  fs::create_directories(dir);
  const fs::path mid = dir / "huge.mid";
  {
    using namespace import_test;
    std::vector<Ev> melody;
    for (int n = 0; n < 16; ++n) Note(melody, n * 96, 0, 60 + n % 5, 88);
    Write(mid, Smf({melody}, 96));
  }
  fs::resize_file(mid, uint64_t{1} << 40);
  const fs::path mwd = dir / "huge.mwd";
  {
    CSongData song;
    song.Reset(4, 4, 0, 1);
    song.cells[0].slot[0] = 72;
    ASSERT_TRUE(song.SaveAs(4, 0, &mwd, 1));
  }
  fs::resize_file(mwd, uint64_t{1} << 40);
  const auto withPath = [](const std::string& head, const fs::path& p) {
    return head + "\n" + plat::Utf8ToCp932(p.string());
  };
  const std::string midiBox = withPath(
      "MDLD17000003 Midiファイルの読み込みでデータが大きすぎてロードできませんでした。", mid);
  const std::string songBox = withPath(CSongData::ErrorText(CSongData::kFileTooLarge), mwd);
  struct Road {
    const char* what;
    std::function<void()> take;
    std::string box;
  };
  const Road roads[] = {
      {"a MIDI file through the external menu's import", [&] { ImportThroughTheMenu(mid); },
       midiBox},
      {"a MIDI file dropped", [&] { Drop(mid); }, midiBox},
      {"a song file through the open dialog",
       [&] {
         dialogs.QueueFile(mwd);
         Press(2);
       },
       songBox},
      {"a song file dropped", [&] { Drop(mwd); }, songBox},
  };
  Start();
  const std::vector<uint8_t> undone = OwnSongWithAnEdit(cantrel_test::TempDir() / "mine.mwd");
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    const Kept kept = Keep();
    const std::shared_ptr<ChannelAsk> ask = AnswerTheChannelDialog(-1);
    Sink().Clear();
    road.take();
    ask->stop = true;
    EXPECT_EQ(Sink().Texts(), std::vector<std::string>{road.box});
    for (const std::string& box : Sink().Texts())
      EXPECT_EQ(plat::Cp932ToUtf8(box).find("削除"), std::string::npos);
    EXPECT_FALSE(ask->asked) << "nothing of the file is read";
    ExpectKept(kept, undone);
    Edit();
  }
  EXPECT_EQ(fs::file_size(mid), uint64_t{1} << 40) << "the user's files stay";
  EXPECT_EQ(fs::file_size(mwd), uint64_t{1} << 40);
}

}  // namespace
