// The chord and note cells of the main window: the chord cursor on a beat and the note cursor on
// a sixteenth, the chord names of the visible bars, entering the panels' chords and notes, and
// runs of notes made triplets.
#include "app/main_dialog.h"

#include "app/main_globals.h"
#include "dialogs/melody_panel.h"
#include "draw/chord_cell_picture.h"
#include "draw/counter_picture.h"
#include "draw/main_dialog_helper.h"
#include "music/midi_out_device.h"
#include "platform/core/clock.h"
#include "platform/qt/app_message.h"
#include "song/cantrel_uty.h"
#include "song/song_data.h"
#include "util/music_names.h"

#include <QComboBox>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The length is capped at 8 because a name that fills the whole field has no terminating zero.
std::string FieldText(const char* field) { return std::string(field, strnlen(field, 8)); }

// A chord name as the cell shows it: spelled for the key, with its slash bass.
std::string CellName(const std::string& name, int bass, int keyRow) {
  // The song keeps basses as unsigned bytes, so a bass of -1 is stored as 255. The cast to int8_t
  // turns it back into -1 before the speller sees it.
  return CCantrelUty::SpellChordForKey(keyRow, name.c_str(), static_cast<int8_t>(bass));
}

// Source and target slots of the triplet figures, counted from the first slot of the run.
struct TripletPattern {
  // A cell, one eighth long, has three slots, so a run of 12 slots is four cells or two beats, and
  // a run of 6 is one beat.
  int run;  // slots
  int count;
  int source[4];
  int target[4];
};
// In the first pattern, events on the first, second and fourth eighths of two beats (slots 0, 3,
// 9) move to slots 0, 4 and 8, which makes three equal lengths of four slots. In the third, four
// sixteenths at 0, 1, 3 and 4 become three thirds of the first eighth, with the fourth note on the
// second eighth.
constexpr TripletPattern kTripletPatterns[6] = {
    {12, 3, {0, 3, 9}, {0, 4, 8}},       {6, 3, {0, 1, 4}, {0, 2, 4}},
    {6, 4, {0, 1, 3, 4}, {0, 1, 2, 3}},  {12, 3, {0, 6, 9}, {0, 4, 8}},
    {6, 2, {0, 3}, {0, 4}},              {3, 2, {0, 1}, {0, 2}},
};

}  // namespace

// ------------------------------------------------------------------------------ chord cells

void CBrevantDlg::GetChordCell(int bar, int beat, char* text, int* attribute) const {
  // The product is taken in 64 bits so that a huge bar number cannot wrap round into the valid
  // range. A place outside the song's beats gives an empty name and attribute 0.
  const long long b = static_cast<long long>(bar) * SongBeatsPerBar() + beat;
  if (text) text[0] = '\0';
  if (attribute) *attribute = 0;
  if (!song || b < 0 || b >= kSongMaxBeats) return;
  if (text) {
    const std::string name = FieldText(song->chords[b].first);
    // A full field copies 8 characters and a terminator, so the caller's buffer must hold at least
    // 9 bytes.
    std::memcpy(text, name.c_str(), name.size() + 1);
  }
  if (attribute) *attribute = song->bass_first[b];
}

void CBrevantDlg::GetNextChordCell(int bar, int beat, char* text, int* attribute) const {
  const int beats = SongBeatsPerBar();
  // The step stops at the song's last beat, which is therefore its own successor. Without a song
  // this is beat 0, and GetChordCell then gives the empty result.
  const int last = std::max(0, std::min(song ? song->SongBeats() : 0, kSongMaxBeats) - 1);
  const int b = std::min(bar * beats + beat + 1, last);
  GetChordCell(b / beats, b % beats, text, attribute);
}

void CBrevantDlg::GetPreviousChordCell(int bar, int beat, char* text, int* attribute) const {
  const int beats = SongBeatsPerBar();
  // Beat 0 is its own predecessor.
  const int b = std::max(bar * beats + beat - 1, 0);
  GetChordCell(b / beats, b % beats, text, attribute);
}

void CBrevantDlg::SetChordCell(int bar, int beat, const char* text, int attribute) {
  const long long b = static_cast<long long>(bar) * SongBeatsPerBar() + beat;
  if (!song || !text || b < 0 || b >= kSongMaxBeats) return;
  char* field = song->chords[b].first;
  // Clearing all eight bytes and copying at most seven keeps the field terminated. Just the beat's
  // first half is written; a second chord on the beat stays.
  std::memset(field, 0, 8);
  std::memcpy(field, text, strnlen(text, 7));
  song->bass_first[b] = static_cast<uint8_t>(attribute);
}

