#include "util/registry.h"

#include "platform/core/association.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "util/gne.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

constexpr const char* kMultimediaKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Multimedia";
constexpr const char* kMidiMapKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Multimedia\\MIDIMap";
constexpr const char* kDesktopKey = "Control Panel\\Desktop";
constexpr const char* kScreenSaverValue = "SCRNSAVE.EXE";

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::filesystem::path RegistryFile() { return plat::UserDataFolder() / "registry.txt"; }

struct Entry {
  std::string key, name, data;
};

// The store holds a few short lines; a larger file is none of ours and is not read.
constexpr uint64_t kLargestRegistryFile = 1 << 20;

// The stored entries. *readable (when given) is false when the store is there but cannot be read
// (a missing store holds no entries): it must not then be written over.
std::vector<Entry> ReadEntries(bool* readable = nullptr) {
  std::vector<Entry> entries;
  std::string text;
  std::error_code error;
  const bool read = plat::ReadWholeFile(RegistryFile(), text, &error, kLargestRegistryFile);
  if (readable) *readable = read || error == std::errc::no_such_file_or_directory;
  if (!read) return entries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t a = line.find('\t');
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    entries.push_back(Entry{line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return entries;
}

std::string Clean(const std::string& s) {
  std::string out;
  for (char c : s) out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

// A tty name split into its text and its trailing number (-1 when it has none), so that ttyS2
// comes before ttyS10.
struct TtyOrder {
  std::string text;
  long long number;
  const std::string* name;
  explicit TtyOrder(const std::string& n) : number(-1), name(&n) {
    size_t digits = n.size();
    while (digits > 0 && n[digits - 1] >= '0' && n[digits - 1] <= '9') --digits;
    text = n.substr(0, digits);
    // More digits than a number holds are ordered as text.
    if (digits < n.size() && n.size() - digits <= 18) number = std::stoll(n.substr(digits));
  }
  bool operator<(const TtyOrder& o) const {
    if (text != o.text) return text < o.text;
    if (number != o.number) return number < o.number;
    return *name < *o.name;
  }
};

// Whether a tty of the class folder has a device behind it: its "device" link resolves, and a
// serial-core port (one with a "type" attribute) has a UART of a known type (0: none answered).
bool HasDevice(const std::filesystem::path& tty) {
  std::error_code ec;
  if (!std::filesystem::exists(tty / "device", ec)) return false;
  std::ifstream type(tty / "type");
  int uart = -1;
  if (type >> uart) return uart != 0;
  return true;
}

}  // namespace

std::vector<std::string> GneSplitCommandLine(const std::string& command) {
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false, any = false;
  for (char c : command) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) parts.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) parts.push_back(current);
  return parts;
}

int GneRegisterFileType(const char* extension, const char* typeName, const char* description,
                        const std::string& command, int machineWide) {
  (void)machineWide;
  const std::vector<std::string> parts = GneSplitCommandLine(command);
  if (parts.empty()) return 1;
  plat::FileTypeAssociation a;
  a.extension = extension ? extension : "";
  a.typeName = typeName ? typeName : "";
  a.description = description ? description : "";
  a.program = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] != "%1") a.arguments.push_back(parts[i]);
  }
  const std::filesystem::path icon = plat::ProgramFolder() / "cantrel.png";
  std::error_code ec;
  if (std::filesystem::exists(icon, ec)) a.icon = std::filesystem::absolute(icon, ec);
  // The start goes on without the association, but the failure is not hidden.
  if (!plat::RegisterFileAssociation(a)) {
    std::fprintf(stderr, "cantrel: the file type %s could not be registered in %s\n", a.typeName.c_str(),
                 plat::AssociationDataHome().c_str());
  }
  return 1;
}

bool GneRegistryGet(const std::string& key, const std::string& name, std::string& data) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // Keys and names are kept as they are stored: tabs and line breaks as blanks.
  const std::string k = Clean(key), n = Clean(name);
  for (const Entry& e : ReadEntries()) {
    if (e.key == k && e.name == n) {
      data = e.data;
      return true;
    }
  }
  return false;
}

bool GneRegistrySet(const std::string& key, const std::string& name, const std::string& data) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  bool readable = true;
  std::vector<Entry> entries = ReadEntries(&readable);
  if (!readable) return false;
  const std::string k = Clean(key), n = Clean(name);
  bool found = false;
  for (Entry& e : entries) {
    if (e.key == k && e.name == n) {
      e.data = Clean(data);
      found = true;
    }
  }
  if (!found) entries.push_back(Entry{k, n, Clean(data)});
  std::string text;
  for (const Entry& e : entries) text += e.key + "\t" + e.name + "\t" + e.data + "\n";
  return plat::WriteFileAtomic(RegistryFile(), text);
}

int GneGetMidiMapperDeviceName(std::string& name) {
  return GneRegistryGet(kMidiMapKey, "szPname", name) ? 1 : 0;
}

void GneMakeMidiMapperDeviceName(const std::string& name) {
  if (!GneRegistrySet(kMultimediaKey, "", "")) GneMessageBox("GneMakeMidiMapperDeviceName registry error");
  if (!GneRegistrySet(kMidiMapKey, "szPname", name)) GneMessageBox("registry error");
}

int GneSetMidiMapperDeviceName(const std::string& name) {
  std::string old;
  if (!GneRegistryGet(kMidiMapKey, "szPname", old)) return 0;
  if (!GneRegistrySet(kMidiMapKey, "szPname", name)) {
    GneMessageBox("GneSetMidiMapperDeviceName registry error");
    return 0;
  }
  return 1;
}

int GneGetScreenSaver(std::string& path) {
  path.clear();
  std::string value;
  if (!GneRegistryGet(kDesktopKey, kScreenSaverValue, value)) return kRegistryNotFound;
  if (value.size() >= kRegistryPathSize) return kRegistryMoreData;
  path = value;
  return kRegistryOk;
}

int GneSetScreenSaver(const std::string& path) {
  if (path.size() >= kRegistryPathSize) return kRegistryBadValue;
  return GneRegistrySet(kDesktopKey, kScreenSaverValue, path) ? kRegistryOk : kRegistryAccessDenied;
}

int GneListSerialPorts(std::vector<std::string>& names, const std::filesystem::path& tty_class) {
  names.clear();
  std::vector<std::string> ttys;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(tty_class, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // "/dev/" and the name must fit a slot with its terminator.
    if (name.empty() || name.size() + 5 >= kSerialPortNameSize) continue;
    if (HasDevice(it->path())) ttys.push_back(name);
  }
  std::vector<TtyOrder> order(ttys.begin(), ttys.end());
  std::sort(order.begin(), order.end());
  for (const TtyOrder& t : order) {
    // The class folder writes a device under a subfolder of /dev with '!' for the '/'.
    std::string device = *t.name;
    std::replace(device.begin(), device.end(), '!', '/');
    names.push_back("/dev/" + device);
  }
  return static_cast<int>(names.size());
}
