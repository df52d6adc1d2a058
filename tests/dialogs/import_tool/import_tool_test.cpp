// The import tool driven through its own handlers: reading a file on the worker (the panel
// disabled and the knob turning meanwhile, a clear or a shutdown during the read), the scroll
// range and scrolling, bars of the song written into a channel, the preview of the four shown
// bars, and the shown notes of every installed planetblupi file against mido's reading.
#include "dialogs/import_tool_dialog.h"
#include "draw/button_picture.h"
#include "draw/knob_picture.h"
#include "draw/orvanta_common.h"
#include "draw/staff_layout.h"
#include "draw/staff_picture.h"
#include "music/midi0_data.h"
#include "music/midi1_data.h"
#include "music/midi_event.h"
#include "music/midi_out_device.h"
#include "music/play_thread.h"
#include "platform/core/file_dialogs.h"
#include "platform/core/midi_devices.h"
#include "tests/dialogs/song_info/dialog_test_util.h"
#include "tests/draw/score/fault_list.h"
#include "tests/draw/score/head_reading.h"
#include "tests/draw/score/ink_reader.h"
#include "tests/support/event_wait.h"
#include "tests/support/holding_sink.h"

#include <QComboBox>
#include <QScrollBar>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace {

namespace fs = std::filesystem;

// Button 24 is the third of the set here.
constexpr int kPreviewSlot = 2;
const fs::path kBlupi = "/usr/share/planetblupi/music";

using cantrel_test::HoldingSink;

struct NoteSpec {
  int start, pitch, duration;
};

// A note-mode track of the notes on the channel.
Midi1Track* NotesTrack(int channel, const std::vector<NoteSpec>& notes) {
  auto* track = new Midi1Track(kTrackNotes, 0x10000);
  int at = 0;
  for (const NoteSpec& n : notes) {
    auto* e = new MidiEvent(n.start - at);
    e->SetNote(channel, n.pitch, 90, n.duration);
    track->AddEvent(e);
    at = n.start;
  }
  track->AddEndOfTrack();
  return track;
}

// A format-1 file (480 ticks per quarter, 4/4 at the given tempo) of the tracks.
fs::path WriteSong(const fs::path& file, std::vector<Midi1Track*> tracks, int tempo = 500000) {
  Midi1Data song(480, 0x60000);
  auto* conductor = new Midi1Track(kTrackNotes, 0x1000);
  conductor->AddTempo(tempo);
  conductor->AddTimeSignature(4, 2);
  conductor->AddEndOfTrack();
  song.AddTrack(conductor);
  for (Midi1Track* t : tracks) song.AddTrack(t);
  EXPECT_EQ(song.SaveFile(file), 1);
  return file;
}

// A file of one track on `channel` holding a quarter note (pitch 60 + bar mod 12) at the start
// of each of `bars` bars.
fs::path WriteBars(const fs::path& file, int channel, int bars) {
  std::vector<NoteSpec> notes;
  for (int b = 0; b < bars; ++b) notes.push_back({1920 * b, 60 + b % 12, 480});
  return WriteSong(file, {NotesTrack(channel, notes)});
}

class ImportToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CStaffPicture::ResetState();
    CKnobPicture::ResetState();
    CButtonPicture::ResetState();
    recording = outputs.AddRecordingDevice("rec");
    plat::InstallMidiOutBackend(&outputs);
    plat::InstallFileDialogs(&dialogs);
    config.midiOutDevice = 0;
  }
  void TearDown() override {
    tool.reset();
    WaitPlayThreadEnd(3000);
    buttons.reset();
    knob.reset();
    picture.reset();
    delete audition;
    plat::InstallFileDialogs(nullptr);
    plat::InstallMidiOutBackend(nullptr);
    CStaffPicture::ResetState();
    CKnobPicture::ResetState();
    CButtonPicture::ResetState();
  }
  // The panel with its rows, knob and buttons as the main window gives them.
  void Open(int scale = 100) {
    owner.scale = scale;
    tool = std::make_unique<CImportToolDlg>();
    tool->SetOwner(&owner);
    tool->SetLinks(&config, &playing, &audition, &picture_);
    tool->Create();
    picture = std::make_unique<CRhythmStaffPicture>(tool->rowHosts[0], plat::Rect{106, 5, 330, 101},
                                                    40, 83, nullptr, 960, 240, nullptr);
    for (int k = 1; k < 4; ++k)
      picture->AddRow(tool->rowHosts[k], plat::Rect{106 + 224 * k, 5, 330 + 224 * k, 101}, 40, 83, 960);
    for (int k = 0; k < 4; ++k) picture->SetClefVisible(k, 0);
    picture->AddRow(tool->headerHost, plat::Rect{10, 5, 106, 101}, 40, 83, 240);
    picture_ = picture.get();
    tool->SetFirstRow(0);
    knob = std::make_unique<CKnobPicture>(&knobParent, plat::Rect{0, 0, 36, 36}, 0, 100);
    const int top = scale == 100 ? 110 : 140;
    knob->AddKnob(tool->knobHost, plat::Rect{10, top, 46, top + 36}, 0, 100);
    buttons = std::make_unique<CButtonPicture>([](int) {}, [](int) {}, tool->buttonHosts[0],
                                               plat::Rect{900, 110, 988, 140}, "   閉じる", 168,
                                               167, 22);
    buttons->AddButton(tool->buttonHosts[1], plat::Rect{50, 110, 138, 140}, "   読込", 168, 167, 23);
    buttons->AddButton(tool->buttonHosts[2], plat::Rect{150, 110, 238, 140}, "   再生", 168, 167, 24);
    for (int b = 0; b < 3; ++b) tool->buttonHosts[b]->SetId(22 + b);
    tool->show();
  }
  // Reads the file through the worker and waits for the panel to take it.
  void Load(const fs::path& file) {
    ASSERT_TRUE(tool->StartParse(file));
    WaitParsed();
  }
  void WaitParsed() {
    ASSERT_TRUE(cantrel_test::PumpUntil([this] { return !tool->Parsing(); }))
        << "the file was never read";
  }
  // (start, pitch) of the notes shown in a row.
  std::vector<std::pair<int, int>> Shown(int row) const {
    std::vector<std::pair<int, int>> out;
    for (const StaffNote& n : picture->Notes(row))
      if (n.pitch >= 0) out.emplace_back(n.start, n.pitch);
    return out;
  }

  InfoOwner owner;
  ConfigData config{};
  std::atomic<int> playing{0};
  MidiOutDevice* audition = nullptr;
  CRhythmStaffPicture* picture_ = nullptr;
  plat::TestMidiOutBackend outputs;
  std::shared_ptr<plat::MidiRecording> recording;
  plat::ScriptedFileDialogs dialogs;
  QWidget parent;
  COffScreenControl knobParent{&parent};
  std::unique_ptr<CImportToolDlg> tool;
  std::unique_ptr<CRhythmStaffPicture> picture;
  std::unique_ptr<CKnobPicture> knob;
  std::unique_ptr<CButtonPicture> buttons;
};

