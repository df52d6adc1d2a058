// Where a score row's octave marks and labels stand, from plain geometry: small scenes of heads,
// stems, beams, accidentals and glyphs on a row 200 x 140 with the staves of a spacing of 10,
// and the placements the layout gives them. Each rule of the layout has a scene that shows it.
#include "draw/staff_layout.h"

#include "platform/qt/dc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using staff_layout::Box;
using staff_layout::Extent;
using staff_layout::InkMap;
using staff_layout::Label;
using staff_layout::LabelSize;
using staff_layout::Placement;
using staff_layout::Scene;

constexpr int kWidth = 200;
constexpr int kHeight = 140;
// The upper staff's lines at 20 to 60, the lower staff's at 80 to 120: the band above the upper
// staff holds rows 0 to 19 (a pixel clear of its line: 0 to 18), the band below the lower one
// rows 121 to 139.
const std::vector<int> kStaffLines = {20, 30, 40, 50, 60, 80, 90, 100, 110, 120};
// The marks' sizes: the full one and a small one.
const Extent kFull{22, 10};
const Extent kSmall{12, 6};

class StaffLayoutTest : public ::testing::Test {
 protected:
  // A row with its staves and a mark above them speaking for the heads of the first tick.
  void SetUp() override {
    scene = Row();
    Mark(staff_layout::Band::kAbove, 0);
  }
  static Scene Row(bool staves = true) {
    Scene s;
    s.width = kWidth;
    s.height = kHeight;
    s.spacing = 10;
    s.ink = InkMap(kWidth, kHeight);
    if (staves) {
      s.staffLines = kStaffLines;
      for (int y : kStaffLines) s.ink.Fill(Box{0, y, kWidth, y + 1}, staff_layout::kStaffLineInk);
    }
    return s;
  }
  // A mark of the band speaking for the heads of its side from tick `tick` to tick `last` (-1:
  // `tick` alone), in two sizes (or those given).
  void Mark(staff_layout::Band band, int tick, int last = -1,
            std::vector<Extent> sizes = {kFull, kSmall}) {
    scene.marks.push_back(staff_layout::Mark{band, std::move(sizes), tick, last < 0 ? tick : last});
  }
  // A head 10 x 10 with its top left corner at (x, y), of the chord at `tick`, read by the
  // bands given (both: on the middle-C line).
  void Head(int x, int y, int tick, bool upper = true, bool lower = true) {
    const Box box{x, y, x + 10, y + 10};
    scene.heads.push_back(staff_layout::Head{box, tick, upper, lower});
    scene.ink.Fill(box, staff_layout::kHeadInk);
  }
  void Ink(const Box& box, uint16_t kind) { scene.ink.Fill(box, kind); }
  // A stem one pixel wide from top to bottom - 1.
  void Stem(int x, int top, int bottom) { Ink(Box{x, top, x + 1, bottom}, staff_layout::kStemInk); }
  // How many pixels of the kinds a box holds.
  int InkIn(const Box& box, uint16_t kinds) const {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) n += (scene.ink.At(x, y) & kinds) ? 1 : 0;
    }
    return n;
  }
  Placement Place() const { return staff_layout::Place(scene); }
  // What a placed mark covers of the fixed ink with its text, line or hook, and the pixel round
  // each.
  int FixedUnder(const staff_layout::PlacedMark& m) const {
    return InkIn(m.box.Grown(1, 1), staff_layout::kFixedInk) +
           InkIn(m.line.Grown(1, 1), staff_layout::kFixedInk) +
           InkIn(m.hook.Grown(1, 1), staff_layout::kFixedInk);
  }

  Scene scene;
};

std::string Describe(const Box& b) {
  return std::to_string(b.left) + "," + std::to_string(b.top) + " - " + std::to_string(b.right) +
         "," + std::to_string(b.bottom);
}

