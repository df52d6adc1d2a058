// A MIDI file made into the song: metre, bars and their limit, chords from XF events and
// from the analysis, the melody's cells, lyrics and the octave fit; the text helpers.
#include "song/midi_import.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "import_util.h"
#include "music/midi_track.h"
#include "music/tune_structure.h"
#include "music/music_data.h"
#include "music/xf_data.h"
#include "platform/core/encoding.h"
#include "song/song_data.h"
#include "tests/support/test_support.h"
#include "util/gne_error.h"

namespace {

using namespace import_test;
namespace fs = std::filesystem;

// Strips trailing spaces only, so a chord name that fills out its field with blanks compares equal
// to the plain name; a name of nothing but blanks becomes empty.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Import state, chord analysis state and the message sink all outlive a single test, so the
// fixture resets them before each one. Tests either call Import, which expects success, or call
// CKvImport::ImportFile directly when they need a failure, a prepared file or the told flag.
class MidiImport : public ::testing::Test {
 protected:
  // Tests with several cases also call this by hand between cases. It replaces song_, so a
  // reference or pointer into the old song must not be kept across the call.
  void SetUp() override {
    ResetMidiImportModule();
    ResetChordAnalysisModule();
    cantrel_test::Sink().Clear();
    song_ = std::make_unique<CSongData>();
  }

  // Imports the bytes; returns the channel the import proposed.
  int32_t Import(const Bytes& file, const MelodyChannelCallback& cb = nullptr) {
    const fs::path p = cantrel_test::TempDir() / "in.mid";
    Write(p, file);
    // Stays -1 when the import never reaches the channel callback, which no valid channel index
    // can be confused with.
    int32_t proposed = -1;
    // The proposal is stored before the test's own callback runs, because that callback may
    // overwrite the channel. Import therefore returns what was proposed, not what was finally
    // chosen.
    auto wrap = [&](int32_t& channel, XfData& song) {
      proposed = channel;
      if (cb) cb(channel, song);
    };
    EXPECT_TRUE(CKvImport::ImportFile(p, *song_, wrap));
    return proposed;
  }

  int LimitMessages() const {
    // Counts messages rather than noting their presence, so that a limit reported twice fails a
    // test as well.
    int n = 0;
    for (const std::string& t : cantrel_test::Sink().Texts())
      if (t.find("読み込める最大の小節数") != std::string::npos) ++n;
    return n;
  }

