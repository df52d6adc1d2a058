/*
 * Renders MIDI files to sound through a replaceable media library and brings the result to AIFF,
 * WAV or MPEG-4. A full route starts the library, opens the MIDI as a movie, converts it, disposes
 * of the movie and stops the library. WAV made from a MIDI file goes by way of an AIFF, while
 * ExportMovieToWave lets the library write the WAVE itself; MPEG-4 takes such a WAVE and runs
 * ffmpeg on it. CQuickTimeExport holds the library for its lifetime, whereas MidiFileToAiff and
 * MidiFileToMpeg4 start and stop it per call.
 */
#include "export/media_export.h"

#include <atomic>
#include <cstdio>
#include <system_error>

#include "export/aiff_data.h"
#include "export/mp3_encoder.h"
#include "platform/core/audio_render.h"
#include "platform/core/encoding.h"
#include "platform/core/message_sink.h"
#include "platform/core/process.h"
#include "platform/core/temp_files.h"

namespace media {
namespace {

// The built-in synthesizer as the media library.
class SynthLibrary : public MediaLibrary {
 public:
  bool Start() override { return plat::CanRenderMidi(); }
  void Stop() override {}
  bool OpenMovie(const std::filesystem::path& midi, Movie* movie) override {
    // Cleared first, so that after a failed open ConvertMovieToFile refuses the movie.
    movie->open = false;
    FILE* f = std::fopen(midi.c_str(), "rb");
    if (f == nullptr) return false;
    char head[4] = {};
    const size_t n = std::fread(head, 1, 4, f);
    std::fclose(f);
    // The buffer has no terminating zero, hence the explicit length. Only these four bytes are
    // checked; the rest of the file is first read when it is rendered.
    if (n != 4 || std::string(head, 4) != "MThd") return false;
    // The movie is just the path, so the MIDI file must stay in place until the conversion is
    // done.
    movie->file = midi;
    movie->open = true;
    return true;
  }
  bool ConvertMovieToFile(const Movie& movie, const std::filesystem::path& out,
                          MovieFileType type, std::string* error) override {
    if (!movie.open) {
      if (error) *error = "no movie";
      return false;
    }
    plat::RenderOptions options;
    // The synthesizer's player ends once the last notes have died away: no silence is added.
    options.tail_ms = 0;
    // The AIFF is ours and read back at once; a WAVE is the user's file.
    options.durable = type == MovieFileType::kWave;
    options.type = type == MovieFileType::kAiff ? plat::AudioFileType::kAiff
                                                : plat::AudioFileType::kWav;
    return plat::RenderMidiFile(movie.file, out, options, error);
  }
  void DisposeMovie(Movie* movie) override { *movie = Movie{}; }
};

SynthLibrary g_synth_library;
// Null stands for the built-in synthesizer.
std::atomic<MediaLibrary*> g_library{nullptr};

}  // namespace

MediaLibrary& Library() {
  MediaLibrary* installed = g_library.load();
  return installed ? *installed : g_synth_library;
}

// The pointer is not owned: the library must outlive its use here, and null brings the synthesizer
// back. Swap only between exports, because MidiToWav opens and disposes through one reference
// while ConvertToAiff looks the library up again.
void InstallLibrary(MediaLibrary* library) { g_library.store(library); }

}  // namespace media

namespace {

// "エラー発生 %s" with the MIDI file's path.
void ShowFailure(const std::filesystem::path& midi) {
  plat::ShowBox(plat::BoxKind::Message,
                std::string("エラー発生 ") + plat::Utf8ToCp932(midi.string()));
}

}  // namespace

const char kNoSoundFontText[] =
    "General MIDIのサウンドフォントが見つかりませんでした。WAVやMP3に書き出すには、Debianの"
    "パッケージ fluid-soundfont-gm をインストールしてください。";

// Asking also starts the library, so a call is paired with CloseQuickTime, as the constructor and
// destructor of CQuickTimeExport do.
bool IsQuickTimeAvailable() { return media::Library().Start(); }

void CloseQuickTime() { media::Library().Stop(); }