// Bands and Reading: a mark above the upper staff begins at or before the first head it speaks
// for, a pixel clear of the staff's top line where the band has room, and reaches onto the line
// only where it has none: here a head high above the staff takes the band's top.
TEST_F(StaffLayoutTest, AMarkStandsAboveItsStaffAtOrBeforeItsHeadOnTheLineOnlyWhereItMust) {
  struct Case {
    const char* what;
    int headTop;  // of the first head
    bool onLine;
  };
  for (const Case c : {Case{"a head between the staves", 65, false},
                       Case{"a head high above the staff", 0, true}}) {
    SCOPED_TRACE(c.what);
    scene = Row();
    Mark(staff_layout::Band::kAbove, 0, 0, {kFull});
    Head(12, c.headTop, 0);
    Head(80, 25, 1);
    Head(140, 95, 2);
    const Placement p = Place();
    ASSERT_EQ(p.marks.size(), 1u);
    const Box& mark = p.marks[0].box;
    SCOPED_TRACE(Describe(mark));
    EXPECT_GE(mark.left, 2);
    EXPECT_LE(mark.left, 12);
    EXPECT_EQ(p.marks[0].covered, 0);
    EXPECT_EQ(FixedUnder(p.marks[0]), 0);
    EXPECT_LE(mark.bottom, c.onLine ? 21 : 19);
    EXPECT_EQ(InkIn(mark, staff_layout::kStaffLineInk) > 0, c.onLine);
    // Its line after its text, its hook a pixel clear of its head and of the next one, down
    // towards the staff from the line, within the text's height.
    const staff_layout::PlacedMark& m = p.marks[0];
    EXPECT_GT(m.line.left, mark.right);
    EXPECT_EQ(m.line.right, m.hook.left);
    EXPECT_GE(m.hook.left, 23);
    EXPECT_LE(m.hook.left, 78);
    EXPECT_EQ(m.hook.top, m.line.top);
    EXPECT_GE(m.hook.Height(), 3);
    EXPECT_LE(m.hook.bottom, mark.bottom);
  }
}

// Each band read on its own: the marks above and below the staves, each after the heads of the
// ticks before its first head and at or before that head, its hook right of its last head and
// left of the next, in its band, so that every head reads by the mark whose extent holds it.
TEST_F(StaffLayoutTest, EachMarkStandsInItsBandBetweenTheHeadsBeforeItAndItsFirstHead) {
  scene = Row();
  struct H {
    int x, y;
  };
  const std::vector<H> heads = {{12, 25}, {36, 25}, {60, 95}, {84, 45},
                                {108, 95}, {132, 25}, {156, 45}, {180, 45}};
  for (size_t k = 0; k < heads.size(); ++k) Head(heads[k].x, heads[k].y, static_cast<int>(k));
  using staff_layout::Band;
  const struct {
    Band band;
    int tick, last;
  } marks[] = {{Band::kAbove, 0, 2}, {Band::kBelow, 2, 2}, {Band::kAbove, 3, 4},
               {Band::kBelow, 4, 4}, {Band::kAbove, 5, 5}, {Band::kAbove, 6, 7}};
  for (const auto& m : marks) Mark(m.band, m.tick, m.last);
  const Placement p = Place();
  ASSERT_EQ(p.marks.size(), std::size(marks));
  for (size_t k = 0; k < p.marks.size(); ++k) {
    const Box& box = p.marks[k].box;
    SCOPED_TRACE(Describe(box));
    const auto& m = marks[p.marks[k].mark];
    EXPECT_EQ(p.marks[k].covered, 0);
    EXPECT_EQ(FixedUnder(p.marks[k]), 0);
    EXPECT_LE(box.left, heads[m.tick].x);
    if (m.tick > 0) {
      EXPECT_GE(box.left, heads[m.tick - 1].x + 10);
    }
    EXPECT_GT(p.marks[k].hook.left, heads[m.last].x + 10);
    if (m.last + 1 < static_cast<int>(heads.size())) {
      EXPECT_LT(p.marks[k].hook.left, heads[m.last + 1].x - 1);
    }
    if (m.band == Band::kAbove) {
      EXPECT_LE(box.bottom, 21);
    } else {
      EXPECT_GE(box.top, 120);
    }
  }
}

// A band's mark begins after the earlier heads its band reads, not after those of the other
// side: a head below the middle-C line right before a head high above the staff leaves the up
// mark its room before them both.
TEST_F(StaffLayoutTest, AMarkPassesOverTheHeadsTheOtherBandReads) {
  scene = Row();
  Head(12, 25, 0);
  Head(40, 95, 1, false, true);
  Head(52, 0, 2);
  Mark(staff_layout::Band::kAbove, 2);
  const Placement p = Place();
  ASSERT_EQ(p.marks.size(), 1u);
  const Box& box = p.marks[0].box;
  SCOPED_TRACE(Describe(box));
  EXPECT_EQ(p.marks[0].covered, 0);
  EXPECT_EQ(FixedUnder(p.marks[0]), 0);
  EXPECT_GE(box.left, 22);
  EXPECT_LE(box.left, 52);
}

