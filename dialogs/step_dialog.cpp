/*
 * Runs two dialogs for entering a melody slot by slot: a list with three rows for each half-beat
 * cell, and a small editor for one row. Rows and slots are tied by row = cell * 3 + slot. A change
 * is written to the song, tested by CheckEventLengths and taken back if it does not fit; then the
 * rows are rewritten and the main window is told to redraw. The editor only reports its outcome in
 * its fields: EditRow stores it and, for the previous or next button, moves on and posts the
 * message that opens the editor again.
 */
#include "dialogs/step_dialog.h"

#include "dialogs/dialog_text.h"
#include "draw/button_picture.h"
#include "draw/offscreen_control.h"
#include "draw/text_limits.h"
#include "platform/qt/dc.h"
#include "platform/qt/qt_text.h"
#include "song/song_data.h"
#include "util/music_names.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <cstdio>

namespace {

CStepDlg* g_stepInstance = nullptr;
CStepEditDlg* g_editInstance = nullptr;

// OnButton recognises what a button does by comparing its caption with these texts and with
// restCaption_, so the captions have to differ from each other and from those of PitchCaption.
constexpr const char* kHoldCaption = "      ～";
constexpr const char* kNoTripletCaption = "3連不使用";

std::string Format(const char* format, int a, const char* b) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

// ---- step edit ----------------------------------------------------------------------------------

CStepEditDlg* CStepEditDlg::Instance() { return g_editInstance; }

CStepEditDlg::CStepEditDlg(QWidget* parent) : CDialogSkeleton(kTemplateId, parent) {
  setWindowTitle(plat::ToQString("ステップ編集"));
  barLabel = MakeControl<QLabel>(1059);
  beatLabel = MakeControl<QLabel>(1060);
  valueList = MakeControl<QComboBox>(1061);
  lyricBox = MakeControl<QLineEdit>(1034);
  buttonHosts[0] = MakeControl<COffScreenControl>(1065);
  buttonHosts[1] = MakeControl<COffScreenControl>(1004);
  buttonHosts[2] = MakeControl<COffScreenControl>(1005);
  for (QLabel* l : {barLabel, beatLabel}) UseDialogColours(l);
  // activated is emitted only for the user's choice, not when OnInitDialog calls setCurrentIndex,
  // so picked_ tells the two apart.
  connect(valueList, qOverload<int>(&QComboBox::activated), this, [this] { picked_ = true; });
  // The lyric field holds seven bytes of CP932: an edit that brings more, or a character CP932
  // lacks, is taken back and said.
  dialog_text::GuardLineBox(this, lyricBox, "歌詞", kLyricBytes);
  connect(lyricBox, &QLineEdit::returnPressed, this, [this] {
    result = 1;
    TakeValues();
  });
}

CStepEditDlg::~CStepEditDlg() {
  buttons_.reset();
  if (g_editInstance == this) g_editInstance = nullptr;
}

bool CStepEditDlg::OnInitDialog() {
  g_editInstance = this;
  result = 0;
  valueChanged = lyricChanged = picked_ = false;
  barLabel->setText(plat::ToQString(barText));
  beatLabel->setText(plat::ToQString(beatText));
  // Each item carries its slot value as data, so the value does not depend on the row: pitch 61 is
  // shown as octave 5 (61 / 12) with the name of class 1 (61 % 12).
  for (int p = 0; p < 128; ++p) {
    valueList->addItem(
        plat::ToQString(Format("ｵｸﾀｰﾌﾞ%d <%s>", p / 12, PitchClassNameTable[p % 12].solfege_sharp)),
        p);
  }
  valueList->addItem(plat::ToQString("～"), NoteSlotHold);
  valueList->addItem(plat::ToQString("休符"), NoteSlotRest);
  if (thirdPart == 1) valueList->addItem(plat::ToQString("3連音符を使用しない"), NoteSlotVacant);
  valueList->addItem(plat::ToQString("ﾗｯﾌﾟ音"), NoteSlotRap);
  valueList->setCurrentIndex(valueList->findData(value));
  // The text is cut before it is shown, so that TakeValues compares the box with the same cut text
  // and does not take the cut for an edit.
  lyric = lyric.substr(0, Cp932FitLength(lyric, kLyricBytes));
  lyricBox->setText(plat::ToQString(lyric));

  const int scale = Owner() ? Owner()->DisplayScale() : 100;
  const int t = scale < 150 ? 45 : 67;
  auto press = [](int number) {
    if (CStepEditDlg* d = Instance()) d->OnButton(number);
  };
  buttons_ = std::make_unique<CButtonPicture3>(press, [](int) {}, buttonHosts[0],
                                               plat::Rect{10, t, 98, t + 30}, "    閉じる", 168,
                                               167, 0);
  buttons_->AddButton(buttonHosts[1], plat::Rect{400, t, 440, t + 34}, "", 175, 174, 1);
  buttons_->AddButton(buttonHosts[2], plat::Rect{440, t, 480, t + 34}, "", 177, 176, 2);
  CButtonPicture3::DrawAll();
  PlaceControls({{1059, 10, 12, 60, 32},
                 {1060, 64, 12, 150, 32},
                 {1061, 154, 10, 330, 330},
                 {1034, 336, 10, 480, 34}});
  setFixedSize(490, t + 44);
  Post(kMsgFocusLyric);
  return true;
}

void CStepEditDlg::WindowProc(uint32_t message, uintptr_t, intptr_t) {
  if (message == kMsgFocusLyric) lyricBox->setFocus();
}

void CStepEditDlg::CopyPictures() {
  if (buttons_) CButtonPicture3::BlitAll();
}

// result tells EditRow where to go: 0 closes, -1 goes to the previous note and 1 to the next. All
// three take over the values first; other indexes are ignored.
void CStepEditDlg::OnButton(int index) {
  if (index == 0) {
    result = 0;
  } else if (index == 1) {
    result = -1;
  } else if (index == 2) {
    result = 1;
  } else {
    return;
  }
  TakeValues();
}

void CStepEditDlg::TakeValues() {
  // A value the user did not pick (the preselected one) is no change of theirs.
  const QVariant data = valueList->currentData();
  valueChanged = picked_ && data.isValid();
  if (valueChanged) value = data.toInt();
  // The box keeps to what the field stores.
  std::string typed;
  if (!dialog_text::ToCp932(lyricBox->text(), &typed)) typed = lyric;
  lyricChanged = typed != lyric;
  lyric = typed;
  // The close button is seen pressed before the dialog goes.
  if (result == 0) {
    CloseAfterButton(QDialog::Accepted);
  } else {
    accept();
  }
}

void CStepEditDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    result = 1;
    TakeValues();
    return;
  }
  CDialogSkeleton::keyPressEvent(event);
}

