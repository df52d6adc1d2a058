// Every note of a score row reads as its pitch in every key: a player takes a head by its line or
// space, then by its own sign, else by the sign shown before it in the bar at that line or space,
// else by the key signature, and by the octave mark over it (a head at the row's top stands an
// octave lower under "8va"). The rows are read from their pixels, the signs told apart by their
// ink against the skin's glyph masks.
#include "draw/main_dialog_helper.h"
#include "draw/staff_layout.h"
#include "draw/staff_picture.h"
#include "tests/draw/score/golden.h"
#include "tests/draw/score/head_reading.h"
#include "util/music_names.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using score_test::Sign;

bool Dark(plat::ColorRef c) { return c != 0x646464 && plat::GetRValue(c) < 160; }

class SpellingTest : public ::testing::Test {
 protected:
  void SetUp() override { CStaffPicture::ResetState(); }
  void TearDown() override {
    picture.reset();
    CStaffPicture::ResetState();
  }
  // A bar cell of the window's page (no clef, edge lines) over the window's range, in `key`.
  void MakeBar(int key, const Rect& rect = Rect{0, 0, 215, 96}, int low = 40, int high = 83) {
    picture = std::make_unique<CLongStaffPicture>(&control, rect, low, high, nullptr, 960,
                                                  nullptr);
    picture->SetClefVisible(0, 0);
    picture->ShowBarLines(0, 1);
    SetKey(key);
  }
  void SetKey(int key) {
    keyIndex = key;
    CCantrelCommon::SetRowKey(picture.get(), 0, key);
  }
  // The bar's notes: each entry one tick's notes (a chord when more than one), a quarter each.
  void Fill(const std::vector<std::vector<int>>& ticks) {
    picture->ClearRow(0);
    for (size_t t = 0; t < ticks.size(); ++t) {
      for (int pitch : ticks[t]) {
        picture->AddNote(0, pitch, static_cast<int>(t) * 240, 0, kNoteQuarter, 0);
      }
    }
  }
  // What a player reads at each tick of the bar, the heads of a chord lowest first.
  std::vector<std::vector<int>> Read() {
    plat::Dc* dc = picture->Surface(0);
    const auto read = score_test::ReadRow(
        *picture, 0, score_test::SignatureOf(KeySignatureTable[keyIndex].accidentals),
        [dc](int x, int y) { return dc->GetPixel(x, y); }, Dark);
    std::vector<std::vector<int>> pitches;
    for (const auto& tick : read) {
      pitches.push_back(score_test::SoundsAt(*picture, 0, read, tick.first));
    }
    return pitches;
  }
  static std::vector<std::vector<int>> Sorted(std::vector<std::vector<int>> ticks) {
    for (auto& t : ticks) std::sort(t.begin(), t.end());
    return ticks;
  }
  static std::string Text(const std::vector<std::vector<int>>& ticks) {
    std::ostringstream out;
    for (const auto& t : ticks) {
      out << (t.size() > 1 ? "[" : "");
      for (size_t k = 0; k < t.size(); ++k) out << (k ? " " : "") << t[k];
      out << (t.size() > 1 ? "] " : " ");
    }
    return out.str();
  }
  QWidget parent;
  COffScreenControl control{&parent};
  std::unique_ptr<CLongStaffPicture> picture;
  int keyIndex = 0;
};

// Every key of the key table, every note of the window's range: alone in its bar, and after a
// neighbour a semitone below or above it (whose sign may stand at the same line or space).
TEST_F(SpellingTest, EveryNoteOfTheRangeReadsAsItsPitchInEveryKey) {
  for (int key = 0; key < kKeySignatureCount; ++key) {
    MakeBar(key);
    std::vector<std::string> wrong;
    for (int pitch = 40; pitch <= 83; ++pitch) {
      std::vector<std::vector<std::vector<int>>> bars = {{{pitch}}};
      if (pitch > 40) bars.push_back({{pitch - 1}, {pitch}});
      if (pitch < 83) bars.push_back({{pitch + 1}, {pitch}});
      for (const auto& bar : bars) {
        Fill(bar);
        const auto read = Read();
        if (read != bar) wrong.push_back(Text(bar) + "read as " + Text(read));
      }
    }
    std::string list;
    for (size_t k = 0; k < wrong.size() && k < 12; ++k) list += "\n  " + wrong[k];
    EXPECT_TRUE(wrong.empty()) << KeySignatureTable[key].name << ": " << wrong.size()
                               << " bars read wrong" << list;
  }
}