// A mark that finds no clear place moves the mark before it in its band to another clear place:
// the first mark's best place, next to its staff after a rest, puts its line and hook where the
// second, whose head stands high above the staff right after it, must begin under that head;
// higher in the band, it leaves room for both.
TEST_F(StaffLayoutTest, AMarkWithNoClearPlaceMovesTheMarkBeforeIt) {
  scene = Row();
  Ink(Box{2, 0, 26, 19}, staff_layout::kGlyphInk);  // a rest at the row's start
  Head(30, 25, 0);
  Head(46, 25, 1);
  Head(59, 2, 2);
  Mark(staff_layout::Band::kAbove, 0, 1, {kSmall});
  Mark(staff_layout::Band::kAbove, 2, 2, {kSmall});
  const Placement p = Place();
  ASSERT_EQ(p.marks.size(), 2u);
  for (const staff_layout::PlacedMark& m : p.marks) {
    SCOPED_TRACE(Describe(m.box));
    EXPECT_EQ(m.covered, 0);
    EXPECT_EQ(FixedUnder(m), 0);
  }
  EXPECT_EQ(p.marks[0].hook.left, 57);
  EXPECT_LT(p.marks[0].box.bottom, 15) << "the first mark moved up";
}

// The gap round a placed mark: three marks of one chord each, close together, keep the gap
// between their texts, and a pixel round each line and two beside each hook.
TEST_F(StaffLayoutTest, MarksKeepTheGapRoundEachOther) {
  scene = Row();
  Ink(Box{2, 0, 27, 19}, staff_layout::kGlyphInk);  // a rest at the row's start
  Head(40, 25, 0);
  Head(70, 25, 1);
  Head(100, 25, 2);
  Mark(staff_layout::Band::kAbove, 0);
  Mark(staff_layout::Band::kAbove, 1);
  Mark(staff_layout::Band::kAbove, 2);
  const Placement p = Place();
  ASSERT_EQ(p.marks.size(), 3u);
  const int gap = staff_layout::MarkGap(scene.spacing);
  for (size_t k = 0; k < p.marks.size(); ++k) {
    const staff_layout::PlacedMark& a = p.marks[k];
    EXPECT_EQ(a.covered, 0);
    for (size_t j = 0; j < k; ++j) {
      const staff_layout::PlacedMark& b = p.marks[j];
      SCOPED_TRACE(Describe(a.box) + " and " + Describe(b.box));
      EXPECT_FALSE(staff_layout::Meet(a.box, b.box.Grown(gap, 1)));
      for (const Box& mine : {a.box, a.line, a.hook}) {
        for (const Box& its : {b.box, b.line, b.hook}) {
          EXPECT_FALSE(staff_layout::Meet(mine, its.Grown(1, 1)));
        }
        EXPECT_FALSE(staff_layout::Meet(mine, b.hook.Grown(2, 1)));
        EXPECT_FALSE(staff_layout::Meet(b.box, a.hook.Grown(2, 1)));
      }
    }
  }
}

// A beam or a stem through a mark's letters cuts them as a head under them would: where every
// place of the band either covers an accidental or lies across a beam, the mark stands across
// the beam (the accidental would be hidden, the letters only cut) and says that it covers, so
// that the row plans its octaves again.
TEST_F(StaffLayoutTest, AMarkAcrossABeamSaysItCovers) {
  scene = Row();
  Mark(staff_layout::Band::kAbove, 0, 0, {kFull});
  Head(40, 25, 0);
  Ink(Box{22, 0, 25, 21}, staff_layout::kBeamInk);
  Ink(Box{27, 0, 70, 21}, staff_layout::kAccidentalInk);
  const Placement p = Place();
  ASSERT_EQ(p.marks.size(), 1u);
  const Box& mark = p.marks[0].box;
  SCOPED_TRACE(Describe(mark));
  EXPECT_EQ(InkIn(mark.Grown(1, 1), staff_layout::kFixedInk), 0);
  EXPECT_GT(InkIn(mark, staff_layout::kBeamInk), 0);
  EXPECT_GE(p.marks[0].covered, InkIn(mark, staff_layout::kBeamInk));
}

