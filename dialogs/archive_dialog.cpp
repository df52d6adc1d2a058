/*
 * Lets the user narrow down and pick a song file of the archive folder while a worker thread does
 * the reading. CSearchDlg gathers one search condition into its public fields; RunSearch copies
 * them into a request and StartScan hands that to the worker. The worker's callbacks store a count
 * or an outcome and post a message; WindowProc and FinishScan turn these into a caption and list
 * rows on the dialog's thread. A generation number ties a message to its scan, so a replaced
 * scan's messages are dropped. The setters must be called before OnInitDialog, which reads what
 * they set and starts the first listing.
 */
#include "dialogs/archive_dialog.h"

#include "dialogs/dialog_text.h"
#include "dialogs/song_detail_dialogs.h"
#include "draw/button_picture.h"
#include "draw/keyboard_picture.h"
#include "draw/offscreen_control.h"
#include "platform/qt/app_message.h"
#include "platform/qt/number_box.h"
#include "platform/qt/qt_text.h"
#include "song/song_data.h"
#include "util/gne.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Set in OnInitDialog and cleared by the destructor if it still points at that object. The picture
// callbacks go through Instance() instead of capturing this, so a press that reaches them after
// the dialog has gone finds null and does nothing.
CArchiveDlg* g_archiveDlg = nullptr;
CSearchDlg* g_searchDlg = nullptr;

const char* const kCaption = "アーカイブ";
const char* const kNoCondition = "絞り込みなし";

// The name fills the type list and, for searches without a typed keyword, also becomes the
// condition text of the archive dialog.
struct SearchTypeRow {
  const char* name;
  const char* hint;
};
// The row number is the search type itself: OnOK compares it with the archive constants, RunSearch
// passes it to the worker, and ShowTypeControls picks controls by it. Reordering the rows would
// therefore change what a choice searches for.
const SearchTypeRow kSearchTypes[5] = {
    {"タイトル・作曲者検索", "キーワードを入力してください。複合検索はできません。"},
    {"国別検索", "国を選択してください。"},
    {"フレーズ検索", "フレーズの開始小節と終了小節を指定してください。"},
    {"歌詞検索", "キーワードを入力してください。複合検索はできません。"},
    {"使用音検索", "音符を選択してください。"},
};

// The format must take the string first and the integer second: "%s %d" with the caption and 12
// gives "アーカイブ 12". A longer result is cut at 511 bytes and still terminated.
std::string Format(const char* format, const std::string& a, int n) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, a.c_str(), n);
  return buffer;
}

}  // namespace

// ------------------------------------------------------------------------------------ CSearchDlg

CSearchDlg::CSearchDlg(QWidget* parent) : CModalDialog(kTemplateId, parent) {
  setWindowTitle(plat::ToQString("検索"));
  typeList = MakeControl<QComboBox>(1141);
  keywordEdit = MakeControl<QLineEdit>(1088);
  countryList = MakeControl<QComboBox>(1096);
  // The hint of the phrase search names its two bar boxes.
  firstSpin = MakeNumberBox(1135, "開始小節");
  lastSpin = MakeNumberBox(1027, "終了小節");
  similaritySpin = MakeNumberBox(1029, "類似度");
  similarityLabel = MakeControl<QLabel>(1149);
  hint = MakeControl<QLabel>(1144);
  keyboardHost = MakeControl<COffScreenControl>(1041);
  buttonHost = MakeControl<COffScreenControl>(1065);
}

CSearchDlg::~CSearchDlg() {
  // The dialog's keyboard is the last one added to the shared picture.
  if (keyboardNumber_ >= 0 && keyboard_ && CKeyboardPicture::Count() == keyboardNumber_ + 1) {
    CKeyboardPicture::RemoveKeyboard(keyboardNumber_);
  }
  // A private keyboard exists only when no shared picture was set, so the removal above is skipped
  // for it and this frees it instead.
  ownKeyboard_.reset();
  button_.reset();
  if (g_searchDlg == this) g_searchDlg = nullptr;
}