// Bars across octaves and chords with a second: what a sign says holds for its own line or
// space only, and two heads of a chord never leave a player guessing.
TEST_F(SpellingTest, BarsAcrossOctavesAndChordsWithASecondReadAsWritten) {
  struct Case {
    const char* what;
    const char* key;
    std::vector<std::vector<int>> ticks;
  };
  const Case cases[] = {
      {"F sharp in two octaves", "C", {{66}, {78}, {66}, {78}}},
      {"B flat in two octaves", "C", {{58}, {70}, {58}, {70}}},
      {"F sharp, then F in another octave, then F sharp", "C", {{66}, {77}, {65}, {78}}},
      {"naturals across octaves in C sharp", "C#", {{64}, {76}, {65}, {77}}},
      {"E, B and C naturals in C sharp", "C#", {{64}, {71}, {72}, {60}}},
      {"C flat, then C, then C flat an octave up", "Gb", {{71}, {72}, {83}, {71}}},
      {"F flat in C flat major, and E", "Cb", {{64}, {76}, {40}, {52}}},
      {"the leading tone of E flat minor in two octaves", "Ebm", {{62}, {74}, {62}, {75}}},
      {"E and F sharp together", "C", {{64, 66}, {65}, {64, 66}, {66}}},
      {"C and C sharp together", "C", {{60, 61}, {60}, {61}, {60, 62}}},
      {"C sharp and D together", "D", {{61, 62}, {60}, {61}, {60, 62}}},
      {"C flat and C together", "Gb", {{71, 72}, {71}, {72}, {71, 74}}},
      {"E sharp and F sharp together", "C#", {{65, 66}, {64}, {65, 66}, {77}}},
      {"F flat and F together", "Cb", {{76, 77}, {76}, {77}, {64, 65}}},
      {"a chord after a sign at one of its lines", "C", {{66}, {65, 67}, {66, 69}, {67}}},
      {"a note sounding twice in a chord", "C", {{66, 66}, {67, 67}, {66}, {61, 61, 65}}},
      {"A sharp minor's seconds", "A#m", {{69, 70}, {72, 73}, {81, 82}, {45, 46}}},
      {"A flat minor's seconds", "Abm", {{67, 68}, {70, 71}, {79, 80}, {43, 44}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBar(KeyIndexFromName(c.key), Rect{0, 0, 420, 126});
    Fill(c.ticks);
    EXPECT_EQ(Text(Read()), Text(Sorted(c.ticks)));
  }
}

// A sign a reader does not need (the letter shown otherwise in another octave of the bar before)
// shows as a courtesy where the bar has room for every sign clear, and is left out where it has
// not, so that the signs a reader needs keep clear of the ink before them: sixteenths in C, a
// flat and then the natural of its letter an octave up in turn, in a wide bar and in the
// window's. Every note reads as its pitch in both.
TEST_F(SpellingTest, CourtesySignsShowOnlyWhereTheBarHasRoom) {
  struct Case {
    int width;
    Sign courtesy;
  };
  const int pitches[] = {46, 59, 49, 62, 51, 64, 54, 67, 56, 69, 58, 71, 61, 74, 63, 76};
  for (const Case& c : {Case{700, Sign::kNatural}, Case{160, Sign::kNone}}) {
    SCOPED_TRACE(c.width);
    MakeBar(KeyIndexFromName("C"), Rect{0, 0, c.width, 96});
    std::vector<std::vector<int>> ticks;
    for (int k = 0; k < 16; ++k) {
      ASSERT_TRUE(picture->AddNote(0, pitches[k], 60 * k, 0,
                                   k % 2 == 0 ? kNoteSixteenthPairFirst : kNoteSixteenthPairSecond, 0));
      ticks.push_back({pitches[k]});
    }
    EXPECT_EQ(Text(Read()), Text(ticks));
    plat::Dc* dc = picture->Surface(0);
    const auto read = score_test::ReadRow(*picture, 0, score_test::SignatureOf(0),
                                          [dc](int x, int y) { return dc->GetPixel(x, y); }, Dark);
    for (int k = 0; k < 16; ++k) {
      ASSERT_EQ(read.at(60 * k).size(), 1u);
      EXPECT_EQ(read.at(60 * k)[0].sign, k % 2 == 0 ? Sign::kFlat : c.courtesy) << k;
    }
  }
}

// A chord on a bar's first beat whose signs stand in several columns keeps them whole on the
// row: as much of their ink shows before its heads as before the same chord later in the bar.
TEST_F(SpellingTest, SignsOfAChordOnTheFirstBeatShowWhole) {
  struct Case {
    const char* key;
    std::vector<int> chord;
  };
  const Case cases[] = {{"Gb", {71, 72}}, {"C", {63, 66}}, {"C", {61, 63, 66}}, {"C#", {64, 65}},
                        {"D", {60, 65, 67}}};
  auto signInk = [&](int tick) {
    plat::Dc* dc = picture->Surface(0);
    const int x = score_test::HeadLeft(*picture, 0, tick);
    int ink = 0;
    for (int y = 0; y < picture->RowHeight(0); ++y) {
      for (int xx = std::max(x - 40, 1); xx < x - 1; ++xx) ink += Dark(dc->GetPixel(xx, y)) ? 1 : 0;
    }
    return ink;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + Text({c.chord}));
    MakeBar(KeyIndexFromName(c.key));
    Fill({c.chord});
    const int first = signInk(0);
    EXPECT_EQ(Text(Read()), Text({c.chord}));
    Fill({{}, {}, c.chord});
    EXPECT_GT(first, 0);
    EXPECT_EQ(first, signInk(480));
  }
}

// The key's own letters: a note the signature gives stands plain on the signature's letter (C
// flat on C's place in G flat major and E flat minor, E sharp and B sharp on E's and B's in C
// sharp major), not on its neighbour's place with a natural, which sounds the same but is not
// the key's note.
TEST_F(SpellingTest, ANoteTheSignatureGivesStandsPlainOnTheKeysLetter) {
  struct Case {
    const char* key;
    int pitch;
    int place;  // the white key of its line or space
  };
  const Case cases[] = {{"Gb", 71, 72}, {"Gb", 59, 60}, {"Ebm", 71, 72},
                        {"C#", 65, 64}, {"C#", 72, 71}, {"Cb", 64, 65}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.pitch));
    MakeBar(KeyIndexFromName(c.key));
    Fill({{c.pitch}});
    plat::Dc* dc = picture->Surface(0);
    const auto read = score_test::ReadRow(
        *picture, 0, score_test::SignatureOf(KeySignatureTable[keyIndex].accidentals),
        [dc](int x, int y) { return dc->GetPixel(x, y); }, Dark);
    const std::vector<score_test::HeadRead> heads = score_test::HeadsAt(read, 0);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].at, c.place);
    EXPECT_EQ(heads[0].sign, score_test::Sign::kNone);
    EXPECT_EQ(heads[0].written, c.pitch);
  }
}