  std::unique_ptr<CSongData> song_;
};

// A melody of quarter notes on channel 0 (piano), `bars` bars of `beats` beats.
std::vector<Ev> QuarterLine(int bars, int beats, int division, std::initializer_list<int> pitches,
                            int channel = 0) {
  // Pitches repeat in a cycle until all beats are filled, so the list must not be empty. Each note
  // ends 10 ticks before the next begins: at division 96 a note lasts 86 ticks, and its note-off
  // is never sorted after the next note-on.
  std::vector<Ev> t;
  Program(t, channel, 0);
  std::vector<int> p(pitches);
  for (int i = 0; i < bars * beats; ++i) Note(t, int64_t{i} * division, channel, p[i % p.size()], division - 10);
  return t;
}

// The metre is given as numerator and power of two, so {6, 3} is 6/8. Both 6/8 and 2/2 are
// expected to become four quarter beats a bar.
TEST_F(MidiImport, BeatsPerBarFromTheMetre) {
  struct Case {
    int numerator, power, beats;
  };
  for (const Case c : {Case{3, 2, 3}, Case{4, 2, 4}, Case{6, 3, 4}, Case{2, 2, 4}}) {
    // Always 12 quarters, whatever the metre. The time signature is appended after the notes, and
    // the stable sort in TrackChunk puts it at tick 0 behind the first note-on, so the import also
    // has to cope with that order.
    std::vector<Ev> t = QuarterLine(4, 3, 96, {60, 62, 64, 65, 67});
    TimeSignature(t, c.numerator, c.power);
    Import(Smf({t}, 96));
    EXPECT_EQ(song_->beats_per_bar, c.beats) << c.numerator << "/" << (1 << c.power);
    // Rounds up, so a part-filled last bar counts: 12 beats give 4 bars of 3, or (12 + 3) / 4 = 3
    // bars of 4.
    EXPECT_EQ(song_->bar_count, (12 + c.beats - 1) / c.beats);
  }
}

TEST_F(MidiImport, MelodyCellsOfQuartersAndEighths) {
  std::vector<Ev> t;
  Program(t, 0, 0);
  Note(t, 0, 0, 72, 470);      // quarter
  Note(t, 480, 0, 74, 230);    // eighth
  Note(t, 720, 0, 76, 230);    // eighth
  Note(t, 1440, 0, 77, 900);   // half after a quarter rest
  Import(Smf({t}, 480));
  const std::vector<SongNote> notes = SongNotes(*song_);
  ASSERT_EQ(notes.size(), 4u);
  // The file has 480 ticks to the quarter and SongNotes reports 96, so onsets shrink by five: 480
  // becomes 96, 720 becomes 144 and 1440 becomes 288.
  const SongNote expected[] = {{0, 72}, {96, 74}, {144, 76}, {288, 77}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(notes[i].tick, expected[i].tick) << i;
    EXPECT_EQ(notes[i].pitch, expected[i].pitch) << i;
  }
  // A cell covers an eighth, 48 ticks, so cell 4 begins at 192, which is file tick 960, where the
  // second eighth note's beat is over.
  EXPECT_EQ(song_->cells[4].slot[0], NoteSlotRest);  // the quarter rest
  // The file holds no tempo event, so this is the MIDI default of 120 quarters a minute.
  EXPECT_EQ(song_->info.GetInt(SongInfoBlock::kTempo), 120);
}

TEST_F(MidiImport, LongFileStopsAtTheLimitOnceAndSaves) {
  // 300 bars of 4 are 1200 quarters, more than the 1024 beats (256 bars of 4) that are expected to
  // survive.
  std::vector<Ev> t = QuarterLine(300, 4, 96, {60, 62, 64, 65, 67, 69, 71, 72});
  Import(Smf({t}, 96));
  EXPECT_EQ(LimitMessages(), 1);
  EXPECT_EQ(song_->bar_count, 256);
  EXPECT_TRUE(CSongData::IsValidShape(song_->bar_count, song_->beats_per_bar, song_->key_index));
  const std::vector<SongNote> notes = SongNotes(*song_);
  ASSERT_EQ(notes.size(), 1024u);  // every quarter of bars 0..255
  // The last quarter kept is beat 3 of bar 255: 255 * 4 + 3 = 1023, at 96 ticks each.
  EXPECT_EQ(notes.back().tick, 1023 * 96);

  const fs::path p = cantrel_test::TempDir() / "long.kvs";
  ASSERT_TRUE(song_->Save(&p));
  int bars = 0, bpb = 0, key = 0, metre = 0;
  bool read_ok = false;
  auto back = CSongData::LoadFromFile(p, &bars, &bpb, &key, &metre, &read_ok);
  // Must stop the test on failure, since the loaded song is dereferenced below.
  ASSERT_TRUE(read_ok);
  EXPECT_EQ(bars, 256);
  EXPECT_EQ(SongNotes(*back).size(), 1024u);
}

TEST_F(MidiImport, ThreeFourLimitKeepsWholeBeats) {
  std::vector<Ev> t = QuarterLine(400, 3, 96, {60, 64, 67});
  TimeSignature(t, 3, 2);
  Import(Smf({t}, 96));
  EXPECT_EQ(LimitMessages(), 1);
  EXPECT_EQ(song_->beats_per_bar, 3);
  // The limit counts beats, not bars: 1024 / 3 gives 341 whole bars, or 1023 beats, and the one
  // beat left over is not used. That is more bars than the 256 allowed in 4/4.
  EXPECT_EQ(song_->bar_count, 1024 / 3);
  EXPECT_TRUE(CSongData::IsValidShape(song_->bar_count, song_->beats_per_bar, song_->key_index));
}

TEST_F(MidiImport, OctaveFit) {
  struct Case {
    std::initializer_list<int> pitches;
    int lowest, highest;
  };
  // Both ends of the range move by the same 12 semitones: 40..65 becomes 52..77, and 62..90
  // becomes 50..78. The pitch lists live as long as this array, so use the cases by reference; a
  // copied Case would still point at the array's own lists.
  const Case cases[] = {
      {{40, 45, 52, 57, 65, 60}, 52, 77},  // raised
      {{62, 70, 78, 90, 85, 74}, 50, 78},  // lowered
      {{55, 60, 64, 67, 72, 76}, 55, 76},  // left alone
  };
  for (const Case& c : cases) {
    SetUp();
    // Two bars give eight notes for six pitches, so every pitch of the list is played and the
    // range found covers the lowest and the highest.
    Import(Smf({QuarterLine(2, 4, 96, c.pitches)}, 96));
    int lo = 0, hi = 0;
    song_->GetPitchRange(&lo, &hi, -1, -1);
    EXPECT_EQ(lo, c.lowest);
    EXPECT_EQ(hi, c.highest);
  }
}

TEST_F(MidiImport, LyricsOnTheirNotes) {
  // Karaoke file: notes at quarters 0, 1, 3; lyrics at 0, 1, 2 (no note there) and 3.
  MidiTrack notes(kTrackNotes, kDefaultMusicCapacity);
  notes.AddProgramChange(0, 0);
  notes.AddNote(0, 0, 72, 100, 400);
  notes.AddNote(0, 480, 74, 100, 400);
  notes.AddNote(0, 960, 76, 100, 400);
  notes.AddEndOfTrackAt(480);
  auto* karaoke = new MidiTrack(kTrackEvents, kDefaultMusicCapacity);
  const std::string words[] = {"ab/", "abcdefgh", "zz", "[x]y"};
  for (int i = 0; i < 4; ++i)
    karaoke->AddMetaEvent(480, 0x05, words[i].data(), static_cast<int32_t>(words[i].size()));
  // Each lyric was added 480 ticks after the one before, which would put the first at quarter 1.
  // Clearing its delta moves all four back, to quarters 0, 1, 2 and 3.
  karaoke->events[0]->delta = 0;
  karaoke->AddEndOfTrackAt(480);
  // The note at quarter 2 is missing: move the third note to quarter 3.
  notes.events[3]->delta = 960;
  XfData file(notes, karaoke, 480);
  const fs::path p = cantrel_test::TempDir() / "k.mid";
  ASSERT_EQ(file.SaveFile(p), 1);
  cantrel_test::Sink().Clear();
  ASSERT_TRUE(CKvImport::ImportFile(p, *song_, nullptr));
  // Nine bytes for an eight-byte field: the copy below never touches the last one, so the string
  // is terminated even when the field is full.
  char lyric[9] = {};
  // Takes an index in eighths, so quarters 0 to 3 are found at cells 0, 2, 4 and 6.
  auto lyric_at = [&](int eighth) {
    std::memcpy(lyric, song_->cells[eighth].lyric[0], 8);
    return std::string(lyric);
  };
  EXPECT_EQ(lyric_at(0), "ab");
  EXPECT_EQ(lyric_at(2), "abcdef");  // 8 bytes: cut to 6
  EXPECT_EQ(lyric_at(4), "");        // no note there
  EXPECT_EQ(lyric_at(6), "xy");
  EXPECT_NE(std::string(song_->lyrics_area).find("ab"), std::string::npos);
  EXPECT_EQ(song_->lyrics_area[0] == '\r' || song_->lyrics_area[0] == '\n', false);
}

// Lyric cuts never split a double-byte character: after 6 bytes for a syllable, after
// 255 bytes for a long event, and the lyrics text at 2047 bytes.
TEST_F(MidiImport, LyricCutsKeepWholeCharacters) {
  // 32 quarters: the first four carry the syllables under test, and the other 28 carry the filler
  // that overflows the lyrics area. The byte counts given here rely on string literals being
  // compiled with two bytes to a kana, as in CP932.
  std::vector<Ev> t = QuarterLine(8, 4, 96, {60, 62, 64, 65});
  // One event longer than 255 bytes, to pass through the cut for long events before the cut for a
  // syllable.
  const std::string long_line = std::string(300, 'x');
  const std::pair<std::string, std::string> syllables[] = {
      {"さくらさくら", "さくら"},  // 12 bytes: 6
      {"aさくらさ", "aさく"},       // 9 bytes: 5, not half of "ら"
      {"ab/cdefg", "abcdef"},      // marks dropped first, then cut
      {long_line, "xxxxxx"},
  };
  for (int i = 0; i < 4; ++i) Text(t, i * 96, 0x05, syllables[i].first);
  // Enough text for the 2047-byte lyrics area: double-byte words and line ends.
  for (int i = 0; i < 150; ++i) Text(t, (4 + i % 28) * 96, 0x05, i % 5 == 4 ? "うた<" : "うたのことばです/");
  Import(Smf({t}, 96));
  for (int i = 0; i < 4; ++i) {
    // The field need not end in a zero byte when full, so the read is bounded to its 8 bytes.
    EXPECT_EQ(std::string(song_->cells[i * 2].lyric[0], strnlen(song_->cells[i * 2].lyric[0], 8)),
              syllables[i].second) << i;
  }
  const std::string area(song_->lyrics_area, strnlen(song_->lyrics_area, sizeof song_->lyrics_area));
  // With no terminator strnlen would return the full size, so this also proves that a zero byte
  // lies inside the area.
  EXPECT_LT(area.size(), sizeof song_->lyrics_area);
  // Whole characters and whole line ends only.
  size_t i = 0;
  // Goes by whole characters, because a trail byte can have the same value as a lead byte and
  // would be misread by a plain byte scan. The lead range tested covers the kana used in this
  // test.
  while (i < area.size()) {
    if (static_cast<uint8_t>(area[i]) >= 0x81 && static_cast<uint8_t>(area[i]) <= 0x9F) {
      ASSERT_LT(i + 1, area.size()) << "half a character at the end";
      i += 2;
    } else {
      if (area[i] == '\r') {
        ASSERT_LT(i + 1, area.size());
        EXPECT_EQ(area[i + 1], '\n');
      }
      ++i;
    }
  }
}

TEST_F(MidiImport, LyricsFromThePlainSongTrack) {
  // Notes start at ticks 0, 96, 192 and 288, so tick 96 is the note in cell 2, while tick 144
  // falls on cell 3, where nothing starts.
  std::vector<Ev> t = QuarterLine(1, 4, 96, {60, 62, 64, 65});
  Text(t, 96, 0x05, "la");
  Text(t, 144, 0x05, "mid");  // between notes: dropped
  Import(Smf({t}, 96));
  EXPECT_EQ(std::string(song_->cells[2].lyric[0], 2), "la");
  EXPECT_EQ(song_->cells[3].lyric[0][0], 0);
}

TEST_F(MidiImport, XfChordsHoldUntilTheNext) {
  std::vector<Ev> t = QuarterLine(4, 4, 96, {60, 64, 67, 72});
  Meta(t, 96, 0x7F, {0x43, 0x7B, 0x01, 0x31, 0x00, 0x7F, 0x00});  // C at beat 1
  Meta(t, 384 + 192, 0x7F, {0x43, 0x7B, 0x01, 0x35, 19, 0x7F, 0x00});  // G7 at bar 1 beat 2
  Meta(t, 768, 0x7F, {0x43, 0x7B, 0x01});  // too short: not a chord
  Meta(t, 1152, 0x7F, {0x43, 0x7B, 0x01, 0x36, 8});  // Am at bar 3
  Import(Smf({t}, 96));
  // Beat 0 comes before the first chord event yet is expected to be C, so the first chord also
  // reaches back to the start. The short event at bar 2 must not end G7, and the Am event counts
  // although it lacks the last two data bytes of the others.
  const char* expected[4][4] = {{"C", "C", "C", "C"},
                                {"C", "C", "G7", "G7"},
                                {"G7", "G7", "G7", "G7"},
                                {"Am", "Am", "Am", "Am"}};
  for (int bar = 0; bar < 4; ++bar)
    for (int beat = 0; beat < 4; ++beat)
      EXPECT_EQ(Trim(ChordOf(*song_, bar, beat)), expected[bar][beat]) << bar << ":" << beat;
}

TEST_F(MidiImport, ChordsFromAnalysedNames) {
  MidiImportState& st = ImportState();
  // Names are written straight into the analysis state, one per fixed-size entry, so the
  // conversion is tested without running an analysis.
  const char* names[] = {"UnKnown", "G7(9,13)", "Cdim6", "Cdim7", "Am7(9)", "DonF#"};
  for (int i = 0; i < 6; ++i)
    std::snprintf(&st.chord_names[static_cast<size_t>(i) * kChordNameBytes], kChordNameBytes, "%s", names[i]);
  // Two fewer than the 8 slots that 4 bars of 4 need at two beats each, which leaves slots 6 and 7
  // without a name.
  st.slot_count = 6;
  st.key[0] = 7;  // G
  st.key[1] = 0;
  song_->Reset(4, 4, 1, 1);
  CKvImport::ChordsFromAnalysis(4, 4, 2, *song_);
  // An unknown name and the slots past the end take the key's chord, G. Tensions and the bass
  // after "on" are dropped, and Cdim6 turns into Cm while Cdim7 keeps its name.
  const char* expected[] = {"G", "G7", "Cm", "Cdim7", "Am7", "D", "G", "G"};
  for (int slot = 0; slot < 8; ++slot) {
    for (int half = 0; half < 2; ++half) {
      // Slot 5, for example, covers beats 10 and 11, which are beats 2 and 3 of bar 2.
      const int beat = slot * 2 + half;
      EXPECT_EQ(Trim(ChordOf(*song_, beat / 4, beat % 4)), expected[slot]) << "slot " << slot;
    }
  }
}

TEST_F(MidiImport, TheCallbackChoosesTheChannel) {
  std::vector<Ev> a = QuarterLine(2, 4, 96, {72, 74, 76, 77}, 0);
  std::vector<Ev> b = QuarterLine(2, 4, 96, {60, 59}, 1);
  std::vector<Ev> t = a;
  t.insert(t.end(), b.begin(), b.end());
  // Returns 0 although the callback picks 1, because the fixture stores the proposal first. The
  // first pitch, 60, shows that the choice took effect.
  EXPECT_EQ(Import(Smf({t}, 96), [](int32_t& ch, XfData&) { ch = 1; }), 0);
  std::vector<SongNote> notes = SongNotes(*song_);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0].pitch, 60);

  SetUp();
  Import(Smf({t}, 96), [](int32_t& ch, XfData&) { ch = 99; });  // outside: channel 1 (index 0)
  notes = SongNotes(*song_);
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0].pitch, 72);
}