CSearchDlg* CSearchDlg::Instance() { return g_searchDlg; }

bool CSearchDlg::OnInitDialog() {
  g_searchDlg = this;
  const int scale = Owner() ? Owner()->DisplayScale() : 100;
  typeList->setGeometry(10, 10, 200, 22);
  hint->setGeometry(10, 40, HintWidth(), 22);
  keywordEdit->setGeometry(10, 70, 290, 22);
  countryList->setGeometry(10, 70, 200, 22);
  firstSpin->setGeometry(10, 70, 60, 22);
  lastSpin->setGeometry(80, 70, 60, 22);
  similarityLabel->setGeometry(150, 70, 50, 22);
  similaritySpin->setGeometry(205, 70, 60, 22);
  for (int t = 0; t < 5; ++t) typeList->addItem(plat::ToQString(kSearchTypes[t].name));
  typeList->setCurrentIndex(type >= 0 && type < 5 ? type : 0);
  // The phrase is some of the current song's bars: the boxes take those.
  const int bars = std::max(1, songBars_);
  firstSpin->setRange(1, bars);
  lastSpin->setRange(1, bars);
  // Bars are counted from 0 in the fields and from 1 in the boxes, so the defaults 0 and 1 show as
  // 1 and 2. The ranges have to be set first, because a spin box clamps a value to the range it
  // has at that moment: in a song of one bar the 2 becomes 1.
  firstSpin->setValue(firstBar + 1);
  lastSpin->setValue(lastBar + 1);
  similaritySpin->setRange(0, 100);
  // Rounded, not cut, because a fraction times 100 can land just below the whole number: 0.29
  // gives 28.999..., which must show as 29.
  similaritySpin->setValue(static_cast<int>(std::lround(threshold * 100)));
  similarityLabel->setText(plat::ToQString("類似度"));
  for (const CountryRow& row : CountryTable) {
    // The code travels as the item's data, so OnOK reads it back without knowing the row. If no
    // row has the stored country, the first item stays chosen.
    countryList->addItem(plat::ToQString(row.name), row.code);
    if (row.code == country) countryList->setCurrentIndex(countryList->count() - 1);
  }
  UseDialogColours(similarityLabel);
  UseDialogColours(hint);

  const int y = scale == 100 ? 140 : scale < 176 ? 160 : 190;
  button_ = std::make_unique<CButtonPicture3>(
      [](int) {
        if (CSearchDlg* d = Instance()) d->OnOK();
      },
      [](int) {}, buttonHost, plat::Rect{110, y, 198, y + 30}, "　入 力", 168, 167, 0);
  CButtonPicture3::DrawAll();

  const int range[2] = {48, 84};
  const plat::Rect keys{10, 70, 300, 120};
  auto press = [](int note) {
    if (CSearchDlg* d = Instance()) d->OnKey(note);
  };
  // In a shared picture the new keyboard gets the next number, so Count() is read before adding:
  // with 2 keyboards there, the new one is number 2. A failed add puts the number back to -1,
  // which turns off the key presses, the blitting and the reading of notes.
  if (keyboard_) {
    keyboardNumber_ = CKeyboardPicture::Count();
    if (!keyboard_->AddKeyboard(keyboardHost, keys, range, press)) keyboardNumber_ = -1;
  } else {
    ownKeyboard_ = std::make_unique<CKeyboardPicture>(keyboardHost, keys, range, press);
    keyboardNumber_ = 0;
  }
  // A hint wider than the 300 pixels laid out for it widens the dialog, so that it is read whole.
  resize(std::max(310, hint->geometry().right() + 1 + 10), y + 40);
  connect(typeList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int index) { ShowTypeControls(index); });
  // The signal was connected after the starting index was set, and it fires only on a change, so
  // the controls of the starting type are shown by a direct call.
  ShowTypeControls(typeList->currentIndex());
  return true;
}