// `cell` counts from the top of the page, while the panels keep the song's bar. With `follow` 0
// the chord cursor leads and takes the window's cursor with it. With 1 it follows the note cursor,
// so the window's cursor is left for SetNoteCursor to set.
void CBrevantDlg::SetChordCursor(int cell, int beat, int follow) {
  if (!song) return;
  const int bar = SongBarOfCell(cell);
  // Nothing has been changed yet at this point, so a song that cannot grow leaves cursor and
  // panels as they were.
  if (!GrowSongTo(bar + 1)) return;
  chordFields.entryMode = 0;
  if (follow == 1 && !melodyFields.visible) {
    melodyFields.cursorBar = bar;
    melodyFields.cursorEighth = beat * 2;
    melodyFields.changed = 0;
  } else if (follow == 0) {
    cursorBar = cell;
    cursorEighth = beat * 2;
    cursorHalf = 0;
  }
  ShowChordCellCursor(cell, beat);
  const int beats = SongBeatsPerBar();
  // The length offered ends at the bar line: a chord that lasts six beats from beat 1 of a
  // four-beat bar gives min(6, 3) = 3.
  chordFields.beats = std::min(song->CountSameChordBeats(bar, beat), beats - beat);
  int key = 0;
  song->GetPreviousChord(bar, beat, &chordFields.previousRoot, &chordFields.previousType, &key,
                         &chordFields.previousBass);
  chordFields.previousKey = key;
  chordFields.listsEnabled = true;
  song->GetChord(bar, beat, &chordFields.root, &chordFields.type, &chordFields.key,
                 &chordFields.bass, chordFields.entryMode == 1 ? 1 : 0);
  if (chordFields.root == -1 && chordFields.type == -1 && chordFields.bass == -1) {
    // A "Skip" beat: the panel offers to erase.
    chordFields.entryMode = 2;
    chordFields.listsEnabled = false;
  }
  chordFields.keyRow = SelectedKeyRow();
  chordFields.cursorBar = bar;
  chordFields.cursorBeat = beat;
  ++chordFields.refreshes;
  chordFields.visible = true;
  ShowChordPanel();
  // With `follow` 1 nothing is posted, since SetNoteCursor has already filled the melody panel.
  if (follow == 0 && melodyFields.visible) plat::PostAppMessage(this, kMsgApp + 14);
  RefreshScore(0);
}

void CBrevantDlg::MoveChordCursorNext() {
  const int beats = SongBeatsPerBar();
  int cell = std::max(cursorBar, 0);
  // The cursor column is kept in eighths, two to the beat, so halving it gives the beat.
  int b = std::max(cursorEighth, 0) / 2 + 1;
  if (b >= beats) {
    ++cell;
    b = 0;
  }
  // The test is made before any scrolling, so at the song's limit the page stays still. In four
  // beats 1024 beats allow 256 bars.
  if (SongBarOfCell(cell) >= kSongMaxBeats / beats) {
    Beep(100);
    return;
  }
  // The cursor walks on to the next row of the page, which scrolls when it has to.
  if (cell >= g_barsPerPage) {
    const int before = topRow;
    ScrollRowDown();
    // The cell is moved back by the rows that really scrolled. With four bars to a row and 16 to a
    // page, cell 16 becomes 12 after one row. If the page could not scroll, the cursor stays on
    // the last beat shown.
    cell -= (topRow - before) * g_barsPerRow;
    if (cell >= g_barsPerPage) {
      cell = g_barsPerPage - 1;
      b = beats - 1;
    }
  }
  SetChordCursor(cell, b, 0);
}

void CBrevantDlg::MoveChordCursorPrevious() {
  const int beats = SongBeatsPerBar();
  int cell = std::max(cursorBar, 0);
  int b = std::max(cursorEighth, 0) / 2 - 1;
  if (b < 0) {
    --cell;
    b = beats - 1;
  }
  if (cell < 0) {
    const int before = topRow;
    ScrollRowUp();
    // Mirror of the forward step: with four bars to a row, cell -1 becomes 3 after one row. At the
    // top of the song nothing scrolls and the cursor rests on the first beat.
    cell += (before - topRow) * g_barsPerRow;
    if (cell < 0) {
      cell = 0;
      b = 0;
    }
  }
  SetChordCursor(cell, b, 0);
}