CQuickTimeExport::CQuickTimeExport() {
  // The answer is kept for MidiToWav, which then fails with its own message in addition to the one
  // shown here.
  available_ = IsQuickTimeAvailable();
  if (!available_)
    plat::ShowBox(plat::BoxKind::Message, kNoSoundFontText);
}

CQuickTimeExport::~CQuickTimeExport() { CloseQuickTime(); }

bool CQuickTimeExport::ConvertToAiff(const media::Movie& movie,
                                     const std::filesystem::path& aiff) {
  std::string error;
  return media::Library().ConvertMovieToFile(movie, aiff, media::MovieFileType::kAiff, &error);
}

int CQuickTimeExport::ExportWave(const media::Movie& movie, const std::filesystem::path& wav) {
  // Success is 0 and failure -1, unlike MidiToWav, where 1 is success.
  return ExportMovieToWave(movie, wav);
}

int CQuickTimeExport::MidiToWav(const std::filesystem::path& midi,
                                const std::filesystem::path& wav) {
  media::MediaLibrary& library = media::Library();
  media::Movie movie;
  if (!available_ || !library.OpenMovie(midi, &movie)) {
    ShowFailure(midi);
    return 0;
  }
  // The AIFF is only a stepping stone between the renderer and ConvertAiffToWav, so it gets a
  // temporary name and is removed below whatever happened.
  const std::filesystem::path aiff = plat::NewTempFileName("export", ".aiff");
  const bool rendered = ConvertToAiff(movie, aiff);
  library.DisposeMovie(&movie);
  bool written = false;
  // Only a failed render is reported here; ConvertAiffToWav shows its own messages.
  if (!rendered)
    ShowFailure(midi);
  else
    written = ConvertAiffToWav(aiff, wav);
  std::error_code ec;
  // The error code overload keeps a file that was never written, or cannot be deleted, from
  // throwing; the result depends on the WAV alone.
  std::filesystem::remove(aiff, ec);
  return written ? 1 : 0;
}

bool ConvertMidiToWav(const std::filesystem::path& midi, const std::filesystem::path& wav) {
  CQuickTimeExport exporter;
  return exporter.MidiToWav(midi, wav) == 1;
}

std::filesystem::path AiffPathFor(const std::filesystem::path& wav) {
  std::filesystem::path aiff = wav;
  // "song.wav" gives "song.aiff" in the same folder. MidiFileToAiff and AiffFileToWav both derive
  // the name this way, which is how the second step finds the first one's output.
  aiff.replace_extension(".aiff");
  return aiff;
}

int MidiFileToAiff(const std::filesystem::path& midi, const std::filesystem::path& wav,
                   std::string* aiff_name) {
  media::MediaLibrary& library = media::Library();
  media::Movie movie;
  if (!library.Start() || !library.OpenMovie(midi, &movie)) {
    plat::ShowBox(plat::BoxKind::Message, "エラー発生");
    library.Stop();
    return 0;
  }
  const std::filesystem::path aiff = AiffPathFor(wav);
  std::error_code ec;
  // Without this, a failed render could leave an older AIFF that AiffFileToWav would turn into the
  // WAV.
  std::filesystem::remove(aiff, ec);
  // Set before rendering, so the name is filled in even when the conversion fails, but not when
  // the MIDI cannot be opened. It has no folder.
  if (aiff_name) *aiff_name = plat::Utf8ToCp932(aiff.filename().string());
  std::string error;
  const bool ok =
      library.ConvertMovieToFile(movie, aiff, media::MovieFileType::kAiff, &error);
  library.DisposeMovie(&movie);
  library.Stop();
  if (!ok) plat::ShowBox(plat::BoxKind::Message, "エラー発生");
  return ok ? 1 : 0;
}

int AiffFileToWav(const std::filesystem::path& wav) {
  ConvertAiffToWav(AiffPathFor(wav), wav);
  return 1;
}

int MidiFileToWav(const std::filesystem::path& midi, const std::filesystem::path& wav,
                  std::string* aiff_name) {
  // The second step runs only on a fresh AIFF, which stays beside the WAV afterwards. The result
  // is 1 either way; failures show only as message boxes.
  if (MidiFileToAiff(midi, wav, aiff_name)) AiffFileToWav(wav);
  return 1;
}

