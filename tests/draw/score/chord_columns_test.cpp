// The chords of a score row set in columns, without a picture: heads a second apart stand side
// by side on either side of their stem, a chord struck over a few ticks is one column, voices
// that cannot share a column stand side by side with their own stems, columns keep apart and on
// the row, a tie ends short of the next column's ink and keeps on the row, and a rest moves off
// the notes by whole spaces.
#include "draw/chord_columns.h"
#include "tests/support/test_support.h"
#include "util/gne.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using chord_columns::Columns;
using chord_columns::Rect;

// A row of the window's line spacing: its heads a space (10 pixels) high, tick 0 at x 14.
constexpr double kS = 10;
// The window's bar: 96 pixels high, fourteen spaces.
constexpr double kWindow = 96.0 / 14;
constexpr int kSide = 10;
constexpr int kTicks = 960;
// Values as the row tells them apart (any numbers do).
constexpr int kQuarter = 9;
constexpr int kHalf = 11;
constexpr int kEighth = 3;
constexpr int kMember = 16;  // a chord's member without a stem of its own

bool IsWhite(int pitch) {
  switch (pitch % 12) {
    case 1: case 3: case 6: case 8: case 10: return false;
    default: return true;
  }
}

// The lines and spaces counted up from C-1.
int Step(int white) {
  static const int kLetter[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  return (white / 12) * 7 + kLetter[white % 12];
}

// A note as the row writes it: its head on its white key's line or space (a black key on the one
// below it with a sharp, or above it with a flat), E2's head's top at 125 and each step half a
// space higher; its stem pointing down from B4 up (and from C#3 to B3), as a lone note's does.
chord_columns::Note Written(int pitch, int start = 0, int type = kQuarter, bool flat = false,
                            double s = kS) {
  chord_columns::Note n;
  n.pitch = pitch;
  n.sounds = pitch;
  n.start = start;
  n.type = type;
  n.stem = type != kMember;
  n.flagged = type == kEighth;
  n.drawn = true;
  n.at = IsWhite(pitch) ? pitch : flat ? pitch + 1 : pitch - 1;
  n.top = static_cast<int>(std::lround((25 - (Step(n.at) - Step(40))) * s / 2));
  n.sign = !IsWhite(pitch);
  n.stemDown = pitch > 69 || (pitch >= 49 && pitch <= 59);
  return n;
}

chord_columns::Note Tied(chord_columns::Note n) {
  n.tie = true;
  return n;
}

chord_columns::Note Dotted(chord_columns::Note n) {
  n.dots = 1;
  return n;
}

// A tie's ink: its cells' whole box (32 by 8 cells).
Rect TieInk(int x, int y, double scale, bool) {
  return Rect{x, y, static_cast<int>(32 * scale + x), static_cast<int>(8 * scale + y)};
}

chord_columns::Row MakeRow(int width = 224, double s = kS) {
  chord_columns::Row row;
  row.s = s;
  row.width = width;
  row.origin = 14;
  row.firstLeft = 14 - static_cast<int>(s / 2);
  row.ticksPerRow = kTicks;
  row.dotSpacing = static_cast<int>(static_cast<double>(kTicks) / width / 4.2 * 10);
  // (A sign's 28 cells drawn at 1.25 spaces.)
  const double k = s / (28 * 0.8);
  row.accidentalSize = std::max(static_cast<int>(28 * k), static_cast<int>(27 * k) + 1);
  row.tieInk = TieInk;
  return row;
}

std::vector<chord_columns::Note> Chord(const std::vector<int>& pitches, int start = 0,
                                       int type = kQuarter) {
  std::vector<chord_columns::Note> notes;
  for (size_t k = 0; k < pitches.size(); ++k) {
    notes.push_back(Written(pitches[k], start, k == 0 ? type : kMember));
  }
  return notes;
}

// What the row drew: each head's box and the column it stands in.
struct Drawn {
  Columns columns;
  std::vector<Rect> heads;  // per note (empty: none of its own)
  std::vector<int> columnOf;  // per note, -1: none
};

Drawn Set(const std::vector<chord_columns::Note>& notes, const chord_columns::Row& row) {
  Drawn drawn;
  drawn.columns = chord_columns::ChordDisplacements(notes, row);
  drawn.heads.assign(notes.size(), Rect{});
  drawn.columnOf.assign(notes.size(), -1);
  const auto& cs = drawn.columns.columns;
  for (size_t c = 0; c < cs.size(); ++c) {
    for (int i : cs[c].heads) {
      const size_t k = static_cast<size_t>(i);
      // (The row draws a note in its tick's place slid as far as its column: where the column
      // stands.)
      const long long tick = row.firstLeft + static_cast<long long>(row.width - row.origin) *
                                                 notes[k].start / row.ticksPerRow;
      EXPECT_EQ(tick + drawn.columns.heads[k].slide, cs[c].place) << "note " << i;
      const int x = cs[c].place + drawn.columns.heads[k].displacement;
      const int side = static_cast<int>(std::ceil(row.s));
      drawn.heads[k] = Rect{x, notes[k].top, x + side, notes[k].top + side};
      drawn.columnOf[k] = static_cast<int>(c);
    }
  }
  return drawn;
}

// The items in an order the system's generator draws.
template <typename T>
void Shuffle(std::vector<T>* items) {
  for (size_t k = items->size(); k > 1; --k) {
    const int other = GneRandomRange(0, static_cast<int>(k) - 1);
    std::swap((*items)[k - 1], (*items)[static_cast<size_t>(other)]);
  }
}

bool Meet(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Describe(const std::vector<chord_columns::Note>& notes) {
  std::string text;
  for (const auto& n : notes) text += " " + std::to_string(n.pitch) + "@" + std::to_string(n.start);
  return text;
}

// Every chord in one column with one stem; its heads a second apart (or on one place) side by
// side, those beside the column right of the stem, the others at its left, touching it, whichever
// way the stem points (a chord high on the staff points it down, as its notes ask); no two heads
// share a pixel; the stem from its tip through every head; the dots in one column right of every
// head.
TEST(ChordColumnsTest, HeadsASecondApartStandSideBySideOnEitherSideOfTheStem) {
  struct Case {
    const char* what;
    std::vector<int> pitches;
    int beside;  // how many heads stand beside the column
  };
  const Case cases[] = {
      {"a second", {60, 62}, 1},
      {"a second given from the top", {62, 60}, 1},
      {"a semitone", {59, 60}, 1},
      {"a second over a third", {64, 65, 67}, 1},
      {"a cluster of four", {60, 62, 64, 65}, 2},
      {"a cluster given out of order", {65, 60, 64, 62}, 2},
      {"a unison of two spellings", {65, 66}, 1},
      {"four semitones over three white keys", {59, 60, 61, 62}, 2},
      {"four semitones over three white keys, its stem down", {71, 72, 73, 74}, 2},
      {"seconds in both hands", {48, 50, 72, 74}, 2},
      {"a second high up, its stem down", {76, 77}, 1},
      {"a semitone below the middle line, its stem down", {57, 58}, 1},
  };
  for (const Case& c : cases) {
    for (const bool dotted : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dotted ? ", dotted" : ""));
      std::vector<chord_columns::Note> notes = Chord(c.pitches, 0);
      for (auto& n : notes) n = dotted ? Dotted(n) : n;
      const Drawn drawn = Set(notes, MakeRow());
      ASSERT_EQ(drawn.columns.columns.size(), 1u);
      const chord_columns::Column& column = drawn.columns.columns[0];
      const int stem = column.place + static_cast<int>(7 * kS / 8);
      int beside = 0, top = 1 << 20, bottom = -1;
      for (size_t i = 0; i < notes.size(); ++i) {
        const chord_columns::Head& h = drawn.columns.heads[i];
        const Rect& box = drawn.heads[i];
        EXPECT_EQ(h.stemmer, 0) << "note " << i;
        EXPECT_EQ(h.down, notes[0].stemDown) << "note " << i;
        EXPECT_EQ(h.between, notes[0].stemDown) << "note " << i;
        top = std::min(top, box.top);
        bottom = std::max(bottom, box.top);
        if (box.left > stem) {
          ++beside;
        } else {
          EXPECT_LT(box.left, stem) << "note " << i;
          EXPECT_GT(box.right, stem) << "note " << i;
        }
        for (size_t j = 0; j < i; ++j) {
          EXPECT_FALSE(Meet(box, drawn.heads[j])) << "notes " << j << " and " << i;
        }
        if (dotted) {
          EXPECT_GE(column.place + h.dotX, box.right) << "note " << i;
        }
        EXPECT_EQ(h.dotX, drawn.columns.heads[0].dotX);
      }
      EXPECT_EQ(beside, c.beside);
      const bool down = notes[0].stemDown;
      EXPECT_EQ(drawn.columns.heads[0].tipTop, down ? bottom : top);
      EXPECT_EQ(drawn.columns.heads[0].farTop, down ? top : bottom);
    }
  }
}

