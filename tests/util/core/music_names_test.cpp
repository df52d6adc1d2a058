// The music name tables and their lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/core/encoding.h"
#include "util/music_names.h"

namespace {

TEST(MusicNames, KeyTableIsConsistent) {
  for (int i = 0; i < kKeySignatureCount; ++i) {
    const KeySignature& k = KeySignatureTable[i];
    // Rows 0 to 14 hold the major keys and rows 15 to 29 the minor ones, so the row number alone
    // tells the mode.
    EXPECT_EQ(k.mode, i < 15 ? 0 : 1) << i;
    // Each key's tonic follows from its accidentals along the circle of fifths.
    const int major_tonic = ((k.accidentals * 7) % 12 + 12) % 12;
    // Seven flats give -49 % 12 = -1, and adding 12 makes it 11, the tonic of Cb. The relative
    // minor lies nine semitones higher: (11 + 9) % 12 = 8, the tonic of Abm.
    EXPECT_EQ(k.tonic, k.mode == 0 ? major_tonic : (major_tonic + 9) % 12) << k.name;
    EXPECT_EQ(IsFlatKey(i), k.accidentals < 0) << i;
  }
  EXPECT_STREQ(KeySignatureTable[14].name, "Cb");
  EXPECT_STREQ(KeySignatureTable[29].name, "Abm");
}

TEST(MusicNames, TextsAreCp932) {
  auto ok = [](const char* text) {
    std::string out;
    return plat::TryCp932ToUtf8(text, out);
  };
  for (const ChordSuffix& s : ChordSuffixTable) EXPECT_TRUE(ok(s.reading)) << s.suffix;
  for (const OctaveRange& o : OctaveRangeTable) EXPECT_TRUE(ok(o.label));
  for (const NoteValue& v : NoteValueTable) EXPECT_TRUE(ok(v.label));
  for (const PitchClassName& p : PitchClassNameTable) EXPECT_TRUE(ok(p.solfege_sharp) && ok(p.solfege_flat));
  EXPECT_STREQ(ChordSuffixTable[0].suffix, " ");
  EXPECT_STREQ(ChordSuffixTable[21].reading, "サスツ―");
  // Two suffix rows share one engine code, so a code cannot be turned back into a single row.
  EXPECT_STREQ(ChordSuffixTable[17].engine_code, ChordSuffixTable[20].engine_code);
}

TEST(MusicNames, SplitPitch) {
  int octave_row = 99, pc_row = 99;
  SplitPitch(60, &octave_row, &pc_row);
  EXPECT_EQ(octave_row, 2);
  EXPECT_STREQ(OctaveRangeTable[octave_row].label, "中音域");
  EXPECT_EQ(pc_row, 0);
  SplitPitch(-4, &octave_row, &pc_row);
  EXPECT_EQ(octave_row, 5);
  EXPECT_EQ(pc_row, 0);
  SplitPitch(-2, &octave_row, &pc_row);
  EXPECT_EQ(octave_row, 0);
  // 77 is a marker. Pitch 30 has no octave row, so that output stays as it was, while the pitch
  // class is still set: 30 % 12 = 6.
  octave_row = 77;
  SplitPitch(30, &octave_row, &pc_row);
  EXPECT_EQ(octave_row, 77);
  EXPECT_EQ(pc_row, 6);
}

TEST(MusicNames, PitchFromRowsAndNoteValues) {
  // Row 3 starts at 72, so pitch class 9 gives 81. Rows 0 and 5 yield the special values -1 and -4
  // instead of a pitch.
  EXPECT_EQ(PitchFromRows(3, 9), 81);
  EXPECT_EQ(PitchFromRows(0, 5), -1);
  EXPECT_EQ(PitchFromRows(5, 5), -4);
  EXPECT_EQ(PitchFromRows(1, 0), 48);
  EXPECT_EQ(NoteValueIndex(2.5), 0);
  EXPECT_EQ(NoteValueIndex(3.5), 5);
  EXPECT_EQ(NoteValueIndex(8), 10);
}

TEST(MusicNames, KeysByNameAndDistance) {
  EXPECT_EQ(KeyIndexFromName("Ebm"), 28);
  // An unknown name gives row 0, not -1, so the result cannot tell a bad name from the first key.
  EXPECT_EQ(KeyIndexFromName("H"), 0);
  EXPECT_EQ(KeyDistance(15, 0), -12);
  EXPECT_EQ(KeyDistance(0, 15), 12);
  // The distance is signed and not folded to the nearest direction: -11 does not become 1.
  EXPECT_EQ(KeyDistance(5, 0), -11);
}

TEST(MusicNames, ChordRoots) {
  struct Case {
    const char* chord;
    int pc;
  } cases[] = {{"Bbm7", 10}, {"A#", 10}, {"H", -1}, {"C 7", 0}, {"Db", 1}, {"Cb", -1},
               {"Fb", -1},   {"E#", -1}, {"B#", -1}, {"Gm", 7},  {"", -1}};
  // Accidentals that would land on a natural note (Cb, Fb, E#, B#) are refused with -1, not mapped
  // to their neighbour.
  for (const Case& c : cases) EXPECT_EQ(ChordRootIndex(c.chord), c.pc) << c.chord;
}

TEST(MusicNames, ChordCodeRootLetters) {
  // A natural note is its own letter; a flat note the lower-case letter of its flat spelling.
  for (int pc = 0; pc < 12; ++pc) {
    const char* flat = PitchClassNameTable[pc].letter_flat;
    // Case carries the meaning: 'b' is the flat note 10 and 'B' the natural 11.
    const char letter = flat[1] == 'b' ? static_cast<char>(flat[0] - 'A' + 'a') : flat[0];
    EXPECT_EQ(ChordCodeRootLetters[pc], letter) << pc;
    EXPECT_EQ(ChordCodeRootIndex(letter), pc) << letter;
  }
  // No other character is a root: not the "none" letter, not a lower-case natural, not NUL.
  for (char other : {'N', 'c', 'f', 'x', '#', ' ', '\0'}) {
    EXPECT_EQ(ChordCodeRootIndex(other), -1) << static_cast<int>(other);
  }
}

TEST(MusicNames, NoteTexts) {
  EXPECT_EQ(PitchFromNoteText("休"), -1);
  EXPECT_EQ(PitchFromNoteText("ﾚ#"), 63);
  // An arrow moves the note by one octave: 64 - 12 = 52 here, and 67 + 12 = 79 below.
  EXPECT_EQ(PitchFromNoteText("↓ ﾐ"), 52);
  EXPECT_EQ(PitchFromNoteText("↑ ｿ"), 79);
  EXPECT_EQ(PitchFromNoteText("  ﾗ"), 69);
  EXPECT_EQ(PitchFromNoteText("xyz"), -1);
}

TEST(MusicNames, AppendedNames) {
  char text[32] = "";
  AppendSolfegeName(0, 61, text);
  AppendSolfegeName(9, 61, text);
  EXPECT_STREQ(text, "ど#れb");
  // Both functions append to what the buffer holds, so it must be emptied between uses.
  text[0] = 0;
  AppendDegreeDigit(0, 70, text);
  AppendDegreeDigit(12, 70, text);
  EXPECT_STREQ(text, "６#７b");
}

TEST(MusicNames, SlashBass) {
  struct Case {
    const char* chord;
    int interval, key;
    const char* out;
  } cases[] = {
      {"D ", 4, 0, "D /Gb"},     {"C#m", 4, 0, "C#m/F"},   {"C#m", 3, 0, "C#m/E"},
      {"C#", 1, 0, "C#/D"},      {"C#", 5, 0, "C#/F#"},    {"C#", 5, 8, "C#/Gb"},
      {"Bb7", 2, 0, "Bb7/C"},    {"X", 1, 0, "X/C#"},      {"X", 1, 9, "X/Db"},
      {"G ", 0, 0, "G "},
  };
  // An interval of 0 leaves the chord alone, and an unreadable root such as X counts from pitch
  // class 0. The bass spelling depends on root and key: F# stays sharp under C# in key 0 but turns
  // to Gb in key 8.
  for (const Case& c : cases) {
    char text[32];
    std::strcpy(text, c.chord);
    AppendSlashBass(text, c.interval, c.key);
    EXPECT_STREQ(text, c.out) << c.chord << " " << c.interval;
  }
}

}  // namespace
