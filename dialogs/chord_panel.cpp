/*
 * Drives the panel's lists, beats box, chord table and advice text, with the owner's
 * ChordPanelFields as the state shared with the main window. Choices flow from the lists through
 * ApplySelection into those fields, and EnterChord then acts on them; RefreshForKey goes the other
 * way and loads the controls from the fields. The table's texts live in tableText_, so
 * BuildKeyChordTable has to run before the refresh that hands them to a new picture.
 * FillTypeAndKeyLists must have filled its lists before rows can be selected in them. Messages
 * posted by the panel come back through WindowProc.
 */
#include "dialogs/chord_panel.h"

#include "dialogs/panel_owner.h"
#include "draw/chord_table_picture.h"
#include "draw/main_dialog_helper.h"
#include "platform/qt/number_box.h"
#include "platform/qt/qt_text.h"
#include "song/chord_model.h"
#include "song/song_data.h"
#include "util/gne.h"
#include "util/music_names.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <algorithm>
#include <cstring>

namespace {

// Set in OnInitDialog, not in the constructor, so Instance() is null until the dialog has been
// initialised.
CChordDlg* g_instance = nullptr;

constexpr const char* kTonic = "トニック";
constexpr const char* kSubdominant = "サブドミナント";
constexpr const char* kDominant = "ドミナント";
constexpr const char* kUnknown = "不明";

// Chords the advice suggests for a function, by key mode.
struct FunctionChords {
  const char* function;
  std::vector<const char*> chords;
};
// Index 0 serves keys whose mode is not 1, index 1 those whose mode is 1. The entries are degree
// names for display, independent of the key's tonic.
const std::vector<FunctionChords> FunctionChordTable[2] = {
    {{kTonic, {"I", "I7", "IM7", "IIIm", "IIIm7", "VIm", "VIm7"}},
     {kSubdominant, {"IV", "IVM7", "IIm", "IIm7"}},
     {kDominant, {"V", "V7", "VIIdim"}}},
    {{kTonic, {"Im", "Im7"}}, {kSubdominant, {"IVm", "IVm7"}}, {kDominant, {"V", "V7"}}},
};

// The function of a chord by key mode, degree above the tonic and type rows.
struct FunctionEntry {
  // The degree counts semitones above the tonic, 0 to 11; types holds rows of ChordSuffixTable,
  // which are also the rows of the type list.
  int mode, degree;
  std::vector<int> types;
  const char* function;
};
// A combination not listed here has no known function: HarmonicFunction then answers kUnknown.
const std::vector<FunctionEntry> HarmonicFunctionTable = {
    {0, 0, {0, 2, 3}, kTonic},  {0, 2, {1, 4}, kSubdominant}, {0, 4, {1, 4}, kTonic},
    {0, 5, {0, 2, 3}, kSubdominant}, {0, 7, {0, 2}, kDominant}, {0, 9, {1, 4}, kTonic},
    {0, 11, {6}, kDominant},    {1, 0, {1, 4}, kTonic},       {1, 7, {0, 2}, kDominant},
};


// A row outside the list clears the selection (-1), and ApplySelection enters nothing while the
// root, type or bass list is in that state.
void Select(QComboBox* list, int row) {
  // Loading a list is no user action: the handlers hang on `activated`, which only the user fires.
  list->setCurrentIndex(row >= 0 && row < list->count() ? row : -1);
}

bool ValidKey(int keyRow) { return keyRow >= 0 && keyRow < kKeySignatureCount; }

// The remainder of a negative number is negative in C++, hence the second step: -1 gives -1, then
// 11, and the index stays within 0 to 11.
std::string SharpName(int pc) { return ChordRootNameTable[((pc % 12) + 12) % 12]; }
std::string FlatName(int pc) { return PitchClassNameTable[((pc % 12) + 12) % 12].letter_flat; }

}  // namespace

CChordDlg* CChordDlg::Instance() { return g_instance; }

