// The format-0 song: construction, file reading and writing, its states, the
// lead-in cut, division and metre.
#include "music/midi0_data.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "music/midi1_data.h"
#include "platform/core/files.h"
#include "util/module_error.h"

namespace {

ModuleErrorReporter& Reporter() {
  static ModuleErrorReporter reporter(
      "M0DT", "Midiのフォーマット0のデータでエラーが発生しました。",
      {{kM0dtNotFormat0, "フォーマット0のファイルではありません。"},
       {kM0dtFileOpen, "ファイルが開けませんでした。"},
       {kM0dtTrackCount, "トラック数に誤りがあります。"},
       {kM0dtNotMidi, "MIDIファイルではないか、ファイルにマックバイナリがついています。"},
       {kM0dtInternal, "Midiのフォーマット0のデータで内部エラーが発生しました。"},
       {kM0dtMetrePosition, "拍子記号の位置が異常です。"},
       {kM0dtBarCount, "小節数が異常です。"},
       {kM0dtPlayData, "演奏データが異常です。"},
       {kM0dtStop, "演奏の停止中に異常が発生しました。"},
       {kM0dtFileEnd, "ファイルの終端で異常が発生しました。"}},
      {kM0dtMetrePosition});
  return reporter;
}

// A track that holds at least End of Track, so that it can be written as a chunk.
void EnsureEndOfTrack(MidiTrack& track) {
  if (!track.LastIsEndOfTrack()) track.AddEndOfTrack();
}

}  // namespace

void ResetMidi0DataModule() { Reporter().ResetWarnings(); }

void Midi0Data::ErrorMsg(uint32_t code) { Reporter().ErrorMsg(code); }

void Midi0Data::ErrorMsg(uint32_t code, const std::string& why) { Reporter().ErrorMsg(code, why); }

// Codes other than 0 and the metre-position warning are ignored. The reporter is shared by all
// songs and every constructor passes 0 here, so making any song lets the warning appear once more.
void Midi0Data::WarnOnce(uint32_t code) {
  if (code == 0) {
    Reporter().ResetWarnings();
    return;
  }
  if (code == kM0dtMetrePosition) Reporter().Warning(code);
}

// ---- construction ----

Midi0Data::Midi0Data(int32_t capacity_bytes) : MidiData(capacity_bytes) {
  WarnOnce(0);
  MakeEmpty();
}

Midi0Data::Midi0Data(int32_t song_state, int32_t song_division, int32_t capacity_bytes)
    : MidiData(capacity_bytes) {
  WarnOnce(0);
  state = song_state;
  division = song_division;
  track = new MidiTrack(song_state, capacity_bytes);
}

Midi0Data::Midi0Data(const std::filesystem::path& path, int32_t capacity_bytes)
    : Midi0Data(path, capacity_bytes, HandOff::kAllowed) {}

// With kNone a format-1 file is refused as not format 0 instead of being opened as a Midi1Data, so
// the two classes cannot hand one file back and forth.
Midi0Data::Midi0Data(const std::filesystem::path& path, int32_t capacity_bytes,
                     HandOff hand_off)
    : MidiData(capacity_bytes) {
  WarnOnce(0);
  ReadPath(path, hand_off);
}

// Deleting the old track first lets this serve both a song under construction, whose track is
// still null, and one whose reading failed partway. The metre override is left alone.
void Midi0Data::MakeEmpty() {
  delete track;
  track = new MidiTrack(kTrackNotes, capacity);
  state = kSongNotes;
  division = kNewSongDivision;
  used_size = 0;
  position = 0;
}

// Tries the file as format 0, then as format 1. Failures before unpacking end in MakeEmpty, and
// Unpack puts in an empty track itself when the chunk is unreadable.
void Midi0Data::ReadPath(const std::filesystem::path& path, HandOff hand_off) {
  const int64_t size = plat::FileSize(path);
  if (size < 0) {
    ErrorMsg(kM0dtFileOpen);
    MakeEmpty();
    return;
  }
  if (size > capacity) {
    Midi1Data::ErrorMsg(kM1dtTooLarge);
    MakeEmpty();
    return;
  }
  if (!LoadFile(path)) {
    ErrorMsg(kM0dtFileOpen);
    MakeEmpty();
    return;
  }
  const int format = PeekSmfFormat(buffer, used_size);
  // Asked silently, because a refusal here may only mean a format-1 file, which the next branch
  // reads.
  if (ReadHeader(0)) {
    Unpack();
    ToNoteMode();
    return;
  }
  if (format == 1 && hand_off == HandOff::kAllowed) {
    // A format-1 file: read as a format-1 song (which does not hand it back) and
    // merged into this song's one track.
    MakeEmpty();
    Midi1Data song(path, capacity, Midi1Data::HandOff::kNone);
    if (song.track_count > 0 && song.state == kSongNotes) song.MergeToFormat0(*this);
    return;
  }
  // Neither header reader can take it: say why, once.
  ReadHeader(1);
  MakeEmpty();
}

