/*
 * Wraps file reading, writing and deleting, the file dialogs and the folder lookups, mostly
 * answering 1 for success and 0 for failure. Reads go through OpenForReading and ReadUpTo, writes
 * through GneWriteFileQuietly to the platform layer. The reporting functions hand failures to
 * ReportOpenFailure or ReportTooLarge, where GneFileUse decides which box appears and whether a
 * failed open ends the program. The dialog functions fill a request, let the platform run it and
 * pass the chosen path to the same read and write functions.
 */
#include "util/gne_files.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>
#include <vector>

#include "platform/core/encoding.h"
#include "platform/core/file_dialogs.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "util/gne.h"
#include "util/program_errors.h"

namespace fs = std::filesystem;

namespace {

// Box texts are measured and cut as CP932, so a path has to be converted before it is put into
// one.
std::string ShownPath(const fs::path& path) { return plat::Utf8ToCp932(path.string()); }

// The open failure of a file: ends the program for a required file, else shows the same box.
// `why` (in words, may be empty) goes on a line of its own.
void ReportOpenFailure(const fs::path& path, GneFileUse use, const std::string& why = {}) {
  const std::string shown = ShownPath(path);
  if (use == GneFileUse::kRequired) {
    GneErrorMsg(kGneFileOpenFailed, shown.c_str(), why);
  } else {
    GneReportError(kGneFileOpenFailed, shown.c_str(), why);
  }
}

// "Data too large". A file of the system's own is followed by the hint that deleting it may help
// (the system makes it again); a file the user chose is the user's: one box names it, and
// nothing advises deleting it.
void ReportTooLarge(const fs::path& path, GneFileUse use) {
  const std::string shown = ShownPath(path);
  if (use == GneFileUse::kUserChosen) {
    GneReportError(kGneDataTooLarge, shown.c_str());
    return;
  }
  GneReportError(kGneDataTooLarge);
  GneMessageBox(FormatBoxText("%sを削除すると問題が解決することがあります。", shown.c_str()));
}

// Lets FilePtr close the stream on every return path, including the early ones.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading; nullptr for folders and files that do not open.
FilePtr OpenForReading(const fs::path& path, int64_t* size = nullptr) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) return nullptr;
  struct stat st;
  // On Linux fopen with "rb" succeeds on a folder and only the reading fails, so folders are
  // turned away here. Asking the open descriptor, not the path, ensures that the answer and the
  // size belong to the file that will be read.
  if (fstat(fileno(file.get()), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
  if (size != nullptr) *size = static_cast<int64_t>(st.st_size);
  return file;
}

// Repeats fread until n bytes have arrived or nothing more comes. A result below n means the end
// of the file or a read error; the two are not told apart.
size_t ReadUpTo(std::FILE* file, void* buffer, size_t n) {
  size_t total = 0;
  while (total < n) {
    const size_t got = std::fread(static_cast<char*>(buffer) + total, 1, n - total, file);
    if (got == 0) break;
    total += got;
  }
  return total;
}

// A file dialog of a kind with its default extension and filter (null = none).
plat::FileDialogRequest DialogRequest(plat::FileDialogRequest::Kind kind,
                                      const char* default_extension, const char* filter) {
  plat::FileDialogRequest request;
  request.kind = kind;
  request.default_extension = default_extension != nullptr ? default_extension : "";
  request.filter = filter != nullptr ? filter : "";
  return request;
}

// Runs a file dialog; 1 with the chosen path (and filter row) in the outputs, 0 when cancelled.
int RunDialog(const plat::FileDialogRequest& request, fs::path* out, int* filter_index) {
  const plat::FileDialogResult result = plat::CurrentFileDialogs().RunFileDialog(request);
  // A cancelled dialog leaves both outputs as they were.
  if (!result.chosen) return 0;
  if (out != nullptr) *out = result.path;
  if (filter_index != nullptr) *filter_index = result.filter_index;
  return 1;
}

}  // namespace

// ---- Memory ----

void* GneGlobalAllocZero(size_t bytes) {
  // calloc may return null for zero bytes, which would look like exhausted memory and end the
  // program, so at least one byte is requested.
  void* block = std::calloc(bytes != 0 ? bytes : 1, 1);
  if (block == nullptr) GneErrorMsg(kGneOutOfMemory);
  return block;
}

