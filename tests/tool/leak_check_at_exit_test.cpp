// Under AddressSanitizer the leak check at exit looks at every thread's thread-local blocks. A
// loaded module's block (the media writers module has one) lands wherever malloc puts it; where it
// lands 16 bytes past a page boundary, the check must still run to its end and pass.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/leak_checked.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

namespace {

using orvcap_test::ToolProcess;

constexpr std::chrono::seconds kEndTimeout{60};

TEST(LeakCheckAtExit, RunsToItsEndWithAModulesThreadBlockAtThePageEdge) {
#ifndef ORVCAP_LEAK_CHECKED
  GTEST_SKIP() << "only the sanitizers' leak check looks at thread-local blocks";
#endif
  orvcap_test::TempDir dir;
  ToolProcess program(dir.Path().string());
  ASSERT_TRUE(program.Start(ORVCAP_THREAD_BLOCK_AT_PAGE_EDGE, {ORVCAP_THREAD_BLOCK_MODULE}, {}));
  int status = program.Wait(kEndTimeout);
  EXPECT_EQ(program.Output(), "16\n") << "the block's copy is not where the check is to meet it";
  EXPECT_EQ(program.Errors().find("LeakSanitizer"), std::string::npos) << program.Errors();
  EXPECT_EQ(status, 0) << program.Errors();
}

}  // namespace
