// The bar context menu and the bar-range edits: playing bars, lyric and bar edits, the selected
// range, composing, rhythm figures and the pitch statistic of the sung notes.
#include "app/main_dialog.h"

#include "app/bar_commands.h"
#include "app/main_globals.h"
#include "draw/main_dialog_helper.h"
#include "dialogs/bar_edit_dialog.h"
#include "draw/staff_picture.h"
#include "engine/engine_session.h"
#include "platform/qt/app_message.h"
#include "platform/qt/qt_text.h"
#include "song/song_data.h"
#include "util/gne.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QMenu>
#include <QSpinBox>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The song keeps at least one bar: a deletion of every bar is refused with this.
constexpr char kEveryBarDeleted[] = "すべての小節は削除できません（曲には1小節以上が必要です）。";

// Ties a command number to its label. The order of the rows does not shape the menu: BarMenuLayout
// decides which commands appear and where.
struct MenuRow {
  int command;
  const char* text;
};

// The size is written out, so a new row needs a new number here, and MenuText's index of the last
// row has to move with it.
constexpr MenuRow kMenuRows[38] = {
    {bar_command::kPlayBar, "この小節を演奏"},
    {bar_command::kPlayAround, "前後３小節を演奏"},
    {bar_command::kPlayPage, "このページを演奏"},
    {bar_command::kPlayFromPage, "このページ以降を演奏"},
    {bar_command::kPlayRange, "選択範囲を演奏"},
    {bar_command::kClearBarLyrics, "この小節の歌詞をクリア"},
    {bar_command::kClearLyricsFromBar, "この小節以降の歌詞をクリア"},
    {bar_command::kSetBarLyrics, "この小節に歌詞を設定"},
    {bar_command::kPourLyrics, "歌詞を流し込む"},
    {bar_command::kShiftLyricsLater, "歌詞を１つ後ろにずらす"},
    {bar_command::kShiftLyricsEarlier, "歌詞を１つ前にずらす"},
    {bar_command::kSetLyricsFromBar, "この小節以降に歌詞を設定"},
    {bar_command::kDeleteBar, "この小節を削除"},
    {bar_command::kDeleteEighth, "編集位置の８分音符を削除"},
    {bar_command::kInsertBar, "ここに小節を挿入"},
    {bar_command::kBarOctaveUp, "この小節のﾒﾛﾃﾞｨをオクターブ上げる"},
    {bar_command::kThreeToFour, "3拍子を4拍子に変換"},
    {bar_command::kRemoveSkipBeats, "未使用拍をつめる"},
    {bar_command::kSongOctaveDown, "歌をオクターブ下げる"},
    {bar_command::kSongOctaveUp, "歌をオクターブ上げる"},
    {bar_command::kPitchStatistics, "統計情報"},
    {bar_command::kComposeChords, "この小節のｺｰﾄﾞを自動生成"},
    {bar_command::kComposeMelody, "この小節のﾒﾛﾃﾞｨを自動生成"},
    {bar_command::kComposeBoth, "この小節のﾒﾛﾃﾞｨとｺｰﾄﾞを自動生成"},
    {bar_command::kUndo, "やり直し"},
    {bar_command::kRangeFirst, "この小節を開始位置に指定 Ctrl+B"},
    {bar_command::kRangeLast, "この小節を終了位置に指定 Ctrl+E"},
    {bar_command::kRangeCopyInsert, "選択範囲をコピーして挿入"},
    {bar_command::kRangeOverwrite, "選択範囲を上書き"},
    {bar_command::kRangeMove, "選択範囲を移動"},
    {bar_command::kRangeDelete, "選択範囲を削除"},
    {bar_command::kRangeClearNotes, "選択範囲の音符をクリア"},
    {bar_command::kLyricNotesOctaveDown, "歌詞付きの音符をオクターブ下げる"},
    {bar_command::kRangeToTriplets, "選択範囲を3連化"},
    {bar_command::kSixteenthsToTriplet, "16分音符２つを３連音符の8分音符と16分音符にする"},
    {bar_command::kGlissandoUp, "１拍分を上にグリッサンド"},
    {bar_command::kGlissandoDown, "１拍分を下にグリッサンド"},
    {bar_command::kTrillBar, "１小節分トリル"},
};

// The highlight of the selected range.
constexpr plat::ColorRef kRangeHighlight = 0xFFFF80;

