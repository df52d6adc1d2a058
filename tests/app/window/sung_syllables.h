// The melody's syllables as the song, its file and the melody box hold them. A syllable stands
// only on a slot that starts a note (a pitch or a rap note): a rest, a hold or an unused third
// part carries none, and the box shows the notes' syllables and nothing else.
#pragma once

#include "app/melody_box.h"
#include "song/song_data.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace window_test {

// The slots that start no note and still carry a syllable, as "cell.slot".
inline std::vector<std::string> UnsungSyllables(const CSongData& song) {
  std::vector<std::string> out;
  for (int c = 0; c < kSongMaxCells; ++c) {
    for (int s = 0; s < 3; ++s) {
      if (!CSongData::TakesLyric(song.cells[c].slot[s]) && song.cells[c].lyric[s][0] != 0) {
        out.push_back(std::to_string(c) + "." + std::to_string(s));
      }
    }
  }
  return out;
}
// The same in a song file's bytes of a song without extra texts: what the fields of slots
// without a note hold past the packed texts' ends (zeros) is a syllable the file carries. A cell
// is three slots, then three lyrics.
inline std::vector<std::string> UnsungSyllables(const std::vector<uint8_t>& file) {
  std::vector<std::string> out;
  if (file.size() != kSongImageSize) return {"no song file"};
  for (int c = 0; c < kSongMaxCells; ++c) {
    const size_t at = kImageCellsOffset + static_cast<size_t>(c) * sizeof(NoteCell);
    for (int s = 0; s < 3; ++s) {
      int32_t v = 0;
      std::memcpy(&v, &file[at + 4 * s], 4);
      bool any = false;
      for (int i = 0; i < 8; ++i) any = any || file[at + 12 + 8 * s + i] != 0;
      if (!CSongData::TakesLyric(v) && any) out.push_back(std::to_string(c) + "." + std::to_string(s));
    }
  }
  return out;
}

// What the melody box shows for each eighth of bar 1 in the lyric mode.
inline std::vector<std::string> BoxTexts() {
  std::vector<std::string> out;
  for (int e = 0; e < 8; ++e) out.push_back(CMelodyBoxPicture::CellText(0, 0, e));
  return out;
}
// The syllables of the slots of each eighth of bar 1 that start a note.
inline std::vector<std::string> SungTexts(const CSongData& song) {
  std::vector<std::string> out;
  for (int e = 0; e < 8; ++e) {
    const NoteCell& cell = song.cells[e];
    std::string sung;
    for (int s = 0; s < 3; ++s) {
      if (CSongData::TakesLyric(cell.slot[s])) sung += std::string(cell.lyric[s], strnlen(cell.lyric[s], 8));
    }
    out.push_back(sung);
  }
  return out;
}

}  // namespace window_test