void GneGlobalFree(void* block) { std::free(block); }

// ---- Files ----

int GneFileExists(const fs::path& path) {
  // The error_code form does not throw; a path that cannot be examined counts as missing. Folders
  // count as existing, which the folder functions below rely on.
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec) ? 1 : 0;
}

// Stricter than GneFileExists: a folder, or a file that may not be read, gives 0.
int GneCanOpenFile(const fs::path& path) { return OpenForReading(path) ? 1 : 0; }

int GneFileMustExist(const fs::path& path) {
  if (GneCanOpenFile(path)) return 1;
  GneReportError(kGneFileNotFound, ShownPath(path).c_str());
  return 0;
}

uint32_t GneGetFileSize(const fs::path& path) {
  std::error_code ec;
  // Zero stands for a missing file, a folder and an empty file alike, without a box.
  if (!fs::is_regular_file(path, ec)) return 0;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) return 0;
  // Beyond 32 bits the box appears and the low half is still returned: 0x100000005 bytes give 5.
  if (size > 0xFFFFFFFFu) GneReportError(kGneFileSizeError, ShownPath(path).c_str());
  return static_cast<uint32_t>(size & 0xFFFFFFFFu);
}

// Needs at least n bytes. A longer file succeeds with its tail unread; a shorter one gives 0, with
// the bytes it had already in the buffer.
int GneReadFile(const fs::path& path, void* buffer, size_t n, GneFileUse use) {
  FilePtr file = OpenForReading(path);
  if (!file) {
    ReportOpenFailure(path, use);
    return 0;
  }
  const size_t got = ReadUpTo(file.get(), buffer, n);
  if (got < n) {
    ReportTooLarge(path, use);
    return 0;
  }
  return 1;
}

int GneReadWholeFile(const fs::path& path, void* buffer, int* count, size_t n, GneFileUse use) {
  if (count != nullptr) *count = 0;
  int64_t size = 0;
  FilePtr file = OpenForReading(path, &size);
  if (!file) {
    GneMessageBox(ShownPath(path));
    ReportOpenFailure(path, use);
    return 0;
  }
  const size_t got = ReadUpTo(file.get(), buffer, n);
  // Set before the length check, so a file that is too long returns 0 with the count at n and its
  // first n bytes in the buffer.
  if (count != nullptr) *count = static_cast<int>(got);
  // The file holds more than the caller can take: its end would be lost.
  if (got == n && (size > static_cast<int64_t>(n) || std::fgetc(file.get()) != EOF)) {
    // With n 8, a 10-byte file gets here by its size alone. The extra fgetc catches a file that
    // holds more than its reported size, such as one that grew after it was opened.
    ReportTooLarge(path, use);
    return 0;
  }
  return 1;
}

int GneReadFileOrZero(const fs::path& path, void* buffer, size_t n) {
  FilePtr file = OpenForReading(path);
  if (!file) return 0;
  if (ReadUpTo(file.get(), buffer, n) < n) {
    // Clears a partial read so the caller does not use half a record. When the file does not open,
    // the buffer is left untouched.
    std::memset(buffer, 0, n);
    return 0;
  }
  return 1;
}

int GneWriteFileQuietly(const fs::path& path, const void* data, size_t n, std::error_code* error) {
  if (path.empty()) {
    // Gives the caller a reason here too, since the platform write that would otherwise fill it is
    // skipped.
    if (error != nullptr) *error = std::make_error_code(std::errc::no_such_file_or_directory);
    return 0;
  }
  return plat::WriteFileAtomic(path, data, n, error) ? 1 : 0;
}

int GneWriteFile(const fs::path& path, const void* data, size_t n, GneFileUse use) {
  std::error_code error;
  if (GneWriteFileQuietly(path, data, n, &error)) return 1;
  ReportOpenFailure(path, use, plat::WriteFailureText(error));
  return 0;
}

