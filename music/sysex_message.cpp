// The track's system-exclusive operations: building the setup messages, finding,
// changing and stripping them, and moving channels together with their GS part
// messages.
#include "music/sysex_message.h"

#include <cstring>
#include <string>
#include <vector>

#include "music/gs_part.h"
#include "music/midi_track.h"
#include "util/gne.h"

// ---- byte strings ----

int CompareSysEx(const uint8_t* a, const uint8_t* b) {
  // Neither string is read past its own first F7: there the bytes either differ, which ends the
  // loop, or are both F7. Returns 0 for equal and -1 for different, with no ordering.
  for (int i = 0;; ++i) {
    if (a[i] != b[i]) return -1;
    if (a[i] == 0xF7) return 0;
  }
}

// The length counts the F7 itself, so F0 05 7E 7F 09 01 F7 gives 7. The scan has no limit: the
// caller must know that an F7 is there. For stored event data use SysExLengthWithin.
int SysExLength(const uint8_t* bytes) {
  int i = 0;
  while (bytes[i] != 0xF7) ++i;
  return i + 1;
}

// Gives -1 for null, for a size of 0 or less, and when no F7 stands within the size, so a caller
// must test the sign before using the result as a length.
int SysExLengthWithin(const uint8_t* bytes, int size) {
  if (bytes == nullptr) return -1;
  for (int i = 0; i < size; ++i) {
    if (bytes[i] == 0xF7) return i + 1;
  }
  return -1;
}

// The first message sets the length compared. A longer second block still counts as equal if it
// starts with the whole first message, F7 included; a shorter one is refused before memcmp could
// read past it.
int CompareSysExWithin(const uint8_t* a, int size_a, const uint8_t* b, int size_b) {
  const int n = SysExLengthWithin(a, size_a);
  if (n < 0 || b == nullptr || size_b < n) return -1;
  return std::memcmp(a, b, static_cast<size_t>(n)) == 0 ? 0 : -1;
}

namespace {

// F0, the length of the rest of the message as a variable-length number, and the maker's
// header bytes; gives the place after them.
int WriteSysExHead(int length, const uint8_t* head, size_t head_size, uint8_t* out) {
  // The length must count everything after the length field: header bytes, text, any checksum and
  // the F7. The caller works it out and writes those remaining bytes from the returned place.
  int at = 0;
  out[at++] = 0xF0;
  at += GneWriteVarLen(length, out + at);
  std::memcpy(out + at, head, head_size);
  return at + static_cast<int>(head_size);
}

}  // namespace

// Must agree byte for byte with BuildGsDisplayText, as callers size their buffer with it. The
// stored length n + 9 is 7 header bytes, the text, the checksum and F7. For n = 3 that is 12,
// which fits one length byte, so the total is 1 + 1 + 7 + 3 + 2 = 14.
int GsDisplayTextSize(int n) {
  uint8_t scratch[4];
  return 1 + GneWriteVarLen(n + 9, scratch) + 7 + n + 2;
}

// The buffer must hold GsDisplayTextSize(n) bytes. The text is copied by count, so it needs no
// terminating 0, and the result is the number of bytes written.
int BuildGsDisplayText(const char* text, int n, uint8_t* out) {
  static const uint8_t kHead[] = {0x41, 0x10, 0x45, 0x12, 0x10, 0x00, 0x00};
  int at = WriteSysExHead(n + 9, kHead, sizeof kHead, out);
  // The checksum runs over the address (10 00 00) and the text.
  int sum = 0x10;
  for (int i = 0; i < n; ++i) {
    out[at++] = static_cast<uint8_t>(text[i]);
    sum += static_cast<uint8_t>(text[i]);
  }
  // Address, text and checksum together make a multiple of 128. For the text "A" the sum is 16 +
  // 65 = 81 and the checksum 47. The outer remainder turns 128 into 0 when the sum is already a
  // multiple, as 128 would not be a valid data byte.
  out[at++] = static_cast<uint8_t>((128 - sum % 128) % 128);
  out[at++] = 0xF7;
  return at;
}

