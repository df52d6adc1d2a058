// MFi files: header, information chunks, the melo and cmid forms, and the multi-track form.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>

#include "export/ringtone/mfi.h"
#include "export/ringtone/voice_tables.h"
#include "platform/core/message_sink.h"
#include "util/byte_cursor.h"
#include "util/module_error.h"

namespace {

// The reporter is a function-local static, so it is constructed on the first call and later calls
// share it. It pairs the MFDT error codes with the text shown for them, and MFiData::ErrorMsg goes
// through it. A new kMfdt code needs a row here to have its own text.
ModuleErrorReporter& Reporter() {
  static ModuleErrorReporter reporter(
      "MFDT", "MFiデータでエラーが発生しました。",
      {{kMfdtInternal, "MFiデータ処理で内部エラーが発生しました。"},
       {kMfdtTooManyTracks, "トラックの数が多すぎます。"},
       {kMfdtVoiceCount, "読み込んだファイルのボイス数が設定と一致していません。"},
       {kMfdtBadTrack, "MFiのトラックの指定に誤りがあります。"},
       {kMfdtUndefinedEvent, "MFiで未定義のイベントが指定されました。"},
       {kMfdtBadChannel, "MFiのチャネルの指定に誤りがあります。"},
       {0x20000008, "MFiでメモリの割り当てに失敗しました。"},
       {kMfdtShaping,
        "機種ごとのデータ整形でエラーが発生しました。おそらく変換には問題ありません。"},
       {kMfdt16Voice, "16ボイスPMDの読み込みは、サポートしていません。"},
       {kMfdtChannels, "使用されているチャネル数に問題があります。"},
       {kMfdtChannels2, "使用されているチャネル数に問題があります。"},
       {kMfdtTargetChannel, "目的のチャネルに問題があります。"},
       {kMfdtTargetTrack, "目的のチャネルとトラックに問題があります。"},
       {kMfdtDrumInfo, "ドラムの情報に問題があります。"}});
  return reporter;
}

ModuleErrorReporter& HeaderReporter() {
  static ModuleErrorReporter reporter(
      "MFHD", "MFiのヘッダでエラーが発生しました。",
      {{kMfhdInternal, "MFiのヘッダで内部エラーが発生しました。"},
       {kMfhdBadType, "MFiのボイスタイプに誤りがあります。"},
       {kMfhdBadHeader, "MFiのヘッダに誤りがあります。"}});
  return reporter;
}

// Event loops report through this so that a damaged stream with thousands of bad events does not
// raise thousands of messages. The record of codes already seen is reset by the public
// constructors, so a newly built or loaded song starts reporting afresh.
void ReportOnce(uint32_t code) {
  if (RingtoneReports().Once(code)) MFiData::ErrorMsg(code);
}

// Type 250 is not part of this set; the multi-track code that also accepts it tests for it
// separately.
bool MultiType(int32_t t) { return (t >= 6 && t <= 9) || t == 32; }
// The types whose header is written with a track byte of 4. Type 254 is left out because it is
// written as one merged stream with a track byte of 1.
bool FourTrackType(int32_t t) { return (t >= 4 && t <= 9) || t == 32 || t == 255; }

// Returns exactly four characters, the length Build stores. A null result makes Build leave the
// vers chunk out altogether.
const char* VersText(int32_t t) {
  if (t == 1 || t == 252) return "0100";
  if (t == 6 || t == 7 || t == 32) return "0300";
  if (t == 4 || t == 5 || t == 8 || t == 9 || t == 254 || t == 255) return "0200";
  return nullptr;
}

}  // namespace

// ---- header ----

void MFiHeader::ErrorMsg(uint32_t code) { HeaderReporter().ErrorMsg(code); }

// Types not listed here, 250 and 252 among them, fall back to device_type 1. The header's type can
// therefore differ from the type held by the MFiData that owns it, and Write takes its track byte
// from the header's own type.
MFiHeader::MFiHeader(int32_t type) : device_type(type) {
  if (type == 4) {
    version = 257;
  } else if ((type >= 5 && type <= 9) || type == 32) {
    version = 258;
  } else if (type == 254 || type == 255) {
    std::memcpy(id, "cmid", 4);
    version = 258;
  } else {
    version = 257;
    device_type = 1;
  }
}

// Reads the fixed 13 bytes: id (4), total length (4, skipped), header length (2), version (2) and
// track byte (1). On false the type is kMfiUnknownId and callers must not go on to the chunks. On
// true the image is known to hold at least 13 bytes, which the callers' "size - 13" relies on.
bool MFiHeader::Parse(const uint8_t* bytes, size_t size) {
  ByteReader in(bytes, size);
  in.Bytes(id, 4);
  in.Skip(4);
  // Counts the bytes after this field: two of version, one of track byte, then the information
  // chunks. That is why callers subtract 3 to get the length of the chunks.
  header_length = in.U16Be();
  const int low = in.U8(), high = in.U8();
  track_byte = in.U8();
  // The check comes after the last read, so one test covers a shortage at any of the fields above.
  if (!in.ok()) {
    ErrorMsg(kMfhdBadHeader);  // fewer than the 13 header bytes
    device_type = kMfiUnknownId;
    return false;
  }
  // The version stands low byte first, unlike the big-endian lengths around it. Bytes 02 01 give 1
  // * 256 + 2 = 258.
  version = high * 256 + low;
  if (std::memcmp(id, "cmid", 4) == 0) {
    // In a cmid file the track byte selects between two forms; in a melo file it is taken over as
    // the device type itself, so a track byte of 4 gives type 4.
    device_type = track_byte == 1 ? kMfiCmid16 : kMfiCmid4;
  } else if (std::memcmp(id, "melo", 4) == 0) {
    device_type = track_byte;
  } else {
    ErrorMsg(kMfhdBadType);
    device_type = kMfiUnknownId;
    return false;
  }
  return true;
}

// Needs the finished lengths of the chunks and the tracks, so it runs after both are built. With
// 20 bytes of chunks and 100 of tracks, the total field is 125 (the bytes after it), the header
// length is 23, and the whole file is 8 + 125 = 133 bytes.
void MFiHeader::Write(int32_t info_length, int64_t track_length) {
  // Reporting does not stop the write; the 13 bytes are still produced.
  if (3 + info_length > 9999) ErrorMsg(kMfhdBadHeader);
  ByteWriter out(written, sizeof written);
  out.Bytes(id, 4);
  out.U32Be(static_cast<uint32_t>(5 + info_length + track_length));
  out.U16Be(static_cast<uint32_t>(3 + info_length));
  out.U8(static_cast<uint8_t>(version & 0xFF));
  out.U8(static_cast<uint8_t>(version >> 8));
  // Stays 0 for a type that is neither single-track nor four-track, which is reported below.
  uint8_t tracks = 0;
  if (device_type == 1 || device_type == 254) {
    tracks = 1;
  } else if (FourTrackType(device_type)) {
    tracks = 4;
  } else {
    ErrorMsg(kMfhdBadType);
  }
  out.U8(tracks);
  written_length = 13;
}

// ---- information chunks ----

const char* const MFiInfoList::kIds[kSlots] = {"titl", "sorc", "vers", "code", "date", "copy",
                                               "prot", "note", "exst", "supt", "auth"};

// Replaces whatever the slot held. Data beyond kMfiInfoData bytes is cut off without a report.
// chunk_id must have four readable characters, and data may be null when n is 0 because the copy
// is then skipped.
void MFiInfoList::Set(int slot, const char* chunk_id, const void* data, size_t n) {
  auto c = std::make_unique<MFiInfoChunk>();
  std::memcpy(c->id, chunk_id, 4);
  c->length = static_cast<int32_t>(std::min(n, kMfiInfoData));
  if (c->length) std::memcpy(c->data, data, static_cast<size_t>(c->length));
  chunks[slot] = std::move(c);
}

// The result points into a chunk this list owns, so it is dead once Set or Build replaces that
// slot. Null means the id is absent, and callers test for it.
const MFiInfoChunk* MFiInfoList::Find(const char* chunk_id) const {
  for (const auto& c : chunks)
    if (c && std::memcmp(c->id, chunk_id, 4) == 0) return c.get();
  return nullptr;
}