int GneCompareFiles(const fs::path& a, const fs::path& b, size_t n) {
  std::vector<uint8_t> da(n), db(n);
  FilePtr fa = OpenForReading(a);
  FilePtr fb = OpenForReading(b);
  if (!fa || !fb) return 0;
  const size_t ca = ReadUpTo(fa.get(), da.data(), n);
  const size_t cb = ReadUpTo(fb.get(), db.data(), n);
  // Only the first n bytes count: with n 4, "abcdX" equals "abcdY", while "abc" and "abcd" differ
  // by their counts 3 and 4. The counts are compared first so that memcmp stays within what was
  // read from both.
  return ca == cb && std::memcmp(da.data(), db.data(), ca) == 0 ? 1 : 0;
}

int GneDeleteFiles(const fs::path& pattern) {
  // A bare pattern has an empty parent path, which cannot be iterated, so the current folder is
  // used.
  const fs::path folder = pattern.has_parent_path() ? pattern.parent_path() : fs::path(".");
  const std::string name = pattern.filename().string();
  std::error_code ec;
  // Matches are collected first and removed afterwards, because it is unspecified whether an
  // iterator notices files deleted during the walk.
  std::vector<fs::path> victims;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // The link test admits links to folders and dangling links, which is_regular_file rejects
    // because it follows them. Removing a link leaves its target alone.
    if (!it->is_regular_file(ec) && !it->is_symlink(ec)) continue;
    // FNM_PERIOD keeps a leading dot from matching a wildcard: "*" spares ".cache", but ".*" takes
    // it.
    if (fnmatch(name.c_str(), it->path().filename().c_str(), FNM_PERIOD) == 0) victims.push_back(it->path());
  }
  int deleted = 0;
  for (const fs::path& p : victims) {
    if (fs::remove(p, ec)) ++deleted;
  }
  return deleted;
}

// Writes the modification time in UTC. `out` must have room for 20 bytes: 19 characters and the
// NUL.
void GneGetFileTimeText(const fs::path& path, char* out) {
  struct stat st;
  struct tm t;
  if (path.empty() || stat(path.c_str(), &st) != 0 || gmtime_r(&st.st_mtime, &t) == nullptr) {
    std::strcpy(out, "0000/00/00 00:00:00");
    return;
  }
  char text[80];
  // The modulo holds the year to four digits, so that the 19 bytes copied below are the whole
  // text; year 10000 would print as 0000.
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", (t.tm_year + 1900) % 10000,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::memcpy(out, text, 19);
  out[19] = 0;
}

// ---- Dialogs ----

int GneOpenFileDialog(const char* default_extension, const char* filter, fs::path* out,
                      const fs::path* initial_file, int* filter_index, const fs::path* initial_folder) {
  plat::FileDialogRequest request =
      DialogRequest(plat::FileDialogRequest::Kind::Open, default_extension, filter);
  request.must_exist = true;
  if (initial_file != nullptr) request.initial_file = *initial_file;
  // The initial folder is passed on only when there is no initial file that opens; otherwise the
  // file alone sets the starting place.
  if (initial_folder != nullptr && (initial_file == nullptr || initial_file->empty() ||
                                    !GneCanOpenFile(*initial_file))) {
    request.initial_folder = *initial_folder;
  }
  return RunDialog(request, out, filter_index);
}

int GneSaveFileDialog(fs::path* out, const char* default_extension, const char* filter, int* filter_index,
                      const fs::path* initial_file) {
  plat::FileDialogRequest request =
      DialogRequest(plat::FileDialogRequest::Kind::Save, default_extension, filter);
  request.confirm_overwrite = true;
  // Both input and output: the caller's filter row is preselected, and RunDialog stores the chosen
  // row back.
  if (filter_index != nullptr) request.filter_index = *filter_index;
  if (initial_file != nullptr) request.initial_file = *initial_file;
  return RunDialog(request, out, filter_index);
}

int GneOpenAndReadFile(fs::path* out, const char* default_extension, const char* filter, void* buffer,
                       size_t capacity, int* count) {
  if (count != nullptr) *count = 0;
  fs::path chosen;
  if (!GneOpenFileDialog(default_extension, filter, &chosen)) return 0;
  // Stored before the reading, so the caller has the path even when 0 is returned because the file
  // was too large or failed to open.
  if (out != nullptr) *out = chosen;
  const uint32_t size = GneGetFileSize(chosen);
  if (size > capacity) {
    GneReportError(kGneDataTooLarge, ShownPath(chosen).c_str());
    return 0;
  }
  // The measured size, already checked against the capacity, is the read limit. If the file has
  // grown since, or its size was cut to 32 bits, GneReadWholeFile finds more data and refuses it.
  return GneReadWholeFile(chosen, buffer, count, size, GneFileUse::kUserChosen);
}

