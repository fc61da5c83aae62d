#pragma once

#include <string>
#include <vector>

#include "quorvel_engine.h"
#include "win32_window.h"

// The engine's start description, as the entry point fills it.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring appLibraryPath;
    std::string entrypoint;              // empty: the app's default entry point
    std::vector<std::string> arguments;  // UTF-8, after the program path
};

// The main window: starts the engine with the app when created, registers the native plug-ins,
// hosts the engine's view as its child, shows itself after the engine's first frame, gives the
// engine the first say on every message and ends the engine when destroyed.
class HostWindow : public Win32Window {
public:
    explicit HostWindow(const EngineProject& project);
    ~HostWindow() override;

protected:
    bool OnCreated() override;
    void OnDestroying() override;
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;

private:
    EngineProject project_;
    QvViewControllerRef view_controller_ = nullptr;
};

// The plug-ins, registered with the engine in their fixed order.
void RegisterNativePlugins(QvEngineRef engine);