TEST_F(ImportToolTest, ThePanelTakesItsSizeAndPlacesByScale) {
  struct Case {
    int scale, height, knobTop;
    QPoint list, bar;
  } cases[] = {{100, 182, 110, {280, 116}, {400, 116}}, {125, 220, 140, {250, 142}, {370, 140}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    tool.reset();
    picture.reset();
    knob.reset();
    buttons.reset();
    CStaffPicture::ResetState();
    CKnobPicture::ResetState();
    CButtonPicture::ResetState();
    Open(c.scale);
    EXPECT_EQ(tool->size(), QSize(1019, c.height));
    EXPECT_EQ(tool->knobHost->geometry().topLeft(), QPoint(10, c.knobTop));
    EXPECT_EQ(tool->channelList->pos(), c.list);
    EXPECT_EQ(tool->scrollBar->pos(), c.bar);
    ASSERT_EQ(tool->channelList->count(), 16);
    EXPECT_EQ(tool->channelList->itemText(0), "Channel 1");
    EXPECT_EQ(tool->channelList->itemText(15), "Channel 16");
    EXPECT_EQ(tool->channelList->currentIndex(), 0);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(tool->rowHosts[k]->geometry(), QRect(106 + 224 * k, 5, 224, 96)) << k;
    EXPECT_EQ(tool->FirstBar(), 0);
    EXPECT_EQ(tool->BeatsPerBar(), 4);
  }
}

TEST_F(ImportToolTest, WhileAFileIsReadThePanelRestsAndTheKnobTurns) {
  Open();
  const fs::path good = WriteBars(cantrel_test::TempDir() / "good.mid", 0, 6);
  Load(good);
  ASSERT_NE(ImportToolSong, nullptr);
  Midi1Data* const before = ImportToolSong;
  const auto shown = Shown(0);
  ASSERT_FALSE(shown.empty());

  // A file that is no Standard MIDI File: its box holds the worker for as long as it is up.
  const fs::path bad = cantrel_test::TempDir() / "bad.mid";
  std::ofstream(bad) << "no MIDI here";
  HoldingSink holding;
  plat::InstallSink(&holding);
  ASSERT_TRUE(tool->StartParse(bad));
  EXPECT_FALSE(tool->StartParse(good)) << "one file at a time";
  ASSERT_TRUE(holding.WaitShown(cantrel_test::kEventWaitMs));
  EXPECT_FALSE(tool->isEnabled());
  const double knobBefore = CKnobPicture::Value(CImportToolDlg::kKnob);
  bool answered = false;
  QTimer::singleShot(50, [&] { answered = true; });
  // The UI thread goes on while the worker waits: its timers run and turn the knob.
  cantrel_test::PumpUntil([&] {
    return answered && tool->KnobPosition() >= 12 &&
           CKnobPicture::Value(CImportToolDlg::kKnob) > knobBefore;
  });
  EXPECT_TRUE(answered) << "the UI thread goes on while the worker reads";
  EXPECT_GE(tool->KnobPosition(), 12) << "timer 101 turns the knob every 100 ms";
  EXPECT_GT(CKnobPicture::Value(CImportToolDlg::kKnob), knobBefore);
  EXPECT_TRUE(tool->Parsing());
  holding.Release();
  WaitParsed();
  plat::InstallSink(&cantrel_test::Sink());
  // The refused file leaves everything as it was, the panel enabled again.
  EXPECT_TRUE(tool->isEnabled());
  EXPECT_EQ(ImportToolSong, before);
  EXPECT_EQ(Shown(0), shown);
  const int position = tool->KnobPosition();
  QTest::qWait(250);
  EXPECT_EQ(tool->KnobPosition(), position) << "the knob rests after the read";
}

TEST_F(ImportToolTest, AClearWhileReadingDropsTheFileAndShutdownWaitsForTheWorker) {
  Open();
  const fs::path good = WriteBars(cantrel_test::TempDir() / "good.mid", 2, 6);
  // The worker may be done already: its song is taken only on the UI thread, after the clear.
  ASSERT_TRUE(tool->StartParse(good));
  tool->ClearImport();
  WaitParsed();
  EXPECT_EQ(ImportToolSong, nullptr);
  EXPECT_TRUE(tool->isEnabled());
  Load(good);
  EXPECT_NE(ImportToolSong, nullptr);

  // Closing while the worker waits on a box: the panel waits (serving the UI meanwhile) and
  // leaves no song behind.
  const fs::path bad = cantrel_test::TempDir() / "bad.mid";
  std::ofstream(bad) << "MThd";
  HoldingSink holding;
  plat::InstallSink(&holding);
  ASSERT_TRUE(tool->StartParse(bad));
  ASSERT_TRUE(holding.WaitShown(cantrel_test::kEventWaitMs));
  QTimer::singleShot(100, [&] { holding.Release(); });
  tool.reset();
  plat::InstallSink(&cantrel_test::Sink());
  EXPECT_EQ(ImportToolSong, nullptr);
  // A shutdown right after the start.
  Open();
  ASSERT_TRUE(tool->StartParse(good));
  tool.reset();
  EXPECT_EQ(ImportToolSong, nullptr);
}

TEST_F(ImportToolTest, TheOpenDialogNamesTheFileAndItsCaption) {
  Open();
  const fs::path good = WriteBars(cantrel_test::TempDir() / "named.mid", 0, 2);
  dialogs.QueueFileCancel();
  tool->OpenSmfWithDialog();
  EXPECT_FALSE(tool->Parsing());
  dialogs.QueueFile(good);
  tool->OpenSmfWithDialog();
  const auto requests = dialogs.FileRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].default_extension, "mid");
  EXPECT_EQ(requests[1].filter, "SMF files|*.mid|");
  EXPECT_EQ(tool->windowTitle().toStdString(), good.string());
  WaitParsed();
  EXPECT_NE(ImportToolSong, nullptr);
  EXPECT_EQ(tool->ChosenPath(), good);
}

