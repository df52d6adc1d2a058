// The score page of the main window: layout by screen mode and display scale, the toolbar, the
// knob and bar counter, the bar cells with their labels, chord cells, melody boxes and score rows,
// and the redraws of the page.
#include "app/main_dialog.h"

#include "app/main_globals.h"
#include "app/melody_box.h"
#include "draw/button_picture.h"
#include "draw/chord_cell_picture.h"
#include "draw/counter_picture.h"
#include "draw/knob_picture.h"
#include "draw/main_dialog_helper.h"
#include "draw/staff_picture.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/text_drag_drop.h"
#include "song/cantrel_uty.h"
#include "song/song_data.h"
#include "song/song_globals.h"
#include "util/gne.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// PageRect holds edges while setGeometry wants a size, hence Width() and Height(). A null widget
// is passed over, so callers may place controls that were not made.
void Place(QWidget* w, const PageRect& r) {
  if (w) w->setGeometry(r.left, r.top, r.Width(), r.Height());
}

// The highlight of the cursor's eighth on its score row.
constexpr plat::ColorRef kCursorHighlight = 0xFFE6D2;

}  // namespace

// Turns a cell of the visible page into a zero-based song bar. topRow counts rows, not bars: with
// topRow 2 and 4 bars per row, cell 3 is bar 2 * 4 + 3 = 11.
int CBrevantDlg::SongBarOfCell(int cell) const { return topRow * g_barsPerRow + cell; }

// Falls back to 4 when there is no song or its count is not positive, so callers can loop and
// multiply with the result unchecked.
int CBrevantDlg::SongBeatsPerBar() const {
  return song && song->beats_per_bar > 0 ? song->beats_per_bar : 4;
}

void CBrevantDlg::SetScaleMetrics() { layout_.metrics = ScaleMetricsFor(g_displayScale); }

// Turns the configured screen mode into the page geometry and hands it to everything that depends
// on it: layout_, the page globals, the config, the song module and the window size. It moves no
// child control; the callers do that afterwards from layout_.
bool CBrevantDlg::ComputeLayout() {
  int screenH = 0, screenW = 0, availH = 0, availW = 0;
  GetScreenSize(&screenH, &screenW);
  GetAvailableScreenSize(&availH, &availW);
  const int wanted = config.screenLayout;
  if (wanted < 0 || wanted >= kScreenModeCount) {
    GneMessageBox("screen size");
    // Leaving here changes nothing: the earlier layout, globals and window size stay in force,
    // which lets RebuildLayout simply give up.
    return false;
  }
  // The window never grows past the available screen: a smaller mode takes its place, and that
  // is what is kept.
  const int mode = FittingScreenMode(wanted, g_displayScale, screenW, screenH, availW, availH);
  config.screenLayout = static_cast<int8_t>(mode);
  PageLayout L;
  ComputePageLayout(mode, g_displayScale, screenW, screenH, &L);
  layout_ = L;
  // These globals bound the loops over cells and rows in the rest of the page code, so they must
  // change together with layout_ and before any picture is built.
  g_barsPerRow = L.geometry.barsPerRow;
  g_rowsPerPage = L.geometry.rowsPerPage;
  g_barsPerPage = L.barsPerPage;
  config.scoreRowHeight = static_cast<uint8_t>(L.geometry.scoreRowHeight);
  // The song module keeps its own page geometry. RefreshScore compares its bars_per_page with
  // g_barsPerPage, so the two must be told of a new layout at the same time.
  song::SetPageGeometry(g_rowsPerPage, g_barsPerRow);
  setFixedSize(L.clientWidth, L.clientHeight);
  // A negative position is raised to 0, so the top left corner of the window is not placed at
  // negative coordinates.
  if (L.geometry.moved) move(std::max(0, L.geometry.x), std::max(0, L.geometry.y));
  return true;
}

