/*
 * Runs the dialog that shows and edits a song's names, part instruments and rhythm division, and
 * opens the sub-dialogs for the rest. The creator calls SetSong before the dialog is shown,
 * because OnInitDialog lays out the controls and fills them from the song. Three name boxes serve
 * two languages, so ToggleLanguage stores them through StoreTexts before ShowTexts refills them.
 * Closing goes through OnOK, which stores the texts first and the lists only if no text was
 * refused. The alias and keyword lie inside the lyrics area, so the length of the lyrics decides
 * whether their boxes can be filled, typed in or stored.
 */
#include "dialogs/song_info_dialog.h"

#include "dialogs/dialog_text.h"
#include "dialogs/lyric_panel.h"
#include "dialogs/part_settings_dialogs.h"
#include "dialogs/song_detail_dialogs.h"
#include "draw/button_picture.h"
#include "draw/offscreen_control.h"
#include "platform/qt/qt_text.h"
#include "song/song_data.h"
#include "style/engine_services.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// Set by OnInitDialog and cleared by the destructor, so that the button callback, which captures
// nothing, can reach the open dialog.
CSongInfoDlg* g_songInfoDlg = nullptr;

constexpr int kGmPrograms = 128;
// Lies outside the 128 program rows, so InstrumentRow turns it into -1 and no row is selected;
// OnInitDialog hides a part's controls on this value.
constexpr int kPartOff = 256;
constexpr int kNoSolo = 128;
// Where the alias and keyword lie in the lyrics block, and their size.
constexpr size_t kAliasOffset = kLyricsAliasOffset;
constexpr size_t kKeywordOffset = kLyricsKeywordOffset;
constexpr size_t kTailTextSize = kLyricsTailTextSize;
// The names' limits in bytes: Japanese and English forms.
constexpr size_t kJapaneseName = 32;
constexpr size_t kEnglishName = 30;
constexpr size_t kLongText = 255;

struct LabelSet {
  int id;
  const char* first;     // the template's own text
  const char* japanese;
  const char* english;
};
const LabelSet kLabels[11] = {
    {1071, "曲名", "曲名", "Title"},
    {1072, "作曲者", "作曲者", "Composer"},
    {1073, "作詞者", "作詞者", "Lyric"},
    {1074, "歌", "歌の設定", "Vocal"},
    {1075, "楽器ソロ", "楽器ソロの設定", "Instrument"},
    {1076, "伴奏(主)", "伴奏(主)の設定", "Harmony"},
    {1077, "伴奏(副)", "伴奏(副)の設定", "Sub Harmony"},
    {1078, "（別名）", "別名", "Sub Title"},
    {1079, "キーワード", "キーワード", "Keyword"},
    {1080, "リズム", "基本リズム", "Basic Rhythm"},
    {1082, "原題", "原題", "Original Title"},
};

const char* const kDivisionModes[3] = {"相互切替", "3連系固定", "2分割固定"};

// The buttons: host id, caption, place (buttons 5-10 are placed beside their lists).
struct HubButton {
  int host;
  const char* caption;
  int left, right;
};
// The index of a row is the button number given to OnButton and also the index into hosts, so the
// rows cannot be reordered alone.
const HubButton kButtons[11] = {
    {1065, "  閉じる", 230, 318}, {1028, " 歌詞", 10, 63},   {1029, " 分類", 65, 118},
    {1030, " 音域", 120, 173},     {1031, " 拡張", 175, 228}, {1032, "   ...", 0, 0},
    {1033, "   ...", 0, 0},        {1034, "   ...", 0, 0},   {1035, "   ...", 0, 0},
    {1036, "   ...", 0, 0},        {1037, "   ...", 0, 0},
};
// The list each settings button stands beside, and the channel it opens.
const struct {
  // Row n must describe button n + 5: OnInitDialog searches by this field, but OnButton indexes
  // the table directly with code - 5, so code 8 reads row 3 and opens channel 9.
  int button;
  int list;
  int channel;
} kPartButtons[6] = {{5, 1088, 3}, {6, 1089, 7}, {7, 1091, 2}, {8, 1090, 9}, {9, 1086, 1}, {10, 1087, 15}};

