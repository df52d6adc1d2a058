/*
 * Turns a karaoke MIDI file into a song of chords, note cells and lyrics. ImportFile refuses what
 * cannot be opened or is too large, loads the rest, rescales it to 96 ticks per quarter and hands
 * it to ImportSmf. There the chord analysis fixes the key and the number of bars, the melody is
 * extracted, and only then is the song cleared and filled: chords, note cells, then the syllables
 * that hang on those notes. The analysis results and the once-per-import flag of the bar-limit box
 * live in g_state, so two imports cannot run at the same time.
 */
#include "song/midi_import.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "music/midi1_data.h"
#include "music/midi_loader.h"
#include "music/midi_track.h"
#include "music/music_data.h"
#include "music/tune_structure.h"
#include "music/xf_data.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "platform/core/message_sink.h"
#include "song/chord_model.h"
#include "song/song_data.h"
#include "song/track_melody.h"
#include "util/gne_error.h"
#include "util/gne_files.h"
#include "util/gne_text.h"
#include "util/music_names.h"

namespace {

// Ticks of the import: 96 per quarter.
constexpr int32_t kImportDivision = 96;
constexpr int32_t kEighth = 48;
constexpr int32_t kTripletPart = 16;
constexpr int32_t kSplitCapacity = 0x60000;
constexpr uint32_t kMetaLyric = 0x05;
constexpr uint32_t kMetaSequencer = 0x7F;
constexpr int32_t kMetreThreeFour = 0x0304;

MidiImportState g_state;

// The bar-limit message, once per import.
void ReportBarLimit() {
  if (g_state.limit_reported) return;
  g_state.limit_reported = true;
  CKvImport::ErrorMsg(CKvImport::kBarLimit);
}

void MakeEmpty(NoteCell& cell) {
  cell.slot[0] = NoteSlotRest;
  cell.slot[1] = NoteSlotHold;
  cell.slot[2] = NoteSlotVacant;
  std::memset(cell.lyric, 0, sizeof cell.lyric);
}

bool InsideSong(const CSongData& song, int bar, int eighth) {
  const int c = song.CellIndex(bar, eighth);
  return c >= 0 && c < song.SongCells();
}

// The text of a meta event (no zero inside expected; the data length counts).
std::string MetaText(const MidiEvent& e) {
  std::string text;
  const int32_t n = std::max<int32_t>(e.data_length, 0);
  text.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int b = e.GetDataByte(i);
    if (b == 0) break;
    text.push_back(static_cast<char>(b));
  }
  return text;
}

// The first `max` bytes of the text, never half a double-byte character.
std::string CutText(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  size_t keep = 0;
  // Walks whole characters: with max 3, two double-byte characters keep 2 bytes, since a cut at 3
  // would leave a lead byte that swallows whatever follows it.
  while (keep < text.size()) {
    const size_t step = GneIsLeadByte(static_cast<uint8_t>(text[keep])) ? 2 : 1;
    if (keep + step > max) break;
    keep += step;
  }
  return text.substr(0, keep);
}

bool StartsWith(const std::string& text, size_t at, const char* what) {
  const size_t n = std::strlen(what);
  return text.compare(at, n, what) == 0;
}

// Note cells from the melody list (lengths and positions at 96 per quarter).
void WriteNoteCells(const MelodyEventList& list, CSongData& song) {
  const int bpb = song.beats_per_bar;
  int64_t m = 0;
  NoteCell work{};
  MakeEmpty(work);
  // m is the start tick of the event, the sum of the lengths before it, so rests must be in the
  // list as well.
  for (const MelodyEvent& ev : list.events()) {
    int bar = 0, eighth = 0, t = 0;
    if (m < 24) {
      MakeEmpty(work);
    } else {
      // t is the third of the eighth the event starts in: tick 208 is 4 * 48 + 16, which gives
      // eighth 4 and t 1.
      t = static_cast<int>((m / kTripletPart) % 3);
      const int64_t e = m / kEighth;
      const int64_t b = (e / 2) / bpb;
      if (b >= kSongMaxBeats) {
        ReportBarLimit();
        break;
      }
      bar = static_cast<int>(b);
      eighth = static_cast<int>(e % (2 * bpb));
      if (t != 0) {
        // An earlier event may already have filled the first slots of this eighth, so the cell is
        // read back instead of being started afresh.
        if (!song.GetCell(bar, eighth, &work)) MakeEmpty(work);
        if (t == 1) work.slot[2] = NoteSlotHold;
      } else {
        MakeEmpty(work);
      }
    }
    work.slot[t] = ev.pitch > 0 ? ev.pitch : NoteSlotRest;
    if (!InsideSong(song, bar, eighth)) {
      ReportBarLimit();
      break;
    }
    song.SetCell(bar, eighth, work);
    m += ev.length;
    const int64_t next_bar = (m / kImportDivision) / bpb;
    // With four beats a bar, an event from tick 288 lasting 192 ends at 480, in beat 5, so bar 1
    // opens with a hold. An event that starts exactly on the bar line overwrites this cell on the
    // next round.
    if (next_bar != bar && next_bar < kSongMaxBeats && InsideSong(song, static_cast<int>(next_bar), 0)) {
      // What sounds on carries over the bar line as a hold.
      NoteCell carry{};
      MakeEmpty(carry);
      carry.slot[0] = NoteSlotHold;
      song.SetCell(static_cast<int>(next_bar), 0, carry);
    }
  }
}

