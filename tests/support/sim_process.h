// Starts a scanner-sim of the test's own on a loopback address of its own, from a Windows test
// under Wine (Wine runs the native program directly), and ends it again.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hvtest {

// Bounds for "it ended by itself, it did not wait": far above what a loaded machine takes (a
// first run, two runs at once, two cores) and far below the wait they rule out.
// A socket time-out for tests that show a failure is noticed at once, and the most such a test
// may take (seen: 21 s on two busy cores, against 2 s alone): a source that waited for the
// time-out would not even end within the test's own limit of 120 s.
inline constexpr uint32_t kPatientSocketTimeoutMs = 300000;
inline constexpr uint32_t kWellBeforeTheTimeoutMs = 90000;
// With a socket time-out of at most 400 ms, an operation that waits for it (a few times over)
// ends well inside this; one that ignores it, or hangs, does not.
inline constexpr uint32_t kEndsByItselfMs = 30000;

// The Unix path of a Windows path, through Wine's own conversion; empty when there is none.
std::string UnixPathOf(const std::string& windowsPath);

struct SimProcess {
  std::string address;  // dotted loopback address it listens on, port 4567
  uint32_t addressValue = 0;  // the same, packed as the settings' AutoIP (first octet high)
  std::string logPath;        // Windows path of its --log file
  bool ready = false;
  int pid = 0;                // its Unix process id while it runs
  std::string dir;            // Windows path of its private folder (log, ready file), ends in '\'
  std::string unixDir;        // the same folder as a Unix path, ends in '/'
  // Extra scanner-sim options, e.g. {"--sheets", "2"}. Besides the simulator's own options:
  // "--discovery" keeps its discovery responder on (the harness passes --no-discovery
  // otherwise); "--listen ADDR" fixes the address instead of a random 127/8 one (no retry);
  // "--lifetime S" replaces the default safety-net lifetime of 120 s.
  explicit SimProcess(const std::vector<std::string>& options = {});
  ~SimProcess();  // ends the simulator
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  // The "NAME HEX" lines of its log so far (notes starting with "# " left out).
  std::vector<std::string> LogLines() const;
  // The same, once there are at least `count` of them (or after timeoutMs): the simulator logs
  // what it receives asynchronously, so a block with no reply may not be logged yet.
  std::vector<std::string> WaitLogLines(size_t count, int timeoutMs = 5000) const;
  // The whole log, notes included.
  std::string LogText() const;
  // Whether the log holds the text, waiting for it up to timeoutMs. A note that a connection
  // ended ("disconnect #1: ") is a barrier: everything sent on it has been logged before it.
  bool WaitForText(const std::string& text, int timeoutMs = 15000) const;
  // Waits until every connection it accepted has ended (the client closed its side): then all
  // that was sent to it is in the log. false after timeoutMs.
  bool WaitIdle(int timeoutMs = 15000) const;
  // Sends a Unix signal to it (e.g. "USR1" presses the Start key). For USR1 it returns once
  // the simulator has logged the press (or after 5 s), so the next command sees it.
  void Signal(const char* name) const;
  // Connects to it as another client and closes again: the third byte of the greeting it got,
  // 0 when the simulator served it (no other connection holds the device), 1 when it was
  // refused as busy, -1 when no greeting came within 5 s.
  int GreetingOfAnotherClient() const;
  // Ends it now and waits until it has gone (the destructor does this too); safe to repeat.
  void Stop();
};

// Points the in-process settings at the simulator over the network.
void UseSimulator(const SimProcess& sim);

// Runs a Unix command line (a native program with its arguments) under Wine, without waiting;
// nothing else: Windows programs are not started this way.
bool RunUnixCommand(const std::string& commandLine);

}  // namespace hvtest