// The row of a stored instrument number; none (-1) outside the list.
int InstrumentRow(int stored, int rows) { return stored >= 0 && stored < rows ? stored : -1; }

}  // namespace

CSongInfoDlg::CSongInfoDlg(QWidget* parent) : CModalDialog(kTemplateId, parent) {
  for (const LabelSet& l : kLabels) {
    // The control's object name is its id in decimal, which is how findChild and
    // objectName().toInt() get at the controls again in OnInitDialog and WriteLabels.
    auto* label = MakeControl<QLabel>(l.id);
    label->setText(plat::ToQString(l.first));
    UseDialogColours(label);
  }
  bassLabel = new QLabel(plat::ToQString("ベース"), this);
  UseDialogColours(bassLabel);
  title = MakeControl<QLineEdit>(1057);
  composer = MakeControl<QLineEdit>(1058);
  lyricist = MakeControl<QLineEdit>(1059);
  alias = MakeControl<QLineEdit>(1060);
  keyword = MakeControl<QLineEdit>(1061);
  original = MakeControl<QLineEdit>(1062);
  vocal = MakeControl<QComboBox>(1086);
  solo = MakeControl<QComboBox>(1087);
  harmony = MakeControl<QComboBox>(1088);
  subHarmony = MakeControl<QComboBox>(1089);
  division = MakeControl<QComboBox>(1090);
  bass = MakeControl<QComboBox>(1091);
  for (int i = 0; i < 11; ++i) hosts[i] = MakeControl<COffScreenControl>(kButtons[i].host);
}

// The button pictures are released while the host widgets still exist, since Qt deletes the
// children in the base class destructor. The instance pointer is cleared only if it still points
// here, so a newer dialog keeps its own.
CSongInfoDlg::~CSongInfoDlg() {
  buttons_.reset();
  if (g_songInfoDlg == this) g_songInfoDlg = nullptr;
}

CSongInfoDlg* CSongInfoDlg::Instance() { return g_songInfoDlg; }

// Exactly 100 has its own value; a scale between two steps takes the upper one, so 110 gives 470
// and 160 gives 700. OnInitDialog derives the whole layout from this value.
int CSongInfoDlg::ButtonRowTop(int scale) {
  if (scale == 100) return 390;
  if (scale <= 125) return 470;
  if (scale <= 150) return 550;
  if (scale <= 175) return 700;
  if (scale <= 200) return 800;
  return 410;
}

void CSongInfoDlg::SetSong(CSongData* song, CKeyboardPicture* keyboards) {
  song_ = song;
  keyboards_ = keyboards;
}

std::array<std::pair<QLineEdit*, size_t>, 2> CSongInfoDlg::TailBoxes() const {
  return {{{alias, kAliasOffset}, {keyword, kKeywordOffset}}};
}

// The text length and the field's offset decide: 1600 bytes of lyrics run over the alias (limit
// 1535) but leave the keyword (limit 1791). Without a song no field counts as covered.
bool CSongInfoDlg::LyricsLeave(size_t offset) const {
  return !song_ || lyrics_area::Leaves(lyrics_area::TextLength(song_->lyrics_area), offset);
}