// Lyric events of the karaoke song on the first sixteenth of the notes they fall on.
void WriteLyrics(XfData& karaoke, CSongData& song) {
  if (karaoke.karaoke_track == nullptr) {
    if (karaoke.track == nullptr) return;
    auto* lyrics = new MidiTrack(*karaoke.track, kSplitCapacity);
    for (int32_t i = 0; i < lyrics->event_count; ++i) {
      MidiEvent* e = lyrics->events[i];
      if (!(e->status == kStatusMeta && (e->number == kMetaLyric || IsEndOfTrack(e)))) e->MarkDeleted();
    }
    lyrics->Compact();
    lyrics->mode = kTrackEvents;  // only meta events: both modes read the same
    karaoke.karaoke_track = lyrics;
  }
  const MidiTrack& lyrics = *karaoke.karaoke_track;
  const int bpb = song.beats_per_bar;
  int64_t o = 0;
  for (int32_t i = 0; i < lyrics.event_count; ++i) {
    const MidiEvent& e = *lyrics.events[i];
    // The delta is added before any event is skipped, since later events are timed from skipped
    // ones too. Tick 480 in 4/4 gives 10 eighths, so bar 1, eighth 2.
    o += std::max<int32_t>(e.delta, 0);
    if (e.status != kStatusMeta || e.number != kMetaLyric) continue;
    const std::string raw = CutText(MetaText(e), 255);
    if (raw.empty()) continue;
    const int64_t eighths = o / kEighth;
    const int64_t bar = (eighths / 2) / bpb;
    if (bar >= kSongMaxBeats) break;
    const int eighth = static_cast<int>(eighths % (2 * bpb));
    if (!InsideSong(song, static_cast<int>(bar), eighth)) break;
    double length = 0;
    // A syllable with no note to sit on is left out; the note cells must therefore be written
    // before this runs.
    if (song.GetNoteAt(static_cast<int>(bar), eighth, &length, false) < 0) continue;
    std::string text = CKvImport::CleanLyric(raw);
    // CleanLyric only removes bytes, so a raw text of up to six bytes cannot need the cut.
    if (raw.size() >= 7) text = CutText(text, 6);
    song.SetLyric(static_cast<int>(bar), eighth, text.c_str(), false);
  }
}

// The song's melody moved into the singing range by octaves.
void FitOctave(CSongData& song) {
  int lowest = 128, highest = -1;
  song.GetPitchRange(&lowest, &highest, -1, -1);
  // Each shift happens at most once and needs room on the other side: a range of 45 to 69 moves to
  // 57 to 81, while 45 to 75 stays. After a shift up the top is at most 83, so the shift down
  // cannot undo it.
  if (highest >= 0 && lowest < 48 && highest <= 71) song.TransposeNotes(12, false);
  song.GetPitchRange(&lowest, &highest, -1, -1);
  if (highest > 83 && lowest >= 60) song.TransposeNotes(-12, false);
}

