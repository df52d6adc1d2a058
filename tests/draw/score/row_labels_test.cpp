// Chord names and syllables on dense score rows, handed over as the printed score and the score
// image hand them (a chord name on every beat, reaching to the next beat; a syllable under every
// eighth, reaching to the next eighth): the rows as the program draws them (the window's bar
// cells, 96 and 120 pixels high) and narrower and taller ones. Every label is read from the
// painted row: its ink stands where the layout placed it, and no head, accidental or ledger line
// as drawn lies under it, however dense the notes.
#include "draw/staff_layout.h"
#include "draw/staff_picture.h"
#include "tests/draw/score/head_reading.h"
#include "util/gne.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each note in a colour of its own, beams and bar lines in another; the ledger lines are the
// row's only black ink, the marks are blue and the labels the label colour.
plat::ColorRef NoteColour(int i) { return plat::Rgb(255, 4 * i + 1, 0); }
constexpr plat::ColorRef kBeamColour = plat::Rgb(0, 90, 0);
constexpr plat::ColorRef kMarkColour = plat::Rgb(0, 0, 200);

struct LabelledRow {
  int width = 224;
  int height = 96;
  std::vector<int> pitches;
  std::vector<int> starts;
  std::vector<int> types;
  std::vector<std::string> chords;  // one per beat ("" none)
  std::vector<std::string> lyrics;  // one per eighth ("" none)
};

std::string Describe(const LabelledRow& row) {
  std::string s = std::to_string(row.width) + "x" + std::to_string(row.height) + ":";
  for (size_t i = 0; i < row.pitches.size(); ++i) {
    s += " " + std::to_string(row.pitches[i]) + "@" + std::to_string(row.starts[i]);
  }
  s += " |";
  for (const std::string& c : row.chords) s += " " + c;
  return s;
}

std::string Describe(const Rect& b) {
  return std::to_string(b.left) + "," + std::to_string(b.top) + " - " + std::to_string(b.right) +
         "," + std::to_string(b.bottom);
}

bool Inside(int x, int y, const Rect& b) {
  return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
}

class RowLabelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CStaffPicture::ResetState();
    saved = GneGetRandomState();
  }
  void TearDown() override {
    picture.reset();
    CStaffPicture::ResetState();
    GneSetRandomState(saved);
  }

  // The row with its notes, and its labels where the window's print and image put them.
  void DrawRow(const LabelledRow& row) {
    picture.reset();
    CStaffPicture::ResetState();
    picture = std::make_unique<CLongStaffPicture>(&control, Rect{0, 0, row.width, row.height}, 40,
                                                  83, nullptr, 960, nullptr);
    picture->SetClefVisible(0, 0);
    picture->ShowBarLines(0, 1);
    picture->Surface(0)->SetTextColor(kMarkColour);
    picture->Surface(0)->SelectPen(plat::Pen{plat::PS_SOLID, 1, kBeamColour});
    for (size_t i = 0; i < row.pitches.size(); ++i) {
      ASSERT_TRUE(picture->AddNote(0, row.pitches[i], row.starts[i],
                                   NoteColour(static_cast<int>(i)), row.types[i], 0));
    }
    const int W = row.width, H = row.height;
    for (size_t b = 0; b < row.chords.size(); ++b) {
      if (!row.chords[b].empty()) {
        picture->AddLabel(0, row.chords[b], static_cast<int>(b) * (W / 4) + 2, 0, W / 4);
      }
    }
    for (size_t e = 0; e < row.lyrics.size(); ++e) {
      if (!row.lyrics[e].empty()) {
        picture->AddLabel(0, row.lyrics[e], static_cast<int>(e) * W / 8, H - 18, W / 8);
      }
    }
    picture->DrawRow(0);
  }

  // Every label stands on the painted row where the layout placed it, in a size that reads,
  // clear of the marks, and no head, accidental or ledger line as painted lies under it. With
  // `room`, every label is shown, keeping the gap from the marks, the other labels and the
  // row's edges; else a label may be left out or stand closer than the gap.
  void ExpectLabelsClear(const LabelledRow& row, bool room) {
    plat::Dc* dc = picture->Surface(0);
    const int W = row.width, H = row.height;
    const std::vector<StaffPlacedLabel>& labels = picture->PlacedLabels(0);
    size_t handed = 0;
    for (const std::string& c : row.chords) handed += c.empty() ? 0 : 1;
    for (const std::string& l : row.lyrics) handed += l.empty() ? 0 : 1;
    ASSERT_EQ(labels.size(), handed);
    const int gap = room ? staff_layout::MarkGap(picture->Spacing(0)) : 0;
    std::vector<Rect> shown;
    for (const StaffPlacedLabel& l : labels) {
      SCOPED_TRACE(l.text + " at " + Describe(l.box));
      EXPECT_TRUE(l.shown || !room) << "left out";
      if (!l.shown) continue;
      if (room) EXPECT_EQ(l.covered, 0);
      EXPECT_TRUE(score_test::LettersReadApart(l.font)) << "too small to read";
      EXPECT_GE(l.box.left, 1 + gap);
      EXPECT_LE(l.box.right, W - 1 - gap);
      EXPECT_GE(l.box.top, 0);
      EXPECT_LE(l.box.bottom, H);
      for (const StaffOctaveMark& m : picture->OctaveMarks(0)) {
        EXPECT_FALSE(score_test::Meet(l.box, m.box.Grown(gap, room ? 1 : 0))) << "by " << m.text;
      }
      for (const Rect& o : shown) {
        EXPECT_FALSE(score_test::Meet(l.box, o.Grown(gap, room ? 1 : 0))) << "by " << Describe(o);
      }
      shown.push_back(l.box);
    }
    // The label colour stands only in the placed boxes, and in each of them.
    std::vector<int> inked(labels.size(), 0);
    int stray = 0;
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        if ((dc->GetPixel(x, y) & 0xFFFFFF) != CLongStaffPicture::kLabelColour) continue;
        bool placed = false;
        for (size_t k = 0; k < labels.size(); ++k) {
          if (labels[k].shown && Inside(x, y, labels[k].box)) {
            ++inked[k];
            placed = true;
          }
        }
        stray += placed ? 0 : 1;
      }
    }
    EXPECT_EQ(stray, 0) << "label ink outside the places laid out";
    for (size_t k = 0; k < labels.size(); ++k) {
      if (labels[k].shown) {
        EXPECT_GT(inked[k], 0) << labels[k].text << " not painted at " << Describe(labels[k].box);
      }
    }
    // The heads as painted: the pixels of each note's colour in its head's box.
    for (size_t i = 0; i < row.pitches.size(); ++i) {
      Rect head;
      if (row.pitches[i] < 0 || !picture->HeadBox(0, static_cast<int>(i), &head)) continue;
      const plat::ColorRef colour = NoteColour(static_cast<int>(i));
      for (int y = head.top; y < head.bottom; ++y) {
        for (int x = head.left; x < head.right; ++x) {
          if ((dc->GetPixel(x, y) & 0xFFFFFF) != colour) continue;
          for (const StaffPlacedLabel& l : labels) {
            EXPECT_FALSE(l.shown && Inside(x, y, l.box))
                << l.text << " at " << Describe(l.box) << " over the head of note " << i << " ("
                << row.pitches[i] << ") at " << x << "," << y;
          }
        }
      }
    }
    // The accidentals and ledger lines as painted: a sign's pixels in its note's colour, the
    // ledger lines black.
    const staff_layout::InkMap ink = picture->RecordInk(0);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const plat::ColorRef c = dc->GetPixel(x, y) & 0xFFFFFF;
        const bool ledger = c == 0;
        const bool sign = (ink.At(x, y) & staff_layout::kAccidentalInk) &&
                          plat::GetRValue(c) == 255 && plat::GetBValue(c) == 0;
        if (!ledger && !sign) continue;
        for (const StaffPlacedLabel& l : labels) {
          EXPECT_FALSE(l.shown && Inside(x, y, l.box)) << l.text << " at " << Describe(l.box) << " over "
                                            << (ledger ? "a ledger line" : "a sign") << " at "
                                            << x << "," << y;
        }
      }
    }
  }

  // A note of one of three registers: far below the staff, in it, far above it.
  static int RegisterPitch() {
    switch (GneRandomRange(0, 2)) {
      case 0: return GneRandomRange(24, 40);
      case 1: return GneRandomRange(52, 79);
      default: return GneRandomRange(84, 96);
    }
  }
  static std::string Chord() {
    static const char* const kNames[] = {"C",     "C#7",  "F#m7-5", "Am7",    "G7sus4",
                                         "Bbmaj7", "Ebm7-5", "D/F#", "Abm7/Gb", "E"};
    return kNames[GneRandomRange(0, 9)];
  }
  static std::string Syllable() {
    static const char* const kKana[] = {"\x82\xa0", "\x82\xa9", "\x82\xb7", "\x82\xbd",
                                        "\x82\xc8", "\x82\xe7", "\x83\x4b", "\x82\xf1"};
    std::string s;
    const int count = GneRandomRange(1, 3);
    for (int i = 0; i < count; ++i) s += kKana[GneRandomRange(0, 7)];
    return s;
  }

  // A bar of `notes` notes evenly spaced (16: sixteenths in beamed pairs; 24: triplet
  // sixteenths), each from one of three registers, a chord name on every beat and a syllable
  // under every eighth.
  static LabelledRow DenseRow(int width, int height, int notes) {
    LabelledRow row;
    row.width = width;
    row.height = height;
    for (int i = 0; i < notes; ++i) {
      row.pitches.push_back(RegisterPitch());
      row.starts.push_back(i * 960 / notes);
      row.types.push_back(notes == 16 ? (i % 2 ? kNoteSixteenthPairSecond : kNoteSixteenthPairFirst)
                                      : kNoteSixteenth);
    }
    for (int b = 0; b < 4; ++b) row.chords.push_back(Chord());
    for (int e = 0; e < 8; ++e) row.lyrics.push_back(Syllable());
    return row;
  }

  QWidget parent;
  COffScreenControl control{&parent};
  std::unique_ptr<CLongStaffPicture> picture;
  uint32_t saved = 0;
};

