/*
 * Turns a choice of pitch row, name, length and lyric into a note for the main window, and shows
 * the note at the score cursor in the same controls. Piano keys, PC keys, guitar notes and length
 * buttons all set the list rows first; SendNoteToScore then reads the rows back, stores them in
 * the owner's MelodyPanelFields and notifies the window. ShowCursorNote goes the other way, from
 * the fields to the controls. The pictures' callbacks reach the panel through one global instance,
 * set in OnInitDialog. The advice text is worked out from the song around the cursor.
 */
#include "dialogs/melody_panel.h"

#include "dialogs/dialog_text.h"
#include "dialogs/panel_owner.h"
#include "draw/bitmap_grid_picture.h"
#include "draw/keyboard_picture.h"
#include "platform/qt/keyboard_hook.h"
#include "platform/qt/number_box.h"
#include "platform/qt/qt_text.h"
#include "song/chord_model.h"
#include "song/song_data.h"
#include "util/gne.h"
#include "util/gne_music.h"
#include "util/music_names.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Virtual key code, semitones from the base note, and guide label. OnHookKey adds the offset to 60
// or 72, so 'G' (2) gives 62 or 74.
const PcKeyNote PcKeyNoteTable[20] = {
    {'A', -5, "A"}, {'W', -4, "W"}, {'S', -3, "S"}, {'E', -2, "E"}, {'D', -1, "D"},
    {'F', 0, "F"},  {'T', 1, "T"},  {'G', 2, "G"},  {'Y', 3, "Y"},  {'H', 4, "H"},
    {'J', 5, "J"},  {'I', 6, "I"},  {'K', 7, "K"},  {'O', 8, "O"},  {'L', 9, "L"},
    {'P', 10, "P"}, {0xBB, 11, ";"}, {0xBA, 12, ":"}, {0xDB, 13, "["}, {0xDD, 14, "]"},
};

// Both rows share the ten lengths, counted in eighths: 8 is a whole note, 0.5 a sixteenth. The
// upper row makes notes, the lower rests. A null guide means the button has no digit key; the
// guides must agree with kDigitKeys.
const LengthButtons LengthButtonTable = {
    {8, 7, 6, 4, 3.5, 3, 2, 1.5, 1, 0.5},
    {{195, 198, 197, 196, 201, 200, 199, 203, 202, 204},
     {205, 209, 209, 206, 209, 209, 207, 209, 208, 194}},
    {{nullptr, nullptr, nullptr, "8", nullptr, "6", "4", "3", "2", "1"},
     {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "0"}},
};

namespace {

// Null until OnInitDialog has run, so the picture callbacks test it before each use.
CMelodyDlg* g_instance = nullptr;

// Rows of the type list: 0 is the rest, 1-4 are the registers from 48 up, 5 is rap. The row for an
// octave outside the registers comes after the table's rows.
constexpr int kRestRow = 0;
constexpr int kRapRow = 5;
// The row SendNoteToScore takes when no length is selected.
constexpr int kWholeNoteRow = 10;
static_assert(CMelodyDlg::kOwnOctaveRow == kOctaveRangeCount, "the own-octave row follows the table");
// A note's lyric field less its end.
constexpr size_t kLyricBytes = sizeof NoteCell{}.lyric[0] - 1;
constexpr int kVkLeft = 0x25;
constexpr int kVkRight = 0x27;

// The guide labels of the length buttons shown, or taken away.
void LabelLengthButtons(bool shown) {
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 10; ++column) {
      const char* guide = LengthButtonTable.guides[row][column];
      if (guide) CBitmapGridPicture::SetCellLabel(0, row, column, shown ? guide : "");
    }
  }
  CBitmapGridPicture::DrawGrid(0);
  CBitmapGridPicture::Blit(0);
}

// Digit keys: row, column and advance of their length button.
struct DigitKey {
  int digit, row, column, advance;
};
// Digit 4 is row 0, column 6: a note of 2 eighths, after which the cursor moves on. Digit 0 is the
// shortest rest and leaves the cursor where it is.
constexpr DigitKey kDigitKeys[] = {{0, 1, 9, 0}, {1, 0, 9, 1}, {2, 0, 8, 1}, {3, 0, 7, 1},
                                   {4, 0, 6, 1}, {6, 0, 5, 1}, {8, 0, 3, 1}};


// A row outside the list clears the selection, and the list's index then reads -1.
void Select(QComboBox* list, int row) {
  // Loading the list is no user action: no handler runs (handlers hang on `activated`).
  if (list) list->setCurrentIndex(row >= 0 && row < list->count() ? row : -1);
}

bool IsPitchValue(int v) { return v >= 0 && v <= 127; }

