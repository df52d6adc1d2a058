// Notes far above or below a score row's staff: every note the row holds is drawn, moved by
// whole octaves under a mark that says by how many, so that its pitch can be read. A reader
// goes from left to right and takes each head by the nearest mark at or before it. The marks,
// the chord names and the lyrics keep off the notes, each other and the row's edge.
#include "draw/main_dialog_helper.h"
#include "draw/staff_layout.h"
#include "draw/staff_picture.h"
#include "tests/draw/score/fault_list.h"
#include "tests/draw/score/head_reading.h"
#include "tests/support/test_support.h"
#include "util/gne.h"
#include "util/music_names.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <set>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The marks are drawn in a colour no other ink of the row has, so that whatever else stands in
// a mark's box shows.
constexpr plat::ColorRef kMarkColour = plat::Rgb(0, 0, 200);

// Each note gets a colour of its own, so that its head is told from its neighbours' glyphs.
plat::ColorRef NoteColour(int i) { return plat::Rgb(255, 4 * i + 1, 0); }
bool IsNoteInk(plat::ColorRef c) { return plat::GetRValue(c) == 255 && plat::GetBValue(c) == 0; }
constexpr plat::ColorRef kBeamColour = plat::Rgb(0, 90, 0);

bool IsMarkInk(plat::ColorRef c) {
  const int r = plat::GetRValue(c), g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return r == g && b > r;  // the mark's colour over white
}

// A row as the window, the print or the score image shows a bar: `width` x `height`, the
// window's range (40 .. 83), no clef, bar lines; with labels, a chord name on every beat (read
// as its beat's up to half a beat right of it) and a lyric under every eighth as the printed
// score puts them.
struct RowSpec {
  int width = 1400;
  int height = 140;
  std::vector<int> pitches;
  std::vector<int> types;
  bool labels = true;
};

std::string Describe(const RowSpec& spec) {
  std::string s = std::to_string(spec.width) + "x" + std::to_string(spec.height) + ":";
  for (int p : spec.pitches) s += " " + std::to_string(p);
  s += " types";
  for (int t : spec.types) s += " " + std::to_string(t);
  return s;
}

std::string Describe(const Rect& b) {
  return std::to_string(b.left) + "," + std::to_string(b.top) + " - " + std::to_string(b.right) +
         "," + std::to_string(b.bottom);
}