// ---- step input ---------------------------------------------------------------------------------

CStepDlg* CStepDlg::Instance() { return g_stepInstance; }

CStepDlg::CStepDlg(QWidget* parent) : CDialogSkeleton(kTemplateId, parent) {
  setWindowTitle(plat::ToQString("ステップ入力"));
  list = MakeControl<QListWidget>(1058);
  list->setUniformItemSizes(true);
  // The second and third slots of a cell are indented with spaces under the first slot's bar
  // and beat, which line up only in a fixed-pitch face.
  list->setFont(plat::FixedPitchJapaneseFont(list->font()));
  for (int i = 0; i < 3; ++i) buttonHosts[i] = MakeControl<COffScreenControl>(1065 + i);
  connect(list, &QListWidget::currentRowChanged, this, [this] { UpdateButtonCaptions(); });
  connect(list, &QListWidget::itemDoubleClicked, this, [this] { EditRow(); });
}

CStepDlg::~CStepDlg() {
  buttons_.reset();
  if (g_stepInstance == this) g_stepInstance = nullptr;
}

int CStepDlg::ButtonTop(int scale) {
  if (scale == 100) return 430;
  if (scale <= 125) return 540;
  if (scale <= 150) return 650;
  if (scale <= 175) return 780;
  return (scale - 150) / 25 * 160 + 540;
}

// Pitch 126 gives octave 10 and class 6, pitch 59 octave 4 and class 11; a negative pitch must be
// ruled out by the caller.
std::string CStepDlg::PitchCaption(int pitch) {
  // The octave's number ends where a one-digit octave's ends: octave 10 gives up a space, so that
  // "10 <ﾌｧ#>" shows whole on the button.
  const int octave = pitch / 12;
  return Format(octave >= 10 ? "  %d <%s>" : "   %d <%s>", octave,
                PitchClassNameTable[pitch % 12].solfege_sharp);
}

