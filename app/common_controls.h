// The two common-controls calls of the program, with comctl32 loaded for
// each and released after it. The library keeps megabytes of its own once
// loaded (its heap, the images of its tooltips) that a program resting in
// the tray all day never uses: it is needed for the icons at start and for
// the About box alone.
#pragma once

#include <windows.h>
#include <commctrl.h>

// LoadIconMetric of the program's icon at both system sizes into
// hIconLarge and hIconSmall; either stays null when it cannot be loaded.
void LoadAppIcons(HINSTANCE hInstance);

// TaskDialogIndirect; E_FAIL when comctl32 6 cannot be loaded.
HRESULT ShowTaskDialog(const TASKDIALOGCONFIG* pConfig);
