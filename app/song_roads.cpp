// The one step every road that changes the song goes through: the undo image of the song as it
// was, a road that fails or is refused undone whole, and the name the road leaves the song.
#include "app/main_dialog.h"

#include "song/song_data.h"

#include <QSpinBox>

#include <cstring>
#include <utility>
#include <vector>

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

bool CBrevantDlg::ChangeSong(const std::function<bool()>& change, SongNaming naming,
                             const std::filesystem::path& source, bool keepUndo) {
  if (!song) return false;
  if (songChangeDepth_ > 0) return change();

  const std::vector<uint8_t> before = song->SerializeToVector();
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
  const bool changed = song->SerializeToVector() != before;

  if (!done) {
    // Whatever the road did before it stopped is taken back: the song as it was, the undo image
    // it had, and its name.
    if (changed) {
      song->RestoreUndoImage(before);
      song->Undo();
      FollowSongBack(key);
    }
    song->RestoreUndoImage(std::move(undo));
    if (!(SongName() == name)) PutSongName(name);
    return false;
  }

  if (changed && !keepUndo) {
    song->RestoreUndoImage(before);
    // The name it had, and a tempo the road set (a tune brought in), go back with the song.
    undoSide_ = UndoSide{name, tempo, tempoSpin ? tempoSpin->value() : 0};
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
  return true;
}