// A chord's stem: drawn by its first note that has one, reaching from the head at its tip (the
// lowest under a stem down) to the farthest; a lone head's stem the way its note asks.
TEST(ChordColumnsTest, OneNoteDrawsAChordsStemThroughEveryHead) {
  struct Case {
    const char* what;
    std::vector<chord_columns::Note> notes;
    int stemmer;
    bool down;
  };
  const Case cases[] = {
      {"a triad under a stem down", Chord({71, 74, 77}), 0, true},
      {"a triad under a stem up", Chord({43, 47, 50}), 0, false},
      {"members before the note with the stem",
       {Written(71, 0, kMember), Written(74, 0, kMember), Written(77, 0, kQuarter)}, 2, true},
      {"a chord of members alone", {Written(64, 0, kMember), Written(67, 0, kMember)}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawn drawn = Set(c.notes, MakeRow());
    ASSERT_EQ(drawn.columns.columns.size(), 1u);
    int top = 1 << 20, bottom = -1;
    for (const auto& n : c.notes) {
      top = std::min(top, n.top);
      bottom = std::max(bottom, n.top);
    }
    for (size_t i = 0; i < c.notes.size(); ++i) {
      const chord_columns::Head& h = drawn.columns.heads[i];
      EXPECT_EQ(h.stemmer, c.stemmer) << "note " << i;
      EXPECT_EQ(h.down, c.down) << "note " << i;
      if (c.stemmer < 0) continue;
      EXPECT_EQ(h.tipTop, c.down ? bottom : top) << "note " << i;
      EXPECT_EQ(h.farTop, c.down ? top : bottom) << "note " << i;
    }
  }
}

// Notes struck within a ninety-sixth of the row of a chord's first stand in its column (a chord
// strummed or played); a note struck later stands a head's width and a pixel right of it.
// A pitch one voice (the notes of one stem) gives twice at one tick is one head, that of the
// stem's note where it is one of them, showing the longer value (a tied one, else the longer);
// given by two voices, two heads side by side, as a note sounding twice; a third adds none.
TEST(ChordColumnsTest, AChordStruckOverAFewTicksIsOneColumnAndAPitchOneVoiceGivesTwiceOneHead) {
  for (const int last : {3, 7, 10, 11, 40}) {
    SCOPED_TRACE("the last note " + std::to_string(last) + " ticks after the first");
    const std::vector<chord_columns::Note> notes = {Written(60, 0), Written(64, 2, kMember),
                                                    Written(67, last, kMember)};
    const Drawn drawn = Set(notes, MakeRow());
    if (last <= kTicks / 96) {
      ASSERT_EQ(drawn.columns.columns.size(), 1u);
      for (const Rect& box : drawn.heads) EXPECT_EQ(box.left, drawn.heads[0].left);
    } else {
      ASSERT_EQ(drawn.columns.columns.size(), 2u);
      EXPECT_GE(drawn.heads[2].left, drawn.heads[0].right + 1);
    }
  }
  const auto lasting = [](chord_columns::Note n, int length) {
    n.length = length;
    return n;
  };
  struct Case {
    const char* what;
    std::vector<chord_columns::Note> notes;
    std::vector<int> same;
    std::vector<int> shows;  // per note (one that shares a head: itself)
    size_t heads;            // of 62
    int ties;
  };
  const Case cases[] = {
      {"given twice, each with its stem", {Written(62), Written(62)}, {-1, -1}, {0, 1}, 2, 0},
      {"given three times", {Written(62), Written(62), Written(62)}, {-1, -1, 1}, {0, 1, 2}, 2, 0},
      {"in two values, each with its stem",
       {Written(62, 0, kHalf), Written(62, 0, kQuarter)}, {-1, -1}, {0, 1}, 2, 0},
      {"twice in a chord", {Written(62), Written(66, 0, kMember), Written(62, 0, kMember)},
       {-1, -1, 0}, {0, 1, 2}, 1, 0},
      {"twice in a chord, its stem's note the later",
       {Written(62, 0, kMember), Written(62), Written(66, 0, kMember)}, {1, -1, -1}, {0, 1, 2}, 1, 0},
      {"twice in a chord, the member tied on",
       {Written(62), Written(66, 0, kMember), Tied(Written(62, 0, kMember))}, {-1, -1, 0},
       {2, 1, 2}, 1, 1},
      {"twice in a chord, the stem's note tied on",
       {Tied(Written(62)), Written(66, 0, kMember), lasting(Written(62, 0, kMember), 8)},
       {-1, -1, 0}, {0, 1, 2}, 1, 1},
      {"twice in a chord, the member longer",
       {Dotted(lasting(Written(62), 6)), Written(66, 0, kMember), lasting(Written(62, 0, kMember), 8)},
       {-1, -1, 0}, {2, 1, 2}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawn drawn = Set(c.notes, MakeRow());
    std::vector<int> same, shows;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      same.push_back(drawn.columns.heads[i].same);
      shows.push_back(drawn.columns.heads[i].shows);
    }
    EXPECT_EQ(same, c.same);
    EXPECT_EQ(shows, c.shows);
    ASSERT_EQ(drawn.columns.columns.size(), 1u);
    const chord_columns::Column& column = drawn.columns.columns[0];
    EXPECT_EQ(column.ties, c.ties);
    // (The column's ink: its heads, stems, signs, dots and ties; the dots those of the values
    // shown.)
    size_t signs = 0, dots = 0;
    for (int i : column.heads) {
      const size_t k = static_cast<size_t>(i);
      signs += c.notes[k].sign ? 1 : 0;
      dots += c.notes[static_cast<size_t>(drawn.columns.heads[k].shows)].dots > 0 ? 1 : 0;
    }
    EXPECT_EQ(column.ink.size(), column.heads.size() + static_cast<size_t>(column.stems) + signs +
                                     dots + static_cast<size_t>(column.ties));
    // (One head of the note, or two side by side, each under a stem of its voice.)
    std::vector<Rect> d;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      if (c.notes[i].pitch == 62 && drawn.columnOf[i] >= 0) {
        d.push_back(drawn.heads[i]);
        const int stemmer = drawn.columns.heads[i].stemmer;
        EXPECT_TRUE(stemmer >= 0 && c.notes[static_cast<size_t>(stemmer)].stem) << "note " << i;
      }
    }
    ASSERT_EQ(d.size(), c.heads);
    if (d.size() == 2) {
      EXPECT_EQ(d[0].top, d[1].top);
      EXPECT_EQ(std::abs(d[0].left - d[1].left), kSide);
    }
  }
}