// A mark's hook stands right of the last head it speaks for and left of the next head of its
// staff, a pixel clear of each where there is room, touching where there is not; the heads of
// the other staff do not count. Where the heads leave no room for its text, line and hook, the
// place takes in the next head and says it covers.
TEST_F(StaffLayoutTest, AMarksHookStandsBetweenItsLastHeadAndTheNextHeadOfItsStaff) {
  struct Case {
    const char* what;
    int next;          // the left of the next head of the upper staff
    int least, most;   // where the hook may stand
    bool covers;
  };
  for (const Case c : {Case{"room", 80, 61, 78, false}, Case{"three pixels", 63, 60, 62, false},
                       Case{"touching", 61, 60, 60, false}, Case{"none", 60, 0, 200, true}}) {
    SCOPED_TRACE(c.what);
    scene = Row();
    Head(20, 25, 0, true, false);
    Head(50, 25, 1, true, false);
    Head(66, 95, 1, false, true);  // a head of the lower staff between them
    Head(c.next, 35, 2, true, false);
    Mark(staff_layout::Band::kAbove, 0, 1, {Extent{20, 10}});
    Mark(staff_layout::Band::kBelow, 1, 1, {Extent{20, 10}});
    const Placement p = Place();
    ASSERT_EQ(p.marks.size(), 2u);
    const staff_layout::PlacedMark& m = p.marks[0];
    SCOPED_TRACE(Describe(m.box) + " hook at " + std::to_string(m.hook.left));
    EXPECT_LE(m.box.bottom, 21);  // above the upper staff
    EXPECT_GE(m.hook.left, c.least);
    EXPECT_LE(m.hook.left, c.most);
    EXPECT_EQ(m.covered > 0, c.covers);
    // The mark below the lower staff for the lower head: its hook right of it.
    EXPECT_GE(p.marks[1].box.top, 120);
    EXPECT_GT(p.marks[1].hook.left, 76);
  }
}

// The gap between chord names and marks: the mark has no place but in the chord name's home,
// and the name moves off it by the gap, not a pixel less.
TEST_F(StaffLayoutTest, AChordNameKeepsTheGapFromAMarkInItsHome) {
  scene = Row(false);
  Mark(staff_layout::Band::kAbove, 0, 0, {kFull});
  Ink(Box{2, 16, kWidth, kHeight}, staff_layout::kGlyphInk);
  Head(20, 60, 0);
  scene.labels.push_back(Label{Box{2, 0, 82, 20}, {LabelSize{1, 3, Extent{27, 10}}}});
  const Placement p = Place();
  ASSERT_EQ(p.marks.size(), 1u);
  ASSERT_EQ(p.labels.size(), 1u);
  const Box& mark = p.marks[0].box;
  const Box& name = p.labels[0].box;
  SCOPED_TRACE(Describe(mark) + " and " + Describe(name));
  EXPECT_EQ(p.marks[0].covered, 0);
  EXPECT_EQ(p.labels[0].covered, 0);
  const int gap = staff_layout::MarkGap(scene.spacing);
  EXPECT_FALSE(staff_layout::Meet(name, mark.Grown(gap, 1)));
  EXPECT_FALSE(staff_layout::Meet(name, p.marks[0].line.Grown(gap, 1)));
  EXPECT_FALSE(staff_layout::Meet(name, p.marks[0].hook.Grown(gap, 1)));
  EXPECT_GE(name.left, 2);
  EXPECT_LE(name.right, 82);
}

// A mark never crosses a stem where a place clear of it is left, though that place is a
// label's home: the mark's only place crossing nothing lies in a lyric's home; the mark takes
// it, and the lyric, with no clear place left, stands across a stem and says so.
TEST_F(StaffLayoutTest, AMarkTakesALabelsHomeRatherThanCrossAStem) {
  scene = Row(false);
  Mark(staff_layout::Band::kAbove, 0, 0, {kFull});
  Ink(Box{0, 0, kWidth, 60}, staff_layout::kGlyphInk);
  Ink(Box{0, 76, kWidth, 120}, staff_layout::kGlyphInk);
  Ink(Box{60, 60, kWidth, 76}, staff_layout::kGlyphInk);
  Ink(Box{50, 120, kWidth, kHeight}, staff_layout::kGlyphInk);
  for (int x : {15, 35, 55}) Stem(x, 60, 76);
  Head(30, 30, 0);
  scene.labels.push_back(Label{Box{0, 120, 40, 140}, {LabelSize{0, 2, Extent{30, 14}}}});
  const Placement p = Place();
  ASSERT_EQ(p.marks.size(), 1u);
  ASSERT_EQ(p.labels.size(), 1u);
  SCOPED_TRACE(Describe(p.marks[0].box) + " and " + Describe(p.labels[0].box));
  EXPECT_EQ(p.marks[0].covered, 0);
  EXPECT_EQ(InkIn(p.marks[0].box, staff_layout::kStrokeInk), 0);
  EXPECT_GE(p.marks[0].box.top, 120);
  EXPECT_GT(InkIn(p.labels[0].box, staff_layout::kStemInk), 0);
}

