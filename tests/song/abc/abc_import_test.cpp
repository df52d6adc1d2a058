/*
 * Imports short ABC texts and compares the song that comes out with hand-worked notes, bars,
 * chords, header texts and report boxes. Most tests are tables: each row's text goes through
 * Import, and the helpers below flatten the song's cells into starts and pitches. The importer
 * keeps some state on its class, such as the 2/4 flag and the kinds of error already reported, so
 * a few tests call it directly to see that state set and cleared. The last test pins the
 * importer's output over fixture tunes and seeded variants in one digest.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "song/abc_notation.h"
#include "song/song_data.h"
#include "tests/song/abc/abc_imported.h"
#include "tests/support/digest.h"
#include "tests/support/test_support.h"
#include "util/gne.h"

namespace {

using abc_test::Import;
using abc_test::Imported;

// (start in sixteenths from the song's start, pitch) of every note.
std::vector<std::pair<int, int>> Notes(const CSongData& song) {
  // A cell is an eighth with one slot for each of its two sixteenths, so slot 1 of cell 3 gives
  // start 7. A negative slot starts no note. Cells are walked in order, so the list comes out
  // sorted by time.
  std::vector<std::pair<int, int>> notes;
  for (int c = 0; c < song.SongCells(); ++c)
    for (int s = 0; s < 2; ++s)
      if (song.cells[c].slot[s] >= 0) notes.push_back({2 * c + s, song.cells[c].slot[s]});
  return notes;
}

// Drops the starts and keeps the time order, for tests where only the pitch matters.
std::vector<int> Pitches(const CSongData& song) {
  std::vector<int> p;
  for (const auto& n : Notes(song)) p.push_back(n.second);
  return p;
}

// Box texts are compared as whole strings, so a change of wording in the importer must be made
// here too. ReportError gives these three for kinds 6, 7 and 8.
const std::string kGeneral = "KVDG00000006 ABCファイルの処理でエラーが発生しました。";
const std::string kBroken = "KVDG00000007 ＞を検出";
const std::string kParen = "KVDG00000008 (を検出";

TEST(AbcImport, HeaderGivesShapeKeyTitleAndBars) {
  Imported r = Import("X:1\nT:Song\nM:3/4\nL:1/4\nK:G\nGAB|c2d|]");
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.song->beats_per_bar, 3);
  EXPECT_EQ(r.song->key_index, 1);
  EXPECT_EQ(r.song->bar_count, 2);
  EXPECT_EQ(r.song->info.GetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "Song");
  EXPECT_EQ(r.song->info.GetText(SongInfoBlock::kAltTitle, SongInfoBlock::kAltTitleSize), "Song");
  // With L:1/4 a plain letter lasts 4 sixteenths and a 3/4 bar 12. The second bar so starts at 12,
  // and c2 lasts 8, which puts d at 20.
  const std::vector<std::pair<int, int>> want = {{0, 67}, {4, 69}, {8, 71}, {12, 72}, {20, 74}};
  EXPECT_EQ(Notes(*r.song), want);
  EXPECT_TRUE(r.boxes.empty());
}

TEST(AbcImport, HeaderTextsTempoAndDefaults) {
  // The title is trimmed and a second T: does not replace it. The origin goes before the composer
  // although C: comes first in the header, and blanks around the tempo's equals sign are accepted.
  Imported r = Import("X:1\nT: My Tune \nT:Subtitle\nC: Trad\nO:Ireland\nQ:1/4 = 144\n"
                      "R:reel\nK:D\nDEFG|");
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.song->info.GetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "My Tune");
  EXPECT_EQ(r.song->info.GetText(SongInfoBlock::kComposer, SongInfoBlock::kComposerSize),
            "Ireland Trad");
  EXPECT_EQ(r.song->info.GetInt(SongInfoBlock::kTempo), 144);
  EXPECT_EQ(r.song->beats_per_bar, 4);
  // L:1/8 by default: four eighths.
  const std::vector<std::pair<int, int>> want = {{0, 62}, {2, 64}, {4, 66}, {6, 67}};
  EXPECT_EQ(Notes(*r.song), want);
  // A tune without Q: gets tempo 60.
  Imported no_tempo = Import("X:1\nK:C\nC|");
  EXPECT_EQ(no_tempo.song->info.GetInt(SongInfoBlock::kTempo), 60);
}

TEST(AbcImport, TempoOutsideItsRangeIsReportedAndClamped) {
  struct Case { const char* q; int want; bool report; };
  // The tempos a song holds (those the tempo box offers), 30 to 240, are kept.
  const Case cases[] = {{"1/4=0", 30, true},     {"1/4=29", 30, true},  {"1/4=30", 30, false},
                        {"1/4=240", 240, false}, {"1/4=241", 240, true},
                        {"1/4=99999999999999999999", 240, true}, {"1/4=", 30, true},
                        {"120", 60, true}};
  for (const Case& c : cases) {
    Imported r = Import(std::string("X:1\nQ:") + c.q + "\nK:C\nC|");
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.song->info.GetInt(SongInfoBlock::kTempo), c.want) << c.q;
    EXPECT_EQ(r.boxes.size(), c.report ? 1u : 0u) << c.q;
  }
}

TEST(AbcImport, KeySignaturesApplyTheirSharpsAndFlatsInOrder) {
  struct Case { const char* key; const char* body; std::vector<int> want; };
  // Pitches are MIDI numbers with C at 60, so F is 65 and F sharp 66. Going from Bb to Eb adds the
  // third flat, which moves A from 69 to 68. Dm has one flat, so its B is 70 but its E stays 64.
  const Case cases[] = {
      {"G", "FfCc|", {66, 78, 60, 72}},
      {"Bb", "BEAD|", {70, 63, 69, 62}},            // two flats: B and E
      {"Eb", "BEAD|", {70, 63, 68, 62}},
      {"Cb", "CDEFGAB|", {59, 61, 63, 64, 66, 68, 70}},
      {"C#", "CDEFGAB|", {61, 63, 65, 66, 68, 70, 72}},  // B# too
      {"F#", "EB|", {65, 71}},                         // E#
      {"Dm", "BE|", {70, 64}},
      {"Gmaj", "F|", {66}},
      {"Amin", "F|", {65}},
  };
  for (const Case& c : cases) {
    Imported r = Import(std::string("X:1\nK:") + c.key + "\n" + c.body);
    EXPECT_EQ(Pitches(*r.song), c.want) << c.key;
    EXPECT_TRUE(r.boxes.empty()) << c.key;
  }
  // An unknown key does not fail the import: the song gets key index 0 and one report.
  Imported unknown = Import("X:1\nK:Hmix\nC|");
  EXPECT_EQ(unknown.result, 1);
  EXPECT_EQ(unknown.song->key_index, 0);
  EXPECT_EQ(unknown.boxes, std::vector<std::string>{kGeneral});
}

TEST(AbcImport, WrittenAccidentalsWinOverTheKeyAndCarryToTheBarLine) {
  struct Case { const char* key; const char* body; std::vector<int> want; };
  // In D, the flat written on C gives 59 and also holds for c an octave up, 71. After the bar line
  // the key's own sharp is back and c is 73. The last row checks that an accidental also carries
  // across a broken rhythm and shortened notes.
  const Case cases[] = {
      {"G", "=F F f|F", {65, 65, 77, 66}},       // natural in force, all octaves, then the key
      {"C", "^F ^F|F", {66, 66, 65}},            // a second ^ does not add up
      {"C", "^^F _B __B B|", {67, 70, 69, 69}},
      {"D", "_C c ^G|c", {59, 71, 68, 73}},
      {"C", "^F>F ^c/c/|", {66, 66, 73, 73}},
  };
  for (const Case& c : cases) {
    Imported r = Import(std::string("X:1\nK:") + c.key + "\n" + c.body);
    EXPECT_EQ(Pitches(*r.song), c.want) << c.key << " " << c.body;
  }
}

TEST(AbcImport, LengthsBrokenRhythmAndSixteenths) {
  struct Case { const char* header; const char* body; std::vector<std::pair<int, int>> want; };
  // Without L: a letter lasts 2 sixteenths. A<B turns the dotted pair around: A takes 1, B starts
  // at 1 and takes 3, so c starts at 4. Of notes stacked in brackets just the first is kept, so
  // [CEG]2 gives 60 alone and the next note starts at 4. Rests move the time on without leaving a
  // note.
  const Case cases[] = {
      // Two sixteenths in a row each keep their own place.
      {"L:1/16\n", "CDEF|", {{0, 60}, {1, 62}, {2, 64}, {3, 65}}},
      {"", "C/D/E/F/ G|", {{0, 60}, {1, 62}, {2, 64}, {3, 65}, {4, 67}}},
      // A>B: A dotted, B half as long at the second sixteenth.
      {"", "A>B c|", {{0, 69}, {3, 71}, {4, 72}}},
      {"", "A<B c|", {{0, 69}, {1, 71}, {4, 72}}},
      {"L:1/4\n", "A3/2 B/ c2|", {{0, 69}, {6, 71}, {8, 72}}},
      {"", "z2 C z C4|", {{4, 60}, {8, 60}}},
      {"", "C, c' C,, c''|", {{0, 48}, {2, 84}, {4, 36}, {6, 96}}},
      {"", "[CEG]2 [^FA]/ z3/2 x4|", {{0, 60}, {4, 66}}},
  };
  for (const Case& c : cases) {
    Imported r = Import(std::string("X:1\n") + c.header + "K:C\n" + c.body);
    EXPECT_EQ(Notes(*r.song), c.want) << c.body;
    EXPECT_TRUE(r.boxes.empty()) << c.body;
  }
  // A dotted eighth and a sixteenth: the table's values.
  Imported r = Import("X:1\nK:C\nA>B|");
  // The length is counted in eighths, so three sixteenths read 1.5.
  EXPECT_EQ(r.song->GetNoteLength(0, 0), 1.5);
}

TEST(AbcImport, BarLinesEndBarsOnlyAfterNotesAndTheLastBarNeedsNoBarLine) {
  struct Case { const char* body; int bars; };
  // A bar sign with no notes since the last one adds no bar, so double signs, repeats and a
  // leading sign count once or not at all. The digit of a first or second ending belongs to the
  // sign. An eighth-note bar of 4/4 holds eight letters, so the ninth in the last row makes a
  // second bar.
  const Case cases[] = {
      {"CDEF|GABc", 2},
      {"CDEF|GABc|", 2},
      {"|:CDEF||GABc:||:cdef|]", 3},
      {"CDEF GABc::cdef|", 2},
      {"CDEF\n|:GABc|\n|:cdef|]\n", 3},
      {"CDEF|1GABc:|2cdef|]", 3},
      {"[|CDEF|[1GABc|]", 2},
      {"", 0},
      {"|||", 0},
      {"CDEFGABc", 1},
      {"CDEFGABcd|", 2},  // notes past the bar's end open the next bar
  };
  for (const Case& c : cases) {
    cantrel_test::QuietBoxes quiet;
    Imported r = Import(std::string("X:1\nK:C\n") + c.body);
    EXPECT_EQ(r.result, 1) << c.body;
    EXPECT_EQ(r.song->bar_count, c.bars) << c.body;
  }
  // The ninth note, d, opens bar two at 16. The bar line then closes that bar although it is
  // nearly empty, so e starts at 32 and not at 18.
  Imported over = Import("X:1\nK:C\nCDEFGABcd|e");
  EXPECT_EQ(over.boxes, std::vector<std::string>{kGeneral});
  const std::vector<std::pair<int, int>> tail = {{16, 74}, {32, 76}};
  const auto notes = Notes(*over.song);
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ((std::vector<std::pair<int, int>>(notes.end() - 2, notes.end())), tail);
}

TEST(AbcImport, UnknownCharactersEnterNothingAndReportOnce) {
  struct Case { const char* body; std::vector<int> want; std::vector<std::string> boxes; };
  // Boxes are listed in the order their kinds first occur, once per kind however often the cause
  // repeats. Decorations between exclamation marks and quoted text starting with a placement sign
  // are skipped without a report, and the grace note g adds no pitch. A > set apart by blanks is
  // reported, and both notes still enter. An accidental cut off by a bar line is dropped: the C
  // after it stays 60.
  const Case cases[] = {
      {"A-A (AB) {g}A .A ~A TA|", {69, 69, 69, 71, 69, 69, 69, 69}, {kGeneral, kParen}},
      {"(3ABC D|", {69, 71, 60, 62}, {kParen}},
      {"C D E F|", {60, 62, 64, 65}, {}},
      {"!trill!C \"^above\"D \"_below\"E \"<left\"F \"@x\"G|", {60, 62, 64, 65, 67}, {}},
      {"C D%E F\nG|", {60, 62, 67}, {}},
      {"CD>E|", {60, 62, 64}, {}},
      {"C > D|", {60, 62}, {kBroken}},
      {"^|C|", {60}, {kGeneral}},
      {"C y D|", {60, 62}, {kGeneral}},
  };
  for (const Case& c : cases) {
    Imported r = Import(std::string("X:1\nK:C\n") + c.body);
    EXPECT_EQ(Pitches(*r.song), c.want) << c.body;
    EXPECT_EQ(r.boxes, c.boxes) << c.body;
  }
}

TEST(AbcImport, BodyFieldsCommentsAndVoices) {
  struct Case { const char* body; std::vector<int> want; };
  // Notes of the second voice are left out, and so are lyrics and fields inside the body. The
  // inline [K:D] has no effect on the notes: each F stays 65, where D would make it 66. A
  // backslash at a line's end joins the next line to it.
  const Case cases[] = {
      {"V:1\nCDEF|\nP:A\nT:Part two\nGABc|\nV:2\ncdef|", {60, 62, 64, 65, 67, 69, 71, 72}},
      {"CDEF|\nw:la la la la\nGABc|", {60, 62, 64, 65, 67, 69, 71, 72}},
      {"CDEF|[K:D]FFFF|", {60, 62, 64, 65, 65, 65, 65, 65}},
      {"CDEF|\n\nGABc|", {60, 62, 64, 65}},  // an empty line ends the tune
      {"CDEF|\nX:2\nK:C\nGABc|", {60, 62, 64, 65}},
      {"CDEF|\n%GABc|", {60, 62, 64, 65}},  // the last line is a comment too
      {"CD\\\nEF|", {60, 62, 64, 65}},
  };
  for (const Case& c : cases) {
    cantrel_test::QuietBoxes quiet;
    Imported r = Import(std::string("X:1\nK:C\n") + c.body);
    EXPECT_EQ(Pitches(*r.song), c.want) << c.body;
  }
  // Free text before the tune's X: line is skipped.
  Imported r = Import("%%abc-2.1\nSome notes about the file\n\nX:3\nT:x\nK:C\nC|");
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(Pitches(*r.song), std::vector<int>{60});
}

TEST(AbcImport, ChordNamesSetChordCellsForTheirBeats) {
  // A 4/4 beat is two eighths, so GABc covers beats 0 and 1 and the d2 falls on beat 2. A chord
  // holds until the next one, through rests as well, which is why Em still stands at beat 7. The
  // bass note after the slash is dropped.
  Imported r = Import("X:1\nK:C\n\"G\"GABc \"D7/F#\"d2 \"Am\"c2|\"Em\"e4 z4|");
  ASSERT_EQ(r.result, 1);
  auto first = [&](int beat) { return std::string(r.song->chords[beat].first); };
  EXPECT_EQ(first(0), "G ");  // the major chord's suffix is a blank
  EXPECT_EQ(first(1), "G ");
  EXPECT_EQ(first(2), "D7");
  EXPECT_EQ(first(3), "Am");
  EXPECT_EQ(first(4), "Em");
  EXPECT_EQ(first(7), "Em");
  EXPECT_EQ(first(8), "----");  // past the song's two bars
  // A chord at an odd eighth goes to the second half of its beat.
  Imported half = Import("X:1\nK:C\nC\"F\"D EF|");
  EXPECT_EQ(std::string(half.song->chords[0].second), "F ");
  // A chord with nothing after it still gets its beat.
  Imported bare = Import("X:1\nK:C\nCDEF\"G\"|");
  EXPECT_EQ(bare.result, 1);
  EXPECT_EQ(std::string(bare.song->chords[2].first), "G ");
  EXPECT_TRUE(bare.boxes.empty());
}

TEST(AbcImport, TwoFourTunesKeepFourFourBarsWithTwoSkipBeats) {
  // The song has no 2/4 bar, so each bar is stored as four beats and the last two are marked Skip.
  // The eight notes fill sixteenths 0 to 7, and the second bar starts at 16, not at 8.
  Imported r = Import("X:1\nM:2/4\nK:C\nCDEFGABc|cBAGFEDC|");
  ASSERT_EQ(r.result, 1);
  EXPECT_TRUE(CAbcNotation::TwoFourFlag());
  EXPECT_EQ(r.song->beats_per_bar, 4);
  EXPECT_EQ(r.song->bar_count, 2);
  // Without L: a 2/4 tune counts in sixteenths: eight notes fill two beats.
  EXPECT_EQ(Notes(*r.song)[7], (std::pair<int, int>{7, 72}));
  EXPECT_EQ(Notes(*r.song)[8], (std::pair<int, int>{16, 72}));
  for (int bar = 0; bar < 2; ++bar) {
    EXPECT_STRNE(r.song->chords[bar * 4].first, "Skip");
    EXPECT_STREQ(r.song->chords[bar * 4 + 2].first, "Skip");
    EXPECT_STREQ(r.song->chords[bar * 4 + 3].first, "Skip");
  }
  EXPECT_TRUE(r.boxes.empty());
  // The flag belongs to the class and outlives an import, so a tune in another metre has to clear
  // it.
  Import("X:1\nM:3/4\nK:C\nC|");
  EXPECT_FALSE(CAbcNotation::TwoFourFlag());
}

TEST(AbcImport, BadHeadersFailWithResultZero) {
  struct Case { const char* text; int result; };
  // A result of 0 comes from a header line without a colon, an unknown field or a header that ends
  // before K:. Each row, the one that succeeds included, leaves exactly one general box.
  const Case cases[] = {
      {"\nT:x\nK:C\nC|", 0},      // an empty line first is a header line without ":"
      {"X:1\n\nK:C\nC|", 0},
      {"X:1\nT\nK:C\nC|", 0},
      {"X:1\nE:x\nK:C\nC|", 0},
      {"X:1\nT:no key\n", 0},
      {"", 0},
      {"X:1\nL:1/2\nM:5/4\nK:C\nC|", 1},  // reported, the import goes on
  };
  for (const Case& c : cases) {
    Imported r = Import(c.text);
    EXPECT_EQ(r.result, c.result) << c.text;
    EXPECT_EQ(r.boxes, std::vector<std::string>{kGeneral}) << c.text;
  }
  // The text is a complete header of 8 bytes, so the 0 comes from the null song.
  CSongData* none = nullptr;
  EXPECT_EQ(CAbcNotation::Import(none, "X:1\nK:C\n", 8), 0);
}

TEST(AbcImport, LimitsLongTextsAndLongTunes) {
  // Titles and composers are cut between characters.
  std::string title;
  // Each character takes three bytes in UTF-8. Thirty bytes are ten whole characters, and an
  // eleventh would not fit, so the cut falls before it and not inside it.
  for (int i = 0; i < 40; ++i) title += "曲";
  Imported r = Import("X:1\nT:a" + title + "\nC:" + title + "\nK:C\nC|");
  const std::string got = r.song->info.GetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize);
  EXPECT_EQ(got, "a" + title.substr(0, 30));
  EXPECT_EQ(r.song->info.GetText(SongInfoBlock::kAltComposer, SongInfoBlock::kAltComposerSize),
            title.substr(0, 30));
  // A line of any length.
  std::string line;
  // C4 fills half a bar, but the bar line closes it at four beats, so 300 bars would need 1200
  // beats and the import stops at 1024.
  for (int i = 0; i < 300; ++i) line += "C4|";
  Imported long_tune = Import("X:1\nK:C\n" + line);
  EXPECT_EQ(long_tune.result, 1);
  EXPECT_EQ(long_tune.song->bar_count, 256);  // 1024 beats, then a stop with a report
  EXPECT_EQ(long_tune.boxes, std::vector<std::string>{kGeneral});
  std::string threes;
  // In 3/4 the same 1024 beats hold 341 whole bars, with one beat left over.
  for (int i = 0; i < 400; ++i) threes += "C6|";
  Imported three = Import("X:1\nM:3/4\nK:C\n" + threes);
  EXPECT_EQ(three.song->bar_count, 1024 / 3);
  // A note too high for MIDI keeps its time as a rest.
  Imported high = Import("X:1\nK:C\nc'''''C|");
  EXPECT_EQ(Notes(*high.song), (std::vector<std::pair<int, int>>{{2, 60}}));
  EXPECT_EQ(high.boxes, std::vector<std::string>{kGeneral});
}

TEST(AbcImport, ReportErrorShowsEachKindOnceUntilCleared) {
  // Kind 0 shows nothing and forgets which kinds were reported. The sink is emptied as well
  // because the counts below are totals.
  CAbcNotation::ReportError(0);
  cantrel_test::Sink().Clear();
  for (int k = 0; k < 3; ++k) {
    CAbcNotation::ReportError(6);
    CAbcNotation::ReportError(7);
    CAbcNotation::ReportError(8);
    // Kind 5 has no box, so three rounds leave just three texts.
    CAbcNotation::ReportError(5);
  }
  EXPECT_EQ(cantrel_test::Sink().Texts(), (std::vector<std::string>{kGeneral, kBroken, kParen}));
  CAbcNotation::ReportError(0);
  // Note letters run from a to g in either case. After the clearing above, h raises a new general
  // box, and H adds none because that kind is now reported.
  CAbcNotation::CheckNoteLetter('a');
  CAbcNotation::CheckNoteLetter('G');
  EXPECT_EQ(cantrel_test::Sink().Count(), 3u);
  CAbcNotation::CheckNoteLetter('h');
  CAbcNotation::CheckNoteLetter('H');
  EXPECT_EQ(cantrel_test::Sink().Count(), 4u);
  // What was reported is kept on the class and would carry over into the next test.
  CAbcNotation::ResetState();
}

}  // namespace

// Every fixture tune and seeded cuts and changes of them, imported, with the song's image and
// the boxes folded into a digest: the importer may be rearranged, the songs it makes stay the
// same.
TEST(AbcImport, FixtureTunesAndTheirVariantsArePinned) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(cantrel_test::DataPath("abc")))
    if (e.is_regular_file()) files.push_back(e.path());
  // Directory order is not specified, and both the random draws and the digest depend on the order
  // of the files.
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 20u);
  GneSeedRandomWith(20261211);
  cantrel_test::Digest digest;
  // Folds the result, the serialized song and the box texts, so a change in one of them shows.
  // Failed imports are folded too, which needs Import to hand back a song even when the result is
  // 0.
  auto fold = [&digest](const std::string& text) {
    const Imported r = Import(text);
    digest.Int(r.result);
    const std::vector<uint8_t> image = r.song->SerializeToVector();
    digest.Bytes(image.data(), image.size());
    for (const auto& b : r.boxes) digest.Bytes(b.data(), b.size());
  };
  static const char kSymbols[] = "|:[]\"!^_=,'<>(){}/0123456789zxKLMQ\n ";
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string tune = text.str();
    fold(tune);
    for (int n = 0; n < 12; ++n) {
      std::string variant = tune;
      // Between one and six bytes are overwritten, so a character of several bytes may be broken.
      // The order of the random draws is part of the pinned value: adding or moving one changes
      // the variants after it. The symbol index stops at sizeof minus 2 to leave out the string's
      // closing zero.
      for (int k = GneRandomRange(1, 6); k > 0 && !variant.empty(); --k)
        variant[static_cast<size_t>(GneRandomRange(0, static_cast<int>(variant.size()) - 1))] =
            kSymbols[GneRandomRange(0, static_cast<int>(sizeof kSymbols) - 2)];
      // One variant in four is also cut at a random length, down to empty.
      if (GneRandomRange(0, 3) == 0)
        variant.resize(static_cast<size_t>(GneRandomRange(0, static_cast<int>(variant.size()))));
      fold(variant);
    }
  }
  // The value covers each fixture as it stands plus twelve variants, so adding, renaming or
  // editing a fixture can change it without any change in the importer.
  EXPECT_EQ(digest.value, 0x2029505976fb6d7eull);
}