// Builds the page for the first time. The order matters: the layout comes first, label rectangles
// are copied before the labels are placed, and cells must exist before they are numbered, filled
// or drawn.
void CBrevantDlg::CreatePageLayout() {
  SetScaleMetrics();
  if (!ComputeLayout()) {
    // ComputeLayout fails only for a mode outside the known range, so the bad setting is replaced
    // by mode 5 and the layout computed again.
    config.screenLayout = 5;
    ComputeLayout();
  }
  CreateToolbarButtons();
  PlaceTopControls();
  ComputeLabelRects();
  PlaceBarLabels();
  CreateChordCells();
  CreateMelodyBox();
  NumberBars();
  RedrawChordCells();
  RefreshMelodyBox(1);
  CreateScorePage();
}

// Applies a changed screen mode to a page that already exists. Toolbar buttons are moved in place,
// while the knob, chord cells, melody boxes and score rows are thrown away and built again,
// because their number and size follow the layout.
void CBrevantDlg::RebuildLayout() {
  if (!ComputeLayout()) return;
  // A cell number means another bar once the bars per row change, so page and cursor return to the
  // start. PlaceScrollBar sets the bar to 0 with its signals blocked, so topRow has to be cleared
  // here for the two to agree.
  topRow = 0;
  cursorBar = 0;
  cursorEighth = 0;
  MoveToolbarButtons();
  PlaceTopControls();
  ComputeLabelRects();
  PlaceBarLabels();
  melodyBox.reset();
  chordCells.reset();
  CreateChordCells();
  CreateMelodyBox();
  NumberBars();
  // The shown flags belong to the cells, which have just been made anew, so the beats must be
  // applied again before the redraws.
  ShowBeatsPerBar(ControlBeats());
  RedrawChordCells();
  RefreshMelodyBox(1);
  RecreateScorePage();
  SetupScoreRows();
  RefreshScore(1);
}

// ------------------------------------------------------------------------------------ toolbar

void CBrevantDlg::CreateToolbarButtons() {
  // Control flow for the whole strip starts with the scroll bar; the buttons, and last the knob,
  // follow from the same layout_.
  PlaceScrollBar();
  // The callback captures nothing and looks the dialog up through the global at each press, so a
  // press without a dialog does nothing.
  auto press = [](int code) {
    if (g_mainDialog) g_mainDialog->DispatchButtonCommand(code);
  };
  auto release = [](int) {};
  for (int code = 0; code < kToolbarButtonCount; ++code) {
    const ToolbarButtonPlace& b = layout_.toolbar[code];
    COffScreenControl* control = toolbarControls[code];
    control->setToolTip(plat::ToQString(GetToolTipText(b.tipId)));
    // The first button creates the set and the others join it. The loop index is also the command
    // code and the number by which MoveButton, DrawButton and BlitRange find a button, so the
    // order of layout_.toolbar must match the codes.
    if (code == 0) {
      g_toolbarButtons = new CButtonPicture(press, release, control, (b.rect), b.caption,
                                            b.upBitmap, b.downBitmap, code);
    } else {
      g_toolbarButtons->AddButton(control, (b.rect), b.caption, b.upBitmap, b.downBitmap,
                                  code);
    }
    control->show();
  }
  // Drawing fills the off-screen pictures and blitting puts them on the controls, so the blit has
  // to come second.
  CButtonPicture::DrawAll();
  CButtonPicture::BlitRange(0, kToolbarButtonCount - 1);
  CreateKnob();
}

void CBrevantDlg::MoveToolbarButtons() {
  PlaceScrollBar();
  // Without a button set there is nothing to move. CreateToolbarButtons makes the knob as well, so
  // the rest is skipped.
  if (!g_toolbarButtons) {
    CreateToolbarButtons();
    return;
  }
  for (int code = 0; code < kToolbarButtonCount; ++code) {
    const ToolbarButtonPlace& b = layout_.toolbar[code];
    CButtonPicture::MoveButton(code, (b.rect), b.caption, b.upBitmap, b.downBitmap);
    CButtonPicture::DrawButton(code);
  }
  CButtonPicture::BlitRange(0, kToolbarButtonCount - 1);
  // The old knob goes before the new one is made. A plain assignment from make_unique would
  // construct the new object first and destroy the old one after it, while both are reached
  // through the same static, numbered interface.
  knob.reset();
  CreateKnob();
  AddImportKnob();
}