// One size for all marks of a row: where one run's mark crosses a stem at the full size and
// not at the small one, every mark of the row takes the small one; where nothing is crossed at
// the full size, every mark takes it.
TEST_F(StaffLayoutTest, AllMarksOfARowTakeOneSize) {
  struct Case {
    const char* what;
    bool stems;
    size_t size;
  };
  for (const Case c : {Case{"stems by the second run", true, 1}, Case{"room", false, 0}}) {
    SCOPED_TRACE(c.what);
    scene = Row();
    Mark(staff_layout::Band::kAbove, 0, 1);
    Mark(staff_layout::Band::kAbove, 2);
    Head(40, 25, 0);
    Head(100, 25, 1);
    Head(130, 25, 2);
    if (c.stems) {
      Stem(125, 0, kHeight);
      Stem(140, 0, kHeight);
    }
    const Placement p = Place();
    ASSERT_EQ(p.marks.size(), 2u);
    for (const auto& m : p.marks) {
      EXPECT_EQ(m.size, c.size) << Describe(m.box);
      EXPECT_EQ(m.box.Width(), c.size == 0 ? kFull.width : kSmall.width);
      EXPECT_EQ(InkIn(m.box, staff_layout::kStrokeInk | staff_layout::kStaffLineInk), 0);
    }
  }
}

// The edge: a mark keeps a pixel clear of the bar lines at x = 0 and W - 1, a label stays in
// its home clipped to the row and keeps the gap from the bar lines, so that the names of two
// bars side by side do not run together.
TEST_F(StaffLayoutTest, MarksAndLabelsStayOnTheRow) {
  const int gap = staff_layout::MarkGap(scene.spacing);
  Head(2, 25, 0);
  Head(188, 25, 1);
  scene.labels.push_back(Label{Box{160, 0, 250, 20}, {LabelSize{1, 3, Extent{27, 10}}}});
  scene.labels.push_back(Label{Box{-30, 122, 30, 142}, {LabelSize{0, 2, Extent{14, 14}}}});
  const Placement p = Place();
  ASSERT_EQ(p.marks.size(), 1u);
  EXPECT_GE(p.marks[0].box.left, 2);
  EXPECT_LE(p.marks[0].box.right, kWidth - 2);
  ASSERT_EQ(p.labels.size(), 2u);
  for (const auto& l : p.labels) {
    SCOPED_TRACE(Describe(l.box));
    EXPECT_GE(l.box.left, 1 + gap);
    EXPECT_GE(l.box.top, 0);
    EXPECT_LE(l.box.right, kWidth - 1 - gap);
    EXPECT_LE(l.box.bottom, kHeight);
    EXPECT_EQ(l.covered, 0);
  }
  EXPECT_GE(p.labels[0].box.left, 160);
  EXPECT_LE(p.labels[1].box.right, 30);
  // A home too narrow to keep the gap: the label stands a little beyond it, keeping the gap.
  scene.labels.push_back(Label{Box{-30, 100, 18, 120}, {LabelSize{0, 2, Extent{14, 14}}}});
  const staff_layout::PlacedLabel narrow = Place().labels.back();
  EXPECT_EQ(narrow.covered, 0);
  EXPECT_EQ(narrow.box.left, 1 + gap);
  EXPECT_FALSE(narrow.home);
}

