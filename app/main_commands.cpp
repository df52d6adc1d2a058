// What the user asks of the main window: the skin buttons, Ctrl shortcuts, the lists and spins of
// the top line, the scroll bar and the wheel, clicks on the page's cells and rows, and the
// private messages that panels, workers and the player post to it.
#include "app/main_dialog.h"

#include "app/bar_commands.h"
#include "app/main_globals.h"
#include "app/main_lists.h"
#include "app/melody_box.h"
#include "dialogs/chord_panel.h"
#include "dialogs/melody_panel.h"
#include "draw/chord_cell_picture.h"
#include "draw/counter_picture.h"
#include "draw/main_dialog_helper.h"
#include "draw/staff_picture.h"
#include "engine/part_helpers.h"
#include "music/midi_out_device.h"
#include "platform/core/clock.h"
#include "platform/core/encoding.h"
#include "platform/core/message_sink.h"
#include "platform/qt/app_message.h"
#include "platform/qt/number_box.h"
#include "platform/qt/text_drag_drop.h"
#include "song/song_data.h"
#include "util/gne.h"
#include "util/gne_text.h"
#include "util/music_names.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QCursor>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Virtual-key codes of the Ctrl shortcuts.
constexpr int kVkSpace = 0x20;
constexpr int kVkComma = 0xBC;
constexpr int kVkPeriod = 0xBE;

// Scroll bar codes.
enum { kLineUp = 0, kLineDown, kPageUp, kPageDown, kThumbPosition, kThumbTrack, kTop, kBottom,
       kEndScroll };

}  // namespace

void CBrevantDlg::Beep(int ms) {
  (void)ms;
  ++beepCount;
  QApplication::beep();
}

// --------------------------------------------------------------------------------- the buttons

void CBrevantDlg::DispatchButtonCommand(int code) {
  switch (code) {
    case 0: ExitCommand(); break;
    case 1: NewSong(); break;
    case 2: OpenSongWithDialog(); break;
    case 3: SaveSongAs(); break;
    case 4: ShowExternalMenu(); break;
    case 5: Undo(); break;
    case 6: ShowEditMenu(); break;
    case 7: OpenArchive(); break;
    case 8:
      TogglePlay();
      SetPlayCaption(g_isPlaying.load() == 1 || arranging_ ? 0 : 1);
      break;
    case 9: OpenHelpPage(); break;
    case 10: ShowSongInfo(); break;
    case 11: ToggleInputMode(); break;
    case 12: ShowStepInput(); break;
    case 13: ShowSettings(); break;
    case 14:
      MoveNoteCursorPrevious();
      FocusLyricBox();
      break;
    case 15:
      MoveNoteCursorNext();
      FocusLyricBox();
      break;
    case 16: ShowGuitarPanel(); break;
    case 17: ShowTripletPanel(); break;
    case 18: EnterRapNote(); break;
    case 19:
      MoveChordCursorPrevious();
      FocusLyricBox();
      break;
    case 20: MoveChordCursorNext(); break;
    case 21: StartChordDictionary(); break;
    case 22: HideImportTool(); break;
    case 23: ImportToolLoad(); break;
    case 24: ImportToolPlay(); break;
    default: break;
  }
}

void CBrevantDlg::OnCtrlKey(int key) {
  // A Ctrl key that is none of the window's commands (copy, paste, a move or selection by word)
  // is the focused control's own: it passes no door and leaves the typing in a box as it is.
  if (!IsCtrlCommand(key)) return;
  // The command keys take no focus: the typing pending in the boxes is taken before their
  // command (a box's refusal stops it).
  if (!plat::NumberBox::TakeAllTyping()) return;
  const int cursorSongBar = SongBarOfCell(std::max(cursorBar, 0));
  switch (key) {
    case kVkSpace: plat::PostAppMessage(this, kMsgCommand, bar_command::kPlayRange); break;
    case 'A': OpenAbcDialog(); break;
    case 'B': OnBarMenuCommand(bar_command::kRangeFirst, cursorSongBar); break;
    case 'E': OnBarMenuCommand(bar_command::kRangeLast, cursorSongBar); break;
    case 'L':
      if (cursorBar >= 0) plat::PostAppMessage(this, kMsgCommand, bar_command::kPourLyrics);
      break;
    case 'S':
      if (SaveToSongFile()) PlaySaveChime();
      break;
    case 'Z': Undo(); break;
    case kVkComma: PullNextLyric(cursorSongBar, std::max(cursorEighth, 0)); break;
    case kVkPeriod: PushLyricsFromCursor(cursorSongBar, std::max(cursorEighth, 0)); break;
    default: break;
  }
}