// Enter or the keypad's Enter, without a modifier.
bool IsPlainEnter(const QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Qt sets KeypadModifier on the keypad's Enter, so that bit is masked out; Ctrl or Shift still
  // makes the test fail.
  return enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

CMelodyDlg* CMelodyDlg::Instance() { return g_instance; }

CMelodyDlg::CMelodyDlg(QWidget* parent) : CDialogSkeleton(kTemplateId, parent) {
  setWindowTitle(plat::ToQString("メロディ入力"));
  const char* captionTexts[4] = {"長さ", "種類", "音名", "歌詞"};
  for (int i = 0; i < 4; ++i) {
    captions[i] = new QLabel(plat::ToQString(captionTexts[i]), this);
    captions[i]->setObjectName(QString::number(1047 + i));
  }
  lengthList = MakeControl<QComboBox>(1019);
  typeList = MakeControl<QComboBox>(1021);
  nameList = MakeControl<QComboBox>(1020);
  lyricBox = new QLineEdit(this);
  lyricBox->setObjectName("1034");
  adviceBox = MakeAdviceBox(1055);
  keyboardHost = new COffScreenControl(this);
  keyboardHost->setObjectName("1041");
  lengthHost = new COffScreenControl(this);
  lengthHost->setObjectName("1040");
  const int buttonIds[5] = {1004, 1005, 1051, 1052, 1042};
  for (int i = 0; i < 5; ++i) {
    buttonHosts[i] = new COffScreenControl(this);
    buttonHosts[i]->setObjectName(QString::number(buttonIds[i]));
  }
  // `activated` fires on a user's choice alone. With currentIndexChanged, ShowCursorNote would
  // send the note it is just displaying back to the score.
  connect(lengthList, qOverload<int>(&QComboBox::activated), this, [this] { OnLengthChanged(); });
  connect(typeList, qOverload<int>(&QComboBox::activated), this, [this] { OnTypeChanged(); });
  connect(nameList, qOverload<int>(&QComboBox::activated), this, [this] { OnNameChanged(); });
  // The box takes what a note's lyric holds and says what it cannot: every edit it keeps is
  // the note's lyric at once.
  dialog_text::GuardLineBox(this, lyricBox, "歌詞", kLyricBytes, [this] { OnLyricChanged(); });
  // Lets eventFilter take Enter before the line edit does.
  lyricBox->installEventFilter(this);
  // Each edit of the lyric is stored at once: its keys pass the door of the number boxes.
  lyricBox->setProperty(plat::kActsAsTyped, true);
  ForwardCtrlKeys(true);
}

// The pictures go first, while the host widgets they were made with still exist: those are
// children, deleted later by the base class. The global is cleared only if it still points here,
// so a newer panel keeps its place.
CMelodyDlg::~CMelodyDlg() {
  keyboard_.reset();
  lengthGrid_.reset();
  if (g_instance == this) g_instance = nullptr;
}

// To be called before OnInitDialog, which reads the keyboard range and the advice setting from the
// owner and resets its fields.
void CMelodyDlg::SetPanelOwner(CPanelOwner* owner) {
  panelOwner_ = owner;
  SetOwner(owner);
}

// Mode 0 makes notes from the PC keys, other values leave them to the lyric. Without an owner the
// panel behaves as in mode 1.
int CMelodyDlg::InputModeOf() const { return panelOwner_ ? panelOwner_->InputMode() : 1; }
int CMelodyDlg::TypeRow() const { return typeList->currentIndex(); }
int CMelodyDlg::NameRow() const { return nameList->currentIndex(); }

// A name makes sense only where the row stands for an octave; rows with a negative octave in the
// table, and no selection (-1), take none.
bool CMelodyDlg::TakesName(int typeRow) {
  if (typeRow == kOwnOctaveRow) return true;
  return typeRow >= 0 && typeRow < kOctaveRangeCount && OctaveRangeTable[typeRow].octave >= 0;
}

// The own-octave row has no entry with an octave in the table, so its pitch is built from
// ownOctave_: octave 8 with pitch class 4 gives 100. The result can pass 127 in octave 10;
// OnNameChanged checks for that.
int CMelodyDlg::RowsPitch() const {
  const int type = TypeRow(), name = NameRow();
  if (type != kOwnOctaveRow || ownOctave_ < 0) return PitchFromRows(type, name);
  if (name < 0 || name >= 12) return -1;
  return ownOctave_ * 12 + PitchClassNameTable[name].pitch_class;
}

std::string CMelodyDlg::BoxLyric() const {
  std::string lyric;
  // Text that does not convert to CP932 counts as no lyric, so a half-converted string is never
  // passed on.
  if (!dialog_text::ToCp932(lyricBox->text(), &lyric)) lyric.clear();
  return lyric;
}

// Values SplitPitch finds no row for divide in two: a pitch from 0 to 127 goes to the own-octave
// row, anything else is shown as a rest.
void CMelodyDlg::RowsOfValue(int value, int* typeRow, int* nameRow) {
  int row = -1;
  SplitPitch(value, &row, nameRow);
  if (row < 0) row = IsPitchValue(value) ? kOwnOctaveRow : kRestRow;
  *typeRow = row;
}

// The own-octave row does not say which octave it stands for, so the pitch must come from the
// field itself.
int CMelodyDlg::PitchOfFields(const MelodyPanelFields& fields) {
  if (fields.typeRow == kOwnOctaveRow) return fields.pitch;
  return PitchFromRows(fields.typeRow, fields.nameRow);
}

std::string CMelodyDlg::OwnOctaveLabel(int octave) {
  // In UTF-8 the label takes 18 bytes; with the longest int and the end that is 30, so 32 is
  // enough.
  char label[32];
  std::snprintf(label, sizeof label, "ｵｸﾀｰﾌﾞ%d", octave);
  return label;
}

// The row can exist only at index kOwnOctaveRow, right after the table's rows. A negative octave
// removes it; another octave relabels it in place. While the list is not yet filled its count is
// smaller and nothing is added, which keeps row numbers equal to table indexes.
void CMelodyDlg::ShowOwnOctaveRow(int octave) {
  ownOctave_ = octave;
  const bool has = typeList->count() > kOwnOctaveRow;
  if (octave < 0) {
    if (has) typeList->removeItem(kOwnOctaveRow);
    return;
  }
  const QString label = plat::ToQString(OwnOctaveLabel(octave));
  if (has) {
    typeList->setItemText(kOwnOctaveRow, label);
  } else if (typeList->count() == kOwnOctaveRow) {
    typeList->addItem(label);
  }
}

bool CMelodyDlg::OnInitDialog() {
  // Set before the pictures are made, since their callbacks find the panel through it.
  g_instance = this;
  if (panelOwner_ && panelOwner_->AdviceShown() == 0) adviceBox->hide();
  if (panelOwner_) {
    MelodyPanelFields& f = panelOwner_->MelodyFields();
    f.typeRow = 0;
    f.cursorBar = 0;
    f.cursorEighth = 0;
    f.pitch = 0;
  }
  CreateKeyboard();
  // The rectangle must match the one given to control 1040 below, as the keyboard's must match
  // 1041. It is 300 by 60 for 10 columns and 2 rows, or 30 by 30 a button.
  lengthGrid_ = std::make_unique<CBitmapGridPicture>(
      lengthHost, plat::Rect{10, 157, 310, 217}, 2, 10, LengthButtonTable.bitmaps,
      [](int row, int column) {
        // A click moves the cursor on for notes and rests alike, unlike digit 0.
        if (CMelodyDlg* p = Instance()) p->SelectLengthButton(row, column, 1);
      },
      [](int, int) {});
  PlaceControls({
      {1047, 10, 8, 164, 23},  {1048, 173, 8, 243, 23}, {1049, 251, 8, 304, 23},
      {1050, 313, 8, 408, 23}, {1019, 10, 32, 164, 52}, {1021, 173, 32, 243, 52},
      {1020, 251, 32, 304, 52}, {1034, 313, 30, 408, 54}, {1041, 10, 60, 410, 150},
      {1040, 10, 157, 310, 217}, {1055, 9, 225, 412, 306},
  });
  // The type list shows each of its rows whole, the own octave's up to "ｵｸﾀｰﾌﾞ10" among them; the
  // length list, whose rows are far shorter than it, gives up the room.
  QStringList typeRows;
  for (const OctaveRange& r : OctaveRangeTable) typeRows << plat::ToQString(r.label);
  for (int octave = 0; octave <= 127 / 12; ++octave) typeRows << plat::ToQString(OwnOctaveLabel(octave));
  WidenListLeftward(typeList, typeRows, lengthList, captions[1], captions[0]);
  return true;
}

// Reads the range afresh, so it also serves after a change of range; without an owner it is 48-83.
// The old picture is dropped before the new one is made because the keyboard is addressed by index
// 0. Labels and scale colours belong to the picture and have to be set again.
void CMelodyDlg::CreateKeyboard() {
  int low = 48, high = 83;
  if (panelOwner_) panelOwner_->KeyboardRange(&low, &high);
  const int range[2] = {low, high};
  keyboard_.reset();
  keyboard_ = std::make_unique<CKeyboardPicture>(keyboardHost, plat::Rect{10, 60, 410, 150}, range,
                                                 [](int note) {
                                                   if (CMelodyDlg* p = Instance()) p->OnKeyboardNote(note);
                                                 });
  keyboardHost->SetId(0);
  SetKeyLabels();
  ColourScaleKeys();
}

void CMelodyDlg::RebuildKeyboard() {
  CreateKeyboard();
  CKeyboardPicture::Blit(0);
}

// Appends without clearing, so it is meant to run once. List rows are used as indexes into these
// tables everywhere else; the order must stay the same.
void CMelodyDlg::FillNoteLengthLists() {
  for (const OctaveRange& r : OctaveRangeTable) typeList->addItem(plat::ToQString(r.label));
  for (const NoteValue& v : NoteValueTable) lengthList->addItem(plat::ToQString(v.label));
  for (const PitchClassName& n : PitchClassNameTable) {
    nameList->addItem(plat::ToQString(n.solfege_sharp));
  }
}

// ---- notes ------------------------------------------------------------------------------------

int CMelodyDlg::FoldIntoRegisters(int note) {
  while (note < 48) note += 12;
  while (note > 95) note -= 12;
  // Steps of 12 keep the pitch class: 40 becomes 52 and 100 becomes 88.
  return note;
}

// Note 67 selects name row 7 and type row (67 - 48) / 12 + 1 = 2. A note of 0 or less leaves both
// rows alone and sends what they already show.
void CMelodyDlg::OnKeyboardNote(int note) {
  if (note > 0) {
    // The four registers hold 48-95; other notes come in by octaves.
    note = FoldIntoRegisters(note);
    Select(nameList, note % 12);
    Select(typeList, (note - 48) / 12 + 1);
    // Undoes the grey left by a rest; SendNoteToScore greys the box again in input mode 0.
    lyricBox->setEnabled(true);
  }
  nameList->setEnabled(true);
  UpdatePressedKey();
  MarkChanged(MelodyPanelFields::kPitchChanged);
  SendNoteToScore(0, 1, 1);
}

// Adds bits and never clears them here. Callers mark before they send, because the window enters
// only what is marked as changed.
void CMelodyDlg::MarkChanged(int parts) {
  if (panelOwner_) panelOwner_->MelodyFields().changed |= parts;
}

// Reads the controls, stores them in the owner's fields and then tells the window, which takes the
// note from there. With `post` 1 the message is queued, otherwise it is sent directly. Returns 0
// if the note was refused, so that the caller does not move the cursor.
int CMelodyDlg::SendNoteToScore(int redrawAll, int audition, int post) {
  const int type = TypeRow();
  if (type != kRestRow && type != kRapRow && InputModeOf() == 0) {
    lyricBox->setEnabled(false);
  } else if (type == kRapRow && InputModeOf() == 1) {
    lyricBox->setEnabled(true);
    lyricBox->setFocus();
  }
  const int name = NameRow();
  if (lengthList->currentIndex() < 0) Select(lengthList, kWholeNoteRow);
  const int length = lengthList->currentIndex();
  const std::string lyric = BoxLyric();
  const int pitch = RowsPitch();
  // Checked before the fields are written: a refused rest leaves the note stored there untouched.
  if (type == kRestRow && !lyric.empty()) {
    ShowMessageCode(1);
    return 0;
  }
  // A rest takes no lyric: its box is grey rather than taking keys it would store nowhere.
  if (type == kRestRow) lyricBox->setEnabled(false);
  // Comes after the default length has been chosen, as it reads the length from the list.
  SyncLengthButtons();
  if (panelOwner_) {
    MelodyPanelFields& f = panelOwner_->MelodyFields();
    f.typeRow = type;
    // No name is stored as row 0, since the field serves as a list row; `pitch` still tells that
    // there was none.
    f.nameRow = std::max(name, 0);
    f.lengthRow = length;
    f.lyric = lyric;
    f.pitch = pitch;
  }
  if (post == 1) {
    PostToMain(kMsgEnterNote, audition, redrawAll);
  } else if (panelOwner_) {
    panelOwner_->SendToMain(kMsgEnterNoteNow, audition, redrawAll);
  }
  return 1;
}

void CMelodyDlg::SelectLengthButton(int row, int column, int advance) {
  if (row < 0 || row > 1 || column < 0 || column > 9) return;
  CBitmapGridPicture::ClearSelection(0);
  CBitmapGridPicture::SetCellSelected(0, row, column, 1);
  CBitmapGridPicture::Blit(0);
  for (int i = 0; i < kNoteValueCount; ++i) {
    // The lengths are multiples of a half, which floating point holds exactly, so == is reliable
    // here.
    if (NoteValueTable[i].eighths == LengthButtonTable.eighths[column]) {
      Select(lengthList, i);
      break;
    }
  }
  MarkChanged(MelodyPanelFields::kLengthChanged);
  // The lyric is emptied before OnTypeChanged, which would otherwise be refused for a rest with a
  // lyric. The upper row leaves the type list alone: with the rest selected there, its buttons
  // enter a rest of the new length.
  if (row == 1) {
    Select(typeList, kRestRow);
    lyricBox->clear();
    MarkChanged(MelodyPanelFields::kLyricChanged);
    OnTypeChanged();
  } else if (SendNoteToScore(0, 1, 0) == 0) {
    return;
  }
  // Posted after the note's own message, so the note is entered at the old place before the cursor
  // moves.
  if (advance == 1) PostToMain(kMsgNextCell, 0, 0);
}

// Mirrors the lists on the buttons: a length of 2 eighths selects column 6, in the lower row for a
// rest. No selection counts as row 0, and a length without a button falls back to column 0.
void CMelodyDlg::SyncLengthButtons() {
  const int row = std::clamp(lengthList->currentIndex(), 0, kNoteValueCount - 1);
  int column = 0;
  for (int j = 0; j < 10; ++j) {
    if (LengthButtonTable.eighths[j] == NoteValueTable[row].eighths) {
      column = j;
      break;
    }
  }
  CBitmapGridPicture::ClearSelection(0);
  if (panelOwner_ && panelOwner_->GuideShown() == 1) SetLengthLabels();
  CBitmapGridPicture::SetCellSelected(0, TypeRow() == kRestRow ? 1 : 0, column, 1);
  CBitmapGridPicture::Blit(0);
}

void CMelodyDlg::SetLengthLabels() { LabelLengthButtons(true); }

void CMelodyDlg::ClearLengthLabels() { LabelLengthButtons(false); }

void CMelodyDlg::OnHookKey(int key, int bits) {
  // Bit 1 marks a Ctrl combination; the window handles it, and no note or length is entered.
  if (bits & 1) {
    PostToMain(kMsgCtrlKey, key, bits);
    return;
  }
  // The keypad digits have their own codes: 0x64 becomes '4'.
  if (key >= 0x60 && key <= 0x69) key = '0' + (key - 0x60);
  const DigitKey* digit = nullptr;
  for (const DigitKey& d : kDigitKeys) {
    if (!digit && key == '0' + d.digit) digit = &d;
  }
  const PcKeyNote* note = nullptr;
  for (const PcKeyNote& k : PcKeyNoteTable) {
    if (!note && k.vk == key) note = &k;
  }
  // Keys without a use here leave before TakeAllTyping, so they do not end what is being typed in
  // a number box.
  if (key != kVkLeft && key != kVkRight && !digit && !note) return;
  // A key that moves the cursor, takes a length or enters a note acts as a press on the panel
  // does: the typing pending in the number boxes ends first, and a box's refusal stops it.
  if (!plat::NumberBox::TakeAllTyping()) return;
  if (key == kVkLeft) {
    PostToMain(kMsgPreviousCell, 0, 0);
  } else if (key == kVkRight) {
    PostToMain(kMsgNextCell, 0, 0);
  } else if (digit) {
    SelectLengthButton(digit->row, digit->column, digit->advance);
  } else {
    // Bit 2 raises the keys by an octave, from base 60 to 72.
    OnKeyboardNote(((bits & 2) ? 72 : 60) + note->offset);
  }
}

void CMelodyDlg::OnTypeChanged() {
  nameList->setEnabled(TakesName(TypeRow()));
  UpdatePressedKey();
  MarkChanged(MelodyPanelFields::kPitchChanged);
  SendNoteToScore(1, 1, 1);
}

void CMelodyDlg::OnNameChanged() {
  // A name in the own octave that passes the highest note is refused; the note keeps its own.
  if (TypeRow() == kOwnOctaveRow && RowsPitch() > 127) {
    ShowMessageCode(3);
    if (panelOwner_) Select(nameList, panelOwner_->MelodyFields().nameRow);
    return;
  }
  UpdatePressedKey();
  MarkChanged(MelodyPanelFields::kPitchChanged);
  SendNoteToScore(1, 1, 1);
}

void CMelodyDlg::OnLengthChanged() {
  MarkChanged(MelodyPanelFields::kLengthChanged);
  SendNoteToScore(1, 1, 1);
}

// The old mark is cleared first, so a rest or an incomplete choice, whose pitch is -1, leaves no
// key pressed.
void CMelodyDlg::UpdatePressedKey() {
  if (CKeyboardPicture::Count() == 0) return;
  CKeyboardPicture::ClearPressedKeys(0);
  const int pitch = RowsPitch();
  if (pitch > 0) CKeyboardPicture::AddPressedKey(pitch, 0);
}

void CMelodyDlg::OnLyricChanged() {
  const int type = TypeRow();
  lyricBox->setEnabled(InputModeOf() != 0 && type != kRestRow);
  // The message carries no text, so the field must be filled before it is posted.
  if (panelOwner_) panelOwner_->MelodyFields().lyric = BoxLyric();
  PostToMain(kMsgStoreLyric, 0, 0);
}

void CMelodyDlg::ShowCursorNote() {
  ColourScaleKeys();
  if (!panelOwner_) return;
  const MelodyPanelFields& f = panelOwner_->MelodyFields();
  setWindowTitle(plat::ToQString(f.position));
  // A note outside the four registers is shown in a row of its own octave.
  ShowOwnOctaveRow(f.typeRow == kOwnOctaveRow && IsPitchValue(f.pitch) ? f.pitch / 12 : -1);
  // The own-octave row has to be in the list by now, or Select would clear the selection. Pitch
  // 100, for instance, needs the row for octave 8. UpdatePressedKey further down relies on both
  // rows and on the stored octave.
  Select(typeList, f.typeRow);
  // A rest takes no lyric; every note does: a rap note always, a sung note while the PC keys
  // type lyrics (in the note mode they make notes). A box left grey after a rest would drop
  // what is typed on the notes after it.
  if (f.typeRow == kRestRow) {
    lyricBox->setEnabled(false);
  } else if (f.typeRow == kRapRow) {
    lyricBox->setEnabled(true);
  } else {
    lyricBox->setEnabled(InputModeOf() != 0);
  }
  nameList->setEnabled(TakesName(f.typeRow));
  Select(lengthList, f.lengthRow);
  Select(nameList, f.nameRow);
  UpdatePressedKey();
  lyricBox->setText(plat::ToQString(f.lyric));
  // Queued to this panel rather than run here; WindowProc then calls ShowAdvice.
  Post(kMsgAdvice);
}

void CMelodyDlg::ColourScaleKeys() {
  if (CKeyboardPicture::Count() == 0 || !panelOwner_) return;
  const int keyRow = panelOwner_->KeyRow();
  if (keyRow < 0 || keyRow >= kKeySignatureCount) return;
  // With the guide off both branches give plain white and black, so running this again also
  // removes the tints. A key row outside the table leaves the colours as they are.
  const bool guide = panelOwner_->GuideShown() == 1;
  for (int i = 0; i < CKeyboardPicture::KeyCount(0); ++i) {
    const int note = CKeyboardPicture::Key(0, i).note;
    const bool inScale = GneIsDiatonic(keyRow, note) == 1;
    const bool white = !CKeyboardPicture::IsBlackKey(note);
    plat::ColorRef c;
    if (inScale) {
      c = white ? (guide ? 0xBFFFFF : 0xFFFFFF) : (guide ? 0x205050 : 0x000000);
    } else {
      c = white ? (guide ? 0xDFDFDF : 0xFFFFFF) : (guide ? 0x5F5F5F : 0x000000);
    }
    CKeyboardPicture::SetKeyColor(0, note, c);
  }
  CKeyboardPicture::DrawKeyboard(0);
  CKeyboardPicture::Blit(0);
}

void CMelodyDlg::SetKeyLabels() {
  if (CKeyboardPicture::Count() == 0) return;
  const bool guide = panelOwner_ && panelOwner_->GuideShown() == 1;
  for (int note = 48; note <= 83; ++note) {
    std::string label;
    if (guide) {
      for (const PcKeyNote& k : PcKeyNoteTable) {
        // The labels show the keys at base 60, so notes 55 to 74 can get one: 62 shows "G". With
        // the guide off the empty label wipes the old one.
        if (60 + k.offset == note) {
          label = k.label;
          break;
        }
      }
    }
    CKeyboardPicture::SetKeyLabel(0, note, label);
  }
  CKeyboardPicture::DrawKeyboard(0);
  CKeyboardPicture::Blit(0);
}

void CMelodyDlg::ShowMessageCode(int code) {
  const char* text = "";
  switch (code) {
    case 1: text = "休符に歌詞は入力できません。"; break;
    case 2: text = "先にキーボード上の音を選んでから長さを指定してください。"; break;
    case 3: text = "音域外の音です。"; break;
    default: break;
  }
  ShowMessage(text);
}

// ---- advice -----------------------------------------------------------------------------------

int CMelodyDlg::FindPreviousNote(const CSongData& song, int bar, int eighth, int* foundBar,
                                 int* foundEighth) {
  // At least 1, as it is divided by below. With 4 beats a bar has 8 eighths.
  const int eighths = std::max(1, static_cast<int>(song.beats_per_bar) * 2);
  // A cursor past the end starts from the song's last bar: 64 beats give 128 / 8 = 16.
  int b = std::min(bar, song.SongBeats() * 2 / eighths);
  int e = eighth;
  // Steps one eighth back, over the bar line if need be: bar 3, eighth 0 goes to bar 2, eighth 7.
  // False once it is before the song.
  auto back = [&] {
    if (--e < 0) {
      --b;
      e = eighths - 1;
    }
    return b >= 0;
  };
  auto none = [&] {
    if (foundBar) *foundBar = -1;
    if (foundEighth) *foundEighth = -1;
    return -1;
  };
  if (!back()) return none();
  int value = song.GetSlotValue(b, e, false);
  // Held eighths belong to a note that began earlier, so this walks back to its start. Passing
  // that place in again finds the note before it.
  while (value == NoteSlotHold) {
    if (!back()) return none();
    value = song.GetSlotValue(b, e, false);
  }
  int rb = b, re = e;
  // A run of rests counts as one. The walk stops one step too far, or before the song, so rb and
  // re keep the first rest of the run.
  if (value == NoteSlotRest) {
    while (back() && song.GetSlotValue(b, e, false) == NoteSlotRest) {
      rb = b;
      re = e;
    }
  }
  if (foundBar) *foundBar = rb;
  if (foundEighth) *foundEighth = re;
  return value;
}

// No mark stands for 60-71, ▽ for anything lower, △ for 72-83 and ▲ from 84 up. Rap is tested
// first as it is no pitch; other values give an empty name.
std::string CMelodyDlg::FormatPitchName(int pitch) {
  if (pitch == NoteSlotRap) return OctaveRangeTable[kRapRow].label;
  if (!IsPitchValue(pitch)) return std::string();
  const int octave = pitch / 12;
  std::string mark;
  if (octave < 5) {
    mark = "▽";
  } else if (octave == 6) {
    mark = "△";
  } else if (octave > 6) {
    mark = "▲";
  }
  return mark + GneSolfegeName(pitch);
}

bool CMelodyDlg::IsChordTone(int keyRow, int root, int type, int pitch) {
  if (keyRow < 0 || keyRow >= kKeySignatureCount || root < 0 || type < 0 ||
      type >= kChordSuffixCount || pitch < 0) {
    return false;
  }
  // CChordControl takes the root as a distance from the key's tonic. Adding 12 keeps it from going
  // negative: root 0 in a key on 7 gives 5.
  const int degree = (root - KeySignatureTable[keyRow].tonic + 12) % 12;
  const CChordControl chord(keyRow, degree, type);
  int tones[4] = {-1, -1, -1, -1};
  const int n = chord.GetChordTones(tones);
  for (int i = 0; i < n && i < 4; ++i) {
    // Octaves do not matter, so both sides are compared as pitch classes; unfilled tones stay -1
    // and are skipped.
    if (tones[i] >= 0 && pitch % 12 == tones[i] % 12) return true;
  }
  return false;
}

// Returns six lines whatever happens; advice that does not apply stays an empty line, so the
// others keep their places.
std::vector<std::string> CMelodyDlg::AdviceLines() const {
  std::vector<std::string> lines(6);
  if (!panelOwner_ || !panelOwner_->Song()) return lines;
  const CSongData& song = *panelOwner_->Song();
  const MelodyPanelFields& f = panelOwner_->MelodyFields();
  int b1 = -1, e1 = -1;
  const int p1 = FindPreviousNote(song, f.cursorBar, f.cursorEighth, &b1, &e1);
  // Starts from where the first search ended, which gives the note before the previous one.
  const int p2 = b1 < 0 ? -1 : FindPreviousNote(song, b1, e1, nullptr, nullptr);
  if (!IsPitchValue(p1) && p1 != NoteSlotRap) {
    lines[0] = "出だしの音です。";
  } else if (!IsPitchValue(p1) || !IsPitchValue(p2)) {
    // Without two pitches there is no motion to name.
    lines[0] = "1つ前の音は[" + FormatPitchName(p1) + "]です。";
  } else {
    lines[0] = "2つ前の音は[" + FormatPitchName(p2) + "]、1つ前の音は[" + FormatPitchName(p1) +
               "]で[" + GneFormatIntervalName(p1 - p2) + "]の[" + GneFormatMotionName(p1 - p2) +
               "]です。";
  }
  const int keyRow = std::clamp(panelOwner_->KeyRow(), 0, kKeySignatureCount - 1);
  const KeySignature& key = KeySignatureTable[keyRow];
  if (IsPitchValue(p1)) {
    // Lines 2-4 step from the previous note; without one they stay empty.
    int upper = -1, lower = -1;
    // The first hit on each side is kept, so these are the nearest scale tones: from 60 in C
    // major, 62 and 59.
    for (int step = 1; step < 128; ++step) {
      const int up = (p1 + step) % 128;
      if (upper < 0 && GneIsScaleTone(key.tonic, key.mode, up)) upper = up;
      const int down = (p1 - step + 128) % 128;
      if (lower < 0 && GneIsScaleTone(key.tonic, key.mode, down)) lower = down;
    }
    if (upper >= 0 && lower >= 0) {
      lines[1] = "音階内に[順次進行]させる場合は、[" + FormatPitchName(lower) + "]、[" +
                 FormatPitchName(upper) + "]の選択が可能です。";
    }
    int root = -1, type = -1, chordKey = 0, bass = 0;
    // Chords are placed by beat, two eighths each: eighth 5 lies in beat 2.
    song.GetChord(f.cursorBar, f.cursorEighth / 2, &root, &type, &chordKey, &bass, 0);
    // Walks from `from` to the end of the range and returns the first chord tone, or the first
    // scale tone outside the chord, or -1 if it finds none.
    auto first = [&](int from, int dir, bool chordTone) {
      for (int p = from; p >= 0 && p <= 127; p += dir) {
        const bool tone = IsChordTone(keyRow, root, type, p);
        if (chordTone ? tone : (!tone && GneIsScaleTone(key.tonic, key.mode, p))) return p;
      }
      return -1;
    };
    // A beat without a chord ("Skip") has no tones in or out of it.
    if (root >= 0 && type >= 0) {
      // Leaps start three semitones away, beyond a whole step. From 60 over a C major chord in C
      // major this finds 64 and 55; the search outside the chord finds 65 and 57.
      const int inUp = first(p1 + 3, 1, true), inDown = first(p1 - 3, -1, true);
      if (inUp >= 0 && inDown >= 0) {
        lines[2] = "コードの内音に[跳躍進行]させる場合は[" + FormatPitchName(inDown) + "]、[" +
                   FormatPitchName(inUp) + "]の選択が可能です。";
      }
      const int outUp = first(p1 + 3, 1, false), outDown = first(p1 - 3, -1, false);
      if (outUp >= 0 && outDown >= 0) {
        lines[3] = "コードの外音に[跳躍進行]させる場合は[" + FormatPitchName(outDown) + "]、[" +
                   FormatPitchName(outUp) + "]の選択が可能です。";
      }
    }
    // Five semitones is a fourth. The difference is signed, so this speaks of upward leaps.
    if (IsPitchValue(p2) && p1 - p2 >= 5) lines[4] = "大きな跳躍の後なので順次進行が望まれます。";
  }
  int lowest = -1, highest = -1;
  song.GetPitchRange(&lowest, &highest, 0, song.SongBeats() / std::max(1, static_cast<int>(song.beats_per_bar)));
  if (lowest > 127) lowest = -1;  // no pitch in the song
  // A song has both a lowest and a highest pitch or neither; just one of them is reported as an
  // error.
  if ((lowest < 0) != (highest < 0)) {
    GneErrorMsg(0);
  } else if (lowest >= 0) {
    lines[5] = "現在の音域は、[" + FormatPitchName(lowest) + "]から[" + FormatPitchName(highest) +
               "]の[" + GneFormatIntervalName(highest - lowest) + "]です。";
  }
  return lines;
}

void CMelodyDlg::ShowAdvice() {
  if (!panelOwner_ || panelOwner_->AdviceShown() != 1) return;
  std::string text;
  for (const std::string& line : AdviceLines()) text += line + "\n";
  ShowAdviceText(adviceBox, plat::ToQString(text));
}

// ---- messages and events ------------------------------------------------------------------------

void CMelodyDlg::WindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  switch (message) {
    case kMsgAdvice: ShowAdvice(); break;
    case kMsgGuitarNote: {
      int note = static_cast<int>(wparam);
      // -1 stands for no note.
      if (note == -1) break;
      if (note >= 84) {
        ShowMessageCode(3);
        // A note too high for the guitar input is reported, then still entered in the octave from
        // 72: 91 becomes 79.
        note = (note - 72) % 12 + 72;
      }
      OnKeyboardNote(note);
      break;
    }
    case kMsgHookKey: OnHookKey(static_cast<int>(wparam), static_cast<int>(lparam)); break;
    case kMsgInputMode:
      // Back in the lyric mode every note takes its lyric again; a rest still takes none.
      if (wparam != 0 && TypeRow() != kRestRow) lyricBox->setEnabled(true);
      break;
    default: break;
  }
}

