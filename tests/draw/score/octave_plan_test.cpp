// The octave plan of a score row, without a picture: every note of a row reads as its pitch when
// a player applies each band's mark to every head of its staff (and a head's own sign to that
// head alone), whichever way the row spells its black keys; notes of the range stay where they
// are written unless a mark of their staff says otherwise.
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
    const Plan plan = Make(notes);
    ExpectEveryNoteReads(notes, plan);
    // A single line needs no sign of its own: the marks say every head.
    for (const auto& h : plan.heads) EXPECT_FALSE(h.ownSign) << Describe(notes);
  }
}

TEST(OctavePlanTest, NotesOfTheRangeStayWhereTheyAreWrittenUnlessAMarkOfTheirStaffSaysSo) {
  struct Case {
    std::vector<std::vector<int>> chords;
    std::vector<std::string> marks;  // "above:8va@0" ...
  };
  const std::vector<Case> cases = {
      // Inside the range: nothing moves, no mark.
      {{{40, 60, 83}, {52, 64}}, {}},
      // A high line: one mark above for all of it.
      {{{84}, {86}, {88}}, {"above:8va@0"}},
      // A low line: one mark below.
      {{{28}, {33}, {36}}, {"below:8vb@0"}},
      // A high line and then notes of the upper staff's range: the mark is ended.
      {{{88}, {91}, {67}}, {"above:8va@0", "above:loco@2"}},
      // A bass below the range under a chord of the upper staff: the lower staff's mark only.
      {{{36, 64, 67}, {43, 65, 69}}, {"below:8vb@0", "below:loco@1"}},
  };
  for (const Case& c : cases) {
    const std::vector<Note> notes = Chords(c.chords);
    const Plan plan = Make(notes);
    ExpectEveryNoteReads(notes, plan);
    std::vector<std::string> marks;
    for (const octave_plan::Mark& m : plan.marks) {
      marks.push_back(std::string(m.band == octave_plan::Band::kAbove ? "above:" : "below:") +
                      octave_plan::MarkText(m.shift) + "@" + std::to_string(m.chord));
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
  EXPECT_EQ(octave_plan::MarkText(0), "loco");
}

}  // namespace
