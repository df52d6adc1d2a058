// The format-1 song: construction, file reading and writing, its states, the
// master volume, and the conversions to and from the format-0 song.
#include "music/midi1_data.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "music/midi0_data.h"
#include "platform/core/files.h"
#include "util/gne_text.h"
#include "util/module_error.h"

namespace {

// The reporter is built on first use and shared by all format-1 songs, so its once-only warnings
// are counted for the process and not for one song.
ModuleErrorReporter& Reporter() {
  static ModuleErrorReporter reporter(
      "M1DT", "Midiのフォーマット１のデータでエラーが発生しました。",
      {{0x03000001, "トラック数のエラーです。"},
       {0x03000002, "フォーマット１ではありません。"},
       {0x03000003, "Midiのフォーマット１のデータで内部エラーが発生しました。"},
       {0x03000004, "Midiファイルではないか、ファイルにマックバイナリがついています。"},
       {0x03000005, "ファイルを開けませんでした。"},
       {0x03000006, "マスターボリュームが複数設定されています。"},
       {0x03000007,
        "ドラムにプログラムチェンジが設定されています。(または、チャネル10以外をドラムとして使用するシステムエクスクルーシブが設定されています。)"},
       {0x03000008, "扱えない拍子記号が含まれていました。"},
       {0x03000009, "設定されているテンポの数が多すぎます。"},
       {0x0300000a, "複数のSysExTrackがあります。"},
       {0x0300000b, "システムチャネルが重複しています。"},
       {0x0300000c, "チャネルが重複しています。"},
       {0x0300000d, "拍子記号の位置が異常です。"},
       {0x0300000e,
        "ドラムからトーンにマッピングしようとしましたが、マッピングのためのあきチャネルがありませんでした。"},
       {0x0300000f, "異なるプログラムチェンジのドラムトラックを結合しようとしました。"},
       {0x03000010, "複数のプログラムチェンジのトラックを結合しようとしました。"},
       {0x03000011,
        "複数プログラムチェンジのトラックを分割しようとしましたが、使用できるチャネルがありませんでした。"},
       {0x03000012, "ドラムトラックがありませんでした。"},
       {0x03000013,
        "ドラムからトーンにマッピングしようとしましたが、すでに同じトーンのチャネルがありましたので、そのチャネルに挿入しました。"},
       {0x03000014, "ピッチベンドからノートの変換でエラーが発生しました。"},
       {0x03000015,
        "プログラムチェンジが設定されていないトラックがありましたので０を設定しました。"},
       {0x03000016, "マスターボリュームが設定されていませんでしたので127を設定しました。"},
       {0x03000017, "１つのトラックに複数のピッチベンドセンシティビティが設定されていました。"},
       {0x03000018, "ピッチベンドセンシティビティに０が設定されているトラックがありました。"},
       {0x03000019, "データが大きすぎます。"},
       {0x0300001a, "チャネル数で異常が発生しました。"},
       {0x0300001b, "開始位置で異常が発生しました。"},
       {0x0300001d, "システムエクスクルーシブに異常が発生しました。"},
       {0x0300001e, "チャネルに異常が発生しました。"},
       {0x03000020, "プログラムチェンジに異常が発生しました。"},
       {0x03000021, "内部データに異常が発生しました。"}},
      // Once-only warnings, guarded by the reporter: Warn (0) clears the first four; the
      // last two stay quiet for the rest of the process once shown.
      {kM1dtMetrePosition, kM1dtDrumPrograms, kM1dtManyPrograms, kM1dtBendToNote,
       kM1dtNoFreeChannel, kM1dtSameTone},
      {}, {kM1dtNoFreeChannel, kM1dtSameTone});
  return reporter;
}

}  // namespace

void ResetMidi1DataModule() { Reporter().ResetAll(); }

void Midi1Data::ErrorMsg(uint32_t code) { Reporter().ErrorMsg(code); }

void Midi1Data::ErrorMsg(uint32_t code, const std::string& why) { Reporter().ErrorMsg(code, why); }