void CBrevantDlg::ShowChordCellCursor(int cell, int beat) {
  if (!chordCells) return;
  for (int c = 0; c < CChordCellPicture::Count(); ++c) CChordCellPicture::ClearCursor(c);
  // A cell off the page is accepted and leaves no cursor shown; callers pass a bar minus the
  // page's first bar without checking it.
  if (cell >= 0 && cell < g_barsPerPage) CChordCellPicture::SetCursor(cell, 0, beat);
  CChordCellPicture::DrawAll();
  CChordCellPicture::BlitAll();
}

// Builds the text from the beat's two halves and the beat before. An empty string with `active`
// true means that the previous chord goes on. The song must exist and `beat` must be within its
// range.
std::string CBrevantDlg::ChordCellText(int beat, bool* active) const {
  const int K = SelectedKeyRow();
  ChordCell& cell = song->chords[beat];
  const uint8_t lead = static_cast<uint8_t>(cell.second[0]);
  // A second half that begins with either byte counts as empty. It is cleared in the song itself,
  // so drawing a cell can write to the song although the method is const.
  if (lead == 0xCD || lead == 0xCC) std::memset(cell.second, 0, 8);
  const std::string A = FieldText(cell.first);
  std::string B = FieldText(cell.second);
  const int a = song->bass_first[beat], b = song->bass_second[beat];
  // An empty second name with a different bass means the same chord over a new bass, so the name
  // is repeated to be shown after the bar sign. With equal basses the beat has one chord.
  if (B.empty() && a != b) B = A;
  std::string P, Q;
  int p = 0, q = 0;
  if (beat > 0) {
    P = FieldText(song->chords[beat - 1].first);
    Q = FieldText(song->chords[beat - 1].second);
    p = song->bass_first[beat - 1];
    q = song->bass_second[beat - 1];
  }
  *active = true;
  if (A == "----" || A == "Skip") {
    *active = false;
    return std::string();
  }
  const bool barStart = beat % SongBeatsPerBar() == 0;
  // A bar's first beat always shows its name. Elsewhere both halves must match the previous beat,
  // and that beat must not have changed chord midway: after C|G, another C|G is written out again,
  // because its C follows a G.
  if (!barStart && A == P && a == p && B == Q && b == q && (Q.empty() || (Q == P && q == p))) {
    return std::string();  // the chord goes on unchanged
  }
  std::string name1 = CellName(A, a, K);
  if (B.empty()) return name1;
  const std::string name2 = CellName(B, b, K);
  // The first half goes on from whatever ended the previous beat: its second chord, or its first
  // when it had no second. After a whole beat of C, the beat C|G therefore shows as "|G".
  const bool continues = !barStart && ((A == Q && a == q) || (A == P && a == p && Q.empty()));
  return continues ? "|" + name2 : name1 + "|" + name2;
}

void CBrevantDlg::RedrawChordCells() {
  if (!chordCells || !song) return;
  const int beats = SongBeatsPerBar();
  for (int c = 0; c < g_barsPerPage; ++c) {
    const int bar = SongBarOfCell(c);
    // A cell has four beat places in every metre. In three beats the fourth would compute the next
    // bar's first beat, so `j < beats` must be tested before the text is fetched.
    for (int j = 0; j < 4; ++j) {
      const int beat = bar * beats + j;
      bool active = j < beats && bar < song->bar_count && beat < kSongMaxBeats;
      std::string text;
      if (active) text = ChordCellText(beat, &active);
      CChordCellPicture::SetCellText(c, j, text, 0);
      CChordCellPicture::SetCellActive(c, 0, j, active ? 1 : 0);
    }
  }
  CChordCellPicture::DrawAll();
  CChordCellPicture::BlitAll();
}