int ExportMovieToWave(const media::Movie& movie, const std::filesystem::path& wav) {
  std::string error;
  return media::Library().ConvertMovieToFile(movie, wav, media::MovieFileType::kWave, &error)
             ? 0
             : -1;
}

namespace {

// The movie's sound through the library's WAVE writer and ffmpeg into an MPEG-4 file of the
// given muxer, with the given major brand when one is named. True when the file is in place.
bool ConvertMovieToMpeg4(const media::Movie& movie, const std::filesystem::path& out,
                         const char* muxer, const char* brand) {
  // Looked up before anything is rendered, so a missing ffmpeg costs no work and leaves no
  // temporary file.
  const std::filesystem::path ffmpeg = plat::FindProgram("ffmpeg");
  if (ffmpeg.empty()) return false;
  const std::filesystem::path wav = plat::NewTempFileName("export", ".wav");
  bool written = false;
  // Absolute paths: a name that begins with '-' or a word and a colon is still a file to ffmpeg.
  std::error_code source_error, target_error;
  const std::filesystem::path source = std::filesystem::absolute(wav, source_error);
  const std::filesystem::path target = std::filesystem::absolute(out, target_error);
  // ExportMovieToWave reports success as 0, hence the comparison.
  if (ExportMovieToWave(movie, wav) == 0 && !source_error && !target_error) {
    // -nostdin keeps ffmpeg from reading the console, and -f fixes the container whatever
    // extension the target has. The target itself is handed to EncodeIntoFile separately.
    std::vector<std::string> args = {"-nostdin", "-hide_banner", "-loglevel", "error",
                                     "-i", source.string(), "-vn", "-c:a", "aac",
                                     "-b:a", "192k", "-f", muxer};
    // A null brand leaves the choice to the muxer.
    if (brand) args.insert(args.end(), {"-brand", brand});
    written = EncodeIntoFile(ffmpeg, std::move(args), target, kEncoderTimeLimitMs) ==
              plat::ProgramEnd::kSucceeded;
  }
  std::error_code ec;
  // Reached after success and failure alike, so the intermediate WAV does not pile up.
  std::filesystem::remove(wav, ec);
  return written;
}

// ffmpeg's iPod muxer brands an audio-only file "M4A ".
bool ConvertMovieToM4a(const media::Movie& movie, const std::filesystem::path& out) {
  return ConvertMovieToMpeg4(movie, out, "ipod", nullptr);
}

bool ConvertMovieToM4vp(const media::Movie& movie, const std::filesystem::path& out) {
  // Same muxer and audio settings as the M4A route; only the brand differs.
  return ConvertMovieToMpeg4(movie, out, "ipod", "M4VP");
}

bool ConvertMovieToMpg4(const media::Movie& movie, const std::filesystem::path& out) {
  return ConvertMovieToMpeg4(movie, out, "mp4", nullptr);
}

// Opens the MIDI file as a movie and hands it to the converter. 1/0, without messages.
int MidiFileToMpeg4(const std::filesystem::path& midi, const std::filesystem::path& out,
                    bool (*convert)(const media::Movie&, const std::filesystem::path&)) {
  // Checked here too, before the library is started and the MIDI opened; ConvertMovieToMpeg4 looks
  // the program up again for its path.
  if (plat::FindProgram("ffmpeg").empty()) return 0;
  media::MediaLibrary& library = media::Library();
  bool written = false;
  media::Movie movie;
  // The movie is disposed of only if it was opened, but Stop below runs even when Start returned
  // false.
  if (library.Start() && library.OpenMovie(midi, &movie)) {
    written = convert(movie, out);
    library.DisposeMovie(&movie);
  }
  library.Stop();
  return written ? 1 : 0;
}

}  // namespace

int MidiFileToM4a(const std::filesystem::path& midi, const std::filesystem::path& out) {
  return MidiFileToMpeg4(midi, out, ConvertMovieToM4a);
}

int MidiFileToM4vp(const std::filesystem::path& midi, const std::filesystem::path& out) {
  return MidiFileToMpeg4(midi, out, ConvertMovieToM4vp);
}

int MidiFileToMpg4(const std::filesystem::path& midi, const std::filesystem::path& out) {
  return MidiFileToMpeg4(midi, out, ConvertMovieToMpg4);
}
