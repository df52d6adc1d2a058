// The main window's song files: a new song, opening and saving song files, importing MIDI files,
// and a 3/4 song written out as a new 4/4 song.
#include "app/main_dialog.h"

#include "app/config_data.h"
#include "app/main_globals.h"
#include "app/main_lists.h"
#include "dialogs/melody_panel.h"
#include "draw/main_dialog_helper.h"
#include "platform/core/message_sink.h"
#include "music/midi_out_device.h"
#include "music/xf_data.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "platform/qt/keyboard_hook.h"
#include "song/archive_scan.h"
#include "song/midi_import.h"
#include "song/song_data.h"
#include "util/gne.h"
#include "util/gne_files.h"
#include "util/settings_file.h"

#include <QComboBox>
#include <QSpinBox>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSongFilter = "cantrel files|*.mwd|";

}  // namespace

void CBrevantDlg::SetSongPath(const std::filesystem::path& path) {
  // A path longer than the field, or one with characters the field's encoding cannot hold, is
  // not stored cut or altered (it would name another file, where a later save would go): the
  // field is left empty and the whole path is kept beside the block.
  std::memset(config.songPath, 0, sizeof(config.songPath));
  songPathBesideBlock_.clear();
  std::string cp932;
  if (plat::TryUtf8ToCp932(path.string(), cp932) && cp932.size() < sizeof(config.songPath)) {
    std::memcpy(config.songPath, cp932.data(), cp932.size());
  } else {
    songPathBesideBlock_ = path;
  }
}

std::filesystem::path CBrevantDlg::SongPath() const {
  if (config.songPath[0] == '\0') return songPathBesideBlock_;
  return std::filesystem::path(
      plat::Cp932ToUtf8(std::string(config.songPath, strnlen(config.songPath, sizeof config.songPath))));
}

void CBrevantDlg::NewSong() {
  if (GneConfirmBox("曲をクリアしますか？") != plat::kIdOk) return;
  ChangeSong(
      [this] {
        // The melody panel goes until a note of the new song is clicked.
        melodyFields.visible = false;
        if (g_melodyPanel) g_melodyPanel->hide();
        ResetSong();
        ClearImportTool();
        SetScrollPosition();
        return true;
      },
      SongNaming::kNone);
}

void CBrevantDlg::OpenSongWithDialog() {
  const std::filesystem::path archive = archive::ArchiveFolder(userDataFolder);
  const std::filesystem::path proposed = SongPath();
  std::filesystem::path chosen;
  int picked;
  {
    const KeyboardHookPause pause(config.inputMode == 0);
    picked = GneOpenFileDialog("mwd", kSongFilter, &chosen, &proposed, nullptr, &archive);
  }
  if (picked != 1) return;
  // A file that does not load (its boxes say why) leaves the song with its own name: the next
  // save must not go over the file that failed.
  if (!ChangeSong([&] { return LoadSong(chosen, 0); }, SongNaming::kHeld, chosen)) return;
  CollectSongChords();
}

void CBrevantDlg::AppendSongWithDialog() {
  if (!song) return;
  std::filesystem::path chosen;
  int picked;
  {
    const KeyboardHookPause pause(config.inputMode == 0);
    picked = GneOpenFileDialog("mwd", kSongFilter, &chosen);
  }
  if (picked != 1) return;
  // The song reports a file it cannot join (another metre, too many bars) and stays as it was.
  ChangeSong([&] {
    song->AppendFile(chosen);
    ShowSongShape();
    return true;
  });
}

void CBrevantDlg::SaveSongAs() {
  const std::filesystem::path proposed = refusedSongName_.empty() ? SongPath() : refusedSongName_;
  std::filesystem::path chosen;
  int picked;
  {
    const KeyboardHookPause pause(config.inputMode == 0);
    picked = GneSaveFileDialog(&chosen, "mwd", kSongFilter, nullptr, &proposed);
  }
  if (picked != 1) return;
  // The program's own folder is read-only: the song goes to the shared documents instead.
  const std::string program = g_programFolder.string();
  if (!program.empty() && chosen.string().compare(0, program.size(), program) == 0) {
    std::filesystem::path folder;
    GneGetCommonDocumentsFolder(&folder, "Cantrel");
    chosen = folder / chosen.filename();
    GneMessageBox("プログラムフォルダには保存できません。" + plat::Utf8ToCp932(chosen.string()) +
                  "に保存します。");
  }
  if (!SaveSong(chosen)) {
    refusedSongName_ = chosen;
    return;
  }
  refusedSongName_.clear();
  SongSavedAs(chosen);
}

bool CBrevantDlg::SaveToSongFile() {
  const std::filesystem::path path = SongPath();
  if (path.empty()) {
    SaveSongAs();
    return true;  // the save dialog tells its own outcome
  }
  // The name an import gave the song, or one that a start found in the settings, may be a file
  // of the user's that this window never held: it is not replaced unasked.
  if (path != songFileHeld_ && GneFileExists(path) &&
      GneConfirmBox("このファイルは既にあります。上書きしますか？\n" +
                    plat::Utf8ToCp932(path.string())) != plat::kIdOk) {
    return false;
  }
  if (!SaveSong(path)) return false;
  SongSavedAs(path);
  return true;
}

void CBrevantDlg::HoldSongFile(const std::filesystem::path& path) {
  SetSongPath(path);
  songFileHeld_ = path;
  ShowSongTitle(path);
  KeepWorkingSong();
}

void CBrevantDlg::NameImportedSong(const std::filesystem::path& source) {
  std::filesystem::path named = source;
  named.replace_extension(".mwd");
  SetSongPath(named);
  // The song is no longer the one of a file the window held; the title names the file that
  // Ctrl+S will write, which asks before it replaces one that is there.
  songFileHeld_.clear();
  ShowSongTitle(named);
}

