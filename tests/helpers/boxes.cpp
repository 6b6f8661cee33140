// Boxes and dialogs of another process: read, answered, watched; and the
// text, class and place of any window.
#include "tests/helpers/harness.h"

#include <algorithm>

namespace qv {

// An empty result can mean an empty text or a window that did not reply; `answered` tells the two
// apart. Each of the two messages may take up to 2 seconds.
std::wstring WindowText(HWND hwnd, bool* answered)
{
    // Through SendMessageTimeout: a hung window must not hang the test.
    if (answered)
        *answered = false;
    DWORD_PTR len = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &len))
        return std::wstring();
    // One more than the length, because the size given with WM_GETTEXT includes the terminating
    // null.
    std::wstring s(static_cast<size_t>(len) + 1, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(&s[0]),
                             SMTO_ABORTIFHUNG, 2000, &got))
        return std::wstring();
    // The count that comes back leaves out the null, so this cuts it off, along with spare room if
    // the text got shorter between the two messages.
    s.resize(static_cast<size_t>(got));
    if (answered)
        *answered = true;
    return s;
}

std::wstring WindowClass(HWND hwnd)
{
    // Zeroed, so that a failed call gives an empty name.
    wchar_t sz[256] = {};
    GetClassNameW(hwnd, sz, ARRAYSIZE(sz));
    return sz;
}

RECT WindowRect(HWND hwnd)
{
    // Zeroed, so a window that is already gone gives an empty rectangle at 0, 0.
    RECT rc = {};
    GetWindowRect(hwnd, &rc);
    return rc;
}

namespace {

bool IsTextClass(const std::wstring& cls)
{
    return _wcsicmp(cls.c_str(), L"Static") == 0 || _wcsicmp(cls.c_str(), L"SysLink") == 0 ||
           _wcsicmp(cls.c_str(), L"Edit") == 0;
}

// Looks at the direct children first. If one of them is a message box's text control, that text
// alone is the box's text; otherwise the deeper levels are searched too and all texts found are
// joined.
BoxInfo ReadBox(HWND hwnd)
{
    BoxInfo b;
    b.hwnd = hwnd;
    b.caption = WindowText(hwnd);
    b.owner = GetWindow(hwnd, GW_OWNER);
    b.style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    b.exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));

    std::wstring msgText;
    bool fMessageBox = false;
    std::vector<std::wstring> texts;
    // A button or a text of the box; `direct`: a child of the box itself,
    // where a message box keeps its text control (id 0xFFFF).
    const auto take = [&](HWND child, bool direct) {
        const std::wstring cls = WindowClass(child);
        if (_wcsicmp(cls.c_str(), L"Button") == 0) {
            // Caption and id are added together, so the same index in both lists means the same
            // button.
            b.buttons.push_back(WindowText(child));
            b.buttonIds.push_back(GetDlgCtrlID(child));
        } else if (IsTextClass(cls)) {
            const std::wstring t = WindowText(child);
            if (direct && _wcsicmp(cls.c_str(), L"Static") == 0 && GetDlgCtrlID(child) == 0xFFFF) {
                fMessageBox = true;
                msgText = t;
            } else if (!t.empty()) {
                texts.push_back(t);
            }
        }
    };
    // Direct and nested children alike: a task dialog keeps its texts in
    // an inner dialog.
    std::vector<HWND> stack;
    // Passing the previous child makes FindWindowExW go on to the next sibling; null ends the
    // walk.
    for (HWND child = FindWindowExW(hwnd, nullptr, nullptr, nullptr); child;
         child = FindWindowExW(hwnd, child, nullptr, nullptr)) {
        take(child, true);
        stack.push_back(child);
    }
    if (!fMessageBox) {
        // Deeper levels (task dialogs host their controls in child windows).
        for (size_t i = 0; i < stack.size() && i < 512; ++i) {
            // Children found here join the end of the list that the outer loop is walking, so it
            // goes down level by level. The limit of 512 parents bounds the search.
            for (HWND g = FindWindowExW(stack[i], nullptr, nullptr, nullptr); g;
                 g = FindWindowExW(stack[i], g, nullptr, nullptr)) {
                stack.push_back(g);
                take(g, false);
            }
        }
    }
    if (fMessageBox) {
        b.text = msgText;
    } else {
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i)
                b.text += L"\n";
            b.text += texts[i];
        }
    }
    b.isMessageBox = fMessageBox;
    return b;
}

struct EnumBoxes {
    DWORD pid;
    std::vector<HWND> found;
};