// The text block starts zero-filled at full size, so the cells can be read as empty before a key's
// chords are built.
CChordDlg::CChordDlg(QWidget* parent)
    : CDialogSkeleton(kTemplateId, parent),
      tableText_(CChordTablePicture::kBlockSize, 0) {
  setWindowTitle(plat::ToQString("コード入力"));
  const int groupIds[4] = {1054, 1056, 1052, 1053};
  const char* groupTitles[4] = {"調", "表/裏", "コード選択", "拍数"};
  for (int i = 0; i < 4; ++i) {
    groups[i] = new QGroupBox(plat::ToQString(groupTitles[i]), this);
    groups[i]->setObjectName(QString::number(groupIds[i]));
  }
  keyList = MakeControl<QComboBox>(1001);
  modeList = MakeControl<QComboBox>(1002);
  rootList = MakeControl<QComboBox>(1018);
  typeList = MakeControl<QComboBox>(1019);
  bassList = MakeControl<QComboBox>(1020);
  beatsSpin = MakeNumberBox(1032, "拍数");
  tableHost = new COffScreenControl(this);
  tableHost->setObjectName("1040");
  adviceBox = MakeAdviceBox(1055);
  const int buttonIds[3] = {1041, 1042, 1043};
  for (int i = 0; i < 3; ++i) {
    buttonHosts[i] = new COffScreenControl(this);
    buttonHosts[i]->setObjectName(QString::number(buttonIds[i]));
  }
  // The key list gets no handler here; its row is only taken along when ApplySelection runs for
  // another choice.
  connect(rootList, qOverload<int>(&QComboBox::activated), this, [this] { OnRootChanged(); });
  connect(typeList, qOverload<int>(&QComboBox::activated), this, [this] { OnTypeChanged(); });
  connect(bassList, qOverload<int>(&QComboBox::activated), this, [this] { ApplySelection(); });
  connect(modeList, qOverload<int>(&QComboBox::activated), this,
          [this] { OnEntryModeChanged(); });
  // Only the user's own steps of the beats enter the chord (loading the panel sets the value
  // with the signals held back). Beats typed into the box count when the typing ends (Enter,
  // Tab, the box losing the focus): on the way to a number no chord of its first digit is
  // entered. The arrow keys and the wheel step it at once.
  // Beats typed and left pending when the table is pressed are the beats of the chord pressed:
  // the press enters it with them, as one step.
  beatsSpin->setKeyboardTracking(false);
  connect(beatsSpin, qOverload<int>(&QSpinBox::valueChanged), this, [this] {
    if (ready_ == 1 && plat::PictureHost::Pressing() != tableHost) ApplySelection();
  });
  ForwardCtrlKeys(true);
}

// The picture goes first, while the tableHost it was given still exists; the child widgets are
// deleted later by the base class. The instance pointer is cleared only if no other panel has
// taken it over.
CChordDlg::~CChordDlg() {
  table_.reset();
  if (g_instance == this) g_instance = nullptr;
}

void CChordDlg::SetPanelOwner(CPanelOwner* owner) {
  panelOwner_ = owner;
  SetOwner(owner);
}

// Needs the owner set beforehand to reset the previous chord and to hide the advice box. The
// previous type starts at 0 because -1 tells AdviceLines that the current chord is the first one.
bool CChordDlg::OnInitDialog() {
  g_instance = this;
  if (panelOwner_) {
    ChordPanelFields& f = panelOwner_->ChordFields();
    f.previousKey = 0;
    f.previousRoot = 0;
    f.previousType = 0;
    if (panelOwner_->AdviceShown() == 0) adviceBox->hide();
  }
  // Setting the range can move the value and fire valueChanged; ready_ is still 0 here, so no
  // chord is entered by it.
  beatsSpin->setRange(1, 8);
  // The key list is wide enough for a minor key such as "A#m", the bass list for "on Bb", in the
  // panel's own face; the chord-type list and the beats box give up the room.
  PlaceControls({
      {1054, 9, 8, 84, 53},     {1001, 18, 23, 78, 153},  {1056, 86, 8, 142, 53},
      {1002, 94, 23, 142, 123}, {1052, 145, 8, 352, 53},  {1018, 153, 24, 201, 144},
      {1019, 201, 24, 277, 144}, {1020, 276, 24, 344, 144}, {1053, 358, 8, 424, 53},
      {1032, 367, 23, 417, 46}, {1040, 10, 60, 570, 140}, {1055, 11, 146, 568, 214},
  });
  for (const char* mode : {"表", "裏", "消"}) modeList->addItem(plat::ToQString(mode));
  Select(modeList, 0);
  ready_ = 1;
  return true;
}