Midi0Data::Midi0Data(const uint8_t* bytes, int32_t size) : MidiData(kDefaultMusicCapacity) {
  WarnOnce(0);
  if (bytes == nullptr || size < 0 || size > capacity) {
    Midi1Data::ErrorMsg(kM1dtTooLarge);
    MakeEmpty();
    return;
  }
  std::memcpy(buffer, bytes, static_cast<size_t>(size));
  used_size = size;
  position = 0;
  state = kSongBytes;
  // Bytes in memory are not handed to Midi1Data: format-1 data is reported as not format 0 and
  // gives the empty song.
  if (!ReadHeaderChecked()) {
    MakeEmpty();
    return;
  }
  Unpack();
  ToNoteMode();
}

// A song in state 0 is copied through its buffer, otherwise its events go into a new track of the
// same mode. playback_copy and play_thread stay null, so the copy never deletes what the source
// owns.
Midi0Data::Midi0Data(const Midi0Data& song) : MidiData(kDefaultMusicCapacity) {
  WarnOnce(0);
  state = song.state;
  division = song.division;
  metre_override = song.metre_override;
  if (song.track == nullptr || song.state == kSongBytes) {
    const int32_t n = std::min(song.used_size, capacity);
    if (n > 0) std::memcpy(buffer, song.buffer, static_cast<size_t>(n));
    used_size = n;
    position = std::min(song.position, n);
    if (song.state != kSongBytes) track = new MidiTrack(song.state, capacity);
    return;
  }
  track = new MidiTrack(kDefaultMusicCapacity);
  if (song.track->mode == kTrackEvents) {
    track->CopyEventModeEvents(*song.track);
  } else if (song.track->mode == kTrackNotes) {
    track->CopyNoteModeEvents(*song.track);
  } else {
    track->mode = song.track->mode;
  }
}

Midi0Data::Midi0Data(const Midi0Data& song, int32_t start_tick, int32_t end_tick)
    : MidiData(kDefaultMusicCapacity) {
  WarnOnce(0);
  state = song.state;
  division = song.division;
  metre_override = song.metre_override;
  if (song.track == nullptr || (song.state != kSongEvents && song.state != kSongNotes)) {
    ErrorMsg(kM0dtInternal);
    MakeEmpty();
    return;
  }
  track = new MidiTrack(kDefaultMusicCapacity);
  CopyExcerpt(*track, *song.track, start_tick, end_tick);
}

// The song takes at least the room of the track it copies, so a long track loaded
// into a larger buffer still fits when saved.
Midi0Data::Midi0Data(const MidiTrack& source, int32_t song_division)
    : MidiData(std::max(kDefaultMusicCapacity, source.capacity)) {
  WarnOnce(0);
  state = kSongNotes;
  division = song_division;
  track = new MidiTrack(source, capacity);
}

Midi0Data::~Midi0Data() {
  delete playback_copy;
  delete track;
}

// ---- header and states ----

int Midi0Data::ReadHeader(int show_errors) {
  // Division and position change only when the header is accepted. A MacBinary header is cut out
  // of the buffer even if the song header is then refused, so the second call in ReadPath finds
  // MThd directly at position. Each size test precedes its memcmp to keep a short buffer from
  // being read past its end.
  if (used_size == 0) return 0;
  auto refuse = [&](uint32_t code) {
    // kMddtFormat is a code of the base class, so the base class's box has to show it.
    if (show_errors == 1) {
      if (code == kMddtFormat) {
        MidiData::ErrorMsg(code);
      } else {
        ErrorMsg(code);
      }
    }
    return 0;
  };
  const int32_t at = position;
  if (at < 0 || at + kSmfHeaderSize > used_size) return refuse(kM0dtNotMidi);
  if (std::memcmp(buffer + at, "MThd", 4) != 0) {
    const int32_t behind = at + kMacBinaryHeaderSize;
    if (behind + kSmfHeaderSize > used_size || std::memcmp(buffer + behind, "MThd", 4) != 0) {
      return refuse(kM0dtNotMidi);
    }
    std::memmove(buffer + at, buffer + behind, static_cast<size_t>(used_size - behind));
    used_size -= kMacBinaryHeaderSize;
  }
  SmfHeader header;
  ReadSmfHeader(buffer + at, int64_t{used_size} - at, &header);
  // Tested before the track count, so a format-1 file is reported by its format and not by its
  // number of tracks.
  if (header.format != 0) return refuse(kM0dtNotFormat0);
  if (header.tracks != 1) return refuse(kM0dtTrackCount);
  if (header.division == 0) return refuse(kMddtFormat);
  division = header.division;
  position = at + kSmfHeaderSize;
  return 1;
}

