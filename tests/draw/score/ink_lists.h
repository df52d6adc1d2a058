// The faults the ink reader still finds in a drawing, kept as lists beside the tests
// (tests/data/ink_reading/<list>.txt, one fault a line): a test fails on a fault not on its list
// and on a listed fault that is gone, so that the list always says what is left. Run a test with
// CANTREL_WRITE_INK_LISTS=1 to write what it finds into its list (then read the difference
// before committing it).
#pragma once

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ink_lists {

inline std::filesystem::path ListPath(const std::string& list) {
  return cantrel_test::DataPath("ink_reading/" + list + ".txt");
}

// The lines of a list that `mine` takes (all of them when empty).
inline std::vector<std::string> Listed(const std::string& list,
                                       const std::function<bool(const std::string&)>& mine = {}) {
  std::vector<std::string> lines;
  std::ifstream in(ListPath(list));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && (!mine || mine(line))) lines.push_back(line);
  }
  return lines;
}

// Compares the faults found with those listed (those of the list that `mine` takes: a test
// reading part of what a list covers), as many times each. With CANTREL_WRITE_INK_LISTS set,
// writes the faults found in place of the listed ones instead.
inline void ExpectAsListed(const std::vector<std::string>& found, const std::string& list,
                           const std::function<bool(const std::string&)>& mine = {}) {
  if (std::getenv("CANTREL_WRITE_INK_LISTS")) {
    std::vector<std::string> kept;
    std::ifstream in(ListPath(list));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && mine && !mine(line)) kept.push_back(line);
    }
    in.close();
    kept.insert(kept.end(), found.begin(), found.end());
    std::stable_sort(kept.begin(), kept.end());
    std::ofstream out(ListPath(list));
    for (const std::string& line : kept) out << line << '\n';
    return;
  }
  std::map<std::string, int> count;
  for (const std::string& f : found) ++count[f];
  for (const std::string& l : Listed(list, mine)) --count[l];
  int added = 0, gone = 0;
  for (const auto& [line, n] : count) {
    if (n > 0) {
      ++added;
      ADD_FAILURE() << "a fault not on the list " << list << ": " << line;
    } else if (n < 0) {
      ++gone;
      ADD_FAILURE() << "a listed fault is gone from " << list << ": " << line;
    }
  }
  EXPECT_EQ(added + gone, 0) << "faults not listed: " << added << ", listed and gone: " << gone;
}

}  // namespace ink_lists