int GneSaveFileAs(fs::path* out, const char* default_extension, const char* filter, const void* data,
                  size_t n) {
  const plat::FileDialogRequest request =
      DialogRequest(plat::FileDialogRequest::Kind::SaveNewStyle, default_extension, filter);
  const plat::FileDialogResult result = plat::CurrentFileDialogs().RunFileDialog(request);
  if (!result.chosen) return 0;
  // Set before the write, so a result of 0 with a new path means that the write failed, not that
  // the user cancelled.
  if (out != nullptr) *out = result.path;
  return GneWriteFile(result.path, data, n, GneFileUse::kUserChosen);
}

int GneChooseFolder(const fs::path* initial_folder, fs::path* out, const std::string& title) {
  plat::FolderDialogRequest request;
  if (initial_folder != nullptr) request.initial_folder = *initial_folder;
  request.title = title;
  const plat::FolderDialogResult result = plat::CurrentFileDialogs().RunFolderDialog(request);
  // Cancel is 2 here, not 0 as in the file dialogs, so the result must be compared with 1.
  if (!result.chosen) return 2;
  if (out != nullptr) *out = result.path;
  return 1;
}

int GneDialogErrorMsg(uint32_t code) {
  return GneErrorBox(FormatBoxText("GNWN%08X %s", code, CommonDialogErrorText(code, false)));
}

// ---- Folders ----

void GneGetModuleFolder(fs::path* out) { *out = plat::ProgramFolder(); }

std::string GneModuleFolderOf(const std::string& program_file) {
  // GneGetFolder is given no buffer size, so the buffer is made from the input's own length with
  // 260 bytes to spare.
  std::vector<char> folder(program_file.size() + 260, 0);
  GneGetFolder(folder.data(), program_file.c_str());
  std::string text(folder.data());
  // Only a folder named exactly "Release" counts ("Releases" or "Release-1" do not).
  for (size_t at = 0; at + 8 <= text.size(); ++at) {
    const bool separator = text[at] == '\\' || text[at] == '/';
    const bool ends = at + 8 == text.size() || text[at + 8] == '\\' || text[at + 8] == '/';
    if (separator && ends && text.compare(at + 1, 7, "Release") == 0) {
      // Cuts at the separator before the first match and drops everything behind it:
      // "/a/Release/bin" matches at index 2 and becomes "/a".
      text.resize(at);
      break;
    }
  }
  return text;
}

// Appends a name of several levels one part at a time, so "A\B/C" becomes base/A/B/C. Empty parts
// are skipped, so a leading separator cannot turn the name into an absolute path that replaces the
// base.
static fs::path JoinName(fs::path base, const std::string& name) {
  std::string part;
  // The added separator flushes the last part, which would otherwise be lost.
  for (char c : name + "\\") {
    if (c == '\\' || c == '/') {
      if (!part.empty()) base /= part;
      part.clear();
    } else {
      part += c;
    }
  }
  return base;
}

int GneCreateFolders(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // create_directories returns false for a folder that already exists, so success is judged by
  // whether the folder is there afterwards.
  return fs::is_directory(path, ec) ? 1 : 0;
}

void GneGetAppDataFolder(fs::path* out, const std::string& name) {
  *out = JoinName(plat::UserDataFolder(), name);
  // The result of the creation is not passed on; the path is set even if the folder could not be
  // made.
  if (!GneFileExists(*out)) GneCreateFolders(*out);
}

void GneGetCommonDocumentsFolder(fs::path* out, const std::string& name) {
  *out = JoinName(plat::UserDataFolder() / "Documents", name);
  if (!GneFileExists(*out)) GneCreateFolders(*out);
}

void GneGetSpecialFolder(fs::path* out, int folder_id) {
  if (folder_id == 26) {
    *out = plat::UserDataFolder();
  } else if (folder_id == 46) {
    *out = plat::UserDataFolder() / "Documents";
  } else {
    // Any other id gives an empty path and creates nothing.
    out->clear();
    return;
  }
  GneCreateFolders(*out);
}