// Pairs with BuildXgDisplayText as the GS size does with its builder. There is no checksum here,
// so the stored length is 6 header bytes, the text and F7: n = 3 gives 1 + 1 + 6 + 3 + 1 = 12
// bytes.
int XgDisplayTextSize(int n) {
  uint8_t scratch[4];
  return 1 + GneWriteVarLen(n + 7, scratch) + 6 + n + 1;
}

int BuildXgDisplayText(const char* text, int n, uint8_t* out) {
  static const uint8_t kHead[] = {0x43, 0x10, 0x4C, 0x06, 0x00, 0x00};
  int at = WriteSysExHead(n + 7, kHead, sizeof kHead, out);
  std::memcpy(out + at, text, static_cast<size_t>(n));
  at += n;
  out[at++] = 0xF7;
  return at;
}

namespace {

bool IsSysExStatus(const MidiEvent* e) {
  return e->status == kStatusSysEx || e->status == kStatusSysExEscape;
}

// True when the event's data begins with the n bytes.
bool DataBeginsWith(const MidiEvent* e, const uint8_t* bytes, int n) {
  return e->data != nullptr && e->data_length >= n &&
         std::memcmp(e->data, bytes, static_cast<size_t>(n)) == 0;
}

// The bytes are the whole stored message from F0 to F7. The kind comes from the caller, since
// ClassifySysEx is not run here, and must fit what that function would find, or searches by kind
// go astray.
MidiEvent* NewSysEx(int32_t delta, const uint8_t* bytes, int n, uint32_t kind) {
  auto* e = new MidiEvent(delta);
  e->status = kStatusSysEx;
  e->number = kind;
  e->SetData(bytes, n);
  return e;
}

bool IsInstrumentName(const MidiEvent* e) {
  return e->status == kStatusMeta && e->number == 0x04;
}

// The base of the part address byte for a GS part message kind.
int GsPartBase(const MidiEvent& e) {
  // The two part kinds live in different address blocks, 40 1x 15 and 40 4x 20. Moving a message
  // to another part must keep its block, so the base is taken from the kind.
  return e.number == SysExKind::kGsRhythmPart ? 0x10 : 0x40;
}

}  // namespace

// ---- building and changing messages ----

void MidiTrack::AddGmSystemOn() {
  AddEvent(NewSysEx(0, kGmSystemOnMessage, sizeof kGmSystemOnMessage, SysExKind::kGmSystemOn));
}

// Stored with kind kNone, so searches by kind cannot find it. The passes that look for a reset
// compare its bytes instead.
void MidiTrack::AddGsReset() {
  AddEvent(NewSysEx(0, kGsResetMessage, sizeof kGsResetMessage, SysExKind::kNone));
}

void MidiTrack::AddXgSystemOn() {
  AddEvent(NewSysEx(0, kXgSystemOnMessage, sizeof kXgSystemOnMessage, SysExKind::kNone));
}

void MidiTrack::InsertGmSystemOn() {
  // The old message goes first, so that calling this again on a track does not pile up GM System
  // On messages.
  DeleteSysEx(SysExKind::kGmSystemOn);
  InsertEvent(0, 2,
              NewSysEx(0, kGmSystemOnMessage, sizeof kGmSystemOnMessage, SysExKind::kGmSystemOn));
}

namespace {

// Every system-exclusive event (F0 or F7) the test accepts becomes GM System On.
template <typename Test>
int ReplaceWithGmOn(MidiTrack& track, Test matches) {
  // Events are changed in place and keep their delta and index. The result tells whether something
  // was replaced, not how many.
  int replaced = 0;
  for (int32_t i = 0; i < track.event_count; ++i) {
    MidiEvent* e = track.events[i];
    if (!IsSysExStatus(e) || !matches(e)) continue;
    // An F7 event must become F0 as well, because the searches by kind look only at F0 events.
    // Kind and value are rewritten along with the bytes, so nothing of the old message is left in
    // them.
    e->status = kStatusSysEx;
    e->SetData(kGmSystemOnMessage, sizeof kGmSystemOnMessage);
    e->number = SysExKind::kGmSystemOn;
    e->value = 0;
    replaced = 1;
  }
  return replaced;
}

}  // namespace