TEST_F(ImportToolTest, TheScrollRangeFollowsTheChannelsLength) {
  Open();
  EXPECT_EQ(tool->ScrollLimit(), 0) << "no song";
  struct Case {
    int channel, bars, limit;
  } cases[] = {{0, 10, 7}, {15, 10, 7}, {9, 4, 1}, {3, 2, 1}, {5, 25, 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channel << " " << c.bars);
    Load(WriteBars(cantrel_test::TempDir() / "bars.mid", c.channel, c.bars));
    tool->channelList->setCurrentIndex(c.channel);
    tool->OnChannelChanged();
    EXPECT_EQ(tool->ScrollLimit(), c.limit);
    EXPECT_EQ(tool->scrollBar->maximum(), c.limit);
    EXPECT_EQ(tool->scrollBar->minimum(), 0);
  }
  // A channel with no notes has the range of its empty track.
  tool->channelList->setCurrentIndex(1);
  tool->OnChannelChanged();
  EXPECT_EQ(tool->ScrollLimit(), 1);
}

TEST_F(ImportToolTest, ScrollingMovesTheShownBarsWithinTheRange) {
  Open();
  Load(WriteBars(cantrel_test::TempDir() / "bars.mid", 0, 10));
  ASSERT_EQ(tool->ScrollLimit(), 7);
  using C = CImportToolDlg;
  struct Case {
    int from, code, thumb, to;
  } cases[] = {{3, C::kLineLeft, 0, 2},       {3, C::kLineRight, 0, 4},  {3, C::kPageLeft, 0, 1},
               {3, C::kPageRight, 0, 5},      {3, C::kThumbPosition, 6, 6},
               {3, C::kThumbPosition, 99, 7}, {3, C::kFarLeft, 0, 0},    {3, C::kFarRight, 0, 7},
               {0, C::kLineLeft, 0, 0},       {7, C::kPageRight, 0, 7},  {3, C::kThumbTrack, 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.code);
    tool->OnScroll(C::kThumbPosition, c.from);
    tool->OnScroll(c.code, c.thumb);
    EXPECT_EQ(tool->FirstBar(), c.to);
    EXPECT_EQ(tool->scrollBar->value(), c.to);
    // Row k shows bar first + k: its note (pitch 60 + bar) at the bar's start; past the
    // channel's ten bars a row stays empty.
    for (int k = 0; k < 4; ++k) {
      const auto shown = Shown(k);
      if (c.to + k >= 10) {
        EXPECT_TRUE(shown.empty()) << k;
        continue;
      }
      ASSERT_FALSE(shown.empty()) << k;
      EXPECT_EQ(shown.front(), std::make_pair(0, 60 + (c.to + k) % 12)) << k;
    }
  }
  // The scroll bar's own buttons go the same way.
  tool->OnScroll(C::kFarLeft, 0);
  tool->scrollBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(tool->FirstBar(), 2);
  tool->scrollBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(tool->FirstBar(), 1);
}

// A bar of the song with the given slots per eighth (two slots: a pair of sixteenths).
void SetBar(CSongData* song, int bar, const std::vector<std::vector<int>>& eighths) {
  for (size_t e = 0; e < eighths.size(); ++e) {
    NoteCell cell{};
    cell.slot[0] = eighths[e][0];
    cell.slot[1] = eighths[e][1];
    cell.slot[2] = eighths[e].size() > 2 ? eighths[e][2] : NoteSlotVacant;
    song->SetCell(bar, static_cast<int>(e), cell);
  }
}

struct Written {
  int64_t tick;
  int pitch, velocity, duration, channel;
  bool operator==(const Written& o) const {
    return tick == o.tick && pitch == o.pitch && velocity == o.velocity &&
           duration == o.duration && channel == o.channel;
  }
};
std::ostream& operator<<(std::ostream& out, const Written& w) {
  return out << "{" << w.tick << " " << w.pitch << " " << w.velocity << " " << w.duration << " ch"
             << w.channel << "}";
}

std::vector<Written> NotesOf(const MidiTrack* track) {
  std::vector<Written> out;
  const std::vector<int64_t> ticks = track->EventTicks();
  for (int32_t i = 0; i < track->event_count; ++i) {
    const MidiEvent* e = track->Event(i);
    if (e->status == kStatusNote) out.push_back({ticks[i], e->note, e->velocity, e->duration, e->channel});
  }
  return out;
}

