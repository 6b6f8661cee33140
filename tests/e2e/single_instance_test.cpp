// The single instance: copies of the real program started at the same
// instant (created suspended, then resumed together), or started while
// one already runs, from one folder and from several: exactly one runs
// and acts on a chord, every other one shows the "already running" box
// and ends with -10, and no copy rotates or writes the running copy's log.
#include "tests/helpers/harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

const char kOldLog[] = "\xEF\xBB\xBF" "2000-01-01 00:00:00.000 | the previous run's log\r\n";

struct RaceCase {
    int copies;
    bool oneFolder;
    bool afterTheFirst;  // the first copy runs, ready, before the others start
    int trials;          // a race is run several times; a later start once
};

void PrintTo(const RaceCase& c, std::ostream* os)
{
    *os << c.copies << " copies, " << (c.oneFolder ? "one folder" : "a folder each")
        << (c.afterTheFirst ? ", started beside a running one" : "");
}

// One copy, started suspended so that all can be let go at once.
struct Copy {
    std::unique_ptr<qv::Program> program{new qv::Program};
    HANDLE hThread = nullptr;
    std::unique_ptr<qv::BoxWatcher> boxes;
    ~Copy()
    {
        if (hThread)
            CloseHandle(hThread);
    }
};

// The exe and a previous run's log in dir (once per folder), then the copy created suspended.
bool StartSuspended(Copy& c, const std::wstring& dir)
{
    qv::Program& p = *c.program;
    p.dir = dir;
    p.exe = dir + L"\\Quorvane.exe";
    p.log = dir + L"\\Quorvane.log";
    if (!qv::FileExists(p.exe)) {
        if (!CopyFileW(qv::ProgramPath(L"Quorvane.exe").c_str(), p.exe.c_str(), FALSE))
            return false;
        qv::WriteBytes(p.log, kOldLog);
    }
    std::wstring cmd = L"\"" + p.exe + L"\" /noupdate";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(p.exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        dir.c_str(), &si, &pi))
        return false;
    p.hProcess = pi.hProcess;
    p.pid = pi.dwProcessId;
    c.hThread = pi.hThread;
    c.boxes.reset(new qv::BoxWatcher(p.pid, qv::AnswerOk));
    return true;
}

bool Running(const qv::Program& p)
{
    return WaitForSingleObject(p.hProcess, 0) == WAIT_TIMEOUT;
}

class SingleInstance : public ::testing::TestWithParam<RaceCase> {};

TEST_P(SingleInstance, ExactlyOneCopyRunsAndOnlyItTouchesItsLog)
{
    const RaceCase& rc = GetParam();
    for (int trial = 1; trial <= rc.trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::vector<std::unique_ptr<Copy>> copies;
        const std::wstring shared = qv::FreshDir(L"race");
        for (int i = 0; i < rc.copies; ++i) {
            copies.emplace_back(new Copy);
            ASSERT_TRUE(StartSuspended(*copies.back(), rc.oneFolder ? shared : qv::FreshDir(L"race")));
            if (i == 0 && rc.afterTheFirst) {
                ResumeThread(copies[0]->hThread);
                // Ready: its start-up done, tray icon included.
                ASSERT_TRUE(qv::WaitReady(*copies[0]->program));
            }
        }
        // The first copy's log as it stood before the others came.
        const std::string firstLog = rc.afterTheFirst ? qv::ReadBytes(copies[0]->program->log) : "";
        for (size_t i = rc.afterTheFirst ? 1 : 0; i < copies.size(); ++i)
            ResumeThread(copies[i]->hThread);

        // The refused copies end once their box is answered; give the one
        // left time to be ready and a late refusal time to come.
        auto runningCount = [&] {
            int n = 0;
            for (auto& c : copies)
                n += Running(*c->program) ? 1 : 0;
            return n;
        };
        qv::WaitUntil([&] { return runningCount() <= 1; }, 15000);
        qv::Settle(1000);
        const int running = runningCount();
        std::printf("[ figures  ] %d copies, %s, trial %d: %d left running\n", rc.copies,
                    rc.oneFolder ? "one folder" : "a folder each", trial, running);
        if (running != 1) {
            ADD_FAILURE() << running << " copies running";
            continue;  // the next trial still counts; the copies are ended with their records
        }

        Copy* winner = nullptr;
        for (auto& c : copies) {
            if (Running(*c->program)) {
                winner = c.get();
                continue;
            }
            EXPECT_EQ(static_cast<int>(qv::WaitExit(*c->program, 0)), -10);
            const std::vector<qv::BoxInfo> seen = c->boxes->Seen();
            ASSERT_EQ(seen.size(), 1u) << "pid " << c->program->pid;
            EXPECT_EQ(seen[0].text, qv::UserText("err_running"));
            EXPECT_EQ(seen[0].caption, qv::UserText("app_name"));
            EXPECT_EQ(seen[0].owner, nullptr);
            if (!rc.oneFolder) {
                // Its own folder: its own log, rotated as at every start,
                // with nothing written past the start lines.
                EXPECT_EQ(qv::ReadBytes(c->program->dir + L"\\Quorvane.bak"), kOldLog);
                const qv::Log log = qv::ReadLog(*c->program);
                ASSERT_EQ(log.lines.size(), 3u) << qv::LastLines(log);
                EXPECT_TRUE(qv::StartsAndStops(log));
                EXPECT_TRUE(qv::LacksLine(log, qv::Holding("hook was successfully installed")));
            }
        }
        ASSERT_NE(winner, nullptr);
        if (rc.afterTheFirst) {
            EXPECT_EQ(winner, copies[0].get()) << "the running copy did not stay the one";
            EXPECT_EQ(qv::ReadBytes(copies[0]->program->log), firstLog) << "the running copy's log was touched";
        }
        qv::Program& p = *winner->program;
        ASSERT_TRUE(qv::WaitReady(p)) << qv::ProgramState(p);
        EXPECT_TRUE(winner->boxes->Seen().empty()) << qv::DescribeBoxes(p.pid);

        // One copy acts on the chord, once.
        qv::TargetWindow target(qv::TargetShape{});
        target.Activate();
        qv::WithChord('C');
        EXPECT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(qv::MonitorOf(target.hwnd()).rcWork, 800, 600), p));
        qv::Settle(300);
        EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 1);

        // The old log was moved aside once, by the running copy, and the
        // log is the running copy's alone: one start, its own steps.
        EXPECT_EQ(qv::ReadBytes(p.dir + L"\\Quorvane.bak"), kOldLog);
        EXPECT_EQ(qv::CloseProgram(p), 0u);
        const qv::Log log = qv::ReadLog(p);
        EXPECT_TRUE(qv::StartsAndStops(log));
        EXPECT_TRUE(qv::HasLines(log, qv::Holding("Start log."), 1));
        EXPECT_TRUE(qv::HasLines(log, qv::Line(qv::kStopLine), 1));
        EXPECT_TRUE(qv::HasLines(log, qv::Line("Entering the wWinMain() function"), 1));
        EXPECT_TRUE(qv::HasLines(log, qv::Line("KeyboardHookProc", "Pressed LCTRL + LWIN + C"), 1));
    }
}

const RaceCase kRaces[] = {
    {2, true, false, 3}, {3, true, false, 3}, {5, true, false, 3},
    {2, false, false, 3}, {3, false, false, 3}, {5, false, false, 3},
    {2, true, true, 1}, {2, false, true, 1},
};
INSTANTIATE_TEST_SUITE_P(Table, SingleInstance, ::testing::ValuesIn(kRaces));

}  // namespace