// Voices struck together, each under its own stem, share a column where their heads stand clear
// of each other in it; where they cannot (a note held and struck again, with a second beside
// it), the later voice stands right of the earlier one, clear of its heads.
TEST(ChordColumnsTest, VoicesThatCannotShareAColumnStandSideBySideWithTheirOwnStems) {
  struct Case {
    const char* what;
    std::vector<chord_columns::Note> notes;
    size_t voices;  // the first note of each
    size_t columns;
  };
  const Case cases[] = {
      {"a bass under a melody", {Written(48, 0, kHalf), Written(72, 0, kQuarter)}, 1, 1},
      {"a held note struck again with its second",
       {Written(60, 0, kHalf), Written(60, 0, kQuarter), Written(62, 0, kMember)}, 1, 2},
      {"a held second under a struck one",
       {Written(64, 0, kHalf), Written(65, 0, kMember), Written(65, 0, kQuarter),
        Written(67, 0, kMember)},
       2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawn drawn = Set(c.notes, MakeRow());
    ASSERT_EQ(drawn.columns.columns.size(), c.columns);
    for (size_t i = 0; i < c.notes.size(); ++i) {
      const int voice = i < c.voices ? 0 : static_cast<int>(c.voices);
      EXPECT_EQ(drawn.columns.heads[i].stemmer, voice) << "note " << i;
      // (The columns in the order of the voices.)
      if (c.columns == 2) {
        EXPECT_EQ(drawn.columnOf[i], voice == 0 ? 0 : 1) << "note " << i;
      }
    }
    for (size_t i = 0; i < c.notes.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        EXPECT_FALSE(Meet(drawn.heads[i], drawn.heads[j])) << "notes " << j << " and " << i;
      }
    }
    if (c.columns == 2) {
      int rightOfFirst = 0;
      for (size_t i = 0; i < c.voices; ++i) {
        rightOfFirst = std::max(rightOfFirst, drawn.heads[i].right);
      }
      for (size_t i = c.voices; i < c.notes.size(); ++i) {
        EXPECT_GE(drawn.heads[i].left, rightOfFirst) << "note " << i;
      }
    }
  }
}

