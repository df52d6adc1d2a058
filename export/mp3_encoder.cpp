/*
 * Locates an encoder program, lets it write under a temporary name and tells the user what went
 * wrong. EncodeMp3 checks for the encoder, then for the WAV file, before it starts anything, so
 * each missing piece gets its own message and result. EncodeIntoFile shows no box and leaves
 * reporting to its caller.
 */
#include "export/mp3_encoder.h"

#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "platform/core/temp_files.h"
#include "platform/core/process.h"
#include "util/gne.h"

namespace fs = std::filesystem;

fs::path FindMp3Encoder(const std::string& encoder_setting) {
  if (encoder_setting.empty()) return plat::FindProgram("lame");
  fs::path named = plat::Cp932ToUtf8(encoder_setting);
  // A name without a folder, such as "lame", is searched for; one with a folder must itself be a
  // readable, executable regular file.
  if (!named.has_parent_path()) return plat::FindProgram(named.string());
  std::error_code ec;
  if (!fs::is_regular_file(named, ec) || ::access(named.c_str(), R_OK | X_OK) != 0) return {};
  return named;
}

plat::ProgramEnd EncodeIntoFile(const fs::path& program, std::vector<std::string> args,
                                const fs::path& out, int time_limit_ms) {
  const fs::path partial = plat::TemporaryNameFor(out);
  args.push_back(partial.string());
  plat::ProgramEnd end = plat::RunProgramWithLimit(program, args, time_limit_ms);
  // The size is tested first, so an empty result is never committed over an existing `out`.
  if (end == plat::ProgramEnd::kSucceeded &&
      (plat::FileSize(partial) <= 0 || !plat::CommitTemporary(partial, out)))
    end = plat::ProgramEnd::kFailed;
  if (end != plat::ProgramEnd::kSucceeded) {
    std::error_code ec;
    // The error_code overload keeps a partial file that was never created from throwing.
    fs::remove(partial, ec);
  }
  return end;
}

Mp3Result EncodeMp3(const fs::path& wav, const fs::path& mp3,
                        const std::string& encoder_setting, int time_limit_ms) {
  const fs::path encoder = FindMp3Encoder(encoder_setting);
  if (encoder.empty()) {
    GneErrorBox("エンコーダが見つかりませんでした。");
    return Mp3Result::kNoEncoder;
  }
  if (FILE* f = std::fopen(wav.c_str(), "rb")) {
    std::fclose(f);
  } else {
    GneErrorBox("WAVファイルが見つかりませんでした。");
    return Mp3Result::kNoWav;
  }
  const plat::ProgramEnd end = EncodeIntoFile(encoder, {wav.string()}, mp3, time_limit_ms);
  if (end != plat::ProgramEnd::kSucceeded) {
    GneErrorBox(end == plat::ProgramEnd::kTimedOut
                    ? "エンコーダが時間内に終わらなかったため、停止しました。"
                    : "MP3ファイルを作成できませんでした。");
    return Mp3Result::kFailed;
  }
  return Mp3Result::kWritten;
}