bool CSongInfoDlg::OnInitDialog() {
  g_songInfoDlg = this;
  language_ = 0;
  const int scale = Owner() ? Owner()->DisplayScale() : 100;
  const int rowY = ButtonRowTop(scale);

  // Fields: six text lines, then the six lists, spread over the room above the buttons.
  const int pitch = (rowY - 20) / 12;
  // At scale 100 the pitch is (390 - 20) / 12 = 30, so the twelve lines start at 8 to 338 and the
  // last label, 22 high, ends above the buttons at 390.
  auto y = [pitch](int line) { return 8 + line * pitch; };
  const int labelIds[12] = {1071, 1072, 1073, 1082, 1078, 1079, 1074, 1075, 1076, 1077, 0, 1080};
  QWidget* fields[12] = {title, composer, lyricist, original, alias, keyword,
                         vocal, solo,     harmony,  subHarmony, bass, division};
  for (int line = 0; line < 12; ++line) {
    QWidget* label = labelIds[line] ? findChild<QLabel*>(QString::number(labelIds[line])) : bassLabel;
    label->setGeometry(10, y(line), 100, 22);
    if (line < 6) {
      fields[line]->setGeometry(112, y(line), 206, 22);
    } else {
      PlaceControls({{fields[line]->objectName().toInt(), 112, y(line), 258, y(line) + 300}});
    }
  }
  resize(328, rowY + 40);

  // The buttons: 0-4 in one row, each settings button right of its list.
  const bool narrowClose = scale != 100 && scale <= 120;
  auto press = [](int code) {
    if (CSongInfoDlg* d = Instance()) d->OnButton(code);
  };
  for (int i = 0; i < 11; ++i) {
    plat::Rect rect{kButtons[i].left, rowY, kButtons[i].right, rowY + 30};
    for (const auto& p : kPartButtons) {
      if (p.button != i) continue;
      // Read after the loop above has placed the lists; before that the geometry would put the
      // button in the wrong place.
      const QRect list = findChild<QWidget*>(QString::number(p.list))->geometry();
      const int right = list.x() + list.width();
      rect = plat::Rect{right + 5, list.y() - 2, right + 58, list.y() + 28};
    }
    const char* caption = i == 0 && narrowClose ? " 閉じる" : kButtons[i].caption;
    const int released = i == 0 ? 168 : 233;
    const int pressed = i == 0 ? 167 : 234;
    // Button 0 creates the shared picture object that the others are added to, so it has to come
    // first in the loop.
    if (i == 0) {
      buttons_ = std::make_unique<CButtonPicture2>(press, [](int) {}, hosts[i], rect, caption,
                                                   released, pressed, i);
    } else {
      buttons_->AddButton(hosts[i], rect, caption, released, pressed, i);
    }
    hosts[i]->SetId(i);
  }
  CButtonPicture2::DrawAll();

  ShowTexts();
  for (int program = 0; program < kGmPrograms; ++program) {
    const QString name = plat::ToQString(InstrumentNameTable[program]);
    for (QComboBox* list : {vocal, solo, harmony, subHarmony, bass}) list->addItem(name);
  }
  // This becomes row 128 of the solo list only, so a stored solo value of 128 selects it; the row
  // count passed for solo below is one larger for that reason.
  solo->addItem(plat::ToQString("なし"));
  for (int mode = 0; mode < 3; ++mode) division->addItem(plat::ToQString(kDivisionModes[mode]), mode);
  if (!song_) return true;

  const SongInfoBlock& info = song_->info;
  // QComboBox selects row 0 by itself when its first item is added, so a number outside the list
  // has to be set to -1 explicitly. OnOK relies on that -1 to keep the stored number.
  vocal->setCurrentIndex(InstrumentRow(info.GetInt(SongInfoBlock::kMelodyProgram), kGmPrograms));
  solo->setCurrentIndex(InstrumentRow(info.GetInt(SongInfoBlock::kSoloProgram), kGmPrograms + 1));
  harmony->setCurrentIndex(InstrumentRow(info.GetInt(SongInfoBlock::kAccompProgram), kGmPrograms));
  subHarmony->setCurrentIndex(InstrumentRow(info.GetInt(SongInfoBlock::kAccomp2Program), kGmPrograms));
  bass->setCurrentIndex(InstrumentRow(song_->style.instrument[2], kGmPrograms));
  // A part that is off shows neither its list nor its settings.
  auto hidePart = [this](int labelId, QWidget* list, int button) {
    if (labelId) findChild<QLabel*>(QString::number(labelId))->hide();
    if (list) list->hide();
    hosts[button]->hide();
  };
  if (info.GetInt(SongInfoBlock::kAccompProgram) == kPartOff) hidePart(1076, harmony, 5);
  if (info.GetInt(SongInfoBlock::kAccomp2Program) == kPartOff) hidePart(1077, subHarmony, 6);
  if (song_->style.instrument[2] == kPartOff) {
    bassLabel->hide();
    hidePart(0, bass, 7);
  }
  // This value removes only the settings button: the rhythm division beside it stays selectable.
  if (song_->style.instrument[9] == kPartOff) hidePart(0, nullptr, 8);
  // findData gives -1 for a mode that is not 0 to 2; the list then shows no choice and OnOK leaves
  // the song's mode alone.
  division->setCurrentIndex(division->findData(song_->GetDivisionMode()));
  const int seconds = song_->GetPlayingSeconds();
  char caption[40];
  std::snprintf(caption, sizeof caption, "曲情報 [%02d:%02d]", seconds / 60, seconds % 60);
  setWindowTitle(plat::ToQString(caption));
  return true;
}