std::string CStepDlg::FormatRow(CSongData& song, int bar, int beat, int eighth, int slot) {
  // Two cells make a beat: with four beats per bar, bar 1, beat 2, eighth 1 (all counted from 0)
  // is cell (4 + 2) * 2 + 1 = 13, shown as bar 002, beat 3裏.
  const int cell = (bar * song.beats_per_bar + beat) * 2 + eighth;
  const std::string description = song.DescribeSlot(cell, slot, true);
  char lyric[32];
  song.GetCellLyric(bar, beat, eighth, lyric, slot);
  char text[160];
  if (slot == 0) {
    std::snprintf(text, sizeof text, "[小節:%03d] [拍:%d%s]　%s  %s", bar + 1, beat + 1,
                  eighth == 0 ? "表" : "裏", description.c_str(), lyric);
  } else {
    std::snprintf(text, sizeof text, "                     %s  %s", description.c_str(), lyric);
  }
  return text;
}

int CStepDlg::Rows() const { return song_ ? song_->SongCells() * 3 : 0; }

// Row 40 is slot 1 of cell 13. Nothing is checked here: callers make sure that song_ is set and
// the row is within Rows.
int CStepDlg::SlotAt(int row) const { return song_->cells[row / 3].slot[row % 3]; }

bool CStepDlg::OnInitDialog() {
  g_stepInstance = this;
  if (song_) {
    const int beats = song_->beats_per_bar;
    QStringList rows;
    rows.reserve(Rows());
    for (int cell = 0; cell < song_->SongCells(); ++cell) {
      for (int slot = 0; slot < 3; ++slot) {
        rows << plat::ToQString(
            FormatRow(*song_, cell / 2 / beats, (cell / 2) % beats, cell % 2, slot));
      }
    }
    list->addItems(rows);
  }
  const int scale = Owner() ? Owner()->DisplayScale() : 100;
  const bool at100 = scale == 100;
  const int y = ButtonTop(scale);
  restCaption_ = at100 ? "   休 符" : " 休 符";
  auto press = [](int number) {
    if (CStepDlg* d = Instance()) d->OnButton(number);
  };
  buttons_ = std::make_unique<CButtonPicture2>(press, [](int) {}, buttonHosts[0],
                                               plat::Rect{10, y, 98, y + 30},
                                               at100 ? "   閉じる" : " 閉じる", 168, 167, 0);
  buttons_->AddButton(buttonHosts[1], plat::Rect{118, y, 206, y + 30}, restCaption_, 168, 167, 1);
  buttons_->AddButton(buttonHosts[2], plat::Rect{206, y, 294, y + 30}, kHoldCaption, 168, 167, 2);
  CButtonPicture2::DrawAll();
  // The list fills the room above the buttons.
  const int width = std::max(420, 420 * scale / 100);
  PlaceControls({{1058, 10, 10, width - 10, y - 10}});
  setFixedSize(width, y + 40);
  // Comes last because selecting a row updates the captions, which needs the filled list and the
  // buttons.
  SelectRow(startRow);
  return true;
}

void CStepDlg::CopyPictures() {
  if (buttons_) CButtonPicture2::BlitAll();
}

void CStepDlg::SelectRow(int row) {
  if (Rows() == 0) return;
  row = std::clamp(row, 0, Rows() - 1);
  list->setCurrentRow(row);
  list->scrollToItem(list->item(row));
}

void CStepDlg::WindowProc(uint32_t message, uintptr_t, intptr_t) {
  if (message == kMsgEditRow) EditRow();
}