// Rows are appended in table order without clearing, so this is meant to run once. List rows then
// serve directly as indexes into ChordSuffixTable and KeySignatureTable.
void CChordDlg::FillTypeAndKeyLists() {
  for (const ChordSuffix& s : ChordSuffixTable) typeList->addItem(plat::ToQString(s.suffix));
  for (const KeySignature& k : KeySignatureTable) keyList->addItem(plat::ToQString(k.name));
}

// Clearing first also drops chords that PutChordInTable added, and an invalid key leaves the whole
// table empty. Only the texts change here; RefreshForKey builds the picture that shows them.
void CChordDlg::BuildKeyChordTable() {
  std::fill(tableText_.begin(), tableText_.end(), 0);
  const int keyRow = panelOwner_ ? panelOwner_->ChordFields().keyRow : 0;
  if (!ValidKey(keyRow)) return;
  CCantrelCommon::BuildDiatonicChordTable(KeySignatureTable[keyRow].mode == 1 ? 2 : 0, keyRow,
                                          tableText_.data(), false);
}

void CChordDlg::PostRefresh() { Post(kMsgRefresh); }

// Rebuilds the root and bass lists and the table picture for the current key, falling back to key
// row 0 if the stored one is invalid. The selections are loaded from the fields only while the
// panel is visible.
void CChordDlg::RefreshForKey() {
  if (!panelOwner_) return;
  ChordPanelFields& f = panelOwner_->ChordFields();
  const int keyRow = ValidKey(f.keyRow) ? f.keyRow : 0;
  const KeySignature& key = KeySignatureTable[keyRow];
  rootList->clear();
  for (int pc = 0; pc < 12; ++pc) {
    // The note a semitone below the tonic keeps its sharp name even in a flat key. With tonic 2,
    // (2 + 11) % 12 = 1, so row 1 takes SharpName while the other rows take FlatName.
    const bool leadingTone = (key.tonic + 11) % 12 == pc;
    const std::string name = key.accidentals < 0 && !leadingTone ? FlatName(pc) : SharpName(pc);
    rootList->addItem(plat::ToQString(name));
  }
  FillBassList(keyRow);
  // Assigning the new picture directly would construct it before the old one is destroyed. The
  // reset enforces the opposite order, since the static calls address a picture by number, not by
  // object.
  table_.reset();
  table_ = std::make_unique<CChordTablePicture>(
      tableHost, plat::Rect{10, 60, 570, 140}, kTableRows, kTableColumns, tableText_.data(),
      [](int row, int column) {
        if (CChordDlg* p = Instance()) p->OnChordTablePress(row, column);
      },
      [](int, int) {});
  if (QFontMetrics(font()).averageCharWidth() > 8) CChordTablePicture::SetFontHeight(0, 16);
  CChordTablePicture::DrawGrid(0);
  CChordTablePicture::Blit(0);
  if (isVisible()) {
    // The lists and the mode come before SelectChordInTable and EnableForEntryMode, which read the
    // controls and not the fields.
    Select(rootList, f.root);
    Select(typeList, f.type);
    Select(keyList, f.keyRow);
    Select(modeList, f.entryMode);
    EnableForEntryMode();
    // Without the blocker the loaded beats would fire valueChanged and enter a chord that the user
    // did not choose.
    const QSignalBlocker hold(beatsSpin);
    beatsSpin->setValue(std::clamp(f.beats, 1, 8));
    SelectChordInTable();
    ShowAdvice();
  }
}