void CBrevantDlg::EnterChord() {
  if (!song) return;
  const ChordPanelFields& f = chordFields;
  // The chord is sounded only while the song is not playing and when the panel has both root and
  // type. The 30 ms wait blocks this thread.
  if (g_isPlaying.load() != 1 && f.root >= 0 && f.type >= 0) {
    int pitches[8] = {};
    const int count = CCantrelCommon::GetChordPitches(pitches, f.root, f.type, f.bass);
    ReopenAuditionDevice();
    if (g_auditionDevice) {
      for (int i = 0; i < count; ++i) g_auditionDevice->NoteOn(pitches[i], config.inputVelocity, 0);
      plat::SleepMs(30);
      for (int i = 0; i < count; ++i) g_auditionDevice->NoteOff(pitches[i], 0);
    }
  }
  ChangeSong([&] {
    const int mode = f.entryMode;
    // Mode 1 writes the second half of the cursor's beat. With a length of 3 on beat 1, the half
    // beat is set here and the call below fills two whole beats from beat 2.
    song->SetChord(f.cursorBar, f.cursorBeat, f.root, f.type, f.beats, f.bass, mode == 1);
    // A chord entered on the second half of a beat also fills the following beats of the bar.
    if (mode == 1 && f.beats - 1 > 0 && f.cursorBeat + 1 < SongBeatsPerBar()) {
      song->SetChord(f.cursorBar, f.cursorBeat + 1, f.root, f.type, f.beats - 1, f.bass, false);
    }
    return true;
  });
  RedrawChordCells();
  // The panel keeps a song bar, so it is turned back into a cell of the page, which may have
  // scrolled away from it.
  ShowChordCellCursor(f.cursorBar - topRow * g_barsPerRow, f.cursorBeat);
}

void CBrevantDlg::EnterChordOnBeat() {
  if (!song) return;
  const ChordPanelFields& f = chordFields;
  ChangeSong([&] {
    // The panel's length and half-beat mode are ignored: exactly one whole beat is written, and no
    // chord is sounded.
    song->SetChord(f.cursorBar, f.cursorBeat, f.root, f.type, 1, f.bass, false);
    return true;
  });
  RedrawChordCells();
}

// ------------------------------------------------------------------------------- note cells

// The melody panel's fields take the note at (bar, eighth) of the song: its second sixteenth when
// `half` is 1 and the cell is split. Gives the half shown (0 or 1). A place outside the song only
// moves the panel's position there.
int CBrevantDlg::LoadMelodyFields(int bar, int eighth, int half) {
  MelodyPanelFields& m = melodyFields;
  // A negative index marks a place outside the song. The song itself must exist; this method does
  // not check it.
  const bool inSong = song->CellIndex(bar, eighth) >= 0;
  const bool second = half == 1 && inSong && song->IsCellSplit(bar, eighth);
  char text[32];
  // Bar and eighth are shown counting from 1: bar 4, eighth 2, second sixteenth gives "005-03.5".
  std::snprintf(text, sizeof text, second ? "%03d-%02d.5" : "%03d-%02d", bar + 1, eighth + 1);
  m.position = text;
  m.cursorBar = bar;
  m.cursorEighth = eighth;
  m.secondSixteenth = second ? 1 : 0;
  // Freshly loaded fields count as untouched, so EnterPanelNote writes nothing until the user
  // changes one.
  m.changed = 0;
  if (!inSong) return 0;
  char lyric[8] = {};
  int value;
  if (second) {
    value = song->GetSecondSlot(bar, eighth);
    m.lengthRow = CSongData::NoteValueIndex(song->GetSlotLength(bar, eighth, true));
  } else {
    value = song->GetSlotValue(bar, eighth, false);
    m.lengthRow = CSongData::NoteValueIndex(song->GetNoteLength(bar, eighth));
  }
  song->GetSlotLyric(bar, eighth, lyric, second);
  CMelodyDlg::RowsOfValue(value, &m.typeRow, &m.nameRow);
  m.pitch = value;
  m.lyric.assign(lyric, strnlen(lyric, 7));
  return second ? 1 : 0;
}

void CBrevantDlg::SetNoteCursor(int cell, int eighth, int half) {
  if (!song) return;
  const int bar = SongBarOfCell(cell);
  if (!GrowSongTo(bar + 1)) return;
  // The half shown can differ from the one asked for: an unsplit cell gives 0.
  cursorHalf = LoadMelodyFields(bar, eighth, half);
  MelodyPanelFields& m = melodyFields;
  m.visible = true;
  ShowMelodyPanel();
  // The melody panel is already marked visible, so this call with `follow` 1 moves just the chord
  // side and does not overwrite the position loaded above.
  if (chordFields.visible) SetChordCursor(cell, eighth / 2, 1);
  cursorBar = cell;
  cursorEighth = eighth;
  RefreshMelodyBox(0);
  RefreshScore(0);
  if (barCounter) CCounterPicture::SetValue(0, bar + 1);
  AuditionPanelNote();
}

