// The import of tunes with chord names, comments and long lines: the songs a table of varied
// tunes gives are pinned (the song image, the result, the boxes and the 2/4 flag folded into a
// digest); the lengths of chord names follow the notes written after them up to the next quote;
// and a tune of 2 MiB whose two lines are each 1 MiB long imports into the song its short form
// gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "song/abc_notation.h"
#include "song/song_data.h"
#include "tests/song/abc/abc_imported.h"
#include "tests/support/digest.h"
#include "tests/support/test_support.h"

namespace {

using abc_test::Import;
using abc_test::Imported;

uint64_t DigestOf(const std::string& text) {
  const Imported r = Import(text);
  cantrel_test::Digest digest;
  digest.Int(r.result);
  digest.Int(CAbcNotation::TwoFourFlag() ? 1 : 0);
  const std::vector<uint8_t> image = r.song->SerializeToVector();
  digest.Bytes(image.data(), image.size());
  for (const std::string& box : r.boxes) {
    digest.Bytes(box.data(), box.size());
    digest.Byte(0);
  }
  return digest.value;
}

std::string Repeat(const std::string& piece, size_t times) {
  std::string s;
  s.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

std::string Hex(uint64_t v) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%016llxull", static_cast<unsigned long long>(v));
  return buffer;
}

const std::string kHead = "X:1\nT:Tune\nM:4/4\nL:1/8\nK:C\n";

// A line of some 2000 bytes: chords, notes and bar lines, then a comment that holds quotes,
// note letters and digits of its own.
std::string LongMixedLine() {
  return Repeat("\"Am\"A2 c2 \"D7/F#\"d>e f/g/ a|", 70) + " % \"G\" ABC 123 \"x";
}

struct PinnedCase {
  const char* label;
  std::string text;
  uint64_t digest;
};

std::vector<PinnedCase> PinnedCases() {
  return {
      {"chords with comments after them",
       kHead + "\"G\"GABc \"D7\"d2 % \"Am\" ABC 44\n\"C\"c4 z4|\"F\"F2 % end\nA2 B4|",
       0x38472c0fd2543da0ull},
      {"chord at the end of a line", kHead + "GABc \"D\"\nd2e2 f4|\"G\"\ng8|",
       0xedeb75407ca93431ull},
      {"chord before a field line", kHead + "GABc \"D\"\nw: la la la\nd2e2 f4|",
       0x1d5bc40ece4f4d8eull},
      {"chord before a comment line", kHead + "GABc \"D\"\n% just a remark \"E\"\nd2e2 f4|",
       0x9ead394c46ccd1f7ull},
      {"chord before an empty line", kHead + "GABc \"D\"\n\nd2e2 f4|", 0x9f0265728e358c33ull},
      {"chord before a blank line", kHead + "GABc \"D\"\n \t \nd2e2 f4|", 0x9f0265728e358c33ull},
      {"chord with nothing after it", kHead + "GABc d2e2|\"Em\"", 0xaab52173d3e50dd3ull},
      {"chord whose quote never closes", kHead + "\"G GABc|d2e2 f4|", 0x783b86617203821bull},
      {"chords over several lines",
       kHead + "\"C\"C2\nE2\nG2 c2|\n\"Am\"\nA,2C2\nE2A2|\"Dm7\"D2F2A2c2|", 0x75e49e67a5fe65e3ull},
      {"chord names with blanks inside the quotes",
       kHead + "\" Em \"E4 \"D7 / F#\"D4|\"  \"C4 \"\"C4|\"G\t7\"G8|", 0xc557dac87fb7e274ull},
      {"annotations and chords", kHead + "\"^Chorus\"\"G\"G4 \"_x\"\"<l\"\">r\"\"@1,2\"A4|",
       0x2734f33529951a32ull},
      {"chord followed by numbers and slashes", kHead + "\"C\"C3/2D/ E12 \"G\"G//A/4|c8|",
       0x5a09d5ec27fb3b3bull},
      {"chord followed by a huge number", kHead + "\"C\"C99999999999999 \"G\"G|",
       0x1169c3785b8b7835ull},
      {"chord at an odd eighth", kHead + "C\"F\"D EF \"G\"G A\"C\"Bc|", 0xa10b593cfd761db0ull},
      {"two voices", kHead + "V:1\n\"C\"CDEF GABc|\nV:2\n\"G\"G,A,B,C DEFG|\nV:1\n\"F\"f8|",
       0x5859e5d50bd6ba2aull},
      {"inline voice", kHead + "\"C\"CDEF [V:2]GABc|\"G\"g8|", 0x8dce9b1b3886a9deull},
      {"inline fields", kHead + "\"C\"CDEF|[K:D]\"D\"FFFF [M:3/4]|[L:1/4]\"G\"G4|",
       0x7acd59a82daad601ull},
      {"triplets", kHead + "\"C\"(3CDE F2 (3:2:3GAB c2|\"G\"(3GAB (3cde g4|",
       0x6afcb00eb79e2e69ull},
      {"ties and slurs", kHead + "\"C\"C2-C2 (DE) F2|\"G\"G4- G4|", 0x1ed9b38d8d15b286ull},
      {"repeats and endings",
       kHead + "|:\"C\"CDEF GABc:|\n|1\"G\"GABc d4:|2\"F\"FGAB c4||\n[|\"C\"c8|]\n::\"Am\"A8::",
       0xc6207f57dc8f8958ull},
      {"broken rhythm", kHead + "\"C\"C>D E<F G>>A B<<c|\"G\"G>A>B c4|", 0xa1d8a8bb91e457fbull},
      {"grace notes and decorations holding quotes",
       kHead + "{\"g}\"C\"C4 !\"!\"G\"G4|{ag}A2 !trill!B2 .c2 ~d2|", 0x0a532e1c7af13694ull},
      {"escaped percent", kHead + "\"C\"CD\\%EF GABc|\"G\"G2\\%A2 % B2\nc4|",
       0xf4c74632bdf8284eull},
      {"CP932 in chord names and comments",
       kHead + "\"\x82\xa0\"C4 \"G\x81\x93\"G4|\"C\"c2 % \x81\x93\x81\"\nd2e2f2|",
       0xde22a6f37647e6f2ull},
      {"CP932 trail bytes that look like quotes and percents",
       kHead + "\"C\"C2\x81\" D2 \x81% E2 F2|\"G\"G\x82% A\n\x81\"B c|", 0xf715f62afe98d178ull},
      {"CR LF line ends", "X:1\r\nT:Crlf\r\nK:G\r\n\"G\"GABc \"D\"\r\nd2e2|\r\n\"C\"c8|\r\n",
       0xb4d7c2e269d76f4full},
      {"LF CR and CR line ends", "X:1\n\rT:Mixed\rK:D\n\r\"D\"DEFG \"A\"\rABcd|\n\r\"G\"g8|",
       0xc73cd80c440e443aull},
      {"long line with comments", kHead + LongMixedLine() + "\n" + LongMixedLine() + "\n",
       0x8425f15debc0eac0ull},
      {"long line of chords",
       kHead + Repeat("\"A\"", 3000) + "GABc \"D\"" + Repeat(" ", 3000) + "d2e2|",
       0x7f0e702b9e0ec3c3ull},
      {"header texts with comments",
       "%%abc\nfree text\n\nX:2\nT:Title % remark\nC: Someone % more\nO:Here\n"
       "M:3/4 % metre\n%remark\nL:1/8 % unit\nQ:1/4=96 % tempo\nK:F % key\n\"F\"F2 A2 c2|\"C7\"E6|",
       0xfd4ab1fc81c7b403ull},
      {"2/4 tune", "X:1\nM:2/4\nK:C\n\"C\"CDEF GABc|\"G\"GABc \"C\"c4|", 0x3c315b5834d1c9ddull},
      {"6/8 tune", "X:1\nM:6/8\nL:1/8\nK:Em\n\"Em\"EFG \"B7\"B2A|\"Em\"G3 E3|",
       0xdd7def6e59578b8aull},
      {"3/4 tune with unit 1/4", "X:1\nM:3/4\nL:1/4\nK:Bb\n\"Bb\"B d f|\"F7\"c3|",
       0x9c75fdba93c473deull},
      {"no unit, 2/4 default sixteenths", "X:1\nM:2/4\nK:A\n\"A\"ABcd efga|\"E\"e8|",
       0x188a3ee706c92df7ull},
      {"body line starting with C, O or T", kHead + "C D E F|\nT A B c|\nO \"G\" d e|",
       0xc486f13baf3036a8ull},
      {"tabs and blanks everywhere", kHead + "\t\"C\" C D\tE F |\t\"G\"\tG A B c |",
       0x7cf7c543dcea79d4ull},
      {"bar overflow with chords", kHead + "\"C\"CDEFGABcd \"G\"efg|\"F\"F2|",
       0xd6bb03c54d7790eeull},
      {"song full of chords", kHead + Repeat("\"C\"C2\"G\"G2 \"Am\"A4|", 300),
       0xbde619f3d643dc6eull},
      {"unknown characters", kHead + "\"C\"C y D & E \"G\"G # A|", 0x0054592995fe6306ull},
      {"lyrics between music lines", kHead + "\"C\"CDEF|\nw:one two three four\n\"G\"GABc|",
       0x7cf7c543dcea79d4ull},
      {"second tune ends the first", kHead + "\"C\"CDEF|\nX:2\nK:G\n\"G\"GABc|",
       0x0fada22fe8396e22ull},
      {"header only", kHead, 0x20b589798395a6bcull},
      {"no key line", "X:1\nT:No key\n\"C\"CDEF|", 0x3da6254bbb024cc4ull},
      {"bad header line", "X:1\nT:x\nE:y\nK:C\nCDEF|", 0x3da6254bbb024cc4ull},
      {"empty text", "", 0x3da6254bbb024cc4ull},
      {"text without a line break at its end", "X:1\nK:C\n\"C\"CDEF", 0x7c3ab51741322466ull},
      {"nul bytes", std::string("X:1\nK:C\n\"\0C\"C\0D|\"G\"G", 20), 0xeee02359426dcde1ull},
  };
}

// The songs these tunes give, pinned: the reading may be rearranged, the songs stay the same.
TEST(AbcLongLines, VariedTunesGiveThePinnedSongs) {
  for (const PinnedCase& c : PinnedCases()) {
    const uint64_t got = DigestOf(c.text);
    EXPECT_EQ(got, c.digest) << c.label << ": " << Hex(got);
  }
  CAbcNotation::ResetState();
}

// A chord name lasts for the notes written after it up to the next quote, across line ends
// (comment lines left out) and up to an empty line or a field line: every note letter counts
// one unit, every number its value and every "/" half a unit; a comment counts nothing. The beats
// are the sixteenths rounded up to whole beats (one at least). An annotation ("^") ends the
// count and sets no chord; the beats of the song's bars outside the chord keep the key's chord.
TEST(AbcLongLines, ChordsLastForTheNotesUpToTheNextQuote) {
  struct Case {
    const char* body;
    int first_beat;
    int beats;
  };
  const Case cases[] = {
      {"\"G\"GABc d2e2|\"^\"c8|c8|", 0, 5},                     // 6 letters and 4: 20 sixteenths
      {"\"G\"GA % \"Em\" BBBBBB\nBc z4|\"^\"c8|c8|", 0, 4},     // the comment's quote is no end
      {"\"G\"GA\n% a remark \"Em\"\nBc z4|\"^\"c8|c8|", 0, 4},  // nor is a comment line's
      {"GA\"D\"\nBc d2 z2|\"^\"c8|c8|", 1, 4},                  // on across the line end
      {"GA\"D\"\nBc % \"x\" d2\nz2 d2|\"^\"c8|c8|", 1, 4},      // the next line's comment too
      {"\"D\"\nw:la la\nABCDEFGA|c8|c8|", 0, 1},                // a field line ends it
      {"\"D\"AB\n\nCDEFG|", 0, 1},                              // an empty line too
      {"\"D\"A3/2B/ z4|\"^\"c8|c8|", 0, 6},                     // 1 + 3 + 0.5 + 2 + 1 + 0.5 + 4
      {"\"D\"AB\\%CD z4|\"^\"c8|c8|", 0, 4},                    // an escaped "%" is no comment
      {"\"D\"AB%CD|\n|\"^\"c8|c8|", 0, 1},
      {"\"D\"A4 B4|\"^\"c8|c8|", 0, 5},
      {"\"D\"\"G\"A2B2 z4|\"^\"c8|c8|", 0, 5},  // the first is overwritten
  };
  for (const Case& c : cases) {
    cantrel_test::QuietBoxes quiet;
    Imported r = Import(kHead + c.body);
    ASSERT_EQ(r.result, 1) << c.body;
    const int beats = 4 * r.song->bar_count;
    ASSERT_LE(c.first_beat + c.beats, beats) << c.body;
    const std::string name(r.song->chords[c.first_beat].first);
    EXPECT_NE(name, "C ") << c.body;
    for (int beat = 0; beat < beats; ++beat) {
      const bool inside = beat >= c.first_beat && beat < c.first_beat + c.beats;
      EXPECT_EQ(std::string(r.song->chords[beat].first), inside ? name : "C ")
          << c.body << " beat " << beat;
    }
  }
}

// One line of 1 MiB of chord names ending in a chord and a comment that holds a quote, then
// one line of 1 MiB that enters nothing until its last notes. The chord names over the long
// lines leave the same song as the short form of the tune.
std::string ChordLineTune(size_t repeats) {
  return kHead + Repeat("\"Em7\" \"A\"", repeats) + "\"Dm\" % \"B\" ABCDEFG\n" +
         Repeat("!p! [|] ", repeats) + "d2 f2 \"G\"a4|\n";
}

TEST(AbcLongLines, TwoMebibyteTuneOfLongLinesGivesTheShortTunesSong) {
  const std::string tune = ChordLineTune(size_t{1} << 17);
  ASSERT_GE(tune.size(), size_t{2} << 20);
  const Imported r = Import(tune);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.song->bar_count, 1);
  // "Dm" lasts for d2 f2 (three beats, the last taken over by "G"), "G" for a4.
  const std::vector<std::string> want_chords = {"Dm", "Dm", "G ", "G "};
  for (int beat = 0; beat < 4; ++beat)
    EXPECT_EQ(std::string(r.song->chords[beat].first), want_chords[beat]) << beat;
  const std::vector<std::pair<int, int>> want_notes = {{0, 74}, {2, 77}, {4, 81}};
  std::vector<std::pair<int, int>> notes;
  for (int c = 0; c < r.song->SongCells(); ++c)
    if (r.song->cells[c].slot[0] >= 0) notes.push_back({c, r.song->cells[c].slot[0]});
  EXPECT_EQ(notes, want_notes);
  EXPECT_EQ(r.song->SerializeToVector(), Import(ChordLineTune(1)).song->SerializeToVector());
}

}  // namespace
