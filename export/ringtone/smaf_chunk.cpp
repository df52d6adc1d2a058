// SMAF container: chunks, the CRC, the contents info, optional data, seek-and-phrase info,
// setup data, the score tracks and file chunk of MA-1/MA-2 data.
#include <algorithm>
#include <cstring>

#include "export/ringtone/smaf.h"
#include "util/byte_cursor.h"
#include "util/gne_text.h"
#include "util/module_error.h"

namespace {

// The function-local static builds the code-to-message table on the first report and keeps it for
// later ones. SmafChunkError is the way in; a new chunk error code needs its text in this table.
ModuleErrorReporter& ChunkReporter() {
  static ModuleErrorReporter reporter(
      "SMCD", "Smafのチャンクデータでエラーが発生しました。",
      {{kSmcdChunkSize, "チャンクサイズが不正です。"},
       {kSmcdNoContentsInfo, "コンテンツインフォチャンクがありません。"},
       {kSmcdNoScoreTrack, "スコアトラックチャンクがありません。"},
       {kSmcdNoSeekPhrase, "シーク＆フレーズインフォチャンクがありません。"},
       {kSmcdNoSetup, "セットアップデータチャンクがありません。"},
       {kSmcdNoSequence, "シーケンスデータチャンクがありません。"},
       {kSmcdNoStart, "スタートポイントがありません。"},
       {kSmcdNoStop, "ストップポイントがありません。"},
       {kSmcdNoTimbre, "音色が設定されていません。"},
       {kSmcdSixteenTimbres,
        "SMAFで16種類以上の音色を割り当てようとしました。念のために実機で鳴りを確認してください。"},
       {kSmcdAverageRate, "平均転送レートがオーバーしています。"},
       {kSmcdPeakRate, "最大転送レートがオーバーしています。"},
       {kSmcdTooManyTimbres, "使用されている音色が多すぎます。"},
       {kSmcdBadTimebase, "タイムベースの値に誤りがあります。"},
       {kSmcdBadEvent, "イベントに誤りがあります。"},
       {kSmcdBadProgram, "プログラムチェンジの値に誤りがあります。"},
       {kSmcdBadSystemEvent, "システムイベントに誤りがあります。"},
       {kSmcdBadControl, "コントロールチェンジに誤りがあります。"},
       {kSmcdBadBend, "ピッチベンドに誤りがあります。"},
       {kSmcdBadContents, "コンテンツ情報に誤りがあります。"},
       {kSmcdBadDevice, "セットアップの機種情報に誤りがあります。"},
       {kSmcdBadSetup, "セットアップデータに誤りがあります。"},
       {kSmcdDrumSetup, "セットアップデータに誤りがあります。"},
       {kSmcdBadChannel, "チャネル数に誤りがあります。"},
       {kSmcdBadFormat, "ファイル形式に誤りがあります。"}});
  return reporter;
}

ModuleErrorReporter& DataReporter() {
  static ModuleErrorReporter reporter(
      "SMDT", "Smafデータでエラーが発生しました。",
      {{kSmdtNotSmaf, "SMAFファイルではありません。"},
       {kSmdtNoTempo, "SMAFファイルにテンポが設定されていませんでした。"},
       {kSmdtTrackCount, "トラック数が異常です。"}});
  return reporter;
}

ModuleErrorReporter& SequenceReporter() {
  static ModuleErrorReporter reporter(
      "SSQD", "Smafの演奏データでエラーが発生しました。",
      {{kSsqdBadExclusive, "システムエクスクルーシブが不正です。"},
       {kSsqdUndefined, "未定義のイベントです。"},
       {kSsqdDataSize, "データサイズのエラーです。"},
       {kSsqdShift, "シフトのエラーです。"},
       {kSsqdDrum, "ドラムのエラーです。"},
       {kSsqdTrackEnd, "トラック末尾のエラーです。"},
       {kSsqdCommand, "コマンドのエラーです。"},
       {kSsqdNote, "音符のエラーです。"},
       {kSsqdOctave, "オクターブのエラーです。"},
       {kSsqdGate, "演奏情報のエラーです。"},
       {kSsqdStatus, "演奏情報のエラーです。"},
       {kSsqdVoiceKind, "チャネルタイプのエラーです。"}});
  return reporter;
}

// The third byte, 0x05, counts what follows it up to and including the closing 0xF7.
// SmafSetupData::Parse recognises the header by that length of 5, so changing the size here means
// changing the test there.
constexpr uint8_t kHeaderExclusive[8] = {0xFF, 0xF0, 0x05, 0x43, 0x02, 0x80, 0x11, 0xF7};
// In this form the count comes straight after 0xF0: 0x06 covers the six bytes that end with 0xF7.
constexpr uint8_t kMa3Setup3[8] = {0xF0, 0x06, 0x43, 0x79, 0x06, 0x7F, 0x7F, 0xF7};
// Two messages back to back, eight bytes and then nine, each with its own count and closing 0xF7.
constexpr uint8_t kMa3Setup5[17] = {0xF0, 0x06, 0x03, 0x09, 0x06, 0x0F, 0x0F, 0xF7, 0xF0,
                                    0x07, 0x03, 0x09, 0x06, 0x0F, 0x07, 0x00, 0xF7};

// The early return matters because data() of an empty vector may be null, which memcpy must not be
// given even for zero bytes. The source must not lie inside out, since resize can move the
// storage.
void Put(std::vector<uint8_t>& out, const void* bytes, size_t n) {
  if (n == 0) return;
  const size_t at = out.size();
  out.resize(at + n);
  std::memcpy(out.data() + at, bytes, n);
}

// Big-endian whatever the host's byte order: 0x00012345 goes out as 00 01 23 45, which is how
// U32Be reads it back.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  Put(out, b, 4);
}

}  // namespace

