// The import tool on the main window: the panel with the window's buttons 22-24 and second
// knob, its four score rows in the window's score picture, and bars dragged between the page
// and the tool.
#include "app/main_dialog.h"

#include "app/main_globals.h"
#include "dialogs/import_tool_dialog.h"
#include "draw/button_picture.h"
#include "draw/knob_picture.h"
#include "draw/main_dialog_helper.h"
#include "draw/offscreen_control.h"
#include "draw/staff_picture.h"
#include "music/midi1_data.h"
#include "platform/qt/text_drag_drop.h"
#include "song/midi_import.h"
#include "song/song_data.h"
#include "util/music_names.h"

#include <QComboBox>
#include <QSpinBox>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A picture button of the tool: the command code it is registered with, its caption, and its
// horizontal extent. The vertical extent is the same for each and comes from ImportToolTop().
struct ImportButton {
  int code;
  const char* caption;
  int left;
  int right;
};
// The order matters: entry i is placed on the tool's buttonHosts[i]. The codes must stay
// consecutive, as the buttons are blitted as the range 22 to 24.
constexpr ImportButton kImportButtons[] = {
    {22, "   閉じる", 900, 988},
    {23, "   読込", 50, 138},
    {24, "   再生", 150, 238},
};

// The top of the tool's knob and buttons.
int ImportToolTop() { return g_displayScale == 100 ? 110 : 140; }

}  // namespace

// Builds the tool's window first, then its buttons, knob, drop target and score rows. importTool
// must be set before AddImportKnob() and CreateImportRows(), which both return at once without it.
void CBrevantDlg::CreateImportTool() {
  auto* tool = new CImportToolDlg(this);
  tool->SetOwner(this);
  tool->SetLinks(&config, &g_isPlaying, &g_auditionDevice, &g_scorePicture);
  tool->Create();
  importTool = tool;
  const int t = ImportToolTop();
  if (g_toolbarButtons) {
    for (int i = 0; i < 3; ++i) {
      const ImportButton& b = kImportButtons[i];
      g_toolbarButtons->AddButton(tool->buttonHosts[i], plat::Rect{b.left, t, b.right, t + 30},
                                  b.caption, 168, 167, b.code);
    }
    CButtonPicture::DrawAll();
    CButtonPicture::BlitRange(22, 24);
  }
  AddImportKnob();
  // Bars of the page dropped on the tool's rows.
  importDropTarget = std::make_unique<CDropTarget>(
      [this](const char* text, int x, int y) {
        // The drop position comes relative to the tool; it is turned into a global one because the
        // hit tests in OnImportToolDrop() work on global points.
        if (importTool) OnImportToolDrop(text, importTool->mapToGlobal(QPoint(x, y)));
      },
      [](const char*, int, int) {});
  importDropTarget->Register(tool);
  CreateImportRows();
}

void CBrevantDlg::AddImportKnob() {
  if (!importTool || !knob) return;
  const int t = ImportToolTop();
  if (!knob->AddKnob(importTool->knobHost, plat::Rect{10, t, 46, t + 36}, 0, 100)) return;
  importTool->knobHost->SetId(CImportToolDlg::kKnob);
  CKnobPicture::SetBackgroundColor(0xC8C2C2, CImportToolDlg::kKnob);
  CKnobPicture::SetMode(1, CImportToolDlg::kKnob);
  CKnobPicture::SetValue(0, CImportToolDlg::kKnob);
  CKnobPicture::DrawKnob(CImportToolDlg::kKnob);
  CKnobPicture::BlitAll();
}

// Appends the tool's rows to the score picture that also draws the page. Their ids follow the
// page's bars and headers: with 16 bars and 4 headers the four rows are 20 to 23 and their header
// is 24.
void CBrevantDlg::CreateImportRows() {
  if (!importTool || !g_scorePicture) return;
  const int first = g_barsPerPage + layout_.headerCount;
  const int low = config.scoreLow, high = config.scoreHigh;
  auto rightClick = [](int x, int y, int id) {
    if (g_mainDialog) g_mainDialog->ShowBarMenu(id, x, y);
  };
  for (int k = 0; k < CImportToolDlg::kRowCount; ++k) {
    const int row = first + k;
    COffScreenControl* control = importTool->rowHosts[k];
    // Rows are 224 wide and touch: row 0 spans 106 to 330, row 3 spans 778 to 1002. A row that
    // cannot be added ends the setup before SetFirstRow(), on whose value the other methods rely.
    if (!g_scorePicture->AddRow(control, plat::Rect{106 + 224 * k, 5, 330 + 224 * k, 101}, low,
                                high, 960)) {
      return;
    }
    control->SetId(row);
    g_scorePicture->SetClefVisible(row, 0);
    g_scorePicture->ShowBarLines(row, 1);
    g_scorePicture->SetRightClickCallback(row, rightClick);
  }
  // The header takes the id after the last row although it stands left of row 0, so that rows and
  // header form one range for key changes and blits.
  const int header = first + CImportToolDlg::kRowCount;
  if (!g_scorePicture->AddRow(importTool->headerHost, plat::Rect{10, 5, 106, 101}, low, high,
                              240)) {
    return;
  }
  importTool->headerHost->SetId(header);
  g_scorePicture->ShowKeySignature(header, 1);
  // Must come before ImportRowsFollowKey(), which does nothing while the first row is negative.
  importTool->SetFirstRow(first);
  // A key list without a selection has index -1, which counts as key 0.
  ImportRowsFollowKey(std::max(0, keyList->currentIndex()));
  importTool->SetBeatsPerBar(SongBeatsPerBar());
  if (ImportToolSong) importTool->ShowRows();
}