class RowFixture : public ::testing::Test {
 protected:
  void SetUp() override { CStaffPicture::ResetState(); }
  void TearDown() override {
    picture.reset();
    CStaffPicture::ResetState();
  }
  // A new row of the range 40 .. 83 without its clef, its bar lines shown, marks and beams in
  // colours of their own.
  void NewRow(int width, int height) {
    picture.reset();
    CStaffPicture::ResetState();
    picture = std::make_unique<CLongStaffPicture>(&control, Rect{0, 0, width, height}, 40, 83,
                                                  nullptr, 960, nullptr);
    picture->SetClefVisible(0, 0);
    picture->ShowBarLines(0, 1);
    picture->Surface(0)->SetTextColor(kMarkColour);
    // Beams and bar lines in a colour of their own: black is the ledger lines'.
    picture->Surface(0)->SelectPen(plat::Pen{plat::PS_SOLID, 1, kBeamColour});
  }
  void DrawRow(const RowSpec& spec) {
    NewRow(spec.width, spec.height);
    const int count = static_cast<int>(spec.pitches.size());
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(picture->AddNote(0, spec.pitches[i], i * 960 / count, NoteColour(i),
                                   spec.types[i], 0));
    }
    if (!spec.labels) return;
    static const char* const kChords[4] = {"C#7", "F#m7-5", "Am7", "G7"};
    for (int b = 0; b < 4; ++b) {
      picture->AddLabel(0, kChords[b], b * (spec.width / 4) + 2, 0, spec.width / 4);
    }
    for (int e = 0; e < 8; ++e) {
      picture->AddLabel(0, "\x82\xa0", e * spec.width / 8, spec.height - 18);
    }
  }
  void DrawRow(int width, const std::vector<int>& pitches, const std::vector<int>& types) {
    DrawRow(RowSpec{width, 140, pitches, types, true});
  }
  // Every head stands where the mark whose extent holds it says. No mark or label covers a
  // head, an accidental, a ledger line, a glyph, another mark or label (with the gap round a
  // mark) or the row's edge. Where the row has room, no mark or label crosses a stem, flag,
  // beam or staff line, and no ink but its own stands in a mark's box or the pixel round it
  // (a staff line aside).
  // In a dense row another note's beam or stem may run over a head: there a head is read as
  // the ink of any note, beam or ledger line in its place.
  // Hands back what is wrong, a line per fault (the same row gives the same lines).
  std::vector<std::string> ReadableAndClear(bool room, bool dense = false) {
    std::vector<std::string> faults;
    const auto fault = [&faults](const std::string& what) { faults.push_back(what); };
    plat::Dc* dc = picture->Surface(0);
    const score_test::PixelAt pixel = [dc](int x, int y) { return dc->GetPixel(x, y); };
    const std::vector<StaffNote>& notes = picture->Notes(0);
    const std::vector<StaffOctaveMark>& marks = picture->OctaveMarks(0);
    const std::vector<StaffPlacedLabel>& labels = picture->PlacedLabels(0);
    const int width = picture->RowWidth(0), height = picture->RowHeight(0);
    // The texts placed on the row: the marks, then the labels.
    std::vector<Rect> texts;
    std::vector<std::string> names;
    for (const StaffOctaveMark& m : marks) {
      texts.push_back(m.box);
      names.push_back(m.text + " at " + Describe(m.box));
    }
    for (const StaffPlacedLabel& l : labels) {
      texts.push_back(l.box);
      // (A syllable by what it is: its letters are the code page's.)
      const bool ascii = std::all_of(l.text.begin(), l.text.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      names.push_back((ascii ? l.text : std::string("a syllable")) + " at " + Describe(l.box));
    }
    std::vector<Rect> coveringLabels;
    for (const StaffPlacedLabel& l : labels) {
      if (l.covered > 0) coveringLabels.push_back(l.box);
    }
    for (int i = 0; i < static_cast<int>(notes.size()); ++i) {
      const StaffNote& n = notes[i];
      if (n.pitch < 0) continue;
      const std::string note = "note " + std::to_string(i) + " (" + std::to_string(n.pitch) + ")";
      const plat::ColorRef colour = NoteColour(i);
      const int written = score_test::ReadByMarks(
          *picture, 0, n, pixel, [colour, dense](plat::ColorRef p) {
            p &= 0xFFFFFF;
            return p == colour || (dense && (IsNoteInk(p) || p == kBeamColour || p == 0));
          });
      if (written < 0) {
        fault(note + " is not where its mark says");
        continue;
      }
      // The note's head and its accidental (the ink of its colour before the head and a down
      // stem) lie under no mark or label.
      const score_test::NoteBoxes boxes = score_test::BoxesOf(*picture, 0, written, n.start);
      Rect before = boxes.accidental;
      before.right = std::min(before.right, boxes.head.left - 2);
      const bool accidental = score_test::InkIn(
          before, pixel, [colour](plat::ColorRef c) { return (c & 0xFFFFFF) == colour; });
      for (size_t k = 0; k < texts.size(); ++k) {
        const Rect& t = texts[k];
        if (std::find(coveringLabels.begin(), coveringLabels.end(), t) != coveringLabels.end()) continue;
        if (score_test::Meet(t, boxes.head)) fault(names[k] + " over the head of " + note);
        if (accidental && score_test::Meet(t, before)) {
          fault(names[k] + " over the accidental of " + note);
        }
      }
    }
    std::string wrong;
    if (!score_test::MarksInTheirBands(*picture, 0, &wrong)) fault(wrong + " out of its band");
    // The ledger lines (the row's only black ink here) lie under no mark or label, nor next
    // to one.
    const score_test::IsInk black = [](plat::ColorRef c) { return (c & 0xFFFFFF) == 0; };
    for (size_t k = 0; k < texts.size(); ++k) {
      const Rect& t = texts[k];
      bool covering = false;
      for (const Rect& l : coveringLabels) {
        covering = covering || (l.left == t.left && l.top == t.top && l.right == t.right &&
                                l.bottom == t.bottom);
      }
      if (covering) continue;
      if (score_test::InkIn(Rect{t.left - 1, t.top - 1, t.right + 1, t.bottom + 1}, pixel, black)) {
        fault(names[k] + " over a ledger line");
      }
    }
    // The glyphs (rests, dots, ties, bar lines) and everything else the notes draw, as the row
    // records it (the record is what the row paints, see RecordedInkIsWhatTheRowPaints).
    const staff_layout::InkMap ink = picture->RecordInk(0);
    auto inkIn = [&ink](const Rect& box, uint16_t kinds) {
      int n = 0;
      for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) n += (ink.At(x, y) & kinds) ? 1 : 0;
      }
      return n;
    };
    const int gap = staff_layout::MarkGap(picture->Spacing(0));
    // Each mark's line and hook cover no head, accidental, ledger line or glyph, nor the pixel
    // round them, nor a label (with the gap round it).
    for (size_t k = 0; k < marks.size(); ++k) {
      const StaffOctaveMark& m = marks[k];
      const std::string mark = names[k] + ", its hook at " + std::to_string(m.hook.left);
      if (inkIn(m.line.Grown(1, 1), staff_layout::kFixedInk) != 0) fault(mark + ": its line over a note");
      if (inkIn(m.hook.Grown(1, 1), staff_layout::kFixedInk) != 0) fault(mark + ": its hook over a note");
      for (const StaffPlacedLabel& l : labels) {
        if (l.covered > 0 || !l.shown) continue;
        const std::string label = names[marks.size() + static_cast<size_t>(&l - labels.data())];
        std::string both = mark;
        both.append(": ").append(label);
        if (score_test::Meet(l.box, m.line.Grown(gap, 1))) fault(both + " on its line");
        if (score_test::Meet(l.box, m.hook.Grown(gap, 1))) fault(both + " on its hook");
      }
    }
    for (size_t k = 0; k < texts.size(); ++k) {
      const Rect& b = texts[k];
      const bool mark = k < marks.size();
      const std::string text = names[k] + ": ";
      // Every text in a size that reads; a label that finds no clear place at such a size
      // covers what it must and says so, rather than shrink past reading.
      if (!score_test::LettersReadApart(mark ? marks[k].font : labels[k - marks.size()].font)) {
        fault(text + "too small to read");
      }
      if (b.left < (mark ? 2 : 1 + gap)) fault(text + "at the row's left edge");
      if (b.right > (mark ? width - 2 : width - 1 - gap)) fault(text + "at the row's right edge");
      if (!mark && labels[k - marks.size()].covered > 0) continue;
      if ((mark ? marks[k].covered : labels[k - marks.size()].covered) != 0) fault(text + "covers");
      if (inkIn(b, staff_layout::kFixedInk) != 0) fault(text + "over a head, accidental or glyph");
      // The row's edge: the bar lines at 0 and W - 1 (the gap a label keeps from them, so that
      // the names of two bars do not run together, checked above).
      if (b.top < 0 || b.bottom > height) fault(text + "off the row");
      for (size_t j = 0; j < k; ++j) {
        if (j >= marks.size() && labels[j - marks.size()].covered > 0) continue;
        const Rect& o = texts[j];
        if (score_test::Meet(b, Rect{o.left - gap, o.top - 1, o.right + gap, o.bottom + 1})) {
          fault(text + "meets " + names[j]);
        }
      }
      // (In a row without room for every label, a label that found no clear place in its home
      // stands further from it, crossing a stem or a staff line rather than covering a note,
      // and a mark may cross a staff line; no stem, flag or beam runs through a mark.)
      if (!room) {
        if (mark && inkIn(b.Grown(1, 1), staff_layout::kStrokeInk) != 0) {
          fault(text + "across a stem, flag or beam");
        }
        continue;
      }
      if (!mark) {
        const Rect& home = labels[k - marks.size()].home;
        if (b.left < home.left || b.right > home.right || b.top < home.top ||
            b.bottom > home.bottom) {
          continue;
        }
      }
      if (inkIn(b, staff_layout::kStrokeInk | staff_layout::kStaffLineInk) != 0) {
        fault(text + "across a stem, flag, beam or staff line");
      }
      if (!mark) continue;
      // (Next to the box a staff line may run.)
      int own = 0, foreign = 0;
      for (int y = b.top - 1; y <= b.bottom; ++y) {
        for (int x = b.left - 1; x <= b.right; ++x) {
          const plat::ColorRef c = dc->GetPixel(x, y) & 0xFFFFFF;
          const bool inside = x >= b.left && x < b.right && y >= b.top && y < b.bottom;
          own += inside && IsMarkInk(c) ? 1 : 0;
          bool covering = false;  // the ink of a label that says it covers
          for (const Rect& l : coveringLabels) {
            covering = covering || (x >= l.left && x < l.right && y >= l.top && y < l.bottom);
          }
          foreign += c != 0xFFFFFF && !IsMarkInk(c) && !covering && (inside || c != 0x646464)
                         ? 1
                         : 0;
        }
      }
      if (own <= 10) fault(text + "too little of its own ink");
      if (foreign != 0) fault(text + "other ink in its box");
    }
    return faults;
  }
  // The faults a case or row finds: checked against the list beside this test (those listed
  // under `what`, `what` starting their lines).
  void CheckAgainstTheList(const std::string& what, const std::vector<std::string>& found) {
    std::set<std::string> all;
    for (const std::string& f : found) all.insert(std::string(what).append(": ").append(f));
    score_test::ExpectFaultsAsListed(
        all, cantrel_test::SourceDir() / "tests/draw/score/octave_marks_faults.txt", what + ": ");
  }
  QWidget parent;
  COffScreenControl control{&parent};
  std::unique_ptr<CLongStaffPicture> picture;
};