void MFiInfoList::Build(int32_t type, const std::string& title, const std::string& copyright,
                        uint8_t source) {
  device_type = type;
  for (auto& c : chunks) c.reset();
  Set(0, "titl", title.data(), title.size());
  Set(1, "sorc", &source, 1);
  if (const char* vers = VersText(type)) Set(2, "vers", vers, 4);
  if (type == 254) {
    const uint8_t code = 0x80;
    Set(3, "code", &code, 1);
  } else {
    Set(5, "copy", copyright.data(), copyright.size());
  }
  if ((type >= 4 && type <= 9) || type == 32 || type == 254 || type == 255) {
    const uint8_t note[2] = {0x00, 0x01};
    Set(7, "note", note, 2);
  }
  if (type == 254) {
    const uint8_t exst[2] = {0x00, 0x00};
    Set(8, "exst", exst, 2);
  }
}

// Stores each chunk in the slot of its id. Unknown ids are passed over and a repeated id keeps its
// last occurrence. Slots are not cleared first, so callers hand over a fresh list.
void MFiInfoList::Parse(const uint8_t* bytes, size_t size) {
  ByteReader in(bytes, size);
  while (in.remaining() >= 6) {
    char chunk_id[4];
    in.Bytes(chunk_id, 4);
    const uint16_t n = in.U16Be();
    ByteReader data = in.Sub(n);
    for (int slot = 0; slot < kSlots; ++slot)
      if (std::memcmp(chunk_id, kIds[slot], 4) == 0) {
        // The stored data keeps at most its 256 bytes.
        Set(slot, kIds[slot], data.Here(), data.size());
        break;
      }
    // Tested after the store, so a chunk whose data could not be taken in full still reaches its
    // slot before the loop ends.
    if (!in.ok()) break;
  }
}

// Rebuilds the byte image from the slots, in slot order, except for type 254, which uses an order
// of its own. The caller must set device_type first, since it picks the order.
void MFiInfoList::Write() {
  // Slot numbers in the order they are written: vers, code, titl, date, sorc, note, exst, prot,
  // copy, supt, auth. It has to stay a permutation of 0 to 10, or a chunk would be lost or written
  // twice.
  static const int kCmidOrder[kSlots] = {2, 3, 0, 4, 1, 7, 8, 6, 5, 9, 10};
  written.clear();
  for (int k = 0; k < kSlots; ++k) {
    const int slot = device_type == 254 ? kCmidOrder[k] : k;
    const MFiInfoChunk* c = chunks[slot].get();
    if (c == nullptr) continue;
    uint8_t head[6];
    ByteWriter out(head, 6);
    out.Bytes(c->id, 4);
    out.U16Be(static_cast<uint32_t>(c->length));
    written.insert(written.end(), head, head + 6);
    written.insert(written.end(), c->data, c->data + c->length);
  }
  written_length = static_cast<int32_t>(written.size());
}

// ---- MFiData ----

void MFiData::ErrorMsg(uint32_t code) { Reporter().ErrorMsg(code); }

// Codes C0 to C6 double from 6 and C8 to CE double from 15. C4 has no case because its value, 6 *
// 16 = 96, is the default, which C7, CF and other codes also get.
int32_t MFiData::TimebaseOfCode(int code) {
  switch (code) {
    case 0xC0: return 6;
    case 0xC1: return 12;
    case 0xC2: return 24;
    case 0xC3: return 48;
    case 0xC5: return 192;
    case 0xC6: return 384;
    case 0xC8: return 15;
    case 0xC9: return 30;
    case 0xCA: return 60;
    case 0xCB: return 120;
    case 0xCC: return 240;
    case 0xCD: return 480;
    case 0xCE: return 960;
    default: return 96;
  }
}

// Fills sixteen song-wide voices, numbered track * 4 + voice. Voice 9, which is voice 1 of track
// 2, gets kind 1 (drums) and the others kind 2; an unknown type gets 0 throughout.
void MFiData::InitVoiceKinds(int32_t* kinds) const {
  const int32_t t = device_type;
  const bool known = t == 1 || (t >= 4 && t <= 9) || t == 32 || t == 250 || t == 252 ||
                     t == 254 || t == 255;
  for (int v = 0; v < 16; ++v) kinds[v] = known ? (v == 9 ? 1 : 2) : 0;
}

// The unnamed bool only selects this overload. It builds no header, chunks or tracks, so that
// MultiMFiData can run its own parsing or building after the base is constructed.
MFiData::MFiData(int32_t type, int32_t capacity_value, bool)
    : MusicData(capacity_value), device_type(type) {}

MFiData::MFiData(int32_t type, int32_t capacity_value)
    : MusicData(capacity_value), device_type(type) {
  RingtoneReports().Reset();
  header = std::make_unique<MFiHeader>(type);
  info = std::make_unique<MFiInfoList>();
  info->Build(type, "no title", "no copyright", source_byte);
  tracks[0] = std::make_unique<MFiTrack>(0, type);
  for (int v = 0; v < 16; ++v) tracks[0]->events->voice_kinds[v] = 2;
  track_count = 1;
}

// If the load fails or gives no bytes, header and info stay null, which WriteFile takes as nothing
// to write.
MFiData::MFiData(const std::filesystem::path& path, int32_t type, int32_t capacity_value)
    : MusicData(capacity_value), device_type(type) {
  RingtoneReports().Reset();
  if (Load(path) == 1 && used_size > 0) Parse();
}

// The capacity is at least 1 even for empty input, so the base is not asked for a zero-sized
// buffer. kMfiFromBytes holds the place until Parse sets the real type from the header.
MFiData::MFiData(const uint8_t* bytes, size_t length)
    : MusicData(static_cast<int32_t>(std::max<size_t>(length, 1))), device_type(kMfiFromBytes) {
  RingtoneReports().Reset();
  if (bytes && length) std::memcpy(buffer, bytes, length);
  used_size = static_cast<int32_t>(length);
  if (length) Parse();
}

// The four-track and single-track types keep one end-of-track event per track, while the merged
// cmid stream has them removed. Other types are reported and leave the object without header or
// tracks, so WriteFile gives no bytes.
MFiData::MFiData(const MobileData& song, int32_t type, int32_t capacity_value)
    : MusicData(capacity_value), device_type(type) {
  RingtoneReports().Reset();
  if (type == 1 || type == 4 || type == 5 || type == 252 || type == 255) {
    BuildFromMobileData(song);
    KeepLastEndOfTrack();
  } else if (type == 254) {
    BuildCmidFromMobileData(song);
    if (tracks[0]) tracks[0]->events->DeleteKind(kKindEndOfTrack);
  } else {
    ErrorMsg(kMfdtVoiceCount);
  }
}

MFiData::~MFiData() = default;

void MFiData::NewHeaderAndInfo(int32_t type, const MobileData& song) {
  header = std::make_unique<MFiHeader>(type);
  info = std::make_unique<MFiInfoList>();
  info->Build(type, song.title, song.copyright, source_byte);
}

// Packs the active voices four to a track in the order they come, without regard to their index.
// Six voices in a type 4 song give a track of four, a track of two, and two empty tracks.
// MultiMFiData's version places voices by index instead.
void MFiData::BuildFromMobileData(const MobileData& song) {
  std::vector<std::vector<MobileChannel*>> groups;
  std::vector<MobileChannel*> group;
  bool stopped = false;
  for (MobileChannel* v : song.ActiveVoices()) {
    // Tested before the voice is added, so sixteen voices pass and the seventeenth is reported and
    // ends the loop.
    if (groups.size() == 4) {
      ErrorMsg(kMfdtTooManyTracks);
      stopped = true;
      break;
    }
    group.push_back(v);
    if (group.size() == 4) {
      groups.push_back(group);
      group.clear();
    }
  }
  if (!stopped && !group.empty()) groups.push_back(group);
  NewHeaderAndInfo(device_type, song);
  // A single-track type with more than four voices is reported, but the build goes on with the
  // first group.
  if (((device_type == 1 || device_type == 252) && groups.size() > 1)) ErrorMsg(kMfdtTooManyTracks);
  if (device_type == 1 || device_type == 252) {
    track_count = 1;
  } else if (FourTrackType(device_type)) {
    track_count = 4;
  } else {
    ErrorMsg(kMfdtVoiceCount);
    track_count = 0;
  }
  // Every track below track_count gets an object, empty where there is no group, so the later
  // loops find no gaps.
  for (int32_t j = 0; j < track_count; ++j) {
    if (j < static_cast<int32_t>(groups.size())) {
      MobileTrack merged(groups[j].data(), static_cast<int32_t>(groups[j].size()), capacity);
      tracks[j] = std::make_unique<MFiTrack>(merged, j, device_type, capacity);
    } else {
      tracks[j] = std::make_unique<MFiTrack>(j, device_type);
    }
  }
}