void CBrevantDlg::ImportRowsFollowKey(int keyIndex) {
  if (!importTool || !g_scorePicture || importTool->FirstRow() < 0) return;
  // The four rows and their header: a sharp key's black keys are sharps there too.
  const int first = importTool->FirstRow();
  // The bound is inclusive: the last pass is the header, which follows the rows.
  for (int row = first; row <= first + CImportToolDlg::kRowCount; ++row) {
    CCantrelCommon::SetRowKey(g_scorePicture, row, keyIndex);
  }
  // A hidden tool needs no blit here, since ShowImportTool() blits the same range when it appears.
  if (importTool->isVisible()) g_scorePicture->BlitRange(first, first + CImportToolDlg::kRowCount);
}

void CBrevantDlg::ShowImportTool() {
  if (!importTool) return;
  importTool->show();
  importTool->raise();
  if (g_scorePicture && importTool->FirstRow() >= 0) {
    g_scorePicture->BlitRange(importTool->FirstRow(),
                              importTool->FirstRow() + CImportToolDlg::kRowCount);
  }
  CButtonPicture::BlitRange(22, 24);
}

// Like the other small commands below, this does nothing as long as the tool has not been created.
void CBrevantDlg::HideImportTool() {
  if (importTool) importTool->hide();
}

void CBrevantDlg::ImportToolLoad() {
  if (importTool) importTool->OpenSmfWithDialog();
}

void CBrevantDlg::ImportToolPlay() {
  if (importTool) importTool->TogglePreview();
}

void CBrevantDlg::ClearImportTool() {
  if (importTool) importTool->ClearImport();
}

void CBrevantDlg::ImportToolBeats(int beats) {
  if (importTool) importTool->SetBeatsPerBar(beats);
}

bool CBrevantDlg::IsOverImportTool(const QPoint& global) const {
  if (!importTool || !importTool->isVisible()) return false;
  return importTool->frameGeometry().contains(global);
}

// Tests the point against each row's own widget, so the result is a row index from 0, or -1 over
// the header, the buttons or the gaps.
int CBrevantDlg::ImportRowAt(const QPoint& global) const {
  if (!importTool) return -1;
  for (int k = 0; k < CImportToolDlg::kRowCount; ++k) {
    const COffScreenControl* host = importTool->rowHosts[k];
    if (host->rect().contains(host->mapFromGlobal(global))) return k;
  }
  return -1;
}

void CBrevantDlg::OnImportToolDrop(const char* text, const QPoint& global) {
  if (!song || !text || !importTool) return;
  if (!IsOverImportTool(global)) {
    Beep(300);
    return;
  }
  const int row = ImportRowAt(global);
  int bar = 0, copy = 0;
  // Only a bar of the page goes into the tool; other texts do nothing there.
  if (row < 0 || !ParseScoreDrop(text, &bar, &copy) || copy != 1) return;
  importTool->WriteBarsToChannel(row, bar, song.get());
}

// Starts dragging the bar shown in `row`. The text carries the bar's index in the imported song,
// not the row: with first bar 8, row 2 gives "score:Import:10". The window's drop target is
// renewed first so that the drop reaches OnScoreDrop().
void CBrevantDlg::DragImportRow(int row) {
  if (!importTool || !ImportToolSong || row < 0 || row >= CImportToolDlg::kRowCount) return;
  dropTarget = std::make_unique<CDropTarget>(
      [this](const char* text, int px, int py) { OnScoreDrop(text, px, py); },
      [this](const char*, int px, int py) { OnScoreDragOver(px, py); });
  dropTarget->Register(this);
  char text[256] = {};
  std::snprintf(text, sizeof text, "score:Import:%d", importTool->FirstBar() + row);
  DROPSRC* source = new DROPSRC("DROPSRC.TXT", text, static_cast<int>(std::strlen(text)));
  // This reference is held across the whole drag and given back after it.
  source->AddRef();
  source->DoDragDrop(importTool->rowHosts[row]);
  source->Release();
}

