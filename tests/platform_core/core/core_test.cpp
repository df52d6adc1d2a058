/*
 * Checks the platform layer and two utilities: text conversion between CP932 and UTF-8, whole-file
 * reads and writes, the program's folders, dialog filters, message boxes, module errors and the
 * random generator. Japanese literals count as CP932 bytes here, while UTF-8 text is spelled in
 * hex escapes, so the source has to be compiled with CP932 as its execution character set. Several
 * tests touch state of the whole process, such as environment variables, the address-space limit,
 * the user data folder and the message sink. Where a test changes a limit or the environment, it
 * saves the old value first and puts it back.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/encoding.h"
#include "platform/core/file_dialogs.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/core/message_sink.h"
#include "tests/support/test_support.h"
#include "util/gne.h"
#include "util/module_error.h"

namespace fs = std::filesystem;

TEST(Encoding, RoundTripsJapaneseBetweenCp932AndUtf8) {
  const std::string cp932 = "出力ファイルのエラーです！";  // compiled as CP932
  const std::string utf8 = "\xE5\x87\xBA\xE5\x8A\x9B";     // 出力
  // The two kanji take three bytes each in UTF-8, hence the first six.
  EXPECT_EQ(plat::Cp932ToUtf8(cp932).substr(0, 6), utf8);
  EXPECT_EQ(plat::Utf8ToCp932(plat::Cp932ToUtf8(cp932)), cp932);
  std::string out;
  EXPECT_TRUE(plat::TryCp932ToUtf8(cp932, out));
}

TEST(Encoding, InvalidBytesAreReplacedOrRefused) {
  const std::string bad = std::string("A") + "\x81" ;  // lead byte cut short
  std::string out;
  EXPECT_FALSE(plat::TryCp932ToUtf8(bad, out));
  // The lone lead byte becomes U+FFFD, EF BF BD in UTF-8, and the letter before it survives.
  EXPECT_EQ(plat::Cp932ToUtf8(bad), "A\xEF\xBF\xBD");
  // The literal is split before the b, because a hex escape takes in as many hex digits as follow
  // and b is one. The four bytes of the emoji give a single question mark.
  EXPECT_EQ(plat::Utf8ToCp932("a\xF0\x9F\x8E\xB5" "b"), "a?b");  // an emoji has no CP932 form
}

TEST(Encoding, UserTextIsReadAsUtf8WhenItIsUtf8AndAsCp932Otherwise) {
  const std::string sakura = "T:さくら さくら\r\nK:Am\n";  // compiled as CP932
  const std::string utf8 =
      "T:\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89 \xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89\r\nK:Am\n";
  const std::string bom = "\xEF\xBB\xBF";
  // A row names the input, the encoding it should be taken for and the CP932 text expected back.
  // Lines count from 1, and 0 means that nothing was unstorable.
  struct Case {
    const char* what;
    std::string in;
    plat::UserText read;
    std::string out;
    size_t line;  // of the first character CP932 cannot hold
  };
  const Case cases[] = {
      {"UTF-8", utf8, plat::UserText::kUtf8, sakura, 0},
      {"UTF-8 with its byte-order mark", bom + utf8, plat::UserText::kUtf8, sakura, 0},
      {"CP932", sakura, plat::UserText::kCp932, sakura, 0},
      {"ASCII, backslash and tilde kept", "X:1\\~\n", plat::UserText::kUtf8, "X:1\\~\n", 0},
      {"the byte-order mark alone", bom, plat::UserText::kUtf8, "", 0},
      {"the wave dash as Linux writes it", "\xE3\x80\x9C", plat::UserText::kUtf8, "〜", 0},
      // CP932 bytes that happen to be well-formed UTF-8 are UTF-8 ("あ").
      {"valid UTF-8 wins", "\xE3\x81\x82", plat::UserText::kUtf8, "あ", 0},
      {"an overlong form is no UTF-8", "\xC0\xAF", plat::UserText::kCp932, "\xC0\xAF", 0},
      {"a surrogate is no UTF-8", "\xED\xA0\x80", plat::UserText::kCp932, "\xED\xA0\x80", 0},
      {"cut short at the end", "a\xE3\x81", plat::UserText::kCp932, "a\xE3\x81", 0},
      {"an emoji on the third line", "X:1\r\nT:a\rC:\xF0\x9F\x8C\xB8\n", plat::UserText::kUnstorable,
       "", 3},
      {"CP932 after the byte-order mark", bom + "a\nb" + sakura, plat::UserText::kUnstorable, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old text and the 0 show what the call really wrote: out must be emptied when the text
    // cannot be stored.
    std::string out = "old";
    size_t line = 0;
    EXPECT_EQ(plat::UserTextToCp932(c.in, out, &line), c.read);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(line, c.line);
  }
}

TEST(Files, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
  fs::path dir = cantrel_test::TempDir();
  fs::path target = dir / "song.dat";
  ASSERT_TRUE(plat::WriteFileAtomic(target, std::string(1000, 'a')));
  // The second text is much shorter than the first, so writing over the old file in place would
  // leave a tail of a's and a size of 1000.
  ASSERT_TRUE(plat::WriteFileAtomic(target, std::string("bc")));
  std::string back;
  ASSERT_TRUE(plat::ReadWholeFile(target, back));
  EXPECT_EQ(back, "bc");
  EXPECT_EQ(plat::FileSize(target), 2);
  int entries = 0;
  // userdata is not counted because it does not come from the write; a leftover temporary would
  // raise the count to 2.
  for (auto& e : fs::directory_iterator(dir)) entries += e.path().filename() != "userdata";
  EXPECT_EQ(entries, 1);
}

TEST(Files, FailuresReportAnErrorAndKeepTheOldFile) {
  fs::path dir = cantrel_test::TempDir();
  std::error_code ec;
  std::vector<uint8_t> data;
  EXPECT_FALSE(plat::ReadWholeFile(dir / "missing", data, &ec));
  EXPECT_TRUE(ec);
  EXPECT_FALSE(plat::ReadWholeFile(dir, data, &ec));  // a folder is no file
  // The write does not create missing parent folders.
  EXPECT_FALSE(plat::WriteFileAtomic(dir / "no" / "such" / "folder.dat", std::string("x"), &ec));
  EXPECT_TRUE(ec);
  EXPECT_EQ(plat::FileSize(dir / "missing"), -1);
}

TEST(Files, WholeFilesOfEverySizeReadBackExactly) {
  const fs::path dir = cantrel_test::TempDir();
  // Sizes around the reader's own piece size and well past it.
  for (size_t size : {0u, 1u, 4095u, 16383u, 16384u, 16385u, 65536u, 65537u, 300001u}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // The i / 251 term keeps the pattern from repeating after 256 bytes. Without it a lost or
    // doubled piece of 16384 bytes, a multiple of 256, could go unnoticed in the middle of a file.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    const fs::path file = dir / ("f" + std::to_string(size));
    {
      // The stream lives in its own block so that it is flushed and closed before the file is read
      // back.
      std::ofstream out(file, std::ios::binary);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The old contents and the old error are there on purpose: a successful read must replace the
    // first and clear the second, also for the empty file.
    std::string text = "stale";
    std::vector<uint8_t> data(3, 1);
    std::error_code ec = std::make_error_code(std::errc::io_error);
    ASSERT_TRUE(plat::ReadWholeFile(file, text, &ec));
    EXPECT_FALSE(ec);
    ASSERT_TRUE(plat::ReadWholeFile(file, data));
    EXPECT_EQ(text, bytes);
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
  }
}

TEST(Files, FilesWhoseSizeReadsZeroAreReadToTheirEnd) {
  // /proc files say they are empty; their text comes all the same, the long ones in pieces.
  std::string status;
  ASSERT_TRUE(plat::ReadWholeFile("/proc/self/status", status));
  EXPECT_EQ(status.rfind("Name:", 0), 0u);
  // With the line breaks and the tab in the search, process 12 cannot match a line for 123.
  EXPECT_NE(status.find("\nPid:\t" + std::to_string(getpid()) + "\n"), std::string::npos);
  std::vector<uint8_t> smaps;
  ASSERT_TRUE(plat::ReadWholeFile("/proc/self/smaps", smaps));
  ASSERT_GT(smaps.size(), 16384u) << "a process maps more than one piece's worth";
  // The closing line break shows that the last piece was kept up to its end.
  EXPECT_EQ(smaps.back(), '\n');
  const std::string text(smaps.begin(), smaps.end());
  EXPECT_NE(text.find("VmFlags:"), std::string::npos);
}

TEST(Files, OnlyRegularFilesAreRead) {
  // A named pipe is refused at once (no waiting for a writer), as is a device or a folder; the
  // error says which, whatever errno held before.
  const fs::path dir = cantrel_test::TempDir();
  const fs::path fifo = dir / "pipe";
  // Nobody opens the pipe for writing, so a plain blocking open would hang the test here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::errc why;
  } cases[] = {
      {fifo, std::errc::invalid_argument},
      {"/dev/null", std::errc::invalid_argument},
      {dir, std::errc::is_a_directory},
      {dir / "missing", std::errc::no_such_file_or_directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    // An errno left over from elsewhere must not end up in ec; ENOSPC is none of the expected
    // answers, so it would show.
    errno = ENOSPC;
    std::error_code ec;
    std::string out = "stale";
    EXPECT_FALSE(plat::ReadWholeFile(c.path, out, &ec));
    EXPECT_EQ(ec, std::make_error_code(c.why));
    EXPECT_TRUE(out.empty());
  }
}

TEST(Files, AFileLargerThanItsReaderCanUseIsRefusedUnread) {
  // A sparse file of a tebibyte takes no disk, but reading it whole would ask for that much
  // memory: each reader names the largest file it takes, and a larger one is refused before any
  // memory is taken for it.
  const fs::path dir = cantrel_test::TempDir();
  const fs::path huge = dir / "huge.abc";
  { std::ofstream(huge, std::ios::binary) << "X:1"; }
  // Growing the file moves its end without writing data, so only the few bytes at the start are
  // stored.
  fs::resize_file(huge, uint64_t{1} << 40);
  const fs::path small = dir / "small.abc";
  { std::ofstream(small, std::ios::binary) << "X:1\nK:C\n"; }
  // The limit itself is still allowed: the small file has eight bytes and is read with a limit of
  // 8 but not with 7. For /proc files the size reads 0, so the limit has to hold while the bytes
  // come in.
  struct Case {
    const char* what;
    fs::path path;
    uint64_t limit;
    bool read;
  } cases[] = {
      {"a tebibyte against a mebibyte", huge, uint64_t{1} << 20, false},
      {"a tebibyte against one byte less", huge, (uint64_t{1} << 40) - 1, false},
      {"eight bytes against seven", small, 7, false},
      {"eight bytes against eight", small, 8, true},
      {"eight bytes against nothing", small, 0, false},
      {"a /proc file (size 0) that gives more than a hundred bytes", "/proc/self/status", 100, false},
      {"the same against a mebibyte", "/proc/self/status", uint64_t{1} << 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    std::vector<uint8_t> bytes(5, 1);
    std::string text = "stale";
    EXPECT_EQ(plat::ReadWholeFile(c.path, bytes, &ec, c.limit), c.read);
    EXPECT_EQ(plat::RefusedForSize(ec), !c.read) << ec.message();
    EXPECT_EQ(plat::ReadWholeFile(c.path, text, &ec, c.limit), c.read);
    EXPECT_EQ(plat::RefusedForSize(ec), !c.read) << ec.message();
    if (c.read) {
      // Only the first three bytes are compared, since /proc/self/status may change between the
      // two reads.
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), text.substr(0, 3));
      EXPECT_LE(bytes.size(), c.limit);
      EXPECT_LE(text.size(), c.limit);
    } else {
      EXPECT_TRUE(bytes.empty());
      EXPECT_TRUE(text.empty());
      // The vector came in with room for five bytes, and clear() alone would keep that room.
      EXPECT_EQ(bytes.capacity(), 0u) << "no memory is kept for a refused file";
    }
  }
}

TEST(Files, MemoryThatCannotBeHadFailsTheReadInsteadOfEndingTheProgram) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator ends the program itself when asked for a tebibyte, before any
  // failure could reach the reader; the build without it runs this.
  GTEST_SKIP() << "AddressSanitizer ends the program on an allocation this large";
#else
  const fs::path huge = cantrel_test::TempDir() / "huge.wav";
  { std::ofstream(huge, std::ios::binary) << "RIFF"; }
  fs::resize_file(huge, uint64_t{1} << 40);
  // The process may have no more than 64 GiB of address space for the time of the read, so that
  // the tebibyte is refused whatever the system's overcommit policy would grant.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &old), 0);
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards.
  struct rlimit small = old;
  // 1 << 36 is 64 GiB, a sixteenth of the file's size. The minimum keeps a limit that is already
  // lower from being raised.
  small.rlim_cur = std::min<rlim_t>(old.rlim_cur, rlim_t{1} << 36);
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &small), 0);
  std::error_code ec;
  std::vector<uint8_t> bytes;
  // The result is stored and the limit restored before it is checked, so that reporting a failure
  // and the tests after this one have their memory again.
  const bool read = plat::ReadWholeFile(huge, bytes, &ec);
  ::setrlimit(RLIMIT_AS, &old);
  EXPECT_FALSE(read);
  EXPECT_EQ(ec, std::make_error_code(std::errc::not_enough_memory));
  EXPECT_TRUE(bytes.empty());
#endif
}

TEST(Folders, OverridesAndDefaults) {
  fs::path d = cantrel_test::TempDir() / "u";
  plat::SetUserDataFolder(d);
  EXPECT_EQ(plat::UserDataFolder(), d);
  EXPECT_TRUE(fs::is_directory(d));
  EXPECT_TRUE(fs::exists(plat::ProgramFolder()));
  EXPECT_FALSE(plat::ExecutablePath().empty());
}

TEST(Folders, UserDataFolderFollowsXdgDataHomeOnlyWhenAbsolute) {
  const fs::path before = plat::UserDataFolder();
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  // The values are copied because setenv may invalidate what getenv returned. From here on the
  // pointers only tell whether a variable was set.
  const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
  const fs::path home = cantrel_test::TempDir() / "home";
  const fs::path xdg = cantrel_test::TempDir() / "xdg";
  setenv("HOME", home.c_str(), 1);
  // An empty path removes the override, so that the environment decides. The folder is worked out
  // anew on later calls, as the answers follow each change below.
  plat::SetUserDataFolder({});
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  EXPECT_EQ(plat::UserDataFolder(), xdg / "cantrel");
  // A relative path is passed over and the default under HOME is used, so the result does not
  // depend on the current folder.
  setenv("XDG_DATA_HOME", "relative/share", 1);
  EXPECT_EQ(plat::UserDataFolder(), home / ".local" / "share" / "cantrel");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(plat::UserDataFolder(), home / ".local" / "share" / "cantrel");
  // The variable was unset above, so only a former value needs putting back.
  if (old_xdg) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
  if (old_home) setenv("HOME", saved_home.c_str(), 1);
  plat::SetUserDataFolder(before);
  EXPECT_FALSE(fs::exists("relative")) << "nothing made in the current folder";
}

TEST(FileDialogs, FilterNamesMayHoldDoubleByteCharactersEndingInABar) {
  // "ポ" is 0x83 0x7C in CP932: its second byte is the '|' that separates the items.
  const auto pairs = plat::SplitFilter("ポップス|*.mid|すべて|*.*|");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first, "ポップス");
  EXPECT_EQ(pairs[0].second, "*.mid");
  EXPECT_EQ(pairs[1].first, "すべて");
  EXPECT_EQ(plat::SplitFilter("midi files|*.mid|").size(), 1u);
  EXPECT_TRUE(plat::SplitFilter("").empty());
}

TEST(Sink, RecorderKeepsBoxesAndScriptedAnswers) {
  auto& sink = cantrel_test::Sink();
  // A queued answer serves one box: the first question gets Cancel, and the second finds the queue
  // empty and gets OK.
  sink.QueueAnswer(plat::kIdCancel);
  EXPECT_EQ(GneConfirmBox("q"), IDCANCEL);
  EXPECT_EQ(GneConfirmBox("q"), IDOK);
  GneErrorBox("e");
  auto boxes = sink.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].kind, plat::BoxKind::Error);
  // In the tests, leaving the program throws, so the test process goes on.
  EXPECT_THROW(plat::ExitProgram(7), plat::ProgramExit);
}

TEST(ModuleError, FormatsTagCodeAndTextAndKeepsWarningsOnce) {
  // The arguments are the tag, the text for unknown codes, the texts by code, and the codes that
  // count as warnings.
  ModuleErrorReporter r("MDTK", "既定", {{0x0D000001, "内部"}, {0x0D000010, "警告"}}, {0x0D000010});
  EXPECT_EQ(r.Format(0x0D000001), "MDTK0D000001 内部");
  EXPECT_EQ(r.Format(0x0D0000FF), "MDTK0D0000FF 既定");
  EXPECT_TRUE(r.Warning(0x0D000010));
  EXPECT_FALSE(r.Warning(0x0D000010));
  EXPECT_TRUE(r.Warning(0x0D000001));  // no warning: shown every time
  EXPECT_TRUE(r.Warning(0x0D000001));
  // Code 0 makes the reporter forget which warnings it has shown, so the next call shows
  // 0x0D000010 again.
  r.Warning(0);
  EXPECT_TRUE(r.Warning(0x0D000010));
  // One box for the first warning, two for the code that is no warning and one after the reset
  // make four; the suppressed repeat and the call with 0 add none.
  EXPECT_EQ(cantrel_test::Sink().Count(), 4u);
  // Texts are cut to the box buffer.
  std::string long_text(5000, 'x');
  ModuleErrorReporter big("LONG", long_text.c_str(), {});
  // Tag, code, space and text come to 5013 characters and are cut to 2047, which with the closing
  // null fills 2048 bytes.
  EXPECT_EQ(big.Format(1).size(), 2047u);
}

TEST(Random, ClassicGeneratorSequence) {
  GneSeedRandomWith(1);
  // 41, 18467 and 6334 are the first numbers of the Microsoft C runtime's rand() after seed 1. The
  // range is as wide as its 15-bit output, so they come through unchanged.
  EXPECT_EQ(GneRandomRange(0, 32767), 41);
  EXPECT_EQ(GneRandomRange(0, 32767), 18467);
  EXPECT_EQ(GneRandomRange(0, 32767), 6334);
  uint32_t state = GneGetRandomState();
  // Equal bounds leave nothing to choose, and no number is drawn: the state stays as it was, which
  // keeps the later sequence the same.
  EXPECT_EQ(GneRandomRange(5, 5), 5);
  EXPECT_EQ(GneGetRandomState(), state);
  for (int i = 0; i < 1000; ++i) {
    // The bounds may come in reverse order; the result still lies in 3 to 9, both ends included.
    int v = GneRandomRange(9, 3);
    ASSERT_GE(v, 3);
    ASSERT_LE(v, 9);
  }
}
