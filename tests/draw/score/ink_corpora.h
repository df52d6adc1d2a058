// The corpora the ink reader measures the score by (a tune over the whole keyboard, a file of
// wide chords, a dense bar, clusters, alternating octaves, random piano chords and random
// sixteenths across the keyboard), and their reading on rows drawn the way each surface draws them: the notes of one
// channel of a song at 240 ticks a quarter, put on the rows bar by bar as the import tool puts
// them (COrvantaCommon::ShowTracksOnStaff), on rows of the import tool's size or of the window's
// cells at a display scale, and read in reading order with the ink reader.
#pragma once

#include "draw/orvanta_common.h"
#include "draw/staff_picture.h"
#include "music/midi1_data.h"
#include "music/midi1_track.h"
#include "music/midi_event.h"
#include "tests/draw/score/ink_reader.h"
#include "util/gne.h"

#include <QWidget>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace ink_corpora {

// A note at 240 ticks a quarter.
struct Note {
  int start = 0;
  int pitch = 0;
  int length = 0;
};

struct Corpus {
  std::string name;
  std::vector<Note> notes;
};

// Chords one after another, each `length` ticks long.
inline std::vector<Note> Chords(const std::vector<std::vector<int>>& chords, int length, int from = 0) {
  std::vector<Note> notes;
  for (size_t c = 0; c < chords.size(); ++c) {
    for (int pitch : chords[c]) notes.push_back(Note{from + static_cast<int>(c) * length, pitch, length});
  }
  return notes;
}

// A tune typed in ABC (L:1/4, K:C), marked bars and bars at pitch in turn: C,,D,,E,,F,,|G,A,B,C|C,,D,,E,,F,,|G,,A,,B,,C,|
// c'''d'''e'''f'''|c'd'e'f'|c''d''e''f''|g'a'b'c''|.
inline Corpus Tune() {
  std::vector<std::vector<int>> notes;
  for (int p : {36, 38, 40, 41, 55, 57, 59, 60, 36, 38, 40, 41, 43, 45, 47, 48, 108, 110, 112, 113,
                84, 86, 88, 89, 96, 98, 100, 101, 91, 93, 95, 96}) {
    notes.push_back({p});
  }
  return Corpus{"tune", Chords(notes, 240)};
}

// The chords 36 60 88, 38 62 86 and 40 64 91 in turn: three bars of quarters, then three of
// eighths.
inline Corpus ChordsFile() {
  const std::vector<std::vector<int>> three{{36, 60, 88}, {38, 62, 86}, {40, 64, 91}};
  std::vector<std::vector<int>> quarters, eighths;
  for (int i = 0; i < 12; ++i) quarters.push_back(three[static_cast<size_t>(i % 3)]);
  for (int i = 0; i < 24; ++i) eighths.push_back(three[static_cast<size_t>(i % 3)]);
  std::vector<Note> notes = Chords(quarters, 240);
  const std::vector<Note> more = Chords(eighths, 120, 3 * 960);
  notes.insert(notes.end(), more.begin(), more.end());
  return Corpus{"chords file", notes};
}

// The window's dense bar: sixteen sixteenths from far apart.
inline Corpus DenseBar() {
  std::vector<std::vector<int>> notes;
  for (int p : {90, 86, 91, 28, 90, 32, 91, 92, 91, 86, 86, 89, 30, 88, 89, 91}) notes.push_back({p});
  return Corpus{"dense bar", Chords(notes, 60)};
}

// Clusters as chords, a quarter each.
inline Corpus Clusters() {
  return Corpus{"clusters", Chords({{60, 62, 63, 64}, {57, 58, 59}, {69, 70, 71}}, 240)};
}

// A bass bar of alternating octaves in sixteenths.
inline Corpus AlternatingOctaves() {
  std::vector<std::vector<int>> notes;
  for (int p : {31, 43, 31, 43, 31, 43, 31, 30, 42}) notes.push_back({p});
  return Corpus{"alternating octaves", Chords(notes, 60)};
}

// A chord a beat for `bars` bars: one note of 24-55 with one to three of 55-100.
inline Corpus RandomPianoChords(uint32_t seed, int bars) {
  GneSeedRandomWith(seed);
  std::vector<std::vector<int>> chords;
  for (int beat = 0; beat < 4 * bars; ++beat) {
    std::vector<int> chord{GneRandomRange(24, 55)};
    const int above = GneRandomRange(1, 3);
    for (int k = 0; k < above; ++k) {
      int pitch = GneRandomRange(55, 100);
      while (std::find(chord.begin(), chord.end(), pitch) != chord.end()) pitch = GneRandomRange(55, 100);
      chord.push_back(pitch);
    }
    chords.push_back(chord);
  }
  return Corpus{"random piano chords", Chords(chords, 240)};
}

