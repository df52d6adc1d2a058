// The standard headers the toolkit-free libraries use most, compiled once for all of them in the
// test builds (CANTREL_PCH in the top CMakeLists.txt). Every source still names what it uses:
// builds without this header (Release) compile each source on its own includes.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
