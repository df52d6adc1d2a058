/*
 * Reads a MIDI file and turns it into the melody and chord data the composer starts from.
 * ConvertMidiFileToEngineInput runs the steps in order: load the bytes, parse them into a format-0
 * song, analyse its structure and chords, then let ConvertSongForEngine fill the process-wide
 * melody lists and chord input. On that path a failure is reported where it is found, and the
 * caller just stops. Separate functions write changed copies into the temporary folder, switch off
 * ringtone channels beyond a device's limit, and supply default settings and file filters.
 */
#include "engine/file_conversion.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "engine/compose_info.h"
#include "engine/part_helpers.h"
#include "engine/track_melody.h"
#include "export/ringtone/mobile.h"
#include "music/chord_analysis.h"
#include "music/chord_markers.h"
#include "music/midi0_data.h"
#include "music/midi1_data.h"
#include "music/midi_loader.h"
#include "music/ticks.h"
#include "music/tune_structure.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "style/style_table.h"
#include "util/gne.h"
#include "util/gne_files.h"
#include "util/program_errors.h"

namespace fs = std::filesystem;

namespace {

constexpr ProgramErrorCode kFileOpenError = 0xFF010101u;
constexpr ProgramErrorCode kFileSizeError = 0xFF010102u;
constexpr ProgramErrorCode kUnsupportedFormat = 0xFF010103u;
constexpr ProgramErrorCode kMidiFormatError = 0xFF01016Cu;
constexpr ProgramErrorCode kNoChannels = 0xFF0101E0u;

constexpr int32_t kSmallestDivision = 4;  // a sixteenth grid of at least one tick
// This bound also refuses SMPTE time divisions: their top bit is set, so the two header bytes read
// as 32768 or more.
constexpr int32_t kLargestDivision = 32767;
constexpr int32_t kSongCapacity = 0x60000;
constexpr int32_t kLowestMelodyNote = 36;
constexpr int32_t kHighestMelodyNote = 108;
constexpr int kTripletBasicBeat = 3;
constexpr int32_t kPercussionChannel = 9;

int NoCallback() { return 0; }

// The file as MidiLoader reads it, run through `change`, written under `name`
// in the temporary folder (to a temporary name, then renamed).
template <typename Change>
bool SaveChangedCopy(fs::path* path, const char* name, Change change) {
  MidiLoader loader(*path);
  if (loader.song == nullptr || loader.file_size <= 0) return false;
  Midi1Data& song = *loader.song;
  change(song);
  const fs::path folder = plat::TempFolder();
  std::error_code error;
  // The error is left unread, because the result of SaveFile below decides whether the copy was
  // written.
  fs::create_directories(folder, error);
  const fs::path target = folder / name;
  song.ToEventMode();
  song.Pack();
  // The caller's path changes only once the save returns 1, so after a failure it still names the
  // source file.
  if (song.SaveFile(target) != 1) return false;
  *path = target;
  return true;
}

// Accepts the single-note form as well as separate on and off events, so the track passes below
// work in either mode.
bool IsNoteEvent(const MidiEvent& e) {
  return e.status == kStatusNote || e.status == kStatusNoteOn || e.status == kStatusNoteOff;
}

}  // namespace

// ---- Conversion into engine input --------------------------------------------

bool LoadMidiFileForConversion(fs::path* path, std::vector<uint8_t>* bytes) {
  if (path->empty()) {
    fs::path chosen;
    if (GneOpenFileDialog("mid", "midi files|*.mid|", &chosen) != 1) return false;
    *path = chosen;
  }
  std::error_code error;
  const auto size = fs::file_size(*path, error);
  // file_size returns the largest possible value when it fails, so the error is tested before the
  // size; otherwise a missing file would be reported as one of the wrong size.
  if (error || !fs::is_regular_file(*path, error)) {
    ShowErrorByCode(kFileOpenError);
    return false;
  }
  if (size == 0 || size >= kConversionBufferSize) {
    ShowErrorByCode(kFileSizeError);
    return false;
  }
  std::error_code readError;
  // The limit of 196607 bytes is the largest size the check above accepts.
  if (!plat::ReadWholeFile(*path, *bytes, &readError, kConversionBufferSize - 1)) {
    ShowErrorByCode(plat::RefusedForSize(readError) ? kFileSizeError : kFileOpenError);
    return false;
  }
  // Tests the bytes really read as well, since the file may have changed between the size query
  // and the read.
  if (bytes->empty() || bytes->size() >= kConversionBufferSize) {
    ShowErrorByCode(kFileSizeError);
    return false;
  }
  return true;
}