int MidiTrack::ReplaceXgOnWithGmOn() {
  return ReplaceWithGmOn(*this, [](const MidiEvent* e) {
    return DataBeginsWith(e, kXgSystemOnMessage, sizeof kXgSystemOnMessage);
  });
}

int MidiTrack::ReplaceGsResetWithGmOn() {
  // A GS reset of any device number: the fourth stored byte is not compared.
  return ReplaceWithGmOn(*this, [](const MidiEvent* e) {
    constexpr int n = sizeof kGsResetMessage;
    // The loop below reads the bytes directly, so both the stated length and the real block must
    // cover the whole message. Unlike the XG test, a longer message is not accepted.
    if (e->data == nullptr || e->data_length != n || e->DataBlockSize() < n) return false;
    for (int k = 0; k < n; ++k) {
      if (k != 3 && e->data[k] != kGsResetMessage[k]) return false;
    }
    return true;
  });
}

void MidiTrack::AddGsDisplayText(int32_t delta, const char* text) {
  const int n = text ? static_cast<int>(std::strlen(text)) : 0;
  // A text over the limit is reported but not cut. The buffer is sized from the same n, so the
  // longer message still fits. A null text makes a message with empty text.
  if (n > kDisplayTextLimit) ErrorMsg(kMdtkTextTooLong);
  std::vector<uint8_t> bytes(static_cast<size_t>(GsDisplayTextSize(n)));
  const int size = BuildGsDisplayText(text ? text : "", n, bytes.data());
  AddEvent(NewSysEx(delta, bytes.data(), size, SysExKind::kNone));
}

void MidiTrack::AddXgDisplayText(int32_t delta, const char* text) {
  const int n = text ? static_cast<int>(std::strlen(text)) : 0;
  if (n > kDisplayTextLimit) ErrorMsg(kMdtkTextTooLong);
  std::vector<uint8_t> bytes(static_cast<size_t>(XgDisplayTextSize(n)));
  const int size = BuildXgDisplayText(text ? text : "", n, bytes.data());
  AddEvent(NewSysEx(delta, bytes.data(), size, SysExKind::kNone));
}

namespace {

// A master volume outside 0..127 is reported and held to the range: a data byte of
// a system-exclusive message cannot carry more.
int32_t CheckedVolume(int32_t volume) {
  if (volume > 127 || volume < 0) {
    MidiTrack::ErrorMsg(kMdtkInternal);
    return volume > 127 ? 127 : 0;
  }
  return volume;
}

}  // namespace

void MidiTrack::InsertMasterVolume(int32_t volume, int32_t index) {
  volume = CheckedVolume(volume);
  auto* e = new MidiEvent(0);
  e->SetMasterVolume(volume);
  if (index < 0) index = 0;
  // With no event at the index to insert in front of, the message is placed relative to the last
  // event instead, which is why the rule changes from 2 to 1.
  if (index >= event_count) {
    InsertEvent(event_count - 1, 1, e);
  } else {
    InsertEvent(index, 2, e);
  }
}

// Changes only the first master volume message and returns 1, or returns 0 when the track has
// none; it does not insert one.
int MidiTrack::SetMasterVolume(int32_t volume) {
  volume = CheckedVolume(volume);
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent* e = events[i];
    if (e->status != kStatusSysEx || e->number != SysExKind::kMasterVolume) continue;
    if (e->data != nullptr && e->data_length >= 11 && e->data[2] == 0x41) {
      // GS master volume (40 00 04): the value is the data byte, then the checksum.
      e->data[kGsDataByte] = static_cast<uint8_t>(volume);
      // The checksum covers the data byte, so it has to be worked out after the new volume is in
      // place. The universal form below has no checksum and keeps its volume at byte 7.
      SetRolandChecksum(e->data);
    } else if (e->data != nullptr && e->data_length > 7) {
      e->data[7] = static_cast<uint8_t>(volume);
    }
    // Readers such as GetMasterVolume take this field and not the bytes, so both must change
    // together.
    e->value = volume;
    return 1;
  }
  return 0;
}

