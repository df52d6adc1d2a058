// Files whose tracks hold more than one channel, read as a user reads them: in the import tool
// (外部/印刷, インポートツール, 読込, then each channel chosen in the views list), every channel's
// rows show that channel's notes and no other's, and its preview plays them; imported into the
// song with a channel chosen in the Melody Channel dialog, the melody is that channel's line.
#include "dialogs/import_tool_dialog.h"
#include "draw/staff_picture.h"
#include "music/midi0_data.h"
#include "music/midi_event.h"
#include "tests/app/window/user_driver.h"

#include <QScrollBar>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kBlupi = "/usr/share/planetblupi/music";

// A note of the file: its channel (0-based), tick at 480 a quarter, pitch and length.
struct FileNote {
  int channel;
  int64_t tick;
  int pitch, length;
};

// Track 1: a melody on channel 1 (72-77, a note on every beat) and a bass line on channel 2
// (48-53, between the beats), their events interleaved; track 2: channel 3 (60-65 in half notes).
std::vector<FileNote> FixtureNotes() {
  std::vector<FileNote> notes;
  for (int i = 0; i < 6; ++i) {
    notes.push_back({0, 480 * i, 72 + i, 240});
    notes.push_back({1, 480 * i + 240, 48 + i, 240});
    notes.push_back({2, 960 * i, 60 + i, 960});
  }
  return notes;
}

fs::path WriteFixture(const fs::path& path) {
  std::vector<import_test::Ev> first, second;
  import_test::TimeSignature(first, 4, 2);
  for (const FileNote& n : FixtureNotes()) {
    import_test::Note(n.channel == 2 ? second : first, n.tick, n.channel, n.pitch, n.length);
  }
  import_test::Write(path, import_test::Smf({first, second}, 480));
  return path;
}

// (track, channel, tick, pitch) of every struck note midicsv reads in the file, and its format
// and track count.
using CsvNote = std::tuple<int, int, int64_t, int>;
bool MidicsvNotes(const fs::path& file, int* format, int* tracks, std::vector<CsvNote>* notes) {
  std::string csv;
  if (cantrel_test::RunTool({"midicsv", file.string()}, &csv) != 0) return false;
  std::istringstream lines(csv);
  std::string line;
  while (std::getline(lines, line)) {
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream in(line);
    int track = 0;
    int64_t tick = 0;
    std::string kind;
    in >> track >> tick >> kind;
    if (kind == "Header") {
      in >> *format >> *tracks;
    } else if (kind == "Note_on_c") {
      int channel = 0, pitch = 0, velocity = 0;
      in >> channel >> pitch >> velocity;
      if (velocity > 0) notes->emplace_back(track, channel, tick, pitch);
    }
  }
  return true;
}