bool CBrevantDlg::IsCtrlCommand(int vk) const {
  switch (vk) {
    case kVkSpace: case 'A': case 'B': case 'E': case 'L': case 'S': case 'Z':
    case kVkComma: case kVkPeriod:
      return true;
    default:
      return false;
  }
}

void CBrevantDlg::PlaySaveChime() {
  if (!AuditionDeviceSounds()) return;
  for (int note : {60, 64, 67}) {
    g_auditionDevice->NoteOn(note, config.inputVelocity, 0);
    plat::SleepMs(100);
    g_auditionDevice->NoteOff(note, 0);
  }
}

void CBrevantDlg::Undo() {
  if (!song) return;
  const int key = song->key_index;
  const std::vector<std::string> values = SongValues();
  song->Undo();
  // The song comes back with the name it had: a file opened or a song imported and then undone
  // leaves Ctrl+S on the file of the song that is back (until a save names the file it holds).
  if (undoSide_) {
    // The undo takes back the road and nothing the user set after it: a title typed, a key or
    // a style chosen since stays as the user left it, even where the road had set the same;
    // every other value comes back as it was before the road, the extra texts that the image
    // does not hold among them. A second undo gives the same.
    const UndoSide& side = *undoSide_;
    std::vector<std::string> kept = side.valuesBefore;
    for (size_t i = 0; i < kept.size() && i < values.size() && i < side.setByUser.size(); ++i) {
      if (side.setByUser[i]) kept[i] = values[i];
    }
    PutSongValues(kept);
    if (!(SongName() == side.name)) PutSongName(side.name);
    // So does the tempo box, unless the user has set it since.
    if (!side.tempoSetByUser && tempoSpin->value() != side.tempoBefore) {
      const QSignalBlocker block(tempoSpin);
      tempoSpin->setValue(side.tempoBefore);
    }
  }
  FollowSongBack(key);
}

void CBrevantDlg::FollowSongBack(int key) {
  // The song comes back with its own bar count, metre and key: the bar-count spin (which saving
  // and exporting read), the lists and the page follow it. The tempo spin keeps what the user
  // set or is typing, as the song only takes it when saved.
  ShowSongShape(false);
  ShowSongStyle();
  if (song->key_index != key) {
    ChordPanelFollowsSongKey();
    if (g_melodyPanel) g_melodyPanel->ColourScaleKeys();
  }
  NumberBars();
  // The open melody panel shows the restored note and lyric at its cursor, not what was undone.
  if (!KeepMarksInSong()) MelodyPanelFollowsSong();
  update();
}

bool CBrevantDlg::KeepMarksInSong() {
  const int last = std::max(song->bar_count - 1, 0);
  // A selected range keeps to the song's bars; one wholly past its end is gone.
  if (HasRange() && rangeLast > last) {
    if (rangeFirst > last) {
      rangeFirst = rangeLast = -1;
    } else {
      rangeLast = last;
    }
    DrawRangeHighlight();
  }
  if (cursorBar < 0 || SongBarOfCell(cursorBar) <= last) return false;
  // The bar of the cursor is gone: the cursor (and the page, when it shows no bar of the song
  // any more) goes back to the song's last bar, and the counter and the melody panel with it.
  if (last < SongBarOfCell(0)) {
    topRow = std::clamp(last / std::max(g_barsPerRow, 1), 0, LastTopRow());
    SetScrollPosition();
  }
  cursorBar = last - SongBarOfCell(0);
  ResetCursor();
  MelodyCursorToPage();
  return true;
}

void CBrevantDlg::ToggleInputMode() {
  config.inputMode = config.inputMode == 1 ? 0 : 1;
  RefreshMelodyBox(1);
  // The melody panel hears of the mode (its lyric box comes back when the PC keys stop making
  // notes); the keyboard hook follows it.
  if (g_melodyPanel) {
    plat::PostAppMessage(g_melodyPanel, CMelodyDlg::kMsgInputMode,
                         static_cast<uintptr_t>(config.inputMode));
  }
  if (config.inputMode == 0) {
    ArmKeyboardHook();
    if (g_melodyPanel && g_melodyPanel->isVisible()) {
      g_melodyPanel->activateWindow();
      g_melodyPanel->setFocus();
    }
  } else {
    DisarmKeyboardHook();
  }
}

// ------------------------------------------------------------------------ lists and the spin