// Walks the track with one flag, volume_follows: a reset clears it, a full master volume sets it,
// and a note met while it is clear is a failure. The flag starts clear, so a track without a reset
// needs the volume too. Returns 1 when no note failed. Otherwise it returns 0, either at the first
// failure or, with insert_flag 1, after inserting volume 127 and going on.
int MidiTrack::CheckMasterVolumeAfterReset(int insert_flag) {
  int result = 1;
  int32_t reset_index = -1;
  bool volume_follows = false;
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent* e = events[i];
    if (IsSysExStatus(e)) {
      if (DataBeginsWith(e, kGmSystemOnMessage, sizeof kGmSystemOnMessage) ||
          DataBeginsWith(e, kGsResetMessage, 10) ||
          DataBeginsWith(e, kXgSystemOnMessage, sizeof kXgSystemOnMessage)) {
        reset_index = i;
        volume_follows = false;
      } else if (DataBeginsWith(e, kMasterVolumeFullMessage, sizeof kMasterVolumeFullMessage)) {
        volume_follows = true;
      }
      continue;
    }
    if ((e->status == kStatusNote || e->status == kStatusNoteOn) && !volume_follows) {
      if (insert_flag != 1) return 0;
      // Directly after the last reset, or at index 0 when there was none, as reset_index is then
      // -1. With a reset at 0 and a note at 1, the volume goes to 1 and the note to 2; without the
      // extra step of i the same note would be visited again.
      InsertMasterVolume(127, reset_index + 1);
      ++i;  // the note moved up by one
      result = 0;
      volume_follows = true;
    }
  }
  return result;
}

void MidiTrack::ReplaceSysEx(const uint8_t* message, uint32_t new_type, const uint8_t* bytes) {
  if (message == nullptr || bytes == nullptr) {
    ErrorMsg(kMdtkInternal);
    return;
  }
  // Both caller strings are scanned without a limit: message needs an F7, and bytes needs an F7 if
  // it starts with F0, else a terminating 0. The stored data may lack its F7, so the comparison
  // below is bounded by its length.
  const int message_length = SysExLength(message);
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent* e = events[i];
    if (e->status != kStatusSysEx || e->data == nullptr) continue;
    if (CompareSysExWithin(message, message_length, e->data, e->data_length) != 0) continue;
    if (bytes[0] == 0xF0) {
      e->status = kStatusSysEx;
      e->SetData(bytes, SysExLength(bytes));
    } else {
      // Bytes that do not start with F0 are taken as text, and the event becomes a meta event. It
      // gives up its channel, since a meta event belongs to none.
      e->status = kStatusMeta;
      e->channel = kNoChannel;
      const int n = static_cast<int>(std::strlen(reinterpret_cast<const char*>(bytes)));
      if (n > 0) {
        e->SetData(bytes, n);
      } else {
        static const uint8_t kZero = 0;
        e->SetData(&kZero, 1);
      }
    }
    // For an F0 message this is the kind; for a meta event the same field holds the meta type.
    e->number = new_type;
  }
}

// ---- finding and deleting ----

int MidiTrack::GetMasterVolume() const {
  // With several messages the last one counts and a warning is given; with none the result is -1.
  int found = 0;
  int value = -1;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent* e = events[i];
    if (e->status == kStatusSysEx && e->number == SysExKind::kMasterVolume) {
      ++found;
      value = e->value;
    }
  }
  if (found > 1) WarningMsg(kMdtkManyMasterVolumes);
  return value;
}

// Gives the value field of the first message of the kind, as set by classifying or by later
// changes, without reading its bytes; -1 when there is none.
int MidiTrack::GetSysExValue(uint32_t kind) const {
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent* e = events[i];
    if (e->status == kStatusSysEx && e->number == kind) return e->value;
  }
  return -1;
}