struct XfSuffix {
  const char* xf_name;
  int suffix;
};
// The numbers follow the suffix index that SetChord takes, not the rows of kChordTypeTable: 2 is
// the seventh chord here and "dim" there. Tensions are dropped, so "7(9)" and "7(13)" both become
// 2.
constexpr XfSuffix kXfSuffixes[] = {
    {"Maj", 0},       {"1+8", 0},        {"1+5", 0},      {"cc", 0},       {"Maj(9)", 0},
    {"Maj7(9)", 0},   {"1+2+5", 0},      {"Maj6", 14},    {"Maj6(9)", 14}, {"Maj7", 3},
    {"Maj7(#11)", 3}, {"aug", 9},        {"min", 1},      {"min(9)", 1},   {"min6", 16},
    {"min7", 4},      {"min7(9)", 4},    {"min7(11)", 4}, {"min7b5", 13},  {"minMaj7", 5},
    {"minMaj7(9)", 5}, {"dim", 6},       {"dim7", 12},    {"7th", 2},      {"7(9)", 2},
    {"7(#11)", 2},    {"7(13)", 2},      {"7(b9)", 2},    {"7(b13)", 2},   {"7(#9)", 2},
    {"7sus4", 8},     {"7b5", 17},       {"Maj7aug", 10}, {"7aug", 11},    {"sus4", 7},
};

}  // namespace

void PrepareMelodyTrack(MidiTrack& track, int32_t division) {
  track.ToEventMode();
  track.QuantizeTwoGrids(4, 6, division, 0, 0);
  track.ToNoteMode();
  track.KeepTopNotes(kNoChannel, 0);
}

MidiImportState& ImportState() { return g_state; }
void ResetMidiImportModule() { g_state = MidiImportState{}; }

const char* CKvImport::ErrorText(int code) {
  switch (code) {
    case kBarLimit:
      return "読み込める最大の小節数に達しました。ファイルを256小節以下に分割して再度、"
             "インポートを行なってください。";
    case kNoNotesOnChannel:
      return "選んだチャネルには音符がありません。";
    default:
      return "CKvImport::ErrorMsg";
  }
}

void CKvImport::ErrorMsg(int code) { plat::ShowBox(plat::BoxKind::Message, ErrorText(code)); }

int CKvImport::NoProgress() { return 0; }
int CKvImport::NotBusy() { return 0; }

std::string CKvImport::CleanLyric(const std::string& text) {
  static const char* const kLabels[] = {"<イントロ", "間奏", "エンド"};
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    bool label = false;
    // Labels are looked for only at character starts, because i steps over both bytes of a
    // double-byte character. The closing ">" of a label falls to the filter below.
    for (const char* l : kLabels) {
      if (StartsWith(text, i, l)) {
        i += std::strlen(l);
        label = true;
        break;
      }
    }
    if (label) continue;
    const uint8_t b = static_cast<uint8_t>(text[i]);
    // Has to come before the filter: in CP932 a second byte can have the value of "[", "]" or "^",
    // and testing it alone would tear the character apart.
    if (GneIsLeadByte(b)) {
      if (i + 1 < text.size()) out.append(text, i, 2);  // a lone lead byte at the end goes
      i += 2;
      continue;
    }
    // strchr also finds the terminating zero of its string, so a zero byte needs the extra test to
    // be kept.
    if (std::strchr("/<>[]^", b) == nullptr || b == 0) out.push_back(static_cast<char>(b));
    ++i;
  }
  return out;
}

void CKvImport::NormalizeLyricBreaks(std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
  while (i < text.size()) {
    // Three or more CR LF pairs shrink to two and the rest of the run is skipped, so four leave
    // one blank line; one or two pairs pass unchanged.
    if (StartsWith(text, i, "\r\n\r\n\r\n")) {
      out += "\r\n\r\n";
      i += 6;
      while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
      continue;
    }
    const size_t step =
        GneIsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    out.append(text, i, step);
    i += step;
  }
  text.swap(out);
}

int CKvImport::XfChordTypeToSuffix(const char* xf_name) {
  if (xf_name == nullptr) return 0;
  for (const XfSuffix& s : kXfSuffixes)
    if (std::strcmp(s.xf_name, xf_name) == 0) return s.suffix;
  return 0;
}