// Writes an eight-byte head and then the body; the size field counts the body alone. The fourth id
// byte is a separate argument because it can be a number, such as a track number, and not just a
// letter. An oversized body is reported before anything is written, so out is unchanged on false.
bool SmafAppendChunk(std::vector<uint8_t>& out, const char* id3, uint8_t fourth,
                     const std::vector<uint8_t>& body) {
  if (body.size() > static_cast<size_t>(kSmafChunkLimit)) {
    SmafChunkError(kSmcdChunkSize);
    return false;
  }
  Put(out, id3, 3);
  out.push_back(fourth);
  PutU32(out, static_cast<uint32_t>(body.size()));
  Put(out, body.data(), body.size());
  return true;
}

bool SmafWriteFile(MusicData& target, const std::vector<uint8_t>& contents) {
  // Cleared first, so that a failed write leaves the target marked as empty and not with the
  // length of earlier contents.
  target.used_size = 0;
  // The two limits differ: the size field covers the contents plus two CRC bytes, while the buffer
  // must also hold the eight-byte head. With 100 bytes of contents the field says 102 and the
  // buffer needs 110.
  if (contents.size() + 2 > static_cast<size_t>(kSmafChunkLimit) ||
      contents.size() + 10 > static_cast<size_t>(target.capacity)) {
    SmafChunkError(kSmcdChunkSize);
    return false;
  }
  ByteWriter out(target.buffer, static_cast<size_t>(target.capacity));
  out.Bytes("MMMD", 4);
  out.U32Be(static_cast<uint32_t>(contents.size() + 2));
  out.Bytes(contents.data(), contents.size());
  // The CRC runs over the head and the contents written so far, but not over itself. The size
  // field must therefore already hold its final value, with the CRC bytes counted in.
  out.U16Be(SmafCrc(static_cast<int32_t>(out.pos()), target.buffer));
  target.used_size = static_cast<int32_t>(out.pos());
  return true;
}

// Returns a reader placed just after the contents info, ready for the chunks that follow. It works
// on file.data, so that must stay alive and unchanged while the reader is in use. On failure the
// reader is empty, which ends a caller's loop at once, and contents still points to an object.
ByteReader SmafReadFileHead(const uint8_t* bytes, int32_t count, SmafChunk& file, uint8_t crc[2],
                            std::unique_ptr<SmafContentsInfo>& contents) {
  contents = std::make_unique<SmafContentsInfo>();
  ByteReader whole(bytes, count > 0 ? static_cast<size_t>(count) : 0);
  if (!file.Read(whole)) return ByteReader(static_cast<const uint8_t*>(nullptr), 0);
  size_t body = file.data.size();
  // The last two bytes are the stored CRC and are taken off so they are not read as the start of
  // another chunk. They are handed to the caller without being compared. With a shorter body, crc
  // keeps its earlier value.
  if (body >= 2) {
    crc[0] = file.data[body - 2];
    crc[1] = file.data[body - 1];
    body -= 2;
  }
  ByteReader in(file.data.data(), body);
  if (!contents->Read(in) || !contents->IdIs("CNTI")) {
    SmafChunkError(kSmcdNoContentsInfo);
    // The failed attempt may have filled the object with the id and data of some other chunk, so a
    // fresh one replaces it.
    contents = std::make_unique<SmafContentsInfo>();
    return ByteReader(static_cast<const uint8_t*>(nullptr), 0);
  }
  contents->Parse();
  return in;
}

// Shows the message only if the shared RingtoneReports() gate lets this code through. Reporting
// does not stop anything: the caller decides whether to return, skip or go on with a substitute
// value.
void SmafChunkError(uint32_t code) {
  if (RingtoneReports().Once(code)) ChunkReporter().ErrorMsg(code);
}
void SmafDataError(uint32_t code) {
  if (RingtoneReports().Once(code)) DataReporter().ErrorMsg(code);
}
void SmafSequenceError(uint32_t code) {
  if (RingtoneReports().Once(code)) SequenceReporter().ErrorMsg(code);
}

// ---- CRC ----

std::array<uint16_t, 256> SmafCrcTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i << 8;
    // Works from the top bit down with polynomial 0x1021. For i = 1, v starts at 0x0100, reaches
    // 0x8000 after seven shifts, and the eighth gives table entry 0x1021. Bits pushed above bit 15
    // do not affect the test and are dropped by the cast.
    for (int k = 0; k < 8; ++k) v = (v & 0x8000u) ? ((v << 1) ^ 0x1021u) : (v << 1);
    table[i] = static_cast<uint16_t>(v);
  }
  return table;
}

