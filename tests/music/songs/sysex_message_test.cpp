// System-exclusive messages, GS part addresses and channel moves of a track.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "music/gs_part.h"
#include "music/midi_track.h"
#include "music/sysex_message.h"
#include "tests/music/songs/songs_test_util.h"
#include "tests/support/test_support.h"

using namespace songs_test;

namespace {

// A stored GS part message for the address bytes and data byte, with its checksum.
Bytes GsPart(uint8_t mid, uint8_t low, uint8_t data) {
  // The second byte, 0x0A, counts the ten bytes behind it, F7 included. The 0x00 before F7 holds
  // the place of the checksum.
  Bytes m = {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, mid, low, data, 0x00, 0xF7};
  SetRolandChecksum(m.data());
  return m;
}

// A track parsed from bytes, so that system-exclusive kinds are classified as in
// a file.
std::unique_ptr<MidiTrack> Parsed(const Bytes& body) {
  // Callers pass the events alone; Chunk puts the id and length in front that the parsing
  // constructor reads.
  const Bytes chunk = Chunk(body);
  return std::make_unique<MidiTrack>(static_cast<int64_t>(chunk.size()), 0, chunk.data(), 0,
                                     kDefaultMusicCapacity);
}

Bytes Data(const MidiEvent* e) { return Bytes(e->data, e->data + e->data_length); }

}  // namespace

// The low digit of the address is a part block, not the channel: channel 9 has block 0, channels 0
// to 8 have blocks 1 to 9, and 10 to 15 keep their number. Channel 8 on base 0x10 gives 0x19,
// channel 12 on base 0x40 gives 0x4C.
TEST(GsPart, AddressOfEveryChannel) {
  struct Case {
    int channel, base, expected;
  } cases[] = {{9, 0x10, 0x10}, {0, 0x10, 0x11}, {8, 0x10, 0x19}, {10, 0x10, 0x1A},
               {15, 0x10, 0x1F}, {9, 0x40, 0x40}, {3, 0x40, 0x44}, {12, 0x40, 0x4C}};
  for (const Case& c : cases) {
    uint8_t byte = 0;
    SetGsPartAddress(c.channel, &byte, c.base);
    EXPECT_EQ(byte, c.expected) << "channel " << c.channel;
  }
  EXPECT_EQ(cantrel_test::Sink().Count(), 0u);
}

// Each of the three bad calls leaves one report. Channel 20 is beyond the sixteen that have a part
// block, so the target byte keeps its 0x77.
TEST(GsPart, NullTargetAndSecondPortChannelAreReported) {
  SetGsPartAddress(3, nullptr, 0x10);
  uint8_t byte = 0x77;
  SetGsPartAddress(20, &byte, 0x10);
  EXPECT_EQ(byte, 0x77);
  SetRolandChecksum(nullptr);
  const auto texts = cantrel_test::Sink().Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "MDSX36000001 システムエクスクルーシブでエラーが発生しました。");
}

// The checksum brings the sum of address, data and itself to a multiple of 128. For 40 11 15 00
// the sum is 0x66, so it is 0x80 - 0x66 = 0x1A; in the last case the sum is 0x100 and the checksum
// 0.
TEST(GsPart, Checksums) {
  struct Case {
    uint8_t mid, low, data, expected;
  } cases[] = {{0x11, 0x15, 0x00, 0x1A}, {0x1A, 0x15, 0x01, 0x10}, {0x00, 0x7F, 0x41, 0x00}};
  for (const Case& c : cases) {
    // 0x55 stands in the checksum place to show that an old value is overwritten and not added in;
    // the F7 behind it must survive.
    Bytes m = {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, c.mid, c.low, c.data, 0x55, 0xF7};
    SetRolandChecksum(m.data());
    EXPECT_EQ(m[10], c.expected);
    EXPECT_EQ(m[11], 0xF7);
  }
}