void CBrevantDlg::OnKeyChange() {
  if (!song) return;
  // A song as a new song leaves it becomes the chosen key's, tonic chord and all; a song with
  // chords or notes of the user's takes the key only.
  UserSetsValues([this] { song->ChooseKey(std::max(0, keyList->currentIndex())); });
  SetupScoreRows();
  RefreshScore(1);
  RedrawChordCells();
  // The panels follow: the chord panel's table of the key's chords, the keyboard's scale keys.
  ChordPanelFollowsSongKey();
  if (g_melodyPanel) g_melodyPanel->ColourScaleKeys();
}

void CBrevantDlg::OnCategoryChange() {
  if (!song) return;
  UserSetsValues([this] {
    FillStyleList();
    ApplyStyleInstruments();
    ApplyStyleTempo();
    song->info.SetInt(SongInfoBlock::kStyleCategory, std::max(0, categoryList->currentIndex()));
    const QVariant data = styleList->currentData();
    const int slot = data.isValid() ? data.toInt() : -1;
    if (slot == -1) {
      Beep(500);
    } else {
      song->info.SetInt(SongInfoBlock::kStyleSlot, slot);
    }
    ShowStyleOrigin(slot);
    UseTableStyle();
  });
}

void CBrevantDlg::OnStyleChange() {
  if (!song) return;
  UserSetsValues([this] {
    const QVariant data = styleList->currentData();
    const int slot = data.isValid() ? data.toInt() : -1;
    ShowStyleOrigin(slot);
    ApplyStyleInstruments();
    ApplyStyleTempo();
    song->info.SetInt(SongInfoBlock::kStyleCategory, std::max(0, categoryList->currentIndex()));
    if (slot == -1) {
      Beep(500);
    } else {
      song->info.SetInt(SongInfoBlock::kStyleSlot, slot);
    }
    UseTableStyle();
  });
}

void CBrevantDlg::OnBarCountChange() {
  if (isReady != 1 || !song) return;
  // A run of the box's steps (arrows, wheel) keeps the undo image of the song from before the
  // run, so one undo brings back every bar the run took away or added. Any other edit, or an
  // undo, ends the run: the song or its undo image is then no longer what the last step left.
  const bool inRun = !barCountRun_.song.empty() && song->SerializeToVector() == barCountRun_.song &&
                     song->UndoImage() == barCountRun_.undo;
  const int count = barCountSpin->value();
  ChangeSong(
      [&] {
        SetBarCount(count);
        return true;
      },
      SongNaming::kKept, {}, inRun);
  barCountRun_.song = song->SerializeToVector();
  barCountRun_.undo = song->UndoImage();
}

void CBrevantDlg::SetBarCount(int count) {
  if (!song) return;
  const int beats = SongBeatsPerBar();
  count = std::clamp(count, 1, kSongMaxBeats / beats);
  if (count != song->bar_count) song->SetBarCount(count);
  KeepMarksInSong();
  ShowBarCount();
  RedrawChordCells();
  RefreshMelodyBox(1);
  RefreshScore(1);
}

void CBrevantDlg::ShowBarCount() {
  if (!song || !barCountSpin) return;
  const QSignalBlocker block(barCountSpin);
  barCountSpin->setValue(song->bar_count);
}

void CBrevantDlg::OnMetreChange() {
  if (!song) return;
  // A change the user declines, or a conversion the song refuses, leaves the song as it was.
  ChangeSong([this] { return ChangeSongMetre(); });
}