// Starts from 0xFFFF and takes one table step per byte. A null pointer or a count of zero or less
// skips the loop and returns 0xFFFF.
uint16_t SmafCrcPlain(int32_t count, const uint8_t* bytes) {
  static const std::array<uint16_t, 256> table = SmafCrcTable();
  uint32_t crc = 0xFFFF;
  for (int32_t i = 0; bytes && i < count; ++i)
    crc = ((crc << 8) ^ table[((crc >> 8) ^ bytes[i]) & 0xFF]) & 0xFFFFu;
  return static_cast<uint16_t>(crc);
}

// The stored form is the complement of the plain CRC, so no input gives 0. The cast is needed
// because ~ works on a promoted int and sets the upper bits.
uint16_t SmafCrc(int32_t count, const uint8_t* bytes) {
  return static_cast<uint16_t>(~SmafCrcPlain(count, bytes));
}

// Turns a timebase code into milliseconds per tick. Codes outside the table come back unchanged,
// so 0x04 counts as 4 ms and a negative code stays negative; ChangeTimebase rejects results of
// zero or less.
int32_t SmafScoreTrack::TimebaseMs(int32_t code) {
  switch (code) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 5;
    case 0x10: return 10;
    case 0x11: return 20;
    case 0x12: return 40;
    case 0x13: return 50;
    default: return code;
  }
}

// ---- chunk ----

SmafChunk::SmafChunk(const char* chunk_id) {
  // Counting the terminator gives a three-letter id such as "MTR" a fourth byte of 0, which
  // callers then overwrite with a number. A four-letter id fills the array with no terminator, so
  // id must not be used as a C string.
  std::memcpy(id, chunk_id, std::min<size_t>(4, std::strlen(chunk_id) + 1));
}

// Takes one chunk from parent and leaves it at the next sibling. Any failure moves parent to its
// end, so a loop over siblings stops. Being exactly at the end is the normal finish and goes
// unreported; one to seven stray bytes are an error.
bool SmafChunk::Read(ByteReader& parent) {
  data.clear();
  if (parent.remaining() < 8) {
    if (!parent.AtEnd()) SmafChunkError(kSmcdChunkSize);
    parent.Seek(parent.size());
    return false;
  }
  parent.Bytes(id, 4);
  const uint32_t size = parent.U32Be();
  // Checked before the copy, since the size comes from the input. With 20 bytes left after the
  // head, a size of 21 is refused and 20 is accepted.
  if (size > static_cast<uint32_t>(kSmafChunkLimit) || size > parent.remaining()) {
    SmafChunkError(kSmcdChunkSize);
    parent.Seek(parent.size());
    return false;
  }
  data.assign(parent.Here(), parent.Here() + size);
  parent.Skip(size);
  return true;
}

// Writes the raw data member. Fields changed after Parse show up only in the output of the
// subclasses' Pack methods.
bool SmafChunk::AppendTo(std::vector<uint8_t>& out) const {
  return SmafAppendChunk(out, reinterpret_cast<const char*>(id), id[3], data);
}

// Compares exactly four bytes, so the argument must have that many. A literal "MTR" would match
// only a fourth byte of 0; numbered tracks are tested with IdStartsWith.
bool SmafChunk::IdIs(const char* four) const { return std::memcmp(id, four, 4) == 0; }
bool SmafChunk::IdStartsWith(const char* three) const { return std::memcmp(id, three, 3) == 0; }

// ---- contents info ----

std::unique_ptr<SmafContentsInfo> SmafContentsInfo::ForSmaf(const std::string& title) {
  auto info = std::make_unique<SmafContentsInfo>();
  info->MakeTitleOption(title);
  return info;
}

// Generation 5 gets contents type 0x34 and any other gets 0x32. Only the low eight bits of
// copy_bits are kept. Unlike ForSmaf, this makes no title option.
std::unique_ptr<SmafContentsInfo> SmafContentsInfo::ForMa3(int32_t copy_bits,
                                                           int32_t contents_code,
                                                           int32_t generation) {
  auto info = std::make_unique<SmafContentsInfo>();
  info->contents_type = generation == 5 ? 0x34 : 0x32;
  info->code_type = contents_code == kSmafMa3Info ? 0 : 1;
  info->copy_status = copy_bits & 0xFF;
  return info;
}

// Splits the body into five one-byte fields and an option text that takes the rest, cut at 255
// bytes: a 20-byte body gives 15 option bytes. A body under five bytes is reported, but parsing
// goes on.
void SmafContentsInfo::Parse() {
  ByteReader in(data.data(), data.size());
  if (data.size() < 5) SmafChunkError(kSmcdChunkSize);
  contents_class = in.U8();
  contents_type = in.U8();
  code_type = in.U8();
  copy_status = in.U8();
  copy_counts = in.U8();
  const size_t n = std::min<size_t>(in.remaining(), 255);
  option.assign(in.Here(), in.Here() + n);
}

