// The general library's registry functions on a freedesktop system.
//
// The file-type registration becomes a shared-mime-info package and a desktop entry in the
// user's data home (platform/core/association.h). The other values that were kept in the
// registry live in a small key-value file, "registry.txt" in the user data folder: one line
// per value, "key<TAB>name<TAB>data" (CP932 text, data without line breaks).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Registers the extension with its type name, description and open command. `command` is a
// command line in the form "\"program\" \"%1\"" (native path text); "%1" stands for the file.
// The machine-wide flag is accepted for compatibility; the registration is always the user's.
// Returns 1; a failure goes to the standard error stream, and the start goes on. The MIDI mapper
// functions show their boxes when the key-value file cannot be written.
int GneRegisterFileType(const char* extension, const char* typeName, const char* description,
                        const std::string& command, int machineWide);

// Splits a command line at blanks outside double quotes, dropping the quotes.
std::vector<std::string> GneSplitCommandLine(const std::string& command);

// Values of the key-value file. Get returns false when the value is not there.
bool GneRegistryGet(const std::string& key, const std::string& name, std::string& data);
bool GneRegistrySet(const std::string& key, const std::string& name, const std::string& data);

// The MIDI mapper's device name (no caller in the program uses them).
int GneGetMidiMapperDeviceName(std::string& name);
void GneMakeMidiMapperDeviceName(const std::string& name);
int GneSetMidiMapperDeviceName(const std::string& name);

// Result codes of the screen-saver functions, as the system's registry gives them: 0 when done.
constexpr int kRegistryOk = 0;
constexpr int kRegistryNotFound = 2;      // the value is not there
constexpr int kRegistryAccessDenied = 5;  // the store cannot be written
constexpr int kRegistryBadValue = 87;     // a path of kRegistryPathSize bytes or more
constexpr int kRegistryMoreData = 234;    // the stored path does not fit kRegistryPathSize bytes

// Room of a path value, its terminator included.
constexpr size_t kRegistryPathSize = 260;

// The current user's screen saver: the value "SCRNSAVE.EXE" of the key "Control Panel\Desktop"
// (no caller in the program uses them). Get leaves `path` empty unless it answers kRegistryOk;
// Set refuses a path that does not fit, rather than cut it.
int GneGetScreenSaver(std::string& path);
int GneSetScreenSaver(const std::string& path);

// Room of a serial port's name, its terminator included.
constexpr size_t kSerialPortNameSize = 256;

// The system's serial ports by their device paths ("/dev/ttyS0", "/dev/ttyUSB0" ...), in a
// stable order (by name, numbers by value), into `names` (emptied first); answers how many. A
// port is an entry of the tty class folder of sysfs (`tty_class`) with a device behind it (its
// "device" link resolves); a serial-core port whose UART type reads 0 has none and is left out.
int GneListSerialPorts(std::vector<std::string>& names,
                       const std::filesystem::path& tty_class = "/sys/class/tty");