// Rows 0 and 1 of the mode list allow choosing a chord, but beats apply to row 0 only. Row 2
// (erase) and no selection disable all four controls.
void CChordDlg::EnableForEntryMode() {
  const int mode = modeList->currentIndex();
  const bool lists = mode == 0 || mode == 1;
  rootList->setEnabled(lists);
  typeList->setEnabled(lists);
  bassList->setEnabled(lists);
  beatsSpin->setEnabled(mode == 0);
}

// Each row is a pitch class. The root's own row is blank, meaning no separate bass note, so the
// list must be refilled whenever the root changes.
void CChordDlg::FillBassList(int keyRow) {
  bassList->clear();
  const int root = panelOwner_ ? panelOwner_->ChordFields().root : -1;
  const bool sharp = !ValidKey(keyRow) || KeySignatureTable[keyRow].accidentals >= 0;
  for (int pc = 0; pc < 12; ++pc) {
    if (pc == root) {
      bassList->addItem(QStringLiteral(" "));
    } else {
      bassList->addItem(plat::ToQString("on " + (sharp ? SharpName(pc) : FlatName(pc))));
    }
  }
  // A beat without a chord has no bass to select.
  if (root >= 0 && panelOwner_) {
    // The field holds the bass as semitones above the root: root 7 with bass 4 selects row 11, and
    // bass 0 selects row 7, the blank one. A negative bass counts as 0.
    const int bass = std::max(panelOwner_->ChordFields().bass, 0);
    Select(bassList, (bass + root) % 12);
  } else {
    Select(bassList, -1);
  }
}

// A suffix of a single blank stands for a chord written as its root alone, so it is left out of
// the name.
std::string CChordDlg::SelectedChordName() const {
  const std::string root = plat::FromQString(rootList->currentText());
  const std::string suffix = plat::FromQString(typeList->currentText());
  return suffix == " " ? root : root + suffix;
}

// Cell texts can carry the degree as well, so each is split and rejoined as root plus suffix
// before comparing. The top row is searched first and the first match wins.
void CChordDlg::FindChordInTable(const std::string& name, int* row, int* column) const {
  *row = -1;
  *column = -1;
  for (int i = 0; i < kTableRows; ++i) {
    for (int j = 0; j < kTableColumns; ++j) {
      const char* slot = &tableText_[i * CChordTablePicture::kBlockRowStride + j * 32];
      std::string text(slot, strnlen(slot, 31));
      if (text.empty()) continue;
      std::string root, suffix;
      CKvCommon::SplitChordText(text, &root, &suffix);
      if (root + suffix == name) {
        *row = i;
        *column = j;
        return;
      }
    }
  }
}

// At most 31 bytes are copied into the cleared 32-byte slot, so a terminating zero remains and no
// tail of an older, longer text survives.
void CChordDlg::SetTableCell(int row, int column, const std::string& text) {
  char* slot = &tableText_[row * CChordTablePicture::kBlockRowStride + column * 32];
  std::memset(slot, 0, 32);
  std::memcpy(slot, text.data(), std::min<size_t>(text.size(), 31));
}