// The length byte 5 makes a message of 7 bytes in all, so a and b are equal although the bytes
// after their F7 differ. The bounded forms answer -1 as soon as the 7 bytes do not fit the size
// given.
TEST(SysExBytes, CompareAndLength) {
  const uint8_t a[] = {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x11};
  const uint8_t b[] = {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x22};
  const uint8_t c[] = {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x02, 0xF7};
  EXPECT_EQ(CompareSysEx(a, b), 0);
  EXPECT_EQ(CompareSysEx(a, c), -1);
  EXPECT_EQ(SysExLength(a), 7);
  EXPECT_EQ(SysExLengthWithin(a, 6), -1);
  EXPECT_EQ(CompareSysExWithin(a, 8, b, 6), -1);  // b too short to hold a
  EXPECT_EQ(CompareSysExWithin(a, 8, b, 7), 0);
}

TEST(SysExMessages, BuildersStoreTheTemplates) {
  MidiTrack track(kTrackEvents, kDefaultMusicCapacity);
  track.AddGmSystemOn();
  track.AddGsReset();
  track.AddXgSystemOn();
  ASSERT_EQ(track.event_count, 3);
  EXPECT_EQ(Data(track.events[0]), Bytes(std::begin(kGmSystemOnMessage), std::end(kGmSystemOnMessage)));
  // A system on message from the builder gets its kind at once, 9 for GM, while the GS reset is
  // stored with kind 0.
  EXPECT_EQ(track.events[0]->number, 9u);
  EXPECT_EQ(Data(track.events[1]), Bytes(std::begin(kGsResetMessage), std::end(kGsResetMessage)));
  EXPECT_EQ(track.events[1]->number, 0u);
  EXPECT_EQ(Data(track.events[2]), Bytes(std::begin(kXgSystemOnMessage), std::end(kXgSystemOnMessage)));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(track.events[i]->status, kStatusSysEx);
    // These messages address the whole device, so they carry kNoChannel instead of a channel
    // number.
    EXPECT_EQ(track.events[i]->channel, kNoChannel);
  }
}

TEST(SysExMessages, GsDisplayTextChecksum) {
  MidiTrack track(kTrackEvents, kDefaultMusicCapacity);
  // 0x10 + 'p' (0x70) = 0x80: a multiple of 128, checksum 0.
  track.AddGsDisplayText(5, "p");
  track.AddXgDisplayText(0, "Hi");
  ASSERT_EQ(track.event_count, 2);
  EXPECT_EQ(Data(track.events[0]),
            (Bytes{0xF0, 10, 0x41, 0x10, 0x45, 0x12, 0x10, 0x00, 0x00, 'p', 0x00, 0xF7}));
  EXPECT_EQ(track.events[0]->delta, 5);
  // The XG form has no checksum: F7 follows the text directly, and the length 9 counts from 0x43
  // to F7.
  EXPECT_EQ(Data(track.events[1]),
            (Bytes{0xF0, 9, 0x43, 0x10, 0x4C, 0x06, 0x00, 0x00, 'H', 'i', 0xF7}));
  EXPECT_EQ(cantrel_test::Sink().Count(), 0u);
}

TEST(SysExMessages, LongDisplayTextIsReportedAndStaysWellFormed) {
  MidiTrack track(kTrackEvents, kDefaultMusicCapacity);
  const std::string text(130, 'a');
  track.AddGsDisplayText(0, text.c_str());
  // The report does not shorten the text; all 130 characters are still stored.
  ASSERT_EQ(cantrel_test::Sink().Count(), 1u);
  EXPECT_EQ(cantrel_test::Sink().Texts()[0].substr(0, 12), "MDTK0D000028");
  const MidiEvent* e = track.events[0];
  // 139 needs two bytes as a variable-length number.
  EXPECT_EQ(e->data[1], 0x81);
  EXPECT_EQ(e->data[2], 139 - 128);
  // F0, two length bytes, seven bytes of header and address, the text, then checksum and F7. The
  // length number covers the last three groups: 7 + 130 + 2 = 139.
  EXPECT_EQ(e->data_length, 1 + 2 + 7 + 130 + 2);
  EXPECT_EQ(e->data[e->data_length - 1], 0xF7);
}