void CSongInfoDlg::ShowTexts() {
  if (!song_) return;
  const SongInfoBlock& info = song_->info;
  auto field = [&info](size_t offset, size_t size) {
    return dialog_text::FromField(info.Field(offset), size);
  };
  if (language_ == 0) {
    title->setText(field(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize));
    lyricist->setText(field(SongInfoBlock::kLyricist, SongInfoBlock::kLyricistSize));
    composer->setText(field(SongInfoBlock::kComposer, SongInfoBlock::kComposerSize));
  } else {
    title->setText(field(SongInfoBlock::kAltTitle, SongInfoBlock::kAltTitleSize));
    lyricist->setText(field(SongInfoBlock::kAltLyricist, SongInfoBlock::kAltLyricistSize));
    composer->setText(field(SongInfoBlock::kAltComposer, SongInfoBlock::kAltComposerSize));
  }
  original->setText(plat::ToQString(song_->ExtraText(8)));
  // Each of the alias and keyword the song keeps is shown; a box whose field the lyrics run over
  // keeps what it holds (empty, or text typed there before).
  for (const auto& [box, offset] : TailBoxes()) {
    if (LyricsLeave(offset)) {
      box->setText(plat::ToQString(lyrics_area::TailText(song_->lyrics_area, offset)));
    }
  }
  EnableTailBoxes();
}

bool CSongInfoDlg::TailTextLost(const std::string& text, size_t offset) const {
  return !text.empty() && !LyricsLeave(offset);
}

void CSongInfoDlg::EnableTailBoxes() {
  for (const auto& [box, offset] : TailBoxes()) {
    std::string text;
    // Text that cannot be converted to CP932 counts as lost too, so its box stays enabled and the
    // user can correct it.
    const bool lost = !dialog_text::ToCp932(box->text(), &text) || TailTextLost(text, offset);
    box->setEnabled(LyricsLeave(offset) || lost);
  }
}

bool CSongInfoDlg::TailTextsFit(const std::string& aliasText, const std::string& keywordText) {
  const struct {
    const char* name;
    size_t offset;
    bool lost;
  } tails[2] = {{"別名", kAliasOffset, TailTextLost(aliasText, kAliasOffset)},
                {"キーワード", kKeywordOffset, TailTextLost(keywordText, kKeywordOffset)}};
  // "別名は保存できません。歌詞が1535バイトより長いと別名の場所を歌詞が使います。…"; both: "…歌詞
  // が1535バイトより長いと別名の場所を、1791バイトより長いとキーワードの場所を歌詞が使います。…"
  std::string what, where;
  for (const auto& t : tails) {
    if (!t.lost) continue;
    if (!what.empty()) {
      what += "と";
      where += "、";
    }
    what += t.name;
    where += std::to_string(lyrics_area::LongestBefore(t.offset)) + "バイトより長いと" + t.name +
             "の場所を";
  }
  if (what.empty()) return true;
  ShowMessage(what + "は保存できません。歌詞が" + where + "歌詞が使います。歌詞を短くするか、" +
              what + "を消してください。");
  return false;
}

