// The octave plan of a score row, without a picture: every note of a row reads as its pitch when
// a player applies each band's mark to the heads of its staff from its first chord to its last
// (and a head's own sign to that head alone), whichever way the row spells its black keys; notes
// of the range stay where they are written unless a mark of their staff says otherwise; the
// marks are those engravers write.
#include "draw/octave_plan.h"
#include "util/gne.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using octave_plan::Note;
using octave_plan::Plan;

constexpr int kLow = 40;
constexpr int kHigh = 83;

bool IsWhite(int pitch) {
  switch (pitch % 12) {
    case 1: case 3: case 6: case 8: case 10: return false;
    default: return true;
  }
}

std::string Describe(const std::vector<Note>& notes) {
  std::string text;
  int start = -1;
  for (const Note& n : notes) {
    if (n.start != start && start >= 0) text += " |";
    start = n.start;
    text += " " + std::to_string(n.pitch);
  }
  return text;
}

// The marks and signs are those engravers write: above the upper staff up marks, below the lower
// staff down marks, none saying more than three octaves and three only where a piano's note
// needs it (no mark of two brings it onto the row); every mark speaks for a chord with a head
// of its band at its first and at its last chord, the marks of a band one after another; every
// sign says a move, and every note beyond a piano's keys carries one.
void ExpectEngraversMarks(const std::vector<Note>& notes, const Plan& plan, int low, int high) {
  int lastAbove = -1, lastBelow = -1;
  for (const octave_plan::Mark& m : plan.marks) {
    const bool above = m.band == octave_plan::Band::kAbove;
    EXPECT_TRUE(above ? m.shift > 0 : m.shift < 0) << octave_plan::MarkText(m.shift) << " in" << Describe(notes);
    EXPECT_LE(std::abs(m.shift), 36) << Describe(notes);
    EXPECT_EQ(m.shift % 12, 0);
    EXPECT_LE(m.chord, m.last) << Describe(notes);
    int& before = above ? lastAbove : lastBelow;
    EXPECT_GT(m.chord, before) << "two marks of a band at once in" << Describe(notes);
    before = m.last;
    bool needed = std::abs(m.shift) < 36;
    for (size_t i = 0; i < notes.size(); ++i) {
      const int c = plan.chordOf[i];
      if (c < m.chord || c > m.last || plan.heads[i].ownSign) continue;
      const int d = plan.heads[i].drawn;
      if (above ? d <= 58 : d >= 62) continue;
      const int p = notes[i].pitch;
      needed = needed || (above ? p - 24 > high : p + 24 < low);
    }
    EXPECT_TRUE(needed) << octave_plan::MarkText(m.shift) << " where no note needs it in" << Describe(notes);
    for (const int edge : {m.chord, m.last}) {
      bool head = false;
      for (size_t i = 0; i < notes.size(); ++i) {
        const int d = plan.heads[i].drawn;
        head = head || (plan.chordOf[i] == edge && !plan.heads[i].ownSign &&
                        (above ? d >= 59 : d <= 61));
      }
      EXPECT_TRUE(head) << "a mark's end at a chord with no head of its band in" << Describe(notes);
    }
  }
  for (size_t i = 0; i < notes.size(); ++i) {
    if (notes[i].pitch < 0) continue;
    const octave_plan::Head& h = plan.heads[i];
    if (h.ownSign) {
      EXPECT_NE(h.own, 0) << Describe(notes);
      EXPECT_EQ(h.own % 12, 0);
    }
    if (notes[i].pitch < 21 || notes[i].pitch > 108) {
      EXPECT_TRUE(h.ownSign) << notes[i].pitch << " beyond the keys in" << Describe(notes);
    }
  }
}

