// Runs the tool the way the tool's tests do, in the test's process or in one of its own: the
// test's registry and driver before the arguments, what it prints kept.
#pragma once

#include <chrono>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/tool_process.h"
#include "tool.h"

namespace orvcap_test {

// The driver module the build made.
inline const std::string kBuiltDriver = std::string(ORVCAP_BIN_DIR) + "/orvcap.drv";

// Runs `orvcap GLOBAL... ARGS...` and keeps its standard output and error in `out` and `err`; its
// exit status.
inline int RunToolWith(const std::vector<std::string>& global, std::vector<std::string> args, std::string& out,
                       std::string& err) {
  args.insert(args.begin(), global.begin(), global.end());
  std::ostringstream printed, errors;
  int status = tool::RunTool(args, printed, errors);
  out = std::move(printed).str();
  err = std::move(errors).str();
  return status;
}

// The same in a process of its own, started in `folder` with `options` and ended if it takes
// longer than `timeout`: its exit status, or ToolProcess's kSignalled or kTimedOut.
inline int RunToolProcessWith(const std::string& folder, const std::vector<std::string>& global,
                              std::vector<std::string> args, const ToolProcess::Options& options,
                              std::chrono::milliseconds timeout, std::string& out, std::string& err) {
  args.insert(args.begin(), global.begin(), global.end());
  ToolProcess tool(folder);
  EXPECT_TRUE(tool.Start(ORVCAP_BIN_DIR "/orvcap", args, options));
  int status = tool.Wait(timeout);
  out = tool.Output();
  err = tool.Errors();
  return status;
}

// The options that put the tool on the registry store `registry` and the driver `driver`.
inline std::vector<std::string> RegistryAndDriver(const std::string& registry,
                                                  const std::string& driver = kBuiltDriver) {
  return {"--registry", registry, "--driver", driver};
}

}  // namespace orvcap_test