// Indexed by note number modulo 12, with 0 as ド. Spaces pad the shorter names in the statistic's
// lines.
constexpr const char* kPitchClassNames[12] = {"ド ", "ド#", "レ ", "レ#", "ミ ", "ファ ",
                                              "ファ#", "ソ ", "ソ#", "ラ ", "ラ#", "シ "};

}  // namespace

// A command without a row gets the text of the table's last row, so the result is never null.
const char* CBrevantDlg::MenuText(int command) {
  for (const MenuRow& row : kMenuRows) {
    if (row.command == command) return row.text;
  }
  return kMenuRows[37].text;
}

// Builds the menu as data, apart from the widgets. The first group has an empty title, which
// ShowBarMenu takes as a sign to put its commands straight into the top menu instead of a submenu.
std::vector<BarMenuGroup> CBrevantDlg::BarMenuLayout(bool ctrl) const {
  using namespace bar_command;
  std::vector<BarMenuGroup> groups;
  groups.push_back({std::string(), std::vector<int>(recentCommands, recentCommands + recentCount)});
  groups.push_back({"演奏", {kPlayBar, kPlayAround, kPlayPage, kPlayFromPage, kPlayRange}});
  BarMenuGroup edit{"編集", {kUndo, kDeleteBar, kDeleteEighth, kInsertBar, kBarOctaveUp,
                             kRangeCopyInsert, kRangeOverwrite, kRangeMove, kRangeDelete,
                             kRangeClearNotes, kRangeToTriplets, kSixteenthsToTriplet,
                             kLyricNotesOctaveDown, kGlissandoUp, kGlissandoDown, kTrillBar}};
  // Holding Ctrl adds the edits that work on the whole song. One of them that was used earlier can
  // still show up without Ctrl, through the recent commands.
  if (ctrl) {
    edit.commands.insert(edit.commands.end(), {kThreeToFour, kRemoveSkipBeats, kPitchStatistics,
                                               kSongOctaveDown, kSongOctaveUp});
  }
  groups.push_back(edit);
  BarMenuGroup lyrics{"歌詞", {kClearBarLyrics, kClearLyricsFromBar}};
  if (ctrl) {
    lyrics.commands.insert(lyrics.commands.end(), {kSetBarLyrics, kPourLyrics, kShiftLyricsLater,
                                                   kShiftLyricsEarlier, kSetLyricsFromBar});
  }
  groups.push_back(lyrics);
  groups.push_back({"範囲指定", {kRangeFirst, kRangeLast}});
  groups.push_back({"自動作曲", {kComposeChords, kComposeMelody, kComposeBoth}});
  return groups;
}