// Sixteen sixteenths a bar for `bars` bars, each anywhere on a piano's keys (21-108).
inline Corpus RandomSixteenths(uint32_t seed, int bars) {
  GneSeedRandomWith(seed);
  std::vector<std::vector<int>> notes;
  for (int k = 0; k < 16 * bars; ++k) notes.push_back({GneRandomRange(21, 108)});
  return Corpus{"random sixteenths", Chords(notes, 60)};
}

// A song of 240 ticks a quarter holding the notes on channel 1, as the import tool holds a file
// it read (a conductor track, then a track per channel).
inline std::unique_ptr<Midi1Data> SongOf(const std::vector<Note>& notes) {
  auto song = std::make_unique<Midi1Data>(240, 0x60000);
  auto* conductor = new Midi1Track(kTrackNotes, 0x1000);
  conductor->AddTempo(500000);
  conductor->AddTimeSignature(4, 2);
  conductor->AddEndOfTrack();
  song->AddTrack(conductor);
  std::vector<Note> sorted = notes;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Note& a, const Note& b) { return a.start < b.start; });
  auto* track = new Midi1Track(kTrackNotes, 0x60000);
  int at = 0;
  for (const Note& n : sorted) {
    auto* e = new MidiEvent(n.start - at);
    e->SetNote(0, n.pitch, 90, n.length);
    track->AddEvent(e);
    at = n.start;
  }
  track->AddEndOfTrack();
  song->AddTrack(track);
  return song;
}

// The rows a surface draws a bar in: their size and whether they show bar lines.
struct Surface {
  std::string name;
  int width = 224;
  int height = 96;
  bool barLines = false;
};

// The import tool's rows (the main window shows their bar lines).
inline Surface ToolRows() { return Surface{"import tool", 224, 96, true}; }

// The window's cells at a display scale, in the layout the window takes on a screen of
// 1280 x 1024, or in the enlarged layout. The window's tests hold these sizes to its page layout
// (WindowInkCellsTest).
inline Surface WindowCells(int scale, bool enlarged = false) {
  const int width = enlarged ? 240 : 224, height = enlarged ? 120 : 96;
  return Surface{"window " + std::to_string(scale) + " % (" + std::to_string(width) + "x" +
                     std::to_string(height) + ")",
                 width, height, true};
}

// The window's cells at 100, 175 (enlarged) and 300 % and the import tool's rows: every size a
// bar's row is drawn in.
inline std::vector<Surface> EverySurface() {
  return {WindowCells(100), WindowCells(175, true), WindowCells(300), ToolRows()};
}

// Four rows of a surface over the window's range (40..83), as the import tool's panel holds
// them, the pages of a song shown on them in turn.
class Rows {
 public:
  explicit Rows(const Surface& surface) {
    for (int k = 0; k < 4; ++k) controls_.push_back(std::make_unique<COffScreenControl>(&parent_));
    const Rect rect{0, 0, surface.width, surface.height};
    picture_ = std::make_unique<CRhythmStaffPicture>(controls_[0].get(), rect, 40, 83, nullptr, 960,
                                                     240, nullptr);
    for (int k = 1; k < 4; ++k) picture_->AddRow(controls_[static_cast<size_t>(k)].get(), rect, 40, 83, 960);
    for (int k = 0; k < 4; ++k) {
      picture_->SetClefVisible(k, 0);
      picture_->ShowBarLines(k, surface.barLines ? 1 : 0);
    }
  }
  ~Rows() {
    picture_.reset();
    CStaffPicture::ResetState();
  }
  // Reads every bar of the song, page after page, in reading order; the faults are named
  // "<name> bar <n>".
  std::vector<std::string> Read(const Midi1Data& song, int bars, const std::string& name,
                                ink_reader::Measures* measures) {
    std::vector<std::string> faults;
    ink_reader::Carried carried;
    for (int first = 0; first < bars; first += 4) {
      Show(song, first);
      std::vector<ink_reader::RowToRead> rows;
      for (int k = 0; k < 4 && first + k < bars; ++k) {
        rows.push_back(ink_reader::RowToRead{k, name + " bar " + std::to_string(first + k + 1), {}});
      }
      const std::vector<std::string> found =
          ink_reader::ReadRows(*picture_, rows, {}, &carried, measures);
      faults.insert(faults.end(), found.begin(), found.end());
    }
    return faults;
  }
  // Shows the page of the song from bar `first` (from 0) on the rows.
  void Show(const Midi1Data& song, int first) {
    COrvantaCommon::ShowTracksOnStaff(1, 4, picture_.get(), 0, &song, first, 0, 4);
  }
  CRhythmStaffPicture& Picture() { return *picture_; }

 private:
  QWidget parent_;
  std::vector<std::unique_ptr<COffScreenControl>> controls_;
  std::unique_ptr<CRhythmStaffPicture> picture_;
};

// The bars a corpus fills.
inline int BarsOf(const Corpus& corpus) {
  int end = 0;
  for (const Note& n : corpus.notes) end = std::max(end, n.start + 1);
  return (end + 959) / 960;
}

}  // namespace ink_corpora
