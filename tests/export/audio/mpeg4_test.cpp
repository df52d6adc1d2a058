// The MPEG-4 conversions: the MIDI file rendered by the synthesizer and encoded by ffmpeg into
// AAC audio in an MPEG-4 file, checked with ffprobe; failures answer 0, say nothing and leave no
// file behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "export/media_export.h"
#include "export/wav_data.h"
#include "platform/core/audio_render.h"
#include "platform/core/folders.h"
#include "tests/export/audio/audio_fixture.h"
#include "tests/support/test_support.h"

namespace {

using audio_test::Names;
using audio_test::WriteMidi;
using cantrel_test::Sink;
using cantrel_test::TempDir;
namespace fs = std::filesystem;

using Conversion = std::function<int(const fs::path&, const fs::path&)>;

// ffprobe's reading of a file in its flat form: key -> value, quotes removed.
std::map<std::string, std::string> Probe(const fs::path& file) {
  std::string out;
  EXPECT_EQ(cantrel_test::RunTool({"ffprobe", "-v", "error", "-show_format", "-show_streams",
                                   "-of", "flat", file.string()},
                                  &out),
            0);
  std::map<std::string, std::string> fields;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    fields[line.substr(0, eq)] = value;
  }
  return fields;
}

// PATH for as long as it lives.
class PathSetting {
 public:
  explicit PathSetting(const std::string& path) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~PathSetting() { ::setenv("PATH", old_.c_str(), 1); }
  PathSetting(const PathSetting&) = delete;
  PathSetting& operator=(const PathSetting&) = delete;

 private:
  std::string old_;
};

// The working folder for as long as it lives.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) : old_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~WorkingFolder() { fs::current_path(old_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path old_;
};

TEST(Mpeg4Export, FfprobeReadsAacInTheMpeg4FileOfEachConversion) {
  CANTREL_NEED(plat::CanRenderMidi(), "a General MIDI soundfont");
  CANTREL_NEED_TOOL("ffmpeg");
  CANTREL_NEED_TOOL("ffprobe");
  const fs::path midi = TempDir() / "song.mid";
  WriteMidi(midi);
  // The WAV road's sound of the same file.
  const fs::path wav = TempDir() / "song.wav";
  ASSERT_TRUE(ConvertMidiToWav(midi, wav));
  const WavData sound(wav);
  ASSERT_TRUE(sound.IsLoaded());
  const double seconds = double(sound.Frames()) / sound.GetSampleRate();
  ASSERT_GE(seconds, 2.0);

  struct Case {
    const char* what;
    Conversion convert;
    const char* folder;  // made below TempDir(); the working folder for a relative name
    const char* name;
    bool relative;
    const char* brand;
  } cases[] = {
      {"M4A", MidiFileToM4a, "m4a", "song.m4a", false, "M4A "},
      {"M4V", MidiFileToM4vp, "m4v", "song.m4v", false, "M4VP"},
      {"MP4", MidiFileToMpg4, "mp4", "song.mp4", false, "isom"},
      // A name of the working folder that looks like an option and like a protocol to ffmpeg.
      {"M4A by a relative name", MidiFileToM4a, "here", "-y:song.m4a", true, "M4A "},
  };
  for (const Case& c : cases) {
    Sink().Clear();
    const fs::path folder = TempDir() / c.folder;
    fs::create_directories(folder);
    {
      std::unique_ptr<WorkingFolder> inside;
      if (c.relative) inside = std::make_unique<WorkingFolder>(folder);
      EXPECT_EQ(c.convert(midi, c.relative ? fs::path(c.name) : folder / c.name), 1) << c.what;
    }
    EXPECT_EQ(Names(folder), std::set<std::string>{c.name}) << c.what;
    EXPECT_EQ(Names(plat::UserDataFolder() / "temp"), std::set<std::string>{}) << c.what;
    EXPECT_EQ(Sink().Count(), 0u) << c.what;

    auto probe = Probe(folder / c.name);
    EXPECT_NE(probe["format.format_name"].find("mp4"), std::string::npos) << c.what;
    EXPECT_EQ(probe["format.tags.major_brand"], c.brand) << c.what;
    EXPECT_EQ(probe["format.nb_streams"], "1") << c.what;
    EXPECT_EQ(probe["streams.stream.0.codec_type"], "audio") << c.what;
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "aac") << c.what;
    EXPECT_EQ(probe["streams.stream.0.sample_rate"], std::to_string(sound.GetSampleRate()))
        << c.what;
    EXPECT_EQ(probe["streams.stream.0.channels"], std::to_string(sound.Format().channels))
        << c.what;
    EXPECT_NEAR(std::atof(probe["format.duration"].c_str()), seconds, 0.1) << c.what;
  }
}

