// The program's editing dialog as a person uses it: opened with the chord
// on a target, its fields read, typed into with real clicks and keys, its
// buttons pressed with real clicks, and closed.
#pragma once

#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {

// The editing dialog of process pid if one is open: the program's box,
// captioned with its name, that holds the X field; null when none.
HWND FindEditDialog(DWORD pid);

class EditDialog {
public:
    explicit EditDialog(Session& session) : session(session) {}

    // The target in front, then LCtrl + LWin + V; passes once the dialog
    // is there, has taken the foreground and the program has logged its
    // start. The dialog is taken as expected by the session.
    ::testing::AssertionResult Open(const TargetWindow& target);
    // The dialog once the program shows it (after a chord the test typed
    // itself), taken as expected.
    ::testing::AssertionResult WaitShown(DWORD timeoutMs = 5000);

    HWND hwnd() const { return dlg; }
    HWND Item(int id) const { return GetDlgItem(dlg, id); }
    // A field's text; "<no answer>" when it does not answer, never passing for an empty one.
    std::wstring Text(int id) const;
    std::string Field(int id) const;  // Text as UTF-8

    // A real click into the field, its focus awaited, and everything in it selected.
    ::testing::AssertionResult Select(int id);
    // The field selected, then the digits typed over it (none: the field
    // is emptied); passes once the field holds them.
    ::testing::AssertionResult Type(int id, const std::wstring& digits);
    // A real click on the button, the dialog first brought to the front
    // when it is not there: a window moved over it would take the click.
    ::testing::AssertionResult Press(int id);
    // Close pressed, and the dialog gone.
    ::testing::AssertionResult Close();
    bool WaitGone(DWORD timeoutMs = 5000) const;

private:
    Session& session;
    HWND dlg = nullptr;
};

}  // namespace qv