bool CBrevantDlg::ChangeSongMetre() {
  int kind = 1;
  const int beats = CCantrelCommon::MetreFromIndex(std::max(0, metreList->currentIndex()), &kind);
  const int oldBeats = song->beats_per_bar;
  const int oldKind = song->metre_kind;
  auto showSongMetre = [this]() {
    const QSignalBlocker block(metreList);
    metreList->setCurrentIndex(CCantrelCommon::MetreIndex(song->beats_per_bar, song->metre_kind));
  };
  if (beats == oldBeats && kind == oldKind) return false;
  if (beats != oldBeats) {
    if (oldBeats == 4 && beats == 3 && kind == 2) {
      if (GneConfirmBox("4/4拍子３連系を6/8拍子に変更します。") != plat::kIdOk ||
          !song->ConvertToSixEight()) {
        showSongMetre();
        return false;
      }
    } else if (oldBeats == 3 && oldKind == 2 && beats == 4) {
      if (GneConfirmBox("6/8拍子を4/4拍子３連系の符割に変更します。") != plat::kIdOk ||
          !song->ConvertToFourFourTriplets()) {
        showSongMetre();
        return false;
      }
    } else {
      if (GneConfirmBox("拍子を変更すると、曲データがリセットされます。") != plat::kIdOk) {
        showSongMetre();
        return false;
      }
      const SongInfoBlock kept = song->info;
      ResetSong();
      if (GneConfirmBox("曲タイトル等を復元しますか？") == plat::kIdOk) song->info = kept;
    }
    showSongMetre();
    const QSignalBlocker block(barCountSpin);
    barCountSpin->setRange(1, kSongMaxBeats / song->beats_per_bar);
    barCountSpin->setValue(song->bar_count);
  } else {
    song->metre_kind = kind;
  }
  ShowBeatsPerBar(song->beats_per_bar);
  ClearImportTool();
  {
    const QSignalBlocker block(scrollBar);
    scrollBar->setRange(0, LastTopRow());
    topRow = std::min(topRow, LastTopRow());
    scrollBar->setValue(topRow);
  }
  // The song is whole bars of its new metre, converted or emptied: no beat is left to fill (the
  // old song's last beat, counted in the new metre, lies among the converted bars or past them).
  // The song goes through its file once, so that it comes back in the form the new metre reads;
  // the settings are written with it, naming its file. A save that fails keeps the song as it
  // is (its own box has said why, or the start said that the folder keeps nothing).
  const std::filesystem::path path = CCantrelCommon::MakeDataFilePath(userDataFolder);
  if (KeepWorkingSong()) {
    int bars = song->bar_count, b = song->beats_per_bar, key = song->key_index;
    int metre = song->metre_kind;
    bool readOk = false;
    std::unique_ptr<CSongData> loaded =
        CSongData::LoadFromFile(path, &bars, &b, &key, &metre, &readOk);
    if (loaded && readOk) {
      loaded->style = song->style;
      song = std::move(loaded);
    }
  }
  ChordPanelFollowsSongKey();
  ShowBeatsPerBar(song->beats_per_bar);
  NumberBars();
  RedrawChordCells();
  RefreshMelodyBox(1);
  SetupScoreRows();
  RefreshScore(1);
  ImportToolBeats(song->beats_per_bar);
  return true;
}

void CBrevantDlg::ResetSong() {
  topRow = 0;
  cursorBar = 0;
  cursorEighth = 0;
  int kind = 1;
  const int beats = CCantrelCommon::MetreFromIndex(std::max(0, metreList->currentIndex()), &kind);
  ShowBeatsPerBar(beats);
  ImportToolBeats(beats);
  {
    const QSignalBlocker block(barCountSpin);
    barCountSpin->setRange(1, kSongMaxBeats / beats);
    barCountSpin->setValue(8);
  }
  song->Reset(8, beats, std::max(0, keyList->currentIndex()), kind);
  song->info.SetInt(SongInfoBlock::kStyleCategory, std::max(0, categoryList->currentIndex()));
  const QVariant slot = styleList->currentData();
  if (slot.isValid() && slot.toInt() >= 0) {
    song->info.SetInt(SongInfoBlock::kStyleSlot, slot.toInt());
  }
  UseTableStyle();
  ChordPanelFollowsSongKey();
  ApplyStyleInstruments();
  NumberBars();
  RedrawChordCells();
  RefreshMelodyBox(1);
  RefreshScore(1);
  SetSongPath({});
  ShowSongTitle({});
}

// ----------------------------------------------------------------------------- scrolling

int CBrevantDlg::LastTopRow() const {
  const int beats = song ? SongBeatsPerBar() : ControlBeats();
  return ::LastTopRow(beats, g_barsPerRow, g_rowsPerPage);
}

void CBrevantDlg::SetScrollPosition() {
  const QSignalBlocker block(scrollBar);
  scrollBar->setRange(0, LastTopRow());
  scrollBar->setValue(topRow);
}

void CBrevantDlg::OnVScroll(int code, int position) {
  const int bottom = LastTopRow();
  const int page = g_barsPerRow == 8 ? g_rowsPerPage / 2 : g_rowsPerPage;
  int row = topRow;
  switch (code) {
    case kLineUp: row -= 1; break;
    case kLineDown: row += 1; break;
    case kPageUp: row -= page; break;
    case kPageDown: row += page; break;
    case kThumbPosition: row = position; break;
    case kTop: row = 0; break;
    case kBottom: row = bottom; break;
    case kEndScroll:
      menuBarCell = -1;
      if (g_isPlaying.load() == 1) MovePlayMarker(0);
      KeepCursorInSong();
      ResetCursor();
      MelodyCursorToPage();
      return;
    default: return;  // the thumb is being dragged: nothing until it is let go
  }
  topRow = std::clamp(row, 0, bottom);
  SetScrollPosition();
}

