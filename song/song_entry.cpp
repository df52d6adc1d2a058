// Entering notes, rests, rap notes, lyrics and chords into the song, and the
// queries that read them back (values, lengths, neighbours, chords, lyrics
// and display texts).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "song/song_bytes.h"
#include "song/song_data.h"
#include "util/gne.h"
#include "util/gne_music.h"
#include "util/music_names.h"

using namespace song_bytes;

namespace {

bool IsPitch(int v) { return v >= 0 && v <= 127; }

// Cuts a text to at most `max` bytes without splitting a double-byte character.
size_t CutLength(const char* text, size_t len, size_t max) { return GneFitCp932(text, len, max); }

}  // namespace

// ---------------------------------------------------------------------------
// Name helpers

void CSongData::SplitPitch(int value, int* octave_row, int* pitch_row) {
  ::SplitPitch(value, octave_row, pitch_row);
}
// The leading :: is needed: without it the member would call itself instead of the free function.
// The wrappers around it follow the same pattern.
int CSongData::PitchFromRows(int octave_row, int pitch_row) {
  return ::PitchFromRows(octave_row, pitch_row);
}
int CSongData::NoteValueIndex(double length) { return ::NoteValueIndex(length); }
int CSongData::KeyIndexFromName(const char* text) { return ::KeyIndexFromName(text); }

void CSongData::AppendSolfegeName(int pitch, std::string* text) const {
  // Slot markers below zero add nothing, and the caller's text is extended, not replaced.
  if (pitch < 0) return;
  char buf[16] = {0};
  ::AppendSolfegeName(key_index, pitch, buf);
  *text += buf;
}

void CSongData::AppendDegreeDigit(int pitch, std::string* text) const {
  if (pitch < 0) return;
  char buf[16] = {0};
  ::AppendDegreeDigit(key_index, pitch, buf);
  *text += buf;
}

// ---------------------------------------------------------------------------
// Entering

void CSongData::SetNote(int bar, int eighth, int value, int row, bool from_second) {
  // `row` picks a length from the note value table. Arguments are checked before any slot is
  // changed, so a refused note leaves the song untouched.
  if (row < 0 || row >= kNoteValueCount) {
    ReportError(0);
    return;
  }
  if (value != NoteSlotRest && value != NoteSlotRap && (value < 0 || value > 127)) {
    ReportError(0);
    return;
  }
  const double L = NoteValueTable[row].eighths;
  if (from_second) {
    // Lengths in eighths that may start in the second half of a cell.
    static const double kAllowed[] = {0.5, 1, 1.5, 2, 3, 3.5, 4, 6, 7, 8};
    if (std::find(std::begin(kAllowed), std::end(kAllowed), L) == std::end(kAllowed)) {
      ReportError(2);
      return;
    }
  }
  const int c = CellIndex(bar, eighth);
  // The length splits into w whole cells and a possible half: 1.5 eighths gives w = 1 and h true.
  const int w = static_cast<int>(L);
  const bool h = L - w > 0;
  // The whole cells must end inside the song. A trailing half may touch one cell more, which is
  // why later writes are guarded by cell_ok.
  if (c < 0 || c >= SongCells() || c + w > SongCells()) {
    ReportError(0);
    return;
  }
  const int s0 = from_second ? 1 : 0;

  // The old event at the entry slot becomes a rest.
  const int replaced = cells[c].slot[s0];
  cells[c].slot[s0] = NoteSlotRest;
  bool first_hold = true;
  // Follows the held tail of the old event. For an entry in the second slot the first held slot
  // becomes a rest, and the holds after it then prolong that rest instead of the new note.
  for (int k = c + 1; k < kSongMaxCells; ++k) {
    if (cells[k].slot[0] != NoteSlotHold) break;
    if (from_second && first_hold) cells[k].slot[0] = NoteSlotRest;
    first_hold = false;
    if (cells[k].slot[1] != NoteSlotHold) break;
  }

  // Pitch range.
  if (value != NoteSlotRest && value != NoteSlotRap) {
    // Both bounds at -1 mean that no pitch is known yet.
    if (lowest_pitch == -1 && highest_pitch == -1) {
      lowest_pitch = highest_pitch = value;
    } else {
      // The replaced pitch was a bound, so the range is worked out again. This needs the entry
      // slot to be a rest already, or the old pitch would still count.
      if (replaced == lowest_pitch || replaced == highest_pitch) UpdatePitchRange(c);
      // The replaced note may have been the last pitch of the song, so the range can be empty
      // again here.
      if (lowest_pitch == -1 && highest_pitch == -1) {
        lowest_pitch = highest_pitch = value;
      } else {
        lowest_pitch = std::min(lowest_pitch, value);
        highest_pitch = std::max(highest_pitch, value);
      }
    }
  }

  auto cell_ok = [](int k) { return k >= 0 && k < kSongMaxCells; };
  if (!from_second) {
    // The first cell gets the value and the others hold it; the third slot is emptied, since these
    // lengths use two slots to a cell.
    for (int k = c; k < c + w && cell_ok(k); ++k) {
      cells[k].slot[0] = k == c ? value : NoteSlotHold;
      cells[k].slot[1] = NoteSlotHold;
      cells[k].slot[2] = NoteSlotVacant;
    }
    const int e = c + w;
    if (!h) {
      // A hold left over from an older, longer note would prolong the new one.
      if (cell_ok(e) && cells[e].slot[0] == NoteSlotHold) cells[e].slot[0] = NoteSlotRest;
    } else if (cell_ok(e)) {
      // The extra half goes into the first slot of the next cell as a hold. For a length of 0.5, w
      // is 0 and e is the entry cell itself, so the value goes there.
      cells[e].slot[0] = w == 0 ? value : NoteSlotHold;
      // The note ends in the middle of this cell, so a hold in the second slot is turned into a
      // rest. A length of 1.5 thus leaves value/hold, then hold/rest.
      if (cells[e].slot[1] == NoteSlotHold) {
        cells[e].slot[1] = NoteSlotRest;
        cells[e].slot[2] = NoteSlotVacant;
      }
    }
  } else {
    cells[c].slot[1] = value;
    cells[c].slot[2] = NoteSlotVacant;
    // The note starts half a cell late, so it reaches into cell c + w. A length of 2 fills the
    // second slot of c, all of c + 1 and the first slot of c + 2.
    for (int k = c + 1; k <= c + w && cell_ok(k); ++k) {
      // A rest that crosses a bar line starts again as a rest in the new bar; a note is held
      // across.
      cells[k].slot[0] =
          (value == NoteSlotRest && IsBarStartCell(k)) ? NoteSlotRest : NoteSlotHold;
      // Without a half, the note ends in the middle of the last cell, whose second slot must not
      // go on holding it.
      if (!h && k == c + w) {
        if (cells[k].slot[1] == NoteSlotHold) cells[k].slot[1] = NoteSlotRest;
      } else {
        cells[k].slot[1] = NoteSlotHold;
        cells[k].slot[2] = NoteSlotVacant;
      }
    }
    // With a half, the note ends exactly at the end of cell c + w, so the next cell must not hold
    // it. The -1 makes cell_ok refuse when there is no such cell.
    const int e = h ? c + w + 1 : -1;
    if (!h && w == 0) {
      // A sixteenth in the second slot: the next cell's first slot starts anew.
      if (cell_ok(c + 1) && cells[c + 1].slot[0] == NoteSlotHold)
        cells[c + 1].slot[0] = NoteSlotRest;
    }
    if (cell_ok(e) && cells[e].slot[0] == NoteSlotHold) cells[e].slot[0] = NoteSlotRest;
  }
}