// Keeps the visible top-level windows of the one process that have the system's dialog class,
// which message boxes share. Returning TRUE keeps the enumeration going.
BOOL CALLBACK CollectBox(HWND hwnd, LPARAM lp)
{
    EnumBoxes* e = reinterpret_cast<EnumBoxes*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == e->pid && IsWindowVisible(hwnd) && WindowClass(hwnd) == L"#32770")
        e->found.push_back(hwnd);
    return TRUE;
}

}  // namespace

std::vector<BoxInfo> Boxes(DWORD pid)
{
    EnumBoxes e{pid, {}};
    EnumWindows(CollectBox, reinterpret_cast<LPARAM>(&e));
    std::vector<BoxInfo> out;
    // Read only after the enumeration has ended, so a box may have closed by now; its texts then
    // come back empty.
    for (HWND h : e.found)
        out.push_back(ReadBox(h));
    return out;
}

// An empty caption matches any box, and the first match wins. `out` may be null, and is left
// untouched when the time runs out.
bool WaitForBox(DWORD pid, const std::wstring& caption, BoxInfo* out, DWORD timeoutMs)
{
    return WaitUntil([&] {
        for (const BoxInfo& b : Boxes(pid)) {
            if (caption.empty() || b.caption == caption) {
                if (out)
                    *out = b;
                return true;
            }
        }
        return false;
    }, timeoutMs);
}

void PressButton(HWND box, int id)
{
    // Posted, not sent, so the caller does not wait while the dialog acts on the press.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

std::string DescribeBoxes(DWORD pid)
{
    const std::vector<BoxInfo> boxes = Boxes(pid);
    if (boxes.empty())
        return "no box open\n";
    std::string s = "open boxes:\n";
    for (const BoxInfo& b : boxes) {
        s += "  [" + Utf8(b.caption) + "] " + Utf8(b.text) + " {";
        for (size_t i = 0; i < b.buttons.size(); ++i)
            s += (i ? ", " : "") + Utf8(b.buttons[i]);
        s += "}\n";
    }
    return s;
}

int AnswerOk(const BoxInfo&)
{
    return IDOK;
}

int LeaveOpen(const BoxInfo&)
{
    return 0;
}

int AnswerToClose(const BoxInfo& b)
{
    // The order of wishes decides, not the order of the buttons: a box with Yes and No gets IDNO,
    // one with only OK gets IDOK.
    for (int want : {IDCANCEL, IDNO, IDOK})
        for (int have : b.buttonIds)
            if (have == want)
                return want;
    // Escape sends IDCANCEL to every dialog, even one without a Cancel
    // button; pressing some other button could act.
    return IDCANCEL;
}

BoxWatcher::BoxWatcher(DWORD pid, BoxAnswer answer) : pid(pid), answer(std::move(answer))
{
    // Started in the body, when all members are initialised, because Run uses them at once.
    thread = std::thread([this] { Run(); });
}

BoxWatcher::~BoxWatcher()
{
    // Must come before the join, since Run loops until it sees this. The join then waits for the
    // current round to end, so the thread never outlives the object.
    stop = true;
    thread.join();
}

std::vector<BoxInfo> BoxWatcher::Seen() const
{
    // Gives a copy made under the lock, as Run may be adding a box at the same time.
    std::lock_guard<std::mutex> lock(mu);
    return seen;
}

bool BoxWatcher::WaitFor(size_t count, DWORD timeoutMs) const
{
    return WaitUntil([&] { return Seen().size() >= count; }, timeoutMs);
}

void BoxWatcher::Run()
{
    // `read` holds the boxes already dealt with, so each handle is recorded and answered once,
    // even while its box stays open over many rounds.
    std::vector<HWND> read, sighted;
    while (!stop) {
        for (const BoxInfo& b : Boxes(pid)) {
            if (std::find(read.begin(), read.end(), b.hwnd) != read.end())
                continue;
            // A box without text is taken on its second sighting: by then
            // its texts are set, or it really has none.
            if (b.text.empty() && std::find(sighted.begin(), sighted.end(), b.hwnd) == sighted.end()) {
                sighted.push_back(b.hwnd);
                continue;
            }
            read.push_back(b.hwnd);
            {
                // The lock covers only the adding, so Seen does not wait while a box is answered.
                // The box is recorded before it is answered, so one that closes at once is still
                // in the list.
                std::lock_guard<std::mutex> lock(mu);
                seen.push_back(b);
            }
            // An answer of 0 leaves the box open.
            if (const int id = answer(b))
                PressButton(b.hwnd, id);
        }
        Sleep(20);
    }
}

void CloseAllBoxes(DWORD pid)
{
    // Answers boxes in the background for as long as this function waits, including ones that open
    // when another closes. After 2 seconds it returns even if a box is still open.
    BoxWatcher watcher(pid, AnswerToClose);
    WaitUntil([&] { return Boxes(pid).empty(); }, 2000);
}

}  // namespace qv