int MidiTrack::GetSysExData(uint32_t kind, uint8_t* out, int32_t room) const {
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent* e = events[i];
    if (e->status == kStatusSysEx && e->number == kind) {
      // A null out only asks whether such a message exists. A message without data also gives 1
      // and leaves the buffer untouched, so 1 alone does not prove that bytes were copied.
      if (out == nullptr || e->data == nullptr) return 1;
      // Never more than the block holds, and never more than the caller has room for.
      int32_t n = e->data_length < 0 ? 0 : e->data_length;
      if (n > e->DataBlockSize()) n = e->DataBlockSize();
      // Nothing is copied when the room is too small: 12 bytes with room for 10 give -1, not a cut
      // message.
      if (n > room) return -1;
      if (n > 0) std::memcpy(out, e->data, static_cast<size_t>(n));
      return 1;
    }
  }
  return 0;
}

int MidiTrack::GetSysExValueBefore(uint32_t kind, int32_t tick) const {
  if (mode != kTrackEvents) {
    ErrorMsg(kMdtkInternal);
    return -1;
  }
  int value = -1;
  int64_t at = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent* e = events[i];
    at += e->delta;
    // Strictly before the tick: with messages at 0 and 96, asking for tick 96 gives the value of
    // the one at 0. The last one before the tick wins.
    if (at >= tick) break;
    if (e->status == kStatusSysEx && e->number == kind) value = e->value;
  }
  return value;
}

// Time of the first message of the kind, added up in 64 bits and held to the 32-bit limit on
// return; -1 when there is none, which differs from a message at tick 0.
int32_t MidiTrack::FindSysExKindTime(uint32_t kind) const {
  int64_t at = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent* e = events[i];
    at += e->delta;
    if (e->status == kStatusSysEx && e->number == kind) return SaturatedDelta(at);
  }
  return -1;
}

int32_t MidiTrack::CountSysExKind(uint32_t kind) const {
  int32_t count = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == kStatusSysEx && events[i]->number == kind) ++count;
  }
  return count;
}

// Deletes just the first message of the kind and stops, so a caller that wants them all gone has
// to repeat it until it returns 0.
int MidiTrack::DeleteSysEx(uint32_t kind) {
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == kStatusSysEx && events[i]->number == kind) {
      DeleteEvent(i);
      return 1;
    }
  }
  return 0;
}

int MidiTrack::DeleteSysExOfChannel(int32_t channel, uint32_t kind) {
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent* e = events[i];
    if (e->status == kStatusSysEx && e->number == kind && e->channel == channel) {
      DeleteEvent(i);
      return 1;
    }
  }
  return 0;
}

void MidiTrack::DeleteMasterVolumeSysEx() {
  // Backwards, so that a deletion moves only events that were already looked at.
  for (int32_t i = event_count - 1; i >= 0; --i) {
    if (events[i]->status == kStatusSysEx && events[i]->number == SysExKind::kMasterVolume) {
      DeleteEvent(i);
    }
  }
}