// Random rows, many seeds. Where the row has room (chords of any kind up to its last quarter in
// a wide row), each column stands at its tick's place or right of it, notes struck apart a
// head's width and a pixel apart at the least, its heads clear of the heads, signs and dots of
// the column before. Where it is squeezed (a chord at its start, then up to nine chords with
// seconds packed into its second half, more than their places hold), the columns move back left,
// and still every one stands on the row, in the order of its tick, a head's width and a pixel
// from the one before; where even that is too wide, neighbouring heads share the pixel at their
// rims, and no more.
TEST(ChordColumnsTest, ColumnsKeepApartInTheirOrderOnTheRow) {
  const uint32_t saved = GneGetRandomState();
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    GneSeedRandomWith(seed);
    const bool squeezed = seed % 2 == 0;
    // (Eleven chords of seconds fit the narrow row only with the heads' rims shared.)
    const bool rims = seed % 20 == 0;
    const int width = squeezed ? 224 : 448;
    const int count = rims ? 11 : squeezed ? GneRandomRange(2, 10) : GneRandomRange(2, 8);
    // The chords' ticks, each its own: a squeezed row's first at the row's start, the others in
    // its second half.
    std::vector<int> ticks;
    for (int t = 0; t < (squeezed ? 32 : 13); ++t) {
      ticks.push_back(squeezed ? 480 + 15 * t : 60 * t);
    }
    Shuffle(&ticks);
    if (squeezed) ticks[0] = 0;
    std::vector<chord_columns::Note> notes;
    for (int c = 0; c < count; ++c) {
      const int start = rims && c > 0 ? 480 + c * 40 : ticks[static_cast<size_t>(c)];
      if (squeezed) {
        // (White keys: a second, or a lone note.)
        static const int kWhite[] = {60, 62, 64, 65, 67, 69, 71};
        const int k = GneRandomRange(0, 5);
        notes.push_back(Written(kWhite[k], start, GneRandomRange(0, 1) ? kEighth : kQuarter));
        if (rims || GneRandomRange(0, 1)) notes.push_back(Written(kWhite[k + 1], start, kMember));
        continue;
      }
      int pitch = GneRandomRange(45, 78);
      const int size = GneRandomRange(1, 3);
      for (int k = 0; k < size; ++k) {
        notes.push_back(Written(pitch, start, k == 0 ? kEighth : kMember, GneRandomRange(0, 1)));
        if (GneRandomRange(0, 3) == 0) notes.back() = Dotted(notes.back());
        pitch += GneRandomRange(1, 5);
      }
    }
    // (In any order a file gives them.)
    Shuffle(&notes);
    SCOPED_TRACE("seed " + std::to_string(seed) + ":" + Describe(notes));
    const chord_columns::Row row = MakeRow(width);
    const Drawn drawn = Set(notes, row);
    const auto& columns = drawn.columns.columns;
    for (size_t c = 0; c < columns.size(); ++c) {
      const chord_columns::Column& column = columns[c];
      for (size_t b = 0; b + column.ties < column.ink.size(); ++b) {
        EXPECT_LE(column.place + column.ink[b].right, width - 1) << "column " << c;
      }
      for (int i : column.heads) EXPECT_GE(drawn.heads[static_cast<size_t>(i)].left, 0);
      if (c == 0) continue;
      const chord_columns::Column& before = columns[c - 1];
      ASSERT_GT(column.tick, before.tick) << "column " << c;
      EXPECT_GE(column.place - before.place, rims ? kSide : kSide + 1) << "column " << c;
      if (!squeezed) {
        EXPECT_GE(column.place, row.firstLeft + (row.width - row.origin) * column.tick / kTicks)
            << "column " << c;
      }
      for (size_t a = 0; a + before.ties < before.ink.size(); ++a) {
        if (before.IsStem(a)) continue;
        const Rect& ink = before.ink[a];
        for (size_t b = 0; b < column.heads.size(); ++b) {
          const Rect& head = column.ink[b];
          const Rect there{column.place + head.left, head.top, column.place + head.right,
                           head.bottom};
          // (Rims shared: a pixel of the heads' outer columns.)
          const Rect shared = rims && a < before.heads.size()
                                  ? Rect{there.left + 1, there.top, there.right, there.bottom}
                                  : there;
          EXPECT_FALSE(Meet(Rect{before.place + ink.left, ink.top, before.place + ink.right,
                                 ink.bottom},
                            shared))
              << "column " << c << "'s head " << b;
        }
      }
    }
    if (HasFailure()) break;
  }
  GneSetRandomState(saved);
}