// Copies the raw data as well as the parsed fields, because AppendTo writes the former and Pack
// the latter.
void SmafContentsInfo::CopyFrom(const SmafContentsInfo& other) {
  std::memcpy(id, other.id, 4);
  data = other.data;
  contents_class = other.contents_class;
  contents_type = other.contents_type;
  code_type = other.code_type;
  copy_status = other.copy_status;
  copy_counts = other.copy_counts;
  option = other.option;
}

// Mirrors the field order of Parse, which has to change along with it. The result is returned and
// data is left as it was.
std::vector<uint8_t> SmafContentsInfo::Pack() const {
  std::vector<uint8_t> out = {
      static_cast<uint8_t>(contents_class), static_cast<uint8_t>(contents_type),
      static_cast<uint8_t>(code_type), static_cast<uint8_t>(copy_status),
      static_cast<uint8_t>(copy_counts)};
  Put(out, option.data(), option.size());
  return out;
}

// Walks entries of the form "ST:Song," and returns the value's length in bytes, here 4. A result
// of 0 can mean a missing tag, an empty value or a malformed entry. Value is cleared for a missing
// tag but left alone for a malformed one.
int32_t SmafContentsInfo::GetOptionTag(const char* tag, std::string* value) const {
  size_t at = 0;
  while (at + 2 <= option.size()) {
    // An entry runs to the next comma or the end of the option. Searching single bytes works for
    // CP932 text, because the second byte of a two-byte character is 0x40 or more and cannot equal
    // a comma (0x2C).
    size_t end = at;
    while (end < option.size() && option[end] != ',') ++end;
    if (option[at] == static_cast<uint8_t>(tag[0]) && option[at + 1] == static_cast<uint8_t>(tag[1])) {
      if (at + 2 >= option.size() || option[at + 2] != ':') {
        SmafChunkError(kSmcdBadContents);
        return 0;
      }
      const size_t from = at + 3;
      const size_t to = std::max(from, end);
      if (value) value->assign(option.begin() + static_cast<long>(from), option.begin() + static_cast<long>(to));
      return static_cast<int32_t>(to - from);
    }
    at = end + 1;
  }
  if (value) value->clear();
  return 0;
}

int32_t SmafContentsInfo::MakeTitleOption(const std::string& title) {
  // 251 bytes of title plus "ST:" and the comma make 255, the most that Parse keeps. The returned
  // count includes those four extra bytes: "Song" gives 8.
  const size_t fit = GneFitCp932(title.data(), title.size(), 251);
  option.clear();
  Put(option, "ST:", 3);
  Put(option, title.data(), fit);
  option.push_back(',');
  return static_cast<int32_t>(fit + 4);
}

// ---- optional data ----

SmafDataChunk::SmafDataChunk(uint8_t code) : SmafChunk("Dch") { id[3] = code; }

// Fills the tag entries only; data stays untouched and Pack turns the entries into bytes. The MA-3
// info form puts all its tags in one chunk, while other contents codes get the title and the "ES"
// tag in separate chunks with their own codes.
SmafOptionalData::SmafOptionalData(const std::string& title, int32_t contents_code)
    : SmafChunk("OPDA") {
  auto entry = [](const char* tag, const std::string& value) {
    SmafTagEntry e;
    e.tag[0] = tag[0];
    e.tag[1] = tag[1];
    const size_t n = GneFitCp932(value.data(), value.size(), 255);
    e.value.assign(value.begin(), value.begin() + static_cast<long>(n));
    return e;
  };
  if (contents_code == kSmafMa3Info) {
    auto c = std::make_unique<SmafDataChunk>(0x00);
    c->entries.push_back(entry("ST", title));
    for (const char* tag : {"CR", "AN", "WW", "SW", "AW"}) c->entries.push_back(entry(tag, ""));
    c->entries.push_back(entry("VN", "OVX"));
    chunks.push_back(std::move(c));
  } else {
    auto c = std::make_unique<SmafDataChunk>(0x80);
    c->entries.push_back(entry("ST", title));
    chunks.push_back(std::move(c));
    auto es = std::make_unique<SmafDataChunk>(0xFF);
    es->entries.push_back(entry("ES", "\xF8"));
    chunks.push_back(std::move(es));
  }
}

void SmafOptionalData::Parse() {
  chunks.clear();
  ByteReader in(data.data(), data.size());
  // Eight bytes is the size of a chunk head, so reading starts at the first entry inside the first
  // chunk, the place where Pack puts it.
  in.Seek(std::min<size_t>(8, data.size()));
  while (in.remaining() >= 4) {
    const uint8_t* head = in.Here();
    // Once past the first head, another "Dch" or "Pro" chunk is stepped over whole. The four bytes
    // checked by the loop condition cover this comparison.
    if (std::memcmp(head, "Dch", 3) == 0 || std::memcmp(head, "Pro", 3) == 0) {
      SmafChunk skipped;
      if (!skipped.Read(in)) break;
      continue;
    }
    SmafTagEntry e;
    e.tag[0] = static_cast<char>(in.U8());
    e.tag[1] = static_cast<char>(in.U8());
    const uint16_t length = in.U16Be();
    if (length > in.remaining()) {
      SmafSequenceError(kSsqdDataSize);
      break;
    }
    // Only 255 bytes are kept, but the skip below uses the full length so that the next entry is
    // read from its true start.
    const size_t keep = std::min<size_t>(length, 255);
    e.value.assign(in.Here(), in.Here() + keep);
    in.Skip(length);
    // Each entry gets a chunk of its own with code 0x80, whatever the source chunk's code was.
    // Packing a parsed object therefore does not reproduce the original grouping.
    auto c = std::make_unique<SmafDataChunk>(0x80);
    c->entries.push_back(std::move(e));
    chunks.push_back(std::move(c));
  }
}

