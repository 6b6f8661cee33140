// Copies of the real program started at the same instant (created
// suspended, then resumed together), from one folder and from several:
// exactly one runs and acts on a chord, every other one shows box 120 and
// ends with -10, and no copy rotates or writes the running copy's log.
#include "tests/helpers/harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

const char kOldLog[] = "\xEF\xBB\xBF" "2000-01-01 00:00:00.000 | the previous run's log\r\n";
const char kStartLine[] = R"(^\[ Quorvane v[0-9.]+ \(x64\) \] Start log\.$)";
const int kTrials = 3;

struct RaceCase {
    int copies;
    bool oneFolder;
};

void PrintTo(const RaceCase& c, std::ostream* os)
{
    *os << c.copies << " copies, " << (c.oneFolder ? "one folder" : "a folder each");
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

class Race : public ::testing::TestWithParam<RaceCase> {};

TEST_P(Race, ExactlyOneCopyRunsAndOnlyItTouchesItsLog)
{
    const RaceCase& rc = GetParam();
    for (int trial = 1; trial <= kTrials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::vector<std::unique_ptr<Copy>> copies;
        const std::wstring shared = qv::FreshDir(L"race");
        for (int i = 0; i < rc.copies; ++i) {
            copies.emplace_back(new Copy);
            ASSERT_TRUE(StartSuspended(*copies.back(), rc.oneFolder ? shared : qv::FreshDir(L"race")));
        }
        for (auto& c : copies)
            ResumeThread(c->hThread);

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
            EXPECT_EQ(seen[0].text, L"The program already running!");
            EXPECT_EQ(seen[0].caption, L"Quorvane");
            if (!rc.oneFolder) {
                // Its own folder: its own log, rotated as at every start,
                // with nothing written past the start lines.
                EXPECT_EQ(qv::ReadBytes(c->program->dir + L"\\Quorvane.bak"), kOldLog);
                const std::vector<std::string> lines = qv::Messages(*c->program);
                ASSERT_EQ(lines.size(), 3u) << qv::ProgramState(*c->program);
                EXPECT_EQ(qv::FindLine(lines, kStartLine), 0);
                EXPECT_EQ(lines[2], "Stop log.");
            }
        }
        ASSERT_NE(winner, nullptr);
        qv::Program& p = *winner->program;
        ASSERT_TRUE(qv::WaitReady(p)) << qv::ProgramState(p);
        EXPECT_TRUE(winner->boxes->Seen().empty()) << qv::DescribeBoxes(p.pid);

        // One copy acts on the chord, once.
        qv::TargetWindow target(qv::TargetShape{});
        target.Activate();
        qv::Chord('C');
        MONITORINFO mi = {};
        mi.cbSize = sizeof(mi);
        GetMonitorInfoW(MonitorFromWindow(target.hwnd(), MONITOR_DEFAULTTONEAREST), &mi);
        EXPECT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(mi.rcWork, 800, 600), p));
        qv::Settle(300);
        EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 1);

        // The old log was moved aside once, by the running copy, and the
        // log is the running copy's alone: one start, its own steps.
        EXPECT_EQ(qv::ReadBytes(p.dir + L"\\Quorvane.bak"), kOldLog);
        EXPECT_EQ(qv::CloseProgram(p), 0u);
        const std::vector<std::string> lines = qv::Messages(p);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(qv::FindLine(lines, kStartLine), 0);
        EXPECT_EQ(qv::CountLinesWith(lines, "Start log."), 1) << qv::ProgramState(p, 40);
        EXPECT_EQ(qv::CountLinesWith(lines, "Stop log."), 1) << qv::ProgramState(p, 40);
        EXPECT_EQ(qv::CountLinesWith(lines, "Entering the wWinMain() function"), 1);
        EXPECT_EQ(qv::CountLinesWith(lines, "Pressed LCTRL + LWIN + C"), 1);
        EXPECT_EQ(lines.back(), "Stop log.");
    }
}

const RaceCase kRaces[] = {
    {2, true}, {3, true}, {5, true}, {2, false}, {3, false}, {5, false},
};
INSTANTIATE_TEST_SUITE_P(Table, Race, ::testing::ValuesIn(kRaces));

}  // namespace