// The new message goes to the front and the old one at tick 10 is removed, so the count stays at
// four. The removed delta of 10 has to pass to the note, or the note would slide to tick 0.
TEST(SysExMessages, InsertGmSystemOnReplacesTheFirst) {
  std::unique_ptr<MidiTrack> track(MakeTrack(
      kTrackEvents, {Controller(0, 0, 7, 100), SysEx(10, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, 9),
                     NoteOn(0, 0, 60, 100), EndOfTrack(96)}));
  track->InsertGmSystemOn();
  ASSERT_EQ(track->event_count, 4);
  EXPECT_EQ(track->events[0]->number, 9u);
  EXPECT_EQ(track->CountSysExKind(9), 1);
  // The note keeps its tick after the old message went.
  EXPECT_EQ(TicksOf(*track, kStatusNoteOn), std::vector<int64_t>{10});
}

// The XG message is built with the default kind 0 and is still found. The replacement must change
// bytes and kind together, and the second call returns 0 because nothing is left to replace.
TEST(SysExMessages, XgOnBecomesGmOn) {
  std::unique_ptr<MidiTrack> track(MakeTrack(
      kTrackEvents, {SysEx(0, Bytes(std::begin(kXgSystemOnMessage), std::end(kXgSystemOnMessage))),
                     EndOfTrack(0)}));
  EXPECT_EQ(track->ReplaceXgOnWithGmOn(), 1);
  EXPECT_EQ(Data(track->events[0]), Bytes(std::begin(kGmSystemOnMessage), std::end(kGmSystemOnMessage)));
  EXPECT_EQ(track->events[0]->number, 9u);
  EXPECT_EQ(track->ReplaceXgOnWithGmOn(), 0);
}

TEST(SysExMessages, MasterVolumeAfterReset) {
  const Bytes gm_on(std::begin(kGmSystemOnMessage), std::end(kGmSystemOnMessage));
  // Without a master volume: one at full is inserted right after the reset.
  std::unique_ptr<MidiTrack> track(MakeTrack(
      kTrackEvents, {Meta(0, 3, "x"), SysEx(0, gm_on, 9), NoteOn(0, 0, 60, 90), EndOfTrack(10)}));
  EXPECT_EQ(track->CheckMasterVolumeAfterReset(0), 0);
  EXPECT_EQ(track->event_count, 4);
  // The result is 0 even though an event goes in, so the insertion is proved by the event count.
  EXPECT_EQ(track->AddMasterVolumeAfterReset(), 0);
  ASSERT_EQ(track->event_count, 5);
  // Index 2 lies behind the name and the reset and before the note, so the volume is set by the
  // time the note sounds.
  EXPECT_EQ(Data(track->events[2]),
            Bytes(std::begin(kMasterVolumeFullMessage), std::end(kMasterVolumeFullMessage)));
  EXPECT_EQ(track->CheckMasterVolumeAfterReset(0), 1);

  // A master volume of 100 does not count.
  std::unique_ptr<MidiTrack> soft(MakeTrack(
      kTrackEvents, {SysEx(0, gm_on, 9), SysEx(0, {0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, 100, 0xF7}, 1),
                     NoteOn(0, 0, 60, 90), EndOfTrack(10)}));
  EXPECT_EQ(soft->CheckMasterVolumeAfterReset(0), 0);
}

