// Notes far above or below a score row's staff: every note the row holds is drawn, moved by
// whole octaves under a mark that says by how many, so that its pitch can be read.
#include "draw/staff_picture.h"
#include "tests/draw/score/head_reading.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct MarkCase {
  const char* name;
  std::vector<int> pitches;
  std::vector<std::string> marks;  // sorted
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class OctaveMarksTest : public ::testing::TestWithParam<MarkCase> {
 protected:
  void SetUp() override { CStaffPicture::ResetState(); }
  void TearDown() override {
    picture.reset();
    CStaffPicture::ResetState();
  }
  QWidget parent;
  COffScreenControl control{&parent};
  std::unique_ptr<CLongStaffPicture> picture;
};

// Each note gets a colour of its own, so that its head is told from its neighbours' glyphs.
plat::ColorRef NoteColour(int i) { return plat::Rgb(255, 4 * i + 1, 0); }

TEST_P(OctaveMarksTest, EveryNoteIsDrawnWhereItsMarkSays) {
  const MarkCase& c = GetParam();
  // A wide row of the window's range (40 .. 83, a spacing of 10), one quarter note after the
  // other in the order given, far enough apart that no glyph reaches the next head.
  picture = std::make_unique<CLongStaffPicture>(&control, Rect{0, 0, 1400, 140}, 40, 83, nullptr,
                                                960, nullptr);
  picture->SetClefVisible(0, 0);
  picture->ShowBarLines(0, 1);
  const int count = static_cast<int>(c.pitches.size());
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(picture->AddNote(0, c.pitches[i], i * 960 / count, NoteColour(i), kNoteQuarter, 0));
  }
  std::vector<std::string> marks;
  for (const StaffOctaveMark& m : picture->OctaveMarks(0)) marks.push_back(m.text);
  std::sort(marks.begin(), marks.end());
  EXPECT_EQ(marks, c.marks);

  plat::Dc* dc = picture->Surface(0);
  const score_test::PixelAt pixel = [dc](int x, int y) { return dc->GetPixel(x, y); };
  for (int i = 0; i < count; ++i) {
    const StaffNote& n = picture->Notes(0)[i];
    const plat::ColorRef colour = NoteColour(i);
    const int written = score_test::ReadWrittenPitch(
        *picture, 0, n, pixel, [colour](plat::ColorRef p) { return p == colour; });
    EXPECT_NE(written, -1) << "no head of " << n.pitch;
    EXPECT_EQ(written % 12, n.pitch % 12) << n.pitch;
  }
  // Each mark is ink on the row, between the staves, clear of the other marks.
  const auto& drawn = picture->OctaveMarks(0);
  for (size_t k = 0; k < drawn.size(); ++k) {
    const Rect& b = drawn[k].box;
    SCOPED_TRACE(drawn[k].text);
    EXPECT_GE(b.left, 0);
    EXPECT_LE(b.right, 1400);
    EXPECT_GT(b.top, 60);   // below the treble staff's lowest line
    EXPECT_LT(b.bottom, 80);  // above the bass staff's highest line
    int ink = 0;
    for (int y = b.top; y < b.bottom; ++y) {
      for (int x = b.left; x < b.right; ++x) ink += plat::GetRValue(dc->GetPixel(x, y)) < 100;
    }
    EXPECT_GT(ink, 10);
    for (size_t j = 0; j < k; ++j) {
      const Rect& o = drawn[j].box;
      EXPECT_TRUE(b.right <= o.left || o.right <= b.left || b.bottom <= o.top ||
                  o.bottom <= b.top);
    }
  }
}

std::vector<int> Run(int first, int last) {
  std::vector<int> v;
  for (int p = first; p <= last; ++p) v.push_back(p);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OctaveMarksTest,
    ::testing::Values(
        // g' a' b' c'': two octaves down under "15ma".
        MarkCase{"TuneBarAboveTheStaff", {91, 93, 95, 96}, {"15ma"}},
        MarkCase{"TopOfTheKeyboard", Run(100, 127), {"29ma"}},
        MarkCase{"BottomOfTheKeyboard", Run(0, 20), {"29mb"}},
        // Far apart: each group moved on its own, under its own mark.
        MarkCase{"VeryLowAndVeryHigh", {20, 110, 20, 110}, {"15mb", "22ma"}},
        MarkCase{"LowBassUnderAHighNote", {35, 110, 47}, {"22ma", "8vb"}},
        MarkCase{"MelodyInTheStaffAndAHighNote", {60, 64, 120, 67}, {"29ma", "loco"}},
        // One octave off: "8va" as the score has always drawn it.
        MarkCase{"OneOctaveAbove", {84, 86, 88, 79}, {"8va"}},
        MarkCase{"OneOctaveBelow", {33, 36, 38, 45}, {"8va"}},
        MarkCase{"InTheStaff", {40, 60, 83}, {}}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

}  // namespace