// Offers on the two buttons what the current slot can become. Button 2 offers a hold, or the
// previous pitch on a slot already held. On the third slot button 1 goes round: a note offers the
// unused part, an unused part offers the rest, and a rest offers the previous pitch, or the unused
// part again if there is no previous pitch.
void CStepDlg::UpdateButtonCaptions() {
  const int row = list->currentRow();
  if (!song_ || row < 0 || row >= Rows() || !buttons_) return;
  const int slot = row % 3;
  const int v = SlotAt(row);
  const int p = song_->GetPreviousPitch(row / 3, slot);
  std::string one = restCaption_;
  std::string two = kHoldCaption;
  if (slot == 2 && v == NoteSlotRest) {
    one = p >= 0 ? PitchCaption(p) : kNoTripletCaption;
  } else if (slot == 2 && v == NoteSlotVacant) {
    one = restCaption_;
  } else {
    if (slot == 2) one = kNoTripletCaption;
    if (v == NoteSlotHold && p >= 0) two = PitchCaption(p);
  }
  CButtonPicture2::SetCaption(1, one);
  CButtonPicture2::SetCaption(2, two);
}

void CStepDlg::OnButton(int index) {
  if (index == 0) {
    CloseAfterButton(QDialog::Accepted);
    return;
  }
  const int row = list->currentRow();
  if (!song_ || row < 0 || row >= Rows() || (index != 1 && index != 2)) return;
  // The caption is the button's state: UpdateButtonCaptions chose it for this row, so what the
  // user reads is what is stored. A caption that is none of the fixed ones is a pitch, which is
  // fetched anew below.
  const std::string caption = CButtonPicture2::Caption(index);
  const int p = song_->GetPreviousPitch(row / 3, row % 3);
  int value;
  if (index == 1 && caption == kNoTripletCaption) {
    value = NoteSlotVacant;
  } else if (index == 1 && caption == restCaption_) {
    value = NoteSlotRest;
  } else if (index == 2 && caption == kHoldCaption) {
    value = NoteSlotHold;
  } else if (p >= 0) {
    value = p;
  } else {
    return;
  }
  SetSlotValue(value);
}

void CStepDlg::SetSlotValue(int value) {
  const int row = list->currentRow();
  if (!song_ || row < 0 || row >= Rows()) return;
  const int cell = row / 3, slot = row % 3;
  // The whole cell is saved, not the slot alone, because the change can touch the lyric as well.
  // RestartRestsAtBeats takes no cell and works on the song, so it has to run again once the cell
  // is put back.
  const NoteCell before = song_->cells[cell];
  song_->SetSlotValue(cell, slot, value);
  song_->RestartRestsAtBeats();
  if (!CheckEventLengths(row)) {
    song_->cells[cell] = before;
    song_->RestartRestsAtBeats();
    ShowMessage("この位置にその音符は入力できません。");
  }
  // A note tied to the one before, or made a rest, goes with its syllable.
  song_->ClearRestLyrics();
  // The score and the melody box show the slot as it now is (a rest shows no syllable there).
  PostToMain(kMsgRedrawPage);
  PostToMain(kMsgRedrawRows);
  RewriteRows();
  // The current row has not changed, so no signal does this.
  UpdateButtonCaptions();
}

// Goes over all rows because an edit can alter the text of others than its own; setText is called
// only where the text differs, which spares the list needless updates.
void CStepDlg::RewriteRows() {
  const int beats = song_->beats_per_bar;
  for (int row = 0; row < Rows() && row < list->count(); ++row) {
    const int cell = row / 3;
    const QString text =
        plat::ToQString(FormatRow(*song_, cell / 2 / beats, (cell / 2) % beats, cell % 2, row % 3));
    if (list->item(row)->text() != text) list->item(row)->setText(text);
  }
}

// Walks back over holds and unused parts to the slot that begins the event: with a note in row 30,
// a hold in 31 and an unused part in 32, row 32 gives 30. It stops at row 0 whatever stands there.
int CStepDlg::EventStart(int row) const {
  while (row > 0 && (SlotAt(row) == NoteSlotHold || SlotAt(row) == NoteSlotVacant)) --row;
  return row;
}

// Counts the start slot itself, so the result is at least 1; a note followed by a hold, an unused
// part and a rest has length 3.
int CStepDlg::EventLength(int start) const {
  int n = 1;
  for (int r = start + 1; r < Rows(); ++r) {
    if (SlotAt(r) != NoteSlotHold && SlotAt(r) != NoteSlotVacant) break;
    ++n;
  }
  return n;
}