// Dense random bars, many seeds, in the rows the program draws and narrower and taller ones.
// Sixteen sixteenths leave every label room in its row; twenty-four triplet sixteenths from
// three registers, most under a mark of their own, may leave a label no place clear of the
// notes, the marks and the other labels: it is left out rather than drawn over them.
TEST_F(RowLabelsTest, NoLabelOfADenseRowCoversAHeadAnAccidentalOrALedgerLine) {
  struct Shape {
    int width, height, notes, rows;
  };
  const Shape shapes[] = {
      {224, 96, 16, 30}, {208, 96, 16, 15}, {240, 120, 16, 15}, {180, 96, 16, 15},
      {224, 180, 16, 10}, {224, 96, 24, 15}, {180, 96, 24, 15},
  };
  uint32_t seed = 1;
  for (const Shape& shape : shapes) {
    for (int r = 0; r < shape.rows; ++r, ++seed) {
      GneSeedRandomWith(seed);
      const LabelledRow row = DenseRow(shape.width, shape.height, shape.notes);
      SCOPED_TRACE("seed " + std::to_string(seed) + ", row " + Describe(row));
      DrawRow(row);
      // (A 180-pixel row of sixteen left every label room in 200 seeds, but need not.)
      ExpectLabelsClear(row, shape.notes == 16 && shape.width > 180);
      if (HasFailure()) return;
    }
  }
}

// A label left out (no place of any size clear of the notes, the marks and the other labels)
// is not painted: narrow rows of twenty-four triplet sixteenths from three registers, most under
// marks of their own, leave some of their chord names and syllables no place, and the label
// colour stands only in the places of the labels shown.
TEST_F(RowLabelsTest, ALabelLeftOutIsNotPainted) {
  int leftOut = 0;
  for (uint32_t seed = 1; seed <= 12 && leftOut < 3; ++seed) {
    GneSeedRandomWith(seed);
    const LabelledRow row = DenseRow(120, 96, 24);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", row " + Describe(row));
    DrawRow(row);
    for (const StaffPlacedLabel& l : picture->PlacedLabels(0)) leftOut += l.shown ? 0 : 1;
    ExpectLabelsClear(row, false);
    if (HasFailure()) return;
  }
  EXPECT_GT(leftOut, 0) << "no row left a label out";
}

// The bar the image showed with "C#7" over the top of its first head, alone and under the
// chord names and syllables of a full bar.
TEST_F(RowLabelsTest, TheBarWhoseChordNameCoveredItsFirstHead) {
  const std::vector<int> pitches = {90, 86, 91, 28, 90, 32, 91, 92, 91, 86, 86, 89, 30, 88, 89, 91};
  for (const int height : {96, 120}) {
    LabelledRow row;
    row.width = height == 96 ? 224 : 240;
    row.height = height;
    row.pitches = pitches;
    for (int i = 0; i < 16; ++i) {
      row.starts.push_back(i * 60);
      row.types.push_back(i % 2 ? kNoteSixteenthPairSecond : kNoteSixteenthPairFirst);
    }
    row.chords = {"C#7", "F#m7-5", "Am7", "G7"};
    row.lyrics.assign(8, "\x82\xa0\x82\xa9");
    SCOPED_TRACE(Describe(row));
    DrawRow(row);
    ExpectLabelsClear(row, true);
  }
}

}  // namespace