void CMelodyDlg::CopyPictures() {
  CKeyboardPicture::BlitAll();
  CBitmapGridPicture::BlitAll();
}

// Enter does not close the panel. The window gets 0 from here and 1 from the lyric box.
void CMelodyDlg::accept() { PostToMain(kMsgEnterKey, 0, 0); }

void CMelodyDlg::keyPressEvent(QKeyEvent* event) {
  if (IsPlainEnter(event)) {
    accept();
    return;
  }
  CDialogSkeleton::keyPressEvent(event);
}

bool CMelodyDlg::eventFilter(QObject* watched, QEvent* e) {
  // Enter in the lyric box ends the syllable: the window goes on to the next note for the next.
  if (watched == lyricBox && e->type() == QEvent::KeyPress &&
      IsPlainEnter(static_cast<QKeyEvent*>(e))) {
    PostToMain(kMsgEnterKey, 1, 0);
    // Consumes the key, which could otherwise go on to keyPressEvent and be posted a second time.
    return true;
  }
  return CDialogSkeleton::eventFilter(watched, e);
}

bool CMelodyDlg::event(QEvent* e) {
  // Losing the focus asks the window to enter the panel's note. The window enters only what the
  // user changed and has not been entered yet, so with nothing of that this changes nothing.
  if (e->type() == QEvent::WindowDeactivate) PostToMain(kMsgEnterNote, 0, 1);
  return CDialogSkeleton::event(e);
}