struct MarkCase {
  const char* name;
  std::vector<int> pitches;
  std::vector<std::string> marks;  // from left to right
  std::vector<std::string> signs;  // the heads' own signs, by their notes
  int type = kNoteQuarter;
  int width = 1400;  // of the row
  int height = 140;
  // Whether the row has room for every mark and label clear of all other ink (else only clear
  // of heads, ledger lines, accidentals, glyphs and the other texts).
  bool room = true;
};

void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class OctaveMarksTest : public RowFixture, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(OctaveMarksTest, EveryNoteIsDrawnWhereItsMarkSays) {
  const MarkCase& c = GetParam();
  std::vector<int> types(c.pitches.size(), c.type);
  // Eighths and sixteenths in beamed pairs, as the song's bars draw them.
  for (size_t i = 0; i < types.size(); ++i) {
    if (c.type == kNoteEighthPairFirst) types[i] = i % 2 ? kNoteEighthPairSecond : c.type;
    if (c.type == kNoteSixteenthPairFirst) types[i] = i % 2 ? kNoteSixteenthPairSecond : c.type;
  }
  // (A rest, and a note whose pair holds one, stand alone.)
  for (size_t i = 0; i < types.size(); ++i) {
    if (c.type == kNoteSixteenthPairFirst && (c.pitches[i] < 0 || c.pitches[i ^ 1] < 0)) {
      types[i] = kNoteSixteenth;
    }
  }
  DrawRow(RowSpec{c.width, c.height, c.pitches, types, true});
  std::vector<std::string> marks;
  for (const StaffOctaveMark& m : picture->OctaveMarks(0)) marks.push_back(m.text);
  EXPECT_EQ(marks, c.marks);
  std::vector<std::pair<int, std::string>> signs;
  for (const StaffOctaveMark& m : picture->HeadSigns(0)) signs.emplace_back(m.note, m.text);
  std::sort(signs.begin(), signs.end());
  std::vector<std::string> texts;
  texts.reserve(signs.size());
  for (const auto& sign : signs) texts.push_back(sign.second);
  EXPECT_EQ(texts, c.signs);
  CheckAgainstTheList(c.name, ReadableAndClear(c.room));
}

std::vector<int> Run(int first, int last) {
  std::vector<int> v;
  for (int p = first; p <= last; ++p) v.push_back(p);
  return v;
}

// Sixteen sixteenths in pairs from registers far apart.
const std::vector<int> kSixteenths = {100, 103, 30, 28, 60, 64, 110, 112,
                                      20,  23,  84, 86, 47, 45, 121, 118};

