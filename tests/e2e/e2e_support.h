// Helpers of the end-to-end tests: install a data source where Wine's manager loads it, run
// twscan.exe as a process of its own and read its output lines.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace hve2e {

// The folder of the test executable, where the build puts twscan.exe and HVSCANDS.ds too.
std::string BinDir();
// Copies `dll` (a path) to C:\windows\twain_32\HVSCANDS\HVSCANDS.ds and as twain_32\sane.ds
// (the file Wine's manager loads). true when both copies are in place.
bool InstallSource(const std::string& dll);
// The prefix's temporary folder (what the source uses for its INI), ending in a backslash.
std::string TempDir();

struct Run {
  int exitCode = -1;  // -1: did not end in time and was killed
  std::vector<std::string> lines;
  // The first line whose first word is `word` (and that contains `has`, when given); empty if none.
  std::string Find(const std::string& word, const std::string& has = "") const;
  std::string Text() const;
};
// Runs twscan.exe with the given command-line tail; kills it after timeoutMs.
Run RunTwscan(const std::string& args, int timeoutMs = 60000);
// The same for the program at the path exe (another build's twscan.exe, say).
Run RunProgram(const std::string& exe, const std::string& args, int timeoutMs = 60000);

// The key=value fields of one output line ("a=1 b=\"x y\"" gives a -> 1, b -> x y).
std::map<std::string, std::string> Fields(const std::string& line);

bool ReadWholeFile(const std::string& path, std::string* bytes);

}  // namespace hve2e
