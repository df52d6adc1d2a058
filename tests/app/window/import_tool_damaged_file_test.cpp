// A damaged Standard MIDI File in the import tool: read at one tick a quarter, its deltas grow
// past what 32 bits hold once the tool brings them to its own division. Opened from the
// external menu, read through the open dialog, and a bar of it dropped on a bar of the page as
// the tool's row drags it: the bar gets the notes of that bar of the file, and nothing else of
// the song changes.
#include "dialogs/import_tool_dialog.h"
#include "dialogs/print_menus.h"
#include "draw/offscreen_control.h"
#include "music/midi1_data.h"
#include "tests/app/window/window_fixture.h"
#include "tests/app/window/window_test_util.h"
#include "tests/dialogs/song_info/dialog_test_util.h"
#include "tests/support/smf_bytes.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Put32;
using cantrel_test::PutVarLen;

// One tick a quarter, format 0, on channel 1 (the tool's first channel): a note of a quarter
// at the start of bar 0, two in bar 1, one in bar 3, and one more the largest delta later,
// which no 32-bit delta holds at the tool's 240 ticks a quarter.
std::vector<uint8_t> DamagedFile() {
  std::vector<uint8_t> track = {0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8};
  uint32_t at = 0;
  auto note = [&](uint32_t tick, uint8_t pitch) {
    PutVarLen(track, tick - at);
    track.insert(track.end(), {0x90, pitch, 100});
    PutVarLen(track, 1);
    track.insert(track.end(), {0x80, pitch, 0});
    at = tick + 1;
  };
  note(0, 60);
  note(4, 62);
  note(6, 64);
  note(12, 67);
  note(at + 0x0FFFFFFF, 69);
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 1, 'M', 'T', 'r', 'k'};
  Put32(file, static_cast<uint32_t>(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

class ImportToolDamagedFileTest : public WindowTest {
 protected:
  // 外部/印刷, then ｲﾝﾎﾟｰﾄﾂｰﾙ; the tool's 読込 and the file in the open dialog; back once the
  // tool has read it.
  void OpenInTheTool(const fs::path& file) {
    window_test::WhenShown<CMidiDlg>([](CMidiDlg* menu) {
      PressSkin(menu->findChild<COffScreenControl*>(QStringLiteral("1016")));
    });
    PressSkin(dlg->toolbarControls[4]);
    Pump();
    CImportToolDlg* tool = dlg->importTool;
    ASSERT_TRUE(tool->isVisible());
    dialogs.QueueFile(file);
    PressSkin(tool->buttonHosts[1]);
    // The worker's song reaches the tool through the window's queue.
    window_test::PumpUntil([tool] { return ImportToolSong != nullptr && !tool->Parsing(); }, 60000);
    ASSERT_FALSE(tool->Parsing());
    ASSERT_NE(ImportToolSong, nullptr);
    ASSERT_TRUE(tool->isEnabled());
  }

  // The text the tool's row carries, dragged onto the score row of the page's bar cell and
  // dropped there.
  void DropToolBar(int toolBar, int pageCell) {
    const PageRect& r = dlg->Layout().scoreRows[pageCell];
    const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_TRUE(window_test::DropText(dlg.get(), at, QString::fromLatin1("score:Import:%1").arg(toolBar),
                                      Qt::NoButton));
  }
};

TEST_F(ImportToolDamagedFileTest, ABarOfTheFileBecomesThatBarAloneAndNothingElseChanges) {
  Start();
  const fs::path file = cantrel_test::TempDir() / "damaged.mid";
  cantrel_test::WriteFileBytes(file, DamagedFile());
  OpenInTheTool(file);
  if (HasFatalFailure()) return;

  // Per bar of the file, the pitch struck on each eighth (0: none); each note lasts a quarter,
  // so a rest stands two eighths after it. A bar without notes of the channel leaves the song's
  // bar as it was.
  struct Case {
    int toolBar;
    bool written;
    int pitches[8];
  };
  const Case cases[] = {
      {0, true, {60, 0, 0, 0, 0, 0, 0, 0}},
      {1, true, {62, 0, 0, 0, 64, 0, 0, 0}},
      {2, false, {}},
      {3, true, {67, 0, 0, 0, 0, 0, 0, 0}},
      {4, false, {}},
  };
  constexpr int H = NoteSlotHold, R = NoteSlotRest, V = NoteSlotVacant;
  const int pageCell = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE("bar " + std::to_string(c.toolBar) + " of the file");
    NewSong(8, 4);
    CSongData& song = *dlg->song;
    // Every cell holds something the drop would have to change.
    for (int cell = 0; cell < song.SongCells(); ++cell) {
      song.cells[cell].slot[0] = 72 + cell % 5;
      song.cells[cell].slot[1] = 74;
      song.cells[cell].slot[2] = V;
      std::strcpy(song.cells[cell].lyric[0], "la");
    }
    const int target = dlg->SongBarOfCell(pageCell);
    ASSERT_GE(target, 0);
    const std::vector<NoteCell> cellsBefore(song.cells, song.cells + song.SongCells());
    const std::vector<ChordCell> chordsBefore(song.chords, song.chords + song.SongBeats());
    const int bars = song.bar_count;

    cantrel_test::Sink().Clear();
    DropToolBar(c.toolBar, pageCell);
    EXPECT_EQ(cantrel_test::Sink().Texts(), std::vector<std::string>{});

    EXPECT_EQ(song.bar_count, bars);
    // The target bar: the notes of the file's bar and the rests after them, held otherwise.
    int expected[8][3];
    for (int e = 0; e < 8; ++e) {
      expected[e][0] = e == 0 ? R : H;
      expected[e][1] = H;
      expected[e][2] = V;
    }
    for (int e = 0; e < 8; ++e) {
      if (c.pitches[e] == 0) continue;
      expected[e][0] = c.pitches[e];
      if (e + 2 < 8) expected[e + 2][0] = R;
    }
    for (int e = 0; e < 8 && c.written; ++e) {
      NoteCell cell{};
      ASSERT_TRUE(song.GetCell(target, e, &cell));
      for (int s = 0; s < 3; ++s)
        EXPECT_EQ(cell.slot[s], expected[e][s]) << "eighth " << e << " slot " << s;
    }
    // Every other cell, and every chord outside the bar, as it was.
    const int first = c.written ? song.CellIndex(target, 0) : -8;
    for (int cell = 0; cell < song.SongCells(); ++cell) {
      if (cell >= first && cell < first + 8) continue;
      EXPECT_EQ(std::memcmp(&song.cells[cell], &cellsBefore[static_cast<size_t>(cell)], sizeof(NoteCell)), 0)
          << "cell " << cell << " (bar " << cell / 8 << ") changed: " << song.cells[cell].slot[0] << " "
          << song.cells[cell].slot[1] << " " << song.cells[cell].slot[2];
    }
    for (int beat = 0; beat < song.SongBeats(); ++beat) {
      if (c.written && beat / 4 == target) continue;
      EXPECT_EQ(std::memcmp(&song.chords[beat], &chordsBefore[static_cast<size_t>(beat)], sizeof(ChordCell)), 0)
          << "chord of beat " << beat;
    }
  }
}

}  // namespace