// The first match in chunk order wins. An empty value and a missing tag both return 0.
int32_t SmafOptionalData::FindTag(const char* tag, std::string* value) const {
  for (const auto& c : chunks)
    for (const auto& e : c->entries)
      if (e.tag[0] == tag[0] && e.tag[1] == tag[1]) {
        if (value) value->assign(e.value.begin(), e.value.end());
        return static_cast<int32_t>(e.value.size());
      }
  if (value) value->clear();
  return 0;
}

std::vector<uint8_t> SmafOptionalData::Pack(int64_t length) const {
  std::vector<uint8_t> out;
  for (const auto& c : chunks) {
    std::vector<uint8_t> body;
    for (const auto& e : c->entries) {
      Put(body, e.tag, 2);
      // The length is two bytes, high byte first, to match U16Be in Parse. The 255-byte cut made
      // when entries are built keeps it in range.
      body.push_back(static_cast<uint8_t>(e.value.size() >> 8));
      body.push_back(static_cast<uint8_t>(e.value.size()));
      Put(body, e.value.data(), e.value.size());
    }
    SmafAppendChunk(out, "Dch", c->code(), body);
  }
  // Zero means no "Pro" chunk at all. A negative length still writes one, with the value clamped
  // to 0. The body is eight zero bytes and the four-byte length, 12 in all.
  if (length != 0) {
    std::vector<uint8_t> body(8, 0);
    PutU32(body, static_cast<uint32_t>(std::clamp<int64_t>(length, 0, 0xFFFFFFFFll)));
    SmafAppendChunk(out, "Pro", 5, body);
  }
  return out;
}

// ---- seek and phrase ----

void SmafSeekPhraseInfo::Parse() {
  // The layout is fixed: "st:" at 0, its value at 3 to 6, a comma at 7, "sp:" at 8 and its value
  // at 11 to 14. Hence the minimum sizes of 7 and 15. A part that is absent leaves its field as it
  // was.
  if (data.size() >= 7 && std::memcmp(data.data(), "st:", 3) == 0) {
    ByteReader in(data.data() + 3, 4);
    start = static_cast<int32_t>(in.U32Be());
  }
  if (data.size() >= 15 && std::memcmp(data.data() + 8, "sp:", 3) == 0) {
    ByteReader in(data.data() + 11, 4);
    stop = static_cast<int32_t>(in.U32Be());
  }
}

// Always yields 16 bytes. The positions are binary, so one of their bytes may equal a comma; this
// is why Parse goes by offset and does not search for separators.
std::vector<uint8_t> SmafSeekPhraseInfo::Build(int32_t start, int32_t stop) {
  std::vector<uint8_t> out;
  Put(out, "st:", 3);
  PutU32(out, static_cast<uint32_t>(start));
  out.push_back(',');
  Put(out, "sp:", 3);
  PutU32(out, static_cast<uint32_t>(stop));
  out.push_back(',');
  return out;
}

// ---- setup data ----

SmafSetupData::SmafSetupData(const std::vector<SmafTimbre>& timbres, int32_t contents_code)
    : SmafChunk("Mtsu") {
  std::vector<SmafTimbre> list = timbres;
  // An empty list is reported and then replaced by bank 0, program 0, so the setup still gets one
  // record.
  if (list.empty()) {
    SmafChunkError(kSmcdNoTimbre);
    list.push_back({0, 0});
  }
  if (contents_code == kSmafFourTracks) {
    for (size_t i = 0; i < list.size() && i < static_cast<size_t>(kSlots); ++i) {
      const bool drum = list[i].bank == 0x80;
      int32_t program = list[i].program;
      // Drum programs run from 35 to 81 and the others from 0 to 127. An outside value is reported
      // and replaced before the voice table lookup: drum program 90 becomes 35.
      if (drum ? (program < 35 || program > 81) : (program < 0 || program > 127)) {
        SmafChunkError(kSmcdBadProgram);
        program = drum ? 35 : 0;
      }
      // The count 0x12 is 18: five bytes from 0x43 to the program, 12 voice bytes and the closing
      // 0xF7. With the three leading bytes the record is 21 long, as record_size says.
      std::vector<uint8_t> r = {0xFF, 0xF0, 0x12, 0x43, 0x03, static_cast<uint8_t>(i),
                                static_cast<uint8_t>(drum ? 0x80 : 0x00),
                                static_cast<uint8_t>(program)};
      Put(r, drum ? SmafDrumVoiceRow(program) : SmafFourTrackVoiceRow(program), 12);
      r.push_back(0xF7);
      records.push_back(std::move(r));
    }
    record_size = 21;
  } else {
    header.assign(kHeaderExclusive, kHeaderExclusive + 8);
    if (list.size() > 4) SmafChunkError(kSmcdNoTimbre);
    // The slot number written is the list index, so a skipped drum timbre leaves a gap and later
    // timbres keep their own slots.
    for (size_t i = 0; i < list.size() && i < 4; ++i) {
      if (list[i].bank == 0x80) {  // no record for a drum timbre
        SmafChunkError(kSmcdDrumSetup);
        continue;
      }
      int32_t program = list[i].program;
      if (program < 0 || program > 127) {
        SmafChunkError(kSmcdBadProgram);
        program = 0;
      }
      // Here the count 0x13 is 19, because the voice row has 13 bytes, and the whole record is 22
      // long.
      std::vector<uint8_t> r = {0xFF, 0xF0, 0x13, 0x43, 0x02, static_cast<uint8_t>(i), 0x00,
                                static_cast<uint8_t>(program)};
      Put(r, SmafVoiceRow(program), 13);
      r.push_back(0xF7);
      records.push_back(std::move(r));
    }
    record_size = 22;
  }
}