TEST(SysExMessages, MasterVolumeQueriesAndSetting) {
  std::unique_ptr<MidiTrack> track(Parsed(
      {0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, 90, 0xF7,
       0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x04, 0x01, 0x00, 100, 0xF7, 0x00, 0xFF, 0x2F, 0x00}));
  // With 90 and 100 both at tick 0, the later message in the track decides.
  EXPECT_EQ(track->GetMasterVolume(), 100);
  ASSERT_EQ(cantrel_test::Sink().Count(), 1u);  // more than one: warned once
  EXPECT_EQ(track->GetMasterVolume(), 100);
  EXPECT_EQ(cantrel_test::Sink().Count(), 1u);
  EXPECT_EQ(track->SetMasterVolume(64), 1);
  // The volume is byte 7 of this message form. The stored byte and the event's decoded value have
  // to change together.
  EXPECT_EQ(track->events[0]->data[7], 64);
  EXPECT_EQ(track->events[0]->value, 64);
  // Out of range: reported and held to 127.
  EXPECT_EQ(track->SetMasterVolume(300), 1);
  EXPECT_EQ(track->events[0]->data[7], 127);
  EXPECT_EQ(track->CountSysExKind(1), 2);
  track->DeleteMasterVolumeSysEx();
  // -1 means that no master volume is present; only End of Track remains.
  EXPECT_EQ(track->GetMasterVolume(), -1);
  EXPECT_EQ(track->event_count, 1);
}

// The GS form shares kind 1 with the universal form but holds its volume in byte 9, because bytes
// 7 and 8 are address. Writing to byte 7 would spoil the address. For volume 50 the sum is 64 + 0
// + 4 + 50 = 118, which needs checksum 10.
TEST(SysExMessages, GsMasterVolumeKeepsItsAddressAndChecksum) {
  Bytes gs = {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, 0x7F, 0x00, 0xF7};
  SetRolandChecksum(gs.data());
  std::unique_ptr<MidiTrack> track(Parsed(Join({{0x00}, gs, {0x00, 0xFF, 0x2F, 0x00}})));
  ASSERT_EQ(track->events[0]->number, 1u);
  EXPECT_EQ(track->SetMasterVolume(50), 1);
  const Bytes d = Data(track->events[0]);
  EXPECT_EQ(d[7], 0x00);
  EXPECT_EQ(d[8], 0x04);
  EXPECT_EQ(d[9], 50);
  EXPECT_EQ((d[6] + d[7] + d[8] + d[9] + d[10]) % 128, 0);
}

// The part messages lie at ticks 0 (channel 10, value 1) and 0x60 (channel 0, value 0), the F7
// event also at 0x60, and the note starts at 0x70.
TEST(SysExMessages, FindingAndDeleting) {
  std::unique_ptr<MidiTrack> track(Parsed(Join(
      {{0x00}, GsPart(0x1A, 0x15, 1), {0x60}, GsPart(0x11, 0x15, 0), {0x00, 0xF7, 0x02, 0x01, 0x02},
       {0x10, 0x90, 60, 100, 0x10, 0x80, 60, 0}, {0x00, 0xFF, 0x2F, 0x00}})));
  EXPECT_EQ(track->CountSysExKind(18), 2);
  EXPECT_EQ(track->GetSysExValue(18), 1);
  EXPECT_EQ(track->FindSysExKindTime(18), 0);
  // The limit is exclusive: the message at 0x60 does not count before 0x60 but does before 0x61. A
  // kind the track lacks gives -1, which keeps it apart from a stored value of 0.
  EXPECT_EQ(track->GetSysExValueBefore(18, 0x60), 1);
  EXPECT_EQ(track->GetSysExValueBefore(18, 0x61), 0);
  EXPECT_EQ(track->GetSysExValueBefore(40, 1000), -1);
  Bytes out(32);
  EXPECT_EQ(track->GetSysExData(18, out.data(), static_cast<int32_t>(out.size())), 1);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 12), GsPart(0x1A, 0x15, 1));
  // The channel comes from the address byte, so this removes the message with 0x11 and leaves the
  // one with 0x1A.
  EXPECT_EQ(track->DeleteSysExOfChannel(0, 18), 1);
  EXPECT_EQ(track->CountSysExKind(18), 1);
  EXPECT_EQ(track->DeleteFirstF7(), 1);
  EXPECT_EQ(track->DeleteFirstF7(), 0);
  track->DeleteAllSysEx();
  EXPECT_EQ(track->CountEvents(kStatusSysEx), 0);
  // Deleted events hand their deltas on, so the note stays at 0x60 + 0x10 = 0x70.
  EXPECT_EQ(TicksOf(*track, kStatusNoteOn), std::vector<int64_t>{0x70});
}