void CSongData::SetNoteFromRows(int bar, int eighth, int octave_row, int pitch_row, int row,
                                bool from_second) {
  SetNote(bar, eighth, PitchFromRows(octave_row, pitch_row), row, from_second);
}

// Writes the value as given and drops the slot's syllable. Neighbouring holds are not adjusted,
// unlike in SetNote.
void CSongData::SetSlotValue(int cell, int slot, int value) {
  if (cell < 0 || cell >= kSongMaxCells || slot < 0 || slot > 2) return;
  cells[cell].slot[slot] = value;
  std::memset(cells[cell].lyric[slot], 0, 8);
}

int CSongData::SetCell(int bar, int eighth, const NoteCell& cell) {
  const int c = CellIndex(bar, eighth);
  // A negative index from CellIndex marks a position without a cell; the queries below rely on the
  // same sign.
  if (c < 0) return 0;
  cells[c] = cell;
  return 1;
}

bool CSongData::GetCell(int bar, int eighth, NoteCell* out) const {
  const int c = CellIndex(bar, eighth);
  if (c < 0 || !out) return false;
  *out = cells[c];
  return true;
}

void CSongData::SetLyric(int bar, int eighth, const char* text, bool second) {
  const int c = CellIndex(bar, eighth);
  if (c < 0) return;
  const size_t len = text ? std::strlen(text) : 0;
  // Seven bytes at most, so the eighth stays zero as terminator. Four double-byte characters need
  // 8 bytes and are cut to three, which is 6. A null text just clears the field.
  const size_t keep = CutLength(text ? text : "", len, 7);
  char* field = cells[c].lyric[second ? 1 : 0];
  std::memset(field, 0, 8);
  // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker): keep is 0 without a text
  if (keep) std::memcpy(field, text, keep);
  // The shortened text is already stored when the loss is reported.
  if (keep < len) ReportError(3);
}

void CSongData::FillLyricDashes(int first_bar, int end_bar) {
  const int n = SongCells();
  const int c0 = BarCell(first_bar, 2 * beats_per_bar, n);
  const int c1 = BarCell(end_bar, 2 * beats_per_bar, n);
  // Each pitched slot gets a dash in place of any syllable it had; rests and holds keep their
  // lyrics. The end bar itself is not included.
  for (int c = c0; c < c1; ++c)
    for (int s = 0; s < 3; ++s)
      if (IsPitch(cells[c].slot[s])) SetField(cells[c].lyric[s], 8, "-");
}

void CSongData::SetChord(int bar, int beat, int root, int type, int count, int bass,
                         bool second_half) {
  // A chord in the second half belongs to one beat, so a longer run makes no sense there.
  if (second_half) count = 1;
  if (bar < 0 || beat < 0 || beats_per_bar <= 0) return;
  const long long b0 = static_cast<long long>(bar) * beats_per_bar + beat;
  // The pair -1, -1 is what GetChord returns for a "Skip" beat, so the value can be written back.
  // It marks a single beat, whatever `count` says.
  if (root == -1 && type == -1) {
    if (b0 < kSongMaxBeats) SetField(chords[b0].first, 8, "Skip");
    return;
  }
  if (root < 0 || root > 11 || type < 0 || type >= kChordSuffixCount) {
    ReportError(0);
    return;
  }
  std::string name = std::string(ChordRootNameTable[root]) + ChordSuffixTable[type].suffix;
  const uint8_t bass_byte = static_cast<uint8_t>(bass);
  for (int i = 0; i < count; ++i) {
    const long long b = b0 + i;
    if (b >= kSongMaxBeats) break;
    ChordCell& cc = chords[b];
    if (!second_half) {
      // Must be read before the first half is overwritten: it tells whether the beat had one chord
      // and one bass throughout.
      const bool no_second = cc.second[0] == 0 && bass_first[b] == bass_second[b];
      SetField(cc.first, 8, name);
      bass_first[b] = bass_byte;
      // A second chord on the last beat of the run leads on to what follows, so it is kept.
      const bool last_keeps = (i == count - 1) && cc.second[0] != 0;
      // The second half follows the first where the beat had no change of its own or its bass
      // already agrees. A plain beat with bass 0/0 given bass 4 becomes 4/4; otherwise it would
      // seem to change bass halfway.
      if (!last_keeps && (bass_second[b] == bass_byte || no_second)) {
        std::memset(cc.second, 0, 8);
        bass_second[b] = bass_byte;
      }
    } else {
      // An equal second chord is stored as empty, the form that readers take to mean the first
      // chord goes on. The second bass is still set.
      if (FieldIs(cc.first, 8, name.c_str()))
        std::memset(cc.second, 0, 8);
      else
        SetField(cc.second, 8, name);
      bass_second[b] = bass_byte;
    }
  }
}