void CBrevantDlg::GoToNotePosition(int bar, int eighth, int half) {
  // The page follows the cursor a row at a time.
  for (int guard = 0; guard < kSongMaxBeats && bar >= (topRow * g_barsPerRow + g_barsPerPage);
       ++guard) {
    const int before = topRow;
    ScrollRowDown();
    if (topRow == before) break;
  }
  for (int guard = 0; guard < kSongMaxBeats && bar < topRow * g_barsPerRow; ++guard) {
    const int before = topRow;
    ScrollRowUp();
    if (topRow == before) break;
  }
  const int cell = bar - topRow * g_barsPerRow;
  // If scrolling could not bring the bar onto the page, the cursor stays where it was.
  if (cell < 0 || cell >= g_barsPerPage) return;
  SetNoteCursor(cell, eighth, half);
}

void CBrevantDlg::NoteWalkStart(int* bar, int* eighth, int* half) const {
  *bar = SongBarOfCell(std::max(cursorBar, 0));
  *eighth = std::max(cursorEighth, 0);
  *half = cursorHalf == 1 ? 1 : 0;
  const MelodyPanelFields& m = melodyFields;
  // When the window's cursor stands on a bar past the song's end, the walk starts from the melody
  // panel's place instead, provided that lies within the song.
  if (song && *bar >= song->bar_count && m.cursorBar >= 0 && m.cursorBar < song->bar_count) {
    *bar = m.cursorBar;
    *eighth = std::max(m.cursorEighth, 0);
    *half = m.secondSixteenth == 1 ? 1 : 0;
  }
}

// Steps to the next slot that is not a hold, so the cells a long note covers are passed over. The
// place is updated in place, and after a false result it has already moved past the end and must
// not be used.
bool CBrevantDlg::NextEventPlace(int* bar, int* eighth, int* half) const {
  const int eighths = SongBeatsPerBar() * 2;
  const int limit = kSongMaxBeats / SongBeatsPerBar();
  if (*half == 0 && song->IsCellSplit(*bar, *eighth)) {
    *half = 1;
    return true;
  }
  for (;;) {
    if (++*eighth >= eighths) {
      *eighth = 0;
      ++*bar;
    }
    if (*bar >= limit) return false;
    const int c = song->CellIndex(*bar, *eighth);
    if (c < 0) return false;
    if (song->cells[c].slot[0] != NoteSlotHold) {
      *half = 0;
      return true;
    }
    // The first sixteenth still holds the earlier note, but something new begins on the second.
    if (song->cells[c].slot[1] != NoteSlotHold) {
      *half = 1;
      return true;
    }
  }
}

void CBrevantDlg::MoveNoteCursorNext() {
  if (!song) return;
  int bar, e, half;
  NoteWalkStart(&bar, &e, &half);
  if (!NextEventPlace(&bar, &e, &half)) {
    ErrorMsg(0);
    return;
  }
  GoToNotePosition(bar, e, half);
}

void CBrevantDlg::MoveNoteCursorPrevious() {
  if (!song) return;
  const int eighths = SongBeatsPerBar() * 2;
  int bar, e, half;
  NoteWalkStart(&bar, &e, &half);
  const int here = song->CellIndex(bar, e);
  // From the second sixteenth the nearest earlier event is the first one of the same cell, unless
  // that one is a hold.
  if (half == 1 && here >= 0 && song->cells[here].slot[0] != NoteSlotHold) {
    GoToNotePosition(bar, e, 0);
    return;
  }
  for (;;) {
    if (--e < 0) {
      e = eighths - 1;
      --bar;
    }
    if (bar < 0) {
      GoToNotePosition(0, 0, 0);
      return;
    }
    const int c = song->CellIndex(bar, e);
    // The walk may begin beyond the song's cells; it keeps stepping back until it reaches one that
    // exists.
    if (c < 0) continue;
    // Going backwards, a split cell is met at its second sixteenth first.
    if (song->IsCellSplit(bar, e)) {
      GoToNotePosition(bar, e, 1);
      return;
    }
    if (song->cells[c].slot[0] != NoteSlotHold) {
      GoToNotePosition(bar, e, 0);
      return;
    }
  }
}

void CBrevantDlg::EnterPanelNote(int audition, int boxMode, int draw) {
  if (!song) return;
  // The note and the bars the song grows by for it are one edit.
  ChangeSong([&] {
    EnterPanelNoteInSong(audition, boxMode, draw);
    return true;
  });
}

