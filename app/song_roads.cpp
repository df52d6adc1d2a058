// The one step every road that changes the song goes through: the undo image of the song as it
// was, a road that fails or is refused undone whole, and the name the road leaves the song.
#include "app/main_dialog.h"

#include "app/main_globals.h"
#include "app/main_lists.h"
#include "dialogs/melody_panel.h"
#include "song/song_data.h"
#include "style/style_table.h"
#include "util/music_names.h"

#include <QComboBox>
#include <QSpinBox>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// The song information's fields, as byte ranges of its block: the texts, the style, the tempo,
// the instruments, the flags and what lies between them.
constexpr size_t kInfoFieldBounds[] = {
    SongInfoBlock::kComposer,      SongInfoBlock::kAltComposer,    SongInfoBlock::kLyricist,
    SongInfoBlock::kAltLyricist,   128,                            SongInfoBlock::kStyleCategory,
    SongInfoBlock::kStyleSlot,     SongInfoBlock::kTempo,          SongInfoBlock::kMelodyProgram,
    208,                           SongInfoBlock::kSoloProgram,    SongInfoBlock::kAccompProgram,
    SongInfoBlock::kAccomp2Program, SongInfoBlock::kFlags1,        SongInfoBlock::kListItem,
    SongInfoBlock::kModeFlags,     228,                            SongInfoBlock::kFlags2,
    SongInfoBlock::kShortText,     SongInfoBlock::kPopularity,     240,
    SongInfoBlock::kTitle,         SongInfoBlock::kAltTitle,       kSongInfoSize};
constexpr size_t kInfoFields = std::size(kInfoFieldBounds) - 1;
// The lyrics area holds the lyric text, then the alias and the keyword texts of the song
// information dialog.
constexpr size_t kLyricAreaBounds[] = {0, 1536, 1792, kLyricsAreaSize};
constexpr size_t kLyricAreaTexts = std::size(kLyricAreaBounds) - 1;
// After them: the key, the style record, the extra texts.
constexpr size_t kKeyValue = kInfoFields + kLyricAreaTexts;
constexpr size_t kStyleValue = kKeyValue + 1;
constexpr size_t kFirstExtraText = kStyleValue + 1;

}  // namespace

CBrevantDlg::SongNameState CBrevantDlg::SongName() const {
  SongNameState name;
  name.field.assign(config.songPath, strnlen(config.songPath, sizeof config.songPath));
  name.beside = songPathBesideBlock_;
  name.held = songFileHeld_;
  return name;
}

void CBrevantDlg::PutSongName(const SongNameState& name) {
  std::memset(config.songPath, 0, sizeof config.songPath);
  std::memcpy(config.songPath, name.field.data(),
              std::min(name.field.size(), sizeof config.songPath - 1));
  songPathBesideBlock_ = name.beside;
  songFileHeld_ = name.held;
  ShowSongTitle(SongPath());
}

std::vector<std::string> CBrevantDlg::SongValues() const {
  std::vector<std::string> values;
  if (!song) return values;
  const char* info = reinterpret_cast<const char*>(song->info.bytes);
  for (size_t i = 0; i < kInfoFields; ++i) {
    values.emplace_back(info + kInfoFieldBounds[i], kInfoFieldBounds[i + 1] - kInfoFieldBounds[i]);
  }
  for (size_t i = 0; i < kLyricAreaTexts; ++i) {
    values.emplace_back(song->lyrics_area + kLyricAreaBounds[i],
                        kLyricAreaBounds[i + 1] - kLyricAreaBounds[i]);
  }
  values.push_back(std::to_string(song->key_index));
  const std::vector<uint8_t> style = SerialiseStyleRecord(song->style);
  values.emplace_back(style.begin(), style.end());
  for (int i = 0; i < kExtraTextCount; ++i) values.push_back(song->ExtraText(i));
  return values;
}

void CBrevantDlg::PutSongValue(size_t index, const std::string& value) {
  if (!song) return;
  if (index < kInfoFields) {
    const size_t size = kInfoFieldBounds[index + 1] - kInfoFieldBounds[index];
    std::memcpy(song->info.bytes + kInfoFieldBounds[index], value.data(), std::min(size, value.size()));
  } else if (index < kKeyValue) {
    const size_t i = index - kInfoFields;
    const size_t size = kLyricAreaBounds[i + 1] - kLyricAreaBounds[i];
    std::memcpy(song->lyrics_area + kLyricAreaBounds[i], value.data(), std::min(size, value.size()));
  } else if (index == kKeyValue) {
    // The key the user chose, kept over a song given back: an untouched song given back
    // becomes that key's, as it would have on the key's choice.
    song->ChooseKey(std::clamp(std::atoi(value.c_str()), 0, kKeySignatureCount - 1));
  } else if (index == kStyleValue) {
    DeserialiseStyleRecord(reinterpret_cast<const uint8_t*>(value.data()), value.size(),
                           &song->style);
  } else if (index - kFirstExtraText < static_cast<size_t>(kExtraTextCount)) {
    // A text the song never had stays without one.
    const int i = static_cast<int>(index - kFirstExtraText);
    if (song->ExtraText(i) != value) song->SetExtraText(i, value);
  }
}