// Tests the events that an edit of this row can have changed, none of which may exceed
// kMaxEventSlots. A hold has joined the event before it, so that event and the next are measured.
// Another value can have split an event, so the part before the row, the row's own and the
// following one are measured.
bool CStepDlg::CheckEventLengths(int row) const {
  if (!song_ || row < 0 || row >= Rows()) return false;
  // The song's first slot has nothing before it to hold on.
  if (SlotAt(0) == NoteSlotHold) return false;
  auto fits = [this](int start) {
    if (start < 0 || start >= Rows()) return true;
    const int n = EventLength(start);
    return n >= 1 && n <= kMaxEventSlots;
  };
  if (SlotAt(row) == NoteSlotHold) {
    const int start = EventStart(row);
    return fits(start) && fits(start + EventLength(start));
  }
  const int before = row > 0 ? EventStart(row - 1) : -1;
  return fits(before) && fits(row) && fits(row + EventLength(row));
}

void CStepDlg::EditRow() {
  const int row = list->currentRow();
  if (!song_ || row < 0 || row >= Rows()) return;
  const int cell = row / 3, slot = row % 3;
  const int beats = song_->beats_per_bar;
  const int bar = cell / 2 / beats, beat = (cell / 2) % beats, eighth = cell % 2;
  CStepEditDlg editor(this);
  editor.SetOwner(Owner());
  char text[32];
  std::snprintf(text, sizeof text, "%03d", bar + 1);
  editor.barText = text;
  std::snprintf(text, sizeof text, "%d%s%s", beat + 1, eighth == 0 ? "表" : "裏",
                slot == 1 ? "(2)" : "(3)");
  editor.beatText = text;
  // An empty third part belongs to the third slot only.
  editor.thirdPart = slot == 2 ? 1 : 0;
  const int old = SlotAt(row);
  const int p = song_->GetPreviousPitch(cell, slot);
  // For a rest, hold or unused part the editor opens on the previous pitch, if there is one: a
  // rest after pitch 60 opens on 60 and stays a rest unless the user picks an item.
  editor.value = (old == NoteSlotRest || old == NoteSlotHold || old == NoteSlotVacant) && p >= 0
                     ? p
                     : old;
  editor.lyric = SlotText(song_->cells[cell].lyric[slot], CStepEditDlg::kLyricBytes);
  if (runEditor) {
    runEditor(editor);
  } else {
    editor.exec();
  }
  // Only what the user changed is stored: a preselected pitch is no choice of theirs.
  if (editor.valueChanged && editor.value != old) {
    const NoteCell before = song_->cells[cell];
    song_->SetSlotValue(cell, slot, editor.value);
    song_->RestartRestsAtBeats();
    if (!CheckEventLengths(row)) {
      song_->cells[cell] = before;
      song_->RestartRestsAtBeats();
      ShowMessage("この位置にその音符は入力できません。");
    }
  }
  // The lyric stands as the editor left it (a changed value empties the slot's own).
  CopyToSlot(song_->cells[cell].lyric[slot], sizeof song_->cells[cell].lyric[slot], editor.lyric);
  // A rest, or a slot that goes on with the note before it (or an unused third part), takes no
  // syllable: a note made a rest or a hold goes with its own, and a syllable typed there is
  // refused aloud.
  if (editor.lyricChanged && !editor.lyric.empty()) {
    // The test uses the slot as it stands after a possible take-back, not the value picked in the
    // editor.
    if (const char* why = dialog_text::NoSyllableText(SlotAt(row))) ShowMessage(why);
  }
  song_->ClearRestLyrics();
  PostToMain(kMsgRedrawPage);
  PostToMain(kMsgRedrawRows);
  RewriteRows();
  int nextSlot = slot;
  int nextCell = -1;
  if (editor.result == -1) {
    nextCell = song_->FindPreviousNote(cell, slot, &nextSlot, 0);
  } else if (editor.result == 1) {
    nextCell = song_->FindNextNote(cell, slot, &nextSlot);
  } else {
    UpdateButtonCaptions();
    return;
  }
  // Before the first note or after the last the editor stays on its row.
  SelectRow(nextCell >= 0 && nextCell * 3 + nextSlot < Rows() ? nextCell * 3 + nextSlot : row);
  // The next edit is opened through a message and not by a direct call, so this call can return
  // and its editor be destroyed first, however many notes are stepped through.
  Post(kMsgEditRow);
}