// The constructors call this with 0, so the warnings that can be cleared may show again for each
// new song.
void Midi1Data::Warn(uint32_t code) { Reporter().Warning(code); }

// ---- construction ----

Midi1Data::Midi1Data(int32_t song_division, int32_t capacity_bytes)
    : MidiData(capacity_bytes) {
  Warn(0);
  division = song_division;
  state = kSongNotes;
}

// Unlike the overload that takes the bytes first, this one adds no master volume, so the song
// holds just what the bytes held.
Midi1Data::Midi1Data(int32_t size, const uint8_t* bytes) : MidiData(kDefaultMusicCapacity) {
  Warn(0);
  ReadBytes(bytes, size);
}

Midi1Data::Midi1Data(const uint8_t* bytes, int32_t size, int warn_master_volume,
                     int32_t capacity_bytes)
    : MidiData(capacity_bytes) {
  Warn(0);
  ReadBytes(bytes, size);
  if (state == kSongNotes) EnsureMasterVolume(warn_master_volume);
}

// Success ends in kSongNotes. A size that does not fit, empty input or a bad header leaves
// kSongBytes, and that is how callers such as ConvertSmfFormat notice the failure.
void Midi1Data::ReadBytes(const uint8_t* bytes, int32_t size) {
  state = kSongBytes;
  division = 0;
  if (bytes == nullptr || size < 0 || size > capacity) {
    ErrorMsg(kM1dtTooLarge);
    return;
  }
  if (size > 0) std::memcpy(buffer, bytes, static_cast<size_t>(size));
  used_size = size;
  position = 0;
  if (ReadHeader()) {
    Unpack();
    ToNoteMode();
  }
}

Midi1Data::Midi1Data(const std::filesystem::path& path, int32_t capacity_bytes)
    : Midi1Data(path, capacity_bytes, HandOff::kAllowed) {}

Midi1Data::Midi1Data(const std::filesystem::path& path, int32_t capacity_bytes,
                     HandOff hand_off)
    : MidiData(capacity_bytes) {
  Warn(0);
  ReadPath(path, hand_off);
}

// Each way out leaves the state at kSongNotes, even after a failed read, so the state does not
// tell a caller whether the file was read.
void Midi1Data::ReadPath(const std::filesystem::path& path, HandOff hand_off) {
  state = kSongNotes;
  const int64_t size = plat::FileSize(path);
  if (size < 0) {
    ErrorMsg(kM1dtFileOpen);
    return;
  }
  if (size > capacity) {
    used_size = 0;
    ErrorMsg(kM1dtTooLarge);
    return;
  }
  if (!LoadFile(path)) {
    ErrorMsg(kM1dtFileOpen);
    state = kSongNotes;
    return;
  }
  if (PeekSmfFormat(buffer, used_size) == 0 && hand_off == HandOff::kAllowed) {
    // A format-0 file: read as a format-0 song (which does not hand it back) and
    // split into this song.
    used_size = 0;
    // HandOff::kNone stops the format-0 reader from passing the file back here, which could
    // otherwise go round without end.
    Midi0Data song(path, kDefaultMusicCapacity, Midi0Data::HandOff::kNone);
    if (song.state == kSongNotes && song.track != nullptr && song.track->event_count > 0) {
      SplitFormat0(song);
    }
  } else if (ReadHeader()) {
    // Unpack accepts only kSongBytes, so this step relies on LoadFile having set that state.
    Unpack();
    ToNoteMode();
  } else {
    used_size = 0;
  }
  state = kSongNotes;
  // With 0 a missing master volume is filled in without a report. A song that ended up with no
  // tracks gets none.
  EnsureMasterVolume(0);
}

Midi1Data::Midi1Data() : MidiData(kDefaultMusicCapacity) {
  Warn(0);
  division = 0;
  if (LoadFileWithDialog() && ReadHeader()) {
    Unpack();
    ToNoteMode();
  }
}