// Bar `importBar` of the import tool's song, its chosen channel, as the note cells of the
// song's bar `target`: each note's pitch in the slot of its sixteenth (or of its triplet eighth)
// and a rest where it ends.
void CBrevantDlg::DropImportBar(int target, int importBar) {
  if (!song || target < 0 || importBar < 0) return;
  // A bar dropped past the end lengthens the song just enough to hold it: target 34 makes 35 bars.
  // If that fails, nothing is written.
  if (target >= song->bar_count) {
    if (!song->SetBarCount(target + 1)) {
      Beep(100);
      return;
    }
    // The song already has its new length, so the box is updated without its change signal.
    const QSignalBlocker block(barCountSpin);
    barCountSpin->setValue(song->bar_count);
  }
  // Below 6 ticks a quarter, D / 6 in WriteImportedBar() would be 0 and then a divisor.
  if (ImportToolSong && ImportToolSong->division >= 6) {
    const int64_t D = ImportToolSong->division;
    const int64_t B = importTool ? importTool->BeatsPerBar() : song->beats_per_bar;
    // Counted in 64 bits and checked before narrowing: with D = 480 and 4 beats, bar 2 is ticks
    // 3840 to 5760.
    const int64_t start = D * B * importBar, end = start + D * B;
    const int channel = importTool ? importTool->Channel() : 0;
    if (end <= INT32_MAX) {
      // Cutting out the bar changes the data, so it is done on a copy and the tool's song stays
      // whole.
      Midi1Data copy(*ImportToolSong, std::max<int32_t>(0x60000, ImportToolSong->capacity));
      if (copy.state == kSongNotes) copy.ToEventMode();
      MidiTrack* track = nullptr;
      if (copy.state == kSongEvents) {
        const int32_t ranges[2] = {static_cast<int32_t>(start), static_cast<int32_t>(end)};
        copy.KeepRanges(ranges, 1);
        copy.ToNoteMode();
        // The first track on the chosen channel wins. Without one the target bar keeps its
        // content, as only WriteImportedBar() clears it.
        for (int32_t t = 0; t < copy.track_count && !track; ++t)
          if (copy.Track(t)->GetChannel() == channel) track = copy.Track(t);
      }
      if (track) WriteImportedBar(target, *track, static_cast<int32_t>(D));
    }
  }
  RedrawChordCells();
  RefreshMelodyBox(1);
  RefreshScore(1);
}

void CBrevantDlg::WriteImportedBar(int target, MidiTrack& track, int32_t D) {
  song->ClearBar(target, true);
  PrepareMelodyTrack(track, D);
  const int first = song->CellIndex(target, 0);
  if (first < 0) return;
  // A cell holds an eighth. Writes past the song's last cell are dropped, such as the closing rest
  // of a note that ends with the song.
  auto put = [&](int64_t eighth, int slot, int value) {
    const int64_t cell = first + eighth;
    if (cell < song->SongCells()) song->SetSlotValue(static_cast<int>(cell), slot, value);
  };
  const int64_t sixteenth = D / 4, third = D / 6;
  int64_t f = 0;
  for (int32_t i = 0; i < track.event_count; ++i) {
    const MidiEvent& e = *track.Event(i);
    // Added before the status test, because events that are not notes also move the time on.
    f += std::max<int32_t>(e.delta, 0);
    if (e.status != kStatusNote) continue;
    const int64_t k = f / sixteenth;
    // With D = 480 a sixteenth is 120 ticks and a third of an eighth 80. Tick 160 is a multiple of
    // 80, giving slot 2 of eighth 0; tick 360 is not, giving slot 1 of eighth 1.
    const int s = static_cast<int>(f % third != 0 ? k % 2 : (f / third) % 3);
    const int64_t eighth = k / 2;
    put(eighth, s, e.note);
    // The length is rounded up to whole sixteenths: 200 ticks become 2. A note in slot 1 of eighth
    // 0 lasting one sixteenth has u = 2, so its rest goes to slot 0 of eighth 1. A following note
    // that starts there overwrites the rest.
    const int64_t t = (std::max<int32_t>(e.duration, 0) + sixteenth - 1) / sixteenth;
    const int64_t u = s + t % 2;
    put(eighth + t / 2 + u / 2, static_cast<int>(u % 2), NoteSlotRest);
  }
}