// Every note reads as its pitch whether the row writes its black keys as sharps (on the white key
// below) or as flats (on the white key above): the heads stand on either side of the middle-C
// line by the spelling, so the plan must hold for both.
void ExpectEveryNoteReads(const std::vector<Note>& notes, const Plan& plan, int low = kLow,
                          int high = kHigh) {
  for (const int side : {-1, 1}) {
    std::vector<int> at;
    for (size_t i = 0; i < notes.size(); ++i) {
      const int d = plan.heads[i].drawn;
      at.push_back(d < 0 || IsWhite(d) ? d : d + side);
    }
    const std::vector<int> read = octave_plan::Read(notes, plan, at);
    for (size_t i = 0; i < notes.size(); ++i) {
      if (notes[i].pitch < 0) continue;
      const int d = plan.heads[i].drawn;
      EXPECT_GE(d, low) << Describe(notes);
      EXPECT_LE(d, high) << Describe(notes);
      EXPECT_EQ(read[i], notes[i].pitch)
          << "note " << i << " drawn at " << d << " in" << Describe(notes)
          << (side < 0 ? " (sharps)" : " (flats)");
    }
  }
  ExpectEngraversMarks(notes, plan, low, high);
  // The heads of each chord in the order of their pitches (a head with a sign of its own
  // aside), no two at one place.
  std::map<int, std::vector<std::pair<int, int>>> chords;
  for (size_t i = 0; i < notes.size(); ++i) {
    if (notes[i].pitch >= 0 && !plan.heads[i].ownSign) {
      chords[notes[i].start].emplace_back(notes[i].pitch, plan.heads[i].drawn);
    }
  }
  for (auto& chord : chords) {
    std::sort(chord.second.begin(), chord.second.end());
    chord.second.erase(std::unique(chord.second.begin(), chord.second.end()), chord.second.end());
    for (size_t k = 1; k < chord.second.size(); ++k) {
      EXPECT_LT(chord.second[k - 1].second, chord.second[k].second) << Describe(notes);
    }
  }
}

std::vector<Note> Chords(const std::vector<std::vector<int>>& chords, int step = 240) {
  std::vector<Note> notes;
  int start = 0;
  for (const auto& chord : chords) {
    for (int pitch : chord) notes.push_back(Note{pitch, start});
    start += step;
  }
  return notes;
}

Plan Make(const std::vector<Note>& notes, int low = kLow, int high = kHigh) {
  octave_plan::Options options;
  options.low = low;
  options.high = high;
  return octave_plan::Make(notes, options);
}

TEST(OctavePlanTest, ChordsWiderThanTheRangeReadAsTheirPitches) {
  // Chords a player read wrong when the marks spoke for a chord's outer heads only, and chords of
  // real piano channels.
  const std::vector<std::vector<std::vector<int>>> rows = {
      {{36, 60, 88}, {38, 62, 86}, {40, 64, 91}},
      {{71, 85}, {37, 49, 61}, {38, 50}},
      {{50, 53, 55, 59, 55, 58, 60, 64}, {43, 62, 65, 67, 71}},
      {{36, 48, 55, 60, 64, 67, 72}, {39, 62, 72, 84, 95}, {30, 70, 95}},
      {{24, 100}, {28, 29, 98, 99}, {59, 60, 61, 90}},
  };
  for (const auto& row : rows) {
    const std::vector<Note> notes = Chords(row);
    ExpectEveryNoteReads(notes, Make(notes));
  }
}

TEST(OctavePlanTest, RandomPianoChordsReadAsTheirPitches) {
  // A chord a beat: one note of 24-55 and one to three of 55-100, in every range the settings
  // allow at its ends.
  for (const auto& [low, high] : std::vector<std::pair<int, int>>{{40, 83}, {46, 78}, {40, 95}}) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
      GneSeedRandomWith(seed);
      std::vector<std::vector<int>> chords;
      for (int beat = 0; beat < 4; ++beat) {
        std::vector<int> chord{GneRandomRange(24, 55)};
        const int more = GneRandomRange(1, 3);
        for (int k = 0; k < more; ++k) chord.push_back(GneRandomRange(55, 100));
        chords.push_back(chord);
      }
      const std::vector<Note> notes = Chords(chords);
      ExpectEveryNoteReads(notes, Make(notes, low, high), low, high);
    }
  }
}

TEST(OctavePlanTest, RandomLinesFromTheWholeKeyboardReadAsTheirPitches) {
  for (const auto& [low, high] : std::vector<std::pair<int, int>>{{40, 83}, {46, 78}}) {
    for (uint32_t seed = 1; seed <= 100; ++seed) {
      GneSeedRandomWith(seed);
      std::vector<Note> notes;
      for (int k = 0; k < 16; ++k) {
        if (GneRandomRange(0, 7) == 0) {
          notes.push_back(Note{-1, 60 * k});
          continue;
        }
        notes.push_back(Note{GneRandomRange(21, 108), 60 * k});
      }
      const Plan plan = Make(notes, low, high);
      ExpectEveryNoteReads(notes, plan, low, high);
      // A single line of a piano's notes needs no sign of its own: the marks say every head.
      for (const auto& h : plan.heads) EXPECT_FALSE(h.ownSign) << Describe(notes);
    }
  }
}