// A packed song is copied as raw bytes, cut to this capacity, along with the read position and
// chunk count that a later Unpack needs. In the other states each track is copied into a new one,
// so the two songs share no tracks.
Midi1Data::Midi1Data(const Midi1Data& song, int32_t capacity_bytes) : MidiData(capacity_bytes) {
  Warn(0);
  state = song.state;
  division = song.division;
  metre_override = song.metre_override;
  if (song.state == kSongBytes) {
    const int32_t n = std::min(song.used_size, capacity);
    if (n > 0) std::memcpy(buffer, song.buffer, static_cast<size_t>(n));
    used_size = n;
    position = std::min(song.position, n);
    chunk_count_ = song.chunk_count_;
    return;
  }
  for (int32_t i = 0; i < song.track_count; ++i) {
    const Midi1Track* source = song.tracks[i];
    // A track read from a file may have more room than half the song's capacity.
    const int64_t room = std::max<int64_t>(capacity_bytes, int64_t{source->capacity} * 2);
    // Room is the larger of the requested capacity and twice the source's: 1000 requested and a
    // source of 800 give 1600. The sum is made in 64 bits and capped before the cast, as doubling
    // could overflow.
    auto* copy = new Midi1Track(kTrackEmpty, static_cast<int32_t>(std::min<int64_t>(room, INT32_MAX)));
    if (source->mode == kTrackEvents) {
      copy->CopyEventModeEvents(*source);
    } else if (source->mode == kTrackNotes) {
      copy->CopyNoteModeEvents(*source);
    }
    AddTrack(copy);
  }
}

// The source must be in event mode. The new song takes that state only after its tracks are cut,
// so a refused source leaves an empty song in kSongNotes.
Midi1Data::Midi1Data(const Midi1Data& song, int32_t start_tick, int32_t end_tick)
    : MidiData(kDefaultMusicCapacity) {
  Warn(0);
  state = kSongNotes;
  if (song.state != kSongEvents) {
    ErrorMsg(0);
    return;
  }
  division = song.division;
  metre_override = song.metre_override;
  for (int32_t i = 0; i < song.track_count; ++i) {
    AddTrack(new Midi1Track(*song.tracks[i], start_tick, end_tick, kDefaultMusicCapacity));
  }
  state = song.state;
}

Midi1Data::Midi1Data(const Midi0Data& song, int32_t capacity_bytes) : MidiData(capacity_bytes) {
  Warn(0);
  state = kSongNotes;
  SplitFormat0(song);
}

// Copies the tracks and leaves the originals with the caller. Null entries are skipped, so later
// tracks can get a lower index than they had in the source list.
Midi1Data::Midi1Data(MidiTrack* const* source_tracks, int32_t count, int32_t song_division,
                     int32_t capacity_bytes)
    : MidiData(capacity_bytes) {
  Warn(0);
  state = kSongNotes;
  division = song_division;
  for (int32_t i = 0; i < count && source_tracks != nullptr; ++i) {
    if (source_tracks[i] != nullptr) AddTrack(new Midi1Track(*source_tracks[i], capacity_bytes));
  }
}

Midi1Data::~Midi1Data() { DeleteTracks(); }

// ---- track list ----

Midi1Track* Midi1Data::AddEmptyTrack(int32_t track_capacity) {
  auto* track = new Midi1Track(track_capacity);
  const int32_t before = track_count;
  AddTrack(track);  // deletes the track when the song is full
  return track_count > before ? track : nullptr;
}

// Takes ownership even when it fails. A caller that wants to keep using the pointer must first
// check that track_count grew.
void Midi1Data::AddTrack(Midi1Track* track) {
  if (track == nullptr) return;
  if (track_count >= kMaxSongTracks) {
    ErrorMsg(kM1dtTrackCount);
    delete track;
    return;
  }
  tracks[track_count++] = track;
}

// Takes ownership as AddTrack does. An index below 0 inserts at the front and one past the end
// appends.
void Midi1Data::InsertTrackAt(Midi1Track* track, int32_t index) {
  if (track == nullptr) return;
  if (track_count >= kMaxSongTracks) {
    ErrorMsg(kM1dtTrackCount);
    delete track;
    return;
  }
  index = std::clamp(index, 0, track_count);
  // Moving from the end down keeps each pointer from being overwritten before it has moved on.
  for (int32_t i = track_count; i > index; --i) tracks[i] = tracks[i - 1];
  tracks[index] = track;
  ++track_count;
}