SmafSetupData::SmafSetupData(int32_t) : SmafChunk("Mtsu") {}

// Cuts the body into messages, keeping the header and the voice records whole, from 0xFF to 0xF7,
// so that Pack can write them back unchanged. Parsing stops at the first thing it does not
// recognise, and what was collected before that stays.
void SmafSetupData::Parse() {
  records.clear();
  header.clear();
  ByteReader in(data.data(), data.size());
  while (!in.AtEnd()) {
    if (in.Peek() == 0xF0) {
      const size_t length = in.Peek(1);
      // The count follows 0xF0 directly. For F0 06 at position 0 the last byte is at 7 and the
      // next message starts at 8. Such messages are passed over, not stored.
      const size_t end = in.pos() + 1 + length;  // the announced last byte
      if (length == 0 || end >= in.size() || data[end] != 0xF7) break;
      in.Seek(end + 1);
      continue;
    }
    if (in.Peek() != 0xFF || in.Peek(1) != 0xF0 || in.remaining() < 3) break;
    const size_t length = in.Peek(2);
    // 5 marks the header, 18 a four-track voice record and 19 the other voice record, matching
    // what the constructor builds.
    if (length != 5 && length != 18 && length != 19) {
      SmafChunkError(kSmcdBadSetup);
      break;
    }
    // The count leaves out the three bytes 0xFF, 0xF0 and the count itself, so 18 means 21 bytes
    // in total.
    const size_t total = length + 3;
    if (total > in.remaining() || in.Peek(total - 1) != 0xF7) {
      SmafChunkError(kSmcdBadSetup);
      break;
    }
    std::vector<uint8_t> message(in.Here(), in.Here() + total);
    in.Skip(total);
    if (length == 5) {
      header = std::move(message);
    } else if (records.size() >= static_cast<size_t>(kSlots)) {
      SmafChunkError(kSmcdBadSetup);  // a 33rd record is skipped
    } else {
      record_size = static_cast<int32_t>(total);
      records.push_back(std::move(message));
    }
  }
}

// The two MA-3 contents codes use fixed messages and ignore the stored records. The info form
// writes its message for generation 3 alone and otherwise returns nothing. For the remaining codes
// the records go out in slot order, after the header if there is a single track.
std::vector<uint8_t> SmafSetupData::Pack(int32_t contents_code, int32_t generation) const {
  std::vector<uint8_t> out;
  if (contents_code == kSmafMa3Code) {
    if (generation == 3) {
      Put(out, kMa3Setup3, sizeof kMa3Setup3);
    } else {
      Put(out, kMa3Setup5, sizeof kMa3Setup5);
    }
  } else if (contents_code == kSmafMa3Info) {
    if (generation == 3) Put(out, kMa3Setup3, sizeof kMa3Setup3);
  } else {
    if (contents_code == kSmafSingleTrack) Put(out, header.data(), header.size());
    for (const auto& r : records) Put(out, r.data(), r.size());
  }
  return out;
}

// ---- drum banks and timbres ----

void MarkDrumBanks(MobileTrack& track) {
  // Rewrites voice-type events in place as bank selects, with 128 for drums and 0 otherwise. That
  // 128 is the 0x80 which SmafSetupData tests for. It has to run before CollectTimbres, which does
  // not look at voice-type events.
  for (auto& e : track.events)
    if (e->IsControl(kKindVoiceType)) {
      e->number = kKindBankSelect;
      e->value = e->value == 1 ? 128 : 0;
    }
}