// The programs of the channels decide which lists a channel may join: a synth drum (118) plays
// chords but is no accompaniment, the flute is the melody, the acoustic bass the bass. The file
// is checked with mido first, then read as the import reads it.
TEST_F(MidiImport, ChannelProgramsTypeTheChannels) {
  CANTREL_NEED_MIDO();
  // Each part gets its own track, so Smf writes a format 1 file.
  std::vector<Ev> flute, bass, synth_drum;
  Program(flute, 0, 73);
  Program(bass, 1, 33);
  Program(synth_drum, 2, 118);
  for (int beat = 0; beat < 16; ++beat) {
    const int64_t tick = int64_t{beat} * 480;
    Note(flute, tick, 0, 72 + beat % 5, 450);
    // The bass plays every second beat, 36 and 43 by turns, and its 900 ticks end before the next
    // bass note 960 ticks on.
    if (beat % 2 == 0) Note(bass, tick, 1, beat % 4 == 0 ? 36 : 43, 900);
    for (int pitch : {60, 64, 67}) Note(synth_drum, tick, 2, pitch, 200);
  }
  const Bytes file = Smf({flute, bass, synth_drum}, 480);
  const fs::path p = cantrel_test::TempDir() / "programs.mid";
  Write(p, file);

  int division = 0;
  std::vector<std::string> lines;
  ASSERT_TRUE(cantrel_test::MidoEventLines(p, &division, &lines));
  std::vector<std::string> programs;
  for (const std::string& l : lines)
    if (l.rfind("program ", 0) == 0) programs.push_back(l);
  // Each line reads channel, tick, program. Checking the file on its own first means that a later
  // mismatch lies in the reading, not in the bytes written here.
  EXPECT_EQ(programs,
            (std::vector<std::string>{"program 0 0 73", "program 1 0 33", "program 2 0 118"}));

  int is_karaoke = 0;
  XfData karaoke(&p, 0, &is_karaoke);
  ASSERT_NE(karaoke.track, nullptr);
  // The file is written at 480 ticks to the quarter; it is brought to the same 96 that Analyse is
  // told to work with.
  karaoke.SetDivision(96);
  TuneStructure structure;
  structure.Analyse(karaoke, 96);
  EXPECT_EQ(structure.program[0], 73);
  EXPECT_EQ(structure.program[1], 33);
  EXPECT_EQ(structure.program[2], 118);
  EXPECT_EQ(structure.part_type[0], kPartMelody);
  EXPECT_EQ(structure.part_type[1], kPartBass);
  EXPECT_NE(structure.part_type[2], kPartAccompaniment);
  // Shows that the channel was seen at all; otherwise the check above would also pass for a
  // channel that had been skipped.
  EXPECT_EQ(structure.used[2], 1);

  EXPECT_EQ(Import(file), 0);  // the flute's channel
}