void CSongData::SetTonicChordCell(int beat) {
  if (beat < 0 || beat >= kSongMaxBeats) return;
  SetField(chords[beat].first, 8, KeyTonic());
  std::memset(chords[beat].second, 0, 8);
}

void CSongData::SetStyle(const StyleRecord& record) { style = record; }

void CSongData::BuildLyricText() {
  // The lyrics text keeps to the bytes that leave the alias and keyword texts behind it intact.
  constexpr size_t kMaxText = lyrics_area::LongestBefore(kLyricsAliasOffset);
  std::string text;
  // Counts slots since the last pitch, holds and rests included, at three slots to a cell.
  int without_pitch = 0;
  const int n = SongCells();
  bool full = false;
  for (int c = 0; c < n && !full; ++c) {
    for (int s = 0; s < 3; ++s) {
      const size_t len = CutLength(cells[c].lyric[s], FieldLen(cells[c].lyric[s], 8), 7);
      if (len > 0) {
        std::string piece;
        // A pause of more than 12 slots puts the next syllable on a new line, except at the very
        // start of the text.
        if (without_pitch > 12) {
          if (!text.empty()) piece = "\r\n";
          without_pitch = 0;
        }
        piece.append(cells[c].lyric[s], len);
        // Stops before the first piece that does not fit, so the text ends with a whole syllable.
        if (text.size() + piece.size() > kMaxText) {
          full = true;
          break;
        }
        text += piece;
      }
      if (cells[c].slot[s] < 0)
        ++without_pitch;
      else
        without_pitch = 0;
    }
  }
  const size_t old_len = FieldLen(lyrics_area, kLyricsAreaSize);
  // Clears the old text with its terminator or the full room for the new one, whichever is longer,
  // but stays within the area. The zeros left behind the copied text end it.
  const size_t clear_end = std::min<size_t>(kLyricsAreaSize, std::max(old_len + 1, kMaxText + 1));
  std::memset(lyrics_area, 0, clear_end);
  std::memcpy(lyrics_area, text.data(), text.size());
}

// ---------------------------------------------------------------------------
// Reading values and lengths

int CSongData::GetSlotValue(int bar, int eighth, bool second) const {
  const int c = CellIndex(bar, eighth);
  // A position outside the song reads like an unused slot.
  if (c < 0) return NoteSlotVacant;
  return cells[c].slot[second ? 1 : 0];
}

int CSongData::GetSecondSlot(int bar, int eighth) const { return GetSlotValue(bar, eighth, true); }

// Tells whether the second half of the cell starts an event of its own instead of holding the
// first.
int CSongData::IsCellSplit(int bar, int eighth) const {
  const int c = CellIndex(bar, eighth);
  return c >= 0 && cells[c].slot[1] != NoteSlotHold ? 1 : 0;
}

int CSongData::HasThirdPart(int bar, int eighth) const {
  const int c = CellIndex(bar, eighth);
  return c >= 0 && cells[c].slot[2] != NoteSlotVacant ? 1 : 0;
}

int CSongData::GetNoteAt(int bar, int eighth, double* length, bool second) const {
  const int c = CellIndex(bar, eighth);
  double len = 0;
  int value = NoteSlotVacant;
  // Holds past the end of the song must not lengthen its last note.
  const int n = std::min(SongCells(), kSongMaxCells);
  if (c >= 0) {
    const NoteCell& cell = cells[c];
    if (!second) {
      value = cell.slot[0];
      // An own event in the second or third slot means that the first one lasts just half a cell.
      if (cell.slot[1] != NoteSlotHold ||
          (cell.slot[2] != NoteSlotHold && cell.slot[2] != NoteSlotVacant)) {
        len = 0.5;
      } else {
        len = 1;
        // Each further cell adds 0.5 for a held first slot and another 0.5 when the rest of the
        // cell is held too. The pattern 60/hold, hold/hold, hold/rest gives 1 + 1 + 0.5 = 2.5
        // eighths.
        for (int k = c + 1; k < n; ++k) {
          if (cells[k].slot[0] != NoteSlotHold) break;
          len += 0.5;
          if (cells[k].slot[1] == NoteSlotHold &&
              (cells[k].slot[2] == NoteSlotHold || cells[k].slot[2] == NoteSlotVacant))
            len += 0.5;
          else
            break;
        }
      }
    } else {
      value = cell.slot[1];
      // The second slot is itself half a cell, so the count starts at 0.5. The third slot plays no
      // part in this branch.
      len = 0.5;
      for (int k = c + 1; k < n; ++k) {
        if (cells[k].slot[0] != NoteSlotHold) break;
        len += 0.5;
        if (cells[k].slot[1] == NoteSlotHold)
          len += 0.5;
        else
          break;
      }
    }
  }
  if (length) *length = len;
  return value;
}

double CSongData::GetSlotLength(int bar, int eighth, bool second) const {
  const int c = CellIndex(bar, eighth);
  if (c < 0) return 0;
  const int n = std::min(SongCells(), kSongMaxCells);
  double len = 0.5;
  int k = c, s = second ? 1 : 0;
  // Steps through first and second slots in time order and adds 0.5 for each hold. From a second
  // slot followed by hold, hold, rest the result is 1.5. The third slot is skipped, so this suits
  // cells divided in two.
  while (true) {
    if (++s > 1) {
      s = 0;
      ++k;
    }
    if (k >= n || cells[k].slot[s] != NoteSlotHold) break;
    len += 0.5;
  }
  return len;
}

double CSongData::GetNoteLength(int bar, int eighth) const {
  const int c = CellIndex(bar, eighth);
  if (c < 0) return 0;
  // Stricter than GetNoteAt: a third slot in any use, even a hold, ends the count.
  if (cells[c].slot[1] != NoteSlotHold || cells[c].slot[2] != NoteSlotVacant) return 0.5;
  const int n = std::min(SongCells(), kSongMaxCells);
  double len = 1;
  for (int k = c + 1; k < n; ++k) {
    if (cells[k].slot[2] != NoteSlotVacant) break;
    if (cells[k].slot[0] != NoteSlotHold) break;
    len += 0.5;
    if (cells[k].slot[1] != NoteSlotHold) break;
    len += 0.5;
  }
  return len;
}