// A stand-in ffmpeg: a shell script with the given body; "$last" is its last argument, the file
// it is to write.
void WriteFakeFfmpeg(const fs::path& folder, const std::string& body) {
  fs::create_directories(folder);
  const fs::path script = folder / "ffmpeg";
  std::ofstream(script) << "#!/bin/sh\nfor a; do last=$a; done\n" << body << "\n";
  ::chmod(script.c_str(), 0755);
}

TEST(Mpeg4Export, FailuresAnswerZeroSilentlyAndLeaveNoFile) {
  CANTREL_NEED(plat::CanRenderMidi(), "a General MIDI soundfont");
  const fs::path midi = TempDir() / "song.mid";
  WriteMidi(midi);
  const fs::path text = TempDir() / "notes.mid";
  std::ofstream(text) << "no MIDI file";
  const fs::path none = TempDir() / "none";
  fs::create_directories(none);

  struct Case {
    const char* what;
    fs::path midi;
    std::string ffmpeg_body;  // empty: no ffmpeg on PATH
    int result;
    bool each_conversion;  // else only the one of the row (the sound is rendered each time)
  } cases[] = {
      // The stand-in, reached, puts a file in place: the rows after it fail for their reason.
      {"a working ffmpeg", midi, "echo written > \"$last\"", 1, false},
      {"the MIDI file is missing", TempDir() / "gone.mid", "echo written > \"$last\"", 0, true},
      {"the file is no MIDI file", text, "echo written > \"$last\"", 0, true},
      {"ffmpeg is not on PATH", midi, "", 0, true},
      {"ffmpeg fails after writing a part", midi, "echo part > \"$last\"; exit 1", 0, false},
      {"ffmpeg writes nothing", midi, "exit 0", 0, false},
  };
  const Conversion conversions[] = {MidiFileToM4a, MidiFileToM4vp, MidiFileToMpg4};
  int row = 0;
  for (const Case& c : cases) {
    const fs::path programs = TempDir() / ("bin" + std::to_string(row));
    if (!c.ffmpeg_body.empty()) WriteFakeFfmpeg(programs, c.ffmpeg_body);
    const PathSetting path(c.ffmpeg_body.empty() ? none.string() : programs.string());
    std::vector<Conversion> used{conversions[row++ % 3]};
    if (c.each_conversion) used.assign(std::begin(conversions), std::end(conversions));
    for (const Conversion& convert : used) {
      for (bool earlier_file : {false, true}) {
        Sink().Clear();
        const fs::path folder = TempDir() / "out";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path out = folder / "song.m4a";
        if (earlier_file) std::ofstream(out) << "older";
        EXPECT_EQ(convert(c.midi, out), c.result) << c.what;
        EXPECT_EQ(Names(folder), earlier_file || c.result ? std::set<std::string>{"song.m4a"}
                                                          : std::set<std::string>{})
            << c.what;
        if (c.result) {
          std::ifstream in(out);
          std::string line;
          std::getline(in, line);
          EXPECT_EQ(line, "written") << c.what;
        } else if (earlier_file) {
          EXPECT_EQ(fs::file_size(out), 5u) << c.what;  // as it was
        }
        EXPECT_EQ(Names(plat::UserDataFolder() / "temp"), std::set<std::string>{}) << c.what;
        EXPECT_EQ(Sink().Count(), 0u) << c.what;
      }
    }
  }
}

}  // namespace