// Merges up to sixteen voices into one track. The voices beyond that are reported and dropped, and
// the first sixteen are still built.
void MFiData::BuildCmidFromMobileData(const MobileData& song) {
  std::vector<MobileChannel*> voices;
  for (MobileChannel* v : song.ActiveVoices()) {
    if (voices.size() == 16) {
      ErrorMsg(kMfdtChannels2);
      break;
    }
    voices.push_back(v);
  }
  MobileTrack merged(voices.data(), static_cast<int32_t>(voices.size()), capacity);
  tracks[0] = std::make_unique<MFiTrack>(merged, 1, device_type, capacity);
  NewHeaderAndInfo(device_type, song);
  track_count = 1;
}

// Moves the voice-type events of the tracks to the front of track 0, renumbered from track-local
// to song-wide voices: voice 1 of track 2 becomes 2 * 4 + 1 = 9. Afterwards these events may carry
// voices up to 15, while other events keep to the voices of their track.
void MFiData::CollectVoiceTypes() {
  MobileEventList collected;
  for (int32_t j = 0; j < track_count; ++j) {
    if (!tracks[j]) continue;
    for (auto& e : tracks[j]->events->events) {
      if (!e->IsControl(kKindVoiceType)) continue;
      const int32_t song_voice = j * 4 + (e->voice & 3);
      // An event naming a voice outside 0 to 3 is reported and not collected, but it is still
      // removed from its track below.
      if (song_voice > 15 || e->voice < 0 || e->voice > 3) {
        ReportOnce(kMfdtBadChannel);
      } else {
        collected.push_back(NewMobileControl(0, song_voice, kKindVoiceType, e->value));
      }
      // Only marked here and removed by Compact after the loop, because erasing now would disturb
      // the range being walked.
      e->status = kMobileEmpty;
    }
    tracks[j]->events->Compact();
  }
  if (!tracks[0]) return;
  auto& ev = tracks[0]->events->events;
  // The moved events have delta 0, so putting them first does not shift the music behind them.
  ev.insert(ev.begin(), std::make_move_iterator(collected.begin()),
            std::make_move_iterator(collected.end()));
}

// The order matters: voice types are settled before the tracks are turned into bytes, and the
// header comes last because it holds both lengths. used_size is 0 until the final line, so each
// early return leaves an object with no bytes rather than half a file.
void MFiData::WriteFile(int model) {
  used_size = 0;
  if (!header || !info || track_count <= 0) return;  // nothing built or loaded
  info->device_type = device_type;
  info->Write();
  // Three treatments of voice types: single-track files drop them, types 254 and 255 leave them
  // where they are, and the rest gather them in track 0.
  if (device_type == 1 || device_type == 252) {
    DeleteVoiceTypes();
  } else if (device_type != 254 && device_type != 255) {
    CollectVoiceTypes();
  }
  int64_t total = 0;
  for (int32_t j = 0; j < track_count; ++j) {
    if (!tracks[j]) continue;
    tracks[j]->events->Compact();
    tracks[j]->Build(model);
    if (tracks[j]->overflowed()) return;  // reported; no bytes
    total += tracks[j]->written_length;
  }
  header->Write(info->written_length, total);
  const int64_t size = 13 + int64_t{info->written_length} + total;
  // Checked before the first byte goes out, so a song that is too large leaves the buffer as it
  // was.
  if (size > capacity) {
    MFiTrack::ErrorMsg(kMftkSizeOver);
    return;
  }
  ByteWriter out(buffer, static_cast<size_t>(capacity));
  out.Bytes(header->written, 13);
  out.Bytes(info->written.data(), info->written.size());
  for (int32_t j = 0; j < track_count; ++j)
    if (tracks[j]) out.Bytes(tracks[j]->bytes().data(), tracks[j]->bytes().size());
  used_size = static_cast<int32_t>(out.pos());
}

// Takes the type from the header, then the information chunks, then the tracks. A bad header or an
// unsupported type ends with track_count 0, which makes the later loops and WriteFile do nothing.
void MFiData::Parse() {
  const uint8_t* bytes = buffer;
  const size_t size = UsedBytes();
  header = std::make_unique<MFiHeader>(1);
  if (!header->Parse(bytes, size)) {
    device_type = kMfiUnknownId;
    track_count = 0;
    return;
  }
  device_type = header->device_type;
  info = std::make_unique<MFiInfoList>();
  if (header->header_length < 3) HeaderReporter().ErrorMsg(kMfhdBadHeader);
  // Limited at both ends: a header length under 3 counts as no chunks, and a length past the image
  // is cut to what is there. A header length of 23 gives 20 bytes of chunks, so the tracks begin
  // at offset 33.
  const size_t info_length = std::min<size_t>(
      static_cast<size_t>(std::max(0, header->header_length - 3)), size - 13);
  info->Parse(bytes + 13, info_length);
  info->written_length = static_cast<int32_t>(info_length);
  info->device_type = device_type;
  // A type 254 file is recognised by the version text 0200 and then goes on as kMfiCmidRead.
  // Another version or none is reported, but parsing continues with type 254.
  if (device_type == 254) {
    const MFiInfoChunk* vers = Vers();
    if (vers && vers->length >= 4 && std::memcmp(vers->data, "0200", 4) == 0) {
      device_type = kMfiCmidRead;
    } else {
      ErrorMsg(kMfdt16Voice);
    }
  }
  if (device_type == 1 || device_type == 252) {
    track_count = 1;
  } else if (device_type == 4 || device_type == 5 || device_type == 250 || device_type == 254 ||
             device_type == 255) {
    track_count = 4;
  } else {
    ErrorMsg(kMfdtVoiceCount);
    track_count = 0;
    return;
  }
  // Types 250 and 254 hold one stream for the whole song, so it is dealt out over four tracks; the
  // others have separate track chunks.
  if (device_type == 250 || device_type == 254) {
    ParseCmidStream(13 + info_length);
  } else {
    ParseTracks(13 + info_length);
  }
}