// Leaves position just behind the header, where Pack puts the track chunk and a later Unpack
// starts reading.
void Midi0Data::WriteHeader() {
  WriteHeaderBytes(0, 1);
  position = kSmfHeaderSize;
}

void Midi0Data::SkipForeignChunks() {
  // The leading :: is needed: inside the class the member of the same name hides the free
  // function.
  position = ::SkipForeignChunks(buffer, used_size, position);
}

// Takes state 0 to state 1; position must stand behind the header. The state becomes events even
// when the chunk is unreadable, so callers can go straight on to ToNoteMode.
void Midi0Data::Unpack() {
  if (state != kSongBytes) {
    ErrorMsg(kM0dtInternal);
    return;
  }
  delete track;
  SkipForeignChunks();
  // A song made larger than usual (the loader's) reads a chunk as large as itself.
  track = new MidiTrack(used_size, position, buffer, 0, std::max(capacity, kDefaultMusicCapacity));
  if (track->mode != kTrackEvents) {
    // The chunk could not be read (the track has said why): an empty song.
    delete track;
    track = new MidiTrack(kTrackEvents, kDefaultMusicCapacity);
  }
  position += track->used_size;
  state = kSongEvents;
}

// Song state and track mode must change together, here and in ToEventMode, because some methods
// test the one and some the other.
void Midi0Data::ToNoteMode() {
  if (state != kSongEvents || track == nullptr) {
    ErrorMsg(kM0dtInternal);
    return;
  }
  track->ToNoteMode();
  state = kSongNotes;
}

void Midi0Data::ToEventMode() {
  if (state != kSongNotes || track == nullptr) {
    ErrorMsg(kM0dtInternal);
    return;
  }
  track->ToEventMode();
  state = kSongEvents;
}

// Takes state 1 to state 0. Nothing is returned, so a caller learns of failure from the state,
// which stays kSongEvents until the bytes are complete. An added End of Track and any reordering
// remain in the track even then.
void Midi0Data::Pack(int keep_order) {
  if (state != kSongEvents || track == nullptr) {
    ErrorMsg(kM0dtInternal);
    return;
  }
  EnsureEndOfTrack(*track);
  LimitDataBytes(*track);
  if (keep_order == 0) {
    track->MoveNonNotesFirst();
    track->MoveSysExFirst();
    track->MoveNoteOffsBeforeNoteOns();
  }
  track->ToChunk("MTrk");
  if (track->mode != kTrackChunk) return;  // the track has reported why
  // Added in 64 bits so that the sum cannot overflow. The song's buffer has not been touched yet
  // at this point.
  if (int64_t{kSmfHeaderSize} + track->used_size > capacity) {
    // The chunk does not fit behind the header: the song stays as it is.
    Midi1Data::ErrorMsg(kM1dtTooLarge);
    // ToChunk has switched the mode, so it is set back to agree with the song's unchanged state.
    track->mode = kTrackEvents;
    return;
  }
  WriteHeader();
  used_size = kSmfHeaderSize;
  std::memcpy(buffer + used_size, track->buffer, static_cast<size_t>(track->used_size));
  used_size += track->used_size;
  // From here the buffer alone holds the song; Unpack builds a new track from it.
  delete track;
  track = nullptr;
  state = kSongBytes;
}

// Supplies the steps with which SaveInState takes the song to bytes and back. Pack needs state 1,
// so a song in notes has to go through to_events before pack.
int Midi0Data::SaveFile(const std::filesystem::path& path, int keep_order) {
  SaveSteps steps;
  steps.open_error = kM0dtFileOpen;
  steps.internal_error = kM0dtInternal;
  steps.report = &Midi0Data::ErrorMsg;
  steps.pack = [&] {
    Pack(keep_order);
    return state == kSongBytes;
  };
  steps.unpack = [this] { Unpack(); };
  steps.to_events = [&] {
    // Saved from notes, a song is packed in the system's order: the packing passes
    // start from the conversion's own order, so that saving again gives the same bytes.
    if (track != nullptr) track->ForgetReadOrder();
    ToEventMode();
    // keep_order is captured by reference, so this 0 also reaches the pack step and overrides what
    // the caller passed.
    keep_order = 0;
  };
  steps.to_notes = [this] { ToNoteMode(); };
  return SaveInState(path, steps);
}

