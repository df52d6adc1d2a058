// Complex arpeggio and melodic line.
#include <gtest/gtest.h>

#include "accomp/complex_arpeggio.h"
#include "tests/accomp/patterns/figure_fixture.h"

namespace pattern_test {
namespace {

using parts_test::NoteRow;

using LinePatternsTest = FigureTest;

// Density 130 on 96 one-bar blocks: figure A up to block 24 (its first note
// one step long), figure B up to 63 (a two-step root), strokes after (the
// low root held 140 ticks or the whole bar).
TEST_F(LinePatternsTest, ComplexArpeggioPlaces) {
  CBlocks(std::vector<int>(96, 384));
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    GneSeedRandomWith(seed);
    PartTrack t;
    GenerateComplexArpeggioPattern(kChannel, t, 130);
    for (int i = 0; i < 96; ++i) {
      const auto notes = SoundingIn(t, 384 * i, 384 * (i + 1));
      ASSERT_FALSE(notes.empty());
      EXPECT_EQ(std::get<0>(notes.front()), 384 * i);
      EXPECT_EQ(std::get<2>(notes.front()), 48);
      const int length = std::get<4>(notes.front());
      if (i <= 24) {
        EXPECT_EQ(length, 46) << i;
      } else if (i < 64) {
        EXPECT_EQ(length, 94) << i;
      } else {
        EXPECT_TRUE(length == 140 || length == 382) << i << " " << length;
      }
    }
  }
}

// Density 30, a one-bar block in the first third: R, T, F (two steps),
// a silent step, and again.
TEST_F(LinePatternsTest, ComplexArpeggioFigureC) {
  CBlocks(std::vector<int>(6, 384));
  PartTrack t;
  GenerateComplexArpeggioPattern(kChannel, t, 30);
  const auto notes = SoundingIn(t, 0, 384);
  EXPECT_EQ(Onsets(notes), (std::vector<int64_t>{0, 48, 96, 192, 240, 288}));
  const int pitches[6] = {60, 64, 67, 60, 64, 67};
  const int lengths[6] = {46, 46, 94, 46, 46, 94};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(std::get<2>(notes[k]), pitches[k]);
    EXPECT_EQ(std::get<4>(notes[k]), lengths[k]);
  }
}

// The degree figure's eight degrees: 1 or 10 to open (or a neighbour put
// before it), each 2, 4, 6 and 7 approached from a neighbour unless the
// degree before was itself moved to approach the next one.
TEST_F(LinePatternsTest, ComplexArpeggioDegrees) {
  const auto approached = [](int before, int degree) {
    switch (degree) {
      case 2: return before == 1 || before == 3;
      case 4: return before == 5 || before == 3;
      case 6: return before == 5 || before == 7;
      case 7: return before == 5 || before == 1;
      default: return true;
    }
  };
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    GneSeedRandomWith(seed);
    int c[8];
    DrawComplexArpeggioDegrees(c);
    for (int j = 0; j < 8; ++j) {
      EXPECT_GE(c[j], 0);
      EXPECT_LE(c[j], 10);
    }
    for (int j = 1; j < 8; ++j) {
      const int next = j < 7 ? c[j + 1] : 0;
      const bool moved_later = next == 2 || next == 4 || next == 6 || next == 7;
      if (!moved_later) {
        EXPECT_TRUE(approached(c[j - 1], c[j])) << seed << " at " << j;
      }
    }
  }
}

// Density 80 opens with four held notes at growing velocities; 81 starts the
// line at once.
TEST_F(LinePatternsTest, MelodicLineIntro) {
  CBlocks(std::vector<int>(8, 384));
  for (int density : {80, 81}) {
    GneSeedRandomWith(7);
    PartTrack t;
    GenerateMelodicLinePattern(kChannel, t, density);
    const auto notes = Sounding(t);
    if (density == 80) {
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::get<0>(notes[i]), 384 * i);
        EXPECT_EQ(std::get<3>(notes[i]), 29 + 5 * i);
        EXPECT_EQ(std::get<4>(notes[i]), 384);
        EXPECT_EQ(std::get<2>(notes[i]), 60);
      }
      EXPECT_EQ(std::get<0>(notes[4]), 4 * 384);
    } else {
      EXPECT_EQ(Onsets(SoundingIn(t, 0, 384)).size(), 4u);
      for (const NoteRow& n : notes) EXPECT_LE(std::get<3>(n), 43);
    }
  }
}

// A reference of 76 is taken 5 lower before the choice: near the fifth 72
// the line starts there, not on the root 76.
TEST_F(LinePatternsTest, MelodicLineHighReference) {
  SetRepeated("CMPs", 384, 2);
  SetTones(0, 76, 80, 72, 0, 48);
  SetTones(1, 60, 64, 67, 70, 48);
  PartTrack t;
  GenerateMelodicLinePattern(kChannel, t, 100);
  EXPECT_EQ(std::get<2>(Sounding(t).front()), 72);
}

// Quarters of 95 ticks one tick apart; the last half quarter of a block that
// ends on an eighth is 47 long.
TEST_F(LinePatternsTest, MelodicLineQuarters) {
  CBlocks({432, 432, 432});
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    GneSeedRandomWith(seed);
    PartTrack t;
    GenerateMelodicLinePattern(kChannel, t, 100);
    const auto notes = Sounding(t);
    ASSERT_EQ(notes.size(), 15u);
    for (size_t k = 0; k < notes.size(); ++k) {
      EXPECT_EQ(std::get<4>(notes[k]), k % 5 == 4 ? 47 : 95) << k;
      EXPECT_EQ(std::get<0>(notes[k]), 432 * static_cast<int64_t>(k / 5) + 96 * (k % 5));
    }
  }
}

}  // namespace
}  // namespace pattern_test