void CBrevantDlg::OnMouseWheel(int delta) {
  if (delta == 0) return;
  topRow = std::clamp(topRow + (delta > 0 ? -1 : 1), 0, LastTopRow());
  // A notch ends its scroll at once: the cursor and the melody panel go with the page, as after
  // the scroll bar.
  KeepCursorInSong();
  ResetCursor();
  SetScrollPosition();
  MelodyCursorToPage();
}

void CBrevantDlg::ScrollRowDown() {
  topRow = std::min(topRow + 1, LastTopRow());
  SetScrollPosition();
  ResetCursor();
}

void CBrevantDlg::ScrollRowUp() {
  topRow = std::max(topRow - 1, 0);
  SetScrollPosition();
  ResetCursor();
}

void CBrevantDlg::ResetCursor() {
  cursorEighth = 0;
  cursorHalf = 0;
  ClearChordCursors();
  NumberBars();
  RedrawChordCells();
  RefreshMelodyBox(1);
  RefreshScore(1);
  if (barCounter) CCounterPicture::SetValue(0, SongBarOfCell(std::max(cursorBar, 0)) + 1);
}

// ------------------------------------------------------------------------- the page's cells

bool CBrevantDlg::CellWithinLimit(int cell) const {
  if (cell < 0 || cell >= g_barsPerPage) return false;
  const int beats = song ? SongBeatsPerBar() : ControlBeats();
  return SongBarOfCell(cell) < kSongMaxBeats / beats;
}

void CBrevantDlg::OnChordCellPress(int cell, int row, int column) {
  (void)row;
  if (column < SongBeatsPerBar() && CellWithinLimit(cell)) {
    SetChordCursor(cell, column, 0);
  } else {
    Beep(100);
  }
}

void CBrevantDlg::OnMelodyBoxPress(int cell, int row, int column) {
  (void)row;
  if (column < SongBeatsPerBar() * 2 && CellWithinLimit(cell)) {
    SetNoteCursor(cell, column, 0);
  } else {
    Beep(100);
  }
}

void CBrevantDlg::OnScorePress(int row, int x, int y) {
  (void)y;
  if (!g_scorePicture) return;
  if (row >= g_barsPerPage + layout_.headerCount) {
    DragImportRow(row - g_barsPerPage - layout_.headerCount);
    return;
  }
  if (row >= g_barsPerPage) return;  // a header row
  if (!CellWithinLimit(row)) {
    Beep(100);
    return;
  }
  int eighth = 0;
  int half = 0;
  ScoreEighthAt(row, x, y, &eighth, &half);
  SetNoteCursor(row, eighth, half);
  FocusLyricBox();
  // Dragging on from here copies the bar elsewhere.
  dragRow_ = row;
  dragStart_ = QPoint(x, y);
}

void CBrevantDlg::ScoreEighthAt(int row, int x, int y, int* eighth, int* half) const {
  const int beats = SongBeatsPerBar();
  const int bar = SongBarOfCell(row);
  *eighth = 0;
  *half = 0;
  // A click on a head takes its note, wherever the head stands in the bar's columns (the last
  // heads of a bar lean into the column before theirs).
  const int note = g_scorePicture->NoteAtPoint(row, x, y);
  if (note >= 0) {
    const StaffNote& n = g_scorePicture->Notes(row)[note];
    const int tick = n.start;
    if (tick >= 0 && tick < beats * 2 * CCantrelCommon::kTicksPerEighth) {
      *eighth = tick / CCantrelCommon::kTicksPerEighth;
      *half = tick % CCantrelCommon::kTicksPerEighth >= CCantrelCommon::kTicksPerEighth / 2 && song->IsCellSplit(bar, *eighth);
      return;
    }
  }
  // Elsewhere the column under the click, each a whole eighth of the row wide, and none (the
  // bar's first eighth) outside them; but the pixels that the columns' whole widths leave at the
  // end of the bar's eighths, where the cursor band of the last eighth still lies, are that
  // eighth's.
  const int width = g_scorePicture->RowWidth(row);
  const int w = std::max(1, width / 8);
  if (x <= 0) return;
  const int k = (x - 1) / w;
  if (k >= beats * 2) {
    if (x * 8 < beats * 2 * width) *eighth = beats * 2 - 1;
    return;
  }
  *eighth = k;
  if (x > k * w + w / 2 && song->IsCellSplit(bar, k)) *half = 1;
}

