#include "app/common_controls.h"

#include "app/state.h"
#include "res/resource.h"

namespace {

// By name, never by path: the manifest's activation context then maps it
// to version 6 in the side-by-side store, which holds TaskDialogIndirect,
// as it does for an imported comctl32.
HMODULE LoadCommonControls()
{
    return LoadLibraryW(L"comctl32.dll");
}

template <typename Fn>
Fn Resolve(HMODULE hModule, const char* pszName)
{
    // Through void*: the platform hands out every export as FARPROC.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
}

}  // namespace

void LoadAppIcons(HINSTANCE hInstance)
{
    const HMODULE hModule = LoadCommonControls();
    if (!hModule)
        return;
    const auto pfnLoadIconMetric = Resolve<decltype(&::LoadIconMetric)>(hModule, "LoadIconMetric");
    if (pfnLoadIconMetric) {
        // The icons are the window manager's objects: they outlive the library.
        pfnLoadIconMetric(hInstance, MAKEINTRESOURCEW(IDI_APPICON), LIM_LARGE, &hIconLarge);
        pfnLoadIconMetric(hInstance, MAKEINTRESOURCEW(IDI_APPICON), LIM_SMALL, &hIconSmall);
    }
    FreeLibrary(hModule);
}

HRESULT ShowTaskDialog(const TASKDIALOGCONFIG* pConfig)
{
    const HMODULE hModule = LoadCommonControls();
    if (!hModule)
        return E_FAIL;
    HRESULT hr = E_FAIL;
    const auto pfnTaskDialogIndirect = Resolve<decltype(&::TaskDialogIndirect)>(hModule, "TaskDialogIndirect");
    if (pfnTaskDialogIndirect)
        hr = pfnTaskDialogIndirect(pConfig, nullptr, nullptr, nullptr);
    FreeLibrary(hModule);
    return hr;
}