// Dense bars in the window's row (224 by 96 pixels): chords struck apart never stand on one
// place (closer than a head's width), however little room their signs leave. What still fails is listed in chord_columns_faults.txt beside
// the goldens (a line per fault: the bar, and the column that stands on the one before it).
TEST(ChordColumnsTest, ChordsOfADenseBarStandOnPlacesOfTheirOwn) {
  struct Case {
    const char* what;
    int count;
    std::vector<std::vector<int>> chords;  // taken in turn
  };
  const Case cases[] = {
      {"sixteen sixteenths", 16, {{60}, {62}, {64}, {65}}},
      {"sixteen seconds", 16, {{60, 62}, {64, 65}}},
      {"eight thirds with signs", 8, {{60, 63}, {61, 64}}},
      {"twelve thirds with signs", 12, {{60, 63}, {61, 64}}},
      {"sixteen thirds with signs", 16, {{60, 63}, {61, 64}}},
  };
  std::set<std::string> found;
  for (const Case& c : cases) {
    std::vector<chord_columns::Note> notes;
    for (int k = 0; k < c.count; ++k) {
      const std::vector<int>& chord = c.chords[static_cast<size_t>(k) % c.chords.size()];
      for (size_t j = 0; j < chord.size(); ++j) {
        notes.push_back(
            Written(chord[j], k * kTicks / c.count, j == 0 ? kEighth : kMember, false, kWindow));
      }
    }
    const Drawn drawn = Set(notes, MakeRow(224, kWindow));
    const auto& columns = drawn.columns.columns;
    for (size_t k = 1; k < columns.size(); ++k) {
      if (columns[k].place - columns[k - 1].place < std::ceil(kWindow)) {
        found.insert(std::string(c.what) + ": column " + std::to_string(k) + " stands " +
                     std::to_string(columns[k].place - columns[k - 1].place) +
                     " pixels right of the one before");
      }
    }
  }
  std::set<std::string> listed;
  std::ifstream list(cantrel_test::DataPath("draw/chord_columns_faults.txt"));
  ASSERT_TRUE(list.good());
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) listed.insert(line);
  }
  for (const std::string& fault : found) {
    EXPECT_EQ(listed.count(fault), 1u) << "a fault not on the list: " << fault;
  }
  for (const std::string& fault : listed) {
    EXPECT_EQ(found.count(fault), 1u) << "a listed fault that is gone: " << fault;
  }
}