void CBrevantDlg::SetPlayCaption(int stopped) {
  if (!g_toolbarButtons) return;
  // The caption is held in a local string so that the pointer given to SwapPlayCaption, which may
  // come straight back, stays valid to the end.
  const std::string now = CButtonPicture::Caption(8);
  const char* next = SwapPlayCaption(now.c_str(), stopped);
  // Addresses are compared here, not text: getting the same pointer back means the caption needs
  // no change, and the button is left alone.
  if (next == now.c_str()) return;
  CButtonPicture::SetCaption(8, next);
}

void CBrevantDlg::CreateKnob() {
  knob = std::make_unique<CKnobPicture>(knobControl, (layout_.knob), 0, 100);
  knobControl->SetId(0);
  CKnobPicture::SetBackgroundColor(0xC8C2C2, 0);
  CKnobPicture::SetCenterColor(255, 126, 126, 0);
  CKnobPicture::SetMode(1, 0);
  CKnobPicture::SetValue(0, 0);
  // The dialog's copy of the value is set along with the picture's, so both start at 0 after every
  // rebuild.
  knobValue = 0;
  CKnobPicture::DrawKnob(0);
  CKnobPicture::BlitAll();
  knobControl->show();
  // The counter is lifted above the knob that has just been shown; CreateBarCounter raises it too,
  // so the result does not depend on which of them is made first.
  if (counterControl) counterControl->raise();
}

void CBrevantDlg::PlaceScrollBar() {
  Place(scrollBar, layout_.scrollBar);
  {
    // setRange and setValue can emit valueChanged, which would report a scroll the user did not
    // make. The blocker lasts until the closing brace.
    const QSignalBlocker block(scrollBar);
    // The scroll bar counts rows, as topRow does, and a page step moves by one page of rows, at
    // least 1.
    scrollBar->setRange(0, LastTopRow());
    scrollBar->setPageStep(std::max(1, g_rowsPerPage));
    scrollBar->setValue(0);
  }
  scrollBar->show();
}

void CBrevantDlg::PlaceTopControls() {
  const PageRect* t = layout_.topLine;
  Place(metreLabel, t[kTopMetreLabel]);
  Place(metreList, t[kTopMetreList]);
  Place(keyList, t[kTopKeyList]);
  // Each edit shares its place with its spin: one control covers both.
  PageRect tempo = t[kTopTempoEdit];
  // The joined rectangle takes left, top and bottom from the edit and its right edge from the
  // spin.
  tempo.right = t[kTopTempoSpin].right;
  Place(tempoSpin, tempo);
  PageRect bars = t[kTopBarCountEdit];
  bars.right = t[kTopBarCountSpin].right;
  Place(barCountSpin, bars);
  Place(barCountLabel, t[kTopBarCountLabel]);
  Place(styleOriginLabel, t[kTopStyleOrigin]);
  Place(categoryList, t[kTopCategoryList]);
  Place(styleList, t[kTopStyleList]);
}