// Reads the track chunks one after another, turns voice assignments into voice types, and brings
// the tracks to 96 ticks per quarter note.
void MFiData::ParseTracks(size_t offset) {
  int32_t kinds[16];
  InitVoiceKinds(kinds);
  const size_t size = UsedBytes();
  int32_t timebase = -1;
  for (int32_t j = 0; j < track_count; ++j) {
    if (offset >= size) {
      // A file cut short still gets its full number of track objects, because the loops below use
      // tracks[j] without a null test.
      tracks[j] = std::make_unique<MFiTrack>(j, device_type);  // absent: empty
      continue;
    }
    tracks[j] = std::make_unique<MFiTrack>(buffer + offset, size - offset, j, device_type, kinds,
                                           kMobileCapacity);
    // Moves on by the length the track found for itself, and by at least 1 so that the offset
    // keeps growing.
    offset += static_cast<size_t>(std::max(tracks[j]->written_length, 1));
    // The last track that names a timebase decides it for the whole song.
    if (tracks[j]->timebase > 0) timebase = tracks[j]->timebase;
  }
  // Voice assignments become voice types at the start of the target track.
  std::vector<std::pair<int32_t, int32_t>> assigned;  // (song-wide voice, data byte)
  // Assignments are gathered first and applied afterwards, because inserting into a track while
  // its events are being walked would invalidate the loop. The byte holds the song-wide voice
  // above bit 2 and the drum flag in bit 0: 73 means voice 9 (73 / 8) with the flag set, so voice
  // 1 of track 2 becomes a drum voice.
  for (int32_t j = 0; j < track_count; ++j) {
    for (auto& e : tracks[j]->events->events) {
      if (!e->IsControl(kKindVoiceAssign)) continue;
      assigned.emplace_back(e->value / 8, e->value);
      e->status = kMobileEmpty;
    }
  }
  for (const auto& [s, value] : assigned) {
    const int32_t target = s / 4;
    // The byte can name voices beyond the tracks that exist, so an assignment without a target is
    // reported and skipped.
    if (target > 3 || target >= track_count || !tracks[target]) {
      ReportOnce(kMfdtBadTrack);
      continue;
    }
    tracks[target]->voice_kinds[s % 4] = (value & 1) ? 1 : 2;
    tracks[target]->events->InsertEvent(0, 2, NewMobileControl(0, s % 4, kKindVoiceType, value & 1));
  }
  for (int32_t j = 0; j < track_count; ++j) {
    tracks[j]->events->Compact();
    // 48 stands in when no track named a timebase. The field must be set before ScaleTimebase,
    // which works from it.
    tracks[j]->timebase = timebase > 0 ? timebase : 48;
    tracks[j]->ScaleTimebase(96);
  }
  // Voice 1 of track 2 is the drum voice even where the file does not say so: a voice type of 1 is
  // added unless one is already there.
  if (track_count >= 2 && tracks[2]) {
    MobileTrack& t = *tracks[2]->events;
    bool has = false;
    for (const auto& e : t.events)
      if (e->IsControl(kKindVoiceType) && e->voice == 1 && e->value == 1) has = true;
    if (!has) t.InsertEvent(0, 2, NewMobileControl(0, 1, kKindVoiceType, 1));
    const MFiInfoChunk* vers = Vers();
    const bool v300 = vers && vers->length >= 4 && std::memcmp(vers->data, "0300", 4) == 0;
    // Files whose version is not 0300, including those without a vers chunk, have their drum notes
    // lowered by 10, so 45 becomes 35, the lowest note of the drum table.
    if (!v300)
      for (auto& e : t.events)
        if (e->IsNote() && e->voice == 1) e->note -= 10;
  }
}

namespace {

// The events of a cmid stream into four tracks: its four slots name channels, each
// channel gets the first free voice of the sixteen (channel 10, the drums, voice 9),
// and every track keeps its own distance since its last event.
class CmidStreamReader {
 public:
  // Channel 9, counted from 0, is tied to voice 9 from the start, and the voice is marked as used
  // so that no other channel can take it. The reader keeps a reference to the array; its four
  // tracks must exist before the first event.
  explicit CmidStreamReader(std::unique_ptr<MFiTrack> (&tracks)[4]) : tracks_(tracks) {
    std::fill(std::begin(voice_of_channel_), std::end(voice_of_channel_), -1);
    voice_of_channel_[9] = 9;
    voice_used_[9] = true;
  }

  // One 4-byte event: a delta, then a note (b1 not FF) or a control of the slot b3 / 64.
  void Event(int32_t delta, uint8_t b1, uint8_t b2, uint8_t b3) {
    // Time passes for each track at once, but a track's count is cleared only when an event is
    // added to it. With deltas 10 and 5, where the first event goes to track 0 and the second to
    // track 1, the second is added with 15.
    for (auto& a : acc_) a += delta;
    if (b1 != 0xFF) {
      Note(b1, b2, b3);
    } else {
      Control(b2, b3);
    }
  }

  int32_t timebase() const { return timebase_; }
  bool drums() const { return drums_; }

 private:
  // Clears the count as it reads it, so it is called only when an event is really added. Callers
  // return early before this point, which leaves the time for the track's next event. The 64-bit
  // sum is capped to what a delta can hold.
  int32_t Take(int32_t track) {
    const int32_t d = static_cast<int32_t>(std::min<int64_t>(acc_[track], INT32_MAX));
    acc_[track] = 0;
    return d;
  }

  // Voices are given out in order of first use: if channel 5 is heard first it gets voice 0, and
  // channel 0 after it gets voice 1. The choice then holds for the rest of the stream.
  int32_t VoiceFor(int32_t channel) {
    if (voice_of_channel_[channel] >= 0) return voice_of_channel_[channel];
    for (int32_t v = 0; v < 16; ++v) {
      if (!voice_used_[v]) {
        voice_used_[v] = true;
        voice_of_channel_[channel] = v;
        return v;
      }
    }
    ReportOnce(kMfdtChannels);
    return -1;
  }

  MobileTrack& TrackOf(int32_t voice) { return *tracks_[voice / 4]->events; }

  // The top two bits of b1 are the slot and the low six the key. The upper six bits of b3,
  // doubled, give an even value from 0 to 126, and its low two bits select the octave or drum
  // variant.
  void Note(uint8_t b1, uint8_t b2, uint8_t b3) {
    const int32_t channel = slot_channel_[b1 / 64];
    if (channel == 9) {
      int32_t note = MFiTrack::DrumNoteOfKey(b1 % 64, b3 % 4);
      // A key without a drum note is warned about and played as 35, so the rhythm keeps its event.
      if (note < 0) {
        MFiTrack::Warn(kMftkInternal);
        note = 35;
      }
      drums_ = true;
      // Drums go straight to voice 1 of track 2, which is voice 9 of the song, without asking
      // VoiceFor.
      tracks_[2]->events->AddNote(Take(2), 1, note, b2, (b3 / 4) * 2);
      return;
    }
    const int32_t v = VoiceFor(channel);
    if (v < 0) return;
    // Key 12 gives 45 + 12 = 57 before the octave shift of the low bits of b3.
    const int32_t note = 45 + b1 % 64 + MFiTrack::OctaveShiftOfCode(b3 & 3);
    TrackOf(v).AddNote(Take(v / 4), v % 4, note, b2, (b3 / 4) * 2);
  }

  // Events for the whole song go to track 0 as kAllVoices, and the others to the track of the
  // slot's channel. The slot is the top two bits of b3, though B0, the tempo codes and E3 use the
  // whole byte as a value.
  void Control(uint8_t b2, uint8_t b3) {
    const int32_t slot = b3 / 64;
    const int32_t channel = slot_channel_[slot];
    MobileTrack& first = *tracks_[0]->events;
    if (b2 == 0xB0) {
      first.AddControl(Take(0), kAllVoices, kKindMasterVolume, b3);
    } else if (b2 >= 0xC0 && b2 <= 0xCF) {
      // Leaves before the division below, and before Take, so the elapsed time is kept for the
      // next event.
      if (b3 == 0) {
        ReportOnce(kMftkBadTempo);
        return;
      }
      // The code gives the timebase and b3 the tempo: 120 beats per minute become 60000000 / 120 =
      // 500000 microseconds per beat. The last timebase in the stream is the one later applied to
      // the whole song.
      timebase_ = MFiData::TimebaseOfCode(b2);
      first.AddControl(Take(0), kAllVoices, kKindTempo, 60000000 / b3);
    } else if (b2 == 0xD0) {
      first.AddControl(Take(0), kAllVoices, kKindMarker, b3 % 64);
    } else if (b2 == 0xD1 || b2 == 0xDF) {
    } else if (b2 == 0xDE) {
      // Spends track 0's time on an empty event, whereas D1 and DF above add nothing and leave the
      // time waiting.
      first.AddNop(Take(0));
    } else if (b2 == 0xE0 || b2 == 0xE2) {
      // Programs and volumes for the drum channel are ignored, and their time stays in the counts.
      if (channel == 9) return;
      const int32_t v = VoiceFor(channel);
      if (v < 0) return;
      if (b2 == 0xE0) {
        // Six bits hold only 64 programs, so the bank supplies the rest: bank 1 with value 5 gives
        // program 69.
        TrackOf(v).AddControl(Take(v / 4), v % 4, kKindProgram, bank_[channel] * 64 + b3 % 64);
      } else {
        TrackOf(v).AddControl(Take(v / 4), v % 4, kKindVolume, (b3 % 64) * 2);
      }
    } else if (b2 == 0xE1) {
      // Adds no event; it affects the programs that follow on this channel. The bank belongs to
      // the channel, not the slot, so it survives a slot being pointed elsewhere.
      bank_[channel] = b3 & 1;
    } else if (b2 == 0xE3) {
      first.AddControl(Take(0), kAllVoices, kKindPan, b3 != 0 ? 1 : 0);
    } else if (b2 == 0xE4) {
      const int32_t v = VoiceFor(channel);
      if (v >= 0) TrackOf(v).AddNop(Take(v / 4));
    } else if (b2 == 0xE5) {
      // Points a slot at another channel for the events after it: 0x49 sets slot 1 to channel 9,
      // which makes that slot the drums.
      slot_channel_[slot] = b3 % 16;
    } else {
      ReportOnce(kMfdtUndefinedEvent);
    }
  }