// Measures all the hints, not just the current one, so the dialog keeps its width when the type
// changes. The label is polished first so that its final font is the one measured. At the least
// width of 300 the hint ends at x 310 and the dialog becomes 320 wide; a widest hint needing 340
// makes it 360.
int CSearchDlg::HintWidth() {
  hint->ensurePolished();
  const QFontMetrics metrics(hint->font());
  int widest = 0;
  for (const SearchTypeRow& row : kSearchTypes) {
    widest = std::max(widest, metrics.horizontalAdvance(plat::ToQString(row.hint)));
  }
  const QMargins margins = hint->contentsMargins();
  const int needed = widest + margins.left() + margins.right() + 2 * hint->margin();
  return std::max(300, needed);
}

// The press is kept in the keyboard picture, not here; OnOK reads it back from there.
void CSearchDlg::OnKey(int note) {
  if (keyboardNumber_ >= 0) CKeyboardPicture::AddPressedKey(note, keyboardNumber_);
}

void CSearchDlg::ErrorMsg() { GneMessageBox("CSearchDlg::ErrorMsg"); }

// The controls of the different types lie over each other at y 70, so only those of type t may be
// visible. An index outside 0 to 4, such as the -1 of an empty list, brings a message and leaves
// the controls and the type as they were.
void CSearchDlg::ShowTypeControls(int t) {
  if (t < 0 || t >= 5) {
    ErrorMsg();
    return;
  }
  type = t;
  keywordEdit->setVisible(t == 0 || t == 3);
  countryList->setVisible(t == 1);
  for (QWidget* w : {static_cast<QWidget*>(firstSpin), static_cast<QWidget*>(lastSpin),
                     static_cast<QWidget*>(similaritySpin),
                     static_cast<QWidget*>(similarityLabel)}) {
    w->setVisible(t == 2);
  }
  keyboardHost->setVisible(t == 4);
  hint->setText(plat::ToQString(kSearchTypes[t].hint));
}

// The keyword, the unfinished typing in the number boxes and the order of the bars can each
// refuse, which leaves the dialog open. The type and the keyword may have been overwritten by
// then, so the fields hold a full answer only after Accepted.
void CSearchDlg::OnOK() {
  if (ClosePending()) return;
  type = typeList->currentIndex();
  std::string text;
  // A keyword the search cannot hold (a character CP932 lacks, more than its field keeps before
  // its end) is said, and stays in its box to be mended.
  const bool typed = type == archive::kTitle || type == archive::kLyric;
  if (typed &&
      !dialog_text::TakeText(this, keywordEdit->text(), "検索語", archive::kKeywordSize - 1, &text)) {
    return;
  }
  keyword = text;
  // Typing still pending in the boxes has to be taken before value() is read below, or the old
  // numbers would be used.
  if (!plat::NumberBox::TakeAllTyping(this)) return;
  const int first = firstSpin->value() - 1;
  const int last = lastSpin->value() - 1;
  // A reversed range is refused and the dialog stays (the boxes take none past the song's bars,
  // which would compare as nothing alike).
  if (type == archive::kPhrase && last < first) {
    ++beepCount;
    QApplication::beep();
    return;
  }
  firstBar = first;
  lastBar = last;
  // These types have no typed keyword. The type's name takes its place, and RunSearch shows it as
  // the condition text.
  if (type == archive::kCountry || type == archive::kPhrase || type == archive::kNotes) {
    keyword = plat::FromQString(typeList->currentText());
  }
  threshold = similaritySpin->value() / 100.0;
  const QVariant code = countryList->currentData();
  country = code.isValid() ? code.toInt() : 0;
  notes.clear();
  if (keyboardNumber_ >= 0) {
    // Notes are gathered from the lowest up, so when more keys are pressed than the limit allows,
    // the highest ones are left out.
    for (int n = 0; n < 128 && static_cast<int>(notes.size()) < archive::kMaxPressedNotes; ++n) {
      if (CKeyboardPicture::IsKeyPressed(n, keyboardNumber_)) notes.push_back(n);
    }
  }
  done(QDialog::Accepted);
}