// Writes chord names over the score rows, with `first` as the song bar of row 0. When `chords` is
// 0, or a row lies outside the song, the old labels are still cleared and the row is drawn and
// blitted without names.
void CBrevantDlg::LabelScoreRows(int first, int chords) {
  if (!g_scorePicture || !song) return;
  const int beats = SongBeatsPerBar();
  for (int h = 0; h < g_barsPerPage; ++h) {
    const int bar = first + h;
    g_scorePicture->ClearLabels(h);
    const int width = g_scorePicture->RowWidth(h);
    const int height = g_scorePicture->RowHeight(h);
    int skipX = -1;
    if (chords && bar >= 0 && bar < song->bar_count) {
      // Starts empty for every bar, so a bar's first chord is named even when the bar before ended
      // on the same one.
      std::string previous;
      for (int b = 0; b < beats; ++b) {
        const int beat = bar * beats + b;
        // The chord table has a fixed length, so a bar that reaches past it is labelled up to the
        // last stored beat.
        if (beat >= kSongMaxBeats) break;
        // strnlen stops after 8 bytes, so a name that fills the field without a terminating zero
        // is not read beyond it.
        const std::string name(song->chords[beat].first, strnlen(song->chords[beat].first, 8));
        // A beat takes a quarter of the row whatever the metre: in a row 200 wide the beats stand
        // at x 2, 52, 102 and 152, and in three-beat time the last quarter stays free.
        const int x = b * (width / 4) + 2;
        if (name == "Skip" && skipX < 0) skipX = x;
        // Named as the chord cells name it: a slash chord keeps its bass (C/E is not C).
        const std::string label = CCantrelUty::SpellChordForKey(
            song->key_index, name.c_str(), static_cast<int8_t>(song->bass_first[beat]));
        // A name is written where the chord changes: C C G G gives C on the first beat and G on
        // the third. The placeholders \"----\" and \"Skip\" are not written.
        if (label != previous && name != "----" && name != "Skip") {
          // (A name moved to clear a stem stays before the next beat's place.)
          g_scorePicture->AddLabel(h, label, x, 0, width / 4);
        }
        previous = label;
      }
    }
    g_scorePicture->DrawRow(h);
    // From the first skipped beat to the right edge the row is painted white. It must happen after
    // DrawRow, which would draw the staff over it, and before Blit. With width 200 and Skip on the
    // third beat, x 102 to 200 is blanked.
    if (skipX >= 0) {
      if (plat::Dc* dc = g_scorePicture->Surface(h)) {
        dc->FillSolidRect(Rect{skipX, 0, width, height}, 0xFFFFFF);
      }
    }
    g_scorePicture->Blit(h);
  }
}

// ---------------------------------------------------------------------------------- bar cells

void CBrevantDlg::ComputeLabelRects() {
  for (int c = 0; c < kMaxBarCells; ++c) barLabelRects[c] = layout_.barLabels[c];
}

// The labels exist for the largest page; those beyond the current one are hidden rather than
// deleted, so a later layout can bring them back.
void CBrevantDlg::PlaceBarLabels() {
  for (int c = 0; c < kMaxBarCells; ++c) {
    if (c < g_barsPerPage) {
      Place(barLabels[c], barLabelRects[c]);
      barLabels[c]->show();
    } else {
      barLabels[c]->hide();
    }
  }
}

// Makes one grid of 1 x 4 cells per bar, one cell per beat. The first grid creates the picture
// object and the rest are added to it, so grid number, cell number and control index are the same
// value.
void CBrevantDlg::CreateChordCells() {
  auto press = [](int cell, int row, int column) {
    if (g_mainDialog) g_mainDialog->OnChordCellPress(cell, row, column);
  };
  auto release = [](int, int, int) {};
  chordCells.reset();
  for (int c = 0; c < g_barsPerPage; ++c) {
    const Rect r = (layout_.chordCells[c]);
    if (c == 0) {
      chordCells = std::make_unique<CChordCellPicture>(chordCellControls[0], r, 1, 4, nullptr,
                                                       press, release);
    } else {
      chordCells->AddGrid(chordCellControls[c], r, 1, 4, nullptr, press, release);
    }
    CChordCellPicture::SetFontHeight(c, 12);
  }
  for (int c = 0; c < kMaxBarCells; ++c) chordCellControls[c]->setVisible(c < g_barsPerPage);
}

// Makes one box of 1 x 8 cells per bar, one per eighth, so columns 2b and 2b + 1 belong to beat b.
// As with the chord cells, box c is the c-th one added.
void CBrevantDlg::CreateMelodyBox() {
  auto press = [](int cell, int row, int column) {
    if (g_mainDialog) g_mainDialog->OnMelodyBoxPress(cell, row, column);
  };
  melodyBox.reset();
  for (int c = 0; c < g_barsPerPage; ++c) {
    const Rect r = (layout_.melodyBoxes[c]);
    if (c == 0) {
      melodyBox = std::make_unique<CMelodyBoxPicture>(melodyBoxControls[0], r, 1, 8, nullptr,
                                                      press, nullptr);
    } else {
      CMelodyBoxPicture::AddMelodyBox(melodyBoxControls[c], r, 1, 8, nullptr, press, nullptr);
    }
    CMelodyBoxPicture::SetMelodyBoxFont(c, 12);
  }
  for (int c = 0; c < kMaxBarCells; ++c) melodyBoxControls[c]->setVisible(c < g_barsPerPage);
}