// Puts a chord missing from the table on top of the column whose top cell starts with the same
// letter: "G7" and "G#m" both go to the G column. The old top text moves down and the old second
// one is dropped. Row and column stay -1 if no column fits or the text is already there.
void CChordDlg::PutChordInTable(const std::string& name, int* row, int* column) {
  *row = -1;
  *column = -1;
  if (name.empty() || !panelOwner_) return;
  int col = -1;
  for (int j = 0; j < kTableColumns && col < 0; ++j) {
    if (tableText_[j * 32] == name[0]) col = j;
  }
  if (col < 0) return;
  const std::string text = CCantrelCommon::FormatChordWithDegree(panelOwner_->ChordFields().keyRow, name);
  auto cell = [&](int r) {
    const char* slot = &tableText_[r * CChordTablePicture::kBlockRowStride + col * 32];
    return std::string(slot, strnlen(slot, 32));
  };
  if (cell(0) == text || cell(1) == text) return;
  // The top text must be moved down before it is overwritten.
  SetTableCell(1, col, cell(0));
  SetTableCell(0, col, text);
  if (table_) CChordTablePicture::SetAllTexts(0, tableText_.data());
  *row = 0;
  *column = col;
}

// Looks up the name shown in the lists, adding it to the table if it is missing, and marks its
// cell. The lists must therefore already show the chord. Without a picture the texts are still
// updated, but nothing is drawn.
void CChordDlg::SelectChordInTable() {
  int row = -1, column = -1;
  const std::string name = SelectedChordName();
  FindChordInTable(name, &row, &column);
  if (row < 0) PutChordInTable(name, &row, &column);
  if (!table_) return;
  CChordTablePicture::ClearMarks(0);
  if (row >= 0) {
    CChordTablePicture::SetCellMarked(0, row, column, 1);
  } else {
    CChordTablePicture::DrawGrid(0);
  }
  CChordTablePicture::Blit(0);
}

// Copies the controls into the shared fields and then has the owner enter the chord. The entry
// mode is not written here; OnEntryModeChanged and the owner's fields carry it.
void CChordDlg::ApplySelection() {
  if (!panelOwner_) return;
  const int root = rootList->currentIndex();
  const int type = typeList->currentIndex();
  const int bassRow = bassList->currentIndex();
  // A list without a selection would enter half a chord.
  if (root < 0 || type < 0 || bassRow < 0) return;
  ChordPanelFields& f = panelOwner_->ChordFields();
  f.root = root;
  f.type = type;
  if (keyList->currentIndex() >= 0) f.keyRow = keyList->currentIndex();
  // Turns the bass row back into semitones above the root, the reverse of FillBassList: root 9
  // with row 4 gives (4 - 9 + 12) % 12 = 7.
  f.bass = (bassRow - root + 12) % 12;
  const int beats = std::clamp(beatsSpin->value(), 1, 8);
  if (beats != beatsSpin->value()) {
    // Correcting the value with signals on would call ApplySelection again from within itself.
    const QSignalBlocker hold(beatsSpin);
    beatsSpin->setValue(beats);
  }
  f.beats = beats;
  panelOwner_->EnterChord();
}

// Root and bass go into the fields before FillBassList, which reads both to place the blank row
// and select it. ApplySelection then reads that row back, so a new root starts without a separate
// bass.
void CChordDlg::OnRootChanged() {
  if (!panelOwner_) return;
  ChordPanelFields& f = panelOwner_->ChordFields();
  f.root = rootList->currentIndex();
  f.bass = 0;
  FillBassList(f.keyRow);
  ApplySelection();
  SelectChordInTable();
}

void CChordDlg::OnTypeChanged() {
  ApplySelection();
  SelectChordInTable();
}