// A label keeps off every kind of ink a mark may not cover, where its home leaves room: each
// kind in turn stands where the label would rest.
TEST_F(StaffLayoutTest, ALabelKeepsOffHeadsAccidentalsLedgerLinesAndGlyphs) {
  struct Case {
    const char* what;
    uint16_t kind;
    Box box;
  };
  const std::vector<Case> cases = {
      {"head", staff_layout::kHeadInk, Box{8, 4, 18, 14}},
      {"accidental", staff_layout::kAccidentalInk, Box{4, 2, 16, 14}},
      {"ledger line", staff_layout::kLedgerInk, Box{0, 8, 30, 9}},
      {"rest", staff_layout::kGlyphInk, Box{20, 0, 24, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene = Row(false);
    Ink(c.box, c.kind);
    scene.labels.push_back(Label{Box{0, 0, 60, 20}, {LabelSize{1, 3, Extent{27, 10}}}});
    const Placement p = Place();
    ASSERT_EQ(p.labels.size(), 1u);
    EXPECT_EQ(p.labels[0].covered, 0);
    EXPECT_FALSE(staff_layout::Meet(p.labels[0].box, c.box.Grown(1, 1)))
        << Describe(p.labels[0].box);
  }
}

// A label in a band no taller than itself touches the staff line rather than crossing it, though
// the place nearest its home crosses it: a chord name above the upper staff, a lyric below the
// lower one (a line through the letters cuts them; one beside them does not).
TEST_F(StaffLayoutTest, ALabelTouchesAStaffLineRatherThanCrossingIt) {
  struct Case {
    const char* what;
    Box home;
    int dy;      // the ink's top in the home
    int height;  // the band's between the line and the row's edge
    int line;    // the staff line it touches
  };
  for (const Case& c : {Case{"a chord name above", Box{40, 0, 80, 25}, 3, 20, 20},
                        Case{"a lyric below", Box{40, 112, 80, kHeight}, 4, 19, 120}}) {
    SCOPED_TRACE(c.what);
    scene = Row();
    scene.labels.push_back(Label{c.home, {LabelSize{0, c.dy, Extent{14, c.height}}}});
    const Placement p = Place();
    ASSERT_EQ(p.labels.size(), 1u);
    const Box& box = p.labels[0].box;
    SCOPED_TRACE(Describe(box));
    EXPECT_EQ(p.labels[0].covered, 0);
    EXPECT_EQ(InkIn(box, staff_layout::kStaffLineInk), 0);
    EXPECT_EQ(std::min(std::abs(box.top - 1 - c.line), std::abs(box.bottom - c.line)), 0);
  }
}

// Labels keep the gap from each other: two lyrics whose homes overlap.
TEST_F(StaffLayoutTest, TwoLabelsKeepTheGapFromEachOther) {
  scene = Row(false);
  scene.labels.push_back(Label{Box{7, 120, 47, 140}, {LabelSize{0, 2, Extent{30, 14}}}});
  scene.labels.push_back(Label{Box{33, 120, 73, 140}, {LabelSize{0, 2, Extent{30, 14}}}});
  const Placement p = Place();
  ASSERT_EQ(p.labels.size(), 2u);
  EXPECT_FALSE(staff_layout::Meet(p.labels[1].box,
                                  p.labels[0].box.Grown(staff_layout::MarkGap(10), 1)));
  EXPECT_EQ(p.labels[1].covered, 0);
}

// A label never stands over a mark or another label: where the only place clear of the notes
// is taken by a mark, or by a label placed before it, the label is left out rather than shown
// over it. The row is glyphs everywhere but a window of the band above the staves, wide and
// high enough for one of them.
TEST_F(StaffLayoutTest, ALabelWhoseOnlyPlaceIsTakenByAMarkOrALabelIsLeftOut) {
  const Box window{60, 4, 100, 19};
  const auto glyphsBut = [this](const Box& free, const Box& head) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool open = (x >= free.left && x < free.right && y >= free.top && y < free.bottom) ||
                          (x >= head.left && x < head.right && y >= head.top && y < head.bottom);
        if (!open) scene.ink.Set(x, y, staff_layout::kGlyphInk);
      }
    }
  };
  const Label name{window, {LabelSize{0, 0, Extent{22, 10}}}};
  struct Case {
    const char* what;
    bool mark;  // the mark above the staves, else a label before it, takes the window
  };
  for (const Case c : {Case{"a mark in the window", true}, Case{"a label in the window", false}}) {
    SCOPED_TRACE(c.what);
    scene = Row(c.mark);
    Box head{};
    if (c.mark) {
      Mark(staff_layout::Band::kAbove, 0);
      Head(80, 25, 0);
      head = scene.heads.back().box;
    } else {
      scene.labels.push_back(name);
    }
    glyphsBut(window, head);
    scene.labels.push_back(name);
    const Placement p = Place();
    std::vector<Box> taken;
    for (const auto& m : p.marks) {
      EXPECT_EQ(m.covered, 0);
      taken.push_back(m.box);
    }
    ASSERT_FALSE(p.labels.empty());
    for (size_t i = 0; i + 1 < p.labels.size(); ++i) {
      EXPECT_TRUE(p.labels[i].shown);
      taken.push_back(p.labels[i].box);
    }
    ASSERT_EQ(taken.size(), 1u);
    SCOPED_TRACE("taken at " + Describe(taken[0]));
    EXPECT_TRUE(staff_layout::Meet(taken[0], window));
    const staff_layout::PlacedLabel& last = p.labels.back();
    SCOPED_TRACE("the label at " + Describe(last.box));
    EXPECT_FALSE(last.shown);
    EXPECT_GT(last.covered, 0);
  }
}