void CSearchDlg::CopyPictures() {
  CButtonPicture3::BlitAll();
  if (keyboardNumber_ >= 0) CKeyboardPicture::Blit(keyboardNumber_);
}

// ----------------------------------------------------------------------------------- CArchiveDlg

CArchiveDlg::CArchiveDlg(QWidget* parent) : CModalDialog(kTemplateId, parent) {
  setWindowTitle(plat::ToQString(kCaption));
  personalGroup = new QGroupBox(plat::ToQString("無料　ﾊﾟｰｿﾅﾙﾗｲﾌﾞﾗﾘ"), this);
  webGroup = new QGroupBox(plat::ToQString("有料　WEBﾗｲﾌﾞﾗﾘ（試聴は無料）"), this);
  personalList = MakeControl<QListWidget>(1062);
  webList = MakeControl<QListWidget>(1063);
  filterList = MakeControl<QComboBox>(1152);
  genreList = MakeControl<QComboBox>(1151);
  conditionLabel = MakeControl<QLabel>(1156);
  personalCount = MakeControl<QLabel>(1153);
  webCount = MakeControl<QLabel>(1154);
  for (int i = 0; i < 6; ++i) hosts[i] = MakeControl<COffScreenControl>(1065 + i);
}

CArchiveDlg::~CArchiveDlg() {
  StopWorkers();
  buttons_.reset();
  if (g_archiveDlg == this) g_archiveDlg = nullptr;
}

CArchiveDlg* CArchiveDlg::Instance() { return g_archiveDlg; }

void CArchiveDlg::SetFolders(const std::filesystem::path& base,
                             const std::filesystem::path& userData) {
  folder_ = archive::ArchiveFolder(base);
  userData_ = userData;
}

// Runs both when the dialog closes and in the destructor, so the web half's Close must bear a
// second call, and the web half, which is not owned here, must live until the dialog is destroyed.
void CArchiveDlg::StopWorkers() {
  worker_.Stop();
  if (web_) web_->Close();
}