void CBrevantDlg::PutSongValues(const std::vector<std::string>& values) {
  const std::vector<std::string> now = SongValues();
  for (size_t i = 0; i < values.size() && i < now.size(); ++i) {
    if (now[i] != values[i]) PutSongValue(i, values[i]);
  }
}

void CBrevantDlg::UserSetsValues(const std::function<void()>& step) {
  const std::vector<std::string> before = SongValues();
  step();
  if (!song || !undoSide_) return;
  // What the step changed is the user's, even a value set back to what the road had set.
  const std::vector<std::string> after = SongValues();
  std::vector<bool>& marks = undoSide_->setByUser;
  for (size_t i = 0; i < after.size() && i < before.size() && i < marks.size(); ++i) {
    if (after[i] != before[i]) marks[i] = true;
  }
}

void CBrevantDlg::SongSavedAs(const std::filesystem::path& path) {
  HoldSongFile(path);
  if (undoSide_) undoSide_->name = SongName();
}

void CBrevantDlg::MelodyPanelFollowsSong() {
  if (!song || !g_melodyPanel || !g_melodyPanel->isVisible()) return;
  MelodyPanelFields& m = melodyFields;
  const MelodyPanelFields shown = m;
  int bar = m.cursorBar, eighth = m.cursorEighth;
  KeepPlaceInSong(&bar, &eighth);
  const int half = LoadMelodyFields(bar, eighth, m.secondSixteenth);
  if (m.position == shown.position && m.pitch == shown.pitch && m.typeRow == shown.typeRow &&
      m.nameRow == shown.nameRow && m.lengthRow == shown.lengthRow && m.lyric == shown.lyric) {
    // It shows that cell already: what the user chose in it and has not entered yet stays.
    m = shown;
    return;
  }
  cursorHalf = half;
  g_melodyPanel->ShowCursorNote();
}

void CBrevantDlg::ShowSongStyle() {
  if (!song || !categoryList || !styleList) return;
  const int category = song->info.GetInt(SongInfoBlock::kStyleCategory);
  const int slot = song->info.GetInt(SongInfoBlock::kStyleSlot);
  const QVariant listed = styleList->currentData();
  if (categoryList->currentIndex() != category || !listed.isValid() || listed.toInt() != slot) {
    main_lists::FillCategoryCombo(categoryList, category);
    FillStyleList();
    main_lists::SelectStyleInCombo(category, styleList, slot);
    ShowStyleOrigin(styleList->currentData().toInt());
    // The song's own style is the one composing takes, as when the song was opened.
    if (song->style.pattern_db[0] != 0) ApplyStyle(song->style);
  }
}

bool CBrevantDlg::ChangeSong(const std::function<bool()>& change, SongNaming naming,
                             const std::filesystem::path& source, bool keepUndo) {
  if (!song) return false;
  if (songChangeDepth_ > 0) return change();

  const std::vector<uint8_t> before = song->SerializeToVector();
  const std::vector<std::string> valuesBefore = SongValues();
  std::vector<uint8_t> undo = song->UndoImage();
  const SongNameState name = SongName();
  const int key = song->key_index;
  const int tempo = tempoSpin ? tempoSpin->value() : 0;
  bool done = false;
  {
    ++songChangeDepth_;
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{songChangeDepth_};
    done = change();
  }
  if (!song) return false;
  // Whichever way the road lengthened, tied, joined or silenced notes, a note it covered or made
  // a rest goes with its syllable: no hold or rest keeps one (the undo image keeps both). The
  // melody box, which the road may have filled before, shows the cells without them.
  if (done && song->ClearRestLyrics()) RefreshMelodyBox(1);
  // The extra texts lie outside the song's image: a road that changed only them changed it too.
  const bool changed = song->SerializeToVector() != before || SongValues() != valuesBefore;

  if (!done) {
    // Whatever the road did before it stopped is taken back: the song as it was, with the
    // values its image does not hold, the undo image it had, and its name.
    if (changed) {
      song->RestoreUndoImage(before);
      song->Undo();
      PutSongValues(valuesBefore);
      FollowSongBack(key);
    }
    song->RestoreUndoImage(std::move(undo));
    if (!(SongName() == name)) PutSongName(name);
    return false;
  }

  const bool newImage = changed && !keepUndo;
  if (newImage) {
    song->RestoreUndoImage(before);
    // The name it had, its values and a tempo the road set (a tune brought in) go back with the
    // song; nothing is the user's yet.
    undoSide_ = UndoSide{name, tempo, valuesBefore, std::vector<bool>(valuesBefore.size(), false),
                         false};
  } else {
    // A road that changed nothing, or a later step of a run, keeps the image there was (a road
    // inside it may have taken one of its own).
    song->RestoreUndoImage(std::move(undo));
  }
  switch (naming) {
    case SongNaming::kKept:
      break;
    case SongNaming::kSource:
      NameImportedSong(source);
      break;
    case SongNaming::kNone:
      PutSongName({});
      break;
    case SongNaming::kHeld:
      HoldSongFile(source);
      break;
  }
  if (changed) MelodyPanelFollowsSong();
  return true;
}
