// The ABC import of large tune files (the file road takes up to 16 MiB): one tune whose body
// alternates long lines of chord names and long lines without any (decorations, grace notes,
// empty bar lines), every line ending in a comment. Nothing in the body moves the tune on, so
// the import reads every line to the end. Cases: file size in MiB, line length in KiB. The import
// is to stay linear in the text's size, well under a second per MiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "bench/rich_song.h"
#include "song/abc_notation.h"
#include "song/song_data.h"

namespace {

void AppendLine(std::string* text, const char* piece, size_t line_bytes) {
  static const char kComment[] = " % a remark that the import drops";
  const size_t start = text->size();
  while (text->size() - start + std::strlen(piece) + sizeof kComment < line_bytes) *text += piece;
  *text += kComment;
  *text += '\n';
}

const std::string& LongLineTune(size_t bytes, size_t line_bytes) {
  static std::map<std::pair<size_t, size_t>, std::string> made;
  std::string& text = made[{bytes, line_bytes}];
  if (!text.empty()) return text;
  text = "X:1\nT:Long lines\nC:Bench\nM:4/4\nL:1/8\nQ:1/4=120\nK:G\nGABc dedB|\n";
  bool chords = true;
  while (text.size() + 64 < bytes) {
    AppendLine(&text, chords ? "\"A\"\"Em7\" \"D/F#\"\"Bb\" " : "!p! {ga} || [|] ",
               std::min(line_bytes, bytes - text.size()));
    chords = !chords;
  }
  return text;
}

void BM_ImportLongLineTune(benchmark::State& state) {
  bench_songs::QuietBoxes();
  const std::string& text = LongLineTune(static_cast<size_t>(state.range(0)) << 20,
                                         static_cast<size_t>(state.range(1)) << 10);
  auto song = std::make_unique<CSongData>();
  for (auto _ : state) {
    if (CAbcNotation::Import(song.get(), text.data(), text.size()) != 1 || song->bar_count != 1) {
      state.SkipWithError("the tune was not imported as one bar");
      break;
    }
    benchmark::DoNotOptimize(song->chords[0].first[0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ImportLongLineTune)
    ->ArgNames({"MiB", "lineKiB"})
    ->Args({1, 256})
    ->Args({16, 256})
    ->Args({16, 16384})
    ->Unit(benchmark::kMillisecond);

}  // namespace
