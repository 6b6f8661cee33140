// The real Quorvane.exe, running, for the tests of centring and of which
// windows may be moved; the primary monitor's rectangles to centre in.
#pragma once

#include "tests/helpers/harness.h"

#include <gtest/gtest.h>

#include <memory>

class Centring : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = qv::StartProgram(L"/noupdate");
        ASSERT_TRUE(qv::WaitReady(*program));
        hMain = qv::MainWindow();
        MONITORINFO mi = {};
        mi.cbSize = sizeof(mi);
        GetMonitorInfoW(MonitorFromPoint(POINT{1, 1}, MONITOR_DEFAULTTOPRIMARY), &mi);
        monitor = mi.rcMonitor;
        work = mi.rcWork;
    }
    void TearDown() override
    {
        qv::CloseAllBoxes(program->pid);
        qv::KeyUp(VK_LWIN);
        qv::KeyUp(VK_LCONTROL);
        EXPECT_EQ(qv::CloseProgram(*program), 0u);
    }
    std::unique_ptr<qv::Program> program;
    HWND hMain = nullptr;
    RECT monitor = {}, work = {};
};