int CSongData::GetSoundingValue(int bar, int eighth, bool second) const {
  int c = CellIndex(bar, eighth);
  if (c < 0) return NoteSlotHold;
  int s = second ? 1 : 0;
  // Goes back slot by slot to the event being prolonged, over the first and second slots alone. If
  // holds reach back to the first cell, there is no such event and a hold is returned.
  while (cells[c].slot[s] == NoteSlotHold) {
    if (s == 1) {
      s = 0;
    } else {
      if (c == 0) return NoteSlotHold;
      --c;
      s = 1;
    }
  }
  return cells[c].slot[s];
}

int CSongData::FindNextNote(int cell, int slot, int* slot_out) const {
  const int n = std::min(SongCells(), kSongMaxCells);
  if (cell >= kSongMaxCells) return -1;
  // Slots are numbered in one row, three to a cell, and the search begins after the given one:
  // cell 2, slot 1 starts at 8, the third slot of cell 2. A negative argument searches from the
  // very first slot.
  int pos = (cell < 0 || slot < 0) ? 0 : cell * 3 + std::min(slot, 2) + 1;
  for (; pos < n * 3; ++pos) {
    if (IsPitch(cells[pos / 3].slot[pos % 3])) {
      if (slot_out) *slot_out = pos % 3;
      return pos / 3;
    }
  }
  // When nothing is found, `slot_out` keeps its old value.
  return -1;
}

int CSongData::FindPreviousNote(int cell, int slot, int* slot_out, int mode) const {
  // Begins one slot before the given one: cell 2, slot 0 starts at 5, the third slot of cell 1.
  // The start is cut to the array, and -1 means there is nothing to search.
  const long long start = static_cast<long long>(cell) * 3 + slot - 1;
  int pos = start >= kSongMaxCells * 3 ? kSongMaxCells * 3 - 1
                                       : static_cast<int>(std::max<long long>(start, -1));
  for (; pos >= 0; --pos) {
    const int v = cells[pos / 3].slot[pos % 3];
    // Mode 1 also stops at a rest, so a caller can tell whether a pause comes before the nearest
    // note.
    if (IsPitch(v) || (mode == 1 && v == NoteSlotRest)) {
      if (slot_out) *slot_out = pos % 3;
      return pos / 3;
    }
  }
  return -1;
}

int CSongData::GetPreviousPitch(int cell, int slot) const {
  int s = 0;
  const int c = FindPreviousNote(cell, slot, &s, 0);
  return c < 0 ? -1 : cells[c].slot[s];
}

namespace {
// Half-open: `end` is the first cell no longer included.
struct CellRange {
  int begin, end;
};
CellRange RangeOfBars(const CSongData& song, long long first_bar, long long end_bar) {
  const int n = song.SongCells();
  // At least one beat to a bar, so that the bar length is never zero.
  const int per_bar = 2 * std::max<int>(song.beats_per_bar, 1);
  int b = first_bar < 0 ? 0 : BarCell(first_bar, per_bar, n);
  int e = end_bar < 0 ? n : BarCell(end_bar, per_bar, n);
  // A negative first bar means the start of the song and a negative end bar its end. An end before
  // the beginning gives an empty range, not a backward one.
  return {b, std::max(b, e)};
}
}  // namespace

void CSongData::GetFirstAndLastPitch(int* first, int* last, int first_bar, int end_bar) const {
  const CellRange r = RangeOfBars(*this, first_bar, end_bar);
  int f = -1, l = -1;
  for (int c = r.begin; c < r.end; ++c)
    for (int s = 0; s < 3; ++s)
      if (IsPitch(cells[c].slot[s])) {
        // Taken once, at the first pitch met, while the last is replaced at each one. Both stay -1
        // in a range without pitches.
        if (f < 0) f = cells[c].slot[s];
        l = cells[c].slot[s];
      }
  if (first) *first = f;
  if (last) *last = l;
}

void CSongData::GetPitchRange(int* lowest, int* highest, int first_bar, int end_bar) const {
  const CellRange r = RangeOfBars(*this, first_bar, end_bar);
  // Starting values that any pitch replaces. In a range without pitches they are returned as they
  // are, so a lowest above the highest means that there are no notes.
  int lo = 128, hi = -1;
  for (int c = r.begin; c < r.end; ++c)
    for (int s = 0; s < 3; ++s)
      if (IsPitch(cells[c].slot[s])) {
        lo = std::min(lo, static_cast<int>(cells[c].slot[s]));
        hi = std::max(hi, static_cast<int>(cells[c].slot[s]));
      }
  if (lowest) *lowest = lo;
  if (highest) *highest = hi;
}

void CSongData::MarkUsedPitches(int* table) const {
  // The caller's table must have room for 128 entries, one for each pitch.
  std::fill(table, table + 128, 0);
  const int n = SongCells();
  for (int c = 0; c < n; ++c)
    for (int s = 0; s < 3; ++s)
      if (IsPitch(cells[c].slot[s])) table[cells[c].slot[s]] = 1;
}

int CSongData::CountNotes(int first, int last) const {
  // `last` is included here while RangeOfBars excludes its end, hence the + 1, made in 64 bits so
  // that the largest int cannot overflow. A negative `last` counts to the end of the song.
  const CellRange r = RangeOfBars(*this, first, last < 0 ? -1 : static_cast<long long>(last) + 1);
  int count = 0;
  for (int c = r.begin; c < r.end; ++c)
    for (int s = 0; s < 3; ++s)
      if (IsPitch(cells[c].slot[s])) ++count;
  return count;
}

int CSongData::GetPlayingSeconds() const {
  return GneBeatsToSeconds(SongBeats(), info.GetInt(SongInfoBlock::kTempo));
}

int CSongData::IsTripletBeat(int bar, int eighth) const {
  // An odd eighth is the second cell of a beat, where no beat triplet can start.
  if (eighth & 1) return 0;
  const int c = CellIndex(bar, eighth);
  if (c < 0 || c + 1 >= SongCells()) return 0;
  // Both cells of the beat must use their third slot, so the beat is divided into six slots.
  return cells[c].slot[2] != NoteSlotVacant && cells[c + 1].slot[2] != NoteSlotVacant ? 1 : 0;
}

