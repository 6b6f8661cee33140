// The visible frame as the system itself reports it, with no stand-in
// margins: on Windows the real DwmGetWindowAttribute's extended frame
// bounds of a real resizable window; under Wine the stand-in unset, which
// answers E_NOTIMPL as Wine's own dwmapi does, so the frame is the
// rectangle. The chord must centre that frame, and say where it put the
// window.
#include "tests/frame/frame_fixture.h"
#include "tests/helpers/place.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace qv;
using namespace qv_frame;

// The target's invisible borders as the system reports them to this process.
Margins SystemMargins(HWND hwnd)
{
    const RECT m = SystemFrameMargins(hwnd);
    return Margins{m.left, m.top, m.right, m.bottom};
}

std::string MarginsText(const Margins& m)
{
    std::ostringstream os;
    os << m.left << "," << m.top << "," << m.right << "," << m.bottom;
    return os.str();
}

class SystemFrame : public FrameTest {};

TEST_F(SystemFrame, KeyChordCentresTheFrameTheSystemReports)
{
    Start(nullptr);
    if (HasFatalFailure())
        return;
    const Margins m = SystemMargins(target->hwnd());
    const POINT want = FrameCentredIn(work, 800, 600, m);

    target->Activate();
    WithChord('C');
    // Not WaitMovedTo: that one takes a place for a window without borders.
    EXPECT_TRUE(WaitUntil([&] {
        const RECT r = target->Rect();
        return r.left == want.x && r.top == want.y;
    }, 3000)) << "the window stands at " << Describe(target->Rect()) << ", expected at " << At(want)
              << " (the system's margins " << MarginsText(m) << ")\n"
              << ProgramState(session->program());
    ASSERT_TRUE(session->WaitForLine(Line(kMoveExit)));
    EXPECT_TRUE(HasLine(session->ReadLog(), Line(kMove, "Moving the window to " + At(want))));
}

}  // namespace