TEST(OctavePlanTest, NotesOfTheRangeStayWhereTheyAreWrittenUnlessAMarkOfTheirStaffSaysSo) {
  struct Case {
    std::vector<std::vector<int>> chords;
    std::vector<std::string> marks;  // "above:8va@0-2" (its first and last chord) ...
  };
  const std::vector<Case> cases = {
      // Inside the range: nothing moves, no mark.
      {{{40, 60, 83}, {52, 64}}, {}},
      // A high line: one mark above for all of it.
      {{{84}, {86}, {88}}, {"above:8va@0-2"}},
      // A low line: one mark below.
      {{{28}, {33}, {36}}, {"below:8vb@0-2"}},
      // A high line and then notes of the upper staff's range: the mark ends at the last high
      // note.
      {{{88}, {91}, {67}}, {"above:8va@0-1"}},
      // A bass below the range under a chord of the upper staff: the lower staff's mark only,
      // for the first chord's bass.
      {{{36, 64, 67}, {43, 65, 69}}, {"below:8vb@0-0"}},
      // A mark runs on over chords with no head of its band, and a new one begins where its
      // band's notes come back after notes of the range.
      {{{88}, {36}, {91}, {72}, {93}}, {"above:8va@0-2", "below:8vb@1-1", "above:8va@4-4"}},
      // The top of a piano: "22ma" only for the note no "15ma" brings onto the row.
      {{{100}, {108}, {100}}, {"above:22ma@0-2"}},
      {{{100}, {108}, {100}, {36}}, {"above:15ma@0-0", "above:22ma@1-2", "below:8vb@3-3"}},
  };
  for (const Case& c : cases) {
    const std::vector<Note> notes = Chords(c.chords);
    const Plan plan = Make(notes);
    ExpectEveryNoteReads(notes, plan);
    std::vector<std::string> marks;
    for (const octave_plan::Mark& m : plan.marks) {
      marks.push_back(std::string(m.band == octave_plan::Band::kAbove ? "above:" : "below:") +
                      octave_plan::MarkText(m.shift) + "@" + std::to_string(m.chord) + "-" +
                      std::to_string(m.last));
    }
    EXPECT_EQ(marks, c.marks) << Describe(notes);
    for (size_t i = 0; i < notes.size(); ++i) {
      const bool inRange = notes[i].pitch >= kLow && notes[i].pitch <= kHigh;
      const bool marked = !plan.marks.empty() && (notes[i].pitch > kHigh || notes[i].pitch < kLow);
      if (inRange && !marked) {
        // (A note of the range moves only under a mark of its staff that says so.)
        if (plan.heads[i].drawn != notes[i].pitch) {
          EXPECT_TRUE(plan.heads[i].marked);
        }
      }
    }
  }
}

TEST(OctavePlanTest, MarkTextsCountAsMusiciansDo) {
  EXPECT_EQ(octave_plan::MarkText(12), "8va");
  EXPECT_EQ(octave_plan::MarkText(-12), "8vb");
  EXPECT_EQ(octave_plan::MarkText(24), "15ma");
  EXPECT_EQ(octave_plan::MarkText(-36), "22mb");
  EXPECT_EQ(octave_plan::SignText(-12), "(8vb)");
  EXPECT_EQ(octave_plan::SignText(48), "(29ma)");
}

// The bars of a tune, each a row of its own: a bar of the range after a bar under a mark has no
// mark, and every mark speaks for its own bar's heads only (C,,D,,E,,F,, | G,A,B,C | ...).
TEST(OctavePlanTest, EachBarOfATuneSaysItsOwnMarksAndNoneOfTheBarBefore) {
  const std::vector<std::pair<std::vector<int>, std::vector<std::string>>> bars = {
      {{36, 38, 40, 41}, {"below:8vb@0-3"}}, {{55, 57, 59, 60}, {}},
      {{36, 38, 40, 41}, {"below:8vb@0-3"}}, {{43, 45, 47, 48}, {}},
      {{96, 98, 100, 101}, {"above:15ma@0-3"}}, {{72, 74, 76, 77}, {}},
      {{84, 86, 88, 89}, {"above:8va@0-3"}}, {{79, 81, 83, 84}, {"above:8va@0-3"}},
  };
  for (const auto& [pitches, expected] : bars) {
    std::vector<Note> notes;
    for (size_t k = 0; k < pitches.size(); ++k) notes.push_back(Note{pitches[k], 240 * static_cast<int>(k)});
    const Plan plan = Make(notes);
    ExpectEveryNoteReads(notes, plan);
    std::vector<std::string> marks;
    for (const octave_plan::Mark& m : plan.marks) {
      marks.push_back(std::string(m.band == octave_plan::Band::kAbove ? "above:" : "below:") +
                      octave_plan::MarkText(m.shift) + "@" + std::to_string(m.chord) + "-" +
                      std::to_string(m.last));
    }
    EXPECT_EQ(marks, expected) << Describe(notes);
    // Each head under no mark stands where it sounds.
    for (size_t i = 0; i < notes.size(); ++i) {
      if (!plan.heads[i].marked) {
        EXPECT_EQ(plan.heads[i].drawn, notes[i].pitch) << Describe(notes);
      }
    }
  }
}