TEST(SysExMessages, ReplaceSysExByMessageOrText) {
  const Bytes gm_on(std::begin(kGmSystemOnMessage), std::end(kGmSystemOnMessage));
  std::unique_ptr<MidiTrack> track(
      MakeTrack(kTrackEvents, {SysEx(0, gm_on, 9), SysEx(5, gm_on, 9), EndOfTrack(0)}));
  const uint8_t text[] = "reset";
  // With 1 as second argument the third is text, and each matching message becomes a text event of
  // type 1. With 0, as below, it is a message that takes the old one's place.
  track->ReplaceSysEx(kGmSystemOnMessage, 1, text);
  EXPECT_EQ(track->events[0]->status, kStatusMeta);
  EXPECT_EQ(track->events[0]->number, 1u);
  // EXPECT_STREQ reads up to a zero byte, so the stored text must be terminated.
  EXPECT_STREQ(reinterpret_cast<const char*>(track->events[0]->data), "reset");
  EXPECT_EQ(track->events[1]->status, kStatusMeta);

  std::unique_ptr<MidiTrack> other(MakeTrack(kTrackEvents, {SysEx(0, gm_on, 9), EndOfTrack(0)}));
  other->ReplaceSysEx(kGmSystemOnMessage, 0, kGsResetMessage);
  EXPECT_EQ(Data(other->events[0]), Bytes(std::begin(kGsResetMessage), std::end(kGsResetMessage)));
}

// A part message names its channel in two places, the event's channel and address byte 7. The swap
// must move both, from 0x11 to 0x12 here, and then renew the checksum, as the address is part of
// its sum.
TEST(SysExChannels, SwapMovesGsPartMessages) {
  std::unique_ptr<MidiTrack> track(Parsed(Join(
      {{0x00}, GsPart(0x11, 0x15, 0), {0x00, 0x90, 60, 100, 0x00, 0x91, 62, 100, 0x30, 0x80, 60, 0,
                                        0x00, 0x81, 62, 0, 0x00, 0xFF, 0x2F, 0x00}})));
  ASSERT_EQ(track->events[0]->channel, 0);
  track->SwapChannels(0, 1);
  const Bytes d = Data(track->events[0]);
  EXPECT_EQ(d[7], 0x12);
  EXPECT_EQ((d[6] + d[7] + d[8] + d[9] + d[10]) % 128, 0);
  EXPECT_EQ(track->events[0]->channel, 1);
  EXPECT_EQ(track->events[1]->channel, 1);
  EXPECT_EQ(track->events[2]->channel, 0);
  EXPECT_EQ(track->events[3]->channel, 1);
  EXPECT_EQ(track->events[4]->channel, 0);
}

TEST(SysExChannels, ChangeChannelCountsTheSecondPort) {
  std::unique_ptr<MidiTrack> track(MakeTrack(
      kTrackEvents, {NoteOn(0, 2, 60, 100), Meta(0, 4, "Roland SC-88 B Part A"), NoteOn(0, 2, 62, 100),
                     NoteOff(10, 2, 60), NoteOff(0, 2, 62), EndOfTrack(0)}));
  // The instrument name puts what follows it on the second port, so channel 2 there counts as 16 +
  // 2 = 18.
  EXPECT_EQ(track->GetPortChannel(), 18);
  // Channel 18 is channel 2 of the second port: only events after the name.
  track->ChangeChannel(18, 21);
  // The first note lies before the name and belongs to the first port, so it keeps channel 2. The
  // later ones go to 21 - 16 = 5.
  EXPECT_EQ(track->events[0]->channel, 2);
  EXPECT_EQ(track->events[2]->channel, 5);
  EXPECT_EQ(track->events[3]->channel, 5);
  // A target on the other port cannot be reached from this track: reported, kept.
  track->ChangeChannel(21, 3);
  EXPECT_EQ(track->events[2]->channel, 5);
  EXPECT_EQ(cantrel_test::Sink().Count(), 1u);
  track->ChangeChannel(2, 7);
  EXPECT_EQ(track->events[0]->channel, 7);
  EXPECT_EQ(track->events[2]->channel, 5);
}

