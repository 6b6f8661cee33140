// A gtest exe that ends as the test runs under Wine may end: cleanly, or
// with a non-zero exit after its result was written, with the Linux
// loader's exit-time fault or some other trouble as the last output. The
// judge's tests (judge_test.sh) run it through test-exe.sh.
//
//   QV_PROBE_EXIT  unset: gtest's own exit code
//                  "fault": the loader's fault line, then exit code 134 (its abort)
//                  "fault-then-more": the fault line, another line, then 134
//                  "other": another error line, then exit code 3
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kFault[] =
    "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion `ns != LM_ID_BASE || i == nloaded' failed!";

TEST(ExitJudgeProbe, Passes)
{
    EXPECT_NE(GetCurrentProcessId(), 0u);
}

TEST(ExitJudgeProbe, Fails)
{
    ADD_FAILURE() << "this case fails on purpose";
}

// The process goes with exit code 0 before gtest writes its result, as
// when its wine server goes away under it.
TEST(ExitJudgeProbe, EndsMidTest)
{
    std::fflush(stdout);
    ExitProcess(0);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    const char* mode = std::getenv("QV_PROBE_EXIT");
    const std::string how = mode ? mode : "";
    std::fflush(stdout);
    if (how == "fault" || how == "fault-then-more") {
        std::fprintf(stderr, "%s\n", kFault);
        if (how == "fault-then-more")
            std::fprintf(stderr, "wine: Unhandled page fault on read access\n");
        std::fflush(stderr);
        ExitProcess(134);
    }
    if (how == "other") {
        std::fprintf(stderr, "err:module:import_dll Library something.dll not found\n");
        std::fflush(stderr);
        ExitProcess(3);
    }
    return rc;
}