// A tie runs on to the row's end, or ends short of the ink of the next column in its way, down
// to half its length; a chord's ties curve away from each other, none on another.
TEST(ChordColumnsTest, ATieEndsShortOfTheNextColumnsInk) {
  struct Case {
    const char* what;
    std::vector<chord_columns::Note> notes;
    bool shortened;
  };
  const Case cases[] = {
      {"nothing after it", {Tied(Written(60))}, false},
      {"the next note far above it", {Tied(Written(60)), Written(81, 60)}, false},
      {"the next note on its place", {Tied(Written(60)), Written(60, 60)}, true},
      {"the next note a step above, clear of its curve",
       {Tied(Written(60)), Written(62, 60)},
       false},
      {"the next note a step below", {Tied(Written(60)), Written(59, 60)}, true},
      {"a sign before the next note", {Tied(Written(60)), Written(61, 120)}, true},
      {"a tied chord before another",
       {Tied(Written(60)), Tied(Written(64, 0, kMember)), Tied(Written(67, 0, kMember)),
        Written(60, 60), Written(64, 60, kMember), Written(67, 60, kMember)},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const chord_columns::Row row = MakeRow();
    const Drawn drawn = Set(c.notes, row);
    const auto& columns = drawn.columns.columns;
    bool shortened = false;
    std::vector<Rect> ties;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      if (!c.notes[i].tie) continue;
      const chord_columns::Head& h = drawn.columns.heads[i];
      const int column = columns[static_cast<size_t>(drawn.columnOf[i])].place;
      const Rect tie =
          TieInk(column + h.tie.dx, c.notes[i].top + h.tie.dy, h.tie.scale, h.tie.flip);
      shortened = shortened || h.tie.scale < kS / 8;
      EXPECT_GE(h.tie.scale, kS / 16);
      for (const Rect& other : ties) EXPECT_FALSE(Meet(tie, other)) << "note " << i;
      ties.push_back(tie);
      for (size_t d = static_cast<size_t>(drawn.columnOf[i]) + 1; d < columns.size(); ++d) {
        for (const Rect& b : columns[d].ink) {
          EXPECT_FALSE(Meet(tie, Rect{columns[d].place + b.left, b.top, columns[d].place + b.right,
                                      b.bottom}))
              << "note " << i << ", column " << d;
        }
      }
    }
    EXPECT_EQ(shortened, c.shortened);
  }
}