// Returns the distinct bank and program pairs in order of first use, following the current bank of
// each voice. After bank 128 on voice 1, program 40 there gives {128, 40}, while on voice 0 it
// gives {0, 40}. A bank select with no program change after it adds nothing.
std::vector<SmafTimbre> CollectTimbres(const MobileTrack& track) {
  std::vector<SmafTimbre> list;
  int32_t bank[4] = {};
  for (const auto& e : track.events) {
    if (e->status != kMobileControl) continue;
    if (e->number != kKindBankSelect && e->number != kKindProgram) continue;
    // The voice indexes bank[4], so this test must come before either use of it.
    if (e->voice < 0 || e->voice > 3) {
      SmafChunkError(kSmcdBadChannel);
      continue;
    }
    if (e->number == kKindBankSelect) {
      bank[e->voice] = e->value;
      continue;
    }
    const SmafTimbre t{bank[e->voice], e->value};
    // Duplicates are dropped before the limit is tested, so a full list still accepts repeats of
    // timbres it already holds.
    if (std::find(list.begin(), list.end(), t) != list.end()) continue;
    if (list.size() >= static_cast<size_t>(SmafSetupData::kSlots)) {
      SmafChunkError(kSmcdTooManyTimbres);
      break;
    }
    list.push_back(t);
  }
  return list;
}

// ---- score track ----

SmafScoreTrack::SmafScoreTrack(int32_t index, const MobileTrack& track,
                               const std::vector<SmafTimbre>& timbres, int32_t contents_code)
    : SmafChunk("MTR") {
  // Four-track contents number their tracks from 1; the others use 0.
  id[3] = static_cast<uint8_t>(contents_code == kSmafFourTracks ? index + 1 : 0);
  uint8_t nibble[4];
  // One nibble per voice, 3 for drums and 0xA otherwise, with the lower voice in the high half. A
  // melodic voice 0 and a drum voice 1 give 0xA3.
  for (int v = 0; v < 4; ++v) nibble[v] = track.IsDrumVoice(v) ? 0x3 : 0xA;
  channel_status[0] = static_cast<uint8_t>(nibble[0] << 4 | nibble[1]);
  channel_status[1] = static_cast<uint8_t>(nibble[2] << 4 | nibble[3]);
  // The timbre list covers the whole file, so only the first track carries it.
  if (index == 0) setup = std::make_unique<SmafSetupData>(timbres, contents_code);
  sequence = std::make_unique<SmafSequenceData>(track);
  if (contents_code != kSmafSingleTrack) seek_phrase = std::make_unique<SmafSeekPhraseInfo>();
}

// Takes the track number and timebase codes as given and makes no setup or seek-and-phrase part,
// so Pack leaves those sub-chunks out unless a caller adds them. The events are not rescaled to
// the codes.
SmafScoreTrack::SmafScoreTrack(const MobileTrack& track, int32_t number, int32_t duration_base_code,
                               int32_t gate_base_code)
    : SmafChunk("MTR"), duration_base(duration_base_code), gate_base(gate_base_code) {
  id[3] = static_cast<uint8_t>(number);
  uint8_t nibble[4];
  for (int v = 0; v < 4; ++v) nibble[v] = track.IsDrumVoice(v) ? 0x3 : 0xA;
  channel_status[0] = static_cast<uint8_t>(nibble[0] << 4 | nibble[1]);
  channel_status[1] = static_cast<uint8_t>(nibble[2] << 4 | nibble[3]);
  sequence = std::make_unique<SmafSequenceData>(track);
}

SmafScoreTrack::~SmafScoreTrack() = default;

// Reads the six leading bytes in the order Pack writes them, then the sub-chunks in whatever order
// they come. The first of each kind is used; repeats and unknown ids are ignored.
void SmafScoreTrack::Parse() {
  ByteReader in(data.data(), data.size());
  format_type = in.U8();
  sequence_type = in.U8();
  duration_base = in.U8();
  gate_base = in.U8();
  channel_status[0] = in.U8();
  channel_status[1] = in.U8();
  // Sub-chunks are found by their id; only the sequence data is required.
  while (in.ok() && !in.AtEnd()) {
    SmafChunk c;
    if (!c.Read(in)) break;
    if (c.IdIs("MspI") && !seek_phrase) {
      seek_phrase = std::make_unique<SmafSeekPhraseInfo>();
      seek_phrase->data = std::move(c.data);
      seek_phrase->Parse();
    } else if (c.IdIs("Mtsu") && !setup) {
      setup = std::make_unique<SmafSetupData>();
      setup->data = std::move(c.data);
      setup->Parse();
    } else if (c.IdIs("Mtsq") && !sequence) {
      sequence = std::make_unique<SmafSequenceData>(c.data.data(), c.data_size());
    }
  }
  // Pack and ChangeTimebase use sequence without a null test, so a missing one is reported and
  // replaced by an empty one.
  if (!sequence) {
    SmafChunkError(kSmcdNoSequence);
    sequence = std::make_unique<SmafSequenceData>(nullptr, 0);
  }
}