// Builds one staff row per visible bar, then the header rows with the key signature. Row numbers
// follow the order of adding, so the bar rows must all be added before the first header.
void CBrevantDlg::CreateScorePage() {
  auto click = [](int row, int x, int y) {
    if (g_mainDialog) g_mainDialog->OnScorePress(row, x, y);
  };
  // The argument order differs between the callbacks: a click gives the row first, while the
  // double click, right click and move give it last. Each lambda puts the arguments in the order
  // its handler takes.
  auto doubleClick = [](int, int, int row) {
    if (g_mainDialog) g_mainDialog->OnScoreDoubleClick(row);
  };
  auto rightClick = [](int x, int y, int id) {
    if (g_mainDialog) g_mainDialog->ShowBarMenu(id, x, y);
  };
  delete g_scorePicture;
  g_scorePicture = nullptr;
  const int low = config.scoreLow, high = config.scoreHigh;
  for (int c = 0; c < g_barsPerPage; ++c) {
    const Rect r = (layout_.scoreRows[c]);
    if (c == 0) {
      g_scorePicture = new CRhythmStaffPicture(scoreControls[0], r, low, high, click, 960, 240,
                                               doubleClick);
    } else {
      g_scorePicture->AddRow(scoreControls[c], r, low, high, 960);
    }
    // The id is the row number, so it has to equal the position at which the row was added.
    scoreControls[c]->SetId(c);
    g_scorePicture->SetClefVisible(c, 0);
    g_scorePicture->ShowBarLines(c, 1);
    g_scorePicture->SetRightClickCallback(c, rightClick);
    g_scorePicture->SetMoveCallback(c, [](int x, int y, int id) {
      if (g_mainDialog) g_mainDialog->OnScoreMove(id, x, y);
    });
    g_scorePicture->SetRightBarLine(c, layout_.rightBarLine[c] ? 1 : 0);
  }
  for (int h = 0; h < layout_.headerCount; ++h) {
    // Header ids continue right after the visible bars, but their controls sit at a fixed place
    // after all possible bar controls. On a page of 8 bars the first header is row 8 yet uses
    // control kMaxBarCells.
    const int id = g_barsPerPage + h;
    COffScreenControl* control = scoreControls[kMaxBarCells + h];
    g_scorePicture->AddRow(control, (layout_.headers[h]), low, high, 240);
    control->SetId(id);
    g_scorePicture->ShowKeySignature(id, 1);
  }
  for (int c = 0; c < kMaxBarCells; ++c) scoreControls[c]->setVisible(c < g_barsPerPage);
  for (int h = 0; h < kMaxHeaderRows; ++h) {
    scoreControls[kMaxBarCells + h]->setVisible(h < layout_.headerCount);
  }
  // The chord cells stand clear of the score rows (the page layout keeps them so); where a
  // control reaches into another all the same, the chord cells lie on top.
  for (int c = 0; c < kMaxBarCells; ++c) chordCellControls[c]->raise();
}

// The import rows are added to the picture and so vanish with it; they are put back once the page
// rows exist, and everything is then blitted together.
void CBrevantDlg::RecreateScorePage() {
  delete g_scorePicture;
  g_scorePicture = nullptr;
  CreateScorePage();
  CreateImportRows();
  if (g_scorePicture) g_scorePicture->BlitAll();
}

// ------------------------------------------------------------------------------------ redraws

void CBrevantDlg::NumberBars() {
  char text[16];
  for (int c = 0; c < kMaxBarCells; ++c) {
    // Bars are counted from 1 on screen: topRow 2 with 4 bars per row labels the first cell 9.
    // Hidden labels get a number as well.
    std::snprintf(text, sizeof text, "%d", topRow * g_barsPerRow + c + 1);
    if (barLabels[c]) barLabels[c]->setText(QString::fromLatin1(text));
  }
}