// Chord heads a second apart stand side by side on their two places, in whatever order the
// chord's notes come (a file may give the highest first), a space apart, neither on the other.
TEST_F(SpellingTest, ChordHeadsASecondApartStandSideBySide) {
  const std::vector<std::vector<int>> chords = {{64, 65}, {65, 64}, {72, 71, 67}, {60, 62, 64},
                                                {64, 62, 60}, {76, 67, 77}};
  for (const auto& chord : chords) {
    SCOPED_TRACE(::testing::PrintToString(chord));
    MakeBar(KeyIndexFromName("C"));
    Fill({chord});
    std::vector<Rect> boxes(chord.size());
    for (size_t k = 0; k < chord.size(); ++k) ASSERT_TRUE(picture->HeadBox(0, static_cast<int>(k), &boxes[k]));
    for (size_t k = 0; k < chord.size(); ++k) {
      for (size_t j = 0; j < k; ++j) {
        const bool second = std::abs(chord[k] - chord[j]) <= 2;
        if (second) {
          EXPECT_EQ(std::abs(boxes[k].left - boxes[j].left), static_cast<int>(picture->Spacing(0)))
              << chord[k] << " beside " << chord[j];
        }
      }
    }
    EXPECT_EQ(Text(Read()), Text(Sorted({chord})));
  }
}