// The move takes place only if the given name is the track's instrument name; "Organ" leaves the
// notes of "Piano" alone.
TEST(SysExChannels, ChangeChannelIfInstrumentName) {
  std::unique_ptr<MidiTrack> track(MakeTrack(
      kTrackEvents, {Meta(0, 4, "Piano"), NoteOn(0, 3, 60, 100), NoteOff(10, 3, 60), EndOfTrack(0)}));
  track->ChangeChannelIfInstrumentName("Organ", 3, 4);
  EXPECT_EQ(track->events[1]->channel, 3);
  track->ChangeChannelIfInstrumentName("Piano", 3, 4);
  EXPECT_EQ(track->events[1]->channel, 4);
  EXPECT_EQ(track->events[2]->channel, 4);
}

TEST(SysExChannels, SetAndDeleteChannel) {
  std::unique_ptr<MidiTrack> track(Parsed(Join(
      {{0x00}, GsPart(0x1A, 0x15, 1), {0x00, 0x90, 60, 100, 0x00, 0x91, 62, 100, 0x30, 0x80, 60, 0,
                                        0x00, 0x81, 62, 0, 0x00, 0xFF, 0x2F, 0x00}})));
  // The result tells whether anything was removed, not how much: channel 1 has a note on and a
  // note off, yet the answer is 1.
  EXPECT_EQ(track->DeleteChannel(1), 1);
  EXPECT_EQ(track->DeleteChannel(1), 0);
  track->SetChannel(4);
  for (int32_t i = 0; i < track->event_count; ++i) {
    // End of Track is a meta event and has no channel to set.
    if (track->events[i]->status != kStatusMeta) {
      EXPECT_EQ(track->events[i]->channel, 4);
    }
  }
  // The GS part message moved its address along (channel 4 is block 5).
  EXPECT_EQ(track->events[0]->data[7], 0x15);
  track->SetChannel(16);  // no such channel in a track: reported, nothing changes
  EXPECT_EQ(track->events[1]->channel, 4);
  EXPECT_EQ(TicksOf(*track, kStatusNoteOff), std::vector<int64_t>{0x30});
}

// Without part messages channel 9 alone of the two is rhythm. The GS messages override that: 0x10
// is the block of channel 9 and gets 0, which turns rhythm off, while 0x1A is channel 10 and gets
// 2, which turns it on.
TEST(SysExChannels, RhythmPartAndPrograms) {
  std::unique_ptr<MidiTrack> plain(MakeTrack(kTrackEvents, {EndOfTrack(0)}));
  EXPECT_EQ(plain->IsRhythmPart(9), 1);
  EXPECT_EQ(plain->IsRhythmPart(3), 0);

  std::unique_ptr<MidiTrack> gs(Parsed(Join({{0x00}, GsPart(0x10, 0x15, 0), {0x00}, GsPart(0x1A, 0x15, 2),
                                              {0x00, 0xFF, 0x2F, 0x00}})));
  EXPECT_EQ(gs->IsRhythmPart(9), 0);
  EXPECT_EQ(gs->IsRhythmPart(10), 1);

  std::unique_ptr<MidiTrack> programs(Parsed(
      {0x00, 0xC2, 0, 0x00, 0xC2, 24, 0x00, 0xF0, 0x08, 0x43, 0x10, 0x4C, 0x08, 0x05, 0x03, 40, 0xF7,
       0x00, 0xC6, 99, 0x00, 0xFF, 0x2F, 0x00}));
  // Channel 2 has programs 0 and then 24; the last one counts.
  EXPECT_EQ(programs->GetProgram(2), 24);
  EXPECT_EQ(programs->GetProgram(5), 40);  // from the XG part message
  EXPECT_EQ(programs->GetProgram(7), -1);
  EXPECT_EQ(programs->IsBendableProgram(2), 1);
  EXPECT_EQ(programs->IsBendableProgram(6), 0);
  // Channel 7 has no program at all, which counts as not bendable.
  EXPECT_EQ(programs->IsBendableProgram(7), 0);
}