// Later tracks move down by one, so a loop that deletes while counting up must not advance after a
// deletion.
void Midi1Data::DeleteTrack(int32_t index) {
  if (index < 0 || index >= track_count) return;
  delete tracks[index];
  for (int32_t i = index; i + 1 < track_count; ++i) tracks[i] = tracks[i + 1];
  tracks[--track_count] = nullptr;
}

void Midi1Data::DeleteTracks() {
  for (int32_t i = 0; i < track_count; ++i) {
    delete tracks[i];
    tracks[i] = nullptr;
  }
  track_count = 0;
}

void Midi1Data::SwapTracks(int32_t first, int32_t second) {
  if (first < 0 || second < 0 || first >= track_count || second >= track_count) return;
  std::swap(tracks[first], tracks[second]);
}

// ---- master volume ----

int Midi1Data::GetMasterVolume() const {
  int volume = -1;
  for (int32_t i = 0; i < track_count; ++i) {
    const int v = tracks[i]->GetMasterVolume();
    if (v < 0) continue;
    if (volume >= 0) {
      ErrorMsg(kM1dtManyMasterVolumes);
      continue;
    }
    volume = v;
  }
  return volume;
}

// Prefers the first track that has a channel, and falls back to track 0 when none has. An empty
// song is left as it is.
void Midi1Data::InsertMasterVolume(int32_t volume) {
  if (track_count == 0) return;
  Midi1Track* target = tracks[0];
  for (int32_t i = 0; i < track_count; ++i) {
    if (tracks[i]->GetChannel() != kNoChannel) {
      target = tracks[i];
      break;
    }
  }
  target->InsertMasterVolume(volume, 0);
}

void Midi1Data::EnsureMasterVolume(int warn) {
  // Zero is a real setting, so only a negative result counts as missing.
  if (GetMasterVolume() >= 0) return;
  if (warn == 1) ErrorMsg(kM1dtMasterVolumeSet);
  InsertMasterVolume(127);
}

// ---- queries ----

int32_t Midi1Data::GetLength() const {
  int32_t length = 0;
  for (int32_t i = 0; i < track_count; ++i) length = std::max(length, tracks[i]->GetLength());
  return length;
}

// The search goes track by track, not by time: a time signature at tick 960 in track 0 is returned
// before one at tick 0 in track 1. Without a match it returns 0 and leaves the output alone; metre
// may be null.
int Midi1Data::GetMetre(int32_t* metre) const {
  for (int32_t t = 0; t < track_count; ++t) {
    const Midi1Track* track = tracks[t];
    for (int32_t i = 0; i < track->event_count; ++i) {
      const MidiEvent* e = track->events[i];
      if (e->status == kStatusMeta && e->number == 0x58) {
        if (metre) *metre = e->value;
        return 1;
      }
    }
  }
  return 0;
}

// ---- header and states ----

int Midi1Data::ReadHeader() {
  if (used_size == 0) return 0;
  const int32_t at = position;
  if (at < 0 || at + kSmfHeaderSize > used_size) {
    ErrorMsg(kM1dtNotMidi);
    return 0;
  }
  if (std::memcmp(buffer + at, "MThd", 4) != 0) {
    int length = used_size - at;
    if (length < kMacBinaryHeaderSize + kSmfHeaderSize ||
        !GneSkipMacBinaryHeader(buffer + at, "MThd", &length)) {
      ErrorMsg(kM1dtNotMidi);
      return 0;
    }
    // Reading goes on at the same offset, so only the end of the data has to follow the length
    // that remains without the wrapper.
    used_size = at + length;
  }
  SmfHeader header;
  ReadSmfHeader(buffer + at, int64_t{used_size} - at, &header);
  if (header.format != 1) {
    ErrorMsg(kM1dtNotFormat1);
    return 0;
  }
  int32_t count = header.tracks;
  if (count > kMaxHeaderTracks) {
    ErrorMsg(kM1dtTrackCount);
    // Too many tracks is reported but not fatal. Unpack stops at the end of the bytes, so a count
    // that is too high cannot make it read past them.
    count = kFallbackTrackCount;
  }
  const int32_t header_division = header.division;
  // The division is the number of ticks in a quarter note, so zero would leave the song without a
  // time base.
  if (header_division == 0) {
    MidiData::ErrorMsg(kMddtFormat);
    return 0;
  }
  chunk_count_ = count;
  division = header_division;
  position = at + kSmfHeaderSize;
  return 1;
}