void CBrevantDlg::OnScoreMove(int row, int x, int y) {
  if (dragRow_ < 0 || row != dragRow_) return;
  if (!(QApplication::mouseButtons() & Qt::LeftButton)) {
    dragRow_ = -1;
    return;
  }
  if ((QPoint(x, y) - dragStart_).manhattanLength() < QApplication::startDragDistance()) return;
  const int bar = SongBarOfCell(dragRow_);
  dragRow_ = -1;
  // A fresh drop target for the drag, as the window always had.
  dropTarget = std::make_unique<CDropTarget>(
      [this](const char* text, int px, int py) { OnScoreDrop(text, px, py); },
      [this](const char*, int px, int py) { OnScoreDragOver(px, py); });
  dropTarget->Register(this);
  char text[256] = {};
  std::snprintf(text, sizeof text, "score:Copy:%d", bar);
  DROPSRC* source = new DROPSRC("DROPSRC.TXT", text, static_cast<int>(std::strlen(text)));
  source->AddRef();
  source->DoDragDrop(scoreControls[row]);
  source->Release();
}

int CBrevantDlg::BarCellAt(int x, int y) const {
  // Each bar window reaches from its chord cell down to the bottom of its score row.
  std::vector<QRect> windows;
  for (int c = 0; c < g_barsPerPage && c < kMaxBarCells; ++c) {
    const PageRect& r = layout_.scoreRows[c];
    const int top = std::min(layout_.chordCells[c].top, r.top);
    windows.emplace_back(QPoint(r.left, top), QPoint(r.right - 1, r.bottom - 1));
  }
  int eighth = 0;
  return CCantrelCommon::HitTestBarWindows(x, y, &eighth, windows, g_scorePicture, 0);
}

void CBrevantDlg::OnScoreDragOver(int x, int y) {
  const int cell = BarCellAt(x, y);
  if (cell < 0 || !g_scorePicture) return;
  for (int c = 0; c < g_barsPerPage; ++c) g_scorePicture->ClearHighlights(c);
  g_scorePicture->AddHighlight(cell, 0, g_scorePicture->RowWidth(cell), plat::Rgb(210, 230, 255));
  for (int c = 0; c < g_barsPerPage; ++c) g_scorePicture->DrawRow(c);
  g_scorePicture->BlitAll();
}

void CBrevantDlg::OnScoreDrop(const char* text, int x, int y) {
  if (!song || !text) return;
  const int cell = BarCellAt(x, y);
  if (cell < 0) {
    // Outside the page: the import tool takes bars when it is there.
    OnImportToolDrop(text, mapToGlobal(QPoint(x, y)));
    return;
  }
  int bar = 0, copy = 0;
  if (!ParseScoreDrop(text, &bar, &copy)) {
    ErrorMsg(0);
    return;
  }
  ChangeSong([&] {
    DropBarsOn(cell, bar, copy);
    return true;
  });
}

void CBrevantDlg::DropBarsOn(int cell, int bar, int copy) {
  const int target = SongBarOfCell(cell);
  if (copy == 0) {
    DropImportBar(target, bar);
  } else if (rangeFirst >= 0 && bar >= rangeFirst && bar <= rangeLast) {
    // Bars are copied in the order that reads each before it is overwritten, so a target
    // inside the range copies the bars as they were.
    if (target > rangeFirst) {
      for (int b = rangeLast; b >= rangeFirst; --b) CopyBarTo(target + (b - rangeFirst), b);
    } else {
      for (int b = rangeFirst; b <= rangeLast; ++b) CopyBarTo(target + (b - rangeFirst), b);
    }
  } else {
    CopyBarTo(target, bar);
  }
  rangeFirst = rangeLast = -1;
  DrawRangeHighlight();
  RefreshScore(1);
}

void CBrevantDlg::OnScoreDoubleClick(int row) {
  if (row < 0 || row >= g_barsPerPage) return;
  const int a = SongBarOfCell(row);
  if (a == rangeLast) {
    rangeFirst = rangeLast = -1;
  } else if (rangeFirst < 0) {
    rangeFirst = rangeLast = a;
  } else if (a < rangeFirst) {
    rangeFirst = a;
  } else {
    rangeLast = a;
  }
  DrawRangeHighlight();
}

// -------------------------------------------------------------------- bars, drops, growth

void CBrevantDlg::CopyBarTo(int target, int source) {
  if (!song || source < 0 || target < 0 || source >= song->bar_count) return;
  if (target >= song->bar_count) {
    if ((target + 1) > kSongMaxBeats / SongBeatsPerBar()) {
      Beep(100);
      return;
    }
    song->SetBarCount(target + 1);
    ShowBarCount();
  }
  song->CopyBar(target, source);
  RedrawChordCells();
  RefreshMelodyBox(1);
  RefreshScore(1);
}