// The copy of a stored message never runs past the caller's buffer: a message longer
// than the room given is refused untouched, and the two-argument form (a buffer of
// kSysExDataRoom bytes) copies the usual messages but not a long one.
TEST(SysExMessages, SysExDataCopyIsBounded) {
  // A GS part message carrying 40 data bytes: still classified by its address.
  Bytes long_message = {0xF0, 0x32, 0x41, 0x10, 0x42, 0x12, 0x40, 0x11, 0x15};
  long_message.insert(long_message.end(), 40, 0x01);
  long_message.insert(long_message.end(), {0x00, 0xF7});
  std::unique_ptr<MidiTrack> track(Parsed(Join(
      {{0x00}, long_message, {0x00}, GsPart(0x00, 0x04, 100), {0x00, 0xFF, 0x2F, 0x00}})));
  ASSERT_EQ(track->CountSysExKind(SysExKind::kGsRhythmPart), 1);

  // The results are 1 for copied, -1 for found but too long for the room, and 0 for a kind the
  // track lacks. The message has 9 + 40 + 2 = 51 bytes, so a room of 51 is just enough and 50 is
  // refused.
  struct Case {
    uint32_t kind;
    int32_t room;
    int expected;
    size_t copied;
  } cases[] = {
      {SysExKind::kGsRhythmPart, 64, 1, long_message.size()},
      {SysExKind::kGsRhythmPart, static_cast<int32_t>(long_message.size()), 1, long_message.size()},
      {SysExKind::kGsRhythmPart, static_cast<int32_t>(long_message.size()) - 1, -1, 0},
      {SysExKind::kGsRhythmPart, 0, -1, 0},
      {SysExKind::kGmSystemOn, 64, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes out(static_cast<size_t>(c.room) + 1, 0xEE);  // one guard byte past the room
    EXPECT_EQ(track->GetSysExData(c.kind, out.data(), c.room), c.expected) << c.room;
    for (size_t i = 0; i < out.size(); ++i) {
      // Nothing may be copied in part: with copied at 0, every byte has to be 0xEE still, the
      // guard byte included.
      EXPECT_EQ(out[i], i < c.copied ? long_message[i] : 0xEE) << c.room << " at " << i;
    }
  }
  // A null buffer with no room only asks whether the kind is there, so it gives 1 where a real
  // buffer with room 0 gives -1.
  EXPECT_EQ(track->GetSysExData(SysExKind::kGsRhythmPart, nullptr, 0), 1);

  // The two-argument form.
  uint8_t room[kSysExDataRoom + 1];
  std::memset(room, 0xEE, sizeof room);
  // This form answers 0 for a message that is present but too long, the same as for one that is
  // absent.
  EXPECT_EQ(track->GetSysExData(SysExKind::kGsRhythmPart, room), 0);
  for (uint8_t b : room) EXPECT_EQ(b, 0xEE);
  EXPECT_EQ(track->GetSysExData(SysExKind::kMasterVolume, room), 1);
  EXPECT_EQ(Bytes(room, room + 12), GsPart(0x00, 0x04, 100));
  EXPECT_EQ(room[kSysExDataRoom], 0xEE);
}