std::unique_ptr<Midi0Data> ParseMidiForConversion(std::vector<uint8_t>* bytes, int* major,
                                                  int* found) {
  const int32_t size = static_cast<int32_t>(bytes->size());
  std::unique_ptr<Midi0Data> song;
  // The division sits in header bytes 12 and 13, high byte first: 0x01 and 0xE0 give 256 + 224 =
  // 480. Formats other than 0 and 1 skip that test and get their own error in the default case.
  const int format = GetSmfFormat(bytes->data(), size);
  // The header's division, checked before the song is built from it (a
  // refused header would leave a song of the default division).
  if ((format == 0 || format == 1) &&
      CheckMidiDivision(((*bytes)[12] << 8) | (*bytes)[13]) == 0)
    return nullptr;
  switch (format) {
    case 0:
      song = std::make_unique<Midi0Data>(bytes->data(), size);
      break;
    case 1: {
      Midi1Data format1(bytes->data(), size, 0, kSongCapacity);
      // The target takes the file's own division, so that a tick means the same in both songs.
      song = std::make_unique<Midi0Data>(kSongNotes, format1.division, kSongCapacity);
      if (format1.state == kSongNotes) format1.MergeToFormat0(*song);
      break;
    }
    default:
      ShowErrorByCode(kMidiFormatError);
      return nullptr;
  }
  // These values stand when the song has no track: major, with no key signature found.
  int is_major = 1;
  int has_key = 0;
  int32_t tempo = 0;
  if (song->track != nullptr) ReadTempoAndKey(*song->track, &is_major, &has_key, &tempo);
  if (major != nullptr) *major = is_major;
  if (found != nullptr) *found = has_key;
  return song;
}

int CheckMidiDivision(int32_t division) {
  if (division < kSmallestDivision || division > kLargestDivision) {
    ShowErrorByCode(kUnsupportedFormat);
    return 0;
  }
  return 1;
}

int CheckMidiDivision(const Midi0Data& song) {
  if (song.track == nullptr) {
    ShowErrorByCode(kUnsupportedFormat);
    return 0;
  }
  return CheckMidiDivision(song.division);
}

void KeepNotesOnly(int32_t track, Midi1Data& song) {
  Midi1Track* t = song.Track(track);
  if (t == nullptr) return;
  // Events are only marked inside the loop and removed by Compact afterwards, so the index stays
  // valid while looping. Meta event 0x2F is End of Track and has to stay.
  for (int32_t i = 0; i < t->event_count; ++i) {
    MidiEvent& e = *t->events[i];
    const bool end = e.status == kStatusMeta && e.number == 0x2F;
    if (!IsNoteEvent(e) && !end) e.MarkDeleted();
  }
  t->Compact();
}

void DropOutOfRangeNotes(int32_t track, Midi1Data& song) {
  Midi1Track* t = song.Track(track);
  if (t == nullptr) return;
  for (int32_t i = 0; i < t->event_count; ++i) {
    MidiEvent& e = *t->events[i];
    // Both limits are themselves allowed: notes 36 and 108 stay, 35 and 109 go.
    if (IsNoteEvent(e) && (e.note < kLowestMelodyNote || e.note > kHighestMelodyNote))
      e.MarkDeleted();
  }
  t->Compact();
}

void QuantizeToTriplets(int32_t track, Midi1Data& song) {
  Midi1Track* t = song.Track(track);
  if (t == nullptr) return;
  // The grid is applied in the mode the track arrives in, the triplet conversion works on whole
  // notes, and the track leaves in event mode. ConvertSongForEngine therefore calls ToNoteMode
  // after either rhythm branch.
  t->Quantize(4, song.division, 0, 0);
  t->ToNoteMode();
  t->ConvertToTriplets(song.division);
  t->ToEventMode();
}

void MergeTracksOfKind5(Midi1Data& song, const TuneStructure& structure) {
  auto kind_of = [&](const Midi1Track& t) {
    // A channel without an entry in part_type counts as undecided, which keeps the index inside
    // the array and the track out of the merge.
    const int channel = t.GetChannel();
    return (channel >= 0 && channel < kTuneChannelRoom) ? structure.part_type[channel]
                                                         : static_cast<int32_t>(kPartUndecided);
  };
  int32_t first = -1;
  for (int32_t i = 0; i < song.track_count; ++i) {
    Midi1Track* t = song.tracks[i];
    if (t == nullptr || kind_of(*t) != kPartSecondMelody) continue;
    if (first < 0) {
      first = i;
      continue;
    }
    Midi1Track& into = *song.tracks[first];
    // Picked before the merge, while the first track still holds only its own events. Its own
    // channel wins, and the other track's channel is the fallback.
    const int channel =
        into.GetChannel() != kNoChannel ? into.GetChannel() : t->GetChannel();
    into.Merge(*t);
    if (channel >= 0 && channel <= 15) into.SetChannel(channel);
    // An empty track takes the merged one's place.
    auto* empty = new Midi1Track(t->mode, 0, t->capacity);
    // The replacement has already taken its mode and capacity from this track, so deleting must
    // come after that. Refilling the slot instead of removing it keeps the indexes of the other
    // tracks unchanged.
    delete t;
    song.tracks[i] = empty;
  }
}