// Reads and checks all six texts before the first write, so a refusal at any step leaves the song
// as it was. The order of reads matters: entries 0 to 2 are the names tested against the
// language's limit, and 3 to 5 are addressed by number below.
bool CSongInfoDlg::StoreTexts() {
  if (!song_) return true;
  // The names are checked against their language's limit below; the other texts keep 255 bytes,
  // and a longer one is said and stays in its box.
  constexpr size_t kNames = SIZE_MAX;
  struct Read {
    QLineEdit* edit;
    const char* field;
    size_t max;
    std::string text;
  } reads[6] = {{title, "曲名", kNames, {}},         {lyricist, "作詞者", kNames, {}},
                {composer, "作曲者", kNames, {}},    {original, "原題", kLongText, {}},
                {alias, "別名", kLongText, {}},      {keyword, "キーワード", kLongText, {}}};
  for (Read& r : reads) {
    if (!dialog_text::TakeText(this, r.edit->text(), r.field, r.max, &r.text)) return false;
  }
  // The limit counts bytes, so 32 bytes hold 16 two-byte characters; a name of 31 bytes passes in
  // Japanese and is refused in English.
  const size_t limit = language_ == 0 ? kJapaneseName : kEnglishName;
  for (int i = 0; i < 3; ++i) {
    if (reads[i].text.size() > limit) {
      ErrorMsg(1);
      return false;
    }
  }
  // The alias and keyword share their room with the lyrics: while the lyrics take it, what the
  // boxes hold is refused aloud, never dropped.
  if (!TailTextsFit(reads[4].text, reads[5].text)) return false;
  SongInfoBlock& info = song_->info;
  if (language_ == 0) {
    info.SetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize, reads[0].text);
    info.SetText(SongInfoBlock::kLyricist, SongInfoBlock::kLyricistSize, reads[1].text);
    info.SetText(SongInfoBlock::kComposer, SongInfoBlock::kComposerSize, reads[2].text);
  } else {
    info.SetText(SongInfoBlock::kAltTitle, SongInfoBlock::kAltTitleSize, reads[0].text);
    info.SetText(SongInfoBlock::kAltLyricist, SongInfoBlock::kAltLyricistSize, reads[1].text);
    info.SetText(SongInfoBlock::kAltComposer, SongInfoBlock::kAltComposerSize, reads[2].text);
  }
  song_->SetExtraText(8, reads[3].text);
  // A field the lyrics run over is theirs: it is left as it is (its box holds nothing then).
  const std::pair<const std::string*, size_t> tails[2] = {{&reads[4].text, kAliasOffset},
                                                          {&reads[5].text, kKeywordOffset}};
  for (const auto& [text, offset] : tails) {
    if (LyricsLeave(offset)) {
      dialog_text::StoreField(song_->lyrics_area + offset, kTailTextSize, *text);
    }
  }
  return true;
}