void CBrevantDlg::EnterPanelNoteInSong(int audition, int boxMode, int draw) {
  MelodyPanelFields& m = melodyFields;
  const int bar = m.cursorBar, eighth = m.cursorEighth;
  const bool second = m.secondSixteenth == 1;
  const int c = song->CellIndex(bar, eighth);
  if (c < 0) return;
  // Only what the user changed is entered: the panel's rows cannot show every cell (lengths
  // without a row), and after an undo or another edit they show an older note.
  const int changed = m.changed;
  if (changed == 0) return;
  const int current = song->cells[c].slot[second ? 1 : 0];
  // Anything else in the slot continues an earlier event. Entering there starts a new one, so
  // length and pitch are then taken from the panel even if the user changed only the lyric.
  const bool startsEvent = current >= NoteSlotRest || current == NoteSlotRap;
  const bool newLength = (changed & MelodyPanelFields::kLengthChanged) || !startsEvent;
  const int value = (changed & MelodyPanelFields::kPitchChanged) || !startsEvent
                        ? CMelodyDlg::PitchOfFields(m)
                        : current;
  // A note that would pass the song's 1024 beats changes nothing.
  if (newLength && !GrowForNote(bar, eighth, m.lengthRow, second ? 1 : 0)) return;
  m.changed = 0;
  if (g_isPlaying.load() != 1 && audition == 1) AuditionPanelNote();
  if (changed & MelodyPanelFields::kLyricChanged) {
    song->SetLyric(bar, eighth, m.lyric.c_str(), second);
  }
  if (newLength) {
    // SetNote is used when a length has to be laid down; a mere change of pitch takes the branch
    // below.
    song->SetNote(bar, eighth, value, m.lengthRow, second);
  } else if (value != current) {
    // The event keeps its length and its lyric.
    song->cells[c].slot[second ? 1 : 0] = value;
    // The slot was written directly, so the pitch range has to be brought up to date here.
    song->UpdatePitchRange(-1);
  }
  RefreshMelodyBox(boxMode);
  if (draw == 1) {
    double length = 0;
    song->GetNoteAt(bar, eighth, &length, second);
    // Positions are in eighths. In four beats a note of length 2 on eighth 7 ends at 9, past the
    // bar's 8, and asks for the wider redraw; one that ends exactly at 8 does not.
    const bool across = eighth + length + (second ? 0.5 : 0.0) > SongBeatsPerBar() * 2;
    RefreshScore(across ? 1 : 0);
  }
  ShowChordCellCursor(bar - topRow * g_barsPerRow, eighth / 2);
}

void CBrevantDlg::MakeTriplets(int pattern, int atEnd) {
  if (!song || pattern < 0 || pattern > 5) return;
  const TripletPattern& p = kTripletPatterns[pattern];
  int E = song->CellIndex(melodyFields.cursorBar, melodyFields.cursorEighth);
  // With `atEnd` the run finishes just before the cursor's cell: a 12-slot run starts four cells
  // earlier.
  if (atEnd) E -= p.run / 3;
  // The run lies wholly within the song's cells, or nothing changes.
  if (E < 0 || E + p.run / 3 > song->SongCells()) {
    Beep(100);
    return;
  }
  ChangeSong([&] {
    // Slots are numbered through the run, three to a cell: slot 4 is slot 1 of the second cell.
    auto slot = [&](int x) -> int32_t& { return song->cells[E + x / 3].slot[x % 3]; };
    auto lyric = [&](int x) -> char(&)[8] { return song->cells[E + x / 3].lyric[x % 3]; };
    // Each event read goes to its place in the triplet with its syllable; the slots between
    // hold on, and a note they cover goes with its own.
    int values[4] = {};
    char syllables[4][8] = {};
    // All sources are read before anything is cleared, because targets and sources overlap: in the
    // third pattern, slot 3 is both the source of the third note and the target of the fourth.
    for (int i = 0; i < p.count; ++i) {
      values[i] = slot(p.source[i]);
      std::memcpy(syllables[i], lyric(p.source[i]), 8);
    }
    // Every slot becomes a hold first, so each placed note lasts until the next target. In the
    // first pattern the fourth cell ends up all holds and prolongs the last note.
    for (int x = 0; x < p.run; ++x) {
      slot(x) = NoteSlotHold;
      std::memset(lyric(x), 0, 8);
    }
    for (int i = 0; i < p.count; ++i) {
      slot(p.target[i]) = values[i];
      std::memcpy(lyric(p.target[i]), syllables[i], 8);
    }
    return true;
  });
  RefreshScore(0);
  // The melody box shows the triplets and their syllables too.
  RefreshMelodyBox(1);
}