// Bars whose notes leave the range: each head is read at its drawn line or space (with the
// signs shown there), then moved by the mark over it.
TEST_F(SpellingTest, MovedBarsReadByTheirMarkAfterTheSignsAtTheirDrawnPlace) {
  struct Case {
    const char* what;
    const char* key;
    std::vector<int> pitches;
  };
  const Case cases[] = {
      {"F sharps above the staff, moved down", "C", {90, 102, 89, 101}},
      {"a loco F sharp, then an F two octaves up drawn on its line", "G", {66, 60, 101, 66}},
      {"C flat far above the staff", "Gb", {95, 96, 107, 95}},
      {"far below the staff", "C#", {17, 29, 16, 28}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeBar(KeyIndexFromName(c.key), Rect{0, 0, 700, 140});
    std::vector<std::vector<int>> ticks;
    for (int p : c.pitches) ticks.push_back({p});
    Fill(ticks);
    plat::Dc* dc = picture->Surface(0);
    const auto read = score_test::ReadRow(
        *picture, 0, score_test::SignatureOf(KeySignatureTable[keyIndex].accidentals),
        [dc](int x, int y) { return dc->GetPixel(x, y); }, Dark);
    for (const StaffNote& n : picture->Notes(0)) {
      EXPECT_TRUE(score_test::ReadsAsItsPitch(*picture, 0, n, score_test::HeadsAt(read, n.start)))
          << n.pitch << " read at " << Text({score_test::WrittenAt(read, n.start)});
    }
    EXPECT_TRUE(score_test::MarksInTheirBands(*picture, 0));
  }
}

// A header row shows each of the fifteen signatures with its sharps or flats on the lines and
// spaces a player expects, in both staves, also where the row's range stops short of them.
TEST_F(SpellingTest, EverySignatureStandsWhereThePlayerExpectsItInBothStaves) {
  static const int kSharps[7] = {77, 72, 79, 74, 69, 76, 71};  // F C G D A E B
  static const int kFlats[7] = {71, 76, 69, 74, 67, 72, 65};   // B E A D G C F
  struct Range {
    int low, high;
    Rect rect;
  };
  // The window's headers and the import tool's, over the default range and over the widest
  // ranges the settings allow whose bass staff keeps its lowest line.
  const Range ranges[] = {{40, 83, Rect{0, 0, 80, 96}},
                          {42, 90, Rect{0, 0, 80, 96}},
                          {43, 95, Rect{0, 0, 96, 96}}};
  for (const Range& range : ranges) {
    for (int key = 0; key < 15; ++key) {  // the major keys hold every signature once
      const int count = KeySignatureTable[key].accidentals;
      SCOPED_TRACE(std::string(KeySignatureTable[key].name) + " in " +
                   std::to_string(range.low) + ".." + std::to_string(range.high) + ", " +
                   std::to_string(range.rect.bottom) + " high");
      // The signature's ink: the header with it, less the same header without it.
      auto render = [&](int k) {
        CStaffPicture::ResetState();
        picture = std::make_unique<CLongStaffPicture>(&control, range.rect, range.low,
                                                      range.high, nullptr, 240, nullptr);
        CCantrelCommon::SetRowKey(picture.get(), 0, k);
        picture->ShowKeySignature(0, 1);
        return draw_test::ToImage(*picture->Surface(0));
      };
      const QImage plain = render(0), keyed = render(key);
      score_test::InkGrid grid(
          keyed.width(), keyed.height(),
          [&](int x, int y) {
            return plat::Rgb(keyed.pixel(x, y) == plain.pixel(x, y) ? 255 : qRed(keyed.pixel(x, y)),
                             0, 0);
          },
          [](plat::ColorRef c) { return plat::GetRValue(c) < 160; });
      const double s = picture->Spacing(0);
      const int size = score_test::SignSize(s);
      // The signs one by one, best fitting first, each at the line or space it stands level
      // with.
      struct Seen {
        int left;
        Sign sign;
        int at;
      };
      std::vector<Seen> seen;
      std::vector<score_test::FoundSign> found;
      for (int k = 0; k < 16; ++k) {
        const score_test::FoundSign f = score_test::FindSign(
            grid, s, -size, grid.width, -size, grid.height, grid.width,
            score_test::LedgerRows(*picture, 0), {Sign::kSharp, Sign::kFlat}, found);
        if (f.sign == Sign::kNone) break;
        int at = -1;
        double distance = s / 2;
        for (int white = 0; white < 128; ++white) {
          const double top =
              score_test::SignTopFor(score_test::PlaceMiddleBeyond(*picture, 0, white), s);
          if (score_test::IsWhiteKey(white) && std::abs(f.top - top) < distance) {
            distance = std::abs(f.top - top);
            at = white;
          }
        }
        seen.push_back({f.left, f.sign, at});
        found.push_back(f);
      }
      std::stable_sort(seen.begin(), seen.end(),
                       [](const Seen& a, const Seen& b) { return a.left < b.left; });
      std::vector<int> treble, bass, expectTreble, expectBass;
      for (const Seen& v : seen) {
        EXPECT_EQ(v.sign, count > 0 ? Sign::kSharp : Sign::kFlat);
        (v.at >= 60 ? treble : bass).push_back(v.at);
      }
      for (int i = 0; i < std::abs(count); ++i) {
        expectTreble.push_back(count > 0 ? kSharps[i] : kFlats[i]);
        expectBass.push_back(expectTreble.back() - 24);
      }
      EXPECT_EQ(treble, expectTreble);
      EXPECT_EQ(bass, expectBass);
    }
  }
}

// A header row's time signature stands after its key signature, clear of its last sign, and on
// the row, for every signature and metre, in the headers of the window's rows (96 and 120
// pixels high, as narrow as each other) and of the import tool. The signs and the figures are
// told apart by the kinds of ink the row records for them (checked against its painting in
// octave_marks_test); the signs stand on the row whole.
TEST_F(SpellingTest, TheTimeSignatureStandsClearOfEveryKeySignature) {
  const Rect headers[] = {Rect{0, 0, 80, 96}, Rect{0, 0, 80, 120}, Rect{0, 0, 96, 96}};
  for (const Rect& rect : headers) {
    for (int key = 0; key < 15; ++key) {
      for (int beats : {2, 3, 4, 6}) {
        SCOPED_TRACE(std::string(KeySignatureTable[key].name) + " in " +
                     std::to_string(beats) + "/4, " + std::to_string(rect.right) + " x " +
                     std::to_string(rect.bottom));
        auto record = [&](int k, int numerator) {
          CStaffPicture::ResetState();
          picture = std::make_unique<CLongStaffPicture>(&control, rect, 40, 83, nullptr, 240,
                                                        nullptr);
          CCantrelCommon::SetRowKey(picture.get(), 0, k);
          picture->ShowKeySignature(0, 1);
          picture->SetTimeSignature(0, numerator);
          return picture->RecordInk(0);
        };
        const staff_layout::InkMap clefs = record(0, 0), both = record(key, beats);
        int signLeft = rect.right, signRight = -1, figureLeft = rect.right, figureRight = -1;
        for (int y = 0; y < both.Height(); ++y) {
          for (int x = 0; x < both.Width(); ++x) {
            if (both.At(x, y) & staff_layout::kAccidentalInk) {
              signLeft = std::min(signLeft, x);
              signRight = std::max(signRight, x);
            }
            if ((both.At(x, y) & staff_layout::kGlyphInk) &&
                !(clefs.At(x, y) & staff_layout::kGlyphInk)) {
              figureLeft = std::min(figureLeft, x);
              figureRight = std::max(figureRight, x);
            }
          }
        }
        ASSERT_GE(figureRight, 0) << "no figures drawn";
        EXPECT_GT(figureLeft, signRight + 1) << "the figures stand on the signature";
        EXPECT_LT(figureRight, rect.right - 1) << "the figures run off the row";
        if (signRight >= 0) {
          EXPECT_GE(signLeft, 0);
          EXPECT_LT(signRight, rect.right - 1) << "the signature runs off the row";
        }
      }
    }
  }
}

// A drum hit is no pitch: a key's signature puts no sign before it, whatever line or space its
// instrument stands at.
TEST_F(SpellingTest, DrumHitsShowNoSignsInAnyKey) {
  auto render = [&](int key, int first) {
    CStaffPicture::ResetState();
    auto drums = std::make_unique<CRhythmStaffPicture>(&control, Rect{0, 0, 420, 126}, 40, 83,
                                                       nullptr, 960, 240, nullptr);
    drums->SetClefVisible(0, 0);
    CCantrelCommon::SetRowKey(drums.get(), 0, key);
    for (int k = 0; k < 8; ++k) drums->QueueDrumEvent(0, first + k, k * 120, 0);
    drums->FlushRow(0);
    const QImage image = draw_test::ToImage(*drums->Surface(0));
    drums.reset();
    return image;
  };
  for (int first = 35; first <= 81; first += 8) {
    const QImage plain = render(0, first);
    for (const char* key : {"F#", "C#", "Gb", "Cb", "D#m", "Abm"}) {
      EXPECT_EQ(draw_test::CountDifferent(plain, render(KeyIndexFromName(key), first), 0), 0)
          << "drum keys " << first << " to " << first + 7 << " in " << key;
    }
  }
}

// The rows of a key spell with its signature's side: sharps for a sharp signature, flats for a
// flat one; the keys without a signature as before (C with flats, A minor with sharps).
TEST_F(SpellingTest, RowsOfAKeySpellWithItsSignaturesSide) {
  MakeBar(0);
  for (int key = 0; key < kKeySignatureCount; ++key) {
    SetKey(key);
    const int count = KeySignatureTable[key].accidentals;
    const int expected = count > 0 ? 2 : count < 0 ? 1 : KeySignatureTable[key].mode == 1 ? 2 : 1;
    EXPECT_EQ(picture->Spelling(0), expected) << KeySignatureTable[key].name;
  }
}

// A sharp, a flat and a natural read as such at every row size the program makes (the window's
// rows of 96 and 120 pixels over the default range and over the widest one, the import tool's
// and the print's and image's, which copy them), and larger: each read from its own strokes and
// hollow. A blot where the sign stands reads as no sign: the reader goes by the strokes, not by
// the outline.
TEST_F(SpellingTest, SignsReadByTheirStrokesAtEveryRowSizeAndABlotDoesNot) {
  struct Size {
    Rect rect;
    int low, high;
  };
  const Size sizes[] = {{Rect{0, 0, 215, 96}, 40, 83},  {Rect{0, 0, 240, 120}, 40, 83},
                        {Rect{0, 0, 215, 96}, 43, 95},  {Rect{0, 0, 240, 120}, 42, 90},
                        {Rect{0, 0, 420, 126}, 40, 83}, {Rect{0, 0, 420, 140}, 40, 83},
                        {Rect{0, 0, 640, 224}, 40, 83}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.rect.bottom) + " high over " + std::to_string(size.low) +
                 ".." + std::to_string(size.high));
    MakeBar(KeyIndexFromName("C"), size.rect, size.low, size.high);
    // F sharp, B flat (the row spells with flats), F natural after it, a ledger-line C sharp.
    picture->SetSpelling(0, 1);
    const std::vector<std::vector<int>> bar = {{66}, {70}, {65}, {61}};
    Fill(bar);
    EXPECT_EQ(Text(Read()), Text(bar));
    // The first sign's box inked solid.
    const int x = score_test::HeadLeft(*picture, 0, 0);
    StaffPosition pos;
    ASSERT_TRUE(picture->Position(0, 67, 1, &pos));
    const double s = picture->Spacing(0);
    const int left = x - static_cast<int>(1.2 * s), top = pos.top - static_cast<int>(s / 3);
    const int side = static_cast<int>(1.25 * s);
    plat::Dc* dc = picture->Surface(0);
    dc->FillSolidRect(Rect{left - 1, top - 1, std::min(left + side + 1, x - 1), top + side + 1}, 0);
    EXPECT_EQ(Text({Read().front()}), Text({{67}})) << "a blot read as a sign";
  }
}

