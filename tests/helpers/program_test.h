// The fixture of every suite that runs the real program around its
// tests: one Session per test, started with the suite's options, the
// primary monitor's rectangles to centre in, and the target windows and
// the editing dialog a test makes, all ended in the right order (the
// program first, while the windows it knows still stand).
#pragma once

#include "tests/helpers/edit_dialog.h"
#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv {

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() = default;
    explicit ProgramTest(const SessionOptions& options) : options(options) {}

    void SetUp() override
    {
        if (startInSetUp)
            StartProgram();
    }
    void TearDown() override
    {
        dialog.reset();
        session.reset();
        target.reset();
    }

    // Starts the session with `options` (SetUp does it unless a suite
    // starts it itself, after something the program must inherit); the
    // test stops there when the program does not get ready.
    void StartProgram()
    {
        session.reset(new Session(options));
        hMain = session->MainWindow();
        const MONITORINFO mi = PrimaryMonitor();
        monitor = mi.rcMonitor;
        work = mi.rcWork;
    }

    // The test's target window, kept until the test's end; a fatal
    // failure when it cannot be made (ASSERT_NO_FATAL_FAILURE stops there).
    void MakeTarget(const TargetShape& shape = TargetShape())
    {
        target.reset(new TargetWindow(shape));
        ASSERT_NE(target->hwnd(), nullptr) << "the target window could not be created";
    }

    // The editing dialog opened with the chord on the target (see EditDialog::Open).
    ::testing::AssertionResult OpenDialog()
    {
        dialog.reset(new EditDialog(*session));
        return dialog->Open(*target);
    }

    const Program& program() const { return session->program(); }

    SessionOptions options;      // the program's arguments: "/noupdate" unless the suite says otherwise
    bool startInSetUp = true;
    std::unique_ptr<Session> session;
    HWND hMain = nullptr;
    RECT monitor = {}, work = {};
    std::unique_ptr<TargetWindow> target;
    std::unique_ptr<EditDialog> dialog;
};

}  // namespace qv