bool CBrevantDlg::ParseScoreDrop(const std::string& text, int* bar, int* copy) {
  static const std::string kPrefix = "score:";
  if (text.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  std::string rest = text.substr(kPrefix.size());
  int isCopy;
  if (rest.compare(0, 5, "Copy:") == 0) {
    isCopy = 1;
    rest = rest.substr(5);
  } else if (rest.compare(0, 7, "Import:") == 0) {
    isCopy = 0;
    rest = rest.substr(7);
  } else {
    return false;
  }
  if (rest.empty() || rest.size() > 4) return false;
  int n = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n >= kSongMaxBeats) return false;
  if (bar) *bar = n;
  if (copy) *copy = isCopy;
  return true;
}

void CBrevantDlg::CursorCell(int* cell, int* half, int bar, int eighth) {
  if (cell) *cell = bar * SongBeatsPerBar() * 2 + eighth;
  if (half) *half = cursorHalf == 1 ? 1 : 0;
}

bool CBrevantDlg::GrowForNote(int bar, int eighth, int lengthRow, int secondHalf) {
  if (!song || lengthRow < 0 || lengthRow >= kNoteValueCount) return false;
  const int beats = SongBeatsPerBar();
  const double start = bar * beats * 2.0 + eighth;
  const double length = NoteValueTable[lengthRow].eighths + (secondHalf ? 0.5 : 0.0);
  const double end = std::ceil(start + length);
  if (end <= song->bar_count * beats * 2.0) return true;
  // The song grows by as many bars as the note needs (a long note from the end of a short bar
  // reaches two bars on), and the bar-count spin follows.
  const int bars = static_cast<int>(std::ceil(end / (beats * 2.0)));
  if (bars > kSongMaxBeats / beats) {
    Beep(100);
    return false;
  }
  SetBarCount(bars);
  return true;
}

// -------------------------------------------------------------------------------- messages

void CBrevantDlg::WindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  const int wp = static_cast<int>(wparam);
  const int lp = static_cast<int>(lparam);
  if (HandleComposeReport(message, wparam)) return;
  switch (message) {
    case kMsgApp + 10: EnterPanelNote(wp, lp, 1); break;
    case kMsgApp + 11: MobileTransferDone(); break;
    case kMsgReady: OnReadyMessage(); break;
    case kMsgApp + 14: MelodyPanelFollowsChordCursor(); break;
    case kMsgApp + 16: MoveNoteCursorNext(); break;
    case kMsgApp + 17: MergeRestsAtCursor(wp == 1); break;
    case kMsgApp + 18: RefreshScore(1); break;
    case kMsgApp + 19:
      // Only a file this arrangement wrote is played.
      setEnabled(true);
      StartPlayback(wparam == 1 ? outputPath : std::filesystem::path());
      break;
    case kMsgApp + 20: setEnabled(true); break;
    case kMsgApp + 22: TogglePlay(); break;
    case kMsgApp + 23:
      if (g_isPlaying.load() == 1) TogglePlay();
      break;
    case kMsgApp + 25: ChordFromDictionary(wp, static_cast<uint32_t>(lparam)); break;
    case kMsgApp + 30: KeyToMelodyPanel(wparam, lparam); break;
    case kMsgApp + 32: MoveNoteCursorPrevious(); break;
    case kMsgApp + 34: StorePanelLyric(); break;
    case kMsgApp + 35: EnterPanelNote(wp, lp, 0); break;
    case kMsgApp + 36:
      if (g_isPlaying.load() == 1) MovePlayMarker(wp);
      break;
    case kMsgNoSound: OnNoSound(); break;
    case kMsgPlayEnded:
      if (wp == PlayGeneration()) OnPlayEnd();
      break;
    case kMsgApp + 37: RedrawChordCells(); break;
    case kMsgApp + 38: RefreshMelodyBox(1); break;
    case kMsgApp + 39: OnCtrlKey(wp); break;
    case kMsgApp + 40: PourLyrics(lyricText.c_str(), wp, lp); break;
    case kMsgApp + 41: MakeTriplets(wp, lp); break;
    case kMsgApp + 42: case kMsgApp + 43: case kMsgApp + 44: case kMsgApp + 45:
      LyricEdit(message, wp, lp);
      break;
    case kMsgApp + 302: CloseAuditionDevice(); break;
    case kMsgApp + 303: ReopenAuditionDevice(); break;
    case kMsgApp + 310: ReadChordIntoPanel(); break;
    case kMsgCommand: OnBarMenuCommand(wp, SongBarOfCell(std::max(menuBarCell, 0))); break;
    case kMsgMidiData:
      if (g_isPlaying.load() != 1) OnMidiInData(static_cast<uint32_t>(lparam));
      break;
    case kMsgPaint: update(); break;
    case kMsgQuit: done(0); break;
    default: break;  // the panels' own numbers pass unhandled
  }
}