  std::unique_ptr<MFiTrack> (&tracks_)[4];
  // Ticks since the last event added to each track.
  int64_t acc_[4] = {};
  int32_t slot_channel_[4] = {0, 1, 2, 3};
  // The song-wide voice of each channel, or -1 before its first use.
  int32_t voice_of_channel_[16];
  bool voice_used_[16] = {};
  int32_t bank_[16] = {};
  // Stays -1 until a valid tempo event arrives; the caller then falls back to 48.
  int32_t timebase_ = -1;
  bool drums_ = false;
};

}  // namespace

// Deals one cmid stream out over four tracks. The offset is limited to the image, so a stream that
// is missing altogether gives four empty tracks. One to three bytes left after the last whole
// event are ignored.
void MFiData::ParseCmidStream(size_t offset) {
  for (int32_t j = 0; j < 4; ++j) tracks[j] = std::make_unique<MFiTrack>(j, device_type);
  track_count = 4;
  const size_t size = UsedBytes();
  ByteReader in(buffer + std::min(offset, size), size - std::min(offset, size));
  in.Skip(4);
  const uint32_t length = in.U32Be();
  ByteReader ev = in.Sub(length);
  CmidStreamReader reader(tracks);
  while (ev.remaining() >= 4) {
    const int32_t delta = ev.U8();
    const uint8_t b1 = ev.U8(), b2 = ev.U8(), b3 = ev.U8();
    reader.Event(delta, b1, b2, b3);
  }
  // The voice type is added only when a drum note was heard, so songs without drums keep voice 1
  // of track 2 melodic.
  if (reader.drums()) tracks[2]->events->InsertEvent(0, 2, NewMobileControl(0, 1, kKindVoiceType, 1));
  for (int32_t j = 0; j < 4; ++j) {
    tracks[j]->JoinOverlaps();  // long notes come back whole, as from the melo tracks
    // Set after the whole stream is read, because the tempo event that names the timebase can
    // stand anywhere in it.
    tracks[j]->timebase = reader.timebase() > 0 ? reader.timebase() : 48;
    tracks[j]->ScaleTimebase(96);
  }
}

// The division can be fixed at 96 because both track parsers end by scaling their tracks to it.
void MFiData::ToMobileData(MobileData& song) const {
  for (int32_t j = 0; j < track_count; ++j)
    if (tracks[j]) song.AddFourChannels(*tracks[j]->events);
  song.division = 96;
}

void MFiData::ScaleVelocities(int32_t percent) {
  for (auto& t : tracks)
    if (t) t->events->ScaleVelocities(percent);
}
void MFiData::ScaleVolumes(int32_t percent) {
  for (auto& t : tracks)
    if (t) t->events->ScaleVolumes(percent);
}
void MFiData::CompactTracks() {
  for (auto& t : tracks)
    if (t) t->events->Compact();
}
void MFiData::SplitLongDeltas() {
  for (auto& t : tracks)
    if (t) t->SplitLongDeltas();
}
// Tracks without an end-of-track event are left untouched.
void MFiData::KeepLastEndOfTrack() {
  for (auto& t : tracks)
    if (t && t->events->FindKindTime(kMobileControl, kKindEndOfTrack) >= 0)
      t->events->KeepLastOfKind(kKindEndOfTrack);
}
void MFiData::DeleteVoiceTypes() {
  for (auto& t : tracks)
    if (t) t->events->DeleteKind(kKindVoiceType);
}
// Changes master volumes that already exist and adds none; InsertMasterVolume and
// EnsureMasterVolume do that.
void MFiData::SetMasterVolume(int32_t value) {
  for (auto& t : tracks)
    if (t) t->events->SetKindValues(kMobileControl, kKindMasterVolume, value);
}
void MFiData::InsertMasterVolume(int32_t value) {
  if (tracks[0]) tracks[0]->events->InsertEvent(0, 2, NewMobileControl(0, kAllVoices, kKindMasterVolume, value));
}
int MFiData::HasMasterVolume() const {
  return tracks[0] && tracks[0]->events->FindKindTime(kMobileControl, kKindMasterVolume) >= 0;
}
// Looks at track 0 only and adds full volume, 127, when it has no master volume there.
void MFiData::EnsureMasterVolume() {
  if (!HasMasterVolume()) InsertMasterVolume(127);
}
// Gives the song-wide number, so voice 1 of track 2 is returned as 9, and -1 when no track has the
// program.
int32_t MFiData::FindProgramVoice(int32_t program) const {
  for (int32_t j = 0; j < 4; ++j)
    if (tracks[j]) {
      const int32_t v = tracks[j]->FindProgramVoice(program);
      if (v >= 0) return j * 4 + v;
    }
  return -1;
}
// 0xFFFF means not found, both from a track and from this method, so it cannot stand for a real
// value.
int32_t MFiData::FirstKindValue(uint32_t kind) const {
  for (const auto& t : tracks)
    if (t) {
      const int32_t v = t->FirstKindValue(kind);
      if (v != 0xFFFF) return v;
    }
  return 0xFFFF;
}

// Puts a model's fixed records at the start of track 0. In each array, bytes 1 and 2 give the
// number of bytes after them, so A has 8 bytes and a count of 5; a change in an array's length
// must change its count too.
void MFiData::InsertModelExclusives(int model) {
  static const uint8_t A[] = {0xFF, 0x00, 0x05, 0x11, 0x01, 0xF3, 0x01, 0x01};
  static const uint8_t B[] = {0xFF, 0x00, 0x05, 0x11, 0x01, 0xF3, 0x03, 0x05};
  static const uint8_t C[] = {0xFF, 0x00, 0x05, 0x11, 0x01, 0xF3, 0x0A, 0x01};
  static const uint8_t D[] = {0xFF, 0x00, 0x05, 0x11, 0x01, 0xF3, 0x04, 0x00};
  static const uint8_t E[] = {0xFF, 0x00, 0x13, 0x31, 0x10, 0x08, 0, 0, 0, 0, 0, 0, 0, 0,
                              0,    0,    0,    0,    0,    0,    0, 0};
  static const uint8_t F[] = {0xFF, 0x00, 0x04, 0x31, 0x10, 0x01, 0x05};
  static const uint8_t G[] = {0xFF, 0x00, 0x04, 0x31, 0x10, 0x11, 0x01};
  static const uint8_t H[] = {0xFF, 0x00, 0x14, 0x11, 0x01, 0xF2, 0x07, 0, 0, 0, 0, 0, 0,
                              0,    0,    0,    0,    0,    0,    0,    0, 0, 0};
  static const uint8_t I[] = {0xFF, 0x00, 0x05, 0x11, 0x01, 0xF3, 0x03, 0x08};
  static const uint8_t J[] = {0xFF, 0x00, 0x0E, 0x31, 0x8F, 0x81, 0x01, 0x00, 0x89,
                              0x01, 0x00, 0x83, 0x01, 0x00, 0x8B, 0x01, 0x00};
  static const uint8_t K[] = {0xFF, 0x00, 0x0E, 0x71, 0x8F, 0x81, 0x01, 0x00, 0x89,
                              0x01, 0x00, 0x83, 0x01, 0x00, 0x8B, 0x01, 0x00};
  struct Rec {
    const uint8_t* d;
    size_t n;
  };
#define R(x) Rec{(x), sizeof(x)}
  // As they stand at the start of track 0.
  Rec order[3] = {};
  int count = 0;
  auto put = [&](std::initializer_list<Rec> records) {
    // There is no bound check here: order has room for three records, so a model with more needs a
    // larger array.
    for (const Rec& r : records) order[count++] = r;
  };
  switch (model) {
    case 1: put({R(C), R(B), R(A)}); break;
    case 2: put({R(B), R(A), R(D)}); break;
    case 3: put({R(H), R(I), R(A)}); break;
    case 4: put({R(H), R(B), R(A)}); break;
    case 6: put({R(E), R(F), R(G)}); break;
    case 7: put({R(F), R(G)}); break;
    case 8: put({R(J)}); break;
    case 15: put({R(K)}); break;
    default: break;
  }
#undef R
  if (!tracks[0]) return;
  // Goes backwards because each record is inserted at the front. For model 1 that is A, then B,
  // then C, which leaves C, B, A in the track.
  for (int i = count - 1; i >= 0; --i) {
    auto e = NewMobileControl(0, kAllVoices, kKindRawExtended, 0);
    e->SetDataQuietly(order[i].d, static_cast<int32_t>(order[i].n));
    tracks[0]->events->InsertEvent(0, 2, std::move(e));
  }
}

