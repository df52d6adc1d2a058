// Fitting a format-1 song into the channels of a sound module: moving tracks between
// channels, merging tracks that share a drum part, a channel or a program, moving
// second-port channels down, renumbering; and splitting and doubling tracks.
//
// A track's port channel is its channel, plus 16 when its last instrument name names
// a second-port device. Operations that add tracks check first that the song has the
// room (tracks, channels) for all of them; when it has not, they report and leave the
// song as it was.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "music/controllers.h"
#include "music/gs_part.h"
#include "music/midi1_data.h"
#include "music/sysex_kind.h"
#include "util/gne_pitch.h"

namespace {

constexpr uint32_t kNoDrumTrack = 0x03000012;
constexpr uint32_t kSeveralSysExTracks = 0x0300000a;
constexpr uint32_t kSecondSystemChannel = 0x0300000b;
constexpr uint32_t kDuplicateChannel = 0x0300000c;
constexpr uint32_t kNoChannelForSplit = 0x03000011;
constexpr uint32_t kNoProgramSet = 0x03000015;
constexpr uint32_t kBadSysEx = 0x0300001d;
constexpr uint32_t kDrumSplit = 0x03000020;
constexpr uint32_t kManyTriples = 0x03000021;
constexpr uint32_t kNameRoom = 256;
// Marks a copy as a second-port track.
constexpr char kSecondPortName[] = "SC88B";
constexpr char kDrumToneTitle[] = "DrumToneMapping ";
constexpr int32_t kCopyCapacity = 0x60000;

bool IsInstrumentName(const MidiEvent& e) { return e.status == kStatusMeta && e.number == 4; }

// The first instrument name of the track, empty when it has none.
std::string FirstInstrumentName(const MidiTrack& track) {
  for (int32_t i = 0; i < track.event_count; ++i) {
    const MidiEvent& e = *track.events[i];
    if (!IsInstrumentName(e)) continue;
    // A first name without data ends the search as well, so the track counts as unnamed even when
    // a later name event carries text.
    if (e.data == nullptr || e.data_length <= 0) return std::string();
    const char* text = reinterpret_cast<const char*>(e.data);
    // The stored text need not end in a zero byte (MetaText below stores none), so the search for
    // one is bounded by the data length.
    return std::string(text, strnlen(text, static_cast<size_t>(e.data_length)));
  }
  return std::string();
}

bool NamesSecondPort(const std::string& name) { return GneIsSc88Device(name.c_str()) != 0; }

// The distinct first instrument names, in track order.
std::vector<std::string> DistinctNames(const Midi1Data& song) {
  std::vector<std::string> names;
  for (int32_t t = 0; t < song.track_count; ++t) {
    std::string name = FirstInstrumentName(*song.tracks[t]);
    // The empty name is a name like any other here, so tracks without one form a group of their
    // own. The order of first appearance is what the merging passes below follow.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

void DeleteAllInstrumentNames(MidiTrack& track) {
  for (int32_t i = 0; i < track.event_count; ++i) {
    // Events are first marked and then removed together after the loop, so the index walk isn't
    // disturbed by slots closing up.
    if (IsInstrumentName(*track.events[i])) track.events[i]->MarkDeleted();
  }
  track.Compact();
}

// Deletes the tracks (indexes in any order), the highest first.
void DeleteTrackList(Midi1Data& song, std::vector<int32_t> indexes) {
  std::sort(indexes.begin(), indexes.end());
  // A repeated index would delete a second track, the one that had moved into the freed place.
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  // Deleting from the top keeps the remaining indexes true: for {2, 5}, deleting 2 first would
  // leave the old track 5 at 4.
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) song.DeleteTrack(*it);
}

// Makes a meta event of delta 0 whose data is the bare text, without a closing zero. The new event
// is handed on to InsertEvent by the callers here.
MidiEvent* MetaText(int32_t type, const std::string& text) {
  auto* e = new MidiEvent(0);
  e->status = kStatusMeta;
  e->number = static_cast<uint32_t>(type);
  e->SetDataQuietly(text.c_str(), static_cast<int32_t>(text.size()));
  return e;
}

// The controller clean-up after merges (the controllers exempt from it).
constexpr int32_t kKeptWithRpn[] = {7, 11, 39, 43, 10, 6, 99, 98, 0, 32};
constexpr int32_t kKeptWithoutRpn[] = {7, 11, 39, 43, 10, 0, 32};

}  // namespace

// ---------------------------------------------------------------------------
// Moving and grouping

void Midi1Data::MoveTrackChannel(int32_t index, int32_t channel) {
  const Midi1Track* track = Track(index);
  if (track == nullptr) return;
  const int from = track->GetChannel();
  if (from == kNoChannel) return;
  // The name and the old channel are read before the loop, because the loop reaches this track too
  // and changes its channel. The move is offered to the whole song, so tracks that match in
  // instrument name and channel go along with the one asked for.
  const std::string name = FirstInstrumentName(*track);
  for (int32_t t = 0; t < track_count; ++t) {
    tracks[t]->ChangeChannelIfInstrumentName(name.c_str(), from, channel);
  }
}

// Merges the listed tracks into the one at indexes[0], which keeps its channel. A caller that goes
// on using indexes[0] afterwards must make it the lowest index of the list, since deleting a track
// below it would shift it; MergeSameProgramTracks builds its lists in ascending order for this.
void Midi1Data::MergeTrackList(int32_t count, const int32_t* indexes, int close_overlaps) {
  if (state != kSongNotes) {
    ErrorMsg(kM1dtInternal);
    return;
  }
  if (count <= 0 || indexes == nullptr || Track(indexes[0]) == nullptr) return;
  Midi1Track& first = *tracks[indexes[0]];
  std::vector<int32_t> merged;
  for (int32_t k = 1; k < count; ++k) {
    const int32_t index = indexes[k];
    if (Track(index) == nullptr || index == indexes[0]) continue;
    // The channel is changed before the merge, so the events arrive already on the channel of the
    // track that takes them in.
    MoveTrackChannel(index, first.GetChannel());
    first.Merge(*tracks[index]);
    merged.push_back(index);
  }
  // Deletion waits until the loop is over, because the list still refers to the tracks by their
  // old indexes.
  DeleteTrackList(*this, merged);
  if (close_overlaps == 1) CloseOverlaps(0);
}

// Returns the number of distinct names, and with a null array does nothing else, so a caller can
// ask for the count first and then supply that many rows of 256 bytes.
int32_t Midi1Data::CollectInstrumentNames(char (*names)[256]) const {
  const std::vector<std::string> distinct = DistinctNames(*this);
  if (names != nullptr) {
    for (size_t i = 0; i < distinct.size(); ++i) {
      // Cut to the room at a character boundary (a CP932 lead byte is never left alone).
      const std::string& name = distinct[i];
      size_t n = 0;
      while (n < name.size()) {
        const auto c = static_cast<unsigned char>(name[n]);
        const size_t width = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
        // One byte stays reserved for the closing zero, so at most 255 are copied. With 254 bytes
        // taken, a two-byte character would make 256 and is left out whole, while a one-byte
        // character still fits.
        if (n + width > kNameRoom - 1) break;
        n += width;
      }
      std::memcpy(names[i], name.data(), n);
      names[i][n] = '\0';
    }
  }
  return static_cast<int32_t>(distinct.size());
}

// Returns 1 when the first track has at most one distinct program and the second has no other. The
// test isn't symmetric: programs {5, 5} against {5} or against none give 1, but a first track
// without a program against {5} gives 0, because the program is then still -1. Two tracks without
// programs agree.
int Midi1Data::SameSingleProgram(int32_t index, int32_t other) const {
  const Midi1Track* a = Track(index);
  const Midi1Track* b = Track(other);
  if (a == nullptr || b == nullptr) return 0;
  int32_t program = -1;
  bool seen = false;
  for (int32_t i = 0; i < a->event_count; ++i) {
    const MidiEvent& e = *a->events[i];
    if (e.status != kStatusProgram) continue;
    if (seen && e.value != program) return 0;
    program = e.value;
    seen = true;
  }
  for (int32_t i = 0; i < b->event_count; ++i) {
    const MidiEvent& e = *b->events[i];
    if (e.status == kStatusProgram && e.value != program) return 0;
  }
  return 1;
}

// Linear search in which a null list counts as empty, so callers may pass a null list of exempt or
// kept channels.
int Midi1Data::IsInList(int32_t value, const int32_t* list, int32_t count) {
  for (int32_t i = 0; i < count && list != nullptr; ++i) {
    if (list[i] == value) return 1;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Fitting into 16 channels

void Midi1Data::FitTo16Channels() {
  // The stages go from the mildest merge to the broadest: drum tracks, then equal bank and
  // program, then whole instrument families. The channels are counted again after each of the
  // first two, so a broader merge runs only while more than 16 remain. The family merge ends the
  // pass; moving channels down is reached only with 16 or fewer.
  if (CountChannels(nullptr) > 16) {
    MergeDrumTracks();
    if (CountChannels(nullptr) > 16) {
      MergeAllSameProgramTracks();
      if (CountChannels(nullptr) > 16) {
        MergeInstrumentFamilies(0);
        return;
      }
    }
  }
  MoveHighChannelsDown();
}

void Midi1Data::MergeDrumTracks() {
  std::vector<int32_t> drums;
  for (int32_t t = 0; t < track_count; ++t) {
    if (IsDrumTrack(t)) drums.push_back(t);
  }
  if (drums.empty()) {
    ErrorMsg(kNoDrumTrack);
    return;
  }
  // The drum track on port channel 9 becomes the base that the others merge into; without one it
  // is the first drum track found.
  for (size_t k = 0; k < drums.size(); ++k) {
    if (tracks[drums[k]]->GetPortChannel() == 9) {
      std::swap(drums[0], drums[k]);
      break;
    }
  }
  const int32_t base = drums[0];
  for (size_t k = 1; k < drums.size(); ++k) {
    MoveTrackChannel(drums[k], tracks[base]->GetChannel());
    // The comparison is with the base as merged so far, before this track joins it. Once the base
    // holds two different programs, each later track brings the warning too.
    if (!SameSingleProgram(base, drums[k])) Warn(kM1dtDrumPrograms);
    tracks[base]->Merge(*tracks[drums[k]]);
    // With no instrument name left, the base reads as a first-port track whatever the merged
    // tracks were called. A song with a single drum track skips this loop, and that track keeps
    // its names.
    DeleteAllInstrumentNames(*tracks[base]);
  }
  // The swap above may have left this list out of ascending order, which DeleteTrackList allows
  // for by sorting.
  DeleteTrackList(*this, std::vector<int32_t>(drums.begin() + 1, drums.end()));
  CloseOverlaps(0);
  RemoveRedundantControllers(kKeptWithRpn, static_cast<int32_t>(std::size(kKeptWithRpn)));
  RemoveRepeatedMixerValues();
  RemoveUnusedPans();
  RemoveDuplicateBankPrograms();
}

// Merges the non-drum tracks that share a port and a channel into the first of them, and returns 1
// if it merged any. With a message string, each group is also listed there by channel, counted
// from 1, and by track names; null skips the listing.
int Midi1Data::MergeSamePortChannelTracks(std::string* message) {
  if (message != nullptr) message->clear();
  if (state != kSongNotes) {
    ErrorMsg(kM1dtInternal);
    return 0;
  }
  int merged_any = 0;
  // The list of names is taken once, so the merges don't disturb the loop. Tracks are compared by
  // port and not by name, so the first name on a port already gathers the tracks of every name on
  // that port.
  for (const std::string& name : DistinctNames(*this)) {
    const bool second_port = NamesSecondPort(name);
    for (int32_t channel = 0; channel < 16; ++channel) {
      std::vector<int32_t> found;
      for (int32_t t = 0; t < track_count; ++t) {
        if (tracks[t]->GetChannel() != channel) continue;
        if (NamesSecondPort(FirstInstrumentName(*tracks[t])) != second_port) continue;
        if (IsDrumTrack(t)) continue;
        found.push_back(t);
      }
      if (found.size() < 2) continue;
      // The listing has to come before the merge, as the track names are read from tracks that are
      // about to be deleted.
      if (message != nullptr) {
        *message += "問題のあるトラック " + std::to_string(channel + 1) + "Ch ";
        for (int32_t t : found) *message += tracks[t]->MetaText(3) + " ";
        *message += "\r\n";
      }
      for (size_t k = 1; k < found.size(); ++k) {
        MoveTrackChannel(found[k], tracks[found[0]]->GetChannel());
        tracks[found[0]]->Merge(*tracks[found[k]]);
      }
      DeleteTrackList(*this, std::vector<int32_t>(found.begin() + 1, found.end()));
      merged_any = 1;
    }
  }
  // The clean-up runs over the song even when no group was found, so a return of 0 doesn't mean
  // that the song is unchanged.
  CloseOverlaps(0);
  RemoveDuplicateBankPrograms();
  RemoveRedundantControllers(kKeptWithRpn, static_cast<int32_t>(std::size(kKeptWithRpn)));
  RemoveRepeatedMixerValues();
  return merged_any;
}

int Midi1Data::MergeSamePortChannelTracksQuietly() { return MergeSamePortChannelTracks(nullptr); }

namespace {

// What decides whether a track joins a bank-and-program merge.
struct ProgramKey {
  // While this is false the bank and program mean nothing, since KeyOf may have returned halfway;
  // the name is filled in either way.
  bool eligible = false;
  int32_t bank = 0;
  int32_t program = 0;
  std::string name;
};

// A track is eligible when it has exactly one program change and a bank select (controller 0),
// both values lie in 0 to 127, its channel isn't exempt and it isn't a drum track. A track without
// a bank select is therefore left out rather than counted as bank 0.
ProgramKey KeyOf(const Midi1Data& song, int32_t index, const int32_t* exempt, int32_t count) {
  ProgramKey key;
  const Midi1Track& track = *song.tracks[index];
  key.name = FirstInstrumentName(track);
  int32_t bank = -1;
  int32_t programs = 0;
  for (int32_t i = 0; i < track.event_count; ++i) {
    const MidiEvent& e = *track.events[i];
    // The first bank select decides and later ones are ignored, wherever they stand relative to
    // the program change.
    if (bank < 0 && e.status == kStatusController && e.number == 0) bank = e.value;
    if (e.status == kStatusProgram) {
      // Even a repeat of the same program makes the track ineligible, which is why the caller
      // removes redundant program changes before it builds the keys.
      if (++programs > 1) return key;
      key.program = e.value;
    }
  }
  if (bank < 0 || bank > 127 || programs != 1 || key.program < 0 || key.program > 127) return key;
  if (Midi1Data::IsInList(track.GetChannel(), exempt, count)) return key;
  if (song.IsDrumTrack(index)) return key;
  key.bank = bank;
  key.eligible = true;
  return key;
}

}  // namespace

void Midi1Data::MergeSameProgramTracks(const int32_t* exempt, int32_t count) {
  if (state != kSongNotes) {
    ErrorMsg(kM1dtInternal);
    return;
  }
  // The clean-up of repeated bank selects and program changes is idempotent: once per
  // track here and once on each merged track gives what repeating it before every
  // (name, bank, program) would. Only the pairs that tracks have are visited, in the
  // order names, banks and programs come, so the merges are the same and come in the
  // same order.
  for (int32_t t = 0; t < track_count; ++t) tracks[t]->RemoveRedundantBankProgram();
  std::vector<ProgramKey> keys;
  // The keys run parallel to the tracks, index for index. Each merge deletes tracks and shifts the
  // ones behind them, so the whole list is rebuilt after it.
  const auto refresh = [&] {
    keys.clear();
    for (int32_t t = 0; t < track_count; ++t) keys.push_back(KeyOf(*this, t, exempt, count));
  };
  refresh();
  for (const std::string& name : DistinctNames(*this)) {
    int32_t done = -1;  // bank * 128 + program of the last pair visited
    for (;;) {
      // Finds the smallest pair above the last one visited, so pairs come in ascending order and
      // each is visited once, which ends the loop. Bank 1 with program 5 gives 133 and comes after
      // bank 0 with program 127, which gives 127.
      int32_t next = INT32_MAX;
      for (const ProgramKey& k : keys) {
        if (!k.eligible || k.name != name) continue;
        const int32_t pair = k.bank * 128 + k.program;
        if (pair > done) next = std::min(next, pair);
      }
      if (next == INT32_MAX) break;
      done = next;
      std::vector<int32_t> found;
      for (int32_t t = 0; t < track_count; ++t) {
        const ProgramKey& k = keys[static_cast<size_t>(t)];
        if (k.eligible && k.name == name && k.bank * 128 + k.program == next) found.push_back(t);
      }
      if (found.size() < 2) continue;
      // Overlaps are left open here, and closed once for the whole song after the last merge.
      MergeTrackList(static_cast<int32_t>(found.size()), found.data(), 0);
      // The list was filled in ascending order, so the deleted tracks all lay behind found[0] and
      // its index still holds.
      tracks[found[0]]->RemoveRedundantBankProgram();
      refresh();
    }
  }
  CloseOverlaps(0);
  RemoveDuplicateBankPrograms();
  RemoveRedundantControllers(kKeptWithoutRpn, static_cast<int32_t>(std::size(kKeptWithoutRpn)));
  RemoveRepeatedMixerValues();
  RemoveRedundantBends();
}

void Midi1Data::MergeAllSameProgramTracks() { MergeSameProgramTracks(nullptr, 0); }

// Lets each program stand for its family in turn and joins the non-drum tracks whose first program
// belongs to it. The joined track plays the program of the member with the most notes. A family of
// one track goes through the same steps, so its program changes too give way to a single one.
void Midi1Data::MergeInstrumentFamilies(int) {
  for (int32_t p = 0; p < 128; ++p) {
    std::vector<int32_t> found;
    for (int32_t t = 0; t < track_count; ++t) {
      const Midi1Track& track = *tracks[t];
      if (track.GetChannel() == kNoChannel) continue;
      const int first = track.GetFirstNonZeroProgramAny();
      if (first < 0) continue;
      if (!GneSameInstrumentFamily(first, p)) continue;
      if (IsDrumTrack(t)) continue;
      found.push_back(t);
    }
    if (found.empty()) continue;
    int32_t kept = -1;
    int32_t most = -1;
    for (int32_t t : found) {
      const int32_t notes = tracks[t]->GetNoteCount();
      // On a tie the earlier track wins: with 40, 90 and 90 notes the second one gives the
      // program. Starting from -1 lets a track without notes be chosen too.
      if (notes > most) {
        most = notes;
        kept = tracks[t]->GetFirstNonZeroProgramAny();
      }
    }
    if (kept < 0 || kept > 127) {
      kept = 0;
      ErrorMsg(kNoProgramSet);
    }
    for (int32_t t : found) {
      Midi1Track& track = *tracks[t];
      // The members' own program changes go before the merge; otherwise the joined track would
      // switch sounds wherever one of them had stood.
      track.DeleteProgramChanges(track.GetChannel());
      track.DeleteControlChange(0);
      track.DeleteControlChange(32);
    }
    const int32_t channel = tracks[found[0]]->GetChannel();
    for (size_t k = 1; k < found.size(); ++k) {
      MoveTrackChannel(found[k], channel);
      tracks[found[0]]->Merge(*tracks[found[k]]);
    }
    tracks[found[0]]->InsertProgramBeforeFirstEvent(channel, kept);
    DeleteTrackList(*this, std::vector<int32_t>(found.begin() + 1, found.end()));
  }
  CloseOverlaps(0);
}

// Settles channels in three rounds. Port channels 0 to 15 keep their places, a second-port channel
// then claims the same number on the first port if that is unused, and what remains moves to the
// lowest unused channel. When all 16 are taken, a remaining track stays where it is.
void Midi1Data::MoveHighChannelsDown() {
  bool used[16] = {};
  std::vector<bool> placed(static_cast<size_t>(track_count), false);
  std::vector<int> port(static_cast<size_t>(track_count));
  for (int32_t t = 0; t < track_count; ++t) {
    port[static_cast<size_t>(t)] = tracks[t]->GetPortChannel();
    const int pc = port[static_cast<size_t>(t)];
    if (pc == kNoChannel || pc < 0 || pc >= 32) {
      placed[static_cast<size_t>(t)] = true;  // no channel to place
    } else if (pc < 16) {
      used[pc] = true;
      placed[static_cast<size_t>(t)] = true;
    }
  }
  for (int32_t t = 0; t < track_count; ++t) {
    const int pc = port[static_cast<size_t>(t)];
    // Unplaced tracks have port channels 16 to 31, so the subtraction stays within the table. Port
    // channel 20 claims channel 4 when nothing uses it; its events carry that number already, so
    // the claim changes no event and just keeps the next round from giving 4 away.
    if (placed[static_cast<size_t>(t)] || used[pc - 16]) continue;
    used[pc - 16] = true;
    placed[static_cast<size_t>(t)] = true;
  }
  for (int32_t t = 0; t < track_count; ++t) {
    if (placed[static_cast<size_t>(t)]) continue;
    const int pc = port[static_cast<size_t>(t)];
    // Tracks of one port channel move together: one moved before already took them.
    if (tracks[t]->GetPortChannel() != pc) continue;
    int free = -1;
    for (int c = 0; c < 16 && free < 0; ++c) {
      if (!used[c]) free = c;
    }
    if (free < 0) continue;  // stays where it is
    // Both facts are read before the move, which changes the channel they depend on.
    const bool drum = IsDrumTrack(t) != 0;
    const int from = tracks[t]->GetChannel();
    MoveTrackChannel(t, free);
    used[free] = true;
    // Channel 9, counted from 0, is the rhythm channel by default. A melodic track landing there
    // needs the rhythm setting turned off, and a drum track leaving it needs the setting turned on
    // for its new channel.
    if (free == 9 && !drum) tracks[t]->InsertRhythmPartSysEx(0, 9);
    if (from == 9 && drum && free != 9) tracks[t]->InsertRhythmPartSysEx(1, free);
  }
}

// Kept port channels stay as they are, and the others get the lowest numbers not in the kept list,
// in track order. With 9 kept and tracks on port channels 3, 9 and 20, the new channels are 0, 9
// and 1. Tracks that share a port channel share the new one.
int Midi1Data::RenumberChannels(const int32_t* kept, int32_t count) {
  // New channel of every port channel.
  int32_t map[32];
  for (int32_t& m : map) m = -1;
  for (int32_t k = 0; k < count && kept != nullptr; ++k) {
    if (kept[k] >= 0 && kept[k] < 32) map[kept[k]] = kept[k];
  }
  int32_t next = 0;
  // The map is completed before a track is touched, so a song that needs more channels than there
  // are returns 0 unchanged.
  for (int32_t t = 0; t < track_count; ++t) {
    const int pc = tracks[t]->GetPortChannel();
    if (pc < 0 || pc >= 32 || map[pc] >= 0) continue;
    while (IsInList(next, kept, count)) ++next;
    if (next > 15) {
      ErrorMsg(kM1dtChannelCount);
      return 0;
    }
    map[pc] = next++;
  }
  bool without_channel = false;
  bool taken[16] = {};
  for (int32_t t = 0; t < track_count; ++t) {
    Midi1Track& track = *tracks[t];
    // These must be read while the instrument names are still there: without them, port channel 20
    // would read as 4 and take the wrong entry of the map.
    const int channel = track.GetChannel();
    const int pc = track.GetPortChannel();
    const bool drum = IsDrumTrack(t) != 0;
    // Without its names the track is on the first port, where its new channel lies.
    DeleteAllInstrumentNames(track);
    if (channel != kNoChannel && pc >= 0 && pc < 32) {
      const int32_t to = map[pc];
      if (drum) {
        DeleteChannelSysEx(channel, SysExKind::kGsRhythmPart);
        if (channel != 9) track.InsertRhythmPartSysEx(1, to);
      }
      track.ChangeChannel(channel, to);
    }
    // The checks from here on only report. One track without a channel is accepted and each
    // further one is reported, as is each track whose channel an earlier track already holds; the
    // result is still 1.
    const int now = track.GetChannel();
    if (now == kNoChannel) {
      if (without_channel) ErrorMsg(kSecondSystemChannel);
      without_channel = true;
    } else if (now >= 0 && now < 16) {
      if (taken[now]) ErrorMsg(kDuplicateChannel);
      taken[now] = true;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Splitting and doubling

namespace {

struct Triple {
  int32_t msb, lsb, program;
  bool operator==(const Triple& o) const {
    return msb == o.msb && lsb == o.lsb && program == o.program;
  }
};

}  // namespace

// Replaces a melodic track by one copy for each distinct combination of bank select and program it
// uses, each copy on a port channel of its own. All the checks come before the first copy is made.
// A track with a single combination is replaced too, by one copy.
int Midi1Data::SplitTrackByBankProgram(int32_t index) {
  if (Track(index) == nullptr) {
    ErrorMsg(kM1dtInternal);
    return 0;
  }
  if (IsDrumTrack(index)) {
    ErrorMsg(kDrumSplit);
    return 0;
  }
  Midi1Track& track = *tracks[index];
  // First the walk, without changing anything: the triples.
  std::vector<Triple> triples;
  // A program change before any bank select counts as bank 0, 0, and a bank value holds until it
  // changes. Controller 0 = 8, program 1, controller 32 = 2, program 1 gives two triples: (8, 0,
  // 1) and (8, 2, 1).
  int32_t msb = 0;
  int32_t lsb = 0;
  for (int32_t i = 0; i < track.event_count; ++i) {
    const MidiEvent& e = *track.events[i];
    if (e.status == kStatusController && e.number == 0) msb = e.value;
    if (e.status == kStatusController && e.number == 32) lsb = e.value;
    if (e.status != kStatusProgram) continue;
    const Triple triple{msb, lsb, e.value};
    if (std::find(triples.begin(), triples.end(), triple) != triples.end()) continue;
    if (triples.size() + 1 >= 128) {
      ErrorMsg(kManyTriples);
      return 0;
    }
    triples.push_back(triple);
  }
  if (triples.empty()) return 0;  // nothing to split by: the track stays
  // Room: a port channel for every copy, a slot for every copy but one.
  bool marked[32] = {};
  for (int32_t t = 0; t < track_count; ++t) {
    // The track being split is passed over because it will be deleted, which frees its port
    // channel for one of the copies.
    if (t == index) continue;
    const int pc = tracks[t]->GetPortChannel();
    if (pc >= 0 && pc < 32) marked[pc] = true;
  }
  // The rhythm channels of both ports are withheld from the melodic copies, so at most 30 port
  // channels can be free.
  marked[9] = marked[25] = true;
  std::vector<int32_t> free;
  for (int32_t c = 0; c < 32; ++c) {
    if (!marked[c]) free.push_back(c);
  }
  if (free.size() < triples.size()) {
    ErrorMsg(kNoChannelForSplit);
    return 0;
  }
  // The original makes way for the copies, so three triples add two tracks.
  if (track_count - 1 + static_cast<int32_t>(triples.size()) > kMaxSongTracks) {
    ErrorMsg(kM1dtTrackCount);
    return 0;
  }
  // Each copy is made from the whole track, so that a note after a repeated program
  // change stays with its program; the copy then drops the repeat.
  std::vector<Midi1Track*> copies;
  for (size_t k = 0; k < triples.size(); ++k) {
    auto* copy = new Midi1Track(track, kCopyCapacity);
    copy->KeepBankAndProgram(triples[k].msb, triples[k].lsb, triples[k].program);
    copy->RemoveRedundantBankProgram();
    const int32_t pc = free[k];
    if (pc < 16) {
      copy->SetChannelAll(pc);
    } else {
      copy->SetChannelAll(pc - 16);
      // The second-port marker at tick 0, the copy's only instrument name, so that its
      // port channel reads as the one it took.
      DeleteAllInstrumentNames(*copy);
      copy->InsertEvent(0, 2, MetaText(4, kSecondPortName));
    }
    copies.push_back(copy);
  }
  // Every copy is made from this track, so it can go only after the last of them is finished; the
  // reference to it must not be used past this point.
  DeleteTrack(index);
  for (Midi1Track* copy : copies) AddTrack(copy);
  return 1;
}

// Splits each track of the channel in two: notes at or above the threshold stay, and those below
// it go to a new track right behind. With kind 1 and threshold 60, note 60 stays and 59 moves. A
// kind outside 1 to 3 sorts nothing, and both tracks then hold all the notes.
int Midi1Data::SplitChannelByNoteValue(int32_t channel, int32_t threshold, int32_t kind) {
  if (state != kSongNotes) {
    ErrorMsg(kM1dtInternal);
    return 0;
  }
  int32_t doubled = 0;
  for (int32_t t = 0; t < track_count; ++t) doubled += tracks[t]->GetChannel() == channel ? 1 : 0;
  if (doubled == 0) return 0;
  if (track_count + doubled > kMaxSongTracks) {
    ErrorMsg(kM1dtTrackCount);
    return 0;
  }
  const auto value_of = [kind](const MidiEvent& e) -> int32_t {
    switch (kind) {
      case 1:
        return e.note;
      case 2:
        return e.duration;
      case 3:
        return e.velocity;
      default:
        return 0;
    }
  };
  for (int32_t t = 0; t < track_count; ++t) {
    if (tracks[t]->GetChannel() != channel) continue;
    Midi1Track& high = *tracks[t];
    auto* low = new Midi1Track(high, kCopyCapacity);
    if (kind >= 1 && kind <= 3) {
      // Notes are only marked inside this loop. Compacting either track earlier would break the
      // pairing of the two by index.
      for (int32_t i = 0; i < high.event_count; ++i) {
        MidiEvent& a = *high.events[i];
        if (a.status != kStatusNote) continue;
        // The copies hold the same events in the same order.
        if (value_of(a) >= threshold) {
          low->events[i]->MarkDeleted();
        } else {
          a.MarkDeleted();
        }
      }
    }
    high.Compact();
    low->Compact();
    InsertTrackAt(low, t + 1);
    // Steps over the copy just inserted, which is on the same channel and would otherwise be split
    // again.
    ++t;
  }
  return 1;
}

void Midi1Data::DistributeSysExTracks() {
  std::vector<int32_t> gathered;
  for (int32_t t = 0; t < track_count; ++t) {
    if (tracks[t]->IsSysExAndMetaOnly() == 1) gathered.push_back(t);
  }
  if (gathered.empty()) return;
  // A message without channel goes to the channel of track 1 of the song that is
  // left: without such a track the messages stay where they are.
  const int32_t left = track_count - static_cast<int32_t>(gathered.size());
  bool channel_less = false;
  for (int32_t t : gathered) {
    for (int32_t i = 0; i < tracks[t]->event_count; ++i) {
      const MidiEvent& e = *tracks[t]->events[i];
      if (e.status == kStatusSysEx && (e.channel < 0 || e.channel > 15)) channel_less = true;
    }
  }
  // Worked out before the deletion, so that the channel of that track can be read while the
  // indexes still hold.
  int32_t second = -1;  // index, in the song as it is, of track 1 of the song left
  for (int32_t t = 0, kept = 0; t < track_count; ++t) {
    if (std::find(gathered.begin(), gathered.end(), t) != gathered.end()) continue;
    if (kept++ == 1) second = t;
  }
  if (channel_less && left <= 1) {
    ErrorMsg(kM1dtTrackCount);
    return;
  }
  const int second_channel = second >= 0 ? tracks[second]->GetChannel() : kNoChannel;
  // The messages are read from this separate copy, because the tracks they came from are deleted
  // before the messages are handed out. The copy is released on return.
  std::unique_ptr<Midi1Track> gathering(new Midi1Track(*tracks[gathered[0]], kCopyCapacity));
  for (size_t k = 1; k < gathered.size(); ++k) {
    ErrorMsg(kSeveralSysExTracks);
    gathering->Merge(*tracks[gathered[k]]);
  }
  DeleteTrackList(*this, gathered);
  int64_t tick = 0;
  for (int32_t i = 0; i < gathering->event_count; ++i) {
    const MidiEvent& e = *gathering->events[i];
    // The tick advances for skipped events as well. Deltas 0, 120 and 60 put the third event at
    // 180 even if the second is not a system-exclusive message.
    tick += e.delta;
    if (e.status == kStatusSysExEscape) {
      ErrorMsg(kBadSysEx);
      continue;
    }
    if (e.status != kStatusSysEx) continue;
    const int channel = (e.channel >= 0 && e.channel <= 15) ? e.channel : second_channel;
    auto* copy = new MidiEvent(e);
    // The time is passed as an absolute tick, so the delta copied from the old neighbours is
    // cleared.
    copy->delta = 0;
    InsertEventOnChannel(channel, copy, SaturatedDelta(tick));
  }
}

int Midi1Data::AddDoubledPart(int32_t channel, int32_t new_channel, int32_t delay, int32_t program,
                              double velocity_factor, int32_t octaves) {
  const int32_t source = FindTrackByChannel(channel);
  if (source < 0) return 0;
  auto* copy = new Midi1Track(*tracks[source], kCopyCapacity);
  copy->SetChannelAll(new_channel);
  copy->SetFirstProgram(program);
  copy->SetControllerValues(cc::kPan, 64);
  bool first = true;
  for (int32_t i = 0; i < copy->event_count; ++i) {
    MidiEvent& e = *copy->events[i];
    if (e.status != kStatusNote) continue;
    // One octave back is tried when the shifted note leaves the range, and then it is clamped:
    // note 120 up one octave gives 132 and returns to 120, while up two gives 144, then 132, and
    // ends at 127.
    int32_t note = e.note + octaves * 12;
    if (note > 127) note -= 12;
    if (note < 0) note += 12;
    e.note = std::clamp(note, 0, 127);
    const double velocity = e.velocity * velocity_factor;
    // The result is cut to a whole number: 50 at a factor of 0.75 gives 37. Comparing with 127
    // before the conversion keeps a very large product from overflowing the integer.
    e.velocity = velocity >= 127 ? 127 : std::max(0, static_cast<int32_t>(velocity));
    // Deltas are relative, so delaying the first note moves everything after it as well, while the
    // events before it keep their time. A negative delay can take away no more than the note's own
    // delta: 10 with -30 gives 0.
    if (first) {
      e.delta = SaturatedDelta(std::max<int64_t>(0, int64_t{e.delta} + delay));
      first = false;
    }
  }
  AddTrack(copy);
  return 1;
}

// Adds a second voice on another channel, slightly later and detuned, with the two voices panned
// apart. The first pitch bend or note of the copy, whichever comes earlier, is where the delay and
// the modulation go in.
int Midi1Data::AddDetunedDouble(int32_t channel, int32_t new_channel, int32_t delay, int32_t detune,
                                int32_t modulation) {
  const int32_t source = FindTrackByChannel(channel);
  if (source < 0) return 0;
  auto* copy = new Midi1Track(*tracks[source], kCopyCapacity);
  copy->SetChannelAll(new_channel);
  tracks[source]->SetControllerValues(cc::kPan, 16);
  copy->SetControllerValues(cc::kPan, 111);
  const int copy_channel = copy->GetChannel();
  for (int32_t i = 0; i < copy->event_count; ++i) {
    MidiEvent& e = *copy->events[i];
    if (e.status == kStatusPitchBend) {
      // The delay is carried by the inserted event, so the bend and everything behind it come
      // later by that amount.
      auto* mod = new MidiEvent(delay);
      mod->SetControlChange(copy_channel, 1, modulation);
      copy->InsertEvent(i, 2, mod);
      break;
    }
    if (e.status == kStatusNote) {
      const int32_t note_delta = e.delta;
      e.delta = delay;
      if (i == 0) {
        ErrorMsg(0);
        break;
      }
      auto* mod = new MidiEvent(0);
      mod->SetControlChange(copy_channel, 1, modulation);
      // The centre bend takes over the note's old delta and the note keeps just the delay: with
      // 480 and 10, the bend falls at 480 and the note at 490. Without this bend, a note played
      // before any bend would miss the detuning below.
      auto* centre = new MidiEvent(note_delta);
      centre->status = kStatusPitchBend;
      centre->channel = copy_channel;
      centre->SetPitchBend(8192);
      copy->InsertEvent(i, 2, mod);
      copy->InsertEvent(i + 1, 2, centre);
      break;
    }
  }
  for (int32_t i = 0; i < copy->event_count; ++i) {
    MidiEvent& e = *copy->events[i];
    // The detuning is added to every bend, including the centre inserted above: 8192 with 40 gives
    // 8232. The sum is capped at 16383, the top of the 14-bit range.
    if (e.status == kStatusPitchBend) e.SetPitchBend(std::min(0x3FFF, e.GetPitchBend() + detune));
  }
  AddTrack(copy);
  return 1;
}

// Moves single drum notes to melodic tracks of their own. Row and note select a table entry
// holding the tone's program and the pitch to play it at; a negative program leaves that note on
// the drum track. Only drum tracks whose first bank LSB matches are mapped, and one without any
// counts as 0.
int Midi1Data::MapDrumsToTones(int32_t bank_lsb, const int8_t (*table)[128][2], int reset_kit) {
  if (table == nullptr) return 0;
  // The tracks to map and, for each, its row and the drum notes it plays: counted
  // first, so that a song without room for every copy is left as it is.
  struct Mapping {
    int32_t track;
    int32_t row;
    std::vector<int32_t> notes;
  };
  std::vector<Mapping> plan;
  int32_t copies = 0;
  // The plan stores track indexes, so the second half relies on the existing tracks keeping their
  // places while copies are added.
  for (int32_t t = track_count - 1; t >= 0; --t) {
    const Midi1Track& track = *tracks[t];
    if (track.IsMetaOnly() == 1 || !IsDrumTrack(t)) continue;
    int lsb = track.GetFirstControllerValue(cc::kBankLsb);
    if (lsb < 0) lsb = 0;
    if (lsb != bank_lsb) continue;
    int row = track.GetFirstNonZeroProgramAny();
    if (row < 0 || row > 127) row = 0;
    Mapping m{t, row, {}};
    for (int32_t note = 0; note < 128; ++note) {
      if (table[row][note][0] >= 0 && track.HasPitch(note)) m.notes.push_back(note);
    }
    copies += static_cast<int32_t>(m.notes.size());
    plan.push_back(std::move(m));
  }
  if (track_count + copies > kMaxSongTracks) {
    ErrorMsg(kM1dtTrackCount);
    return 0;
  }
  int result = 0;
  for (const Mapping& m : plan) {
    for (int32_t note : m.notes) {
      const int32_t tone_program = table[m.row][note][0];
      const int32_t tone_note = table[m.row][note][1];
      // A channel that already has this tone is shared, with a warning. Copies added earlier in
      // this loop are part of the song by then, so two drum notes mapped to one tone can meet
      // there. With no channel free, the copy still goes in, on channel 0.
      int32_t channel = FindChannelOfInstrument(0, 0, tone_program);
      if (channel >= 0 && channel != kNoChannel) {
        Warn(kM1dtSameTone);
      } else {
        channel = FindFreeChannel();
        if (channel < 0 || channel == kNoChannel) {
          channel = 0;
          Warn(kM1dtNoFreeChannel);
        }
      }
      Midi1Track& drums = *tracks[m.track];
      auto* copy = new Midi1Track(drums, kCopyCapacity);
      const std::string name = copy->MetaText(3);
      for (int32_t i = 0; i < copy->event_count; ++i) {
        const MidiEvent& e = *copy->events[i];
        if (e.status == kStatusMeta && e.number == 3) {
          copy->DeleteEvent(i);
          break;
        }
      }
      // The two calls are complementary: the drum track loses this pitch and the copy keeps
      // nothing else, so setting all its pitches below affects just the mapped drum.
      drums.DeleteNotesByPitch(note, 1);
      copy->DeleteNotesByPitch(note, 0);
      copy->SetChannelAll(channel);
      copy->SetAllNotePitches(std::clamp<int32_t>(tone_note, 0, 127));
      copy->DeleteProgramChanges(-1);
      while (copy->DeleteControlChange(0) == 1) {
      }
      while (copy->DeleteControlChange(32) == 1) {
      }
      // Each insertion goes in front of the one before, so these are written in reverse: the track
      // begins with its title, then bank MSB, bank LSB and program. The bank must precede the
      // program change to apply to it.
      copy->InsertProgramAtStart(channel, tone_program);
      copy->InsertControllerAtStart(channel, cc::kBankLsb, 0);
      copy->InsertControllerAtStart(channel, cc::kBankMsb, 0);
      copy->InsertEvent(0, 2, MetaText(3, kDrumToneTitle + name));
      AddTrack(copy);
      result = 1;
    }
    // Applies to each planned track, even one none of whose notes were mapped.
    if (reset_kit == 1) {
      Midi1Track& drums = *tracks[m.track];
      drums.SetControllerValues(cc::kBankMsb, 0);
      drums.SetControllerValues(cc::kBankLsb, 0);
      drums.SetFirstProgram(0);
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// The GS use-for-rhythm-part message

void Midi1Track::InsertRhythmPartSysEx(int flag, int32_t channel) {
  uint8_t message[kGsPartMessageLength] = {0xF0, 0x0A, 0x41, 0x10, 0x42, 0x12,
                                           0x40, 0x10, 0x15, 0x00, 0x00, 0xF7};
  if (GsPartBlock(channel) < 0) {
    // A channel without a GS part is reported, and no message is made: the unchanged
    // address would name the rhythm part.
    SysExErrorMsg(kSysExError);
    return;
  }
  SetGsPartAddress(channel, &message[kGsPartAddress], 0x10);
  message[kGsDataByte] = flag ? 1 : 0;
  // The checksum covers the address and the data, so it has to be set after both.
  SetRolandChecksum(message);
  auto* e = new MidiEvent(0);
  e->status = kStatusSysEx;
  // The kind, value and channel repeat what the message says, so that it can be found without
  // parsing the bytes; RenumberChannels deletes rhythm messages by this kind and channel.
  e->number = SysExKind::kGsRhythmPart;
  e->value = message[kGsDataByte];
  e->channel = channel;
  e->SetDataQuietly(message, kGsPartMessageLength);
  InsertEvent(0, 2, e);
}