TEST_F(ImportToolTest, ADroppedBarBecomesNotesOfTheChannel) {
  Open();
  auto song = MakeSong(4);
  const int H = NoteSlotHold, R = NoteSlotRest, X = NoteSlotRap;
  // Bar 0: sixteenths, a held eighth, a rest, a triplet, a rap note, then a held quarter.
  SetBar(song.get(), 0,
         {{60, 62}, {64, H}, {R, R}, {65, 67, 69}, {X, H}, {R, 71}, {H, H}, {H, H}});
  // Bar 1: one note over the whole bar.
  SetBar(song.get(), 1, {{72, H}, {H, H}, {H, H}, {H, H}, {H, H}, {H, H}, {H, H}, {H, H}});
  struct Case {
    int row, bar, channel;
    std::vector<Written> notes;  // in the target track
  } cases[] = {
      {0, 0, 0,
       {{0, 60, 127, 48, 0}, {60, 62, 127, 48, 0}, {120, 64, 127, 96, 0}, {360, 65, 127, 32, 0},
        {400, 67, 127, 32, 0}, {440, 69, 127, 32, 0}, {660, 71, 127, 240, 0}}},
      // Row 2 of the first view is bar 2; channel 16 has no track yet and takes its own.
      {2, 1, 15, {{1920, 72, 127, 768, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    tool->channelList->setCurrentIndex(c.channel);
    tool->OnChannelChanged();
    ASSERT_TRUE(tool->WriteBarsToChannel(c.row, c.bar, song.get()));
    ASSERT_NE(ImportToolSong, nullptr);
    EXPECT_EQ(ImportToolSong->track_count, 17);
    EXPECT_EQ(ImportToolSong->division, 240);
    EXPECT_EQ(NotesOf(ImportToolSong->Track(c.channel + 1)), c.notes);
    EXPECT_FALSE(Shown(c.row).empty()) << "the row shows what was written";
  }
  // A second drop on the same bar replaces it; other bars keep theirs.
  tool->channelList->setCurrentIndex(0);
  tool->OnChannelChanged();
  ASSERT_TRUE(tool->WriteBarsToChannel(0, 1, song.get()));
  EXPECT_EQ(NotesOf(ImportToolSong->Track(1)), (std::vector<Written>{{0, 72, 127, 768, 0}}));
  // What lies outside the song or the rows writes nothing.
  Midi1Data* const kept = ImportToolSong;
  for (auto [row, bar] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 4}}) {
    EXPECT_FALSE(tool->WriteBarsToChannel(row, bar, song.get())) << row << " " << bar;
  }
  EXPECT_FALSE(tool->WriteBarsToChannel(0, 0, nullptr));
  EXPECT_EQ(ImportToolSong, kept);
  EXPECT_EQ(NotesOf(ImportToolSong->Track(1)), (std::vector<Written>{{0, 72, 127, 768, 0}}));
  // A clear takes the song and the shown notes away.
  tool->ClearImport();
  EXPECT_EQ(ImportToolSong, nullptr);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(Shown(k).empty()) << k;
}

TEST_F(ImportToolTest, ThePreviewIsTheFourShownBarsOfTheChannel) {
  Open();
  // Channel 2 holds a note per bar over 12 bars; channel 0 sounds along.
  std::vector<Midi1Track*> tracks;
  for (int channel : {0, 2}) {
    std::vector<NoteSpec> notes;
    for (int b = 0; b < 12; ++b) notes.push_back({1920 * b, 50 + channel + b, 120});
    tracks.push_back(NotesTrack(channel, notes));
  }
  const fs::path file = WriteSong(cantrel_test::TempDir() / "preview.mid", tracks, 250000);
  Load(file);
  tool->channelList->setCurrentIndex(2);
  tool->OnChannelChanged();
  tool->OnScroll(CImportToolDlg::kThumbPosition, 5);

  auto preview = tool->MakePreviewSong();
  ASSERT_NE(preview, nullptr);
  ASSERT_NE(preview->track, nullptr);
  std::vector<std::pair<int64_t, int>> notes;
  const std::vector<int64_t> ticks = preview->track->EventTicks();
  for (int32_t i = 0; i < preview->track->event_count; ++i) {
    const MidiEvent* e = preview->track->Event(i);
    if (e->status == kStatusNote) {
      EXPECT_EQ(e->channel, 2);
      notes.emplace_back(ticks[i], e->note);
    }
  }
  EXPECT_EQ(notes, (std::vector<std::pair<int64_t, int>>{{0, 57}, {960, 58}, {1920, 59}, {2880, 60}}));

  // Played on the settings' device in place of the audition device, only channel 2 is heard.
  audition = new MidiOutDevice(0);
  tool->TogglePreview();
  EXPECT_TRUE(tool->Previewing());
  EXPECT_EQ(playing.load(), 1);
  EXPECT_EQ(audition, nullptr) << "the audition device is closed for the preview";
  EXPECT_EQ(CButtonPicture::Caption(kPreviewSlot), "    STOP");
  ASSERT_TRUE(recording->WaitForCount(4, std::chrono::milliseconds(5000)));
  tool->TogglePreview();
  EXPECT_FALSE(tool->Previewing());
  EXPECT_EQ(playing.load(), 0);
  EXPECT_EQ(CButtonPicture::Caption(kPreviewSlot), "    PLAY");
  EXPECT_TRUE(WaitPlayThreadEnd(3000));
  std::vector<int> pitches;
  for (const auto& bytes : recording->Bytes()) {
    if (bytes.empty() || bytes[0] < 0x80 || bytes[0] >= 0xF0) continue;
    EXPECT_EQ(bytes[0] & 0x0F, 2) << std::hex << int(bytes[0]);
    if ((bytes[0] & 0xF0) == 0x90 && bytes.size() > 2 && bytes[2] > 0) pitches.push_back(bytes[1]);
  }
  ASSERT_FALSE(pitches.empty());
  for (int p : pitches) EXPECT_TRUE(p >= 57 && p <= 60) << p;

  // While the main window plays its own song the button does nothing; so it does without a song.
  playing = 1;
  tool->TogglePreview();
  EXPECT_FALSE(tool->Previewing());
  EXPECT_EQ(playing.load(), 1);
  playing = 0;
  tool->ClearImport();
  tool->TogglePreview();
  EXPECT_FALSE(tool->Previewing());
  EXPECT_EQ(playing.load(), 0);
}

TEST_F(ImportToolTest, APreviewPlayedToItsEndGivesTheButtonBack) {
  Open();
  Load(WriteBars(cantrel_test::TempDir() / "short.mid", 0, 1));
  tool->TogglePreview();
  ASSERT_TRUE(tool->Previewing());
  EXPECT_TRUE(cantrel_test::PumpUntil([this] { return !tool->Previewing(); }));
  EXPECT_EQ(playing.load(), 0);
  EXPECT_EQ(CButtonPicture::Caption(kPreviewSlot), "    PLAY");
}

TEST_F(ImportToolTest, TheMetreShowsOnTheHeaderAndSetsTheBarLength) {
  Open();
  Load(WriteBars(cantrel_test::TempDir() / "bars.mid", 0, 10));
  tool->SetBeatsPerBar(3);
  EXPECT_EQ(tool->BeatsPerBar(), 3);
  // The channel ends with its last note at tick 8880: 13 bars of 3/4 (the last one partly).
  EXPECT_EQ(tool->ScrollLimit(), 10);
  // The second note (tick 960) lies in the second bar of 3/4, a beat after its start.
  const auto shown = Shown(1);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), std::make_pair(240, 61));
}