// Starts the buffer afresh: used_size is where Pack appends the first chunk, and position is where
// a later Unpack starts reading. The track count written here is provisional.
void Midi1Data::WriteHeader() {
  WriteHeaderBytes(1, track_count);
  position = kSmfHeaderSize;
  used_size = kSmfHeaderSize;
}

// Turns the chunks after the header into event-mode tracks, replacing those the song had. Position
// must already be past the header, as ReadHeader and Pack leave it. A chunk that cannot be read
// ends the loop, and the song still becomes kSongEvents with the tracks read so far.
void Midi1Data::Unpack() {
  if (state != kSongBytes) {
    ErrorMsg(kM1dtInternal);
    return;
  }
  // The cap keeps the loop from writing past the end of the tracks array, whatever number the
  // header announced.
  const int32_t announced = std::min(chunk_count_, kMaxSongTracks);
  DeleteTracks();
  MidiParseContext parse;  // the tracks of one file: running status goes on between them
  for (int32_t n = 0; n < announced; ++n) {
    // Chunks of other kinds between the tracks are stepped over.
    position = SkipForeignChunks(buffer, used_size, position);
    if (position >= used_size) {
      // The file ends before every announced track was read.
      ErrorMsg(0);
      break;
    }
    // Every chunk the song holds fits its track: the track gets room for it even
    // when it is longer than half the song's capacity.
    int64_t track_capacity = capacity;
    // Only a chunk that the bytes hold: a length running past them (the track refuses
    // it) must not size a buffer.
    const int64_t chunk = ChunkLength(buffer, used_size, position);
    // The 8 is the chunk's own id and length field. With a capacity of 2000, a chunk of 1000 bytes
    // gives 2 * (1000 + 8 + 256) = 2528, so the track gets 2528.
    if (chunk >= 0 && position + 8 + chunk <= used_size)
      track_capacity = std::max<int64_t>(track_capacity, 2 * (chunk + 8 + 256));
    auto* track = new Midi1Track(used_size, position, buffer, 0,
                                 static_cast<int32_t>(track_capacity), &parse);
    if (track->mode != kTrackEvents) {
      // The chunk could not be read (the track has said why); the tracks before
      // it are kept.
      delete track;
      break;
    }
    // The track's used_size covers its whole chunk, which puts position at the start of the next
    // one.
    position += track->used_size;
    tracks[track_count++] = track;
  }
  state = kSongEvents;
}

// The song's state and the mode of its tracks change together. Converting a single track alone
// would break the state checks the other methods rely on.
void Midi1Data::ToNoteMode() {
  if (state != kSongEvents) {
    ErrorMsg(kM1dtInternal);
    return;
  }
  for (int32_t i = 0; i < track_count; ++i) tracks[i]->ToNoteMode();
  state = kSongNotes;
}

void Midi1Data::ToEventMode() {
  if (state != kSongNotes) {
    ErrorMsg(kM1dtInternal);
    return;
  }
  for (int32_t i = 0; i < track_count; ++i) tracks[i]->ToEventMode();
  state = kSongEvents;
}

