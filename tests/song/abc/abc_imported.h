// A tune imported into a fresh song, with the boxes the import raised.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "song/abc_notation.h"
#include "song/song_data.h"
#include "tests/support/test_support.h"

namespace abc_test {

struct Imported {
  std::unique_ptr<CSongData> song = std::make_unique<CSongData>();
  int result = -1;
  std::vector<std::string> boxes;
};

inline Imported Import(const std::string& text) {
  Imported r;
  r.song->Reset(4, 4, 0, 1);
  cantrel_test::Sink().Clear();
  r.result = CAbcNotation::Import(r.song.get(), text.data(), text.size());
  r.boxes = cantrel_test::Sink().Texts();
  return r;
}

}  // namespace abc_test