// A note's start in its bar (ticks at 240 per quarter) and its pitch; a drum's pitch is not
// compared (-1): the rows draw a drum at its kit place.
using Onset = std::pair<int, int>;
int ComparedPitch(int channel, int pitch) { return channel == 9 ? -1 : pitch; }

// Every note start mido reads in the file, by channel and bar (of 4/4 at 240 ticks per quarter).
using Starts = std::map<int, std::map<int64_t, std::vector<Onset>>>;
bool MidoStarts(const fs::path& file, Starts* out) {
  int division = 0;
  std::vector<std::string> lines;
  if (!cantrel_test::MidoEventLines(file, &division, &lines) || division <= 0) return false;
  for (const std::string& line : lines) {
    if (line.rfind("note ", 0) != 0) continue;
    std::istringstream in(line.substr(5));
    int channel, pitch, velocity, length;
    int64_t tick;
    in >> channel >> tick >> pitch >> velocity >> length;
    const int64_t at = tick * 240 / division;
    (*out)[channel][at / 960].emplace_back(static_cast<int>(at % 960),
                                           ComparedPitch(channel, pitch));
  }
  return true;
}

class ImportToolViewsTest : public ImportToolTest {
 protected:
  void ExpectViewsShowMidosNotes(const fs::path& file);
};

// Every channel of the file, chosen in the list, shows in its rows, page by page, the notes mido
// reads on that channel: each at its start in its bar, with its pitch.
void ImportToolViewsTest::ExpectViewsShowMidosNotes(const fs::path& file) {
  Starts want;
  ASSERT_TRUE(MidoStarts(file, &want));
  Load(file);
  ASSERT_NE(ImportToolSong, nullptr);
  for (int channel = 0; channel < 16; ++channel) {
    SCOPED_TRACE(channel);
    tool->channelList->setCurrentIndex(channel);
    tool->OnChannelChanged();
    EXPECT_LE(tool->FirstBar(), tool->ScrollLimit());
    std::map<int64_t, std::vector<Onset>> got;
    const int limit = tool->ScrollLimit();
    int64_t seen = -1;  // the last bar read
    // A note tied over a bar line goes on at the next bar's start (shown in the row below, or at
    // the top of the next page), and a value of five eighths is drawn as two tied pieces (an
    // eighth or a half apart): such a piece is no start of its own.
    std::multimap<int, std::pair<int, int>> tied;  // pitch: bar and start of a tied piece
    for (int first = 0;; first = std::min(first + 4, limit)) {
      tool->OnScroll(CImportToolDlg::kThumbPosition, first);
      ASSERT_EQ(tool->FirstBar(), first);
      for (int k = 0; k < 4; ++k) {
        const int bar = first + k;
        std::vector<StaffNote> notes;
        for (const StaffNote& n : picture->Notes(k))
          if (n.pitch >= 0) notes.push_back(n);
        std::stable_sort(notes.begin(), notes.end(),
                         [](const StaffNote& a, const StaffNote& b) { return a.start < b.start; });
        for (const StaffNote& n : notes) {
          bool continuing = false;
          auto [from, to] = tied.equal_range(n.pitch);
          for (auto t = from; t != to; ++t) {
            const auto [cell, start] = t->second;
            if ((cell == bar - 1 && n.start == 0) ||
                (cell == bar && (n.start - start == 120 || n.start - start == 480))) {
              continuing = true;
              tied.erase(t);
              break;
            }
          }
          if (n.tie != 0 && bar > seen) tied.emplace(n.pitch, std::make_pair(bar, n.start));
          if (continuing || first + k <= seen) continue;
          got[first + k].emplace_back(n.start, ComparedPitch(channel, n.pitch));
        }
      }
      seen = first + 3;
      if (first == limit) break;
    }
    std::map<int64_t, std::vector<Onset>> expected = want[channel];
    // Onsets as ticks of the bar (a note struck again where a tied one goes on shares them).
    for (auto* side : {&expected, &got}) {
      for (auto& [bar, starts] : *side) {
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
      }
    }
    EXPECT_EQ(got, expected);
    if (got != expected) {
      for (const auto& [bar, starts] : expected) {
        if (got[bar] != starts) {
          ADD_FAILURE() << "first differing bar " << bar << ": " << got[bar].size()
                        << " notes shown, mido " << starts.size();
          break;
        }
      }
    }
  }
}

// The installed planetblupi files are shared out over this many tests, by their place in name
// order (file k goes to test k mod kBlupiParts): each file takes minutes under the sanitizers, and
// the parts run side by side.
constexpr int kBlupiParts = 10;

// The installed planetblupi songs, by name.
std::vector<fs::path> BlupiFiles() {
  std::vector<fs::path> all;
  for (const auto& entry : fs::directory_iterator(kBlupi)) {
    if (entry.path().extension() == ".mid") all.push_back(entry.path());
  }
  std::sort(all.begin(), all.end());
  return all;
}

class ImportToolBlupiTest : public ImportToolViewsTest,
                            public ::testing::WithParamInterface<int> {};

TEST_P(ImportToolBlupiTest, EveryPlanetblupiChannelShowsMidosNotesBarByBar) {
  CANTREL_NEED(fs::exists(kBlupi / "music000.mid"), "planetblupi-music-midi");
  CANTREL_NEED_MIDO();
  Open();
  std::vector<fs::path> all = BlupiFiles();
  ASSERT_FALSE(all.empty());
  for (size_t k = static_cast<size_t>(GetParam()); k < all.size(); k += kBlupiParts) {
    SCOPED_TRACE(all[k].filename().string());
    ExpectViewsShowMidosNotes(all[k]);
  }
  EXPECT_EQ(cantrel_test::Sink().Count(), 0u);
}

// Whether two boxes share more than a pixel's rim each way.
bool Covers(const Rect& a, const Rect& b) {
  return std::min(a.right, b.right) - std::max(a.left, b.left) > 1 &&
         std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > 1;
}