void CKvImport::ChordsFromAnalysis(int bars, int beats_per_bar, int beats_per_slot,
                                   CSongData& song) {
  if (beats_per_bar <= 0 || beats_per_slot <= 0) return;
  char key_name[8];
  GetKeyName(g_state.key, key_name);
  for (int bar = 0; bar < bars; ++bar) {
    for (int beat = 0; beat < beats_per_bar; ++beat) {
      // Slots run on across bar lines. With two beats a slot and three beats a bar, beat 0 of bar
      // 1 is beat 3 overall and shares slot 1 with the last beat of bar 0.
      const int64_t slot = (int64_t{bar} * beats_per_bar + beat) / beats_per_slot;
      std::string name;
      if (slot < g_state.slot_count && slot < kImportChordSlots) {
        const char* field = &g_state.chord_names[static_cast<size_t>(slot) * kChordNameBytes];
        name.assign(field, strnlen(field, kChordNameBytes));
      }
      // The "(9)" has to be folded before SplitChordText, which cuts at the bracket: "C(9)"
      // becomes "C9", whose suffix NormalizeSuffix can then handle; cut first, it would be a plain
      // "C".
      std::string text = CKvCommon::FoldTensionNine(name);
      if (text.empty() || text == "UnKnown") text = key_name;
      std::string root, suffix;
      CKvCommon::SplitChordText(text, &root, &suffix);
      CKvCommon::NormalizeSuffix(suffix);
      int root_index = -1, type_index = -1;
      CKvCommon::ParseChord(0, root, suffix, &root_index, &type_index);
      if (root_index < 0 || type_index < 0) {
        // A name the song cannot hold: the key's own chord.
        root_index = g_state.key[0] % 12;
        type_index = 0;
      }
      song.SetChord(bar, beat, root_index, type_index, 1, 0, false);
    }
  }
}

void CKvImport::ChordsFromXfEvents(const XfData& karaoke, CSongData& song) {
  if (karaoke.track == nullptr) return;
  const int bpb = song.beats_per_bar;
  const int32_t half_quarter = std::max<int32_t>(karaoke.division / 2, 1);
  struct XfChord {
    int64_t beat;
    int root, type;
  };
  std::vector<XfChord> chords;
  int64_t tick = 0;
  const MidiTrack& track = *karaoke.track;
  for (int32_t i = 0; i < track.event_count; ++i) {
    const MidiEvent& e = *track.events[i];
    tick += std::max<int32_t>(e.delta, 0);
    // An XF chord event: 43 7B 01, root, type (and the bass bytes, not used).
    if (e.status != kStatusMeta || e.number != kMetaSequencer || e.data_length < 5) continue;
    if (e.GetDataByte(0) != 0x43 || e.GetDataByte(1) != 0x7B || e.GetDataByte(2) != 0x01) continue;
    // Rounds down to the beat: at division 96 in 4/4, tick 624 is eighth 13, so bar 1, beat 2,
    // stored as beat 6.
    const int64_t eighths = tick / half_quarter;
    const int64_t bar = (eighths / 2) / bpb;
    const int64_t beat = (eighths % (2 * bpb)) / 2;
    const int root = XfData::XfChordRootToPitchClass(e.GetDataByte(3));
    const int type = XfChordTypeToSuffix(XfData::XfChordTypeName(e.GetDataByte(4)));
    chords.push_back({bar * bpb + beat, root, type});
  }
  if (chords.empty()) return;
  const int beats = song.SongBeats();
  size_t next = 0;
  const XfChord* current = &chords[0];  // the beats before the first chord take it
  // Negative deltas count as 0, so the list is in time order; of several chords on one beat the
  // last one wins.
  for (int b = 0; b < beats; ++b) {
    while (next < chords.size() && chords[next].beat <= b) current = &chords[next++];
    song.SetChord(b / bpb, b % bpb, current->root, current->type, 1, 0, false);
  }
}