// A tie that would run off the row's top or foot stands nearer its head, curving the same way, by
// as little as keeps a pixel clear of the edge (under E2, whose stem points up); a tie over a lone
// head that could not do so without running into its head curves under it instead (over A5 and
// B5, whose stems point down), and one over a chord's highest head runs level with its head from
// right of the chord's heads (A5 over E4), or, where that too would leave the row, curves under
// it, clear of the chord's other heads (B5 over E4); a tie with room is where it would be on a row
// of any height.
TEST(ChordColumnsTest, ATieThatWouldLeaveTheRowStandsNearerItsHead) {
  enum Way { kKept, kMoved, kUnder, kLevel, kUnderInChord };
  struct Case {
    const char* what;
    int pitch;
    Way way;
    int below;  // a tied note of the chord under it (0: none)
  };
  const Case cases[] = {{"over G#5", 80, kKept, 0},  {"over A5", 81, kUnder, 0},
                        {"over B5", 83, kUnder, 0},  {"under E2", 40, kMoved, 0},
                        {"under F2", 41, kKept, 0},  {"under C4", 60, kKept, 0},
                        {"over A5 above E4", 81, kLevel, 64}, {"over B5 above E4", 83, kUnderInChord, 64},
                        {"over G#5 above E4", 80, kKept, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chord_columns::Row row = MakeRow();
    std::vector<chord_columns::Note> notes;
    if (c.below > 0) notes.push_back(Tied(Written(c.below)));
    notes.push_back(Tied(Written(c.pitch, 0, c.below > 0 ? kMember : kQuarter)));
    const size_t k = notes.size() - 1;
    const chord_columns::Tie anyHeight = Set(notes, row).columns.heads[k].tie;
    row.height = 140;
    const chord_columns::Columns columns = Set(notes, row).columns;
    const chord_columns::Tie tie = columns.heads[k].tie;
    const Rect ink = TieInk(tie.dx, notes[k].top + tie.dy, tie.scale, tie.flip);
    EXPECT_GE(ink.top, 1);
    EXPECT_LE(ink.bottom, row.height - 1);
    EXPECT_EQ(tie.dy != anyHeight.dy, c.way != kKept);
    if (c.way == kUnder) {
      // (Its stem points down: the tie over it could not keep on the row without running into
      // the head, so it curves under it, below the head's top.)
      EXPECT_TRUE(anyHeight.flip);
      EXPECT_FALSE(tie.flip);
      EXPECT_GT(ink.top, notes[k].top);
    } else if (c.way == kLevel || c.way == kUnderInChord) {
      // (Level with its head, right of the chord's heads, curving over; or under the head.)
      EXPECT_EQ(tie.flip, c.way == kLevel);
      if (c.way == kLevel) {
        EXPECT_EQ(tie.dy, 0);
        EXPECT_GT(tie.dx, anyHeight.dx);
      } else {
        EXPECT_GT(ink.top, notes[k].top);
      }
      const Rect lower = TieInk(columns.heads[0].tie.dx, notes[0].top + columns.heads[0].tie.dy,
                                columns.heads[0].tie.scale, columns.heads[0].tie.flip);
      EXPECT_FALSE(Meet(ink, lower));
    } else {
      EXPECT_EQ(tie.flip, anyHeight.flip);
      EXPECT_LE(std::abs(tie.dy - anyHeight.dy), static_cast<int>(kS));
    }
  }
}

// Where the row has room, the columns keep the room asked for between the heads of one staff (an
// octave mark's text, line and hook): from the last head of that staff before it to the first
// one after it, and after its last heads; heads of the other staff give none. The first column
// of every eighth stays where it stands without the room; where it cannot, or where the room runs
// past the row's end, the columns stand as they do without it.
TEST(ChordColumnsTest, ColumnsKeepTheRoomAskedForBetweenTheHeadsOfAStaff) {
  const auto room = [](int first, int last, bool upper, int around) {
    chord_columns::Room r;
    r.first = first;
    r.last = last;
    r.upper = upper;
    r.after = 3;
    r.around = around;
    return r;
  };
  struct Case {
    const char* what;
    int width;
    std::vector<chord_columns::Note> notes;
    chord_columns::Room room;
    bool moves;  // some column stands elsewhere than without the room
    bool kept;   // the room is there
  };
  const Case cases[] = {
      {"a one-chord mark among thirty-seconds",
       448,
       {Written(72, 120, kEighth), Written(74, 150, kEighth), Written(72, 180, kEighth),
        Written(72, 240, kEighth)},
       room(150, 150, true, 30),
       true,
       true},
      {"a mark below among thirty-seconds",
       448,
       {Written(48, 120, kEighth), Written(47, 150, kEighth), Written(48, 180, kEighth),
        Written(48, 240, kEighth)},
       room(150, 150, false, 30),
       true,
       true},
      {"the other staff's heads close by",
       448,
       {Written(72, 120, kEighth), Written(74, 150, kEighth), Written(48, 180, kEighth),
        Written(72, 240, kEighth)},
       room(150, 150, true, 30),
       false,
       true},
      {"a mark of two chords: only its hook's room",
       448,
       {Written(72, 120, kEighth), Written(74, 150, kEighth), Written(76, 165, kEighth),
        Written(72, 180, kEighth)},
       room(150, 165, true, 0),
       true,
       true},
      {"a row too squeezed for it",
       224,
       {Written(72, 120, kEighth), Written(74, 150, kEighth), Written(72, 180, kEighth),
        Written(72, 210, kEighth), Written(72, 240, kEighth)},
       room(150, 150, true, 30),
       false,
       false},
      {"a hook past the row's end",
       448,
       {Written(72, 900, kEighth), Written(74, 945, kEighth)},
       room(945, 945, true, 0),
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const chord_columns::Row plainRow = MakeRow(c.width);
    chord_columns::Row row = plainRow;
    row.rooms = {c.room};
    const Drawn plain = Set(c.notes, plainRow);
    const Drawn drawn = Set(c.notes, row);
    const auto& columns = drawn.columns.columns;
    ASSERT_EQ(columns.size(), plain.columns.columns.size());
    bool moves = false;
    for (size_t k = 0; k < columns.size(); ++k) {
      const int was = plain.columns.columns[k].place;
      moves = moves || columns[k].place != was;
      const int eighth = columns[k].tick / (kTicks / 8);
      if (k == 0 || columns[k - 1].tick / (kTicks / 8) != eighth) {
        EXPECT_EQ(columns[k].place, was) << "the first column of eighth " << eighth;
      }
    }
    EXPECT_EQ(moves, c.moves);
    // (The staff's heads before the room, in it and after it: the right of the last before and
    // of the last in it, the left of the first after; the row's edge where none follows.)
    int before = -1, last = -1, after = c.width - 1;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      const chord_columns::Note& n = c.notes[i];
      if (c.room.upper ? n.at < 60 : n.at > 60) continue;
      const Rect& head = drawn.heads[i];
      if (n.start < c.room.first) before = std::max(before, head.right);
      if (n.start >= c.room.first && n.start <= c.room.last) last = std::max(last, head.right);
      if (n.start > c.room.last) after = std::min(after, head.left);
    }
    ASSERT_GE(last, 0);
    bool kept = after - last >= c.room.after;
    if (c.room.around > 0) kept = kept && before >= 0 && after - before >= c.room.around;
    EXPECT_EQ(kept, c.kept) << "heads end at " << before << " and " << last << ", next at " << after;
  }
}

// A rest stays in its place where it is clear of the notes' ink; else it moves off it by whole
// spaces, up or down, the nearest way that stays on the row a pixel clear of every note; where a
// chord beside another fills its column, right of it as well, at most three heads' widths; where
// nothing is clear, it stays.
TEST(ChordColumnsTest, ARestMovesOffTheNotesInkByWholeSpaces) {
  const Rect home{100, 40, 108, 60};
  struct Case {
    const char* what;
    std::vector<Rect> parts;
    int dx, lift;
  };
  const Case cases[] = {
      {"clear", {Rect{120, 40, 130, 50}}, 0, 0},
      {"a head on it, room above", {Rect{98, 58, 108, 68}}, 0, -10},
      {"a head on it, its stem above", {Rect{98, 55, 108, 65}, Rect{106, 20, 107, 60}}, 0, 30},
      {"a head a pixel from it", {Rect{108, 52, 118, 60}}, 0, -10},
      {"heads above it and on it", {Rect{98, 30, 108, 40}, Rect{98, 45, 108, 55}}, 0, 20},
      {"a chord beside another filling its column",
       {Rect{80, 0, 104, 96}}, 5, 0},
      {"the column full as far as three heads", {Rect{80, 0, 131, 96}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const chord_columns::RestOffset offset = chord_columns::PlaceRest(home, c.parts, kS, 224, 96);
    EXPECT_EQ(offset.dx, c.dx);
    EXPECT_EQ(offset.lift, c.lift);
  }
}

}  // namespace
