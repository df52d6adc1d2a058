/*
 * Checks the edits that reshape a song: inserting, copying, overwriting and deleting bars, beats
 * and eighths, transposing, mirroring and changing key. Many tests start from a song whose bars
 * carry their own number as a pitch, run an edit, and read the marks back to see which source bar
 * landed where. Chords are stored per beat and notes per eighth, so an edit has to move both
 * together. Refusals show in the return value, the unchanged song and the message count of a
 * shared sink, which must be empty when a test begins.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "song/song_data.h"
#include "tests/support/test_support.h"
#include "util/music_names.h"

namespace {

constexpr int R = NoteSlotRest, H = NoteSlotHold, V = NoteSlotVacant;

// A song whose bar i starts with pitch 40 + i and chord root i.
std::unique_ptr<CSongData> Numbered(int bars, int bpb = 4) {
  auto song = std::make_unique<CSongData>();
  song->Reset(bars, bpb, 0, 1);
  for (int bar = 0; bar < bars; ++bar) {
    // The remainder keeps the mark at 119 or less, inside the pitch range, so bar 80 is marked 40
    // again.
    song->SetNote(bar, 0, 40 + bar % 80, 1, false);
    // Only the first beat gets the minor chord; the other beats keep the C that Reset wrote.
    song->SetChord(bar, 0, bar % 12, 1, 1, 0, false);
  }
  return song;
}

// Each beat has two cells, so in four beats a bar, bar 3 starts at cell 3 * 2 * 4 = 24.
int BarMark(const CSongData& song, int bar) { return song.cells[bar * 2 * song.beats_per_bar].slot[0]; }

std::vector<int> Marks(const CSongData& song) {
  std::vector<int> marks;
  for (int bar = 0; bar < song.bar_count; ++bar) marks.push_back(BarMark(song, bar) - 40);
  return marks;
}

}  // namespace

TEST(SongEdits, InsertBarCopiesBeforeTheRange) {
  auto song = Numbered(6);
  // The first and last bar are both included, and the third argument is the bar to insert before.
  ASSERT_TRUE(song->InsertBarCopies(2, 3, 0));
  EXPECT_EQ(song->bar_count, 8);
  EXPECT_EQ(Marks(*song), (std::vector<int>{2, 3, 0, 1, 2, 3, 4, 5}));
  EXPECT_STREQ(song->chords[0].first, "Dm");
}

TEST(SongEdits, InsertBarCopiesWithTheTargetInsideTheRange) {
  auto song = Numbered(6);
  // The copy is of the bars as they were before the insertion, so 1, 2, 3 arrives whole although
  // it goes in between bars 1 and 2.
  ASSERT_TRUE(song->InsertBarCopies(1, 3, 2));
  EXPECT_EQ(Marks(*song), (std::vector<int>{0, 1, 1, 2, 3, 2, 3, 4, 5}));
  auto after = Numbered(6);
  ASSERT_TRUE(after->InsertBarCopies(0, 1, 6));
  EXPECT_EQ(Marks(*after), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1}));
}

TEST(SongEdits, GrowthPast1024BeatsIsRefused) {
  // At four beats a bar the limit is 256 bars, so two more on 255 are refused, while one still
  // fits.
  auto song = Numbered(255);
  EXPECT_FALSE(song->InsertBarCopies(0, 1, 0));
  EXPECT_FALSE(song->InsertBars(0, 1));
  EXPECT_FALSE(song->SetBarCount(257));
  EXPECT_EQ(song->bar_count, 255);
  EXPECT_EQ(BarMark(*song, 0), 40);
  EXPECT_TRUE(song->InsertBars(3, 3));
  EXPECT_EQ(song->bar_count, 256);
  EXPECT_EQ(cantrel_test::Sink().Count(), 3u);
}

TEST(SongEdits, OverwriteBarsKeepsTheLength) {
  auto song = Numbered(8);
  ASSERT_TRUE(song->OverwriteBars(0, 1, 4));
  EXPECT_EQ(Marks(*song), (std::vector<int>{0, 1, 2, 3, 0, 1, 6, 7}));
  // Bars 2 to 4 hold 2, 3, 0 and go to 3 to 5. Copying upwards in place would read bar 3 after it
  // was overwritten and give 2, 2, 2.
  ASSERT_TRUE(song->OverwriteBars(2, 4, 3));  // target inside the range
  EXPECT_EQ(Marks(*song), (std::vector<int>{0, 1, 2, 2, 3, 0, 6, 7}));
  ASSERT_TRUE(song->OverwriteBars(0, 2, 7));  // past the end: the song grows
  EXPECT_EQ(Marks(*song), (std::vector<int>{0, 1, 2, 2, 3, 0, 6, 0, 1, 2}));
  auto full = Numbered(256);
  // Two bars from 254 end exactly at bar 255, the last one allowed; from 255 they would need bar
  // 256.
  EXPECT_TRUE(full->OverwriteBars(0, 1, 254));
  EXPECT_FALSE(full->OverwriteBars(0, 1, 255));
}

TEST(SongEdits, InsertAndDeleteBars) {
  auto song = Numbered(4);
  ASSERT_TRUE(song->InsertBars(1, 2));
  EXPECT_EQ(song->bar_count, 6);
  EXPECT_EQ(BarMark(*song, 1), R);
  EXPECT_EQ(BarMark(*song, 3), 41);
  EXPECT_STREQ(song->chords[4].first, "C ");
  song->DeleteBars(1, 2);
  EXPECT_EQ(Marks(*song), (std::vector<int>{0, 1, 2, 3}));
  song->DeleteBars(3, 10);  // cut to the last bar
  EXPECT_EQ(song->bar_count, 3);
  song->DeleteBars(5, 6);  // beyond the song: nothing
  EXPECT_EQ(song->bar_count, 3);
  // A first bar after the last is reported, while a range wholly beyond the song is passed over
  // silently.
  song->DeleteBars(2, 1);
  EXPECT_EQ(cantrel_test::Sink().Count(), 1u);
  auto one = Numbered(1);
  // Deleting the only bar leaves a song of no bars, and all 1024 beats then read as four dashes.
  one->DeleteBars(0, 0);
  EXPECT_EQ(one->bar_count, 0);
  for (int b = 0; b < 1024; ++b) ASSERT_STREQ(one->chords[b].first, "----");
}

TEST(SongEdits, ExtendingContinuesTheProgression) {
  auto song = std::make_unique<CSongData>();
  song->Reset(1, 4, 0, 1);
  const int roots[] = {0, 5, 7, 0};
  for (int b = 0; b < 4; ++b) song->SetChord(0, b, roots[b], 0, 1, 0, false);
  // The last chord is C, and C went on to F at beat 1, so the new bar is filled with F. The notes
  // are not continued: bar 1 starts with a rest.
  ASSERT_TRUE(song->SetBarCount(2));
  for (int b = 4; b < 8; ++b) EXPECT_STREQ(song->chords[b].first, "F ");
  EXPECT_EQ(song->cells[8].slot[0], R);
  std::strcpy(song->chords[7].second, "G ");
  ASSERT_TRUE(song->SetBarCount(3));
  EXPECT_STREQ(song->chords[8].first, "G ");
  ASSERT_TRUE(song->SetBarCount(1));
  EXPECT_STREQ(song->chords[4].first, "----");
}

TEST(SongEdits, RemoveSkipBeats) {
  auto song = Numbered(2);
  song->SetChord(1, 3, 7, 0, 1, 0, false);  // the last chord: G
  // A root of -1 marks the beat as one to skip. Beats 1, 2 and 5 go, so the five left slide down
  // to 0 to 4: old beat 4, C#m, is then beat 2.
  song->SetChord(0, 1, -1, -1, 1, 0, false);
  song->SetChord(0, 2, -1, -1, 1, 0, false);
  song->SetChord(1, 1, -1, -1, 1, 0, false);
  song->RemoveSkipBeats();
  EXPECT_EQ(song->bar_count, 2);
  // The three beats freed at the end take the last chord, G, and rests, so the length stays two
  // bars.
  for (int b = 5; b < 8; ++b) {
    EXPECT_STREQ(song->chords[b].first, "G ");
    EXPECT_EQ(song->cells[2 * b].slot[0], R);
  }
  EXPECT_STREQ(song->chords[0].first, "Cm");
  EXPECT_STREQ(song->chords[2].first, "C#m");
}

TEST(SongEdits, ClearBarCarriesAHeldNoteOn) {
  auto song = std::make_unique<CSongData>();
  song->Reset(2, 4, 0, 1);
  song->SetNote(0, 6, 65, 4, false);  // a half note that crosses into bar 1
  // The note fills cells 6 to 9. Clearing bar 0 removes its start, so its pitch is written into
  // cell 8; without that, bar 1 would open with a hold of nothing.
  song->ClearBar(0, true);
  EXPECT_EQ(song->cells[8].slot[0], 65);
  EXPECT_EQ(song->cells[0].slot[0], R);
  // The range is cut to the song's end. With no note left the lowest pitch goes back to -1.
  song->ClearNotes(1, 5);
  EXPECT_EQ(song->cells[8].slot[0], R);
  EXPECT_EQ(song->lowest_pitch, -1);
}

TEST(SongEdits, CopyBarAndTheLongHoldRule) {
  auto song = Numbered(4);
  song->SetChord(1, 2, 7, 2, 1, 4, true);
  // The destination comes first, then the source. Beat 2 of bar 1 has its copy at beat 3 * 4 + 2 =
  // 14, and the chord's second half and its bass go along.
  song->CopyBar(3, 1);
  EXPECT_EQ(BarMark(*song, 3), 41);
  EXPECT_STREQ(song->chords[14].second, "G7");
  EXPECT_EQ(song->bass_second[14], 4);
  auto held = std::make_unique<CSongData>();
  held->Reset(4, 4, 0, 1);
  held->SetNote(0, 0, 60, 10, false);  // a whole note
  for (int c = 8; c < 16; ++c) held->cells[c] = NoteCell{{H, H, V}, {}};
  held->CopyBar(2, 1);  // bar 1 was all holds: its copy would hold for more than a bar
  EXPECT_EQ(held->cells[16].slot[0], R) << "the note began at cell 0: more than a bar";
  EXPECT_EQ(held->cells[24].slot[0], R);
}

TEST(SongEdits, DeleteBeatAndEighth) {
  auto song = Numbered(2);
  song->SetChord(0, 1, 2, 0, 1, 0, false);
  // The later beats of the whole song move down, across the bar line too, and the bar count stays:
  // the end of the song is refilled with a rest.
  song->DeleteBeat(0, 0);
  EXPECT_STREQ(song->chords[0].first, "D ");
  EXPECT_EQ(song->cells[0].slot[0], R);
  EXPECT_EQ(song->cells[15].slot[0], R);
  EXPECT_EQ(song->cells[15].slot[2], H);
  EXPECT_EQ(song->bar_count, 2);

  auto eighth = std::make_unique<CSongData>();
  eighth->Reset(1, 4, 0, 1);
  for (int b = 0; b < 4; ++b) eighth->SetChord(0, b, b * 2, 0, 1, 0, false);  // C D E F#
  // An empty second half repeats the first, so the halves C C D D E E F# F# lose the first C and
  // are paired again as C D, D E, E F#.
  eighth->DeleteEighth(0, 0);
  EXPECT_STREQ(eighth->chords[0].first, "C ");
  EXPECT_STREQ(eighth->chords[0].second, "D ");
  EXPECT_STREQ(eighth->chords[1].first, "D ");
  EXPECT_STREQ(eighth->chords[1].second, "E ");

  // Halves C C | D E | F F | G G without the second eighth: C D | E F | F G | G.
  auto second = std::make_unique<CSongData>();
  second->Reset(1, 4, 0, 1);
  const char* names[] = {"C ", "D ", "F ", "G "};
  for (int b = 0; b < 4; ++b) std::strcpy(second->chords[b].first, names[b]);
  std::strcpy(second->chords[1].second, "E ");
  second->DeleteEighth(0, 1);
  const char* expected[][2] = {{"C ", "D "}, {"E ", "F "}, {"F ", "G "}, {"G ", ""}};
  for (int b = 0; b < 4; ++b) {
    EXPECT_STREQ(second->chords[b].first, expected[b][0]) << b;
    EXPECT_STREQ(second->chords[b].second, expected[b][1]) << b;
  }
}

TEST(SongEdits, AppendFile) {
  const auto path = cantrel_test::TempDir() / "more.mwd";
  auto other = Numbered(3);
  ASSERT_TRUE(other->Save(&path));
  auto song = Numbered(2);
  song->AppendFile(path);
  EXPECT_EQ(Marks(*song), (std::vector<int>{0, 1, 0, 1, 2}));
  auto waltz = Numbered(2, 3);
  waltz->AppendFile(path);
  EXPECT_EQ(waltz->bar_count, 2);
  EXPECT_EQ(cantrel_test::Sink().Texts(),
            std::vector<std::string>{"SGDT00000005 拍子の異なるデータは結合できません。"});
  // A missing file adds no message: the count is still the one from the refused waltz.
  waltz->AppendFile(cantrel_test::TempDir() / "missing.mwd");
  EXPECT_EQ(cantrel_test::Sink().Count(), 1u);
  // A damaged file is reported by the reader and nothing is appended.
  const auto bad = cantrel_test::TempDir() / "bad.mwd";
  { std::ofstream(bad) << "not a song"; }
  song->AppendFile(bad);
  EXPECT_EQ(song->bar_count, 5);
  EXPECT_EQ(cantrel_test::Sink().Count(), 2u);
}

TEST(SongEdits, Transposition) {
  // A pitch that leaves 0 to 127 moves back by an octave: 125 + 5 = 130 becomes 118, and 3 - 5 =
  // -2 becomes 10. A hold is not a pitch and passes unchanged.
  EXPECT_EQ(CSongData::TransposePitch(125, 5), 118);
  EXPECT_EQ(CSongData::TransposePitch(3, -5), 10);
  EXPECT_EQ(CSongData::TransposePitch(NoteSlotHold, 5), NoteSlotHold);
  // Roots wrap at twelve: G#7 up 13 is 8 + 13 = 21, which folds to 9, an A. A skip mark and an
  // empty name stay as they are.
  const struct {
    const char* in;
    int s;
    const char* out;
  } cases[] = {{"E ", 1, "F "}, {"Bbm7", 2, "Cm7"}, {"C ", -1, "B "}, {"Skip", 3, "Skip"},
               {"", 3, ""},     {"G#7", 13, "A7"}};
  for (const auto& c : cases) {
    char name[8] = {0};
    std::strcpy(name, c.in);
    CSongData::TransposeChordName(name, c.s);
    EXPECT_STREQ(name, c.out) << c.in;
  }
  auto song = Numbered(2);
  song->TransposeSong(1);
  EXPECT_EQ(song->key_index, 7);  // C# (sharp rows come first)
  EXPECT_EQ(BarMark(*song, 0), 41);
  EXPECT_STREQ(song->chords[0].first, "C#m");
  song->ChangeKey(7, 15);  // C# major to A minor: relative tonics C# and C, up 11
  EXPECT_EQ(BarMark(*song, 0), 52);
  EXPECT_EQ(song->KeyTonic(), "Am");
  auto bars = Numbered(3);
  // These filler bytes name no chord, and transposing the bar leaves the second half empty.
  std::memset(bars->chords[4].second, 0xCC, 7);
  bars->TransposeBars(1, 1, 2);
  EXPECT_EQ(BarMark(*bars, 1), 43);
  EXPECT_EQ(BarMark(*bars, 2), 42);
  EXPECT_STREQ(bars->chords[4].first, "D#m");
  EXPECT_STREQ(bars->chords[4].second, "");
}

TEST(SongEdits, MirrorAndInversion) {
  // Chord tones are reflected around C: 0, 4, 7 go to 0, 8, 5, which is Fm, and G7's 7, 11, 2, 5
  // go to 5, 1, 10, 7, which is A#m6. A name that cannot be read is left alone.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"C ", "Fm"}, {"Am", "G# "}, {"G7", "A#m6"}, {"Xyz", "Xyz"},
               {"Bbm", "Bbm"}};  // a flat root is not recognised: "bm" is no suffix
  for (const auto& c : cases) {
    char name[8] = {0};
    std::strcpy(name, c.in);
    CSongData::MirrorChord(name);
    EXPECT_STREQ(name, c.out) << c.in;
  }
  auto song = std::make_unique<CSongData>();
  song->Reset(1, 4, 0, 1);
  song->SetNote(0, 0, 60, 3, false);
  song->SetNote(0, 2, 67, 3, false);
  song->InvertMelodyAndChords(0, 1);
  EXPECT_EQ(song->cells[0].slot[0], 60);
  // Reflected around 60, 67 becomes 2 * 60 - 67 = 53.
  EXPECT_EQ(song->cells[2].slot[0], 53);
  EXPECT_STREQ(song->chords[0].first, "Fm");
  // Far from the middle, the result folds into the pitch range.
  auto high = std::make_unique<CSongData>();
  high->Reset(1, 4, 0, 1);
  high->SetNote(0, 0, 127, 3, false);
  high->SetNote(0, 2, 1, 3, false);
  high->InvertMelodyAndChords(0, 1);
  for (int s : {high->cells[0].slot[0], high->cells[2].slot[0]}) {
    EXPECT_GE(s, 0);
    EXPECT_LE(s, 127);
  }
}

TEST(SongEdits, ExtremeBarNumbersAreRefusedOrIgnored) {
  // The smallest int is written as a difference because its digits alone do not fit an int. Bar
  // numbers this large overflow when multiplied into cell numbers, so range checks have to come
  // before the arithmetic.
  const int big = 0x7FFFFFFF, small = -0x7FFFFFFF - 1;
  auto song = Numbered(4);
  EXPECT_FALSE(song->InsertBars(0, big));
  EXPECT_FALSE(song->InsertBars(small, 2));
  EXPECT_FALSE(song->InsertBarCopies(0, big, 0));
  EXPECT_FALSE(song->InsertBarCopies(small, big, 1));
  EXPECT_FALSE(song->OverwriteBars(small, 1, big));
  song->DeleteBars(1, small);
  song->DeleteBars(big, big);
  song->ClearNotes(0, small);
  song->ClearLyrics(small, big);
  song->TransposeBars(0, big, 1);
  song->SixteenthsToTriplet(big, big);
  song->MakeTriplets(small, big);
  song->HalveNoteValues(small, big);
  EXPECT_FALSE(song->DoubleNoteValues(big, small));
  song->FillLyricDashes(small, big);
  song->MergeRests(big, big);
  song->InvertMelodyAndChords(small, big);
  int lo, hi, first, last;
  song->GetPitchRange(&lo, &hi, big, big);
  song->GetFirstAndLastPitch(&first, &last, big, small);
  EXPECT_EQ(song->CountNotes(big, big), 0);
  song->SetNote(big, big, 60, 1, false);
  song->SetLyric(small, big, "x", false);
  song->SetChord(big, big, 0, 0, big, 0, false);
  song->SetGlissando(big, 0, true);
  song->ClearBar(big, true);
  song->CopyBar(big, small);
  song->DeleteBeat(big, small);
  song->DeleteEighth(small, big);
  EXPECT_EQ(song->GetCellText(big, big, big), "");
  NoteCell cell{};
  EXPECT_EQ(song->SetCell(big, big, cell), 0);
  EXPECT_FALSE(song->GetCell(small, 0, &cell));
  double length = 0;
  for (int bar : {big, small, -1}) {
    song->GetSlotValue(bar, big, true);
    song->GetNoteAt(bar, small, &length, false);
    song->GetSlotLength(bar, big, true);
    song->GetNoteLength(bar, big);
    song->GetSoundingValue(bar, big, false);
    song->IsTripletBeat(bar, big - 1);
    song->IsQuarterTriplet(bar, 0);
    song->IsHalfTriplet(bar, 0);
    song->IsCellSplit(bar, 0);
    song->HasThirdPart(bar, 0);
    int root, type, key, bass;
    song->GetChord(bar, big, &root, &type, &key, &bass, 1);
    song->GetPreviousChord(bar, small, &root, &type, &key, &bass);
    EXPECT_EQ(song->CountSameChordBeats(bar, big), 0);
    char buf[32];
    song->GetCellLyric(bar, big, 1, buf, -1);
    song->GetSlotLyric(bar, big, buf, true);
    song->SetTrill(bar, big);
    song->SetNoteFromRows(bar, 0, 2, 0, 1, true);
  }
  int slot = 0;
  EXPECT_EQ(song->FindNextNote(big, 2, &slot), -1);
  song->FindPreviousNote(big, 2, &slot, 1);
  EXPECT_EQ(song->FindPreviousNote(small, 0, &slot, 1), -1);
  song->SetSlotValue(big, 0, 1);
  song->DescribeSlot(small, 0, true);
  EXPECT_EQ(song->CountHoldRun(big), 0);
  song->CopyBar(big, 0);
  song->TransposeSong(big);
  song->TransposeNotes(small, false);
  song->ChangeKey(0, 29);
  for (int shift : {big, small, 1000, -1000}) {
    const int p = CSongData::TransposePitch(100, shift);
    EXPECT_GE(p, 0);
    EXPECT_LE(p, 127);
    // The result may differ from 100 + shift only by whole octaves. The sum is taken as long long
    // because the extreme shifts overflow int, and the + 12 turns a negative remainder positive.
    EXPECT_EQ(((static_cast<long long>(p) - 100 - shift) % 12 + 12) % 12, 0);
  }
  const int before = song->cells[0].slot[0];
  // Pitches end at 127, and SetNote does not take a hold mark as a pitch either.
  song->SetNote(0, 0, 128, 1, false);
  song->SetNote(0, 0, NoteSlotHold, 1, false);
  EXPECT_EQ(song->cells[0].slot[0], before);
  EXPECT_EQ(song->bar_count, 4);
}

// Every edit that writes the key's tonic chord writes that of the key the song is in, however
// the key was set: by a reset, by the key field set as the key list sets it, by a transposition
// or by a change of key. The name follows the key and is never kept apart from it.
TEST(SongEdits, EveryTonicChordWrittenIsThatOfTheSongsKey) {
  // Indexed by key_index: fifteen majors, then their relative minors in the same order, so key 0,
  // C, pairs with key 15, Am. Major names carry a trailing space, as the song's chord cells spell
  // them.
  const char* const kTonics[kKeySignatureCount] = {
      "C ",  "G ",  "D ",  "A ",  "E ",  "B ",  "F# ", "C# ", "F ",  "Bb ",
      "Eb ", "Ab ", "Db ", "Gb ", "Cb ", "Am",  "Em",  "Bm",  "F#m", "C#m",
      "G#m", "D#m", "A#m", "Dm",  "Gm",  "Cm",  "Fm",  "Bbm", "Ebm", "Abm"};
  struct Edit {
    const char* what;
    std::function<void(CSongData&)> apply;
    int beat;  // a beat that then holds the tonic chord
  };
  const Edit edits[] = {
      {"a bar cleared with its chord", [](CSongData& s) { s.ClearBar(1, true); }, 4},
      {"a bar inserted", [](CSongData& s) { s.InsertBars(0, 0); }, 0},
      {"bars added", [](CSongData& s) { s.SetBarCount(4); }, 12},
      {"a tonic chord cell", [](CSongData& s) { s.SetTonicChordCell(6); }, 6},
      {"the chords reset", [](CSongData& s) { s.ResetChords(); }, 0},
  };
  auto chordsInC = [] {
    // Two bars whose chords are C's tonic (the song was made in C) but for the last two beats'
    // F, which the bars added after it do not follow (F never went on to another chord).
    auto song = std::make_unique<CSongData>();
    song->Reset(2, 4, 0, 1);
    std::strcpy(song->chords[6].first, "F ");
    std::strcpy(song->chords[7].first, "F ");
    return song;
  };
  for (int key = 0; key < kKeySignatureCount; ++key) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(std::string(kTonics[key]) + ": " + edit.what);
      auto song = chordsInC();
      // Only the key field changes, so the chords already stored stay as they are until an edit
      // writes new ones.
      song->key_index = key;
      EXPECT_EQ(song->KeyTonic(), kTonics[key]);
      edit.apply(*song);
      EXPECT_STREQ(song->chords[edit.beat].first, kTonics[key]);
    }
    // A transposition and a change of key name the key they arrive at.
    auto moved = chordsInC();
    // Keys such as C# and Db share a tonic, and a shift in semitones cannot tell them apart. The
    // arrival is therefore compared by tonic and by the name of the key reached, not by the index
    // asked for.
    moved->TransposeSong(KeySignatureTable[key].tonic);
    moved->ClearBar(0, true);
    EXPECT_STREQ(moved->chords[0].first, kTonics[moved->key_index]) << kTonics[key];
    EXPECT_EQ(KeySignatureTable[moved->key_index].tonic, KeySignatureTable[key].tonic);
    auto changed = chordsInC();
    changed->ChangeKey(0, key);
    changed->ClearBar(0, true);
    EXPECT_STREQ(changed->chords[0].first, kTonics[key]);
    // A copy of bars is in the key of its song.
    auto song = chordsInC();
    song->key_index = key;
    std::unique_ptr<CSongData> copy = CSongData::CopyFromBars(*song, 0, 1);
    EXPECT_EQ(copy->KeyTonic(), kTonics[key]);
  }
}