// A mark whose hook found no room after a chord (the next head of its staff too near) does not
// end there again: it goes on over the next head of its band, moved under it, or that chord's
// heads carry signs of their own; likewise at the row's end.
TEST(OctavePlanTest, AMarkDoesNotEndWhereItsHookFoundNoRoom) {
  struct Case {
    std::vector<std::vector<int>> chords;
    int refused;  // the chord the lower band's mark may not end at
  };
  for (const Case& c : {Case{{{57}, {36}, {38}, {45}, {57}}, 2}, Case{{{57}, {36}, {38}}, 2}}) {
    const std::vector<Note> notes = Chords(c.chords);
    octave_plan::Options options;
    options.low = kLow;
    options.high = kHigh;
    const Plan before = octave_plan::Make(notes, options);
    ASSERT_EQ(before.marks.size(), 1u) << Describe(notes);
    EXPECT_EQ(before.marks[0].last, c.refused) << Describe(notes);
    options.refusedEnds = {{c.refused, octave_plan::Band::kBelow}};
    const Plan after = octave_plan::Make(notes, options);
    ExpectEveryNoteReads(notes, after);
    for (const octave_plan::Mark& m : after.marks) {
      EXPECT_FALSE(m.band == octave_plan::Band::kBelow && m.last == c.refused) << Describe(notes);
    }
  }
}