void CBrevantDlg::OnDropFiles(const std::vector<std::filesystem::path>& files) {
  if (!plat::NumberBox::TakeAllTyping()) return;
  if (files.size() == 1) {
    DropFile(files[0]);
  } else if (files.size() > 1) {
    ErrorMsg(0);
  }
}

// The help page ships with the program and opens in the desktop's browser; a missing page or
// browser is reported there.
void CBrevantDlg::OpenHelpPage() { ::OpenHelpPage(); }

// ------------------------------------------------------------- handlers of the later parts

// Enter in the melody panel: the rests around the cursor's bar become whole values, and the
// cursor moves on, past a rest that starts where it lands. Enter in the lyric box goes on to the
// next note that takes a syllable, over every rest, empty bar and bar end between; it looks no
// further than the song's last bar (empty bars grown at the end would take no syllable), so
// after the song's last note the cursor, the box and its focus stay where they are, with a beep.
void CBrevantDlg::MergeRestsAtCursor(bool toNextNote) {
  if (!song) return;
  int bar, eighth, half;
  NoteWalkStart(&bar, &eighth, &half);
  if (song->MergeRests(bar, bar + 2)) {
    RefreshMelodyBox(1);
    RefreshScore(1);
  }
  if (toNextNote) {
    while (NextEventPlace(&bar, &eighth, &half) && bar < song->bar_count) {
      if (CSongData::TakesLyric(song->GetSlotValue(bar, eighth, half == 1))) {
        GoToNotePosition(bar, eighth, half);
        FocusLyricBox();
        return;
      }
    }
    Beep(100);
    FocusLyricBox();
    return;
  }
  MoveNoteCursorNext();
  const int here = SongBarOfCell(std::max(cursorBar, 0));
  if (song->GetSlotValue(here, std::max(cursorEighth, 0), cursorHalf == 1) == NoteSlotRest) {
    MoveNoteCursorNext();
    FocusLyricBox();
  }
}

void CBrevantDlg::ChordPanelFollowsSongKey() {
  if (!song) return;
  chordFields.keyRow = std::clamp(static_cast<int>(song->key_index), 0, kKeySignatureCount - 1);
  // The advice names the key the chords are read in: the song's, as the chord cursor takes it.
  chordFields.previousKey = chordFields.keyRow;
  if (!g_chordPanel) return;
  g_chordPanel->BuildKeyChordTable();
  g_chordPanel->RefreshForKey();
}

// After a scroll the cursor's cell on the new page may stand for a bar past the song's end; the
// cursor then goes to the song's last bar when the page shows it.
void CBrevantDlg::KeepCursorInSong() {
  if (!song || cursorBar < 0) return;
  const int last = std::max(song->bar_count - 1, 0);
  if (SongBarOfCell(cursorBar) <= last) return;
  const int cell = last - SongBarOfCell(0);
  if (cell >= 0) cursorBar = cell;
}

// After a scroll the melody panel edits the cursor's bar on the new page: its fields are those
// of that bar's cell at the cursor (the first eighth, as the cursor was reset). A page past the
// song's end leaves the panel on the song's last bar, so that what is typed next goes into the
// song and never makes it grow unasked.
void CBrevantDlg::MelodyCursorToPage() {
  if (!song) return;
  MelodyPanelInSong(SongBarOfCell(std::max(cursorBar, 0)), cursorEighth, 0);
}

void CBrevantDlg::KeepPlaceInSong(int* bar, int* eighth) const {
  *bar = std::clamp(*bar, 0, std::max(song->bar_count - 1, 0));
  *eighth = std::clamp(*eighth, 0, std::max(SongBeatsPerBar() * 2 - 1, 0));
}

int CBrevantDlg::MelodyPanelInSong(int bar, int eighth, int half) {
  KeepPlaceInSong(&bar, &eighth);
  const int shown = LoadMelodyFields(bar, eighth, half);
  if (g_melodyPanel && g_melodyPanel->isVisible()) g_melodyPanel->ShowCursorNote();
  return shown;
}