class ImportToolChannelsTest : public UserDrivenTest {
 protected:
  // 外部/印刷, then インポートツール; its 読込 and the file in the open dialog; back once the
  // tool has read it.
  void OpenInTheTool(const fs::path& file) {
    ExternalMenu(1016);
    tool = dlg->importTool;
    ASSERT_TRUE(tool->isVisible());
    dialogs.QueueFile(file);
    Click(tool->buttonHosts[1]);
    window_test::PumpUntil([this] { return ImportToolSong != nullptr && !tool->Parsing(); });
    ASSERT_FALSE(tool->Parsing());
    ASSERT_NE(ImportToolSong, nullptr);
  }
  // (bar, start at 240 a quarter, pitch) of every note the four rows show.
  std::vector<std::tuple<int, int, int>> Shown() const {
    std::vector<std::tuple<int, int, int>> out;
    for (int k = 0; k < CImportToolDlg::kRowCount; ++k) {
      for (const StaffNote& n : g_scorePicture->Notes(tool->FirstRow() + k)) {
        if (n.pitch >= 0) out.emplace_back(tool->FirstBar() + k, n.start, n.pitch);
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The external menu's import of the file, the row `row` chosen in the Melody Channel dialog.
  void ImportWithChannel(const fs::path& file, int row) {
    TakeChannelWhenAsked(row);
    ImportThroughTheMenu(file);
    window_test::PumpUntil([] { return QApplication::activeModalWidget() == nullptr; });
  }

  CImportToolDlg* tool = nullptr;
};

TEST_F(ImportToolChannelsTest, EachChannelOfATrackOfTwoChannelsShowsAndImportsItsOwnNotes) {
  CANTREL_NEED_TOOL("midicsv");
  Start();
  const fs::path file = WriteFixture(cantrel_test::TempDir() / "two-channels.mid");
  // The file is what it means to be: format 1, two tracks, channels 1 and 2 in the first.
  int format = -1, tracks = -1;
  std::vector<CsvNote> read;
  ASSERT_TRUE(MidicsvNotes(file, &format, &tracks, &read));
  EXPECT_EQ(format, 1);
  EXPECT_EQ(tracks, 2);
  std::vector<CsvNote> meant;
  for (const FileNote& n : FixtureNotes()) {
    meant.emplace_back(n.channel == 2 ? 2 : 1, n.channel, n.tick, n.pitch);
  }
  std::sort(read.begin(), read.end());
  std::sort(meant.begin(), meant.end());
  ASSERT_EQ(read, meant);

  OpenInTheTool(file);
  for (int channel = 0; channel < 16; ++channel) {
    SCOPED_TRACE("Channel " + std::to_string(channel + 1));
    window_test::ChooseInList(tool->channelList, channel);
    ASSERT_EQ(tool->Channel(), channel);
    // The three bars of the file fit the four rows.
    ASSERT_EQ(tool->FirstBar(), 0);
    std::vector<std::tuple<int, int, int>> expected;
    for (const FileNote& n : FixtureNotes()) {
      if (n.channel == channel) {
        expected.emplace_back(n.tick / 1920, static_cast<int>(n.tick % 1920) / 2, n.pitch);
      }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Shown(), expected);
    // The preview of the four shown bars plays the same notes, on that channel only.
    const std::unique_ptr<Midi0Data> preview = tool->MakePreviewSong();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->track, nullptr);
    std::vector<std::tuple<int, int, int>> heard;
    const std::vector<int64_t> ticks = preview->track->EventTicks();
    for (int32_t i = 0; i < preview->track->event_count; ++i) {
      const MidiEvent* e = preview->track->Event(i);
      if (e->status != kStatusNote) continue;
      EXPECT_EQ(e->channel, channel);
      const int64_t tick = ticks[static_cast<size_t>(i)];
      heard.emplace_back(static_cast<int>(tick / 960), static_cast<int>(tick % 960), e->note);
    }
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, expected);
  }

  // The song's melody from each of the three channels: that channel's notes (96 ticks a quarter).
  for (int channel = 0; channel < 3; ++channel) {
    SCOPED_TRACE("melody of channel " + std::to_string(channel + 1));
    ImportWithChannel(file, channel);
    std::vector<std::pair<int64_t, int>> expected, got;
    for (const FileNote& n : FixtureNotes()) {
      if (n.channel == channel) expected.emplace_back(n.tick / 5, n.pitch);
    }
    for (const import_test::SongNote& n : import_test::SongNotes(*dlg->song)) {
      got.emplace_back(n.tick, n.pitch);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
  }
}

// A real song whose tracks hold two and three channels (planetblupi's music000, its channel
// tracks joined by mido): the melody taken from a channel that is not the first of its track is
// that channel's, every note of the song one of its pitches (an octave away at most, the song's
// singing range), and the tool's view of it shows only its pitches.
TEST_F(ImportToolChannelsTest, AChannelSharingATrackOfARealSongGivesItsOwnMelody) {
  CANTREL_NEED(fs::exists(kBlupi / "music000.mid"), "planetblupi-music-midi");
  CANTREL_NEED_MIDO();
  Start();
  const fs::path joined = cantrel_test::TempDir() / "music000-joined.mid";
  ASSERT_TRUE(cantrel_test::MidoJoinTracks(kBlupi / "music000.mid",
                                           {{0}, {1, 2, 3}, {4, 5}, {6, 7, 8}}, joined));
  const std::map<int, std::set<int>> inFile = import_test::MidoPitchesByChannel(joined);
  // Channel 2 (the piano) stands in one track after channel 1, channel 7 after 5 and 6.
  for (const int channel : {1, 6}) {
    SCOPED_TRACE("channel " + std::to_string(channel + 1));
    ASSERT_TRUE(inFile.count(channel));
    ImportWithChannel(joined, channel);
    import_test::ExpectMelodyOfPitches(*dlg->song, inFile.at(channel));
  }
  OpenInTheTool(joined);
  for (const int channel : {1, 6}) {
    SCOPED_TRACE("view of channel " + std::to_string(channel + 1));
    window_test::ChooseInList(tool->channelList, channel);
    // Paged on with the scroll bar up to the channel's first notes.
    tool->scrollBar->triggerAction(QAbstractSlider::SliderToMinimum);
    while (Shown().empty() && tool->FirstBar() < tool->ScrollLimit()) {
      tool->scrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    }
    const std::vector<std::tuple<int, int, int>> shown = Shown();
    EXPECT_FALSE(shown.empty());
    for (const auto& [bar, start, pitch] : shown) {
      EXPECT_TRUE(inFile.at(channel).count(pitch)) << "pitch " << pitch << " in bar " << bar + 1;
    }
  }
}

}  // namespace
