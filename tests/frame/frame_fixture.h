// The program and one target window on a desktop whose dwmapi.dll is
// the tests' stand-in (tests/dwmstub): it plays the invisible resize
// borders Windows 10 and 11 keep around a sizable window, which Wine does
// not have, with the margins each test gives it.
#pragma once

#include "tests/helpers/program_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Beside the kit's own names, never among them.
namespace qv_frame {

using namespace qv;

// The margins the stand-in answers for every window, in the environment
// the programs this test starts inherit; unset, it answers E_NOTIMPL as
// Wine's own does.
class StandInMargins {
public:
    explicit StandInMargins(const char* margins)
    {
        SetEnvironmentVariableA("QV_DWM_MARGINS", margins);
    }
    ~StandInMargins() { SetEnvironmentVariableA("QV_DWM_MARGINS", nullptr); }
};

struct Margins {
    int left, top, right, bottom;
};

// Where the window rectangle goes when its visible frame, the rectangle
// less the margins, is centred in area: the kit's own centring of the
// frame, moved back by the left and top margins.
inline POINT FrameCentredIn(const RECT& area, int width, int height, const Margins& m)
{
    const POINT frame = CentreIn(area, width - m.left - m.right, height - m.top - m.bottom);
    return POINT{frame.x - m.left, frame.y - m.top};
}

inline std::string At(POINT pt)
{
    return std::to_string(pt.x) + ", " + std::to_string(pt.y);
}

constexpr char kMove[] = "MoveWindowToMonitorCenter";
constexpr char kMoveExit[] = "Exit from the MoveWindowToMonitorCenter() function";

// The program started with the stand-in's margins in its environment, and
// one 800 x 600 target at 100, 100 on the primary monitor.
class FrameTest : public ProgramTest {
protected:
    FrameTest() { startInSetUp = false; }

    void Start(const char* margins)
    {
        env.reset(new StandInMargins(margins));
        StartProgram();
        MakeTarget();
        if (HasFatalFailure())
            return;
        const MONITORINFO mi = MonitorOf(target->hwnd());
        monitor = mi.rcMonitor;
        work = mi.rcWork;
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        env.reset();
    }

    std::unique_ptr<StandInMargins> env;
};

}  // namespace qv_frame