namespace {

// Deletes the first event of the status; 1 when there was one.
int DeleteFirstOfStatus(MidiTrack& track, uint32_t status) {
  for (int32_t i = 0; i < track.event_count; ++i) {
    if (track.events[i]->status == status) {
      track.DeleteEvent(i);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int MidiTrack::DeleteFirstF0() { return DeleteFirstOfStatus(*this, kStatusSysEx); }

int MidiTrack::DeleteFirstF7() { return DeleteFirstOfStatus(*this, kStatusSysExEscape); }

void MidiTrack::DeleteAllSysEx() {
  for (int32_t i = event_count - 1; i >= 0; --i) {
    if (IsSysExStatus(events[i])) DeleteEvent(i);
  }
}

void MidiTrack::DeleteAllSysExForward() {
  for (int32_t i = 0; i < event_count;) {
    if (IsSysExStatus(events[i])) {
      // The index stays where it is after a deletion, since the next event now stands there;
      // stepping on would skip the second of two messages in a row.
      DeleteEvent(i);
    } else {
      ++i;
    }
  }
}

// ---- channels and ports ----

int MidiTrack::MoveGsPartSysEx(MidiEvent& event, int32_t from, int32_t to) {
  if (!event.IsGsPartSysEx() || event.channel != from) return 0;
  // Only the sixteen parts of one port have a part address; the stored message
  // must be long enough to hold the address, data and checksum.
  if (to < 0 || to > 15 || event.data == nullptr || event.data_length < kGsChecksum + 1) {
    return 0;
  }
  // The channel field and the part address say the same thing and must change together. The
  // checksum comes last because it covers the address.
  event.channel = to;
  SetGsPartAddress(to, event.data + kGsPartAddress, GsPartBase(event));
  SetRolandChecksum(event.data);
  return 1;
}

namespace {

// The channel an operation counting ports 16-31 means inside a track, given
// whether the track is on the second port: 0-15 when it is on this track's port,
// -1 when it is not.
int32_t LocalChannel(int32_t channel, bool second_port) {
  // On the second port channel 18 is local channel 2, and channel 3 gives -13, so -1. On the first
  // port it is the other way round: 3 stays 3 and 18 gives -1.
  const int32_t local = second_port ? channel - 16 : channel;
  return (local >= 0 && local <= 15) ? local : -1;
}

}  // namespace

void MidiTrack::ChangeChannel(int32_t from, int32_t to) {
  bool second_port = false;
  bool reported = false;
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent* e = events[i];
    // The port is learned while walking: events before the instrument name count as first port,
    // and once a second-port name is met the rest of the track stays there.
    if (IsInstrumentName(e) && e->IsSecondPortName()) second_port = true;
    if (e->channel == kNoChannel) continue;
    const int32_t local_from = LocalChannel(from, second_port);
    if (local_from < 0 || e->channel != local_from) continue;
    const int32_t local_to = LocalChannel(to, second_port);
    if (local_to < 0) {
      // The target lies on the other port, which this track cannot reach.
      if (!reported) ErrorMsg(kMdtkBadChannel2);
      reported = true;
      continue;
    }
    if (e->status == kStatusSysEx) {
      // A message that is not a GS part message is left alone here, including its channel field.
      MoveGsPartSysEx(*e, local_from, local_to);
    } else {
      e->channel = local_to;
    }
  }
}

void MidiTrack::ChangeChannelIfInstrumentName(const char* name, int32_t from, int32_t to) {
  if (name == nullptr) return;
  const MidiEvent* first_name = nullptr;
  for (int32_t i = 0; i < event_count && first_name == nullptr; ++i) {
    if (IsInstrumentName(events[i])) first_name = events[i];
  }
  // A track without instrument name has the empty name.
  const char* own = (first_name == nullptr || first_name->data == nullptr)
                        ? ""
                        : reinterpret_cast<const char*>(first_name->data);
  if (std::strcmp(own, name) != 0) return;
  // Checked only once the name matches, so wrong channels go unreported on a track with another
  // name. The channels are those inside the track, 0-15, with no port offset.
  if (from < 0 || from > 15 || to < 0 || to > 15) {
    ErrorMsg(kMdtkBadChannel2);
    return;
  }
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent* e = events[i];
    if (e->status == kStatusSysEx) {
      MoveGsPartSysEx(*e, from, to);
    } else if (e->channel == from) {
      e->channel = to;
    }
  }
}

// Each event is compared with both channels once and moved at most once. Two ChangeChannel calls
// could not do this: after moving a to b, the second call would take the moved events back along
// with the original ones.
void MidiTrack::SwapChannels(int32_t a, int32_t b) {
  bool second_port = false;
  bool reported = false;
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent* e = events[i];
    if (IsInstrumentName(e) && e->IsSecondPortName()) second_port = true;
    if (e->channel == kNoChannel) continue;
    const int32_t local_a = LocalChannel(a, second_port);
    const int32_t local_b = LocalChannel(b, second_port);
    int32_t target;
    if (local_a >= 0 && e->channel == local_a) {
      target = local_b;
    } else if (local_b >= 0 && e->channel == local_b) {
      target = local_a;
    } else {
      continue;
    }
    // The partner channel lies on the other port. The event keeps its channel, and the error is
    // given once for the whole call, not for each event.
    if (target < 0) {
      if (!reported) ErrorMsg(kMdtkBadChannel2);
      reported = true;
      continue;
    }
    if (e->status == kStatusSysEx) {
      MoveGsPartSysEx(*e, e->channel, target);
    } else {
      e->channel = target;
    }
  }
}

void MidiTrack::SetChannel(int32_t channel) {
  if (channel < 0 || channel > 15) {
    ErrorMsg(kMdtkBadChannel2);
    return;
  }
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent* e = events[i];
    if (e->channel == kNoChannel) continue;
    // A GS part message keeps its part address in step with its channel.
    if (e->IsGsPartSysEx() && MoveGsPartSysEx(*e, e->channel, channel)) continue;
    // Unlike ChangeChannel, this also gives the new channel to system-exclusive events that are
    // not GS part messages, if they had a channel.
    e->channel = channel;
  }
}