namespace {
int SpanTriplet(const CSongData& song, int c, int span_cells) {
  if (c < 0 || c + span_cells > song.SongCells()) return 0;
  // Three equal notes over the span take `span_cells` slots each. Over 4 cells there are 12 slots
  // and the notes start at 0, 4 and 8: first slot of the first cell, second of the second, third
  // of the third.
  const int step = span_cells;  // starts every `span_cells` slots of 3 * span_cells
  for (int i = 0; i < span_cells * 3; ++i) {
    const int v = song.cells[c + i / 3].slot[i % 3];
    // At a start a note, a rest or another value not below the rest marker may stand; all slots
    // between must be holds.
    if (i % step == 0) {
      if (v < NoteSlotRest) return 0;
    } else if (v != NoteSlotHold) {
      return 0;
    }
  }
  return 1;
}
}  // namespace

int CSongData::IsQuarterTriplet(int bar, int eighth) const {
  // The triplet covers four cells, two beats, and is recognised just at every second beat of the
  // bar, counted from its start.
  if (eighth % 4 != 0) return 0;
  return SpanTriplet(*this, CellIndex(bar, eighth), 4);
}

int CSongData::IsHalfTriplet(int bar, int eighth) const {
  // Eight cells are four beats, so within a bar it can start at eighths 0, 8 and so on.
  if (eighth % 8 != 0) return 0;
  return SpanTriplet(*this, CellIndex(bar, eighth), 8);
}

// ---------------------------------------------------------------------------
// Chords

namespace {

void ParseChordText(const std::string& raw, int* root, int* type) {
  std::string text = raw;
  if (text == "Cb")
    text = "B";
  else if (text == "Cb ")
    text = "B ";
  int r = -1;
  size_t root_len = 0;
  for (int i = 0; i < 12; ++i) {
    const size_t n = std::strlen(ChordRootNameTable[i]);
    // There is no break after a plain match, so a later table name that also fits replaces an
    // earlier one.
    if (text.compare(0, n, ChordRootNameTable[i]) != 0) continue;
    r = i;
    root_len = n;
    // A flat is read as the root below it: "Bb7" matches B, 11, and becomes 10 with the suffix
    // "7". "Cb7" gives -1 here, which is wrapped at the end.
    if (text.size() > 1 && text[1] == 'b') {
      r = i - 1;
      root_len = 2;
      break;
    }
  }
  int t = -1;
  // The root length is tested as well because a flat below C has a negative root at this point but
  // still carries a suffix.
  if (r >= 0 || root_len > 0) {
    const std::string rest = text.substr(std::min(root_len, text.size()));
    for (int i = 0; i < kChordSuffixCount; ++i)
      if (rest == ChordSuffixTable[i].suffix) {
        t = i;
        break;
      }
  }
  // Without any recognised root the length is 0 and the root stays -1, so callers can tell the two
  // cases apart.
  if (r < 0) r = (root_len > 0) ? 11 : -1;  // a flat below C wraps to B
  *root = r;
  *type = t;
}

}  // namespace

void CSongData::GetChord(int bar, int beat, int* root, int* type, int* key, int* bass,
                         int half) const {
  int r = -1, t = -1, bs = -1;
  const long long b = static_cast<long long>(bar) * beats_per_bar + beat;
  // The key is reported even when the position has no chord.
  if (key) *key = key_index;
  if (bar >= 0 && beat >= 0 && b >= 0 && b < kSongMaxBeats) {
    const ChordCell& cc = chords[b];
    // An empty second half falls back to the first chord, since that one lasts the whole beat. Its
    // bass still comes from the second half's own value.
    const bool use_second = half == 1 && cc.second[0] != 0;
    const std::string text = FieldText(use_second ? cc.second : cc.first, 8);
    // "Skip" is not a chord, so root, type and bass all stay -1.
    if (text != "Skip") {
      ParseChordText(text, &r, &t);
      bs = use_second || half == 1 ? bass_second[b] : bass_first[b];
    }
  }
  if (root) *root = r;
  if (type) *type = t;
  if (bass) *bass = bs;
}

void CSongData::GetPreviousChord(int bar, int beat, int* root, int* type, int* key,
                                 int* bass) const {
  const long long b = static_cast<long long>(bar) * beats_per_bar + beat;
  if (b <= 0 || beats_per_bar <= 0) {
    if (root) *root = -1;
    if (type) *type = -1;
    if (key) *key = key_index;
    return;
  }
  // Converts back from the flat beat number: with four beats to a bar, bar 2, beat 0 is beat 8,
  // and the beat before it, 7, is bar 1, beat 3. The chord read is that beat's first one.
  const int prev = static_cast<int>(b - 1);
  GetChord(prev / beats_per_bar, prev % beats_per_bar, root, type, key, bass, 0);
}