bool CArchiveDlg::OnInitDialog() {
  g_archiveDlg = this;
  setWindowTitle(plat::ToQString(kCaption));
  std::error_code ec;
  // With the error code a folder that cannot be made throws nothing, and the dialog still opens.
  if (!folder_.empty()) std::filesystem::create_directories(folder_, ec);

  const int s = Owner() ? Owner()->DisplayScale() : 100;
  const bool at100 = s == 100;
  int x0 = at100 ? 0 : 20;
  if (s > 125 && s <= 150) x0 = 110;
  if (s > 150 && s <= 175) x0 = 160;
  if (s > 175) x0 = 240;
  const int y0 = at100 ? 400 : s <= 125 ? 500 : s <= 150 ? 600 : s <= 175 ? 720 : 820;
  const int y1 = at100 ? 443 : s <= 125 ? 563 : s <= 150 ? 663 : s <= 175 ? 783 : 883;
  struct Place {
    int left100, leftOther, top;
    const char* caption;
  };
  // The index is at once the place in hosts, the number given to the button picture and the code
  // that OnButton receives, so the order here must match its switch.
  const Place places[6] = {
      {205, 235, y0, "   読 込"},
      {510, x0 + 550, y1, "   取 消"},
      {15, 25, y0, "   検 索"},
      {110, 130, y0, at100 ? "リセット" : "   ﾘｾｯﾄ"},
      {320, x0 + 340, y0, " 試聴頁"},
      {415, x0 + 455, y0, "   検 索"},
  };
  auto rect = [&](int i) {
    const int left = at100 ? places[i].left100 : places[i].leftOther;
    return plat::Rect{left, places[i].top, left + 88, places[i].top + 30};
  };
  buttons_ = std::make_unique<CButtonPicture2>(
      [](int code) {
        if (CArchiveDlg* d = Instance()) d->OnButton(code);
      },
      [](int) {}, hosts[0], rect(0), places[0].caption, 168, 167, 0);
  for (int i = 1; i < 6; ++i) buttons_->AddButton(hosts[i], rect(i), places[i].caption, 168, 167, i);
  for (int i = 0; i < 6; ++i) hosts[i]->SetId(i);

  // The two halves side by side above the buttons.
  const int half = (at100 ? 300 : x0 + 310);
  const int listBottom = y0 - 10;
  personalGroup->setGeometry(5, 2, half - 5, listBottom + 5);
  webGroup->setGeometry(half + 5, 2, half - 5, listBottom + 5);
  filterList->setGeometry(15, 22, 180, 22);
  personalCount->setGeometry(200, 22, half - 205, 22);
  conditionLabel->setGeometry(15, 48, half - 25, 20);
  personalList->setGeometry(15, 70, half - 25, listBottom - 75);
  genreList->setGeometry(half + 15, 22, 180, 22);
  webCount->setGeometry(half + 200, 22, half - 205, 22);
  webList->setGeometry(half + 15, 70, half - 25, listBottom - 75);
  UseDialogColours(conditionLabel);
  UseDialogColours(personalCount);
  UseDialogColours(webCount);
  // The width must hold both halves and the cancel button. At scale 100 half is 300 and the button
  // ends at 598, so the larger of 610 and 608 wins and the dialog is 610 by 483. At 150 half is
  // 420, giving 850 by 703.
  resize(std::max(2 * half + 10, rect(1).right + 10), y1 + 40);

  for (const archive::PopularityRow& row : archive::kPopularityFilter) {
    filterList->addItem(plat::ToQString(row.name));
  }
  const int stored = config_ ? config_->archiveFilter : 0;
  filterList->setCurrentIndex(stored >= 0 && stored < 4 ? stored : 0);
  // Connected only after the stored row is set, so restoring the filter starts no scan of its own.
  // A later choice is written to the settings first, because ResetList and StartScan read the
  // filter from there.
  connect(filterList, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int row) {
    if (row < 0) return;
    if (config_) config_->archiveFilter = static_cast<int8_t>(row);
    ResetList();
  });
  connect(personalList, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });

  // The drawing and the web half come before ListAll, since starting a scan already disables
  // buttons and needs all the controls in place.
  CButtonPicture2::DrawAll();
  if (web_) web_->Prepare(this);
  ShowCondition("");
  ListAll();
  return true;
}

void CArchiveDlg::CopyPictures() { CButtonPicture2::BlitAll(); }

// Buttons 0 to 3 are load, cancel, search and reset; the web buttons 4 and 5 keep their state
// while a scan runs.
void CArchiveDlg::EnablePersonal(bool enable) {
  for (int i = 0; i < 4; ++i) CButtonPicture2::EnableButton(i, enable);
  personalList->setEnabled(enable);
  CButtonPicture2::BlitRange(0, 3);
}

void CArchiveDlg::OnButton(int code) {
  if (ClosePending()) return;
  switch (code) {
    case 0: OnOK(); break;
    case 1: OnCancel(); break;
    case 2: RunSearch(); break;
    case 3: ResetList(); break;
    case 4: if (web_) web_->OpenPreviewPage(); break;
    case 5: if (web_) web_->RunWebSearch(); break;
    default: break;
  }
}

std::string CArchiveDlg::ErrorText(int code) {
  switch (code) {
    case 1: return "曲が選択されていません。";
    case 2: return "アーカイブに登録されている曲数が最大に達しています。";
    case 3: return "検索語が指定されていませんでした。";
    case 4: return "インターネット接続中は操作できません。";
    case 5: return "検索結果の曲数が多すぎます。";
    default: return "ArchiveDlg ErrorMsg";
  }
}