void ConvertSongForEngine(const Midi0Data& song, const BarWindow& window,
                          std::vector<char>* chord_names, int32_t slot_count) {
  const int32_t division = song.division;
  Midi1Data split(song, kSongCapacity);
  split.MergeTracksByChannel();

  // The chord slots of the window (two per bar) move to the front.
  const bool whole = window.bar_count <= 0;
  // Worked in 64 bits so that doubling a large bar number cannot overflow. With first_bar 4,
  // bar_count 8 and slot_count 20, first_slot is 8 and count is the smaller of 16 and 12, so slots
  // 8 to 19 are used. A window starting past the last slot gives a count of 0.
  const int64_t first_slot = whole ? 0 : std::max<int64_t>(0, int64_t{window.first_bar} * 2);
  int64_t count = whole ? slot_count : int64_t{window.bar_count} * 2;
  count = std::max<int64_t>(0, std::min<int64_t>(count, slot_count - first_slot));
  // The ranges can overlap, as when slots 8 to 19 move to 0 to 11, so this needs memmove rather
  // than memcpy. The caller's buffer is changed in place.
  if (first_slot > 0 && count > 0) {
    std::memmove(chord_names->data(),
                 chord_names->data() + first_slot * kChordNameBytes,
                 static_cast<size_t>(count * kChordNameBytes));
  }

  // Emptied before the note test, so a song without notes in track 0 leaves no earlier melody in
  // this list.
  EventList& melody = VocalMelodyList();
  melody.FreeEvents();
  Midi1Track* track = split.Track(0);
  if (track != nullptr && track->GetNoteCount() > 0) {
    KeepNotesOnly(0, split);
    track->KeepTopNotes(kNoChannel, 0);
    track->ToEventMode();
    if (CurrentStyle().basic_beat == kTripletBasicBeat) {
      QuantizeToTriplets(0, split);
    } else {
      track->Quantize(4, division, 0, 0);
    }
    track->ToNoteMode();
    // Quantizing can bring notes together that began apart, so the top notes are picked a second
    // time.
    track->KeepTopNotes(kNoChannel, 0);
    DropOutOfRangeNotes(0, split);
    const int64_t bar = int64_t{4} * division;
    // The start is trimmed first, because the length given to the truncation counts from the new
    // start. At division 480 a bar is 1920 ticks: first_bar 4 trims 7680 and bar_count 8 keeps
    // 15360. The products are 64-bit and capped at INT32_MAX before the narrowing cast.
    if (!whole) {
      split.TrimTrackStart(0, static_cast<int32_t>(std::min<int64_t>(
                                  window.first_bar * bar, INT32_MAX)));
      split.TruncateTrack(0, static_cast<int32_t>(std::min<int64_t>(
                                 window.bar_count * bar, INT32_MAX)));
    }
    ConvertTrackToEventList(split, 0, division);
    MelodyInputCopy().CopyFrom(melody);
  }

  ComposeInformation& info = ComposeInfo();
  // Cleared first, so that a short song leaves no chords of a longer one behind it.
  info.ClearChordInput();
  // Each name covers two quarters, half a 4/4 bar: 960 ticks at division 480. Only the slots
  // counted for the window are read.
  ChordNameList chords(static_cast<int32_t>(count), 2 * division, chord_names->data(),
                       kChordNameBytes);
  chords.WriteChordCodes(ticks::kQuarter, division, info.chord_input,
                         static_cast<int32_t>(kChordInputSize));
}

int ConvertMidiFileToEngineInput(fs::path path, BarWindow window) {
  std::vector<uint8_t> bytes;
  if (!LoadMidiFileForConversion(&path, &bytes)) return 0;
  int major = 1;
  int found = 0;
  std::unique_ptr<Midi0Data> song = ParseMidiForConversion(&bytes, &major, &found);
  // Parsing checked just the header's division; this call also refuses a song that ended up
  // without a track.
  if (song == nullptr || CheckMidiDivision(*song) == 0) return 0;
  if (song->state != kSongNotes) song->ToNoteMode();
  TuneStructure structure;
  structure.Analyse(*song, song->division);
  std::vector<char> names(static_cast<size_t>(kChordCountSlots) * kChordNameBytes, 0);
  uint8_t key[2] = {};
  char tone_weights[kToneWeightTextBytes + 1] = {};
  int32_t slot_length = 0;
  // The names and the returned slot count are what the conversion goes on with. The key found
  // while parsing goes in as a hint through found and major.
  const int32_t slots = AnalyseChords(*song, names.data(), kChordCountSlots, key, found, major,
                                      tone_weights, song->division, structure, NoCallback,
                                      NoCallback, &slot_length);
  ConvertSongForEngine(*song, window, &names, slots);
  return 1;
}