// Hides the cells beyond the metre: with 3 beats, chord cell 3 and melody cells 6 and 7 of every
// bar disappear. More than 4 beats show all cells, as there are no further ones.
void CBrevantDlg::ShowBeatsPerBar(int beats) {
  controlBeats_ = beats;
  for (int c = 0; c < g_barsPerPage; ++c) {
    for (int b = 0; b < 4; ++b) CChordCellPicture::SetCellShown(c, 0, b, b < beats ? 1 : 0);
    for (int e = 0; e < 8; ++e) {
      CMelodyBoxPicture::SetMelodyBoxCellShown(c, 0, e, e < beats * 2 ? 1 : 0);
    }
  }
  // The setters above only change flags; nothing is seen until the pictures are drawn and blitted.
  if (chordCells) {
    CChordCellPicture::DrawAll();
    CChordCellPicture::BlitAll();
  }
  if (melodyBox) {
    CMelodyBoxPicture::DrawAllMelodyBoxes();
    CMelodyBoxPicture::BlitAllMelodyBoxes();
  }
}

// Fills the melody boxes from the song, sets the cursor and draws. With `all` equal to 1 every box
// is filled, otherwise just the box under the cursor.
void CBrevantDlg::RefreshMelodyBox(int all) {
  if (!melodyBox || !song) return;
  MelodyBoxSource source;
  source.song = song.get();
  source.firstBar = topRow * g_barsPerRow;
  source.inputMode = config.inputMode;
  // A box has eight cells, so beats after the fourth have no place in it.
  const int beats = std::min(SongBeatsPerBar(), 4);
  for (int c = 0; c < g_barsPerPage; ++c) {
    if (all != 1 && c != cursorBar) continue;
    // Carries the rest state from beat to beat inside one bar, so the beats must be filled in
    // ascending order. It starts at 0 again for the next bar.
    int held = 0;
    for (int b = 0; b < beats; ++b) SetMelodyBoxSub(source, c, b, &held);
  }
  if (cursorBar >= 0) {
    for (int c = 0; c < CMelodyBoxPicture::Count(); ++c) {
      int row = -1, column = -1;
      CMelodyBoxPicture::GetMelodyBoxCursor(c, &row, &column);
      // One box at a time shows the cursor. Clearing redraws the box off screen, so it must be
      // blitted here: the loop below may not reach it.
      if (row >= 0 && c != cursorBar) {
        CMelodyBoxPicture::ClearMelodyBoxCursor(c);
        CMelodyBoxPicture::BlitMelodyBox(c);
      }
    }
    // This draws the box but does not show it; the loop below blits it.
    CMelodyBoxPicture::SetMelodyBoxCursor(cursorBar, 0, cursorEighth);
  }
  // Only the boxes that were filled are drawn again.
  for (int c = 0; c < g_barsPerPage; ++c) {
    if (all != 1 && c != cursorBar) continue;
    CMelodyBoxPicture::DrawMelodyBox(c);
    CMelodyBoxPicture::BlitMelodyBox(c);
  }
}

void CBrevantDlg::SetupScoreRows() {
  if (!g_scorePicture) return;
  // currentIndex is -1 while nothing is selected in the list, so it is raised to 0 to give a valid
  // key.
  CCantrelCommon::SetupStaffRows(g_scorePicture, std::max(0, keyList->currentIndex()),
                                 ControlBeats(), config.screenLayout == 1);
  ImportRowsFollowKey(std::max(0, keyList->currentIndex()));
}