void CArchiveDlg::ErrorMsg(int code) { ShowMessage(ErrorText(code)); }

// The row of the list is used directly as an index into entries_. It counts only with no scan
// running and with the item really selected, since a list can have a current row that is not
// selected. A refusal also forgets an earlier choice.
void CArchiveDlg::OnOK() {
  if (web_ && web_->FirstFetchRunning()) {
    ErrorMsg(4);
    return;
  }
  const int row = personalList->currentRow();
  if (scanning_ || row < 0 || row >= static_cast<int>(entries_.size()) ||
      !personalList->currentItem() || !personalList->currentItem()->isSelected()) {
    chosenFile_.clear();
    ErrorMsg(1);
    return;
  }
  chosenFile_ = entries_[static_cast<size_t>(row)].file;
  chosenTransposition_ = entries_[static_cast<size_t>(row)].item;
  done(QDialog::Accepted);
}

void CArchiveDlg::OnCancel() {
  if (web_ && web_->FirstFetchRunning()) {
    ErrorMsg(4);
    return;
  }
  chosenFile_.clear();
  done(QDialog::Rejected);
}

void CArchiveDlg::done(int result) {
  // No scan outlives the dialog, however it closes.
  StopWorkers();
  // A count or end message posted before the worker stopped may still arrive; WindowProc ignores
  // it once this is false.
  scanning_ = false;
  CModalDialog::done(result);
}

// Rows and entries are emptied together because OnOK relies on row i of the list being
// entries_[i].
void CArchiveDlg::ClearList() {
  personalList->clear();
  entries_.clear();
}

void CArchiveDlg::ResetList() {
  ClearList();
  ShowCondition("");
  ListAll();
}

void CArchiveDlg::ListAll() {
  archive::Request request;
  request.type = archive::kListAll;
  StartScan(std::move(request), "");
}

// The search dialog is made anew for each search, so it starts from its default fields and not
// from the last search. An empty title keyword means no condition and lists everything, while an
// empty lyric keyword is refused with message 3 and leaves the present list alone.
void CArchiveDlg::RunSearch() {
  CSearchDlg search(this);
  search.SetOwner(Owner());
  search.SetKeyboardPicture(keyboard_);
  search.SetSongBars(song_ ? song_->bar_count : 257);
  const int result = searchRunner_ ? searchRunner_(search) : search.exec();
  if (result != QDialog::Accepted) return;

  archive::Request request;
  request.type = search.type;
  request.keyword = search.keyword;
  if (search.type == archive::kTitle && search.keyword.empty()) {
    ResetList();
    return;
  }
  if (search.type == archive::kLyric && search.keyword.empty()) {
    ErrorMsg(3);
    return;
  }
  request.country = search.country;
  request.firstBar = search.firstBar;
  request.lastBar = search.lastBar;
  request.threshold = search.threshold;
  request.notes = search.notes;
  if (search.type == archive::kPhrase && song_) {
    // The worker compares with its own copy of the open song.
    auto copy = std::make_shared<CSongData>();
    // Writing the song to a file image and reading it back gives the worker an object of its own,
    // so the open song is not read from two threads.
    const std::vector<uint8_t> image = song_->SerializeToVector();
    copy->ReadFileBytes(image.data(), image.size(), nullptr, nullptr, nullptr, nullptr);
    request.current = std::move(copy);
  }
  StartScan(std::move(request), search.keyword);
}