namespace {

// An exclusive record (kind 73) of the bytes; FF and a 2-byte length lead its data.
std::unique_ptr<MobileEvent> Record(const std::vector<uint8_t>& body) {
  // The length is two bytes, high byte first, so a body of 300 bytes starts with FF 01 2C. A body
  // must stay below 65536 bytes to fit it.
  std::vector<uint8_t> bytes = {0xFF, static_cast<uint8_t>(body.size() >> 8),
                                static_cast<uint8_t>(body.size() & 0xFF)};
  bytes.insert(bytes.end(), body.begin(), body.end());
  auto e = NewMobileControl(0, kAllVoices, kKindRawExtended, 0);
  e->SetDataQuietly(bytes.data(), static_cast<int32_t>(bytes.size()));
  return e;
}

// The key must exist in the table. Programs are clamped to 0 to 127 and drum notes pass through
// TableDrums before they get here.
void AppendRow(std::vector<uint8_t>& body, MfiVoiceTable table, int32_t key) {
  const uint8_t* row = MfiVoiceRow(table, key);
  body.insert(body.end(), row, row + MfiVoiceRowSize(table));
}

bool InDrumTable(int32_t note) { return note >= 35 && note <= 81; }

// The drum notes the voice records describe: a note the table lacks is reported, and model
// 5 and 25 rows use entry 0 for it, the others leave it out.
std::vector<int32_t> TableDrums(const std::vector<int32_t>& drums, bool program_rows) {
  std::vector<int32_t> table_drums;
  for (int32_t note : drums) {
    if (InDrumTable(note)) {
      table_drums.push_back(note);
    } else {
      ReportOnce(kMfdtDrumInfo);
      // 35 is the table's first note, so note - 35 gives entry 0. Drums 30 and 40 become 35 and 40
      // here, but just 40 for the other models.
      if (program_rows) table_drums.push_back(35);
    }
  }
  return table_drums;
}

// The voice records of a model, in the order they stand (none for a model without).
std::vector<std::unique_ptr<MobileEvent>> VoiceRecords(int model, const std::vector<int32_t>& programs,
                                                       const std::vector<int32_t>& table_drums) {
  std::vector<std::unique_ptr<MobileEvent>> records;
  const int32_t total = static_cast<int32_t>(programs.size() + table_drums.size());
  switch (model) {
    case 1:
    case 2: {
      // These models get two records whatever the song holds; with empty lists they consist of
      // their leading bytes alone. The second record lists the drums again under keys of 128 +
      // note, which keeps them apart from the programs 0 to 127.
      std::vector<uint8_t> drum_rows = {0x11, 0x01, 0xF0, 0x05};
      for (int32_t note : table_drums) AppendRow(drum_rows, MfiVoiceTable::kDrum18, note);
      std::vector<uint8_t> voice_rows = {0x11, 0x01, 0xF0, 0x04};
      for (int32_t p : programs) AppendRow(voice_rows, MfiVoiceTable::kProgram20, p);
      for (int32_t note : table_drums) AppendRow(voice_rows, MfiVoiceTable::kProgram20, 128 + note);
      records.push_back(Record(drum_rows));
      records.push_back(Record(voice_rows));
      break;
    }
    case 5: {
      // One record carries all rows, with an index that runs on from the drums into the programs.
      std::vector<uint8_t> body = {0x11, 0xF0, 0x01};
      int32_t index = 0;
      for (int32_t note : table_drums) {
        body.insert(body.end(), {0x01, MfiDrumTableByte(note), static_cast<uint8_t>(index++), 0x82,
                                 static_cast<uint8_t>(note - 35)});
        AppendRow(body, MfiVoiceTable::kDrum12, note);
      }
      for (int32_t p : programs) {
        // A program is split into a group of 64 and a place in it: program 70 is written as 3 and
        // 6.
        body.insert(body.end(), {0x01, 0x00, static_cast<uint8_t>(index++),
                                 static_cast<uint8_t>(p < 64 ? 2 : 3), static_cast<uint8_t>(p % 64)});
        AppendRow(body, MfiVoiceTable::kProgram12, p);
      }
      records.push_back(Record(body));
      break;
    }
    case 6:
    case 7:
      // One record for each row, the drums before the programs.
      for (int32_t note : table_drums) {
        std::vector<uint8_t> body = {0x31, 0x10, 0x05};
        AppendRow(body, MfiVoiceTable::kDrum18, note);
        records.push_back(Record(body));
      }
      for (int32_t p : programs) {
        std::vector<uint8_t> body = {0x31, 0x10, 0x04};
        AppendRow(body, MfiVoiceTable::kProgram19, p);
        records.push_back(Record(body));
      }
      break;
    case 25: {
      // Counts down across programs and drums together, so the last record carries 0: three
      // programs and two drums are numbered 4, 3, 2, 1, 0. Here the programs come first, unlike
      // model 5.
      int32_t countdown = total;
      for (int32_t p : programs) {
        std::vector<uint8_t> body = {0x21, 0x01, 0x02, 0x00, static_cast<uint8_t>(--countdown),
                                     static_cast<uint8_t>(p < 64 ? 2 : 3),
                                     static_cast<uint8_t>(p % 64)};
        AppendRow(body, MfiVoiceTable::kProgram12, p);
        records.push_back(Record(body));
      }
      for (int32_t note : table_drums) {
        std::vector<uint8_t> body = {0x21, 0x01, 0x02, MfiDrumTableByte(note),
                                     static_cast<uint8_t>(--countdown), 0x82,
                                     static_cast<uint8_t>(note - 35)};
        AppendRow(body, MfiVoiceTable::kDrum12, note);
        records.push_back(Record(body));
      }
      break;
    }
    default:
      break;
  }
  return records;
}

}  // namespace

// A voice counts as drums if either the MFiTrack or its event list says so. Numbers out of range
// and absent tracks give false, so callers need not check first.
bool MFiData::IsDrumVoiceOf(int32_t track, int32_t voice) const {
  if (track < 0 || track > 3 || !tracks[track] || voice < 0 || voice > 3) return false;
  return tracks[track]->voice_kinds[voice] == 1 || tracks[track]->events->IsDrumVoice(voice);
}