// Stores the texts, then the lists, and closes with done. A refused text returns before any list
// is written and the dialog stays open; without a song there is nothing to store and it just
// closes.
void CSongInfoDlg::OnOK() {
  if (!song_) {
    done(QDialog::Accepted);
    return;
  }
  if (!StoreTexts()) return;
  SongInfoBlock& info = song_->info;
  // A list without a choice keeps the instrument the song holds: a part that is off (its list
  // hidden) stays off, and one of the style's own sounds that no row names (an instrument group)
  // stays that sound.
  auto store = [](QComboBox* list, int32_t stored) {
    return list->currentIndex() >= 0 ? list->currentIndex() : stored;
  };
  info.SetInt(SongInfoBlock::kMelodyProgram, store(vocal, info.GetInt(SongInfoBlock::kMelodyProgram)));
  info.SetInt(SongInfoBlock::kSoloProgram, store(solo, info.GetInt(SongInfoBlock::kSoloProgram)));
  info.SetInt(SongInfoBlock::kAccompProgram, store(harmony, info.GetInt(SongInfoBlock::kAccompProgram)));
  info.SetInt(SongInfoBlock::kAccomp2Program, store(subHarmony, info.GetInt(SongInfoBlock::kAccomp2Program)));
  song_->style.instrument[2] = store(bass, song_->style.instrument[2]);
  if (division->currentIndex() >= 0) song_->SetDivisionMode(division->currentData().toInt());
  done(QDialog::Accepted);
}

// QDialog calls accept for Enter; sending it to OnOK makes Enter store the values too. OnOK ends
// with done rather than accept, which would lead back here.
void CSongInfoDlg::accept() { OnOK(); }

void CSongInfoDlg::WriteLabels(bool english) {
  for (const LabelSet& l : kLabels) {
    findChild<QLabel*>(QString::number(l.id))->setText(plat::ToQString(english ? l.english : l.japanese));
  }
  bassLabel->setText(plat::ToQString(english ? "Bass" : "ベース"));
}

// The boxes are stored first because the same three are about to show the other language; if a
// text is refused the language does not change. The names typed so far are thus in the song before
// the dialog is closed.
void CSongInfoDlg::ToggleLanguage() {
  if (!StoreTexts()) return;
  language_ = language_ == 0 ? 1 : 0;
  WriteLabels(language_ == 1);
  ShowTexts();
  update();
}

void CSongInfoDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    ToggleLanguage();
    return;
  }
  CModalDialog::mouseDoubleClickEvent(event);
}

void CSongInfoDlg::OnButton(int code) {
  // Without a song only the close button works, since the other cases hand the song to a
  // sub-dialog.
  if (!song_ && code != 0) return;
  switch (code) {
    case 0: OnOK(); break;
    case 1: {
      PostToMain(kMsgStopPlaying, 0, 0);
      {
        CLyricDlg dlg(this);
        dlg.SetOwner(Owner());
        dlg.SetSong(song_);
        dlg.exec();
      }
      // The lyrics may now be longer or shorter, so the alias and keyword boxes are enabled or
      // disabled anew; their text is not refilled, which keeps what the user has typed.
      EnableTailBoxes();
      break;
    }
    case 2: {
      CGroupDlg dlg(this);
      dlg.SetOwner(Owner());
      dlg.SetSong(song_);
      dlg.exec();
      break;
    }
    case 3: {
      CRangeDlg dlg(this);
      dlg.SetOwner(Owner());
      dlg.SetSong(keyboards_, song_);
      dlg.exec();
      break;
    }
    case 4: {
      CExtraInfoDlg dlg(this);
      dlg.SetOwner(Owner());
      dlg.SetSong(song_);
      dlg.exec();
      break;
    }
    case 5: case 6: case 7: case 8: {
      CHarmonyDlg dlg(this);
      dlg.SetOwner(Owner());
      dlg.SetPart(song_, kPartButtons[code - 5].channel);
      dlg.exec();
      break;
    }
    case 9: case 10: {
      CMdyDlg dlg(this);
      dlg.SetOwner(Owner());
      dlg.SetPart(song_, kPartButtons[code - 5].channel);
      dlg.exec();
      break;
    }
    default: break;
  }
}

void CSongInfoDlg::ErrorMsg(int code) {
  if (code != 1) return;
  ShowMessage("入力された文字列が長すぎます。");
  update();
}

void CSongInfoDlg::CopyPictures() { CButtonPicture2::BlitAll(); }
