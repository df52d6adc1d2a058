// Preloaded into the program by the tests that end it at a chosen write, as a kill -9 or a power
// loss does: every rename that puts a file in place in the folder CANTREL_KILL_FOLDER is counted
// and written to the log CANTREL_RENAME_LOG ("<count> <path>" a line), and just before the rename
// numbered CANTREL_KILL_AT_RENAME the process ends with SIGKILL.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  static int count = 0;
  const char* folder = std::getenv("CANTREL_KILL_FOLDER");
  if (folder && to && std::strncmp(to, folder, std::strlen(folder)) == 0) {
    ++count;
    if (const char* log = std::getenv("CANTREL_RENAME_LOG")) {
      if (std::FILE* out = std::fopen(log, "a")) {
        std::fprintf(out, "%d %s\n", count, to);
        std::fclose(out);
      }
    }
    const char* at = std::getenv("CANTREL_KILL_AT_RENAME");
    if (at && std::atoi(at) == count) ::kill(::getpid(), SIGKILL);
  }
  return real(from, to);
}
