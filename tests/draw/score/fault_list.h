// A list of the faults a test finds and no change has mended yet, kept beside the test: a fault
// a line ("#" starts a comment). The test fails on a fault not on the list and on a listed fault
// that is gone.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace score_test {

// Checks the faults found against the lines of `list` that start with `prefix` (those of the
// case or part that found them; every line when it is empty).
inline void ExpectFaultsAsListed(const std::set<std::string>& found,
                                 const std::filesystem::path& list, const std::string& prefix) {
  std::ifstream in(list);
  ASSERT_TRUE(in.good()) << "the list of faults " << list;
  std::set<std::string> listed;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#' && line.compare(0, prefix.size(), prefix) == 0) {
      listed.insert(line);
    }
  }
  for (const std::string& f : found) {
    EXPECT_EQ(listed.count(f), 1u) << "a fault not on the list " << list.filename() << ": " << f;
  }
  for (const std::string& f : listed) {
    EXPECT_EQ(found.count(f), 1u) << "a listed fault that is gone: " << f;
  }
}

}  // namespace score_test