// (A note beyond a piano's keys, below 21 or above 108, carries a sign of its own.)
INSTANTIATE_TEST_SUITE_P(
    Rows, OctaveMarksTest,
    ::testing::Values(
        // g' a' b' c'': two octaves down under "15ma".
        MarkCase{"TuneBarAboveTheStaff", {91, 93, 95, 96}, {"15ma"}, {}},
        // The top of a piano: "15ma", and "22ma" for the notes whose heads "15ma" would set
        // where its line goes; beyond the keys, signs, each head an octave lower where the
        // fewer octaves would set it on the row's top.
        MarkCase{"TopOfTheKeyboard", Run(100, 127), {"15ma", "22ma"},
                 {"(22ma)", "(22ma)", "(22ma)", "(22ma)", "(22ma)", "(22ma)", "(22ma)", "(22ma)",
                  "(22ma)", "(22ma)", "(29ma)", "(29ma)", "(29ma)", "(29ma)", "(29ma)", "(29ma)",
                  "(29ma)", "(29ma)", "(29ma)"}},
        MarkCase{"BottomOfTheKeyboard", Run(0, 20), {},
                 {"(29mb)", "(29mb)", "(29mb)", "(29mb)", "(22mb)", "(22mb)", "(22mb)",
                  "(22mb)", "(22mb)", "(22mb)", "(22mb)", "(22mb)", "(22mb)", "(22mb)",
                  "(22mb)", "(22mb)", "(15mb)", "(15mb)", "(15mb)", "(15mb)", "(15mb)"}},
        // Far apart: the notes above under a mark above the upper staff, those below under one
        // below the lower staff, each for its own heads only.
        MarkCase{"VeryLowAndVeryHigh", {20, 110, 20, 110}, {}, {"(15mb)", "(22ma)", "(15mb)", "(22ma)"}},
        MarkCase{"LowBassUnderAHighNote", {35, 110, 47}, {"8vb"}, {"(22ma)"}},
        MarkCase{"MelodyInTheStaffAndAHighNote", {60, 64, 120, 67}, {}, {"(29ma)"}},
        // Four notes of one bar entered from the melody panel's keyboard: each high note under
        // a mark of its own, the second two octaves down, off the band its line takes.
        MarkCase{"TwoHighTwoLow", {84, 48, 95, 48}, {"8va", "15ma"}, {}},
        // C,,,C,,,cccccc in eighths, and the same shape an octave nearer.
        MarkCase{"EighthsFromFarBelowToFarAbove",
                 {24, 24, 120, 120, 72, 72, 72, 72},
                 {"15mb"},
                 {"(29ma)", "(29ma)"},
                 kNoteEighth},
        MarkCase{"EighthsBelowAboveBelow",
                 {24, 24, 96, 96, 48, 48, 48, 48},
                 {"15mb", "15ma"},
                 {},
                 kNoteEighth},
        // A MIDI row: the last note goes back to the high group.
        MarkCase{"MidiRowBackToTheTop", {20, 110, 60, 127}, {}, {"(15mb)", "(22ma)", "(29ma)"}},
        // One octave off: "8va" for a row drawn lower than it sounds, "8vb" for one drawn higher.
        MarkCase{"OneOctaveAbove", {84, 86, 88, 79}, {"8va"}, {}},
        MarkCase{"OneOctaveBelow", {33, 36, 38, 45}, {"8vb"}, {}},
        MarkCase{"InTheStaff", {40, 60, 81}, {}, {}},
        // B above the top ledger line would reach the row's top: it stands an octave lower.
        MarkCase{"AtTheRowsTop", {40, 60, 83}, {"8va"}, {}},
        // Rows moved as a whole whose first place clear of the notes lies after the first head
        // (a bar cell of the window, 96 pixels high, and of a large display scale): the mark
        // still stands at or before it.
        MarkCase{"WholeRowAnOctaveDownOnTheWindow", {76, 77, 83, 84}, {"8va"}, {}, kNoteQuarter,
                 224, 96},
        MarkCase{"WholeRowAnOctaveDownLarge", {76, 77, 83, 84}, {"8va"}, {}, kNoteQuarter, 224, 140},
        MarkCase{"WholeRowFromMiddleCOnTheWindow", {72, 74, 76, 86}, {"8va"}, {}, kNoteQuarter, 224,
                 96},
        MarkCase{"WholeRowFromMiddleCLarge", {72, 74, 76, 86}, {"8va"}, {}, kNoteQuarter, 224, 140},
        MarkCase{"WholeRowOfALowNoteWithItsStemUp", {36, 38, 41, 43}, {"8vb"}, {}, kNoteQuarter, 224,
                 96},
        // A mark of the bar's first note alone, under its beat's chord name (the score image of
        // a tune whose first note goes an octave down, the notes after it at pitch), and one of
        // the first two notes below the lower staff, over their lyrics, in the window's bar: the
        // names and syllables stand between the line and the staff or past the hook, near their
        // beats, crossing no staff line (the marks in a smaller size where the largest one's
        // hook leaves the name no such place).
        MarkCase{"AMarkOfTheFirstNoteUnderItsChordNameOnTheWindow", {83, 81, 79, 77}, {"8va"}, {},
                 kNoteQuarter, 224, 96},
        MarkCase{"AMarkOfTheFirstNotesOverTheirLyricsOnTheWindow", {36, 38, 40, 41}, {"8vb"}, {},
                 kNoteQuarter, 224, 96},
        // As wide as a bar of the window. Eight eighths, nearly every one beyond a piano's keys
        // or under a mark of its own. Then in beamed pairs, as the song draws them.
        MarkCase{"NarrowBarOfEighthsEachUnderItsMark",
                 {76, 52, 109, 111, 41, 11, 99, 1},
                 {"15ma"},
                 {"(22ma)", "(22ma)", "(22mb)", "(29mb)"},
                 kNoteEighth, 215, 140, false},
        MarkCase{"NarrowBarOfBeamedEighths",
                 {76, 52, 109, 111, 41, 11, 99, 1},
                 {"15ma"},
                 {"(22ma)", "(22ma)", "(22mb)", "(29mb)"},
                 kNoteEighthPairFirst, 215, 140, false},
        MarkCase{"NarrowBarOfBeamedEighthsOnTheWindow",
                 {76, 52, 109, 111, 41, 11, 99, 1},
                 {"15ma"},
                 {"(22ma)", "(22ma)", "(22mb)", "(29mb)"},
                 kNoteEighthPairFirst, 215, 96, false},
        // A high group beyond the keys back into the staff through a note of the range on a
        // ledger line above it, in the window's bar: the notes beyond the keys with signs, the
        // others where they are written.
        MarkCase{"BackFromHighThroughALedgerLineOnTheWindow",
                 {120, 111, 82, 68, 67, 55, 53, 49},
                 {},
                 {"(29ma)", "(22ma)"},
                 kNoteEighth, 215, 96, false},
        MarkCase{"HighLowHighOnTheWindow",
                 {112, 83, 108, 21, 126, 66, 6, 60},
                 {"8va", "22ma", "15mb"},
                 {"(22ma)", "(29ma)", "(22mb)"},
                 kNoteEighth, 215, 96, false},
        // A plain bass line of the range with rests, and a bar of sixteenths across registers,
        // in the window's bar: no mark over a head, no stem or beam through a mark. (The mark
        // for 38 and 39 goes on over the 42 after them, as its hook finds no room before it.)
        MarkCase{"PlainBassLineWithRestsOnTheWindow",
                 {57, -1, 38, 39, 42, 57, 42, 52, 54, 41, -1, 42, 56, 51, 53, 43},
                 {"8vb"},
                 {},
                 kNoteSixteenthPairFirst, 224, 96, false},
        MarkCase{"SixteenthsAcrossRegistersOnTheWindow",
                 {90, 86, 91, 28, 90, 32, 91, 92, 91, 86, 86, 89, 30, 88, 89, 91},
                 {"15ma", "15mb"},
                 {},
                 kNoteSixteenthPairFirst, 224, 96, false},
        // A mark of one chord among sixteenths of the staff in a bar a little wider than the
        // window's: the column of the next head of its staff, the second of its eighth, stands
        // further on within the eighth, so that the text, its line and its hook have room
        // between the heads round it (without that room, its head took a sign of its own).
        MarkCase{"AMarkOfOneChordAmongSixteenths",
                 {64, 62, 96, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60},
                 {"15ma"},
                 {},
                 kNoteSixteenthPairFirst, 242, 96, false},
        MarkCase{"SixteenSixteenthsFromSeveralRegisters", kSixteenths, {"15ma", "15mb", "8va"},
                 {"(22ma)", "(22ma)", "(15mb)", "(15mb)", "(29ma)", "(36ma)"},
                 kNoteSixteenthPairFirst, 224, 140, false},
        MarkCase{"SixteenSixteenthsOnTheWindow", kSixteenths,
                 {"15ma", "15mb", "15mb", "8va"},
                 {"(29ma)", "(22ma)", "(15mb)", "(29ma)", "(36ma)"},
                 kNoteSixteenthPairFirst, 224, 96, false}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// What the row records of its ink while placing its marks is what it paints, kind by kind:
// every pixel it paints besides its marks and labels is recorded, and every recorded pixel is
// painted (heads and accidentals are recorded as their glyphs' whole boxes).
TEST_F(RowFixture, RecordedInkIsWhatTheRowPaints) {
  struct Case {
    const char* what;
    int width, height;
    bool clef;
  };
  for (const Case c : {Case{"a bar of the window", 224, 96, false},
                       Case{"a row with its clef", 420, 126, true}}) {
    SCOPED_TRACE(c.what);
    picture.reset();
    CStaffPicture::ResetState();
    picture = std::make_unique<CLongStaffPicture>(&control, Rect{0, 0, c.width, c.height}, 40,
                                                  83, nullptr, 960, nullptr);
    picture->SetClefVisible(0, c.clef ? 1 : 0);
    picture->ShowBarLines(0, 1);
    picture->SetKeySignature(0, 2);
    picture->ShowKeySignature(0, 1);
    picture->SetTimeSignature(0, 3);
    picture->Surface(0)->SetTextColor(kMarkColour);
    // Every kind of glyph: accidentals, ledger lines above and below, beams of eighths and
    // sixteenths, a dotted pair, ties, rests, a cross, a triplet, and notes far off the staff.
    const struct {
      int pitch, start, type, tie;
    } notes[] = {{72, 0, kNoteQuarter, 1},          {86, 240, kNoteEighthPairFirst, 0},
                 {98, 360, kNoteEighthPairSecond, 0},  {65, 480, kNoteSixteenthPairFirst, 0},
                 {66, 540, kNoteSixteenthPairSecond, 0}, {-1, 600, kNoteEighth, 0},
                 {70, 720, kNoteDottedEighthBeamed, 0},  {20, 840, kNoteSixteenthAfterDotted, 0},
                 {45, 0, kNoteHalf, 1},                   {40, 480, kNoteDottedQuarter, 0},
                 {-1, 840, kNoteSixteenth, 0},            {-4, 900, kNoteQuarter, 0}};
    for (const auto& n : notes) picture->AddNote(0, n.pitch, n.start, 0, n.type, n.tie);
    picture->AddTripletBracket(0, 720, 960, 0);
    plat::Dc* dc = picture->Surface(0);
    const staff_layout::InkMap ink = picture->RecordInk(0);
    std::vector<Rect> marks;
    for (const StaffOctaveMark& m : picture->OctaveMarks(0)) marks.push_back(m.box);
    EXPECT_FALSE(marks.empty());
    // (The marks' ink, their texts, lines and hooks, is recorded as theirs.)
    int painted = 0, unrecorded = 0, unpainted = 0, marked = 0, unmarked = 0, stray = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const plat::ColorRef colour = dc->GetPixel(x, y) & 0xFFFFFF;
        const uint16_t kinds = ink.At(x, y);
        if (IsMarkInk(colour)) {
          ++marked;
          unmarked += (kinds & staff_layout::kMarkInk) ? 0 : 1;
        } else if (kinds & staff_layout::kMarkInk) {
          ++stray;
        }
        if (colour != 0xFFFFFF && !IsMarkInk(colour)) {
          ++painted;
          unrecorded += kinds == 0 ? 1 : 0;
        } else if (colour == 0xFFFFFF && kinds != 0 &&
                   !(kinds & (staff_layout::kHeadInk | staff_layout::kAccidentalInk))) {
          ++unpainted;
        }
      }
    }
    EXPECT_GT(painted, 1000);
    EXPECT_EQ(unrecorded, 0);
    EXPECT_EQ(unpainted, 0);
    EXPECT_GT(marked, 20);
    EXPECT_EQ(unmarked, 0);
    EXPECT_EQ(stray, 0);
  }
}