// Lists the programs and drum notes in use, once each and in order of appearance. It also rewrites
// the program events it reads, so it is meant to run once on a song; a second run would not find
// the same values.
void MFiData::CollectVoicePrograms(bool program_rows, std::vector<int32_t>* programs,
                                   std::vector<int32_t>* drums) {
  auto once = [](std::vector<int32_t>& list, int32_t value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
  };
  for (int32_t j = 0; j < 4; ++j) {
    if (!tracks[j]) continue;
    for (auto& e : tracks[j]->events->events) {
      if (!e->IsControl(kKindProgram)) continue;
      if (IsDrumVoiceOf(j, e->voice)) {
        if (program_rows) {
          once(*drums, e->value);
          // With program rows the drum note travels in the program event of a drum voice. Once it
          // is collected, the event is reset to 0.
          e->value = 0;
        }
        continue;
      }
      once(*programs, std::clamp(e->value, 0, 127));
      if (!program_rows) e->number = kKindDrumBankProgram;
    }
  }
  // For the other models the drum list comes from the notes actually played on the drum voice.
  if (!program_rows && tracks[2] && IsDrumVoiceOf(2, 1)) {
    for (const auto& e : tracks[2]->events->events)
      if (e->IsNote() && e->voice == 1) once(*drums, e->note);
  }
}

// The lists are collected before the records are inserted. The records go in as one block, which
// keeps their order at the front of track 0.
void MFiData::InsertVoiceData(int model) {
  if (!tracks[0]) return;
  const bool program_rows = model == 5 || model == 25;
  std::vector<int32_t> programs, drums;
  CollectVoicePrograms(program_rows, &programs, &drums);
  std::vector<std::unique_ptr<MobileEvent>> records =
      VoiceRecords(model, programs, TableDrums(drums, program_rows));
  auto& events = tracks[0]->events->events;
  events.insert(events.begin(), std::make_move_iterator(records.begin()),
                std::make_move_iterator(records.end()));
}

// Gives each track without used voices one melodic voice of track 0, then puts starting volumes
// and programs into the tracks. It needs four tracks and a track 0 that uses its four voices;
// otherwise it reports or returns without changing anything.
void MFiData::SpreadVoicesForModel5() {
  if (track_count != 4 || !tracks[0]) return;
  int used[4];
  if (tracks[0]->CountUsedVoices(used) < 4) {
    ErrorMsg(kMfdtShaping);
    return;
  }
  bool given_up[4] = {};
  for (int32_t j = 1; j < 4; ++j) {
    if (!tracks[j]) tracks[j] = std::make_unique<MFiTrack>(j, device_type);
    int flags[4];
    if (tracks[j]->CountUsedVoices(flags) > 0) continue;
    // The highest melodic voice of track 0 not given up yet; voice 0 stays.
    int32_t voice = -1;
    // used is not updated after a move, so given_up is what stops a voice from being handed out
    // twice. With tracks 1 and 3 unused and no drums in track 0, voice 3 goes to track 1 and voice
    // 2 to track 3.
    for (int32_t v = 3; v >= 1 && voice < 0; --v)
      if (used[v] && !given_up[v] && !IsDrumVoiceOf(0, v)) voice = v;
    if (voice < 0) {
      ErrorMsg(kMfdtTargetChannel);
      continue;
    }
    given_up[voice] = true;
    // The voice is copied before it is deleted from track 0 below. It keeps its number within the
    // track, so voice 3 of track 0 becomes voice 3 of track j.
    auto moved = std::make_unique<MobileTrack>(*tracks[0]->events, tracks[0]->events->capacity);
    for (int32_t v = 0; v < 4; ++v)
      if (v != voice) moved->DeleteVoice(v);
    tracks[j]->events = std::move(moved);
    tracks[j]->voice_kinds[voice] = tracks[0]->voice_kinds[voice];
    tracks[0]->events->DeleteVoice(voice);
  }
  for (int32_t j = 0; j < 4; ++j) {
    if (!tracks[j]) continue;
    auto& events = tracks[j]->events->events;
    for (auto& e : events)
      if (e->IsControl(kKindVoiceType) && e->value == 0) e->status = kMobileEmpty;
    tracks[j]->events->Compact();
    size_t at = 0;
    // In track 0 the settings go behind the first exclusive record, which is the voice record
    // inserted before this method runs.
    if (j == 0) {
      for (size_t i = 0; i < events.size(); ++i)
        if (events[i]->IsControl(kKindRawExtended) || events[i]->IsControl(kKindExclusive)) {
          at = i + 1;
          break;
        }
    }
    // Eight events, volumes and then programs, each from voice 3 down to 0. They stand ahead of
    // the track's own music, so a volume or program the song sets later takes over.
    std::vector<std::unique_ptr<MobileEvent>> settings;
    for (int32_t v = 3; v >= 0; --v) settings.push_back(NewMobileControl(0, v, kKindVolume, 42));
    for (int32_t v = 3; v >= 0; --v) settings.push_back(NewMobileControl(0, v, kKindProgram, 0));
    // The first event's delta stays where it was: the settings take none.
    events.insert(events.begin() + static_cast<std::ptrdiff_t>(at),
                  std::make_move_iterator(settings.begin()), std::make_move_iterator(settings.end()));
  }
}

// Adapts the version chunk and the tracks to one handset model. Models outside 1 to 25, or an
// object without info, are left alone; that check also keeps the null entry 0 of kVers from being
// used. Call it before WriteFile, and once per song, since the records are inserted on each call.
void MFiData::ShapeForModel(int model) {
  static const char* kVers[26] = {nullptr, "0400", "0301", "0300", "0300", "0200", "0301",
                                  "0300",  "0301", "0200", "0301", "0301", "0300", "0200",
                                  "0400",  "0301", "0301", "0300", "0400", "0301", "0301",
                                  "0300",  "0301", "0300", "0200", "0200"};
  if (model < 1 || model > 25 || !info) return;
  info->Set(2, "vers", kVers[model], 4);
  switch (model) {
    case 1: case 2: case 6: case 7:
      // Both calls insert at the front of track 0, so running the exclusives second puts them
      // ahead of the voice records.
      InsertVoiceData(model);
      InsertModelExclusives(model);
      break;
    case 3: case 4: case 8: case 15:
      InsertModelExclusives(model);
      break;
    case 5:
      // Runs before the spreading, so the programs collected are the song's own and not the
      // program 0 settings that SpreadVoicesForModel5 adds.
      InsertVoiceData(model);
      SpreadVoicesForModel5();
      break;
    case 25:
      InsertVoiceData(model);
      break;
    default:
      break;
  }
}

// ---- multi-track MFi ----

MultiMFiData::MultiMFiData(const std::filesystem::path& path, int32_t type, int32_t capacity_value)
    : MFiData(type, capacity_value, true) {
  RingtoneReports().Reset();
  if (Load(path) == 1 && used_size > 0) Parse();
}

// type is what the caller expects the file to be; kMfiFromBytes leaves the choice to the header.
MultiMFiData::MultiMFiData(const uint8_t* bytes, size_t length, int32_t type)
    : MFiData(type, static_cast<int32_t>(std::max<size_t>(length, 1)), true) {
  RingtoneReports().Reset();
  if (bytes && length) std::memcpy(buffer, bytes, length);
  used_size = static_cast<int32_t>(length);
  if (length) Parse();
}

// Accepts types 6 to 9, 32 and 250. Another type is reported and leaves no header or tracks.
MultiMFiData::MultiMFiData(const MobileData& song, int32_t type, int32_t capacity_value)
    : MFiData(type, capacity_value, true) {
  RingtoneReports().Reset();
  if (MultiType(type) || type == 250) {
    BuildFromMobileData(song, type);
    KeepLastEndOfTrack();
  } else {
    ErrorMsg(kMftkBadVoiceType);
  }
}

MultiMFiData::~MultiMFiData() = default;

// Places voices by index, so index 9 lands in track 2 as voice 1 even when lower indexes are
// unused. A second voice with the same index, or one outside 0 to 15, is reported and skipped.
// Empty places are passed to MobileTrack as null pointers.
void MultiMFiData::BuildFromMobileData(const MobileData& song, int32_t type) {
  MobileChannel* slots[16] = {};
  for (MobileChannel* v : song.ActiveVoices()) {
    if (v->index < 0 || v->index > 15 || slots[v->index] != nullptr) {
      ReportOnce(kMfdtTooManyTracks);  // no slot for it
      continue;
    }
    slots[v->index] = v;
  }
  NewHeaderAndInfo(type, song);
  device_type = type;
  track_count = 4;
  for (int32_t j = 0; j < 4; ++j) {
    MobileTrack merged(slots + 4 * j, 4, capacity);
    tracks[j] = std::make_unique<MFiTrack>(merged, j, type, capacity);
  }
  // The drum mark is kept in two places, the track and its event list, and both are set so that
  // they agree.
  tracks[2]->voice_kinds[1] = 1;
  tracks[2]->events->voice_kinds[1] = 1;
  InsertDrumProgram();
}