// Consumes the song: each track is deleted whether or not it was written, and only the bytes
// remain. Once a chunk does not fit, the later ones are dropped too, so SaveFile and GetPackedSize
// ask PackFits first.
void Midi1Data::Pack() {
  if (state != kSongEvents) {
    ErrorMsg(kM1dtInternal);
    return;
  }
  WriteHeader();
  int32_t written = 0;
  bool full = false;
  for (int32_t i = 0; i < track_count; ++i) {
    Midi1Track* track = tracks[i];
    if (!full) {
      if (!track->LastIsEndOfTrack()) track->AddEndOfTrack();
      LimitDataBytes(*track);
      track->ToChunk("MTrk");
      if (track->mode == kTrackChunk) {
        // Filling the buffer exactly counts as too large: with a capacity of 1000 and 900 used, a
        // chunk of 99 goes in and one of 100 does not. PackFits uses the same limit.
        if (int64_t{used_size} + track->used_size >= capacity) {
          ErrorMsg(kM1dtTooLarge);
          full = true;
        } else {
          std::memcpy(buffer + used_size, track->buffer, static_cast<size_t>(track->used_size));
          used_size += track->used_size;
          ++written;
        }
      }
    }
    delete track;
    tracks[i] = nullptr;
  }
  // The header counts the chunks that were written.
  track_count = 0;
  // Unpack reads this many chunks, so it must be the number written and not the number of tracks
  // the song had.
  chunk_count_ = written;
  WriteHeaderBytes(1, written);
  state = kSongBytes;
}

// Supplies the steps for SaveInState, which takes the song through its states around the write.
// Their error codes and reports are those of the format-1 song.
int Midi1Data::SaveFile(const std::filesystem::path& path) {
  SaveSteps steps;
  steps.open_error = kM1dtFileOpen;
  steps.internal_error = kM1dtInternal;
  steps.report = &Midi1Data::ErrorMsg;
  steps.pack = [&] {
    if (!PackFits()) {
      // The tracks that fit are written from a copy (with the too-large report);
      // the song itself keeps every track.
      Midi1Data copy(*this, capacity);
      copy.Pack();
      std::error_code why;
      if (!copy.SaveQuietly(path, &why)) ErrorMsg(kM1dtFileOpen, plat::WriteFailureText(why));
      // The song itself was not packed here and is still in event mode, so the step must not claim
      // that its bytes are ready.
      return false;
    }
    Pack();
    return state == kSongBytes;
  };
  steps.unpack = [this] { Unpack(); };
  steps.to_events = [this] { ToEventMode(); };
  steps.to_notes = [this] { ToNoteMode(); };
  return SaveInState(path, steps);
}

int Midi1Data::SaveFileWithDialog() {
  return SaveThroughDialog([this](const std::filesystem::path& path) { return SaveFile(path); });
}

// Packs for real to learn the size, then returns to notes. When everything fits, Unpack builds new
// track objects, so pointers to tracks held from before the call are no longer valid. When it does
// not fit, the size covers only the chunks the copy could hold.
int32_t Midi1Data::GetPackedSize() {
  if (state != kSongNotes) {
    ErrorMsg(kM1dtInternal);
    return 0;
  }
  ToEventMode();
  int32_t size;
  if (!PackFits()) {
    Midi1Data copy(*this, capacity);
    copy.Pack();
    size = copy.used_size;
  } else {
    Pack();
    size = used_size;
    Unpack();
  }
  ToNoteMode();
  return size;
}

// Adds up in 64 bits, so a very large song cannot wrap round and seem to fit. An estimate below
// the real size would let Pack drop tracks.
bool Midi1Data::PackFits() const {
  int64_t size = kSmfHeaderSize;
  for (int32_t i = 0; i < track_count; ++i) {
    int64_t chunk = EstimatedChunkSize(*tracks[i]);
    // Four bytes are a one-byte delta of zero and the three bytes FF 2F 00.
    if (!tracks[i]->LastIsEndOfTrack()) chunk += 4;  // the End of Track Pack adds
    size += chunk;
    if (size >= capacity) return false;
  }
  return true;
}

// ---- conversions ----

