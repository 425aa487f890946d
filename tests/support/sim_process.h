// Starts a scanner-sim of the test's own on a loopback address of its own, from a Windows test
// under Wine (Wine runs the native program directly), and ends it again.
#pragma once
#include <string>
#include <vector>

namespace hvtest {

struct SimProcess {
  std::string address;  // dotted loopback address it listens on, port 4567
  uint32_t addressValue = 0;  // the same, packed as the settings' AutoIP (first octet high)
  std::string logPath;        // Windows path of its --log file
  bool ready = false;
  // Extra scanner-sim options, e.g. {"--sheets", "2"}.
  explicit SimProcess(const std::vector<std::string>& options = {});
  ~SimProcess();  // ends the simulator
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  // The "NAME HEX" lines of its log so far (notes starting with "# " left out).
  std::vector<std::string> LogLines() const;
  // Sends a Unix signal to it (e.g. "USR1" presses the Start key).
  void Signal(const char* name) const;
};

// Points the in-process settings at the simulator over the network.
void UseSimulator(const SimProcess& sim);

}  // namespace hvtest