int CSongData::CountSameChordBeats(int bar, int beat) {
  const long long b0 = static_cast<long long>(bar) * beats_per_bar + beat;
  const int beats = SongBeats();
  if (bar < 0 || beat < 0 || b0 >= beats) return 0;
  const std::string name = FieldText(chords[b0].first, 8);
  const uint8_t bass = bass_first[b0];
  int count = 0;
  for (long long b = b0; b < beats; ++b) {
    ChordCell& cc = chords[b];
    // Both the name and the bass must agree, so a change of bass alone ends the run.
    if (FieldText(cc.first, 8) != name || bass_first[b] != bass) break;
    if (cc.second[0] != 0) {
      if (!FieldIs(cc.second, 8, name.c_str()) || bass_second[b] != bass) break;
      // A second chord that merely repeats the first is emptied on the way, so this count also
      // changes the song.
      std::memset(cc.second, 0, 8);
    }
    ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------
// Lyrics and texts

void CSongData::GetCellLyric(int bar, int beat, int half, char* buffer, int slot) {
  // The caller's buffer needs 8 bytes for a single slot and 22 for all three joined: three times 7
  // and the terminator.
  buffer[0] = 0;
  const long long c = (static_cast<long long>(bar) * beats_per_bar + beat) * 2 + half;
  if (bar < 0 || beat < 0 || c < 0 || c >= kSongMaxCells) return;
  NoteCell& cell = cells[c];
  // A field of freed memory (0xCD bytes) has no terminator; every syllable the program writes
  // ends inside its field, so a whole one beginning with the same bytes ("ﾍﾍ") is the user's.
  auto pattern = [](const char* f) {
    return static_cast<uint8_t>(f[0]) == 0xCD && static_cast<uint8_t>(f[1]) == 0xCD &&
           !std::memchr(f, 0, 8);
  };
  // Any other slot number asks for the syllables of the whole cell, joined in slot order.
  if (slot >= 0 && slot <= 2) {
    if (pattern(cell.lyric[slot])) std::memset(cell.lyric[slot], 0, 8);
    const size_t n = FieldLen(cell.lyric[slot], 7);
    std::memcpy(buffer, cell.lyric[slot], n);
    buffer[n] = 0;
    return;
  }
  std::string joined;
  for (int s = 0; s < 3; ++s) {
    if (s > 0 && pattern(cell.lyric[s])) std::memset(cell.lyric[s], 0, 8);
    joined += FieldText(cell.lyric[s], 7);
  }
  std::memcpy(buffer, joined.data(), joined.size());
  buffer[joined.size()] = 0;
}

void CSongData::GetSlotLyric(int bar, int eighth, char* buffer, bool second) {
  buffer[0] = 0;
  const int c = CellIndex(bar, eighth);
  if (c < 0) return;
  char* field = cells[c].lyric[second ? 1 : 0];
  // Forces a terminator into the stored field itself, so at most 7 bytes are copied and a buffer
  // of 8 is enough.
  field[7] = 0;
  const size_t n = FieldLen(field, 8);
  std::memcpy(buffer, field, n);
  buffer[n] = 0;
}

std::string CSongData::GetCellText(int bar, int beat, int eighth_in_beat) {
  const long long c = (static_cast<long long>(bar) * beats_per_bar + beat) * 2 + eighth_in_beat;
  if (bar < 0 || beat < 0 || eighth_in_beat < 0 || c >= kSongMaxCells) {
    ReportError(1);
    return std::string();
  }
  NoteCell& cell = cells[c];
  // Corrects the stored cell, not just the text: a third slot below the rap marker counts as
  // unused.
  if (cell.slot[2] < NoteSlotRap) cell.slot[2] = NoteSlotVacant;
  auto slot_text = [](int v) -> std::string {
    if (IsPitch(v)) {
      // The mark in front of the name stands for the octave: 60 / 12 = 5 gives a blank and 72 an
      // upward triangle. Octaves from 8 on have no mark.
      const int octave = v / 12;
      std::string mark;
      if (octave <= 4)
        mark = "▽";
      else if (octave == 5)
        mark = " ";
      else if (octave == 6)
        mark = "△";
      else if (octave == 7)
        mark = "▲";
      return mark + "\n" + PitchClassNameTable[v % 12].solfege_sharp;
    }
    switch (v) {
      case NoteSlotRest: return "休";
      case NoteSlotHold: return "～";
      case NoteSlotRap: return "x";
      default: return std::string();
    }
  };
  const int s0 = cell.slot[0], s1 = cell.slot[1], s2 = cell.slot[2];
  std::string text;
  // A cell held throughout shows one sign for its first two slots instead of one for each.
  if (s0 == NoteSlotHold && s1 == NoteSlotHold && (s2 == NoteSlotHold || s2 == NoteSlotVacant))
    text = "～";
  else if (s0 == NoteSlotHold)
    text = slot_text(s1);
  else {
    text = slot_text(s0);
    // A held or resting second half adds nothing to the text of the first.
    if (s1 != NoteSlotHold && s1 != NoteSlotRest) text += slot_text(s1);
  }
  text += slot_text(s2);
  std::string out;
  // Removes the blank octave mark and the line breaks added above. This can go byte by byte,
  // because no trail byte of a CP932 character has these values.
  for (char ch : text)
    if (ch != ' ' && ch != '\n' && ch != '\r') out += ch;
  return out;
}

std::string CSongData::DescribeSlot(int cell, int slot, bool long_form) {
  if (cell < 0 || cell >= kSongMaxCells || slot < 0 || slot > 2) return std::string();
  int32_t& v = cells[cell].slot[slot];
  // A slot still filled with this pattern is set to its empty form in the song itself, so the
  // description also repairs what it reads.
  if (static_cast<uint32_t>(v) == 0xCDCDCDCDu) v = slot == 2 ? NoteSlotVacant : NoteSlotHold;
  switch (v) {
    case NoteSlotRest: return "休符";
    case NoteSlotHold: return long_form ? "音か休符を伸ばす" : "～";
    case NoteSlotVacant: return long_form ? "3連音符を使用しない" : " ";
    case NoteSlotRap: return long_form ? "ﾗｯﾌﾟ音" : "x";
    default: break;
  }
  if (!IsPitch(v)) return std::string();
  const std::string name = PitchClassNameTable[v % 12].solfege_flat;
  std::string text = FormatBoxText(long_form ? "ｵｸﾀｰﾌﾞ%d %s" : "ｵｸﾀｰﾌﾞ%d <%s>", v / 12, name.c_str());
  if (long_form && !name.empty()) {
    // The flat or sharp at the end of the name is also spelled out as a word in the long form.
    if (name.back() == 'b') text += " フラット";
    if (name.back() == '#') text += " シャープ";
  }
  return text;
}

// ---------------------------------------------------------------------------
// Queries nothing in the program calls

int CSongData::SongChecksum() const {
  long long sum = 0;
  const int n = SongCells();
  for (int c = 0; c < n; ++c)
    for (int s = 0; s < 2; ++s)
      if (IsPitch(cells[c].slot[s])) sum += cells[c].slot[s];
  // The result lies in 1..127: pitches 60, 64 and 67 add up to 191, which leaves 64 and gives 65.
  // The third slots are not included.
  return static_cast<int>(sum % 127) + 1;
}

int CSongData::CountPitches(int* table) const {
  std::fill(table, table + 128, 0);
  const int n = SongCells();
  for (int c = 0; c < n; ++c)
    for (int s = 0; s < 3; ++s)
      if (IsPitch(cells[c].slot[s])) ++table[cells[c].slot[s]];
  // Returns the number of cells in the song, not of pitches; the counts themselves are in the
  // table, which needs 128 entries.
  return 2 * beats_per_bar * bar_count;
}

int CSongData::LyricLength() const {
  int total = 0;
  const int n = SongCells();
  for (int c = 0; c < n; ++c)
    for (int s = 0; s < 3; ++s) {
      const size_t len = FieldLen(cells[c].lyric[s], 8);
      // Counts bytes, so a double-byte character counts as two. A field that begins with a dash,
      // as FillLyricDashes writes, is left out whole.
      if (len > 0 && cells[c].lyric[s][0] != '-') total += static_cast<int>(len);
    }
  return total;
}

int CSongData::CountPitchedSlots() const {
  int count = 0;
  const int n = SongCells();
  for (int c = 0; c < n; ++c)
    for (int s = 0; s < 3; ++s)
      if (IsPitch(cells[c].slot[s])) ++count;
  return count;
}

int CSongData::HasLyrics() const {
  const int n = SongCells();
  for (int c = 0; c < n; ++c)
    for (int s = 0; s < 3; ++s)
      if (cells[c].lyric[s][0] != 0 && cells[c].lyric[s][0] != '-') return 1;
  return 0;
}

int CSongData::IsLyricTextSingleByte() const {
  const size_t len = FieldLen(lyrics_area, kLyricsAreaSize);
  // One byte from 0x80 up is enough for 0, and half-width katakana are among those bytes.
  for (size_t i = 0; i < len; ++i)
    if (static_cast<uint8_t>(lyrics_area[i]) >= 0x80) return 0;
  return 1;
}

int CSongData::IsUntouched() const {
  const int beats = SongBeats();
  char tonic[8] = {};
  // The tonic is put into a field of the same form as the stored chords, so that the two can be
  // compared as fields.
  SetField(tonic, sizeof tonic, KeyTonic());
  // Every beat wholly the tonic chord: no second-half chord, no bass of its own.
  for (int b = 0; b < beats; ++b) {
    if (!FieldsEqual(chords[b].first, tonic, 8) || chords[b].second[0] != 0) return 0;
    if (bass_first[b] != 0 || bass_second[b] != 0) return 0;
  }
  // Rests, holds and unused slots pass; a pitch or a rap note does not. Lyrics are not looked at.
  for (int c = 0; c < 2 * beats; ++c)
    for (int s = 0; s < 3; ++s)
      if (IsPitch(cells[c].slot[s]) || cells[c].slot[s] == NoteSlotRap) return 0;
  return 1;
}

void CSongData::ChooseKey(int key) {
  // Must be asked before the key changes, because the chords are compared with the tonic of the
  // old key.
  const bool untouched = IsUntouched() != 0;
  SetKeyName(key);
  if (!untouched) return;
  const int beats = SongBeats();
  // An unused song takes the new tonic throughout. Once something has been entered, the key
  // changes but the music stays, whereas ChangeKey moves it.
  for (int b = 0; b < beats; ++b) SetTonicChordCell(b);
}

int CSongData::CountHoldRun(int cell) const {
  if (cell < 0 || cell >= kSongMaxCells) return 0;
  // The cell itself counts, whatever it holds. A note, two holds and a rest give 4. First slots
  // alone are looked at, and once the rests begin another hold ends the run.
  int count = 1;
  int k = cell + 1;
  while (k < kSongMaxCells && cells[k].slot[0] == NoteSlotHold) {
    ++count;
    ++k;
  }
  while (k < kSongMaxCells && cells[k].slot[0] == NoteSlotRest) {
    ++count;
    ++k;
  }
  return count;
}

void CSongData::CopyLyricText(char* buffer, size_t size) const {
  if (size == 0) return;
  const size_t len = FieldLen(lyrics_area, kLyricsAreaSize);
  size_t out = 0;
  for (size_t i = 0; i < len;) {
    const char ch = lyrics_area[i];
    // Line breaks are left out, so the copy is one line.
    if (ch == '\r' || ch == '\n') {
      ++i;
      continue;
    }
    // A double-byte character is copied as a pair. A lead byte at the very end of the text has no
    // partner and goes alone.
    const size_t w = (IsLeadByte(static_cast<uint8_t>(ch)) && i + 1 < len) ? 2 : 1;
    // Keeps one byte for the terminator and does not split a pair: with a size of 4, a second
    // double-byte character would need 4 bytes where 3 are free, so the copy stops after the
    // first.
    if (out + w > size - 1) break;
    std::memcpy(buffer + out, lyrics_area + i, w);
    out += w;
    i += w;
  }
  buffer[out] = 0;
}

void CSongData::LyricsToRests() {
  const int n = SongCells();
  for (int c = 0; c < n; ++c)
    for (int s = 0; s < 3; ++s)
      if (cells[c].lyric[s][0] != 0) {
        cells[c].slot[s] = NoteSlotRest;
        std::memset(cells[c].lyric[s], 0, 8);
      }
}

// ---------------------------------------------------------------------------
// Narrowing the lyrics text

namespace {

// Full-width katakana and their half-width forms.
const char* const kKanaPairs[][2] = {
    {"ァ", "ｧ"}, {"ア", "ｱ"}, {"ィ", "ｨ"}, {"イ", "ｲ"}, {"ゥ", "ｩ"}, {"ウ", "ｳ"}, {"ェ", "ｪ"},
    {"エ", "ｴ"}, {"ォ", "ｫ"}, {"オ", "ｵ"}, {"カ", "ｶ"}, {"ガ", "ｶﾞ"}, {"キ", "ｷ"}, {"ギ", "ｷﾞ"},
    {"ク", "ｸ"}, {"グ", "ｸﾞ"}, {"ケ", "ｹ"}, {"ゲ", "ｹﾞ"}, {"コ", "ｺ"}, {"ゴ", "ｺﾞ"}, {"サ", "ｻ"},
    {"ザ", "ｻﾞ"}, {"シ", "ｼ"}, {"ジ", "ｼﾞ"}, {"ス", "ｽ"}, {"ズ", "ｽﾞ"}, {"セ", "ｾ"}, {"ゼ", "ｾﾞ"},
    {"ソ", "ｿ"}, {"ゾ", "ｿﾞ"}, {"タ", "ﾀ"}, {"ダ", "ﾀﾞ"}, {"チ", "ﾁ"}, {"ヂ", "ﾁﾞ"}, {"ッ", "ｯ"},
    {"ツ", "ﾂ"}, {"ヅ", "ﾂﾞ"}, {"テ", "ﾃ"}, {"デ", "ﾃﾞ"}, {"ト", "ﾄ"}, {"ド", "ﾄﾞ"}, {"ナ", "ﾅ"},
    {"ニ", "ﾆ"}, {"ヌ", "ﾇ"}, {"ネ", "ﾈ"}, {"ノ", "ﾉ"}, {"ハ", "ﾊ"}, {"バ", "ﾊﾞ"}, {"パ", "ﾊﾟ"},
    {"ヒ", "ﾋ"}, {"ビ", "ﾋﾞ"}, {"ピ", "ﾋﾟ"}, {"フ", "ﾌ"}, {"ブ", "ﾌﾞ"}, {"プ", "ﾌﾟ"}, {"ヘ", "ﾍ"},
    {"ベ", "ﾍﾞ"}, {"ペ", "ﾍﾟ"}, {"ホ", "ﾎ"}, {"ボ", "ﾎﾞ"}, {"ポ", "ﾎﾟ"}, {"マ", "ﾏ"}, {"ミ", "ﾐ"},
    {"ム", "ﾑ"}, {"メ", "ﾒ"}, {"モ", "ﾓ"}, {"ャ", "ｬ"}, {"ヤ", "ﾔ"}, {"ュ", "ｭ"}, {"ユ", "ﾕ"},
    {"ョ", "ｮ"}, {"ヨ", "ﾖ"}, {"ラ", "ﾗ"}, {"リ", "ﾘ"}, {"ル", "ﾙ"}, {"レ", "ﾚ"}, {"ロ", "ﾛ"},
    {"ヮ", "ﾜ"}, {"ワ", "ﾜ"}, {"ヲ", "ｦ"}, {"ン", "ﾝ"}, {"ヴ", "ｳﾞ"}, {"ー", "ｰ"}, {"。", "｡"},
    {"「", "｢"}, {"」", "｣"}, {"、", "､"}, {"・", "･"}, {"゛", "ﾞ"}, {"゜", "ﾟ"}, {"　", " "},
};

// The ASCII form of a full-width letter, digit or symbol (two CP932 bytes),
// or 0 when it has none.
char NarrowAscii(uint8_t lead, uint8_t trail) {
  if (lead == 0x82) {
    // Digits and letters lie in unbroken runs, so the distance from the start of the run gives the
    // character: trail 0x63 is 3 past 0x60 and becomes 'D'.
    if (trail >= 0x4F && trail <= 0x58) return static_cast<char>('0' + trail - 0x4F);
    if (trail >= 0x60 && trail <= 0x79) return static_cast<char>('A' + trail - 0x60);
    if (trail >= 0x81 && trail <= 0x9A) return static_cast<char>('a' + trail - 0x81);
    return 0;
  }
  if (lead != 0x81) return 0;
  static const struct {
    uint8_t trail;
    char ascii;
  } kSymbols[] = {{0x49, '!'}, {0x94, '#'}, {0x90, '$'}, {0x93, '%'}, {0x95, '&'}, {0x69, '('},
                  {0x6A, ')'}, {0x96, '*'}, {0x7B, '+'}, {0x43, ','}, {0x7C, '-'}, {0x44, '.'},
                  {0x5E, '/'}, {0x46, ':'}, {0x47, ';'}, {0x83, '<'}, {0x81, '='}, {0x84, '>'},
                  {0x48, '?'}, {0x97, '@'}, {0x6D, '['}, {0x6E, ']'}, {0x4F, '^'}, {0x51, '_'},
                  {0x4D, '`'}, {0x6F, '{'}, {0x62, '|'}, {0x70, '}'}};
  // Symbols follow no order and are looked up one by one; one that is not listed returns 0.
  for (const auto& s : kSymbols)
    if (s.trail == trail) return s.ascii;
  return 0;
}

}  // namespace

void CSongData::NarrowLyricText() {
  const size_t len = FieldLen(lyrics_area, kLyricsAreaSize);
  std::string out;
  for (size_t i = 0; i < len;) {
    const uint8_t c = static_cast<uint8_t>(lyrics_area[i]);
    // A lead byte that ends the text is treated as a single byte below, so nothing past the text
    // is read.
    if (IsLeadByte(c) && i + 1 < len) {
      const uint8_t t = static_cast<uint8_t>(lyrics_area[i + 1]);
      std::string narrow;
      // Letters, digits and symbols are tried first; the kana table is searched when that returns
      // 0.
      if (char a = NarrowAscii(c, t)) {
        narrow = std::string(1, a);
      } else {
        // Compares the first two bytes of each table entry with CP932 bytes, so these literals
        // must be compiled in that character set for a match. A voiced kana becomes two half-width
        // bytes and keeps its length.
        for (const auto& pair : kKanaPairs)
          if (static_cast<uint8_t>(pair[0][0]) == c && static_cast<uint8_t>(pair[0][1]) == t) {
            narrow = pair[1];
            break;
          }
      }
      // Characters in neither table, such as kanji, stay as they are.
      if (narrow.empty()) narrow.assign(lyrics_area + i, 2);
      out += narrow;
      i += 2;
    } else {
      out += static_cast<char>(c);
      ++i;
    }
  }
  // Narrowing never makes the text longer than the whole-width one.
  std::memset(lyrics_area, 0, len);
  // The old text was zeroed over its full length first, so nothing of it remains behind a shorter
  // result.
  std::memcpy(lyrics_area, out.data(), std::min(out.size(), len));
}