bool CBrevantDlg::KeepWorkingSong() {
  if (!song) return false;
  // The user was told at the start that this folder keeps nothing; the exit says it again.
  std::error_code error;
  if (!plat::CanMakeFilesIn(userDataFolder, &error)) return false;
  return WriteSongAndSettings();
}

bool CBrevantDlg::WriteSongAndSettings() {
  const std::filesystem::path data = CCantrelCommon::MakeDataFilePath(userDataFolder);
  // The working song first; a failed save is reported by the song itself.
  const bool saved = song && SaveSong(data);
  std::vector<uint8_t> bytes;
  if (saved && !plat::ReadWholeFile(data, bytes, nullptr, kSongImageSize)) bytes.clear();
  // Then the settings, naming the song's file only beside the bytes of the working song just
  // written. A name the window does not hold (an imported song's, not saved) is kept only
  // while no file of that name is there: a later start would take it for the song's own file.
  // A name that a start would not take as a path (control bytes in it) is not kept either.
  const std::filesystem::path named = SongPath();
  const bool held = !named.empty() && named == songFileHeld_;
  std::error_code error;
  const bool keepName = !bytes.empty() && IsUsableSongPath(named) &&
                        (held || !std::filesystem::exists(named, error));
  if (configControl_) {
    PrepareSettingsImage(keepName);
    StoreSongNameTie(configImage_, keepName ? bytes : std::vector<uint8_t>(), held);
    configControl_->Save();
  }
  return saved;
}

void CBrevantDlg::ImportWithDialog() {
  std::filesystem::path chosen;
  int picked;
  {
    const KeyboardHookPause pause(config.inputMode == 0);
    picked = GneOpenFileDialog("mid", "midi files|*.mid|abc files|*.abc|", &chosen);
  }
  if (picked != 1) return;
  std::string ext = chosen.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  // A file that gives no song leaves the song with its own name; one that does names the song.
  if (ext == ".abc") {
    ImportAbcFile(chosen);
  } else {
    ImportMidiFile(chosen);
  }
}

bool CBrevantDlg::ImportMidiFile(const std::filesystem::path& path) {
  // A file that gives no song keeps the working song as it was, its undo and name included; a
  // refusal the import has explained gets no second box.
  bool told = false;
  const bool imported = ChangeSong(
      [&] {
        if (!CKvImport::ImportFile(
                path, *song,
                [this](int32_t& channel, XfData& data) { ChooseMelodyChannel(channel, data); },
                &told)) {
          return false;
        }
        FollowImportedSong();
        return true;
      },
      SongNaming::kSource, path);
  if (!imported && !told) ErrorMsg(0);
  return imported;
}

void CBrevantDlg::FollowImportedSong() {
  UseTableStyle();
  ApplyStyleInstruments();
  // The file brings its own key: the chord panel's table and advice follow it.
  ChordPanelFollowsSongKey();
  ShowSongShape();
}

void CBrevantDlg::ShowSongShape(bool withTempo) {
  {
    const QSignalBlocker block(metreList);
    metreList->setCurrentIndex(CCantrelCommon::MetreIndex(song->beats_per_bar, song->metre_kind));
  }
  {
    const QSignalBlocker block(keyList);
    keyList->setCurrentIndex(std::clamp(static_cast<int>(song->key_index), 0, keyList->count() - 1));
  }
  {
    const QSignalBlocker block(barCountSpin);
    barCountSpin->setRange(1, kSongMaxBeats / SongBeatsPerBar());
    barCountSpin->setValue(song->bar_count);
  }
  ShowBeatsPerBar(SongBeatsPerBar());
  RedrawChordCells();
  RefreshMelodyBox(1);
  SetupScoreRows();
  RefreshScore(1);
  if (withTempo) {
    const QSignalBlocker block(tempoSpin);
    tempoSpin->setValue(song->info.GetInt(SongInfoBlock::kTempo));
  }
}

void CBrevantDlg::ConvertToFourFour() {
  // Only a song of three beats is laid out again in four.
  if (!song || song->beats_per_bar != 3) {
    ErrorMsg(0);
    return;
  }
  const int beats = std::min(song->bar_count * 3, kSongMaxBeats);
  const int bars = beats / 4;
  if (bars < 1) {
    ErrorMsg(0);
    return;
  }
  auto converted = std::make_unique<CSongData>();
  converted->Reset(bars, 4, song->key_index, 1);
  // The song's own information goes with its bars: its song information, style, lyric text and
  // extra texts.
  converted->info = song->info;
  converted->style = song->style;
  std::memcpy(converted->lyrics_area, song->lyrics_area, sizeof converted->lyrics_area);
  for (int i = 0; i < kExtraTextCount; ++i) {
    if (!song->ExtraText(i).empty()) converted->SetExtraText(i, song->ExtraText(i));
  }
  for (int b = 0; b < bars * 4; ++b) {
    converted->chords[b] = song->chords[b];
    converted->bass_first[b] = song->bass_first[b];
    converted->bass_second[b] = song->bass_second[b];
    converted->cells[2 * b] = song->cells[2 * b];
    converted->cells[2 * b + 1] = song->cells[2 * b + 1];
  }
  std::filesystem::path chosen;
  int picked;
  {
    const KeyboardHookPause pause(config.inputMode == 0);
    const std::filesystem::path* proposed =
        refusedConvertedName_.empty() ? nullptr : &refusedConvertedName_;
    picked = GneSaveFileDialog(&chosen, "mwd", "mwd files|*.mwd|", nullptr, proposed);
  }
  if (picked != 1) return;
  // A file that could not be written (its box says why) is proposed again next time.
  refusedConvertedName_ = converted->Save(&chosen) ? std::filesystem::path() : chosen;
}
