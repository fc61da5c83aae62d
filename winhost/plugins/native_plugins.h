/*
 * Declares the C-linkage registration functions that RegisterNativePlugins calls through its
 * table. The macro gives them one signature, a registrar in and nothing returned, which must match
 * the function pointer in NativePlugin. It is undefined at the end, so including files don't
 * inherit it.
 */
#pragma once

#include "quorvel_engine.h"

// The native plug-ins' registration functions (stand-ins here: each tells the engine it ran).
#define QUORVEL_PLUGIN(fn) void fn(QvPluginRegistrarRef registrar)
#ifdef __cplusplus
extern "C" {
#endif
QUORVEL_PLUGIN(AppLinksPluginRegister);
QUORVEL_PLUGIN(AudioPlaybackPluginRegister);
QUORVEL_PLUGIN(ConnectivityPluginRegister);
QUORVEL_PLUGIN(FileDialogsPluginRegister);
QUORVEL_PLUGIN(CloudCorePluginRegister);
QUORVEL_PLUGIN(WebViewPluginRegister);
QUORVEL_PLUGIN(SecureStoragePluginRegister);
QUORVEL_PLUGIN(ThermalPrintersPluginRegister);
QUORVEL_PLUGIN(PermissionsPluginRegister);
QUORVEL_PLUGIN(SystemPrintingPluginRegister);
QUORVEL_PLUGIN(ScreenInfoPluginRegister);
QUORVEL_PLUGIN(SharingPluginRegister);
QUORVEL_PLUGIN(SqlitePluginRegister);
QUORVEL_PLUGIN(UrlLauncherPluginRegister);
QUORVEL_PLUGIN(WindowManagerPluginRegister);
#ifdef __cplusplus
}
#endif
#undef QUORVEL_PLUGIN