// Redraws the score rows, all of them or what RedrawStaffRows finds changed, and then lays the
// cursor band over the cursor's row.
void CBrevantDlg::RefreshScore(int all) {
  if (!g_scorePicture || !song) return;
  // Every row is drawn below when all are redrawn: the highlight is only marked then.
  if (all == 1 && song::Globals().bars_per_page == g_barsPerPage) {
    MarkRangeHighlight();
  } else {
    DrawRangeHighlight();
  }
  CCantrelCommon::RedrawStaffRows(all == 1, g_scorePicture, song.get(), &staffRedrawState, topRow,
                                  cursorBar, cursorEighth, cursorHalf);
  if (cursorBar >= 0 && cursorBar < g_barsPerPage && cursorEighth >= 0) {
    const int w = g_scorePicture->RowWidth(cursorBar);
    // Multiplying before dividing makes neighbouring columns meet without gaps: in a row 200 wide,
    // eighth 3 covers 75 to 100 and eighth 4 starts at 100.
    int left = cursorEighth * w / 8, right = (cursorEighth + 1) * w / 8;
    // The band lies under the cursor's head too where the head leans into the column before.
    const int tick = cursorEighth * CCantrelCommon::kTicksPerEighth +
                     (cursorHalf ? CCantrelCommon::kTicksPerEighth / 2 : 0);
    const std::vector<StaffNote>& notes = g_scorePicture->Notes(cursorBar);
    for (int i = 0; i < static_cast<int>(notes.size()); ++i) {
      Rect head;
      // Notes that start exactly at the cursor, and whose head has a box, can widen the band; it
      // never becomes narrower than its column.
      if (notes[i].start != tick || !g_scorePicture->HeadBox(cursorBar, i, &head)) continue;
      left = std::min(left, head.left - 1);
      right = std::max(right, head.right + 1);
    }
    // The band replaces the row's earlier highlights. The row was already drawn above, so it has
    // to be drawn and blitted once more to show the change.
    g_scorePicture->ClearHighlights(cursorBar);
    g_scorePicture->AddHighlight(cursorBar, left, right, kCursorHighlight);
    g_scorePicture->DrawRow(cursorBar);
    g_scorePicture->Blit(cursorBar);
  }
  update();
}

void CBrevantDlg::ClearChordCursors() {
  for (int c = 0; c < CChordCellPicture::Count(); ++c) CChordCellPicture::ClearCursor(c);
  if (chordCells) CChordCellPicture::BlitAll();
}

void CBrevantDlg::CreateBarCounter() {
  static const std::array<int, 10> kDigits = {241, 242, 243, 244, 245, 246, 247, 248, 249, 240};
  barCounter = std::make_unique<CCounterPicture>(counterControl, (layout_.counter), 3, kDigits);
  counterControl->SetId(0);
  // The counter shows the cursor's bar counted from 1, and a missing cursor (-1) counts as cell 0.
  // With topRow 1, 4 bars per row and cursorBar 2 it shows 4 + 2 + 1 = 7.
  CCounterPicture::SetValue(0, topRow * g_barsPerRow + std::max(cursorBar, 0) + 1);
  counterControl->show();
  counterControl->raise();
}

void CBrevantDlg::ReleasePicturesAndPanels() {
  // The toolbar set's pointer is cleared before the set goes.
  CButtonPicture* buttons = g_toolbarButtons;
  // SetPlayCaption and MoveToolbarButtons test this pointer, so clearing it first keeps them from
  // using a set that is being destroyed.
  g_toolbarButtons = nullptr;
  delete buttons;
  delete g_scorePicture;
  g_scorePicture = nullptr;
  dropTarget.reset();
  knob.reset();
  chordCells.reset();
  melodyBox.reset();
  barCounter.reset();
  ReleasePanels();
}


// Id 0 stands for a button without a tip, while an id not listed gets the general text about
// turning pages.
std::string CBrevantDlg::GetToolTipText(int id) {
  switch (id) {
    case 0: return std::string();
    case 1004: return "前のページを表示します。";
    case 1005: return "次のページを表示します。";
    case 1006: return "直前の操作を取り消して、楽譜を１つ前の状態に戻します。";
    case 1007: return "アーカイブを表示します。";
    case 1009: return "Cantrelの形式のデータを読み込みます。";
    case 1011: return "作成したデータをCantrelの形式で保存します。";
    case 1012: return "指定された音楽スタイルで曲を再生します。";
    case 1013: return "ヘルプを表示します。";
    case 1014: return "すでに入力されている内容をクリアし、新しい楽譜を表示します。";
    case 1015: return "指定された音楽スタイルでMIDIファイルを書き出します。";
    case 1024: return "コピー、挿入、削除などの編集を行ないます。";
    case 1028: return "曲の情報を表示します。";
    case 1029: return "音符表示と歌詞表示を切り替えます。";
    case 1039: return "終了します。";
    default: return "前頁、次頁で楽譜のページを移動できます。";
  }
}