// A label whose home and every place right of it cover the notes stands a little left of its
// home (a quarter of its reach), where the row leaves room there: a chord name just before its
// beat still reads as the beat's, where it would otherwise be left out.
TEST_F(StaffLayoutTest, ALabelMovesLeftOfItsHomeWhereNothingAtOrRightOfItIsClear) {
  const int reach = 40;
  scene = Row(false);
  // Room only from x = 88 to 116, between rows 30 and 50 (on the chord names' side).
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!(x >= 88 && x < 117 && y >= 30 && y < 50)) scene.ink.Set(x, y, staff_layout::kGlyphInk);
    }
  }
  const Box home{100, 0, 160, 20};
  scene.labels.push_back(Label{home, {LabelSize{0, 3, Extent{24, 10}}}, reach});
  const Placement p = Place();
  ASSERT_EQ(p.labels.size(), 1u);
  const staff_layout::PlacedLabel& name = p.labels[0];
  SCOPED_TRACE(Describe(name.box));
  EXPECT_TRUE(name.shown);
  EXPECT_EQ(name.covered, 0);
  EXPECT_LT(name.box.left, home.left);
  EXPECT_GE(name.box.left, home.left - reach / 4);
  EXPECT_FALSE(name.home);
}

// A label takes a smaller size of its font where the full size finds no place clear of the
// ink, and keeps the full size while it crosses nothing; a staff line through its home is
// crossed only where the home leaves no room by it.
TEST_F(StaffLayoutTest, ALabelShrinksOnlyWhereItsFullSizeFindsNoClearPlace) {
  struct Case {
    const char* what;
    Box glyph;
    size_t size;
  };
  for (const Case c : {Case{"a rest low in the home", Box{0, 9, 60, 20}, 1},
                       Case{"room above it", Box{0, 12, 60, 20}, 0}}) {
    SCOPED_TRACE(c.what);
    scene = Row(false);
    Ink(c.glyph, staff_layout::kGlyphInk);
    scene.labels.push_back(Label{
        Box{0, 0, 60, 20}, {LabelSize{1, 3, Extent{27, 10}}, LabelSize{1, 2, Extent{18, 6}}}});
    const Placement p = Place();
    ASSERT_EQ(p.labels.size(), 1u);
    EXPECT_EQ(p.labels[0].size, c.size);
    EXPECT_EQ(p.labels[0].covered, 0);
  }
}

// Where no place keeps the hard rules, the mark still stands where its run reads it, on the
// place covering least, and says how much it covers.
TEST_F(StaffLayoutTest, WhereNoPlaceIsClearTheMarkSaysWhatItCovers) {
  Ink(Box{0, 0, kWidth, kHeight}, staff_layout::kGlyphInk);
  Head(50, 65, 0);
  const Placement p = Place();
  ASSERT_EQ(p.marks.size(), 1u);
  EXPECT_GT(p.marks[0].covered, 0);
  EXPECT_LE(p.marks[0].box.left, 50);
}

// A row without marks (its notes drawn as they sound) places none.
TEST_F(StaffLayoutTest, ARowWithoutMarksPlacesNone) {
  scene.marks.clear();
  Head(50, 65, 0);
  EXPECT_TRUE(Place().marks.empty());
}

