// The main window's lyric commands: the lyric panel's pour and its four buttons, the two Ctrl
// keys and the bar menu's shifts, each working on the song at the cursor and redrawing the
// melody box. A join that would not fit a note's lyric is refused with a box.
#include "app/lyric_edits.h"
#include "app/main_dialog.h"
#include "dialogs/dialog_text.h"

#include "song/song_data.h"
#include "util/gne.h"

#include <algorithm>

namespace {

// WindowProc hands the messages kMsgApp + 42 to kMsgApp + 45 to LyricEdit unchanged, so these four
// values must match those; a number that differs falls to the default case there and edits
// nothing.
constexpr uint32_t kMsgSplitAndPush = 0x8000 + 42;
constexpr uint32_t kMsgSplitToNext = 0x8000 + 43;
constexpr uint32_t kMsgJoinAndPull = 0x8000 + 44;
constexpr uint32_t kMsgJoinNext = 0x8000 + 45;

}  // namespace

int CBrevantDlg::NextSyllable(const char* text, char* syllable) {
  return static_cast<int>(lyric_edit::NextSyllable(text, syllable));
}

// Folds the outcome into a bool: a join that is too long and a song with no later note both answer
// false. Unlike the commands below, it neither goes through ChangeSong nor redraws.
bool CBrevantDlg::PrependToNextLyric(const char* text, int cell, int slot) {
  return song && lyric_edit::PrependToNextLyric(*song, text, cell, slot) ==
                     lyric_edit::Outcome::kDone;
}

bool CBrevantDlg::InsertLyricShifting(const char* text, int cell, int slot) {
  return song && lyric_edit::InsertLyricShifting(*song, text, cell, slot) ==
                     lyric_edit::Outcome::kDone;
}

// A cursor of the lyric panel without a place (-1) stands at the song's start.
int CBrevantDlg::LyricCursorCell(int bar, int eighth) {
  int cell = 0;
  // CursorCell counts bar x beats x 2 + eighth: with 4 beats, bar 2 and eighth 3 give cell 19.
  CursorCell(&cell, nullptr, std::max(bar, 0), std::max(eighth, 0));
  return cell;
}

// Only the cell is checked, so the slot must already be valid; both callers pass 0 or 1.
int CBrevantDlg::CursorSlotValue(int cell, int slot) const {
  return song && cell >= 0 && cell < kSongMaxCells ? song->cells[cell].slot[slot] : NoteSlotVacant;
}

void CBrevantDlg::ReportLyricEdit(int outcome, int value) {
  switch (static_cast<lyric_edit::Outcome>(outcome)) {
    case lyric_edit::Outcome::kEmpty: GneMessageBox("LyricDivSend"); break;
    case lyric_edit::Outcome::kTooLong: ErrorMsg(0); break;
    case lyric_edit::Outcome::kNoNote:
      // NoSyllableText may answer null for a value, and then no box appears.
      if (const char* why = dialog_text::NoSyllableText(value)) GneMessageBox(why);
      break;
    default: break;
  }
}

void CBrevantDlg::PourLyrics(const char* text, int bar, int eighth) {
  if (!song) return;
  ChangeSong([&] {
    lyric_edit::PourLyrics(*song, text, LyricCursorCell(bar, eighth));
    return true;
  });
  RefreshMelodyBox(1);
}

void CBrevantDlg::LyricEdit(uint32_t message, int bar, int eighth) {
  if (!song) return;
  const int cell = LyricCursorCell(bar, eighth);
  // The cursor's half picks slot 0 or 1; the third slot is not reached from here.
  const int slot = cursorHalf == 1 ? 1 : 0;
  lyric_edit::Outcome outcome = lyric_edit::Outcome::kNothing;
  ChangeSong([&] {
    switch (message) {
      case kMsgSplitAndPush: outcome = lyric_edit::SplitEndAndPush(*song, cell, slot); break;
      case kMsgSplitToNext: outcome = lyric_edit::SplitEndToNext(*song, cell, slot); break;
      case kMsgJoinAndPull: outcome = lyric_edit::JoinNextLyricAndPull(*song, cell, slot); break;
      case kMsgJoinNext: outcome = lyric_edit::JoinNextLyric(*song, cell, slot); break;
      // An unknown message answers false to ChangeSong and leaves the outcome at kNothing, so no
      // box follows.
      default: return false;
    }
    return true;
  });
  // The edits write lyrics and leave slot values alone, so the value read here is still the one
  // that the edit judged.
  ReportLyricEdit(static_cast<int>(outcome), CursorSlotValue(cell, slot));
  RefreshMelodyBox(1);
}

void CBrevantDlg::PullNextLyric(int bar, int eighth) {
  if (!song) return;
  const int cell = LyricCursorCell(bar, eighth);
  // This slot counts only when the cursor cell has no lyric; otherwise the edit finds the place
  // itself.
  const int slot = cursorHalf == 1 ? 1 : 0;
  lyric_edit::Outcome outcome = lyric_edit::Outcome::kNothing;
  ChangeSong([&] {
    outcome = lyric_edit::PullNextLyric(*song, cell, slot);
    return true;
  });
  ReportLyricEdit(static_cast<int>(outcome), CursorSlotValue(cell, slot));
  RefreshMelodyBox(1);
}

// Works from the first slot of the cursor's cell, whichever half the cursor stands on.
void CBrevantDlg::PushLyricsFromCursor(int bar, int eighth) {
  if (!song) return;
  ChangeSong([&] {
    lyric_edit::PushLyricsFromCursor(*song, LyricCursorCell(bar, eighth));
    return true;
  });
  RefreshMelodyBox(1);
}

void CBrevantDlg::ShiftLyricsLater(int bar) {
  if (!song) return;
  ChangeSong([&] {
    lyric_edit::ShiftLyricsLater(*song, bar);
    return true;
  });
  RefreshMelodyBox(1);
}

// With two or more pitched notes from the bar on, the last two end up with the same lyric.
void CBrevantDlg::ShiftLyricsEarlier(int bar) {
  if (!song) return;
  ChangeSong([&] {
    lyric_edit::ShiftLyricsEarlier(*song, bar);
    return true;
  });
  RefreshMelodyBox(1);
}
