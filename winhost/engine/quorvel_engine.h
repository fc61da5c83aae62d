#pragma once

// The engine as the host uses it: a small C interface. On Windows the engine that runs the app
// library provides it; the stand-in engine of this folder provides it for tests.

#include <windows.h>

#include <stdbool.h>
#include <stddef.h>

#ifdef QUORVEL_ENGINE_BUILD
#define QUORVEL_ENGINE_API __declspec(dllexport)
#else
#define QUORVEL_ENGINE_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QvEngineProject {
    size_t structSize;
    const wchar_t* assetsPath;
    const wchar_t* icuDataPath;
    const wchar_t* appLibraryPath;
    const char* entrypoint;            // NULL or empty: the app's default entry point
    int argumentCount;
    const char* const* arguments;      // UTF-8
} QvEngineProject;

typedef struct QvViewController* QvViewControllerRef;
typedef struct QvEngine* QvEngineRef;
typedef struct QvView* QvViewRef;
typedef struct QvPluginRegistrar* QvPluginRegistrarRef;
typedef void (*QvNextFrameCallback)(void* userData);

// Creates and starts the engine with a view of the given size in physical pixels. Always returns
// a controller; it has an engine and a view only when both could be made.
QUORVEL_ENGINE_API QvViewControllerRef QvViewControllerCreate(int width, int height, const QvEngineProject* project);
QUORVEL_ENGINE_API void QvViewControllerDestroy(QvViewControllerRef controller);
QUORVEL_ENGINE_API QvEngineRef QvViewControllerGetEngine(QvViewControllerRef controller);
QUORVEL_ENGINE_API QvViewRef QvViewControllerGetView(QvViewControllerRef controller);
QUORVEL_ENGINE_API void QvViewControllerForceRedraw(QvViewControllerRef controller);
// True when the engine or a plug-in consumed the message; *result then holds its result.
QUORVEL_ENGINE_API bool QvViewControllerHandleTopLevelWindowProc(QvViewControllerRef controller, HWND hwnd, UINT message,
                                                                 WPARAM wparam, LPARAM lparam, LRESULT* result);
QUORVEL_ENGINE_API HWND QvViewGetHWND(QvViewRef view);
QUORVEL_ENGINE_API QvPluginRegistrarRef QvEngineGetRegistrarForPlugin(QvEngineRef engine, const char* pluginName);
QUORVEL_ENGINE_API void QvEngineSetNextFrameCallback(QvEngineRef engine, QvNextFrameCallback callback, void* userData);
QUORVEL_ENGINE_API void QvEngineReloadSystemFonts(QvEngineRef engine);
QUORVEL_ENGINE_API void QvEngineResyncOutputStreams(void);
QUORVEL_ENGINE_API UINT QvDesktopGetDpiForMonitor(HMONITOR monitor);
// What a plug-in calls once registered (the stand-in records it).
QUORVEL_ENGINE_API void QvPluginRegistrarMarkRegistered(QvPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