int Midi0Data::SaveFileWithDialog() {
  return SaveThroughDialog([this](const std::filesystem::path& path) { return SaveFile(path, 0); });
}

// ---- lead-in, division, metre ----

int32_t Midi0Data::CutLeadIn() {
  // Without any note the loop runs to the end, and t is then the tick of the last event.
  if ((state != kSongEvents && state != kSongNotes) || track == nullptr) {
    ErrorMsg(kM0dtInternal);
    return 0;
  }
  // Note mode keeps notes under a status of their own, so the one to look for depends on the
  // state.
  const uint32_t note_status = state == kSongEvents ? kStatusNoteOn : kStatusNote;
  int64_t t = 0;
  for (int32_t i = 0; i < track->event_count; ++i) {
    t += track->events[i]->delta;
    if (track->events[i]->status == note_status) break;
  }
  // Whole bars before the first note, a tick that 32 bits hold (never negative).
  const int32_t bar = GetBarLength();
  if (bar <= 0 || t <= 0) return 0;
  const int32_t reach = SaturatedDelta(t);
  // Integer division drops the part bar: with bars of 1920 ticks and the first note at 4000, 4000
  // / 1920 is 2, the cut is 3840 and the note lands on tick 160.
  const int32_t cut = (reach / bar) * bar;
  TrimStart(cut);
  return cut;
}

// Events up to the cut are kept and gathered at tick 0, so settings made there still apply. Only
// the first event beyond it needs a new delta, since later ones count from their predecessor.
// Deltas 0, 100, 500, 200 cut by 300 become 0, 0, 300, 200.
void Midi0Data::TrimStart(int32_t ticks) {
  if (track == nullptr || ticks <= 0) return;
  int64_t at = 0;
  for (int32_t i = 0; i < track->event_count; ++i) {
    MidiEvent* e = track->events[i];
    at += e->delta;
    if (at > ticks) {
      e->delta = SaturatedDelta(at - ticks);
      return;
    }
    e->delta = 0;
  }
}

// Tests the track's mode and not the song's state, and reports through the track's box.
void Midi0Data::ChangeDivision(int32_t new_division, int drop_zero_notes) {
  if (track == nullptr || track->mode != kTrackNotes) {
    MidiTrack::ErrorMsg(kMdtkInternal);
    return;
  }
  if (new_division <= 0 || division <= 0) {
    // ConvertDivisionEx reports the value; the song keeps its division.
    track->ConvertDivisionEx(division, new_division, drop_zero_notes);
    return;
  }
  track->ConvertDivisionEx(division, new_division, drop_zero_notes);
  // Set only after the conversion, which needs the old division to scale from.
  division = new_division;
}

// The value is packed as numerator * 256 + denominator, so 3/4 is 772. An override of 0 means
// none. metre may be null when only the answer matters, and it is left untouched when 0 is
// returned.
int Midi0Data::GetMetre(int32_t* metre) const {
  if (metre_override != 0) {
    if (metre) *metre = metre_override;
    return 1;
  }
  if (track == nullptr) return 0;
  for (int32_t i = 0; i < track->event_count; ++i) {
    const MidiEvent* e = track->events[i];
    if (e->status == kStatusMeta && e->number == 0x58) {
      if (metre) *metre = e->value;
      return 1;
    }
  }
  return 0;
}

int32_t Midi0Data::GetBarLength() const {
  int32_t m = 0;
  if (!GetMetre(&m) || m == 0 || division <= 0) return kDefaultBarLength;
  const int32_t numerator = m / 256;
  const int32_t denominator = m % 256;
  // A numerator or denominator of 0 gives no bar at all; the default stands in.
  if (numerator <= 0 || denominator <= 0) return kDefaultBarLength;
  // The denominator is the note value itself, not its power of two: 6/8 at division 480 is 4.0 / 8
  // * (6 * 480) = 1440 ticks.
  const double length = (4.0 / denominator) * (static_cast<double>(numerator) * division);
  // The range is checked before the cast, because converting a double that an int32_t cannot hold
  // is undefined. The lower bound keeps the result at 1 or more, so CutLeadIn can divide by it.
  if (length < 1.0 || length > 2.0e9) return kDefaultBarLength;
  return static_cast<int32_t>(length);
}