int MidiTrack::DeleteChannel(int32_t channel) {
  int deleted = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    // Events without a channel are never deleted, even when kNoChannel is passed. Marking first
    // and compacting once at the end keeps the indexes steady during the loop.
    if (events[i]->channel == channel && channel != kNoChannel) {
      events[i]->MarkDeleted();
      deleted = 1;
    }
  }
  if (deleted) Compact();
  return deleted;
}

int MidiTrack::GetPortChannel() const {
  const int channel = GetChannel();
  // Returned before the port is looked at, so that 16 is never added to the no-channel mark.
  if (channel == kNoChannel) return channel;
  const MidiEvent* last_name = nullptr;
  for (int32_t i = 0; i < event_count; ++i) {
    if (IsInstrumentName(events[i])) last_name = events[i];
  }
  // The last instrument name decides the port: local channel 3 under a second-port name gives 19.
  if (last_name != nullptr && last_name->IsSecondPortName()) return channel + 16;
  return channel;
}

// The first rhythm message for the channel decides, even against the default: a data byte of 0 on
// channel 9 gives 0, and 2 on channel 4 gives 1. Without such a message only channel 9 is a rhythm
// part.
int MidiTrack::IsRhythmPart(int32_t channel) const {
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent* e = events[i];
    if (e->status == kStatusSysEx && e->number == SysExKind::kGsRhythmPart &&
        e->channel == channel) {
      if (e->data == nullptr || e->data_length <= kGsDataByte) return 0;
      return e->data[kGsDataByte] != 0 ? 1 : 0;
    }
  }
  return channel == 9 ? 1 : 0;
}

int MidiTrack::GetXgProgram(int32_t part) const {
  int program = -1;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent* e = events[i];
    // Ten bytes are needed because the test below reads up to d[9]. Both F0 and F7 events are
    // accepted, and the last match gives the program; -1 when there is none.
    if (!IsSysExStatus(e) || e->data == nullptr || e->data_length < 10) continue;
    const uint8_t* d = e->data;
    if (d[0] == 0xF0 && d[1] == 0x08 && d[2] == 0x43 && d[3] == 0x10 && d[4] == 0x4C &&
        d[5] == 0x08 && d[6] == part && d[7] == 0x03 && d[9] == 0xF7) {
      program = d[8];
    }
  }
  return program;
}

// A program found by GetLastProgram wins over one set by an XG message, wherever the two stand in
// the track. The channel number is used as the XG part number.
int MidiTrack::GetProgram(int32_t channel) const {
  const int program = GetLastProgram(channel);
  if (program >= 0) return program;
  return GetXgProgram(channel);
}

int MidiTrack::IsBendableProgram(int32_t channel) const {
  const int program = GetProgram(channel);
  // A missing program is -1 and so gives 0, as do programs 0-15 and 99; program 16 is the first
  // that gives 1.
  return (program > 15 && program != 99) ? 1 : 0;
}