void Midi1Data::SplitFormat0(const Midi0Data& song) {
  if (song.state != kSongNotes || song.track == nullptr) {
    ErrorMsg(kM1dtInternal);
    return;
  }
  DeleteTracks();
  division = song.division;
  for (int32_t i = 0; i < kSplitTrackCount; ++i) {
    tracks[i] = new Midi1Track(kTrackNotes, capacity);
  }
  track_count = kSplitTrackCount;
  // The slot of each event: 0 the conductor track (meta events), 1 system-exclusive
  // messages, 2-17 channels 0-15; -1 an event no track takes.
  auto slot_of = [](const MidiEvent* e) {
    if (e->status == kStatusDeleted || IsEndOfTrack(e)) return -1;
    if (e->channel == kNoChannel) return e->status == kStatusMeta ? 0 : 1;
    if (e->channel >= 0 && e->channel <= 15) return e->channel + 1;
    return -2;  // a channel of a second port: no track of the layout holds it
  };
  const MidiTrack& source = *song.track;
  int32_t sizes[kSplitTrackCount] = {};
  for (int32_t i = 0; i < source.event_count; ++i) {
    const int slot = slot_of(source.events[i]);
    if (slot >= 0) ++sizes[slot];
  }
  // The extra place is for the End of Track.
  for (int32_t t = 0; t < kSplitTrackCount; ++t) tracks[t]->ReserveEvents(sizes[t] + 1);
  // The copies are cut from one pool rather than allocated one by one.
  EventPool pool;
  EventPool::Scope from_pool(pool);
  // Each counter holds the ticks since its track's last event. With deltas 10 on channel 0, 5 on
  // channel 1 and 20 on channel 0, channel 1 gets delta 15 and the second event of channel 0 gets
  // 25. The sums are 64-bit and cut to a valid delta when used.
  int64_t counters[kSplitTrackCount] = {};
  bool reported = false;
  for (int32_t i = 0; i < source.event_count; ++i) {
    const MidiEvent* e = source.events[i];
    // Time is added before any event is skipped, so the delta of a dropped event still moves the
    // later ones to their right tick.
    for (int64_t& c : counters) c += e->delta;
    if (IsEndOfTrack(e)) {
      // One End of Track in the source closes all the split tracks at the same tick, each with the
      // delta its own counter has reached.
      for (int32_t t = 0; t < kSplitTrackCount; ++t) {
        tracks[t]->AddEndOfTrackAt(SaturatedDelta(counters[t]));
        counters[t] = 0;
      }
      continue;
    }
    const int slot = slot_of(e);
    if (slot == -1) continue;
    if (slot < 0) {
      // One report is enough for the whole split, however many events are left out.
      if (!reported) ErrorMsg(kM1dtChannel);
      reported = true;
      continue;
    }
    auto* copy = new MidiEvent(*e);
    copy->delta = SaturatedDelta(counters[slot]);
    counters[slot] = 0;
    tracks[slot]->AddEvent(copy);
  }
  // A source without End of Track still gives complete tracks.
  for (int32_t t = 0; t < kSplitTrackCount; ++t) {
    if (!tracks[t]->LastIsEndOfTrack()) {
      tracks[t]->AddEndOfTrackAt(SaturatedDelta(counters[t]));
    }
  }
  state = kSongNotes;
}

void Midi1Data::MergeToFormat0(Midi0Data& song) const {
  if (state != kSongNotes) {
    ErrorMsg(kM1dtInternal);
    return;
  }
  song.division = division;
  if (song.track == nullptr) song.track = new MidiTrack(kTrackNotes, song.capacity);
  MidiTrack& out = *song.track;
  if (track_count == 0) {
    // With nothing to merge, the target is emptied and still given an End of Track, so it remains
    // a complete track.
    out.FreeAllEvents();
    out.mode = kTrackNotes;
    out.AddEndOfTrack();
  } else {
    // An array of Midi1Track pointers cannot stand in for an array of MidiTrack pointers, so they
    // are copied one by one. The add and insert methods keep track_count within this size.
    const MidiTrack* sources[kMaxSongTracks];
    for (int32_t t = 0; t < track_count; ++t) sources[t] = tracks[t];
    out.MergeTracks(track_count, sources);
  }
  song.state = kSongNotes;
}