// Puts program 0 in front of the drum voice's first volume. The program takes over the volume's
// delta and the volume gets 0, so both fall at the old time. Without a volume event on that voice
// nothing is added.
void MultiMFiData::InsertDrumProgram() {
  MobileTrack& t = *tracks[2]->events;
  for (int32_t i = 0; i < t.event_count(); ++i) {
    MobileEvent& e = *t.events[i];
    if (!(e.IsControl(kKindVolume) && e.voice == 1)) continue;
    auto p = NewMobileControl(e.delta, 1, kKindProgram, 0);
    e.delta = 0;
    t.InsertEvent(i, 2, std::move(p));
    return;
  }
}

// Byte 12 is the last of the 13 header bytes, so a shorter image gives 0.
int32_t MultiMFiData::GetFileTrackCount() const { return used_size > 12 ? buffer[12] : 0; }

// Settles the type from the caller's wish and the header, then reads the chunks and tracks. Apart
// from a bad header, mismatches are reported but do not stop the parse.
void MultiMFiData::Parse() {
  const size_t size = UsedBytes();
  header = std::make_unique<MFiHeader>(1);
  if (!header->Parse(buffer, size)) {
    track_count = 0;
    return;
  }
  const int32_t h = header->device_type;
  int32_t t = device_type;
  // Without a wish from the caller, header types 1 to 4 are read as type 6, with a message box for
  // 2, and 255 as type 250. With one, the type must be 6 to 9 or 32 and the header must say 4.
  if (t == kMfiFromBytes) {
    if (h == 1 || h == 3 || h == 4) {
      t = 6;
    } else if (h == 2) {
      plat::ShowBox(plat::BoxKind::Message,
                    "このメッセージが表示された場合は、ターゲット端末名をペルモアに連絡してください。");
      t = 6;
    } else if (h == 255) {
      t = 250;
    } else {
      ErrorMsg(kMfdtVoiceCount);
    }
  } else if (!(MultiType(t) && h == 4)) {
    ErrorMsg(kMfdtVoiceCount);
  }
  device_type = t;
  info = std::make_unique<MFiInfoList>();
  const size_t info_length = std::min<size_t>(
      static_cast<size_t>(std::max(0, header->header_length - 3)), size - 13);
  info->Parse(buffer + 13, info_length);
  info->written_length = static_cast<int32_t>(info_length);
  // The count the file claims; ParseTracks lowers it to the number of tracks really found.
  track_count = GetFileTrackCount();
  if (!(MultiType(t) || t == 250)) ErrorMsg(kMftkBadType);
  ParseTracks(13 + info_length);
}

// Walks the chunks by their own length fields, passing over adat chunks, which take no slot and do
// not count towards the wanted tracks.
void MultiMFiData::ParseTracks(size_t offset) {
  int32_t kinds[16];
  InitVoiceKinds(kinds);
  const size_t size = UsedBytes();
  const int32_t wanted = track_count;
  int32_t c = 0, timebase = -1;
  while (offset + 8 <= size && c < wanted) {
    ByteReader head(buffer + offset, size - offset);
    char chunk_id[4];
    head.Bytes(chunk_id, 4);
    // Held in 64 bits so that 8 + length cannot wrap for a length near the 32-bit limit.
    const uint64_t length = head.U32Be();
    if (std::memcmp(chunk_id, "adat", 4) != 0) {
      if (c >= 4) {
        ReportOnce(kMfdtTooManyTracks);  // four slots only
        break;
      }
      tracks[c] = std::make_unique<MFiTrack>(buffer + offset, size - offset, c, device_type, kinds,
                                             kMobileCapacity);
      if (tracks[c]->timebase > 0) timebase = tracks[c]->timebase;
      ++c;
    }
    // Limited to the bytes left, so offset does not pass size. The loop condition guarantees at
    // least 8 bytes, so each round moves forward.
    offset += static_cast<size_t>(std::min<uint64_t>(8 + length, size - offset));
  }
  // Covers the filled slots alone, which lets the loop below use tracks[j] without a null test.
  track_count = c;
  for (int32_t j = 0; j < c; ++j) {
    tracks[j]->timebase = timebase > 0 ? timebase : 48;
    tracks[j]->ScaleTimebase(96);
  }
}

void MultiMFiData::ToMobileData(MidiMobileData& song) const {
  for (int32_t j = 0; j < track_count; ++j)
    if (tracks[j]) song.AddFourChannelsByChannel(*tracks[j]->events);
  song.division = 96;
}

// Answers 1 when the vers chunk holds four digits worth 300 or more: 0301 gives 1 and 0200 gives
// 0. It reads just the header length and the chunks, without building an object or reporting
// errors.
int IsMultiMFiImage(const uint8_t* bytes, size_t size) {
  ByteReader in(bytes, size);
  in.Seek(8);
  // The length field counts from offset 10, so a value of 23 puts the end of the chunks at 33. It
  // is cut to the image size.
  const size_t end = std::min<size_t>(size_t{in.U16Be()} + 10, size);
  if (!in.ok() || end <= 13) return 0;
  ByteReader chunks(bytes + 13, end - 13);
  int answer = 0;
  while (chunks.remaining() >= 6) {
    char chunk_id[4];
    chunks.Bytes(chunk_id, 4);
    const uint16_t n = chunks.U16Be();
    ByteReader data = chunks.Sub(n);
    if (std::memcmp(chunk_id, "vers", 4) == 0 && data.size() >= 4) {
      int number = 0;
      bool digits = true;
      for (int k = 0; k < 4; ++k) {
        const uint8_t ch = data.U8();
        // A character that is no digit still enters the sum, but the flag makes the result unused.
        if (ch < '0' || ch > '9') digits = false;
        number = number * 10 + (ch - '0');
      }
      if (digits && number >= 300) answer = 1;
    }
  }
  return answer;
}

// Reads at most kMfiFileCapacity bytes and passes on the number really read, so a short file is
// judged by its own length. A file that cannot be opened gives 0.
int IsMultiMFiFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return 0;
  std::vector<uint8_t> bytes(kMfiFileCapacity);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return IsMultiMFiImage(bytes.data(), static_cast<size_t>(file.gcount()));
}

// Either pointer may be null when the caller wants one limit only.
void GetMFiNoteRange(int32_t* lowest, int32_t* highest) {
  if (lowest) *lowest = 21;
  if (highest) *highest = 119;
}

// The new event is not a volume, so the loop passes over it on the next step instead of inserting
// again. Its delta of 0 leaves the timing alone.
void AddBendRangeAfterVolumes(MobileChannel& voice) {
  for (int32_t i = 0; i < voice.event_count(); ++i)
    if (voice.events[i]->IsControl(kKindVolume)) voice.InsertControl(i + 1, 0, kKindMfiBendRange, 2);
}

// Drives the reading and writing paths with arbitrary bytes: parse, convert to a song, rebuild as
// types 4 and 254, then shape and write both a rebuilt song and the parsed file.
void FuzzMFiBytes(const uint8_t* data, size_t size) {
  MFiData file(data, size);
  MobileData song;
  file.ToMobileData(song);
  for (int32_t type : {4, 254}) {
    MFiData again(song, type, kMfiFileCapacity);
    again.BuildFile();
  }
  // Shaped for a handset model: the song rebuilt as four tracks, and the file as read.
  const int model = 1 + static_cast<int>(size % 25);
  MFiData shaped(song, 5, kMfiFileCapacity);
  shaped.ShapeForModel(model);
  shaped.WriteFile(model);
  file.ShapeForModel(model);
  file.WriteFile(model);
}

void FuzzMultiMFiBytes(const uint8_t* data, size_t size) {
  MultiMFiData file(data, size, kMfiFromBytes);
  MidiMobileData song;
  file.ToMobileData(song);
  IsMultiMFiImage(data, size);
}