// Whether a note of the type has a stem (its chord's, where it is a chord's member).
bool TypeHasStem(int type) {
  return (type >= 0 && type <= 6) || (type >= 9 && type <= 11) || type == 13 || type == 14 ||
         (type >= 18 && type <= 21);
}

// What in a drawn row covers what, read from the ink the row records and the boxes of its heads,
// dots and ties: two heads on one another (a pixel shared at the rim, as heads a third apart
// touch, is no cover), a tie or a note's dots on a head or a sign, two ties crossing, a rest on a
// head, a sign, a stem, a flag or a beam, a sign on a head, and a head that touches no stem though
// its chord has one. Each fault is told with its place.
std::vector<std::string> RowFaults(CLongStaffPicture& p, int row) {
  std::vector<std::string> faults;
  const std::vector<StaffNote>& notes = p.Notes(row);
  const staff_layout::InkMap ink = p.RecordInk(row);
  const auto at = [](const StaffNote& n) {
    return std::to_string(n.pitch) + "@" + std::to_string(n.start);
  };
  const std::vector<long> voices = ink_reader::VoicesOf(notes, p.TicksPerRow(row));
  std::vector<std::pair<size_t, Rect>> heads;
  for (size_t i = 0; i < notes.size(); ++i) {
    Rect box;
    if (notes[i].pitch >= 0 && p.HeadBox(row, static_cast<int>(i), &box)) heads.emplace_back(i, box);
  }
  for (size_t a = 0; a < heads.size(); ++a) {
    const Rect& box = heads[a].second;
    for (size_t b = 0; b < a; ++b) {
      const Rect& other = heads[b].second;
      // (A pitch one voice gives twice at one tick is one head, which stands for both.)
      const StaffNote& n = notes[heads[a].first];
      const StaffNote& o = notes[heads[b].first];
      if (box == other && n.pitch == o.pitch && n.start == o.start &&
          voices[heads[a].first] == voices[heads[b].first]) {
        continue;
      }
      if (Covers(box, other)) {
        faults.push_back("heads " + at(notes[heads[b].first]) + " and " + at(notes[heads[a].first]) +
                         " cover each other");
      }
    }
    // Its dots and its tie keep off the other heads, the signs and the other ties.
    Rect marks[2];
    p.NoteMarks(row, static_cast<int>(heads[a].first), &marks[0], &marks[1]);
    for (int m = 0; m < 2; ++m) {
      const Rect& mark = marks[m];
      if (mark.IsEmpty()) continue;
      const std::string what = std::string(m == 0 ? "the dots of " : "the tie of ") + at(notes[heads[a].first]);
      for (size_t b = 0; b < heads.size(); ++b) {
        if (b != a && Covers(mark, heads[b].second))
          faults.push_back(what + " on the head " + at(notes[heads[b].first]));
        Rect tie;
        if (m == 1 && b < a && p.NoteMarks(row, static_cast<int>(heads[b].first), nullptr, &tie) &&
            Covers(mark, tie)) {
          faults.push_back(what + " crosses the tie of " + at(notes[heads[b].first]));
        }
      }
      bool onSign = false;
      for (int y = mark.top + 1; y < mark.bottom - 1 && !onSign; ++y) {
        for (int x = mark.left + 1; x < mark.right - 1 && !onSign; ++x) {
          onSign = (ink.At(x, y) & staff_layout::kAccidentalInk) != 0;
        }
      }
      if (onSign) faults.push_back(what + " on a sign");
    }
    // A head whose chord has a stem touches it (a pixel round the head counts).
    bool stemmed = false;
    for (const StaffNote& n : notes) {
      stemmed = stemmed || (n.pitch >= 0 && n.start == notes[heads[a].first].start && TypeHasStem(n.type));
    }
    bool touches = false;
    for (int y = box.top - 1; y <= box.bottom && !touches; ++y) {
      for (int x = box.left - 1; x <= box.right && !touches; ++x) {
        touches = (ink.At(x, y) & staff_layout::kStemInk) != 0;
      }
    }
    if (stemmed && !touches) faults.push_back("head " + at(notes[heads[a].first]) + " has no stem");
  }
  using staff_layout::InkMap;
  const struct {
    uint16_t kind, under;
    const char* what;
  } kinds[] = {
      {staff_layout::kRestInk,
       staff_layout::kHeadInk | staff_layout::kAccidentalInk | staff_layout::kStrokeInk,
       "a rest on a note's head, sign, stem, flag or beam"},
      {staff_layout::kAccidentalInk, staff_layout::kHeadInk, "a sign on a head"},
  };
  for (const auto& c : kinds) {
    for (int y = 0; y < ink.Height(); ++y) {
      bool found = false;
      for (int x = 0; x < ink.Width() && !found; ++x) {
        const uint16_t k = ink.At(x, y);
        if ((k & c.kind) && (k & c.under)) {
          faults.push_back(std::string(c.what) + " at (" + std::to_string(x) + ", " +
                           std::to_string(y) + ")");
          found = true;
        }
      }
      if (found) break;
    }
  }
  return faults;
}

// Pages through every bar of a channel, four rows at a time, handing each row to `look` with its
// bar (from 0).
template <typename Look>
void ForEachShownBar(CImportToolDlg& tool, Look look) {
  const int limit = tool.ScrollLimit();
  int seen = -1;
  for (int first = 0;; first = std::min(first + 4, limit)) {
    tool.OnScroll(CImportToolDlg::kThumbPosition, first);
    for (int k = 0; k < 4; ++k) {
      if (first + k > seen) look(k, first + k);
    }
    seen = first + 3;
    if (first == limit) break;
  }
}

