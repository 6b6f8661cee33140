// One run of the real program for one test: started in a folder of its
// own, watched for boxes while the test runs, and ended as a person ends
// it. A test holds one Session; its end is the test's teardown.
#pragma once

#include "tests/helpers/harness.h"

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qv {

struct SessionOptions {
    std::wstring args = L"/noupdate";
    std::wstring exe = L"Quorvane.exe";
    std::wstring dir;        // "" : a fresh folder; else the exe is copied there (or reused)
    bool waitReady = true;   // false: a copy meant to be refused, which never gets ready
    DWORD readyMs = 10000;   // how long the start may take
    // Set: each box is offered to it as it appears (as a BoxWatcher does);
    // one it answers (a button id) is pressed and counts as expected, one
    // it leaves (0) still fails the test unless the test expects it.
    BoxAnswer answer;
};

// Thrown, after the failure is recorded, when the program does not start
// or get ready: the test stops there, as after an ASSERT.
struct SessionNotStarted : std::exception {
    const char* what() const noexcept override { return "the program did not start"; }
};

// Starts the program and waits until its window and both hooks are there;
// when that fails the test fails, saying what it saw, and stops.
//
// On End (or destruction) it releases every key and mouse button still
// down, then ends the program through the tray menu's Exit and checks
// that it ended with code 0 and that its log ends with "Stop log.".
// When the test ended the program itself (WaitExit then says so), the
// test checks that end and End checks nothing more.
//
// Every box and dialog of the program is recorded while the session
// runs. One the test did not expect (WaitBox, Expect, or answered by the
// options' answer) fails the test and is named in the failure; it is
// never answered away quietly.
class Session {
public:
    explicit Session(const std::wstring& args = L"/noupdate");
    explicit Session(const SessionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Program& program() const { return *p; }
    Program& program() { return *p; }
    DWORD pid() const { return p->pid; }
    const std::wstring& dir() const { return p->dir; }
    HWND MainWindow() const;  // this process's hidden window, or null
    bool Running() const;

    Log ReadLog() const;  // the log as it is now
    ::testing::AssertionResult WaitForLine(const LineMatch& m, int count = 1, DWORD timeoutMs = 5000) const;

    // The tray menu's "Use workarea" set to on or off, by its command, and
    // the program's line that it changed awaited; nothing is sent when it
    // already is (it starts on). Fails when the line does not come.
    ::testing::AssertionResult SetUseWorkarea(bool on);

    // Waits for a box with that caption ("" : any) and takes it as expected.
    ::testing::AssertionResult WaitBox(const std::wstring& caption, BoxInfo* out, DWORD timeoutMs = 5000);
    // A box or dialog the test found itself and expects.
    void Expect(HWND box);
    // Every box recorded so far, in order of appearance.
    std::vector<BoxInfo> SeenBoxes() const;

    // The test ends the program itself: its exit code (STILL_ACTIVE when
    // not within ms). End then leaves the end to the test.
    DWORD WaitExit(DWORD timeoutMs = 10000);

    // The log's last lines and the open boxes, for failure messages.
    std::string State(size_t lastLines = 20) const;

    // The teardown, at once (the destructor does it otherwise).
    void End();

private:
    void Start(const SessionOptions& options);
    int Record(const BoxInfo& box);  // the watcher's answer: recorded, and answered when the options say so
    bool Expected(HWND box) const;
    bool Recorded(HWND box) const;
    std::unique_ptr<Program> p;
    BoxAnswer answer;
    mutable std::mutex mu;           // guards seen and expected, written by the watcher's thread too
    std::vector<BoxInfo> seen;
    std::vector<HWND> expected;
    std::unique_ptr<BoxWatcher> watcher;  // last: it stops before what it writes goes
    bool ended = false;
    bool endedByTest = false;
};

}  // namespace qv