// The ink map's lines are the device context's lines, pixel for pixel.
TEST(StaffInkMapTest, LinesAreTheDeviceContextsLines) {
  struct Line {
    int x0, y0, x1, y1;
  };
  const std::vector<Line> lines = {{0, 5, 40, 5},   {3, 0, 3, 30},   {2, 2, 37, 19},
                                   {37, 19, 2, 2},  {30, 1, 5, 28},  {10, 25, 31, 24},
                                   {-5, -3, 12, 9}, {38, 10, 45, 30}, {7, 7, 7, 7}};
  for (const Line& l : lines) {
    SCOPED_TRACE(std::to_string(l.x0) + "," + std::to_string(l.y0) + " to " +
                 std::to_string(l.x1) + "," + std::to_string(l.y1));
    plat::Dc dc(40, 30);
    dc.FillSolidRect(plat::Rect{0, 0, 40, 30}, 0xFFFFFF);
    dc.SelectPen(plat::BlackPen());
    dc.MoveTo(l.x0, l.y0);
    dc.LineTo(l.x1, l.y1);
    InkMap ink(40, 30);
    ink.Line(l.x0, l.y0, l.x1, l.y1, staff_layout::kBeamInk);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(ink.At(x, y) != 0, (dc.GetPixel(x, y) & 0xFFFFFF) == 0) << x << "," << y;
      }
    }
  }
}

// A chord name with a reach (the next beat's place) slides right to clear a stem by at most
// half of it; where the stems leave no clear place that near, it stays at its beat and crosses
// one, and it never starts at or past its reach.
TEST_F(StaffLayoutTest, AChordNameStaysNearItsBeat) {
  struct Case {
    const char* what;
    std::vector<int> stems;
    int firstLeft, lastLeft;  // where its ink may start
    bool crosses;
  };
  const int reach = 50;
  const Case cases[] = {
      {"a stem at the beat: a short slide past it", {12}, 14, 10 + reach / 2, false},
      {"stems every 12 pixels: it stays and crosses", {12, 24, 36, 48, 60, 72, 84}, 10, 10 + reach / 2, true},
      // The first place clear of them lies past half its reach: it rather crosses one.
      {"stems to past half its reach", {12, 24, 36}, 10, 10 + reach / 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene = Row(false);
    for (int x : c.stems) Stem(x, 0, 40);
    scene.labels.push_back(
        Label{Box{10, 0, 130, 20}, {LabelSize{0, 3, Extent{24, 10}}}, reach});
    const Placement p = Place();
    ASSERT_EQ(p.labels.size(), 1u);
    const Box& name = p.labels[0].box;
    SCOPED_TRACE(Describe(name));
    EXPECT_GE(name.left, c.firstLeft);
    EXPECT_LE(name.left, c.lastLeft);
    EXPECT_LT(name.left, 10 + reach);
    EXPECT_EQ(InkIn(name.Grown(1, 1), staff_layout::kStemInk) > 0, c.crosses);
  }
}

// A chord name never starts at or past its reach (the next beat's place), though the only place
// clear of the notes in its home lies there: where every place before it covers a note, it is
// left out rather than drawn over the notes or read as the next beat's.
TEST_F(StaffLayoutTest, AChordNameNeverStartsAtItsReachAndIsLeftOutWhereNothingBeforeItIsClear) {
  const int reach = 50;
  scene = Row(false);
  Ink(Box{0, 0, 10 + reach, kHeight}, staff_layout::kGlyphInk);
  Ink(Box{10 + reach, 20, kWidth, kHeight}, staff_layout::kGlyphInk);
  Ink(Box{10 + reach + 26, 0, kWidth, 20}, staff_layout::kGlyphInk);
  scene.labels.push_back(Label{Box{10, 0, 130, 20}, {LabelSize{0, 3, Extent{24, 10}}}, reach});
  const Placement p = Place();
  ASSERT_EQ(p.labels.size(), 1u);
  SCOPED_TRACE(Describe(p.labels[0].box));
  EXPECT_LT(p.labels[0].box.left, 10 + reach);
  EXPECT_FALSE(p.labels[0].shown);
  EXPECT_GT(p.labels[0].covered, 0);
  // With room before its reach, off its home's band, it stands there, shown.
  scene.ink = InkMap(kWidth, kHeight);
  Ink(Box{0, 0, 10 + reach, 30}, staff_layout::kGlyphInk);
  Ink(Box{0, 50, kWidth, kHeight}, staff_layout::kGlyphInk);
  Ink(Box{10 + reach + 26, 0, kWidth, 50}, staff_layout::kGlyphInk);
  const Placement q = Place();
  SCOPED_TRACE(Describe(q.labels[0].box));
  EXPECT_TRUE(q.labels[0].shown);
  EXPECT_EQ(q.labels[0].covered, 0);
  EXPECT_LT(q.labels[0].box.left, 10 + reach);
  EXPECT_GE(q.labels[0].box.top, 31);
}

}  // namespace