// The old worker is stopped before the list, the generation and the shared count are reset, so
// none of its callbacks can write into the new scan's state. The personal half stays disabled
// until FinishScan.
void CArchiveDlg::StartScan(archive::Request request, const std::string& condition) {
  worker_.Stop();
  ClearList();
  request.filterRow = config_ ? config_->archiveFilter : 0;
  condition_ = condition;
  scanning_ = true;
  const unsigned generation = ++generation_;
  scanCount_.store(0);
  countPosted_.store(false);
  EnablePersonal(false);
  // The worker never outlives the dialog (it is joined first), so it may post to it.
  worker_.Start(
      folder_, std::move(request),
      [this, generation](int count) {
        // The count is stored each time, but a message is posted only if none is waiting. Counts
        // 5, 6 and 7 arriving before the dialog gets round to its messages cost one message, which
        // shows 7.
        scanCount_.store(count);
        if (!countPosted_.exchange(true)) plat::PostAppMessage(this, kMsgScanCount, generation);
      },
      [this, generation](archive::Outcome outcome) {
        {
          // The outcome is put in place before the end message is posted, so the handler finds it
          // there. The lock is released first, as FinishScan takes the same one.
          std::lock_guard<std::mutex> lock(outcomeMutex_);
          outcome_ = std::make_unique<archive::Outcome>(std::move(outcome));
          outcomeGeneration_ = generation;
        }
        plat::PostAppMessage(this, kMsgScanDone, generation);
      });
}

void CArchiveDlg::WindowProc(uint32_t message, uintptr_t wparam, intptr_t) {
  if (wparam != generation_ || !scanning_) return;
  if (message == kMsgScanCount) {
    // The flag is cleared before the count is read. The other way round, a count stored between
    // the two steps would post nothing and not be shown.
    countPosted_.store(false);
    setWindowTitle(plat::ToQString(Format("%s %d", kCaption, scanCount_.load())));
  } else if (message == kMsgScanDone) {
    FinishScan();
  }
}

void CArchiveDlg::FinishScan() {
  std::unique_ptr<archive::Outcome> outcome;
  {
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    // An outcome left by another scan is not shown, even if the message itself passed the test in
    // WindowProc.
    if (outcomeGeneration_ != generation_) return;
    outcome = std::move(outcome_);
  }
  worker_.Stop();  // the thread has ended its work: join it
  scanning_ = false;
  if (!outcome) return;
  entries_ = std::move(outcome->entries);
  denominator_ = outcome->denominator;
  // Repainting is held back while the rows go in, so a long list is drawn once and not row by row.
  personalList->setUpdatesEnabled(false);
  for (const archive::Entry& e : entries_) personalList->addItem(plat::ToQString(e.text));
  personalList->setUpdatesEnabled(true);
  setWindowTitle(plat::ToQString(kCaption));
  // A negative error means there was none; the others are codes of ErrorText. The rows found are
  // listed before the message comes.
  if (outcome->error >= 0) ErrorMsg(outcome->error);
  // Files that could not be read give one message for the whole scan.
  if (outcome->unreadable > 0 && !outcome->firstComplaint.empty()) {
    ShowMessage(outcome->firstComplaint);
  }
  ShowPersonalCount();
  ShowCondition(condition_);
  EnablePersonal(true);
}

// Joins the filter's name and the condition: an empty condition gives the name, then " / " and
// 絞り込みなし.
void CArchiveDlg::ShowCondition(const std::string& condition) {
  const int row = config_ ? config_->archiveFilter : 0;
  const std::string text = " " + std::string(archive::FilterRow(row).name) + " / " +
                           (condition.empty() ? std::string(kNoCondition) : condition);
  conditionLabel->setText(plat::ToQString(text));
}

void CArchiveDlg::ShowPersonalCount() {
  char text[64];
  std::snprintf(text, sizeof text, " %d / %d", static_cast<int>(entries_.size()), denominator_);
  personalCount->setText(plat::ToQString(text));
  const int row = config_ ? config_->archiveFilter : 0;
  // The advice to loosen the filter is given only when the list is empty and row 1, 2 or 3 is set;
  // row 0 leaves nothing to loosen.
  if (entries_.empty() && row > 0 && row < 4) {
    ShowMessage("「" + std::string(archive::FilterRow(row).name) +
                "」の条件を「全て表示」等の条件に緩めて再度検索してください。");
  }
}
