// A syllable belongs to the note it starts: an edit that makes a slot hold on (a note lengthened
// or tied over the next, rests joined, a beat folded into triplets) or rest leaves no syllable
// there, in the song or in its file; a note that only moves takes its syllable along.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "song/song_data.h"
#include "tests/support/test_support.h"
#include "util/gne.h"

namespace {

constexpr int R = NoteSlotRest, H = NoteSlotHold, V = NoteSlotVacant;

struct Case {
  const char* what;
  std::vector<NoteCell> before;  // bar 1's first cells
  std::function<void(CSongData&)> edit;
  std::vector<NoteCell> after;
};

std::string Describe(const NoteCell& cell) {
  std::string text;
  for (int s = 0; s < 3; ++s) {
    text += std::to_string(cell.slot[s]) + "/" + std::string(cell.lyric[s], strnlen(cell.lyric[s], 8));
    if (s < 2) text += " ";
  }
  return text;
}

// A slot and the syllable it carries, as "cell.slot:syllable".
std::string Entry(int cell, int slot, const char* lyric) {
  return std::to_string(cell) + "." + std::to_string(slot) + ":" +
         std::string(lyric, strnlen(lyric, 8));
}

// The song read back from the file its save wrote.
std::unique_ptr<CSongData> SavedAndRead(CSongData& song, const std::string& name) {
  std::filesystem::path file = cantrel_test::TempDir() / name;
  if (!song.SaveAs(song.beats_per_bar, 0, &file, 1)) return nullptr;
  int bars = 0, beats = 4, key = 0, metre = 1;
  return CSongData::LoadFromFile(file, &bars, &beats, &key, &metre);
}

TEST(HeldLyrics, EditsThatMakeHoldsLeaveNoSyllableThere) {
  const std::vector<Case> cases = {
      {"a note lengthened over the next two, then saved",
       {{{60, H, V}, {"a"}}, {{62, H, V}, {"b"}}, {{64, H, V}, {"c"}}, {{65, H, V}, {"d"}}},
       [](CSongData& s) {
         s.SetNote(0, 0, 60, CSongData::NoteValueIndex(3), false);
         std::unique_ptr<CSongData> read = SavedAndRead(s, "held_lyrics_lengthened.mwd");
         ASSERT_TRUE(read);
         std::memcpy(s.cells, read->cells, sizeof s.cells);
       },
       {{{60, H, V}, {"a"}}, {{H, H, V}, {}}, {{H, H, V}, {}}, {{65, H, V}, {"d"}}}},
      {"a note lengthened to a dotted eighth, then saved: its second sixteenth holds on",
       {{{60, H, V}, {"a"}}, {{62, H, V}, {"b"}}, {{64, H, V}, {"c"}}},
       [](CSongData& s) {
         s.SetNote(0, 0, 60, CSongData::NoteValueIndex(1.5), false);
         std::unique_ptr<CSongData> read = SavedAndRead(s, "held_lyrics_dotted.mwd");
         ASSERT_TRUE(read);
         std::memcpy(s.cells, read->cells, sizeof s.cells);
       },
       {{{60, H, V}, {"a"}}, {{H, R, V}, {}}, {{64, H, V}, {"c"}}}},
      {"a rest joined to the rest before it",
       {{{60, H, V}, {"a"}}, {{R, H, V}, {"x"}}, {{R, H, V}, {"y"}}, {{62, H, V}, {"b"}}},
       [](CSongData& s) { EXPECT_TRUE(s.MergeRests(0, 1)); },
       {{{60, H, V}, {"a"}}, {{R, H, V}, {"x"}}, {{H, H, V}, {}}, {{62, H, V}, {"b"}}}},
      {"beats folded into triplets: each note moves with its syllable",
       {{{60, 62, V}, {"a", "b"}},
        {{H, 64, V}, {"", "c"}},
        {{60, H, V}, {"d"}},
        {{62, 64, V}, {"e", "f"}}},
       [](CSongData& s) { s.MakeTriplets(0, 0); },
       {{{60, H, 62}, {"a", "", "b"}},
        {{H, 64, H}, {"", "c"}},
        {{60, H, H}, {"d"}},
        {{H, 62, 64}, {"", "e", "f"}}}},
      {"slots that start no note lose what they carried; notes and rap notes keep theirs",
       {{{60, H, V}, {"a", "h", "v"}}, {{H, R, V}, {"g", "r"}}, {{NoteSlotRap, H, V}, {"p"}}},
       [](CSongData& s) { EXPECT_TRUE(s.ClearRestLyrics()); },
       {{{60, H, V}, {"a"}}, {{H, R, V}, {}}, {{NoteSlotRap, H, V}, {"p"}}}},
      {"a note made a rest where the step list makes it, then saved: its syllable goes with it",
       {{{60, H, V}, {"a"}}, {{62, H, V}, {"b"}}, {{64, H, V}, {"c"}}},
       [](CSongData& s) {
         s.cells[1].slot[0] = R;  // the value alone, its field as it was
         std::unique_ptr<CSongData> read = SavedAndRead(s, "held_lyrics_rest.mwd");
         ASSERT_TRUE(read);
         std::memcpy(s.cells, read->cells, sizeof s.cells);
       },
       {{{60, H, V}, {"a"}}, {{R, H, V}, {}}, {{64, H, V}, {"c"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto song = std::make_unique<CSongData>();
    song->Reset(2, 4, 0, 1);
    for (size_t i = 0; i < c.before.size(); ++i) song->cells[i] = c.before[i];
    c.edit(*song);
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_EQ(Describe(song->cells[i]), Describe(c.after[i])) << "cell " << i;
    }
  }
}

// Random songs, every note sung, then random lengthenings, ties, rest joins, notes made rests and
// triplet folds: the file a save writes carries no syllable on a slot that starts no note, and
// every note keeps the syllable it had.
TEST(HeldLyrics, NoSaveWritesASyllableOnAHoldOrARest) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    GneSeedRandomWith(seed);
    auto song = std::make_unique<CSongData>();
    const int bars = 4;
    song->Reset(bars, 4, 0, 1);
    const int cells = song->SongCells();
    static const double kLengths[] = {0.5, 1, 1.5, 2, 3, 4};
    for (int c = 0; c < cells;) {
      const double length = kLengths[GneRandomRange(0, 5)];
      if (c + static_cast<int>(length + 0.5) > cells) break;
      const int pitch = GneRandomRange(0, 5) == 0 ? NoteSlotRest : GneRandomRange(55, 80);
      song->SetNote(c / 8, c % 8, pitch, CSongData::NoteValueIndex(length), false);
      c += std::max(1, static_cast<int>(length));
    }
    int sung = 0;
    for (int c = 0; c < cells; ++c) {
      for (int s = 0; s < 3; ++s) {
        if (song->cells[c].slot[s] < 0) continue;
        std::snprintf(song->cells[c].lyric[s], 8, "s%d", sung++);
      }
    }
    const int edits = GneRandomRange(1, 8);
    for (int k = 0; k < edits; ++k) {
      const int c = GneRandomRange(0, cells - 1);
      switch (GneRandomRange(0, 4)) {
        case 0: {  // a note lengthened over what follows
          if (song->cells[c].slot[0] < 0) break;
          const double length = kLengths[GneRandomRange(1, 5)];
          if (c + static_cast<int>(length) > cells) break;
          song->SetNote(c / 8, c % 8, song->cells[c].slot[0], CSongData::NoteValueIndex(length),
                        false);
          break;
        }
        case 1:  // a note tied to the one before, as the step input ties it (its lyric kept)
          if (c > 0 && song->cells[c].slot[0] >= 0) song->cells[c].slot[0] = H;
          break;
        case 2:
          song->MergeRests(0, -1);
          break;
        case 3:  // a note made a rest, its field as it was
          if (song->cells[c].slot[0] >= 0) song->cells[c].slot[0] = R;
          break;
        default:
          song->MakeTriplets(c / 8, c / 8);
          break;
      }
    }
    // What every note start carries before the save.
    std::vector<std::string> notes;
    for (int c = 0; c < cells; ++c) {
      for (int s = 0; s < 3; ++s) {
        if (song->cells[c].slot[s] >= 0) notes.push_back(Entry(c, s, song->cells[c].lyric[s]));
      }
    }
    const std::filesystem::path file = cantrel_test::TempDir() / "held_lyrics_random.mwd";
    std::filesystem::path target = file;
    ASSERT_TRUE(song->SaveAs(4, 0, &target, 1));
    const std::vector<uint8_t> bytes = cantrel_test::ReadFileBytes(file);
    ASSERT_EQ(bytes.size(), kSongImageSize);
    std::vector<std::string> held, kept;
    for (int c = 0; c < kSongMaxCells; ++c) {
      const size_t at = kImageCellsOffset + static_cast<size_t>(c) * sizeof(NoteCell);
      for (int s = 0; s < 3; ++s) {
        int32_t v = 0;
        std::memcpy(&v, &bytes[at + 4 * s], 4);
        const char* lyric = reinterpret_cast<const char*>(&bytes[at + 12 + 8 * s]);
        if (!CSongData::TakesLyric(v) && lyric[0] != 0) {
          held.push_back(Entry(c, s, lyric));
        }
        if (v >= 0 && c < cells) kept.push_back(Entry(c, s, lyric));
      }
    }
    EXPECT_EQ(held, std::vector<std::string>{});
    EXPECT_EQ(kept, notes);
  }
}

}  // namespace