// An empty result means failure. That is unambiguous, since a successful one has at least the six
// leading bytes, and PackContents relies on it.
std::vector<uint8_t> SmafScoreTrack::Pack(int32_t contents_code, int64_t start,
                                          int64_t stop) const {
  std::vector<uint8_t> out = {static_cast<uint8_t>(format_type), static_cast<uint8_t>(sequence_type),
                              static_cast<uint8_t>(duration_base), static_cast<uint8_t>(gate_base),
                              channel_status[0], channel_status[1]};
  // Encoding fills the data of the sequence object, so it is done on a copy and this const method
  // leaves the track unchanged.
  SmafSequenceData encoded(*sequence);
  int32_t start_position = 0, stop_position = 0;
  // Must run before the chunks are written: the seek-and-phrase chunk comes ahead of the sequence
  // in the output but needs the positions that encoding finds.
  if (!encoded.Encode(start, stop, &start_position, &stop_position)) return {};
  bool fits = true;
  if (seek_phrase)
    fits &= SmafAppendChunk(out, "Msp", 'I', SmafSeekPhraseInfo::Build(start_position, stop_position));
  if (setup) fits &= SmafAppendChunk(out, "Mts", 'u', setup->Pack(contents_code, 2));
  fits &= SmafAppendChunk(out, "Mts", 'q', encoded.data);
  if (!fits) return {};
  return out;
}

// Rescales the event times from the current duration timebase to the new one. Going from code 2 (4
// ms) to code 3 (5 ms), a delta of 10 becomes 8. Fractions are dropped, so 7 becomes 5.
void SmafScoreTrack::ChangeTimebase(int32_t new_code) {
  const double c = TimebaseMs(duration_base);
  const double d = TimebaseMs(new_code);
  if (d <= 0 || c <= 0) {
    SmafChunkError(kSmcdBadTimebase);
    return;
  }
  for (auto& e : sequence->track->events) {
    e->delta = static_cast<int32_t>(static_cast<double>(e->delta) * c / d);
    if (e->IsNote()) e->duration = static_cast<int32_t>(c / d * e->duration);
  }
}

// ---- file chunk ----

SmafFileChunk::SmafFileChunk(const uint8_t* bytes, int32_t count) : SmafChunk("MMMD") {
  // The base part of this object receives the whole file body. If the head cannot be read the
  // returned reader is empty, the loop does not run and there are no tracks.
  ByteReader in = SmafReadFileHead(bytes, count, *this, crc, contents);
  while (!in.AtEnd()) {
    auto track = std::make_unique<SmafScoreTrack>();
    // Each chunk is read into a score track before its id is known. Unsuitable chunks are reported
    // and dropped, and since Read has already moved past them the loop can go on to the next.
    if (!track->Read(in)) break;
    if (track->IdIs("OPDA")) {
      SmafChunkError(kSmcdBadFormat);
      continue;
    }
    if (!track->IdStartsWith("MTR")) {
      SmafChunkError(kSmcdNoScoreTrack);
      continue;
    }
    if (track_count() >= kMaxTracks) {
      SmafDataError(kSmdtTrackCount);  // a fifth track is skipped
      continue;
    }
    track->Parse();
    tracks.push_back(std::move(track));
  }
}

// Gathers one timbre list from all source tracks before building any score track, because the
// first one needs the complete list for its setup. The source tracks are changed on the way by
// MarkDrumBanks.
SmafFileChunk::SmafFileChunk(std::vector<std::unique_ptr<MobileTrack>>& source,
                             int32_t contents_code, const std::string& title)
    : SmafChunk("MMMD") {
  contents = SmafContentsInfo::ForSmaf(title);
  std::vector<SmafTimbre> timbres;
  size_t added = 0;
  for (auto& t : source) {
    MarkDrumBanks(*t);
    for (const SmafTimbre& timbre : CollectTimbres(*t)) {
      if (std::find(timbres.begin(), timbres.end(), timbre) != timbres.end()) continue;
      if (timbres.size() >= static_cast<size_t>(SmafSetupData::kSlots)) {
        SmafChunkError(kSmcdTooManyTimbres);
        // Leaves only the inner loop, so the remaining tracks still get their drum banks marked
        // before they are turned into sequences.
        break;
      }
      // Counts distinct timbres over all tracks. The sixteenth sets off the message but is still
      // added; only the kSlots limit above stops timbres from being taken.
      if (++added > 15) SmafChunkError(kSmcdSixteenTimbres);
      timbres.push_back(timbre);
    }
  }
  for (size_t i = 0; i < source.size() && i < static_cast<size_t>(kMaxTracks); ++i)
    tracks.push_back(std::make_unique<SmafScoreTrack>(static_cast<int32_t>(i), *source[i],
                                                      timbres, contents_code));
}

SmafFileChunk::~SmafFileChunk() = default;

// Produces the contents info and the tracks without the outer "MMMD" head or CRC, which is the
// form SmafWriteFile wraps. Out is empty whenever this returns false, so a partly packed file does
// not reach the caller.
bool SmafFileChunk::PackContents(int32_t contents_code, int64_t start, int64_t stop,
                                 std::vector<uint8_t>& out) const {
  out.clear();
  if (!contents || !SmafAppendChunk(out, "CNT", 'I', contents->Pack())) return false;
  for (const auto& t : tracks) {
    std::vector<uint8_t> body = t->Pack(contents_code, start, stop);
    if (body.empty() || !SmafAppendChunk(out, "MTR", t->id[3], body)) {
      out.clear();
      return false;
    }
  }
  return true;
}