// A chord spanning both staves and more than the row: the marks say its outer heads, and its
// middle C, which would stand on the middle-C line under both, is drawn an octave up with a sign
// of its own; and a note beyond a piano's keys always carries a sign saying its whole move,
// however alone it stands.
TEST(OctavePlanTest, HeadsNoMarkCanSayCarrySignsOfTheirOwn) {
  struct Case {
    std::vector<std::vector<int>> chords;
    std::vector<std::string> signs;  // per note with one, "pitch:(sign)"
    size_t marks;
  };
  const std::vector<Case> cases = {
      {{{36, 60, 88}}, {"60:(8vb)"}, 2},
      {{{110}}, {"110:(22ma)"}, 0},
      {{{127}, {20}}, {"127:(29ma)", "20:(15mb)"}, 0},
      {{{0}}, {"0:(29mb)"}, 0},
      {{{72}, {115}, {76}}, {"115:(22ma)"}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<Note> notes = Chords(c.chords);
    const Plan plan = Make(notes);
    ExpectEveryNoteReads(notes, plan);
    std::vector<std::string> signs;
    for (size_t i = 0; i < notes.size(); ++i) {
      if (plan.heads[i].ownSign) {
        signs.push_back(std::to_string(notes[i].pitch) + ":" + octave_plan::SignText(plan.heads[i].own));
      }
    }
    EXPECT_EQ(signs, c.signs) << Describe(notes);
    EXPECT_EQ(plan.marks.size(), c.marks) << Describe(notes);
  }
}

// The options of a row of the range whose heads stay clear of its top and foot from 43 to 81.
octave_plan::Options ClearFrom43To81(bool edgeSigns = false) {
  octave_plan::Options options;
  options.low = kLow;
  options.high = kHigh;
  options.inkLow = 43;
  options.inkHigh = 81;
  options.edgeSigns = edgeSigns;
  return options;
}

// A head with a sign of its own stands where its glyph stays clear of the row's top and foot,
// its sign saying an octave more, where the fewest octaves would set it there (a row whose heads
// stay clear from 43 to 81): a note beyond a piano's keys, and one a mark cannot say beside a
// note far below it; where the octave further is another head's place, a second from another
// head (the two side by side, as a chord's seconds stand) rather than on the row's top.
TEST(OctavePlanTest, AHeadWithASignOfItsOwnStaysClearOfTheRowsEdges) {
  struct Case {
    std::vector<int> chord;
    std::string sign;  // "pitch:(sign) drawn"
  };
  const std::vector<Case> cases = {
      {{119}, "119:(29ma) 71"},
      {{117}, "117:(22ma) 81"},
      {{5}, "5:(29mb) 53"},
      {{34, 60, 71, 95}, "95:(22ma) 59"},
  };
  for (const Case& c : cases) {
    const std::vector<Note> notes = Chords({c.chord});
    const Plan plan = octave_plan::Make(notes, ClearFrom43To81());
    ExpectEveryNoteReads(notes, plan);
    std::string sign;
    for (size_t i = 0; i < notes.size(); ++i) {
      if (!plan.heads[i].ownSign) continue;
      sign = std::to_string(notes[i].pitch) + ":" + octave_plan::SignText(plan.heads[i].own) + " " +
             std::to_string(plan.heads[i].drawn);
    }
    EXPECT_EQ(sign, c.sign) << Describe(notes);
  }
}

// A head of the range beyond the pitches whose heads stay clear of the row's top (a row whose
// heads stay clear from 43 to 81) that no mark can move, its chord holding a note an "8va" would
// take below the middle-C line: drawn where it is written, or, where such heads take signs of
// their own, brought onto the row with one; a head a mark can move is moved by the mark either
// way, with no sign.
TEST(OctavePlanTest, AHeadOnTheRowsTopTakesASignOfItsOwnWhereSuchHeadsDo) {
  struct Case {
    std::vector<int> chord;
    bool edgeSigns;
    bool sign;    // 83 carries a sign of its own
    bool leaves;  // a head stays beyond 43 .. 81
  };
  const std::vector<Case> cases = {
      {{45, 70, 83}, false, false, true},
      {{45, 70, 83}, true, true, false},
      {{45, 74, 83}, false, false, false},
      {{45, 74, 83}, true, false, false},
  };
  for (const Case& c : cases) {
    const std::vector<Note> notes = Chords({c.chord});
    const Plan plan = octave_plan::Make(notes, ClearFrom43To81(c.edgeSigns));
    ExpectEveryNoteReads(notes, plan);
    const std::string name = Describe(notes) + (c.edgeSigns ? " with signs" : "");
    bool leaves = false;
    for (size_t i = 0; i < notes.size(); ++i) {
      const octave_plan::Head& h = plan.heads[i];
      leaves = leaves || h.drawn < 43 || h.drawn > 81;
      if (notes[i].pitch == 83) {
        EXPECT_EQ(h.ownSign, c.sign) << name;
      }
    }
    EXPECT_EQ(leaves, c.leaves) << name;
    EXPECT_EQ(plan.leaves, c.leaves) << name;
  }
}

// A sign that found no clear place at its head's octave is sent to another octave on the row;
// where every other octave reaches the row's top or foot or is another head's place, and such
// heads take signs (a row whose heads stay clear from 43 to 81), it keeps its place still, to
// clear the ink round it: a head cut off at the row's edge reads as no pitch at all. Where the
// row asks (`nearSigns`), it keeps its place too where the free octaves lie two or more further:
// the B5 over B3 and F#5 "(8va)" on B4, not "(22ma)" on B2.
TEST(OctavePlanTest, ASignRefusedWhereEveryOtherPlaceLeavesTheRowKeepsItsPlace) {
  struct Case {
    std::vector<int> chord;  // its top note takes a sign
    int refused;             // the place its sign found no clear place at, before
    bool edgeSigns;
    std::string sign;  // "(sign) drawn"
    bool nearSigns = false;
  };
  const std::vector<Case> cases = {
      {{59, 119}, 0, true, "(29ma) 71"},
      {{59, 119}, 71, false, "(22ma) 83"},
      {{59, 119}, 71, true, "(29ma) 71"},
      {{119}, 71, true, "(36ma) 59"},
      {{59, 78, 83}, 71, true, "(22ma) 47"},
      {{59, 78, 83}, 71, true, "(8va) 71", true},
      {{119}, 71, true, "(36ma) 59", true},
  };
  for (const Case& c : cases) {
    const std::vector<Note> notes = Chords({c.chord});
    octave_plan::Options options = ClearFrom43To81(c.edgeSigns);
    options.nearSigns = c.nearSigns;
    if (c.refused > 0) options.refusedSigns = {{0, c.refused}};
    const Plan plan = octave_plan::Make(notes, options);
    ExpectEveryNoteReads(notes, plan);
    const octave_plan::Head& top = plan.heads.back();
    const std::string name = Describe(notes) + " refused at " + std::to_string(c.refused) +
                             (c.edgeSigns ? " with signs" : "") + (c.nearSigns ? ", near" : "");
    ASSERT_TRUE(top.ownSign) << name;
    EXPECT_EQ(octave_plan::SignText(top.own) + " " + std::to_string(top.drawn), c.sign) << name;
  }
}

}  // namespace