// A mark whose heads go on into the next row (a head of its staff at its last chord tied on, its
// staff having no head after it) ends with no hook: its dashed line runs on to a pixel before the
// bar line at the row's end, and every head of its staff up to there reads under it. A mark whose
// heads end within the row keeps its hook, also at the row's last chord (a line with no hook would
// tell a player the mark goes on into the next row). In a wide row and in a bar of the import
// tool (a tied low note at a bar's end, as bass parts have them).
TEST_F(RowFixture, AMarkWhoseHeadsGoOnIntoTheNextRowRunsOnWithNoHook) {
  struct Note {
    int pitch, start, type, tie;
  };
  struct Case {
    const char* name;
    std::vector<Note> notes;  // by their starts
    std::vector<bool> open;   // per mark, from left to right: runs on to the row's end
    int width, height;
    bool room;
  };
  const int q = kNoteQuarter;
  const Case cases[] = {
      {"high last chords", {{64, 0, q, 0}, {65, 240, q, 0}, {96, 480, q, 0}, {98, 720, q, 0}},
       {false}, 1400, 140, true},
      {"high last chords, tied on", {{64, 0, q, 0}, {65, 240, q, 0}, {96, 480, q, 0}, {98, 720, q, 1}},
       {true}, 1400, 140, true},
      {"high chords, then loco", {{96, 0, q, 0}, {98, 240, q, 0}, {64, 480, q, 0}, {65, 720, q, 0}},
       {false}, 1400, 140, true},
      {"a tied high note while the lower staff goes on",
       {{64, 0, q, 0}, {96, 240, q, 1}, {48, 480, q, 0}, {50, 720, q, 0}}, {true}, 1400, 140, true},
      {"a high note, then the lower staff alone",
       {{64, 0, q, 0}, {96, 240, q, 0}, {48, 480, q, 0}, {50, 720, q, 0}}, {false}, 1400, 140, true},
      {"low last chords in a bar of the import tool",
       {{48, 0, q, 0}, {45, 240, q, 0}, {31, 480, q, 0}, {31, 720, q, 0}}, {false}, 224, 96, false},
      {"a low note tied on in a bar of the import tool",
       {{48, 0, q, 0}, {45, 240, q, 0}, {43, 480, q, 0}, {31, 720, q, 1}}, {true}, 224, 96, false},
      {"a low note tied on, wide", {{48, 0, q, 0}, {45, 240, q, 0}, {43, 480, q, 0}, {31, 720, q, 1}},
       {true}, 1400, 140, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewRow(c.width, c.height);
    for (size_t i = 0; i < c.notes.size(); ++i) {
      const Note& n = c.notes[i];
      ASSERT_TRUE(picture->AddNote(0, n.pitch, n.start, NoteColour(static_cast<int>(i)), n.type, n.tie));
    }
    const std::vector<StaffOctaveMark>& marks = picture->OctaveMarks(0);
    ASSERT_EQ(marks.size(), c.open.size());
    plat::Dc* dc = picture->Surface(0);
    for (size_t k = 0; k < marks.size(); ++k) {
      const StaffOctaveMark& m = marks[k];
      SCOPED_TRACE(m.text + " at " + Describe(m.box) + ", its line " + Describe(m.line));
      EXPECT_EQ(score_test::RunsToRowEnd(*picture, 0, m), c.open[k]);
      if (c.open[k]) {
        // No hook, and the line drawn on to its last pixel, two before the row's end.
        EXPECT_TRUE(m.hook.IsEmpty());
        EXPECT_EQ(m.line.right, c.width - 2);
        EXPECT_TRUE(IsMarkInk(dc->GetPixel(c.width - 3, m.line.top) & 0xFFFFFF));
        for (int y = m.line.top - 3; y <= m.line.top + 3; ++y) {
          if (y != m.line.top) {
            EXPECT_FALSE(IsMarkInk(dc->GetPixel(c.width - 3, y) & 0xFFFFFF)) << y;
          }
        }
      } else {
        EXPECT_EQ(m.hook.Width(), 1);
        EXPECT_LT(m.hook.left, c.width - 4);
      }
    }
    CheckAgainstTheList(std::string("runs on: ") + c.name, ReadableAndClear(c.room));
  }
}

// A mark ending at a chord whose second stands right of its stem, the next mark of its band
// beginning at the next chord with no room between that second and it for the hook and the gap
// before the next text: the hook ends at that chord right of its column, over the second, so
// that both marks keep clear of each other, and every head reads right, by its staff's marks
// (no head takes a sign of its own for want of that room). In a bar of the import tool: above,
// a bar of sixteenth chords of a real file (planetblupi's music000, bar 74 of the seventh channel
// the import tool lists); below, sixteenths with a second low in the bass before a lower note.
TEST_F(RowFixture, AMarkEndingAtASecondBesideItsStemLeavesTheNextMarkRoom) {
  struct Note {
    int pitch, start, type;
  };
  struct Case {
    const char* name;
    std::vector<Note> notes;
    std::vector<std::string> marks;
    size_t ending;     // the mark that ends at the second
    int second, next;  // the second's note, and a note of the next chord
    size_t signs;      // heads with signs of their own
  };
  const int c = kNoteContinuation, s = kNoteSixteenth;
  const Case cases[] = {
      {"above, a real bar",
       {{72, 2, s},    {79, 2, c},    {84, 62, s},   {98, 62, c},   {84, 122, s},  {86, 122, c},
        {79, 182, s},  {88, 182, c},  {72, 242, s},  {91, 242, c},  {96, 242, c},  {79, 302, s},
        {98, 302, c},  {84, 362, s},  {100, 362, c}, {86, 422, s},  {88, 422, c},  {103, 422, c},
        {91, 482, s},  {108, 482, c}, {96, 542, s},  {108, 542, c}, {110, 542, c}, {112, 542, c},
        {98, 602, s},  {100, 662, s}, {115, 662, c}, {103, 722, s}, {112, 722, c}, {110, 782, s},
        {84, 842, s},  {91, 842, c},  {96, 902, s}},
       {"8va", "15ma", "22ma"}, 1, 16, 18, 14},
      {"below",
       {{64, 0, s},   {60, 60, s},  {62, 120, s}, {64, 180, s}, {33, 240, s}, {35, 240, c},
        {21, 300, s}, {62, 360, s}, {60, 420, s}, {62, 480, s}, {64, 540, s}, {65, 600, s},
        {60, 660, s}, {62, 720, s}, {64, 780, s}, {65, 840, s}, {60, 900, s}},
       {"8vb", "15mb"}, 0, 5, 6, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    NewRow(224, 96);
    int i = 0;
    for (const Note& n : k.notes) {
      ASSERT_TRUE(picture->AddNote(0, n.pitch, n.start, NoteColour(i++), n.type, 0));
    }
    const std::vector<StaffOctaveMark>& marks = picture->OctaveMarks(0);
    std::vector<std::string> texts;
    texts.reserve(marks.size());
    for (const StaffOctaveMark& m : marks) texts.push_back(m.text);
    ASSERT_EQ(texts, k.marks);
    EXPECT_EQ(picture->HeadSigns(0).size(), k.signs);
    // The ending mark speaks for the second (its head's left within its extent), the next mark
    // for the next chord, two white pixels at least between the hook and its text.
    Rect second, next;
    ASSERT_TRUE(picture->HeadBox(0, k.second, &second));
    ASSERT_TRUE(picture->HeadBox(0, k.next, &next));
    const StaffOctaveMark& ending = marks[k.ending];
    const StaffOctaveMark& following = marks[k.ending + 1];
    SCOPED_TRACE(ending.text + " hook at " + std::to_string(ending.hook.left) + ", " +
                 following.text + " at " + Describe(following.box));
    EXPECT_LE(second.left, ending.hook.left);
    EXPECT_LT(ending.hook.left, next.left);
    EXPECT_LE(following.box.left, next.left);
    EXPECT_GE(following.box.left - ending.hook.right, 2);
    CheckAgainstTheList(std::string("a mark ending at a second, ") + k.name,
                        ReadableAndClear(false, true));
  }
}

// Random rows of two to sixteen notes of any pitch, some rests among them, each a quarter, an
// eighth, a dotted eighth, a sixteenth, or sixteenths in beamed pairs (dense rows), with chord
// names and lyrics.
class RandomRowsTest : public RowFixture {
 protected:
  void SetUp() override {
    RowFixture::SetUp();
    saved = GneGetRandomState();
    GneSeedRandomWith(67);
  }
  void TearDown() override {
    GneSetRandomState(saved);
    RowFixture::TearDown();
  }
  RowSpec RandomRow(int width, int height, bool dense, int lowest, int highest) {
    const int kTypes[] = {kNoteQuarter, kNoteEighth, kNoteDottedEighth, kNoteSixteenth};
    RowSpec spec;
    spec.width = width;
    spec.height = height;
    const int count = dense ? 16 : GneRandomRange(2, 8);
    for (int i = 0; i < count; ++i) {
      const int pitch = GneRandomRange(0, 9) == 0 ? kStaffRest : GneRandomRange(lowest, highest);
      spec.pitches.push_back(pitch);
      if (pitch < 0) {
        spec.types.push_back(kNoteSixteenth);
      } else if (dense) {
        spec.types.push_back(i % 2 ? kNoteSixteenthPairSecond : kNoteSixteenthPairFirst);
      } else {
        spec.types.push_back(kTypes[GneRandomRange(0, 3)]);
      }
    }
    return spec;
  }
  // Draws random rows of pitches lowest .. highest until `rows` of them with `marks` marks
  // (any number above `marks` when `more`) are checked, each against the list of faults under
  // `what`.
  void CheckRandomRows(const std::string& what, int width, int height, bool dense, int rows,
                       int marks, bool more, bool room, int lowest = 0, int highest = 127) {
    int checked = 0;
    std::vector<std::string> faults;
    while (checked < rows) {
      const RowSpec spec = RandomRow(width, height, dense, lowest, highest);
      DrawRow(spec);
      const int drawn = static_cast<int>(picture->OctaveMarks(0).size());
      if (more ? drawn <= marks : drawn != marks) continue;
      ++checked;
      for (const std::string& f : ReadableAndClear(room, dense)) {
        faults.push_back("row " + Describe(spec) + ": " + f);
      }
    }
    CheckAgainstTheList(what, faults);
  }
  uint32_t saved = 0;
};

// (A mark stands in the band of a chord name's or a lyric's home, before its head: where the
// label then finds no place clear of the row's strokes beside it, it crosses one.)
TEST_F(RandomRowsTest, EveryHeadOfAWideSplitRowReadsByItsMarkAndNothingIsCovered) {
  CheckRandomRows("wide split rows", 700, 140, false, 30, 1, true, false);
}

TEST_F(RandomRowsTest, EveryHeadOfAWideRowMovedWholeReadsByItsMarkAndNothingIsCrossed) {
  CheckRandomRows("wide rows moved whole", 700, 140, false, 20, 1, false, true);
}

// Rows of pitches 48 to 95 with one mark in the window's bar cell, with chord names and lyrics:
// the mark stands in its band at or before the first head it speaks for, however the notes lie,
// covering nothing (a stem may reach into its band there, which it then crosses).
TEST_F(RandomRowsTest, AWindowCellMovedWholeHasItsMarkAtOrBeforeItsFirstHead) {
  CheckRandomRows("window cells moved whole", 224, 96, false, 60, 1, false, false, 48, 95);
}

// As narrow as a bar of the window, at 100 % (96 pixels high) and at a large display scale: the
// marks and labels may have to cross stems and staff lines, never a head, a ledger line, an
// accidental, a glyph or each other. Where a band needs a new mark at each of two or three
// sixteenths running (16 sixteenths from the whole keyboard), the band may hold no line of marks
// long enough for them at any size that reads: those marks crowd each other (rather than a note
// where they can) and say so; such rows stay few.
TEST_F(RandomRowsTest, NoMarkOrLabelOfANarrowRowCoversWhatItMayNot) {
  for (const int height : {96, 140}) {
    const std::string tall = std::to_string(height) + " high";
    CheckRandomRows("narrow rows " + tall, 215, height, false, 60, 0, true, false);
    CheckRandomRows("dense narrow rows " + tall, 224, height, true, 30, 0, true, false);
  }
}

// Chords wider than the range, as the import tool draws a channel's chords, in a bar of the
// import tool (224 x 96) and a larger row: every note of every chord reads as its pitch as a
// player reads a grand staff (the notes of the range where they are written, those above under
// the mark above the upper staff, those below under the mark below the lower staff), the heads
// of a chord in the order of their pitches and no two on one place, each mark in its band, each
// head in its tick's column. The chords come from fixed cases, from random wide chords over many
// seeds, and a chord on the first beat whose signs stand in several columns.
class WideChordsTest : public RowFixture {
 protected:
  void SetUp() override {
    RowFixture::SetUp();
    saved = GneGetRandomState();
  }
  void TearDown() override {
    GneSetRandomState(saved);
    RowFixture::TearDown();
  }
  // The chords at the quarters of a bar, in the order given (a chord's second note and those
  // after it are chord members, as the import tool queues them), drawn darkening as the window
  // draws notes, the marks in their own colour.
  void DrawChords(int width, int height, const std::vector<std::vector<int>>& chords) {
    picture.reset();
    CStaffPicture::ResetState();
    picture = std::make_unique<CLongStaffPicture>(&control, Rect{0, 0, width, height}, 40, 83,
                                                  nullptr, 960, nullptr);
    picture->SetClefVisible(0, 0);
    picture->ShowBarLines(0, 1);
    picture->Surface(0)->SetTextColor(kMarkColour);
    for (size_t c = 0; c < chords.size(); ++c) {
      for (size_t k = 0; k < chords[c].size(); ++k) {
        ASSERT_TRUE(picture->AddNote(0, chords[c][k], static_cast<int>(c) * 240, 0,
                                     k == 0 ? kNoteQuarter : kNoteContinuation, 0));
      }
    }
  }
  // What a player finds wrong with the row (empty: nothing), read in a key of `accidentals`
  // sharps (or minus that many flats).
  std::string Misread(int accidentals = 0) {
    plat::Dc* dc = picture->Surface(0);
    const auto dark = [](plat::ColorRef c) {
      c &= 0xFFFFFF;
      return c != 0x646464 && !IsMarkInk(c) && plat::GetRValue(c) < 160;
    };
    const auto heads = score_test::ReadRow(*picture, 0, score_test::SignatureOf(accidentals),
                                           [dc](int x, int y) { return dc->GetPixel(x, y); }, dark);
    std::string wrong;
    if (!score_test::MarksInTheirBands(*picture, 0, &wrong)) return wrong + " out of its band";
    const std::vector<StaffNote>& notes = picture->Notes(0);
    const int width = picture->RowWidth(0);
    // Every mark and every head's own sign stands clear: nothing under its letters, no stem or
    // beam through them.
    for (const auto* texts : {&picture->OctaveMarks(0), &picture->HeadSigns(0)}) {
      for (const StaffOctaveMark& m : *texts) {
        if (m.covered > 0) return m.text + " at " + Describe(m.box) + " covers";
      }
    }
    for (int i = 0; i < static_cast<int>(notes.size()); ++i) {
      const StaffNote& n = notes[i];
      if (!score_test::ReadsAsItsPitch(*picture, 0, n, score_test::HeadsAt(heads, n.start))) {
        return std::to_string(n.pitch) + " at " + std::to_string(n.start) + " read as " +
               ::testing::PrintToString(score_test::WrittenAt(heads, n.start));
      }
      Rect box;
      if (!picture->HeadBox(0, i, &box)) return std::to_string(n.pitch) + " has no head";
      // Its chord in its tick's column (an eighth of the bar), by the middle of its heads; the
      // head in the chord's column or a space right of it (a second beside its neighbour).
      const double space = picture->Spacing(0);
      const int chord = score_test::HeadLeft(*picture, 0, n.start);
      const int middle = chord + static_cast<int>(space / 2);
      const int column = width * n.start / 960;
      if (middle < column || middle >= column + width / 8) {
        return std::to_string(n.pitch) + " out of its column at " + Describe(box);
      }
      if (box.left != chord && box.left != chord + static_cast<int>(space)) {
        return std::to_string(n.pitch) + " off its chord at " + Describe(box);
      }
      // No two heads on one place: heads a second apart or less stand side by side.
      for (int j = 0; j < i; ++j) {
        Rect other;
        if (notes[j].start == n.start && notes[j].pitch != n.pitch &&
            picture->HeadBox(0, j, &other) && std::abs(other.top - box.top) < space * 3 / 4 &&
            other.left == box.left) {
          return std::to_string(n.pitch) + " on the place of " + std::to_string(notes[j].pitch);
        }
      }
    }
    return "";
  }
  uint32_t saved = 0;
};

TEST_F(WideChordsTest, EveryNoteOfAChordWiderThanTheRangeReadsAsItsPitch) {
  const std::vector<std::vector<std::vector<int>>> rows = {
      {{36, 60, 88}, {38, 62, 86}, {40, 64, 91}},
      // In the order a file may give them, the highest first.
      {{88, 60, 36}, {86, 38, 62}, {91, 64, 40}, {64, 65, 100}},
      // Notes of the range in the way of the moved ones, a second among them, a note twice.
      {{77, 86, 88}, {30, 45, 50, 52}, {60, 62, 98}, {72, 72, 96}},
      // Lines: a mark of each band ends before a note as it is written.
      {{100}, {72}, {20}, {48}},
  };
  for (const int height : {96, 140}) {
    for (const auto& chords : rows) {
      SCOPED_TRACE(std::to_string(height) + ": " + ::testing::PrintToString(chords));
      DrawChords(224 * height / 96, height, chords);
      EXPECT_EQ(Misread(), "");
    }
  }
}

TEST_F(WideChordsTest, RandomWideChordsReadAsTheirPitches) {
  for (int seed = 1; seed <= 40; ++seed) {
    GneSeedRandomWith(static_cast<uint32_t>(seed));
    std::vector<std::vector<int>> chords(4);
    for (auto& chord : chords) {
      // A note below the range or none, one or two in it, a note above it or none (within a
      // seventh below it and an octave above it, as a piano's or a bass's wide chords lie), each
      // once, in any order.
      const int below = GneRandomRange(0, 1), in = GneRandomRange(1, 2), above = GneRandomRange(0, 1);
      for (int k = 0; k < below; ++k) chord.push_back(GneRandomRange(33, 39));
      for (int k = 0; k < in; ++k) chord.push_back(GneRandomRange(40, 83));
      for (int k = 0; k < above; ++k) chord.push_back(GneRandomRange(84, 95));
      std::sort(chord.begin(), chord.end());
      chord.erase(std::unique(chord.begin(), chord.end()), chord.end());
      for (size_t k = chord.size(); k > 1; --k) {
        std::swap(chord[k - 1], chord[static_cast<size_t>(GneRandomRange(0, static_cast<int>(k) - 1))]);
      }
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + ::testing::PrintToString(chords));
    DrawChords(224, 96, chords);
    EXPECT_EQ(Misread(), "");
    if (HasFailure()) break;
  }
}

// A chord on the first beat whose signs stand in two columns: its heads stay in the first
// eighth's column, and so does every head after it, in the window's bar and larger.
TEST_F(WideChordsTest, AFirstBeatChordWithSignsInTwoColumnsKeepsEveryHeadInItsColumn) {
  for (const int height : {96, 140}) {
    for (const auto& first : std::vector<std::vector<int>>{{61, 63, 66}, {61, 63, 64}, {61, 63, 94}}) {
      SCOPED_TRACE(std::to_string(height) + ": " + ::testing::PrintToString(first));
      DrawChords(224 * height / 96, height, {first, {60}, {62, 63}, {96, 30}});
      EXPECT_EQ(Misread(), "");
    }
  }
}

// Three columns of signs (naturals, sharps, a chord of four) leave the first eighth's column
// too little room for them at their usual distance: the columns close up as far as their signs'
// ink allows, so that every sign stands whole on the row, clear of the bar line at its left,
// and reads; the heads stay in their columns all the same.
TEST_F(WideChordsTest, AFirstBeatChordWithSignsInThreeColumnsKeepsItsHeadsInTheFirstColumn) {
  struct Case {
    const char* key;
    int accidentals;
    std::vector<int> chord;
  };
  const Case cases[] = {{"B", 5, {65, 67, 69}},  // F, G and A naturals
                        {"C", 0, {66, 68, 70}},  // F#, G#, A#
                        {"C", 0, {68, 70, 71}},
                        {"F", -1, {61, 63, 64, 66}}};
  for (const Case& c : cases) {
    for (const int height : {96, 140}) {
      SCOPED_TRACE(std::to_string(height) + " " + c.key + ": " + ::testing::PrintToString(c.chord));
      const int width = 224 * height / 96;
      DrawChords(width, height, {c.chord, {60}, {62}, {64}});
      CCantrelCommon::SetRowKey(picture.get(), 0, KeyIndexFromName(c.key));
      EXPECT_EQ(Misread(c.accidentals), "");
      // Nothing of a sign in the pixel next to the bar line.
      plat::Dc* dc = picture->Surface(0);
      int inked = -1;
      for (int y = 0; y < height && inked < 0; ++y) {
        const plat::ColorRef p = dc->GetPixel(1, y) & 0xFFFFFF;
        if (p != 0xFFFFFF && p != 0x646464) inked = y;
      }
      EXPECT_EQ(inked, -1) << "ink by the bar line";
      const std::vector<StaffNote>& notes = picture->Notes(0);
      for (int i = 0; i < static_cast<int>(notes.size()); ++i) {
        Rect box;
        ASSERT_TRUE(picture->HeadBox(0, i, &box));
        const int column = width * notes[i].start / 960;
        const int middle = score_test::HeadLeft(*picture, 0, notes[i].start) +
                           static_cast<int>(picture->Spacing(0) / 2);
        EXPECT_GE(middle, column) << notes[i].pitch;
        EXPECT_LT(middle, column + width / 8) << notes[i].pitch;
        const int chord = score_test::HeadLeft(*picture, 0, notes[i].start);
        EXPECT_TRUE(box.left == chord || box.left == chord + static_cast<int>(picture->Spacing(0)))
            << notes[i].pitch;
      }
    }
  }
}

}  // namespace