// Chords where notes held from the bar before meet notes struck at the bar's start, seconds, and
// chords a stem must reach across the row: every head stands clear of the others, and of the
// signs and rests, and touches its chord's stem. Notes held past the bar line by a few ticks only
// (the file's notes struck late and held their full length) end at it: the bar shows the chord
// struck again alone, and the bar before no tie.
TEST_F(ImportToolTest, HeldAndStruckChordsStandClearWithTheirStems) {
  CANTREL_NEED(fs::exists(kBlupi / "music007.mid"), "planetblupi-music-midi");
  Open();
  struct Case {
    const char* file;
    int channel, bar;  // the channel's place in the list, the bar from 1
    size_t heads;      // at the bar's first beat: at least, or (`exact`) just so many
    bool exact;
    const char* what;
  } cases[] = {
      {"music002.mid", 1, 7, 2, false, "69 held a sixteenth into 68 struck two ticks later"},
      {"music003.mid", 0, 21, 2, false, "71 held a sixteenth into 72 struck two ticks later"},
      {"music007.mid", 5, 9, 5, false, "43 62 65 67 71: the second F4-G4 before a rest, G2 far below"},
      {"music007.mid", 7, 10, 4, true, "50 53 55 59 held 7 ticks over, then 55 58 60 64 struck"},
      {"music007.mid", 5, 10, 5, true, "46 67 held 13 ticks over, then 48 67 70 72 76 struck"},
  };
  std::string loaded;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " channel " + std::to_string(c.channel + 1) + " bar " +
                 std::to_string(c.bar) + ": " + c.what);
    if (loaded != c.file) {
      Load(kBlupi / c.file);
      loaded = c.file;
    }
    tool->channelList->setCurrentIndex(c.channel);
    tool->OnChannelChanged();
    // The bar in the second row, the notes held from the bar before shown.
    tool->OnScroll(CImportToolDlg::kThumbPosition, c.bar - 2);
    ASSERT_EQ(tool->FirstBar(), c.bar - 2);
    size_t first = 0;
    for (const StaffNote& n : picture->Notes(1)) first += n.pitch >= 0 && n.start < 240 ? 1 : 0;
    if (c.exact) {
      EXPECT_EQ(first, c.heads);
      for (const StaffNote& n : picture->Notes(0)) EXPECT_EQ(n.tie, 0) << n.pitch << " at " << n.start;
    } else {
      EXPECT_GE(first, c.heads);
    }
    for (const std::string& fault : RowFaults(*picture, 1)) ADD_FAILURE() << fault;
    // The same bar at the top of the page (a click on the scroll bar's arrow on) holds the same
    // notes.
    const std::vector<StaffNote> second = picture->Notes(1);
    tool->scrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(tool->FirstBar(), c.bar - 1);
    const std::vector<StaffNote>& top = picture->Notes(0);
    ASSERT_EQ(top.size(), second.size());
    for (size_t i = 0; i < top.size(); ++i) {
      EXPECT_EQ(std::make_tuple(top[i].pitch, top[i].start, top[i].type, top[i].tie),
                std::make_tuple(second[i].pitch, second[i].start, second[i].type, second[i].tie))
          << i;
    }
  }
}

// Every row of every channel, every page: no two heads, signs, dots, ties or rests of a row cover
// each other, and each head touches its chord's stem (see RowFaults).
TEST_P(ImportToolBlupiTest, EveryPlanetblupiRowKeepsItsHeadsSignsTiesAndRestsApartWithTheirStems) {
  CANTREL_NEED(fs::exists(kBlupi / "music000.mid"), "planetblupi-music-midi");
  Open();
  std::vector<fs::path> all = BlupiFiles();
  int faulty = 0;
  for (size_t f = static_cast<size_t>(GetParam()); f < all.size(); f += kBlupiParts) {
    Load(all[f]);
    ASSERT_NE(ImportToolSong, nullptr);
    for (int channel = 0; channel < 16; ++channel) {
      tool->channelList->setCurrentIndex(channel);
      tool->OnChannelChanged();
      ForEachShownBar(*tool, [&](int k, int bar) {
        const std::vector<std::string> faults = RowFaults(*picture, k);
        if (faults.empty()) return;
        // The first few rows at fault are told whole; the rest are counted.
        if (++faulty <= 12) {
          std::string told;
          for (const std::string& fault : faults) told += "\n  " + fault;
          ADD_FAILURE() << all[f].filename().string() << " channel " << channel + 1 << " bar "
                        << bar + 1 << ":" << told;
        }
      });
    }
  }
  EXPECT_EQ(faulty, 0) << "rows at fault";
}