// Enters the pressed cell's chord without a separate bass; empty cells and texts that do not parse
// are ignored. A press on the cell already marked also moves the chord cursor on.
void CChordDlg::OnChordTablePress(int row, int column) {
  if (!panelOwner_ || row < 0 || row >= kTableRows || column < 0 || column >= kTableColumns) return;
  int markedRow = -1, markedColumn = -1;
  // Read before the marks are cleared below, as the earlier mark decides whether this is a
  // repeated press.
  CChordTablePicture::FindMarkedCell(0, &markedRow, &markedColumn);
  const char* slot = &tableText_[row * CChordTablePicture::kBlockRowStride + column * 32];
  std::string text(slot, strnlen(slot, 31));
  if (text.empty()) return;
  ChordPanelFields& f = panelOwner_->ChordFields();
  std::string rootText, suffix;
  CKvCommon::SplitChordText(text, &rootText, &suffix);
  int root = -1, type = -1;
  CKvCommon::ParseChord(f.keyRow, rootText, suffix, &root, &type);
  if (root < 0 || type < 0) return;
  // Select does not fire the lists' handlers, so the chord is entered once, by the ApplySelection
  // call below.
  Select(rootList, root);
  Select(typeList, type);
  f.root = root;
  f.bass = 0;
  FillBassList(f.keyRow);
  ApplySelection();
  CChordTablePicture::ClearMarks(0);
  CChordTablePicture::SetCellMarked(0, row, column, 1);
  CChordTablePicture::Blit(0);
  if (markedRow == row && markedColumn == column) panelOwner_->MoveChordCursorNext();
  Post(kMsgAdvice);
}

// Beat 0 can never be erased and the last beat of a bar always can: with 4 beats, beat 3 returns
// 1. For beats between, the next cell must read "Skip".
int CChordDlg::CanEraseChord(int bar, int beat) const {
  if (beat <= 0 || !panelOwner_ || !panelOwner_->Song()) return 0;
  if (beat >= panelOwner_->Song()->beats_per_bar - 1) return 1;
  char text[8] = {};
  int attribute = 0;
  panelOwner_->GetNextChordCell(bar, beat, text, &attribute);
  return std::strcmp(text, "Skip") == 0 ? 1 : 0;
}

// Handles a change of mode at the chord cursor. A refused change puts both the list and entryMode
// back to a permitted mode and returns before the reload message is posted.
void CChordDlg::OnEntryModeChanged() {
  if (!panelOwner_) return;
  ChordPanelFields& f = panelOwner_->ChordFields();
  const int mode = modeList->currentIndex();
  if (mode == 2) {
    if (CanEraseChord(f.cursorBar, f.cursorBeat) == 0) {
      ErrorMsg(1);
      Select(modeList, 0);
      f.entryMode = 0;
      return;
    }
    f.entryMode = 2;
    // The -1 values mark a beat without a chord. EnterChord is called directly because
    // ApplySelection would overwrite them with the rows still selected in the lists.
    f.root = f.type = f.bass = -1;
    panelOwner_->EnterChord();
    PostToMain(kMsgRedrawRows, 0, 0);
  } else {
    f.entryMode = mode;
    char here[8] = {};
    int attribute = 0;
    panelOwner_->GetChordCell(f.cursorBar, f.cursorBeat, here, &attribute);
    // Leaving erase mode on a "Skip" cell needs a chord to show, so the previous cell's text and
    // attribute are copied in. If that one reads "Skip" too, the mode returns to erase.
    if (std::strcmp(here, "Skip") == 0) {
      char before[8] = {};
      panelOwner_->GetPreviousChordCell(f.cursorBar, f.cursorBeat, before, &attribute);
      if (std::strcmp(before, "Skip") == 0) {
        ErrorMsg(1);
        Select(modeList, 2);
        f.entryMode = 2;
        return;
      }
      panelOwner_->SetChordCell(f.cursorBar, f.cursorBeat, before, attribute);
      PostToMain(kMsgRedrawChordCells, 0, 0);
      PostToMain(kMsgRedrawRows, 0, 0);
    }
  }
  PostToMain(kMsgReloadPanel, 0, 0);
}

