#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <io.h>
#include <iostream>

#include "host_window.h"
#include "text_utils.h"

namespace {

// A console of the process's own, with the standard streams (the engine's too) pointed at it.
void OpenDebugConsole()
{
    if (!AllocConsole())
        return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio(true);
    QvEngineResyncOutputStreams();
}

} // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int)
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        OpenDebugConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // Relative to the program's folder (the engine resolves them), whatever the current directory.
    EngineProject project;
    project.assetsPath = L"data\\app_assets";
    project.icuDataPath = L"data\\icudtl.dat";
    project.appLibraryPath = L"data\\app.so";
    project.arguments = ReadCommandLineArguments();

    HostWindow window(project);
    if (!window.Create(L"QUORVEL", Point(10, 10), Size(1280, 720)))
        return EXIT_FAILURE;
    window.SetQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    return EXIT_SUCCESS;
}
