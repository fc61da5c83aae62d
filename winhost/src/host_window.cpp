/*
 * Binds one engine view controller to the life of a native window. OnCreated turns the stored
 * project into the engine's C struct, creates the controller, registers the plug-ins and attaches
 * the view; from then on HandleMessage offers messages to that controller before the base class.
 * view_controller_ is the state they share: it is null before creation and after teardown, which
 * comes through OnDestroying or the destructor, whichever runs first.
 */
#include "host_window.h"

#include "native_plugins.h"

namespace {

struct NativePlugin {
    const char* name;
    void (*registerWith)(QvPluginRegistrarRef);
};

// Every plug-in on every start, in this order, whether or not the app calls it.
const NativePlugin kNativePlugins[] = {
    {"AppLinksPlugin", AppLinksPluginRegister},
    {"AudioPlaybackPlugin", AudioPlaybackPluginRegister},
    {"ConnectivityPlugin", ConnectivityPluginRegister},
    {"FileDialogsPlugin", FileDialogsPluginRegister},
    {"CloudCorePlugin", CloudCorePluginRegister},
    {"WebViewPlugin", WebViewPluginRegister},
    {"SecureStoragePlugin", SecureStoragePluginRegister},
    {"ThermalPrintersPlugin", ThermalPrintersPluginRegister},
    {"PermissionsPlugin", PermissionsPluginRegister},
    {"SystemPrintingPlugin", SystemPrintingPluginRegister},
    {"ScreenInfoPlugin", ScreenInfoPluginRegister},
    {"SharingPlugin", SharingPluginRegister},
    {"SqlitePlugin", SqlitePluginRegister},
    {"UrlLauncherPlugin", UrlLauncherPluginRegister},
    {"WindowManagerPlugin", WindowManagerPluginRegister},
};

} // namespace

void RegisterNativePlugins(QvEngineRef engine)
{
    for (const NativePlugin& plugin : kNativePlugins)
        plugin.registerWith(QvEngineGetRegistrarForPlugin(engine, plugin.name));
}

HostWindow::HostWindow(const EngineProject& project) : project_(project)
{
}

HostWindow::~HostWindow()
{
    // When the base destructor calls Destroy, virtual calls no longer reach
    // HostWindow::OnDestroying, so a controller that still exists has to be released here.
    if (view_controller_) {
        QvViewControllerDestroy(view_controller_);
        view_controller_ = nullptr;
    }
}

bool HostWindow::OnCreated()
{
    if (!Win32Window::OnCreated())
        return false;
    const RECT frame = ClientArea();

    // The C struct below only borrows pointers, to the strings in project_ and to this local list,
    // so both must stay alive and unchanged until the create call has returned.
    std::vector<const char*> arguments;
    for (const std::string& a : project_.arguments)
        arguments.push_back(a.c_str());
    QvEngineProject project{};
    project.structSize = sizeof project;
    project.assetsPath = project_.assetsPath.c_str();
    project.icuDataPath = project_.icuDataPath.c_str();
    project.appLibraryPath = project_.appLibraryPath.c_str();
    project.entrypoint = project_.entrypoint.empty() ? nullptr : project_.entrypoint.c_str();
    project.argumentCount = static_cast<int>(arguments.size());
    project.arguments = arguments.data();

    if (view_controller_)
        QvViewControllerDestroy(view_controller_);
    view_controller_ = QvViewControllerCreate(frame.right - frame.left, frame.bottom - frame.top, &project);
    QvEngineRef engine = QvViewControllerGetEngine(view_controller_);
    QvViewRef view = QvViewControllerGetView(view_controller_);
    // False makes Create fail before a plug-in is registered or the window shown. A controller
    // that was created stays in the member for the destructor to release.
    if (!engine || !view)
        return false;
    RegisterNativePlugins(engine);
    AttachChildWindow(QvViewGetHWND(view));
    // Shown once the engine has drawn a frame, never before.
    QvEngineSetNextFrameCallback(engine, [](void* self) { static_cast<HostWindow*>(self)->Show(); }, this);
    QvViewControllerForceRedraw(view_controller_);
    return true;
}

void HostWindow::OnDestroying()
{
    if (view_controller_) {
        // The member is cleared before the destroy call, so messages sent during the teardown skip
        // the engine in HandleMessage, and a repeated OnDestroying finds nothing to destroy.
        QvViewControllerRef controller = view_controller_;
        view_controller_ = nullptr;
        QvViewControllerDestroy(controller);
    }
    Win32Window::OnDestroying();
}

LRESULT HostWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // Messages sent while CreateWindowExW is still running arrive before OnCreated, when there is
    // no controller; they go to the base class alone.
    if (view_controller_) {
        LRESULT result = 0;
        if (QvViewControllerHandleTopLevelWindowProc(view_controller_, hwnd, message, wparam, lparam, &result))
            return result;
    }
    if (message == WM_FONTCHANGE && view_controller_)
        QvEngineReloadSystemFonts(QvViewControllerGetEngine(view_controller_));
    return Win32Window::HandleMessage(hwnd, message, wparam, lparam);
}