// Shows the menu for one cell of the page and keeps that cell in menuBarCell. The choice is not
// run here: it is posted as a message, so the edit starts after this method's own work with the
// menu.
void CBrevantDlg::ShowBarMenu(int cell, int x, int y) {
  const bool ctrl = (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
  menuBarCell = cell;
  QMenu menu(this);
  for (const BarMenuGroup& group : BarMenuLayout(ctrl)) {
    QMenu* target = &menu;
    if (!group.title.empty()) target = menu.addMenu(plat::ToQString(group.title));
    for (int command : group.commands) {
      QAction* action = target->addAction(plat::ToQString(MenuText(command)));
      action->setData(command);
    }
  }
  // x and y are relative to the cell's control. For a cell outside the page there is no such
  // control, and the menu opens at the mouse pointer.
  QWidget* control = cell >= 0 && cell < kMaxBarCells ? scoreControls[cell] : nullptr;
  const QPoint at = control ? control->mapToGlobal(QPoint(x, y)) : QCursor::pos();
  // exec returns null when the menu is closed without a choice, and then nothing is posted.
  if (QAction* chosen = menu.exec(at)) {
    plat::PostAppMessage(this, kMsgCommand, static_cast<uintptr_t>(chosen->data().toInt()));
  }
}

// Keeps up to three different commands, the latest in front. A command already listed trades
// places with the front one, so A, B, C becomes C, B, A when C is used again.
void CBrevantDlg::AddRecentCommand(int command) {
  for (int i = 0; i < recentCount; ++i) {
    if (recentCommands[i] != command) continue;
    std::swap(recentCommands[i], recentCommands[0]);
    return;
  }
  // Shifts from the back so that no entry is overwritten before it is copied. With a full list A,
  // B, C, a new D gives D, A, B and C drops out.
  for (int i = std::min(recentCount, 2); i > 0; --i) recentCommands[i] = recentCommands[i - 1];
  recentCommands[0] = command;
  recentCount = std::min(recentCount + 1, 3);
}

// Both ends are zero-based and inclusive, and -1 means not set. One bar alone is a range with
// equal ends.
bool CBrevantDlg::HasRange() const { return rangeFirst >= 0 && rangeLast >= rangeFirst; }

// Redraws as well, so an edit that finishes with this needs no redraw of its own.
void CBrevantDlg::ClearRange() {
  rangeFirst = rangeLast = -1;
  RedrawAfterEdit();
}

void CBrevantDlg::RedrawAfterEdit() {
  ShowBarCount();
  NumberBars();
  RedrawChordCells();
  RefreshMelodyBox(1);
  RefreshScore(1);
}

// Plays the bars from `from` up to but not including `to`, out of a copy. The copy is a member
// because PlaySong receives only a bare pointer to it. Refusing while g_isPlaying is 1 also keeps
// a second call from replacing the copy under a running playback.
bool CBrevantDlg::PlayBars(int firstBar, int from, int to) {
  if (!song || g_isPlaying.load() == 1 || from < 0 || from >= song->bar_count || to <= from) {
    return false;
  }
  playFirstBar = firstBar;
  partialSong = CSongData::CopyFromBars(*song, from, std::min(to, song->bar_count));
  if (!partialSong) return false;
  PlaySong(partialSong.get());
  return true;
}

void CBrevantDlg::OnBarMenuCommand(int command, int b) {
  if (!song) return;
  // Each group of commands answers whether the command was its own and whether the menu
  // keeps it among the recent ones.
  using Group = BarCommandResult (CBrevantDlg::*)(int, int);
  // The groups are asked in this order until one knows the command. A group must therefore answer
  // kNotMine before it touches the song, as their default branches do.
  static constexpr Group kGroups[] = {&CBrevantDlg::PlayBarCommand, &CBrevantDlg::LyricBarCommand,
                                      &CBrevantDlg::BarEditCommand, &CBrevantDlg::RangeBarCommand,
                                      &CBrevantDlg::FigureBarCommand};
  for (Group group : kGroups) {
    BarCommandResult result = BarCommandResult::kNotMine;
    // Undo runs outside ChangeSong, which would otherwise take an image of the song for the undo
    // itself.
    if (command == bar_command::kUndo) {
      result = (this->*group)(command, b);
    } else {
      // Every command that changes the song goes through the step of such roads (one undo image
      // of the song before it); one that is refused has changed nothing.
      ChangeSong([&] {
        result = (this->*group)(command, b);
        return true;
      });
    }
    if (result == BarCommandResult::kNotMine) continue;
    if (result == BarCommandResult::kRemember) AddRecentCommand(command);
    return;
  }
}

// The ends handed to PlayBars are exclusive and cut to the song's length. A playback that did not
// start is not remembered.
CBrevantDlg::BarCommandResult CBrevantDlg::PlayBarCommand(int command, int b) {
  const int n = song->bar_count;
  const int pageFirst = topRow * g_barsPerRow;
  bool played = false;
  switch (command) {
    case bar_command::kPlayBar:
      played = PlayBars(b, b, std::min(b + 1, n));
      break;
    case bar_command::kPlayAround:
      // Bar 5 plays bars 4 to 6. At bar 0 there is no bar before, so only bars 0 and 1 play.
      played = PlayBars(std::max(b - 1, 0), std::max(b - 1, 0), std::min(b + 2, n));
      break;
    case bar_command::kPlayPage:
      played = PlayBars(pageFirst, pageFirst, std::min(pageFirst + g_barsPerPage, n));
      break;
    case bar_command::kPlayFromPage:
      played = PlayBars(pageFirst, pageFirst, n);
      break;
    case bar_command::kPlayRange:
      // Without a range it is still remembered.
      played = !HasRange() || PlayBars(rangeFirst, rangeFirst, std::min(rangeLast + 1, n));
      break;
    default:
      return BarCommandResult::kNotMine;
  }
  return played ? BarCommandResult::kRemember : BarCommandResult::kForget;
}

// The two song calls count their ends differently: ClearLyrics(b, b) is one bar, while
// FillLyricDashes needs b + 1 as its end for the same bar.
CBrevantDlg::BarCommandResult CBrevantDlg::LyricBarCommand(int command, int b) {
  const int n = song->bar_count;
  switch (command) {
    case bar_command::kClearBarLyrics:
      song->ClearLyrics(b, b);
      RefreshMelodyBox(1);
      break;
    case bar_command::kClearLyricsFromBar:
      song->ClearLyrics(b, n);
      RefreshMelodyBox(1);
      break;
    case bar_command::kSetBarLyrics:
      song->FillLyricDashes(b, std::min(b + 1, n));
      RefreshMelodyBox(1);
      break;
    case bar_command::kSetLyricsFromBar:
      song->FillLyricDashes(b, n);
      RefreshMelodyBox(1);
      break;
    case bar_command::kPourLyrics:
      // The panel needs an edit cursor. Without one nothing opens, yet the command still counts as
      // used.
      if (cursorBar >= 0) ShowLyricInputPanel();
      break;
    case bar_command::kShiftLyricsLater:
      ShiftLyricsLater(b);
      break;
    case bar_command::kShiftLyricsEarlier:
      ShiftLyricsEarlier(b);
      break;
    default:
      return BarCommandResult::kNotMine;
  }
  return BarCommandResult::kRemember;
}

// The clicked cell may lie past the song's last bar, which is why the single-bar edits compare b
// with n first. A refused edit answers kForget and stays out of the recent commands.
CBrevantDlg::BarCommandResult CBrevantDlg::BarEditCommand(int command, int b) {
  const int n = song->bar_count;
  constexpr BarCommandResult kRefused = BarCommandResult::kForget;
  switch (command) {
    case bar_command::kDeleteBar:
      if (b >= n) return kRefused;
      if (n <= 1) {
        GneMessageBox(kEveryBarDeleted);
        return kRefused;
      }
      song->DeleteBars(b, b);
      RedrawAfterEdit();
      break;
    case bar_command::kInsertBar:
      // The room for one more bar is checked before the insertion, so a refusal leaves the song as
      // it was.
      if (b >= n || !CanGrowBy(1)) return kRefused;
      song->InsertBars(b, b);
      RedrawAfterEdit();
      break;
    case bar_command::kDeleteEighth:
      if (b >= n || cursorEighth < 0) return kRefused;
      song->DeleteEighth(b, cursorEighth);
      RedrawAfterEdit();
      break;
    case bar_command::kBarOctaveUp:
      if (b >= n) return kRefused;
      song->TransposeBars(b, b, 12);
      RefreshMelodyBox(1);
      RefreshScore(1);
      break;
    case bar_command::kComposeChords:
    case bar_command::kComposeMelody:
    case bar_command::kComposeBoth:
      if (ComposeRefused()) return kRefused;
      // Only the combined command empties the bar beforehand. A bar past the song's end has
      // nothing to clear, so it goes straight to composing.
      if (command == bar_command::kComposeBoth && b < n) song->ClearBar(b, true);
      // Each test leaves out the one command that does not want the step, so the combined command
      // passes both, chords first and melody second.
      if (command != bar_command::kComposeMelody) ComposeChords(b, b);
      if (command != bar_command::kComposeChords) ComposeMelody(b, b);
      RedrawAfterEdit();
      break;
    case bar_command::kUndo:
      Undo();
      break;
    case bar_command::kThreeToFour:
      ConvertToFourFour();
      break;
    case bar_command::kRemoveSkipBeats:
      song->RemoveSkipBeats();
      // Reads bar_count again instead of using n, which was taken before the edit.
      SetBarCount(song->bar_count);
      ResetCursor();
      break;
    case bar_command::kSongOctaveDown:
    case bar_command::kSongOctaveUp:
      song->TransposeNotes(command == bar_command::kSongOctaveDown ? -12 : 12, true);
      RefreshMelodyBox(1);
      RefreshScore(1);
      break;
    case bar_command::kPitchStatistics:
      ShowPitchStatistics();
      break;
    default:
      return BarCommandResult::kNotMine;
  }
  return BarCommandResult::kRemember;
}

// The range edits do nothing without a range but are still remembered. With one, they use it up:
// ClearRange drops it and redraws, because its bar numbers may no longer fit the edited song.
CBrevantDlg::BarCommandResult CBrevantDlg::RangeBarCommand(int command, int b) {
  switch (command) {
    case bar_command::kRangeFirst:
      rangeFirst = b;
      // The last bar follows when it is unset or would fall before the first. Starting from 3..9,
      // a first bar of 5 gives 5..9, while a first bar of 12 gives 12..12.
      if (rangeLast == -1 || rangeLast < b) rangeLast = b;
      DrawRangeHighlight();
      break;
    case bar_command::kRangeLast:
      rangeLast = b;
      // A last bar chosen before the first turns the range round: with 5..8, choosing 2 gives
      // 2..5. With no first bar set, rangeFirst stays -1 and HasRange remains false.
      if (b < rangeFirst) std::swap(rangeFirst, rangeLast);
      DrawRangeHighlight();
      break;
    case bar_command::kRangeCopyInsert:
      if (HasRange()) {
        InsertBarCopies(rangeFirst, rangeLast, b);
        ClearRange();
      }
      break;
    case bar_command::kRangeOverwrite:
      if (HasRange()) {
          song->OverwriteBars(rangeFirst, rangeLast, b);
        ClearRange();
      }
      break;
    case bar_command::kRangeMove:
      if (HasRange()) {
        // A refused move returns before ClearRange, so the selection is kept for another target.
        if (!MoveBars(rangeFirst, rangeLast, b)) return BarCommandResult::kForget;
        ClearRange();
      }
      break;
    case bar_command::kRangeDelete:
      if (HasRange()) {
        // The range may have been marked past the song's end, hence >= and not ==.
        if (rangeFirst <= 0 && rangeLast >= song->bar_count - 1) {
          GneMessageBox(kEveryBarDeleted);
          return BarCommandResult::kForget;
        }
        song->DeleteBars(rangeFirst, rangeLast);
        ClearRange();
      }
      break;
    case bar_command::kRangeClearNotes:
      if (HasRange()) {
          song->ClearNotes(rangeFirst, rangeLast);
        ClearRange();
      }
      break;
    case bar_command::kLyricNotesOctaveDown:
      // Takes no notice of the range's bars: this is the same call as the one for kSongOctaveDown.
      // The range is merely cleared afterwards.
      song->TransposeNotes(-12, true);
      ClearRange();
      break;
    default:
      return BarCommandResult::kNotMine;
  }
  return BarCommandResult::kRemember;
}

// The clicked bar has no name here because it is not used: the triplet commands work on the
// selected range, the ornaments on the edit cursor.
CBrevantDlg::BarCommandResult CBrevantDlg::FigureBarCommand(int command, int) {
  const int n = song->bar_count;
  // cursorBar counts cells of the page, so it has to be turned into a bar of the song before the
  // song can use it.
  const int cursorSongBar = cursorBar >= 0 ? SongBarOfCell(cursorBar) : -1;
  switch (command) {
    case bar_command::kRangeToTriplets:
    case bar_command::kSixteenthsToTriplet:
      if (!HasRange()) {
        ErrorMsg(0);
        return BarCommandResult::kRemember;
      }
      if (command == bar_command::kRangeToTriplets) {
        song->MakeTriplets(rangeFirst, rangeLast);
      } else {
        song->SixteenthsToTriplet(rangeFirst, rangeLast);
      }
      ClearRange();
      return BarCommandResult::kRemember;
    case bar_command::kGlissandoUp:
    case bar_command::kGlissandoDown:
    case bar_command::kTrillBar:
      // Ornaments at the cursor are never remembered.
      if (cursorSongBar < 0 || cursorSongBar >= n || cursorEighth < 0) return BarCommandResult::kForget;
      if (command == bar_command::kTrillBar) {
        song->SetTrill(cursorSongBar, cursorEighth);
      } else {
        song->SetGlissando(cursorSongBar, cursorEighth, command == bar_command::kGlissandoUp);
      }
      ClearRange();
      return BarCommandResult::kForget;
    default:
      return BarCommandResult::kNotMine;
  }
}

// Inserts copies of first..last, zero-based and inclusive, in front of bar `target`. All checks
// come before the first change, so those refusals leave the song untouched.
bool CBrevantDlg::InsertBarCopies(int first, int last, int target) {
  if (!song || first < 0 || last < first || last >= song->bar_count || target < 0) return false;
  // A target past the end also costs the empty bars up to it: copying 2 bars to target 10 of an
  // 8-bar song needs max(10, 8) + 2 = 12 bars.
  const long long bars = std::max(target, song->bar_count) + (last - first + 1);
  if (bars * SongBeatsPerBar() > kSongMaxBeats) {
    Beep(100);
    return false;
  }
  // Lengthens the song up to the target first, so that the copies have a bar to go in front of.
  if (target >= song->bar_count) SetBarCount(target);
  return song->InsertBarCopies(first, last, target);
}

// A move is a copy followed by deleting the originals, so for a moment the song holds both and
// needs room for k extra bars.
bool CBrevantDlg::MoveBars(int first, int last, int target) {
  // A target inside the range would have its own copies deleted.
  if (target > first && target <= last) {
    Beep(100);
    return false;
  }
  const int k = last - first + 1;
  if (!InsertBarCopies(first, last, target)) return false;
  // Copies put in before the originals push them back by k. Moving 4..5 to 1 puts copies at 1..2
  // and the originals at 6..7, which are deleted. Moving 1..2 to 5 leaves the originals in place,
  // so 1..2 go. With target equal to first, the bars deleted are the copies, and the order stays
  // the same.
  if (target < first) {
    song->DeleteBars(first + k, last + k);
  } else {
    song->DeleteBars(first, last);
  }
  return true;
}

// Works on a copy of all bars, because the notes are moved to key 0 before counting and the song
// must keep its own key.
void CBrevantDlg::ShowPitchStatistics() {
  const int n = song->bar_count;
  std::unique_ptr<CSongData> copy = CSongData::CopyFromBars(*song, 0, n);
  if (!copy) return;
  copy->ChangeKey(copy->key_index, 0);
  int counts[12] = {};
  int total = 0;
  for (int c = 0; c < copy->SongCells(); ++c) {
    for (int s = 0; s < 3; ++s) {
      const int v = copy->cells[c].slot[s];
      // Counts only values from 0 to 127 that carry a lyric; anything else in a slot is not a sung
      // note.
      if (v < 0 || v > 127 || copy->cells[c].lyric[s][0] == '\0') continue;
      ++counts[v % 12];
      ++total;
    }
  }
  // Must come before the percentages, which divide by total.
  if (total == 0) {
    GneMessageBox("err 歌詞つきの音符がありません。");
    return;
  }
  std::string text;
  for (int p = 0; p < 12; ++p) {
    int percent = counts[p] * 100 / total;
    // Rounds by the first decimal that the integer division dropped. One note of six gives 16, and
    // 1000 / 6 = 166 ends in 6, so it shows 17; one of three gives 33 and stays. The rounded
    // figures need not add up to 100.
    if ((counts[p] * 1000 / total) % 10 >= 5) ++percent;
    char line[64];
    std::snprintf(line, sizeof line, "\n%s [%d][%d％]", kPitchClassNames[p], counts[p], percent);
    text += line;
  }
  GneMessageBox(text);
}

// Only records the highlights in the score picture; nothing appears until the rows are drawn. Each
// cell is cleared first, so marks of an earlier range do not remain.
void CBrevantDlg::MarkRangeHighlight() {
  if (!g_scorePicture) return;
  for (int c = 0; c < g_barsPerPage; ++c) {
    g_scorePicture->ClearHighlights(c);
    const int bar = SongBarOfCell(c);
    if (HasRange() && bar >= rangeFirst && bar <= rangeLast) {
      g_scorePicture->AddHighlight(c, 0, g_scorePicture->RowWidth(c), kRangeHighlight);
    }
  }
}

// Marks all cells, then draws and blits each one, including those outside the range, so that a
// highlight just removed disappears too.
void CBrevantDlg::DrawRangeHighlight() {
  if (!g_scorePicture) return;
  MarkRangeHighlight();
  for (int c = 0; c < g_barsPerPage; ++c) {
    g_scorePicture->DrawRow(c);
    g_scorePicture->Blit(c);
  }
}

void CBrevantDlg::ShowEditMenu() {
  if (!song) return;
  const int first = rangeFirst >= 0 ? rangeFirst + 1 : 1;
  int last = song->bar_count;
  if (rangeFirst >= 0) {
    last = rangeLast + 1;
  } else if (cursorBar >= 0) {
    last = std::min(song->bar_count, SongBarOfCell(cursorBar));
  }
  // The bar-range edit dialog proposes (first, last) and answers the operation to run.
  CCopyDlg dialog(this);
  dialog.SetOwner(this);
  dialog.beatsPerBar = SongBeatsPerBar();
  dialog.from = first;
  dialog.to = last;
  // The edit runs when "入力" is pressed, as one road: one undo brings back the song before it,
  // composing included. A refused one changes nothing and leaves the dialog open with the
  // numbers the user typed.
  dialog.apply = [this](int operation, int from, int to, int target) {
    return ChangeSong([&] { return RunRangeEdit(operation, from, to, target); });
  };
  RunModal(dialog);
}

namespace {

constexpr char kComposeBusy[] =
    "ほかの作曲の処理中のため、自動作曲できません。処理が終わってから、もう一度入力してください。";

// "<field> takes low to high", with why when there is a reason beyond the field itself.
std::string AllowedRange(const char* field, int low, int high, const std::string& why = {}) {
  std::string text = std::string(field) + "は" + std::to_string(low) + "〜" + std::to_string(high) +
                     "で指定してください";
  if (!why.empty()) text += "（" + why + "）";
  return text + "。";
}

// The song would pass its 1024 beats: `doing` ("コピーすると", ...) gives it `bars` bars.
std::string TooLong(int maxBars, const char* doing, long long bars) {
  return "曲は1024拍（この拍子で" + std::to_string(maxBars) + "小節）までです。" + doing +
         std::to_string(bars) + "小節になります。";
}

}  // namespace

// Answers an empty string when the edit may run, otherwise the message to show; it changes
// nothing. Bars count from 1 here. What l and v mean depends on the operation: l is a place within
// bar f for 4 and 5, and v is a target bar for 0 and 1 but semitones for 7.
std::string CBrevantDlg::RangeEditRefusal(int operation, int f, int l, int v) const {
  // The fields of the bar-range edit dialog, named as the dialog names them.
  namespace fields = bar_edit_field;
  const int n = song->bar_count;
  const int beats = SongBeatsPerBar();
  const int maxBars = kSongMaxBeats / beats;
  const std::string songBars = "曲は" + std::to_string(n) + "小節です";
  switch (operation) {
    case 10:
      // Only the number of beats is tested. The conversions take the whole song, so f, l and v are
      // not looked at.
      return beats == 3 ? "" : "6/8拍子の曲ではないため、4/4拍子に変換できません。";
    case 11:
      if (beats != 4) return "4/4拍子の曲ではないため、6/8拍子に変換できません。";
      // Each bar becomes two bars of three beats.
      if (n * 6 > kSongMaxBeats) {
        // At 170 bars the result is 1020 beats and fits; at 171 it would be 1026 and is refused.
        return "曲は1024拍までです。6/8拍子にすると" + std::to_string(n * 6) + "拍（" +
               std::to_string(n * 2) + "小節）になります。";
      }
      return "";
    case 4:
    case 5: {
      // A bar of the song and a beat or an eighth of it.
      if (f < 1 || f > n) return AllowedRange(fields::kBeatBar, 1, n, songBars);
      // A bar of four beats has eighths 1 to 8, one of three beats 1 to 6.
      const int parts = operation == 4 ? beats : 2 * beats;
      if (l < 1 || l > parts) {
        return AllowedRange(operation == 4 ? fields::kBeat : fields::kEighth, 1, parts);
      }
      return "";
    }
    default:
      break;
  }
  // Inserting and composing may start at the bar after the song's end and reach up to its
  // limit: the song grows to the last bar. The other edits stay within the song's bars.
  const bool grows = operation == 2 || (operation >= 12 && operation <= 14);
  // In a 20-bar song an insertion may start at bar 21, directly after the end, but a transposition
  // at bar 20 at the latest.
  const int firstHigh = grows ? n + 1 : n;
  if (f < 1 || f > firstHigh) return AllowedRange(fields::kFirstBar, 1, firstHigh, songBars);
  const int lastHigh = grows ? maxBars : n;
  // A last bar typed below the first is no range of bars.
  if (l < f) return AllowedRange(fields::kLastBar, f, lastHigh, "開始小節より前になっています");
  if (l > lastHigh) return AllowedRange(fields::kLastBar, f, lastHigh, grows ? "" : songBars);
  const long long bars = l - f + 1;
  switch (operation) {
    case 0:
    case 1: {
      const char* field = operation == 0 ? fields::kCopyTarget : fields::kMoveTarget;
      if (v < 1 || v > maxBars) return AllowedRange(field, 1, maxBars);
      // A target inside the range would have its own copies deleted.
      if (operation == 1 && v > f && v <= l) {
        return std::string(field) + "は" + std::to_string(f) + "以下か" + std::to_string(l + 1) +
               "以上で指定してください（移動する" + std::to_string(f) + "〜" + std::to_string(l) +
               "小節目の中へは移せません）。";
      }
      // The copies go in before the source bars of a move are deleted.
      const long long peak = std::max(v - 1, n) + bars;
      // The peak counts, not the final length. With room for 256 bars, moving 10 bars to bar 5 of
      // a 250-bar song reaches max(4, 250) + 10 = 260 and is refused, though the song would end at
      // 250 again.
      if (peak > maxBars) return TooLong(maxBars, operation == 0 ? "コピーすると" : "移動の途中で", peak);
      return "";
    }
    case 2:
      if (n + bars > maxBars) return TooLong(maxBars, "挿入すると", n + bars);
      return "";
    case 3:
      // The range already lies within the song here, so having n bars means it is the whole song.
      if (bars >= n) return kEveryBarDeleted;
      return "";
    case 7:
      if (v < -127 || v > 127) return AllowedRange(fields::kSemitones, -127, 127);
      return "";
    case 9:
      // Doubling needs as many additional bars as the range has, so 8 bars of a 20-bar song lead
      // to 28.
      if (n + bars > maxBars) return TooLong(maxBars, "音価を倍にすると", n + bars);
      return "";
    default:
      return "";
  }
}

// Runs one operation of the range dialog and answers whether it was carried out. An operation of
// -1 is turned down silently, other unknown numbers with an error. The range checks must pass
// before the switch, since its cases use the numbers unchecked.
bool CBrevantDlg::RunRangeEdit(int operation, int f, int l, int v) {
  if (!song || operation == -1) return false;
  if (operation < 0 || operation > 15) {
    ErrorMsg(0);
    return false;
  }
  // Every refusal says which number is wrong and what it may be, or why the edit cannot run;
  // the dialog stays open with the numbers.
  const std::string refusal = RangeEditRefusal(operation, f, l, v);
  if (!refusal.empty()) {
    GneMessageBox(refusal);
    return false;
  }
  // The dialog counts from 1, the song from 0. Both ends stay inclusive.
  const int i = f - 1, e = l - 1;
  switch (operation) {
    case 0:
      if (!InsertBarCopies(i, e, v - 1)) return false;
      break;
    case 1:
      if (!MoveBars(i, e, v - 1)) return false;
      break;
    case 2:
      if (!song->InsertBars(i, e)) return false;
      break;
    case 3: song->DeleteBars(i, e); break;
    // For this case and the next, e is the zero-based beat or eighth inside bar i and not a bar.
    case 4: song->DeleteBeat(i, e); break;
    case 5: song->DeleteEighth(i, e); break;
    case 6: song->ClearLyrics(i, e); break;
    case 7: song->TransposeBars(i, e, v); break;
    case 8:
      // Halving works on an even number of bars: 3 to 6 is four bars and passes, 3 to 5 is three
      // and is refused. RangeEditRefusal does not test this.
      if ((e - i + 1) % 2 != 0) {
        ErrorMsg(4);
        return false;
      }
      song->HalveNoteValues(i, e);
      break;
    case 9:
      if (!song->DoubleNoteValues(i, e)) return false;
      break;
    case 10:
    case 11:
      if (!(operation == 10 ? song->ConvertToFourFourTriplets() : song->ConvertToSixEight())) {
        return false;
      }
      // The conversion changed the song's metre behind the window's controls, which have to catch
      // up before the redraw below.
      FollowSongMetre();
      break;
    case 12:
    case 13:
    case 14: {
      // The window never waits for the engine: while another thread composes, the edit is
      // refused. The engine stays the window's over all the bars, so that no bar is cleared and
      // then left without its music.
      const EngineSession engine(std::try_to_lock);
      if (g_composeWorkerRunning.load() != 0 || !engine.owns()) {
        GneMessageBox(kComposeBusy);
        return false;
      }
      // Goes bar by bar: 12 composes chords, 13 melody, and 14 clears the bar and composes both.
      // bar_count is read afresh each time because the song may grow during the loop.
      for (int bar = i; bar <= e; ++bar) {
        if (operation == 14 && bar < song->bar_count) song->ClearBar(bar, true);
        if (operation != 13) ComposeChords(bar, bar);
        if (operation != 12) ComposeMelody(bar, bar);
      }
      break;
    }
    case 15: song->InvertMelodyAndChords(i, l); break;
    default: break;
  }
  // Reached only by edits that succeeded; each refusal above has already returned false.
  RedrawAfterEdit();
  return true;
}

void CBrevantDlg::FollowSongMetre() {
  {
    // Keeps the list from emitting its change signal while the index is set. The blocker ends with
    // the inner braces, and OnMetreChange is then called once, directly.
    const QSignalBlocker block(metreList);
    metreList->setCurrentIndex(CCantrelCommon::MetreIndex(song->beats_per_bar, song->metre_kind));
  }
  OnMetreChange();
  SetBarCount(song->bar_count);
  // Multiplies before dividing to lose less in whole numbers: 125 gives 250 / 3 = 83, while
  // dividing first would give 82.
  tempoSpin->setValue(2 * tempoSpin->value() / 3);
  ShowBeatsPerBar(song->beats_per_bar);
}
