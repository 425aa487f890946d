// The scanner-sim command line: every option into the server, device and render settings.
#pragma once
#include <cstdint>
#include <span>

#include "sim_geometry.h"
#include "sim_server.h"

namespace hv::sim {

// --render: write the image a job delivers instead of serving.
struct RenderRequest {
  const char* outPath = nullptr;
  ScanRequest request;      // resolution, mode, brightness and area of the job
  uint32_t stamp = 0;       // sheet * 2 (+1 for a back side)
};

struct Options {
  ServerConfig server;
  DeviceConfig device;
  const char* pagePath = nullptr;
  bool help = false;
  RenderRequest render;
  // Lifecycle, for test harnesses that cannot wait on the process: a file holding the pid
  // while it serves (removed at exit), and a time after which it stops by itself.
  const char* readyFile = nullptr;
  uint32_t lifetimeSeconds = 0;  // 0 = no limit
};

// 1 on success; 0 with a reason in err.
int ParseOptions(int argc, const char* const* argv, Options* out, std::span<char> err);
const char* HelpText();

}  // namespace hv::sim
