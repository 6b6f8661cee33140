// The real Quorvane.exe, running for one test in a Session, and the
// primary monitor's rectangles to centre in: the base of the suites that
// drive the program with chords on target windows.
#pragma once

#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv {

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.reset(new Session(L"/noupdate"));
        hMain = session->MainWindow();
        const MONITORINFO mi = PrimaryMonitor();
        monitor = mi.rcMonitor;
        work = mi.rcWork;
    }
    void TearDown() override { session.reset(); }
    const Program& program() const { return session->program(); }

    std::unique_ptr<Session> session;
    HWND hMain = nullptr;
    RECT monitor = {}, work = {};
};

}  // namespace qv