// The score image smooths its rows' strokes (grey at the inside corners of their steps); the
// hollows of the small signs stay open, so that they read there as on the window.
TEST_F(SpellingTest, SignsStillReadInTheSmoothedRowsOfTheImage) {
  for (const Rect rect : {Rect{0, 0, 215, 96}, Rect{0, 0, 240, 120}}) {
    SCOPED_TRACE(std::to_string(rect.bottom) + " high");
    MakeBar(KeyIndexFromName("C"), rect);
    picture->SetSpelling(0, 1);
    const std::vector<std::vector<int>> bar = {{66}, {70}, {65}, {61}};
    Fill(bar);
    picture->AddNote(0, 72, 120, 0, kNoteHalf, 0);  // an open head
    const QImage before = draw_test::ToImage(*picture->Surface(0));
    picture->SmoothRow(0, plat::Rgb(127, 127, 127));
    const QImage after = draw_test::ToImage(*picture->Surface(0));
    // The white the ink closes in all round (a hollow no larger than a sign) stays white.
    const int w = before.width(), h = before.height();
    const int largest = static_cast<int>(1.25 * picture->Spacing(0));
    std::vector<int> seen(static_cast<size_t>(w) * h, 0);
    auto white = [&](int x, int y) { return (before.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF; };
    int hollows = 0, filled = 0;
    for (int y0 = 0; y0 < h; ++y0) {
      for (int x0 = 0; x0 < w; ++x0) {
        if (seen[static_cast<size_t>(y0) * w + x0] || !white(x0, y0)) continue;
        std::vector<QPoint> todo{QPoint(x0, y0)}, area;
        seen[static_cast<size_t>(y0) * w + x0] = 1;
        QRect bounds(x0, y0, 1, 1);
        bool open = false;
        while (!todo.empty()) {
          const QPoint p = todo.back();
          todo.pop_back();
          area.push_back(p);
          bounds = bounds.united(QRect(p, QSize(1, 1)));
          open = open || p.x() == 0 || p.y() == 0 || p.x() == w - 1 || p.y() == h - 1;
          for (const QPoint n : {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)}) {
            if (n.x() < 0 || n.y() < 0 || n.x() >= w || n.y() >= h || !white(n.x(), n.y())) continue;
            int& s = seen[static_cast<size_t>(n.y()) * w + n.x()];
            if (!s) {
              s = 1;
              todo.push_back(n);
            }
          }
        }
        if (open || bounds.width() > largest || bounds.height() > largest) continue;
        ++hollows;
        for (const QPoint p : area) filled += (after.pixel(p) & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
      }
    }
    EXPECT_GE(hollows, 4);
    EXPECT_EQ(filled, 0);
    // (The reader finds filled heads: the half note's tick reads empty.)
    EXPECT_EQ(Text(Read()), Text({{66}, {}, {70}, {65}, {61}}));
  }
}

}  // namespace
