/*
 * Moves lyric text between the note slots of a song and leaves the notes themselves alone. Slots
 * are walked as one run of positions, and text is read through LyricAt and written through
 * SetLyricAt, which hold each lyric to kLyricBytes. The joins work out the new text and check its
 * length before the first write, while the shifts carry one lyric in hand from slot to slot in a
 * single pass. Which slots take part differs between the edits, so the test in each walk matters.
 * Nothing is kept between calls, and redrawing is left to the caller.
 */
#include "app/lyric_edits.h"

#include "draw/text_limits.h"
#include "song/song_data.h"
#include "util/gne_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lyric_edit {

namespace {

// A slot position as one number: cell x 3 + slot.
int PositionCount(const CSongData& song) { return song.SongCells() * 3; }

// Position 50 is cell 16, slot 2. The position is not checked, so it must lie from 0 to below
// PositionCount.
bool IsPitched(const CSongData& song, int position) {
  return song.cells[position / 3].slot[position % 3] > 0;
}

std::string LyricOfPosition(const CSongData& song, int position) {
  return LyricAt(song, position / 3, position % 3);
}

void SetLyricOfPosition(CSongData& song, int position, const std::string& text) {
  SetLyricAt(song, position / 3, position % 3, text);
}

// Every pitched position from `first` on, in order.
std::vector<int> PitchedFrom(const CSongData& song, int first) {
  // The list stays valid while a caller rewrites lyrics, because pitches decide it and lyrics do
  // not.
  std::vector<int> out;
  for (int p = std::max(first, 0); p < PositionCount(song); ++p) {
    if (IsPitched(song, p)) out.push_back(p);
  }
  return out;
}

bool IsSeparator(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// Skips one separator at text[i] (a carriage return or blank takes a line feed after it).
size_t SkipSeparator(const char* text, size_t i) {
  const char c = text[i];
  if (!IsSeparator(c)) return i;
  ++i;
  // Reading one further is within the string, as the separator just passed was not its terminator.
  // Only one separator goes: of two blanks, the second gives the next slot an empty syllable.
  if (c != '\n' && text[i] == '\n') ++i;
  return i;
}

// The cursor lyric with the first character of `next` appended, and `next` without it.
bool TakeFirstChar(std::string* into, std::string* from) {
  const size_t n = FirstCharLength(*from);
  // Checked before either string changes, so a refusal leaves both whole: 6 bytes take a
  // single-byte character but not a double-byte one.
  if (into->size() + n > kLyricBytes) return false;
  into->append(*from, 0, n);
  from->erase(0, n);
  return true;
}

Outcome SplitEnd(CSongData& song, int cell, int slot, bool push) {
  // The range test must come before the cell is read below.
  if (cell < 0 || cell >= song.SongCells() || slot < 0 || slot > 2) return Outcome::kNothing;
  if (song.cells[cell].slot[slot] < 0) return Outcome::kNothing;
  std::string lyric = LyricAt(song, cell, slot);
  if (lyric.empty()) return Outcome::kEmpty;
  // A lyric of one character is cut at 0, so all of it moves on and the cursor lyric ends empty.
  // From "abc" the piece is "c" and "ab" stays.
  const size_t cut = lyric.size() == 1 ? 0 : LastCharStart(lyric);
  const std::string piece = lyric.substr(cut);
  lyric.erase(cut);
  // The piece goes on first: with no note to take it, or a join that does not fit, the cursor
  // lyric stays whole.
  const Outcome moved = push ? InsertLyricShifting(song, piece.c_str(), cell, slot)
                             : PrependToNextLyric(song, piece.c_str(), cell, slot);
  if (moved != Outcome::kDone) return moved;
  // Both helpers write only behind the cursor slot, so the text read at the start is still current
  // here.
  SetLyricAt(song, cell, slot, lyric);
  return Outcome::kDone;
}

}  // namespace

size_t FirstCharLength(const std::string& text) {
  if (text.empty()) return 0;
  // A lead byte with nothing after it counts as one byte, which keeps a walk over the text from
  // passing its end.
  return GneIsLeadByte(static_cast<uint8_t>(text[0])) && text.size() > 1 ? 2 : 1;
}

// The walk cannot start from the end, since the second byte of a CP932 character may have the
// value of a lead byte or of a plain letter. Bytes 82 A0 61 give steps 0 and 2, so the answer is
// 2.
size_t LastCharStart(const std::string& text) {
  size_t i = 0, last = 0;
  while (i < text.size()) {
    last = i;
    i += FirstCharLength(text.substr(i, 2));
  }
  return last;
}

// Neither this nor SetLyricAt checks the cell or slot; the caller must have done so.
std::string LyricAt(const CSongData& song, int cell, int slot) {
  const std::string raw = SlotText(song.cells[cell].lyric[slot], kLyricBytes);
  return raw.substr(0, Cp932FitLength(raw, kLyricBytes));
}

void SetLyricAt(CSongData& song, int cell, int slot, const std::string& text) {
  // The sizeof gives the field's size only while the lyric slot is an array; a pointer there would
  // give the pointer's size.
  CopyToSlot(song.cells[cell].lyric[slot], sizeof song.cells[cell].lyric[slot], text);
}

size_t NextSyllable(const char* text, char* syllable) {
  size_t i = 0;
  size_t n = 0;
  // Zeroing all eight bytes first means the syllable is terminated on each way out, and empty for
  // a null text.
  if (syllable) std::memset(syllable, 0, kLyricBytes + 1);
  if (!text) return 0;
  while (text[i] != '\0') {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (IsSeparator(text[i])) {
      i = SkipSeparator(text, i);
      break;
    }
    // The full-width blank must be tested before the lead-byte branch, which would copy it as a
    // character of the syllable.
    if (c == 0x81 && static_cast<uint8_t>(text[i + 1]) == 0x40) {
      i += 2;
      if (text[i] == '\n') ++i;
      break;
    }
    // A lead byte just before the terminator is taken as one byte, so the terminator is not
    // stepped over. With four double-byte characters, three fill 6 bytes and the fourth would make
    // 8, so the answer is 6.
    const size_t width = GneIsLeadByte(c) && text[i + 1] != '\0' ? 2 : 1;
    // A character that would pass the slot starts the next syllable.
    if (n + width > kLyricBytes) break;
    if (syllable) std::memcpy(syllable + n, text + i, width);
    n += width;
    i += width;
    // A full syllable also takes the separator behind it, or the next call would start on it and
    // give an empty syllable: "abcdefg hi" answers 8.
    if (n >= kLyricBytes) {
      i = SkipSeparator(text, i);
      break;
    }
  }
  return i;
}

int PourLyrics(CSongData& song, const char* text, int cell) {
  if (!text) return 0;
  int written = 0;
  size_t at = 0;
  for (int p = std::max(cell, 0) * 3; p < PositionCount(song) && text[at] != '\0'; ++p) {
    const int v = song.cells[p / 3].slot[p % 3];
    // Rap slots take syllables here although IsPitched turns them away.
    if (v <= 0 && v != NoteSlotRap) continue;
    char syllable[kLyricBytes + 1];
    // At least one byte is used while text remains, so the pour moves on. An empty syllable clears
    // the slot's old lyric and counts as written; slots after the text's end keep theirs.
    at += NextSyllable(text + at, syllable);
    SetLyricOfPosition(song, p, syllable);
    ++written;
  }
  return written;
}

bool NextPitchedSlot(const CSongData& song, int* cell, int* slot) {
  // The search starts one position on: from cell 4, slot 2 it begins at 15, which is cell 5, slot
  // 0. From slot 0 it may find another slot of the same cell. When it fails, both arguments keep
  // their values.
  for (int p = std::max(*cell * 3 + *slot + 1, 0); p < PositionCount(song); ++p) {
    if (IsPitched(song, p)) {
      *cell = p / 3;
      *slot = p % 3;
      return true;
    }
  }
  return false;
}

Outcome PrependToNextLyric(CSongData& song, const char* text, int cell, int slot) {
  // On success the cell and slot now name the note found, so everything below works on that one.
  if (!text || !NextPitchedSlot(song, &cell, &slot)) return Outcome::kNothing;
  const std::string joined = std::string(text) + LyricAt(song, cell, slot);
  if (joined.size() > kLyricBytes) return Outcome::kTooLong;
  SetLyricAt(song, cell, slot, joined);
  return Outcome::kDone;
}

Outcome InsertLyricShifting(CSongData& song, const char* text, int cell, int slot) {
  if (!text) return Outcome::kNothing;
  // Refused up front, because SetLyricAt would cut a longer text without a word.
  if (std::strlen(text) > kLyricBytes) return Outcome::kTooLong;
  std::string carried = text;
  bool any = false;
  for (int p : PitchedFrom(song, cell * 3 + slot + 1)) {
    // Each slot's own lyric is read before it is overwritten and then carried on: "x" put before
    // a, b, c gives x, a, b.
    std::string own = LyricOfPosition(song, p);
    SetLyricOfPosition(song, p, carried);
    carried.swap(own);
    any = true;
  }
  // SplitEnd relies on kNothing here to keep the cursor lyric when no note follows.
  return any ? Outcome::kDone : Outcome::kNothing;
}

Outcome SplitEndToNext(CSongData& song, int cell, int slot) {
  return SplitEnd(song, cell, slot, false);
}

Outcome SplitEndAndPush(CSongData& song, int cell, int slot) {
  return SplitEnd(song, cell, slot, true);
}

Outcome JoinNextLyric(CSongData& song, int cell, int slot) {
  if (cell < 0 || cell >= song.SongCells() || slot < 0 || slot > 2) return Outcome::kNothing;
  if (!CSongData::TakesLyric(song.cells[cell].slot[slot])) return Outcome::kNoNote;
  int c = cell, s = slot;
  if (!NextPitchedSlot(song, &c, &s)) return Outcome::kNothing;
  std::string into = LyricAt(song, cell, slot);
  std::string from = LyricAt(song, c, s);
  // Without this test an empty lyric would hand over no bytes and still be answered as kDone.
  if (from.empty()) return Outcome::kNothing;
  if (!TakeFirstChar(&into, &from)) return Outcome::kTooLong;
  SetLyricAt(song, cell, slot, into);
  SetLyricAt(song, c, s, from);
  return Outcome::kDone;
}

Outcome JoinNextLyricAndPull(CSongData& song, int cell, int slot) {
  if (cell < 0 || cell >= song.SongCells() || slot < 0 || slot > 2) return Outcome::kNothing;
  if (!CSongData::TakesLyric(song.cells[cell].slot[slot])) return Outcome::kNoNote;
  // The chain: the cursor, then pitched slots up to the first without a lyric.
  std::vector<int> chain = {cell * 3 + slot};
  // The cursor's own lyric may be empty; only the slots after it end the chain.
  for (int p : PitchedFrom(song, cell * 3 + slot + 1)) {
    if (LyricOfPosition(song, p).empty()) break;
    chain.push_back(p);
  }
  if (chain.size() < 2) return Outcome::kNothing;
  // Every join is worked out first; one that does not fit leaves the song as it was.
  std::vector<std::string> texts;
  texts.reserve(chain.size());
  for (int p : chain) texts.push_back(LyricOfPosition(song, p));
  // Going forward, each lyric gives up its first character before it gains one, so the length test
  // sees the room just freed. From a, bc, de come ab, cd, e.
  for (size_t i = 0; i + 1 < texts.size(); ++i) {
    if (!TakeFirstChar(&texts[i], &texts[i + 1])) return Outcome::kTooLong;
  }
  for (size_t i = 0; i < chain.size(); ++i) SetLyricOfPosition(song, chain[i], texts[i]);
  return Outcome::kDone;
}

Outcome PullNextLyric(CSongData& song, int cell, int slot) {
  if (cell < 0 || cell >= song.SongCells() || slot < 0 || slot > 2) return Outcome::kNothing;
  // Lyric places from the cursor cell on, latest first within a cell as the walk meets them.
  int cursorPlace = -1;
  // Of several lyrics in the cursor cell, the one in the highest slot takes the join.
  for (int s = 2; s >= 0 && cursorPlace < 0; --s) {
    if (!LyricAt(song, cell, s).empty()) cursorPlace = cell * 3 + s;
  }
  std::vector<int> later;
  // The walk starts at the next cell and goes by lyrics, not pitches, so other lyrics of the
  // cursor cell stay put.
  for (int p = (cell + 1) * 3; p < PositionCount(song); ++p) {
    if (!LyricOfPosition(song, p).empty()) later.push_back(p);
  }
  if (later.empty()) return Outcome::kNothing;
  // A cursor cell without a lyric takes the first one at the cursor slot, which must start a
  // note: the lyric is not dropped, nor put on a rest.
  if (cursorPlace < 0) {
    if (!CSongData::TakesLyric(song.cells[cell].slot[slot])) return Outcome::kNoNote;
    cursorPlace = cell * 3 + slot;
  }
  const std::string joined = LyricOfPosition(song, cursorPlace) + LyricOfPosition(song, later[0]);
  // Tested before the first write, so a refusal leaves every lyric in place.
  if (joined.size() > kLyricBytes) return Outcome::kTooLong;
  SetLyricOfPosition(song, cursorPlace, joined);
  // Each lyric moves one lyric place earlier; the last place empties.
  for (size_t i = 0; i + 1 < later.size(); ++i) {
    // Ascending order reads each lyric before it is overwritten: with a at the cursor, then b, c,
    // d, the result is ab, c, d and an empty place.
    SetLyricOfPosition(song, later[i], LyricOfPosition(song, later[i + 1]));
  }
  SetLyricOfPosition(song, later.back(), "");
  return Outcome::kDone;
}

void PushLyricsFromCursor(CSongData& song, int cell) {
  std::string carried;
  for (int p = std::max(cell, 0) * 3; p < PositionCount(song); ++p) {
    // A slot below 0 is passed over: it gives up no lyric and receives none.
    if (song.cells[p / 3].slot[p % 3] < 0) continue;
    std::string own = LyricOfPosition(song, p);
    // The carried text starts empty, so the first slot that takes part loses its lyric to the next
    // one.
    SetLyricOfPosition(song, p, carried);
    carried.swap(own);
  }
}

void ShiftLyricsLater(CSongData& song, int bar) {
  const int first = song.CellIndex(std::max(bar, 0), 0);
  // A negative index means there is no such place to start from, and the song stays as it is.
  if (first < 0) return;
  std::string carried;
  for (int p : PitchedFrom(song, first * 3)) {
    std::string own = LyricOfPosition(song, p);
    SetLyricOfPosition(song, p, carried);
    carried.swap(own);
  }
}

void ShiftLyricsEarlier(CSongData& song, int bar) {
  const int first = song.CellIndex(std::max(bar, 0), 0);
  if (first < 0) return;
  const std::vector<int> pitched = PitchedFrom(song, first * 3);
  // Starting at 1 means a single note has nothing to take and keeps its lyric. Lyrics a, b, c
  // become b, c, c.
  for (size_t i = 1; i < pitched.size(); ++i) {
    SetLyricOfPosition(song, pitched[i - 1], LyricOfPosition(song, pitched[i]));
  }
}

}  // namespace lyric_edit