// Negative rows quietly give kUnknown, while rows past the tables also raise a message in a mode 0
// key. Being static, it reaches the panel through Instance().
std::string CChordDlg::HarmonicFunction(int keyRow, int root, int type) {
  if (!ValidKey(keyRow) || root < 0 || type < 0) return kUnknown;
  const KeySignature& key = KeySignatureTable[keyRow];
  if (type >= kChordSuffixCount || root >= 12) {
    if (key.mode == 0) {
      if (CChordDlg* p = Instance()) {
        p->ErrorMsg(0);
      } else {
        GneMessageBox("CChordDlg::ErrorMsg");
      }
    }
    return kUnknown;
  }
  // Adding 12 keeps the degree from going negative: tonic 7 and root 2 give (2 - 7 + 12) % 12 = 7,
  // which in mode 0 with type 0 is the dominant.
  const int degree = (root - key.tonic + 12) % 12;
  for (const FunctionEntry& e : HarmonicFunctionTable) {
    if (e.mode == key.mode && e.degree == degree &&
        std::find(e.types.begin(), e.types.end(), type) != e.types.end()) {
      return e.function;
    }
  }
  return kUnknown;
}

std::string CChordDlg::NextFunction(const std::string& function) {
  if (function == kTonic) return kSubdominant;
  if (function == kSubdominant) return kDominant;
  if (function == kDominant) return kTonic;
  return kUnknown;
}

// Returns five lines; without an owner all are empty, and for a first chord the third stays empty.
std::vector<std::string> CChordDlg::AdviceLines() const {
  std::vector<std::string> lines(5);
  if (!panelOwner_) return lines;
  const ChordPanelFields& f = panelOwner_->ChordFields();
  const int previousKey = ValidKey(f.previousKey) ? f.previousKey : 0;
  const std::string keyName = KeySignatureTable[previousKey].name;
  if (f.previousType == -1) {
    lines[0] = "先頭のコードです。";
    lines[1] = "[" + keyName + "]のキーでは通常、先頭に[" + keyName + "]のコードを設定します。";
  } else {
    const std::string p = CCantrelCommon::FormatChordName(previousKey, f.previousRoot, f.previousType);
    const std::string fn = HarmonicFunction(previousKey, f.previousRoot, f.previousType);
    const std::string next = NextFunction(fn);
    lines[0] = "1つ前に設定されているコードは、" + p + "です。" + p + "は、[" + keyName +
               "]のキーでは、[" + fn + "]の役割を持ちます。";
    lines[1] = "[" + fn + "]に続くコードには、[" + next + "]の役割を持つコードが適切です。";
    std::string suggest = "ここでは、";
    // The previous chord is judged in its own key, but the suggestions follow the mode of the
    // current key, which may differ.
    const int mode = ValidKey(f.keyRow) ? KeySignatureTable[f.keyRow].mode : 0;
    for (const FunctionChords& fc : FunctionChordTable[mode == 1 ? 1 : 0]) {
      if (next != fc.function) continue;
      for (const char* chord : fc.chords) suggest += std::string("[") + chord + "]、";
    }
    lines[2] = suggest + "などを選択することが考えられます。";
  }
  const std::string current =
      f.root < 0 || f.type < 0 ? std::string() : CCantrelCommon::FormatChordName(f.keyRow, f.root, f.type);
  lines[3] = "現在は[" + current + "]が選択されています。";
  lines[4] = "[" + current + "]のコードは、[" + HarmonicFunction(f.keyRow, f.root, f.type) +
             "]の役割をもちます。";
  return lines;
}

void CChordDlg::ShowAdvice() {
  if (!panelOwner_ || panelOwner_->AdviceShown() != 1) return;
  std::string text;
  const std::vector<std::string> lines = AdviceLines();
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  ShowAdviceText(adviceBox, plat::ToQString(text));
}

void CChordDlg::ErrorMsg(int code) {
  ShowMessage(code == 1 ? "その位置には指定できません。" : "CChordDlg::ErrorMsg");
}

void CChordDlg::WindowProc(uint32_t message, uintptr_t, intptr_t) {
  switch (message) {
    case kMsgAdvice: ShowAdvice(); break;
    case kMsgRefresh: RefreshForKey(); break;
    default: break;
  }
}

void CChordDlg::CopyPictures() { CChordTablePicture::BlitAll(); }
