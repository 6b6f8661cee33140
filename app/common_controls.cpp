#include "app/common_controls.h"

#include "app/dll_loader.h"
#include "app/state.h"
#include "res/resource.h"

namespace {

// By name, never by path: the manifest's activation context then maps it
// to version 6 in the side-by-side store, which holds TaskDialogIndirect,
// as it does for an imported comctl32.
HMODULE LoadCommonControls()
{
    return LoadLazyDll(L"comctl32.dll", DLL_BY_NAME);
}

}  // namespace

void LoadAppIcons(HINSTANCE hInstance)
{
    const HMODULE hModule = LoadCommonControls();
    if (!hModule)
        return;
    decltype(&::LoadIconMetric) pfnLoadIconMetric = nullptr;
    if (ResolveExport(hModule, "LoadIconMetric", &pfnLoadIconMetric)) {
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
    decltype(&::TaskDialogIndirect) pfnTaskDialogIndirect = nullptr;
    if (ResolveExport(hModule, "TaskDialogIndirect", &pfnTaskDialogIndirect))
        hr = pfnTaskDialogIndirect(pConfig, nullptr, nullptr, nullptr);
    FreeLibrary(hModule);
    return hr;
}