// karaoke must already be at the import division and structure analysed. On false the song has not
// been touched; on true its former content is gone.
bool CKvImport::ImportSmf(XfData& karaoke, TuneStructure& structure, CSongData& song,
                          const MelodyChannelCallback& choose_channel) {
  MidiImportState& st = g_state;
  st.limit_reported = false;
  const int32_t division = karaoke.division;

  // 1. Metre.
  int32_t metre = 0;
  const int bpb = karaoke.GetMetre(&metre) == 1 && metre == kMetreThreeFour ? 3 : 4;

  // 2. Chord analysis.
  st.slot_count = AnalyseChords(karaoke, st.chord_names.data(), kImportChordSlots, st.key, 0, 1,
                                st.tone_weight_text, division, structure, NoProgress, NotBusy,
                                &st.slot_length);

  // 3. Bars, no more than the song holds.
  const uint64_t beats = division > 0 ? static_cast<uint64_t>(st.slot_count) *
                                            static_cast<uint64_t>(st.slot_length) /
                                            static_cast<uint64_t>(division)
                                      : 0;
  uint64_t bars = (beats + bpb - 1) / bpb;
  const uint64_t max_bars = kSongMaxBeats / bpb;
  const bool cut = bars > max_bars;
  if (cut) bars = max_bars;
  if (bars == 0) bars = 1;

  // 8. Melody channel, asked before the song changes: a channel without notes gives no song.
  int32_t channel = structure.MelodyChannel();
  if (choose_channel) choose_channel(channel, karaoke);
  if (channel < 0 || channel > 15) channel = 0;

  // 9, 10. The melody as notes and rests.
  MelodyEventList melody;
  if (karaoke.track != nullptr && karaoke.state == kSongNotes) {
    auto split = std::make_unique<Midi1Data>(karaoke, kSplitCapacity);
    if (Midi1Track* track = split->Track(channel + 1)) {
      PrepareMelodyTrack(*track, division);
      ConvertTrackToEventList(*split, channel + 1, division, melody);
    }
  }
  const auto& events = melody.events();
  // True for an empty list as well, so a missing track, a silent channel and one of rests only all
  // end here, before Clear.
  if (std::none_of(events.begin(), events.end(), [](const MelodyEvent& e) { return e.pitch > 0; })) {
    ErrorMsg(kNoNotesOnChannel);
    return false;
  }
  // Held back until the import is sure to go on; the flag then keeps WriteNoteCells from showing
  // the box again.
  if (cut) ReportBarLimit();

  // 4, 5. Key and the empty song.
  char key_name[8];
  GetKeyName(st.key, key_name);
  song.Clear();
  song.Reset(static_cast<int>(bars), bpb, KeyIndexFromName(key_name), 1);

  // 6. The lyrics text.
  {
    std::vector<char> text(kLyricsAreaSize, 0);
    karaoke.GetLyricText(text.data(), text.size());
    std::string lyrics(text.data());
    NormalizeLyricBreaks(lyrics);
    std::memset(song.lyrics_area, 0, sizeof song.lyrics_area);
    // One byte less than the area, so the zeros set above always end the text; longer lyrics are
    // cut.
    std::memcpy(song.lyrics_area, lyrics.data(), std::min(lyrics.size(), sizeof song.lyrics_area - 1));
  }

  // 7. Chords.
  if (karaoke.HasXfChords()) {
    // Chords stored in the file win over the analysis, which was still needed for the key and the
    // bar count.
    ChordsFromXfEvents(karaoke, song);
  } else {
    ChordsFromAnalysis(static_cast<int>(bars), bpb, 2, song);
  }

  // 11, 12. Note cells and their tidying.
  WriteNoteCells(melody, song);
  song.FillShortRests();

  // 13. Lyric syllables.
  WriteLyrics(karaoke, song);

  // 14, 15.
  song.NormalizeCells();
  song.info.SetInt(SongInfoBlock::kTempo, 120);
  FitOctave(song);
  return true;
}

bool CKvImport::ImportFile(const std::filesystem::path& path, CSongData& song,
                           const MelodyChannelCallback& choose_channel, bool* told) {
  if (told != nullptr) *told = false;
  // Failures whose box has been shown leave through say, which records that for the caller and
  // yields false.
  const auto say = [told] {
    if (told != nullptr) *told = true;
    return false;
  };
  const std::string shown = plat::Utf8ToCp932(path.string());
  // A file that is not there or may not be read, and one larger than the karaoke song can
  // hold, are said to be so in one box, with their path, before anything is read.
  if (!GneCanOpenFile(path)) {
    GneReportError(GneFileExists(path) ? kGneFileOpenFailed : kGneFileNotFound, shown.c_str());
    return say();
  }
  if (plat::FileSize(path) > kDefaultMusicCapacity) {
    MidiLoader::ErrorMsg(kMdldTooLarge, shown);
    return say();
  }
  int is_karaoke = 0;
  XfData karaoke(&path, 0, &is_karaoke);
  // Nothing read (the reader may have said why), or no song track.
  if (karaoke.used_size == 0 || karaoke.track == nullptr || karaoke.state != kSongNotes ||
      karaoke.track->event_count == 0) {
    return false;
  }
  karaoke.SetDivision(kImportDivision);
  TuneStructure structure;
  structure.Analyse(karaoke, kImportDivision);
  // ImportSmf fails only after showing the box for a channel without notes, so told is set.
  if (!ImportSmf(karaoke, structure, song, choose_channel)) return say();
  return true;
}