TEST_F(MidiImport, UnreadableFileLeavesTheSong) {
  song_->Reset(4, 4, 0, 1);
  // A marker note: if a failed import cleared or rebuilt the song, it would be gone.
  song_->cells[0].slot[0] = 64;
  EXPECT_FALSE(CKvImport::ImportFile(cantrel_test::TempDir() / "missing.mid", *song_, nullptr));
  const fs::path junk = cantrel_test::TempDir() / "junk.mid";
  Write(junk, Bytes(100, 0x55));
  EXPECT_FALSE(CKvImport::ImportFile(junk, *song_, nullptr));
  EXPECT_EQ(song_->bar_count, 4);
  EXPECT_EQ(song_->cells[0].slot[0], 64);
  EXPECT_GE(cantrel_test::Sink().Count(), 1u);  // the file's own box
}

// A channel chosen without a note in the file gives no song: one box says so, the song keeps
// every byte, and no bar-limit message comes with it. A channel with notes is taken.
TEST_F(MidiImport, AChannelWithoutNotesIsRefusedAndTheSongStays) {
  // Channel indexes count from 0 here, so index 3 is channel 4 and the drums' index 9 is channel
  // 10.
  std::vector<Ev> melody = QuarterLine(4, 4, 96, {72, 74, 76, 77}, 0);
  Program(melody, 3, 40);  // channel 4: a program and a controller, no note
  melody.push_back({96, {0xB3, 7, 100}});
  std::vector<Ev> drums;
  for (int i = 0; i < 32; ++i) Note(drums, i * 48, 9, 36 + i % 3, 40);
  const std::vector<Ev> long_melody = QuarterLine(300, 4, 96, {60, 62, 64, 65}, 0);
  struct Case {
    const char* what;
    std::vector<Ev> track;
    int chosen;  // -1: the proposed one as it stands
    bool taken;
    int limit_messages;
  };
  // The long melody appears twice to fix the order of the checks: with an empty channel the
  // refusal comes alone, and the limit message appears only once the channel is accepted.
  const Case cases[] = {
      {"a channel with no event at all", melody, 5, false, 0},
      {"a channel with a program and a controller only", melody, 3, false, 0},
      {"the melody's channel", melody, 0, true, 0},
      {"drums only, the proposal as it stands", drums, -1, false, 0},
      {"drums only, their channel chosen", drums, 9, true, 0},
      {"longer than the song holds, an empty channel", long_melody, 7, false, 0},
      {"longer than the song holds, its channel", long_melody, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The shape and key differ from what the 4/4 files would give, so even a partial import would
    // show in the saved bytes.
    song_->Reset(6, 3, 5, 1);
    song_->cells[0].slot[0] = 64;
    // Taken between two edits, so the undo image holds only the first note and the song holds
    // both. The two images differ, and comparing each one shows that neither was overwritten.
    song_->TakeUndoSnapshot();
    song_->cells[1].slot[0] = 66;
    const std::vector<uint8_t> before = song_->SerializeToVector();
    const std::vector<uint8_t> undo = song_->UndoImage();
    const fs::path p = cantrel_test::TempDir() / "channels.mid";
    Write(p, Smf({c.track}, 96));
    bool told = false;
    const int chosen = c.chosen;
    const bool taken = CKvImport::ImportFile(
        p, *song_,
        [chosen](int32_t& ch, XfData&) {
          if (chosen >= 0) ch = chosen;
        },
        &told);
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(LimitMessages(), c.limit_messages);
    if (c.taken) {
      // Stays false even in the case that reports the bar limit: the flag stands for a refusal
      // already shown to the user, not for just any message.
      EXPECT_FALSE(told);
      EXPECT_FALSE(SongNotes(*song_).empty());
      continue;
    }
    EXPECT_TRUE(told);
    EXPECT_EQ(cantrel_test::Sink().Texts(),
              std::vector<std::string>{CKvImport::ErrorText(CKvImport::kNoNotesOnChannel)});
    EXPECT_EQ(song_->SerializeToVector(), before);
    EXPECT_EQ(song_->UndoImage(), undo);
  }
}

// A file that is not there, a folder, and a file larger than a MIDI song can be are refused
// before they are read, in one box with the path; a file of exactly that size is read.
TEST_F(MidiImport, FilesThatCannotBeAMidiSongAreRefusedInOneBoxWithTheirPath) {
  const fs::path dir = cantrel_test::TempDir() / "refused_files";
  fs::create_directories(dir);
  // Every file that exists is this valid tune lengthened with zero bytes, so size alone decides
  // between refusal and success.
  const Bytes tune = Smf({QuarterLine(2, 4, 96, {60, 62, 64, 65})}, 96);
  const std::string too_large =
      "MDLD17000003 Midiファイルの読み込みでデータが大きすぎてロードできませんでした。\n";
  struct Case {
    const char* what;
    std::function<fs::path()> make;
    std::function<std::string(const std::string&)> box;  // of the shown path; "" taken
  };
  // The files are made by functions run inside the loop, not while the table is built, so each one
  // appears just before its own import.
  const Case cases[] = {
      {"missing", [&] { return dir / "gone.mid"; },
       [](const std::string& p) { return GneFormatError(kGneFileNotFound, p.c_str()); }},
      {"a folder",
       [&] {
         fs::create_directories(dir / "folder.mid");
         return dir / "folder.mid";
       },
       [](const std::string& p) { return GneFormatError(kGneFileOpenFailed, p.c_str()); }},
      {"a tune, then nothing for a tebibyte (sparse)",
       [&] {
         Write(dir / "huge.mid", tune);
         fs::resize_file(dir / "huge.mid", uint64_t{1} << 40);
         return dir / "huge.mid";
       },
       [&](const std::string& p) { return too_large + p; }},
      {"one byte more than a song holds",
       [&] {
         Write(dir / "over.mid", tune);
         fs::resize_file(dir / "over.mid", kDefaultMusicCapacity + 1);
         return dir / "over.mid";
       },
       [&](const std::string& p) { return too_large + p; }},
      {"exactly what a song holds",
       [&] {
         Write(dir / "full.mid", tune);
         fs::resize_file(dir / "full.mid", kDefaultMusicCapacity);
         return dir / "full.mid";
       },
       [](const std::string&) { return std::string(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    song_->Reset(4, 4, 0, 1);
    song_->cells[0].slot[0] = 64;
    const std::vector<uint8_t> before = song_->SerializeToVector();
    const fs::path p = c.make();
    // The box shows the path in CP932, so the expected text is built from the converted path and
    // not from the UTF-8 one.
    const std::string shown = plat::Utf8ToCp932(p.string());
    bool told = false;
    const bool taken = CKvImport::ImportFile(p, *song_, nullptr, &told);
    const std::string box = c.box(shown);
    // An empty expected box marks the case that must be imported, and then without any message.
    if (box.empty()) {
      EXPECT_TRUE(taken);
      EXPECT_EQ(cantrel_test::Sink().Count(), 0u);
      continue;
    }
    EXPECT_FALSE(taken);
    EXPECT_TRUE(told);
    EXPECT_EQ(cantrel_test::Sink().Texts(), std::vector<std::string>{box});
    EXPECT_EQ(song_->SerializeToVector(), before);
  }
}

TEST(KvImportText, CleanLyric) {
  // Section names such as intro or interlude empty the whole lyric, with or without angle
  // brackets, while other text loses only its marks. The double-byte cases guard against taking a
  // trail byte for an ASCII mark.
  const std::pair<std::string, std::string> cases[] = {
      {"<イントロ>", ""},
      {"間奏", ""},
      {"エンド", ""},
      {"a/b^c", "abc"},
      {"漢[かん]", "漢かん"},
      {"ー", "ー"},        // 81 5B: its trail byte is no "["
      {"ソ", "ソ"},        // 83 5C
      {"<x>", "x"},
      {std::string("a\x82"), "a"},  // a lead byte without its trail byte
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CKvImport::CleanLyric(in), out) << in;
}

TEST(KvImportText, NormalizeLyricBreaks) {
  // Breaks at the start vanish and longer runs shrink to two, so at most one blank line remains; a
  // single break at the end is kept. The fourth case also ends its run with a lone line feed.
  const std::pair<std::string, std::string> cases[] = {
      {"\r\n\nabc", "abc"},
      {"a\r\n\r\nb", "a\r\n\r\nb"},
      {"a\r\n\r\n\r\nb", "a\r\n\r\nb"},
      {"a\r\n\r\n\r\n\r\n\nb\r\n", "a\r\n\r\nb\r\n"},
      {"", ""},
  };
  for (auto [in, out] : cases) {
    // The call edits its argument in place, so it is given a copy.
    std::string text = in;
    CKvImport::NormalizeLyricBreaks(text);
    EXPECT_EQ(text, out);
  }
}

TEST(KvImportText, XfChordTypes) {
  // Tensions in brackets mostly fall back to the plain chord, as 7(b13) does to 2, but Maj6(9) and
  // 7b5 have numbers of their own. Unknown names and null give 0, the same as Maj.
  const std::pair<const char*, int> cases[] = {{"Maj", 0},     {"1+2+5", 0}, {"Maj6(9)", 14},
                                               {"Maj7(#11)", 3}, {"min(9)", 1}, {"min7(11)", 4},
                                               {"minMaj7", 5}, {"dim7", 12}, {"7(b13)", 2},
                                               {"7sus4", 8},   {"7b5", 17},  {"Maj7aug", 10},
                                               {"7aug", 11},   {"sus4", 7},  {"nonsense", 0}};
  for (const auto& [name, suffix] : cases) EXPECT_EQ(CKvImport::XfChordTypeToSuffix(name), suffix) << name;
  EXPECT_EQ(CKvImport::XfChordTypeToSuffix(nullptr), 0);
}

}  // namespace