// Every note of every channel of the installed planetblupi files, on every page, reads as its
// pitch as a player reads a grand staff: every head of a staff by the mark in force in its band,
// a head with a sign of its own by that sign (see score_test::HeadMisread); every mark stands in
// a band and covers nothing, no stem or beam crossing its letters, and so does every head's own
// sign. (The rows' pixels are read as a player reads them in the score tests.) Every row is read;
// what no change mends yet is listed in blupi_reading_faults.txt beside this test.
TEST_P(ImportToolBlupiTest, EveryNoteOfEveryChannelReadsAsItsPitch) {
  CANTREL_NEED(fs::exists(kBlupi / "music000.mid"), "planetblupi-music-midi");
  Open();
  std::vector<fs::path> all = BlupiFiles();
  for (size_t f = static_cast<size_t>(GetParam()); f < all.size(); f += kBlupiParts) {
    const std::string file = all[f].filename().string();
    SCOPED_TRACE(file);
    Load(all[f]);
    ASSERT_NE(ImportToolSong, nullptr);
    std::set<std::string> faults;
    for (int channel = 0; channel < 16; ++channel) {
      if (channel == 9) continue;  // drums stand at their instruments' places
      tool->channelList->setCurrentIndex(channel);
      tool->OnChannelChanged();
      ForEachShownBar(*tool, [&](int k, int bar) {
        const std::string row =
            file + " channel " + std::to_string(channel) + " bar " + std::to_string(bar + 1) + ": ";
        std::string wrong;
        if (!score_test::MarksInTheirBands(*picture, k, &wrong)) {
          faults.insert(row + wrong + " out of its band");
        }
        for (const auto* texts : {&picture->OctaveMarks(k), &picture->HeadSigns(k)}) {
          for (const StaffOctaveMark& m : *texts) {
            if (m.covered != 0) {
              faults.insert(row + m.text + " at " + std::to_string(m.box.left) + " covers " +
                            std::to_string(m.covered));
            }
          }
        }
        const std::vector<StaffNote>& notes = picture->Notes(k);
        for (int i = 0; i < static_cast<int>(notes.size()); ++i) {
          if (notes[static_cast<size_t>(i)].pitch < 0) continue;
          const std::string misread = score_test::HeadMisread(*picture, k, i);
          // (Up to the marks the reader lists after it.)
          if (!misread.empty()) faults.insert(row + misread.substr(0, misread.find(';')));
        }
      });
    }
    score_test::ExpectFaultsAsListed(
        faults, cantrel_test::SourceDir() / "tests/dialogs/import_tool/blupi_reading_faults.txt",
        file + " ");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ImportToolBlupiTest, ::testing::Range(0, kBlupiParts));

// A real song whose tracks hold two channels each (planetblupi's music004, its tracks joined by
// mido: the conductor with the first two channels, the third with the drums): every channel's
// view shows that channel's notes and no other's.
TEST_F(ImportToolViewsTest, ChannelsSharingATrackOfARealSongEachShowTheirOwnNotes) {
  CANTREL_NEED(fs::exists(kBlupi / "music004.mid"), "planetblupi-music-midi");
  CANTREL_NEED_MIDO();
  Open();
  const fs::path joined = cantrel_test::TempDir() / "music004-joined.mid";
  ASSERT_TRUE(cantrel_test::MidoJoinTracks(kBlupi / "music004.mid", {{0, 1, 2}, {3, 4}}, joined));
  ExpectViewsShowMidosNotes(joined);
  EXPECT_EQ(cantrel_test::Sink().Count(), 0u);
}

// The rows of real piano and bass channels, whose chords reach far above and below the rows'
// range, read as a player reads a grand staff: every note's head stands where the mark in force
// in the band of its side says (see score_test::ReadByMarks), each mark in the band of its kind,
// the heads of a chord in the order of their pitches, no two on one place. Every row holding
// notes outside the range is read; the reader knows filled heads, so that bars of half and whole
// notes are passed over. What no change mends yet is listed in piano_bass_reading_faults.txt
// beside this test.
TEST_F(ImportToolTest, RowsOfPianoAndBassChannelsReadAsTheirPitches) {
  CANTREL_NEED(fs::exists(kBlupi / "music000.mid"), "planetblupi-music-midi");
  Open();
  struct Channel {
    const char* file;
    int channel;
    const char* what;
  };
  const Channel channels[] = {
      {"music000.mid", 1, "a piano's chords up to 102"},
      {"music000.mid", 2, "a synth bass down to 24"},
      {"music002.mid", 2, "an electric bass in chords down to 26"},
      {"music005.mid", 4, "a lead bass in chords up to 86"},
  };
  const auto ink = [](plat::ColorRef c) {
    const int r = plat::GetRValue(c), g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return c != 0x646464 && (r + g + b) / 3 < 160;
  };
  std::string loaded;
  std::set<std::string> faults;
  for (const Channel& c : channels) {
    SCOPED_TRACE(std::string(c.file) + " channel " + std::to_string(c.channel) + ": " + c.what);
    if (loaded != c.file) {
      Load(kBlupi / c.file);
      loaded = c.file;
    }
    tool->channelList->setCurrentIndex(c.channel);
    tool->OnChannelChanged();
    int outside = 0;
    ForEachShownBar(*tool, [&](int k, int bar) {
      bool leaves = false, open = false;
      for (const StaffNote& n : picture->Notes(k)) {
        if (n.pitch < 0) continue;
        leaves = leaves || n.pitch < 40 || n.pitch > 83;
        open = open || n.type == kNoteHalf || n.type == kNoteDottedHalf ||
               n.type == kNoteDoubleDottedHalf || n.type == kNoteWhole ||
               n.type == 17;  // a long chord member
      }
      if (!leaves || open) return;
      const std::string row = std::string(c.file) + " channel " + std::to_string(c.channel) +
                              " bar " + std::to_string(bar + 1) + ": ";
      plat::Dc* dc = picture->Surface(k);
      const score_test::PixelAt pixel = [dc](int x, int y) { return dc->GetPixel(x, y); };
      std::string wrong;
      if (!score_test::MarksInTheirBands(*picture, k, &wrong)) faults.insert(row + wrong);
      const std::vector<StaffNote>& notes = picture->Notes(k);
      for (size_t i = 0; i < notes.size(); ++i) {
        const StaffNote& n = notes[i];
        if (n.pitch < 0) continue;
        const std::string note = std::to_string(n.pitch) + " at " + std::to_string(n.start);
        outside += n.pitch < 40 || n.pitch > 83 ? 1 : 0;
        if (score_test::ReadByMarks(*picture, k, n, pixel, ink) < 0) {
          faults.insert(row + note + " not where a mark says");
        }
        // In the order of the pitches (a head with a sign of its own, read by its sign, may
        // stand where the row had room for it), no two on one place.
        Rect box, other;
        ASSERT_TRUE(picture->HeadBox(k, static_cast<int>(i), &box));
        const auto signed_ = [&](size_t note) {
          const std::vector<StaffOctaveMark>& signs = picture->HeadSigns(k);
          return std::any_of(signs.begin(), signs.end(), [note](const StaffOctaveMark& m) {
            return m.note == static_cast<int>(note);
          });
        };
        for (size_t j = 0; j < i; ++j) {
          if (notes[j].start != n.start || notes[j].pitch < 0 || notes[j].pitch == n.pitch ||
              !picture->HeadBox(k, static_cast<int>(j), &other)) {
            continue;
          }
          if (!signed_(i) && !signed_(j) && (notes[j].pitch < n.pitch) != (other.top > box.top)) {
            faults.insert(row + note + " and " + std::to_string(notes[j].pitch) + " out of order");
          }
          if (other.top == box.top && other.left == box.left) {
            faults.insert(row + note + " on the place of " + std::to_string(notes[j].pitch));
          }
        }
      }
    });
    EXPECT_GT(outside, 0) << "no note outside the range looked at";
  }
  score_test::ExpectFaultsAsListed(
      faults, cantrel_test::SourceDir() / "tests/dialogs/import_tool/piano_bass_reading_faults.txt",
      "");
}

}  // namespace