// ---- Inspection copies ---------------------------------------------------------

bool SaveSixteenChannelCopy(fs::path* path) {
  return SaveChangedCopy(path, kSixteenChannelCopyName, [](Midi1Data& song) {
    int second_port = 0;
    // A song of 16 channels or fewer is not refitted but is still written out, so the caller gets
    // a copy either way.
    if (song.CountChannels(&second_port) > 16) song.FitTo16Channels();
  });
}

bool SaveBendFreeCopy(fs::path* path) {
  return SaveChangedCopy(path, kBendFreeCopyName, [](Midi1Data& song) { song.BendsToNotes(); });
}

// ---- Mobile channel limits -------------------------------------------------------

// The devices' channel limits are the pattern code table's values, read by device type.
int MobileChannelLimit(int device_type) { return PatternStepValue(device_type); }

void LimitMobileChannels(MobileData& song, int device_type) {
  const int n = MobileChannelLimit(device_type);
  if (n == 0) {
    ShowErrorByCode(kNoChannels);
    return;
  }
  // With no more voices than the limit nothing can exceed it. Otherwise only active channels use
  // up the allowance: with a limit of 2 and channels 0, 2 and 3 active, 0 and 2 stay and 3 is
  // switched off.
  if (n >= song.voice_count) return;
  int kept = 0;
  for (int32_t i = 0; i < song.voice_count; ++i) {
    MobileChannel* channel = song.Voice(i);
    if (channel == nullptr || channel->active != 1) continue;
    if (kept < n) {
      ++kept;
    } else {
      channel->active = 0;
    }
  }
}

void LimitMobilePolyphony(MobileData& song, int device_type) {
  const int n = MobileChannelLimit(device_type);
  if (n == 0) {
    ShowErrorByCode(kNoChannels);
    return;
  }
  // The song's real peak decides first. Channels that peak at different moments may add up to more
  // than the limit and still fit, and then all of them stay.
  if (song.GetMaxPolyphony() <= n) return;
  int sum = 0;
  for (int32_t i = 0; i < song.voice_count; ++i) {
    MobileChannel* channel = song.Voice(i);
    if (channel == nullptr || channel->active != 1) continue;
    // Percussion is counted by its number of different notes, not by how many sound together.
    const int voices = channel->index == kPercussionChannel ? channel->CountDistinctNotes()
                                                            : channel->GetMaxPolyphony();
    // A channel that does not fit is skipped without ending the search. With a limit of 4 and
    // needs of 3, 2 and 1, the first stays, the second goes and the third still fits, for a sum of
    // 4.
    if (sum + voices <= n) {
      sum += voices;
    } else {
      channel->active = 0;
    }
  }
}

// ---- Run settings and file filters -------------------------------------------------

bool RunSettingsDefaults(RunSettings* settings) {
  RunSettings& s = *settings;
  s.melody_from_input = 1;
  s.conductor_options = 1;
  s.part_header_options = 1;
  s.lead_in = 1;
  // Appending an empty path gives the folder a trailing separator.
  s.program_folder = plat::ProgramFolder() / "";
  s.program_folder_copy = s.program_folder;
  s.temp_folder = plat::TempFolder();
  s.user_name = "OVX User";
  s.numbers[0] = 2;
  s.numbers[1] = 24;
  s.numbers[2] = 18000;
  return false;
}

bool LookupFileFilter(int format_id, std::string* text) {
  struct Row {
    int id;
    const char* filter;
  };
  // The ids are neither sorted nor contiguous, so a row is found by comparing ids and not by its
  // position: id 22 is the fourth row. Several ids share the same text.
  static const Row kFileFilterTable[] = {
      {0, "midi files|*.mid|"},
      {1, "midi files|*.mid|"},
      {2, "midi files|*.mid|"},
      {22, "wave files|*.wav|"},
      {21, "aiff files|*.aiff|"},
      {26, "NTT DoCoMo 着メロファイル|*.mld|"},
      {27, "Softbank 着メロファイル|*.mmf|"},
      {5, "au 16和音 files (pmd)|*.pmd|"},
      {28, "au 着メロファイル|*.mmf|"},
      {20, "MFM files|*.mfm|"},
      {10, "DOCOMO 16和音 Melody Mail files|*.txt|"},
      {12, "DOCOMO 4和音 Melody Mail files|*.txt|"},
      {8, "MA1 files|*.ma1|"},
      {25, "DOCOMO 着うたfiles|*.mld|"},
  };
  for (const Row& row : kFileFilterTable) {
    if (row.id == format_id) {
      *text = row.filter;
      return true;
    }
  }
  return false;
}
