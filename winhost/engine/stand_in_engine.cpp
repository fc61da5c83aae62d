// The stand-in engine: what the host needs of the engine, observable by tests. It "runs" the app
// by recording its start (paths, arguments), the plug-in registrations and the window it is shown
// in, and draws a frame into its child window. Told by the environment:
//   QUORVEL_ENGINE_RECORD      file (Windows path) to append the record to, UTF-8, one fact a line
//   QUORVEL_ENGINE_FAIL        "view": the controller comes back without engine and view
//   QUORVEL_ENGINE_DPI         the DPI its monitor query answers (else the system's)
//   QUORVEL_ENGINE_CLOSE_AFTER_MS  closes the top-level window that long after the first frame

#define QUORVEL_ENGINE_BUILD
#include "quorvel_engine.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const wchar_t kViewClass[] = L"QUORVEL_STAND_IN_VIEW";
// Posted to the view to ask for a frame. Creating a view does not post it, so the first frame
// waits until the host forces a redraw.
constexpr UINT kDrawFrame = WM_APP + 1;
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT_PTR kAfterFrameTimer = 2;

// An unset, empty or overlong variable gives an empty string: when the value does not fit, the
// call returns the size it needs, which fails the second test.
std::string envText(const char* name)
{
    char buffer[1024];
    const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

std::string utf8(const wchar_t* text)
{
    if (!text)
        return {};
    // With length -1 the size includes the terminator, so "ab" gives 3 and the string gets 2
    // characters. A size of 1 is empty text, 0 a failure.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(size_t(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// The file is opened and closed for each line, so earlier facts are on disk whatever happens next.
// Binary mode keeps the line ending a single \n. Without a path nothing is recorded.
void record(const std::string& line)
{
    const std::string path = envText("QUORVEL_ENGINE_RECORD");
    if (path.empty())
        return;
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

// Position and size, not two corners: left 100 and right 900 give a width of 800.
std::string rectOf(HWND root)
{
    RECT r{};
    GetWindowRect(root, &r);
    char text[96];
    std::snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return text;
}

} // namespace

struct QvPluginRegistrar {
    std::string name;
};

// Owns its registrars, which live until the controller is destroyed.
struct QvEngine {
    std::vector<std::string> arguments;
    std::vector<QvPluginRegistrar*> registrars;
    // At most one callback waits at a time; the frame that calls it clears it first.
    QvNextFrameCallback nextFrame = nullptr;
    void* nextFrameData = nullptr;
    bool firstFrameDrawn = false;
};

struct QvView {
    HWND hwnd = nullptr;
    // The last drawn frame, kept so that painting only copies it; replaced at each draw and
    // deleted with the view.
    HBITMAP frame = nullptr;
    int width = 0;
    int height = 0;
    // Borrowed: the controller owns both the view and the engine.
    QvEngine* engine = nullptr;
};

struct QvViewController {
    QvEngine* engine = nullptr;
    QvView* view = nullptr;
};

namespace {

// Hidden parent for new views, since a child window needs a parent before the host takes it over.
// It shares the view class but has no view attached, so the window procedure must cope with a null
// view.
HWND g_parking = nullptr;

void drawFrame(QvView* view)
{
    RECT client{};
    GetClientRect(view->hwnd, &client);
    // A client area without width or height falls back to the size given at creation.
    const int w = client.right > 0 ? client.right : view->width;
    const int h = client.bottom > 0 ? client.bottom : view->height;
    HDC screen = GetDC(view->hwnd);
    HDC memory = CreateCompatibleDC(screen);
    if (view->frame)
        DeleteObject(view->frame);
    // Made to match the window's DC; a fresh memory DC holds a one-colour bitmap, and matching
    // that would lose the colours.
    view->frame = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, view->frame);
    RECT all{0, 0, w, h};
    HBRUSH teal = CreateSolidBrush(RGB(0x2B, 0xB3, 0x90));
    FillRect(memory, &all, teal);
    DeleteObject(teal);
    // The dark band takes a sixth of the height: at 600 it is 100 high, and the text starts at
    // 124.
    RECT band{0, 0, w, h / 6};
    HBRUSH dark = CreateSolidBrush(RGB(0x11, 0x18, 0x27));
    FillRect(memory, &band, dark);
    DeleteObject(dark);
    SetBkMode(memory, TRANSPARENT);
    SetTextColor(memory, RGB(255, 255, 255));
    std::wstring text = L"Quorvel engine stand-in  (" + std::to_wstring(w) + L" x " + std::to_wstring(h) + L")\nArguments:";
    for (const std::string& a : view->engine->arguments) {
        // The count includes the terminator, so an empty argument gives 1 and shows as empty
        // brackets.
        const int n = MultiByteToWideChar(CP_UTF8, 0, a.c_str(), -1, nullptr, 0);
        std::wstring wide(size_t(n > 0 ? n - 1 : 0), L'\0');
        if (n > 1)
            MultiByteToWideChar(CP_UTF8, 0, a.c_str(), -1, wide.data(), n);
        text += L"\n  [" + wide + L"]";
    }
    RECT textBox{24, h / 6 + 24, w - 24, h - 24};
    DrawTextW(memory, text.c_str(), -1, &textBox, DT_LEFT | DT_TOP);
    // The frame must leave this DC before WM_PAINT can select it into another.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(view->hwnd, screen);
    // No erase is asked for, as the paint copies the frame over the client area.
    InvalidateRect(view->hwnd, nullptr, FALSE);
}

LRESULT CALLBACK viewProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Null for messages that arrive while the window is being created or destroyed, and for the
    // parking window.
    auto* view = reinterpret_cast<QvView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
    case kDrawFrame:
        if (!view)
            return 0;
        // Drawn off screen, so a frame exists while the host window is still hidden.
        drawFrame(view);
        // Recorded before the host's callback runs, so the line tells whether the window was
        // already visible when the first frame came. The timer then records the state again about
        // 10 ms later, when the callback has had its chance to show the window.
        if (!view->engine->firstFrameDrawn) {
            view->engine->firstFrameDrawn = true;
            HWND root = GetAncestor(hwnd, GA_ROOT);
            record("first-frame visible=" + std::to_string(IsWindowVisible(root) ? 1 : 0) + " rect=" + rectOf(root));
            SetTimer(hwnd, kAfterFrameTimer, 10, nullptr);
        }
        if (QvNextFrameCallback callback = view->engine->nextFrame) {
            // Cleared before the call, so the callback may set a new one for the following frame
            // without losing it.
            view->engine->nextFrame = nullptr;
            callback(view->engine->nextFrameData);
        }
        return 0;
    case WM_TIMER:
        if (wparam == kAfterFrameTimer) {
            KillTimer(hwnd, kAfterFrameTimer);
            HWND root = GetAncestor(hwnd, GA_ROOT);
            record("after-frame visible=" + std::to_string(IsWindowVisible(root) ? 1 : 0) + " rect=" + rectOf(root));
            const std::string close = envText("QUORVEL_ENGINE_CLOSE_AFTER_MS");
            // The value is read as milliseconds, so "500" closes the window half a second after
            // the second record.
            if (!close.empty())
                SetTimer(hwnd, kCloseTimer, UINT(std::atoi(close.c_str())), nullptr);
        } else if (wparam == kCloseTimer) {
            KillTimer(hwnd, kCloseTimer);
            record("closing");
            // Posted to the top-level window, so the host goes through its ordinary close handling
            // after this procedure has returned.
            PostMessageW(GetAncestor(hwnd, GA_ROOT), WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even without a frame; otherwise the area would stay invalid
        // and Windows would keep sending WM_PAINT.
        HDC dc = BeginPaint(hwnd, &ps);
        if (view && view->frame) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, view->frame);
            RECT client{};
            GetClientRect(hwnd, &client);
            BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteDC(memory);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SIZE:
        // Sizes set before the first frame draw nothing; later ones post a redraw so the frame
        // fits the new size.
        if (view && view->engine->firstFrameDrawn)
            PostMessageW(hwnd, kDrawFrame, 0, 0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

void registerViewClass()
{
    // A class name can be registered once per module, while controllers may be created repeatedly.
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSW wc{};
    wc.lpfnWndProc = viewProcedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kViewClass;
    RegisterClassW(&wc);
    registered = true;
}

} // namespace

extern "C" {

// Records the request before anything can fail, then makes the engine, the parked child window and
// the view, and joins them in the controller. The host is expected to move the window under its
// own and ask for a redraw.
QvViewControllerRef QvViewControllerCreate(int width, int height, const QvEngineProject* project)
{
    auto* controller = new QvViewController();
    record("create " + std::to_string(width) + "x" + std::to_string(height));
    if (project) {
        record("paths " + utf8(project->assetsPath) + "|" + utf8(project->icuDataPath) + "|" + utf8(project->appLibraryPath));
        record("entrypoint [" + std::string(project->entrypoint ? project->entrypoint : "") + "]");
    }
    // The forced failure leaves engine and view null, so the getters return null and destroying
    // the controller still works.
    if (envText("QUORVEL_ENGINE_FAIL") == "view") {
        record("create failed");
        return controller;
    }
    auto* engine = new QvEngine();
    if (project)
        for (int i = 0; i < project->argumentCount; ++i)
            engine->arguments.emplace_back(project->arguments[i] ? project->arguments[i] : "");
    record("args " + std::to_string(engine->arguments.size()));
    for (const std::string& a : engine->arguments)
        record("arg [" + a + "]");
    registerViewClass();
    if (!g_parking)
        g_parking = CreateWindowExW(0, kViewClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    auto* view = new QvView();
    view->width = width;
    view->height = height;
    view->engine = engine;
    view->hwnd = CreateWindowExW(0, kViewClass, L"QUORVEL engine view", WS_CHILD | WS_VISIBLE, 0, 0, width, height, g_parking,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    // Attached only after creation, so the first messages find no view and are handled without
    // one.
    SetWindowLongPtrW(view->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    controller->engine = engine;
    controller->view = view;
    return controller;
}

void QvViewControllerDestroy(QvViewControllerRef controller)
{
    if (!controller)
        return;
    record("destroy");
    if (controller->view) {
        // Detached first, because DestroyWindow sends messages to the procedure before it returns,
        // and the view is deleted just after.
        SetWindowLongPtrW(controller->view->hwnd, GWLP_USERDATA, 0);
        DestroyWindow(controller->view->hwnd);
        if (controller->view->frame)
            DeleteObject(controller->view->frame);
        delete controller->view;
    }
    if (controller->engine) {
        for (QvPluginRegistrar* r : controller->engine->registrars)
            delete r;
        delete controller->engine;
    }
    delete controller;
}

QvEngineRef QvViewControllerGetEngine(QvViewControllerRef controller)
{
    return controller ? controller->engine : nullptr;
}

QvViewRef QvViewControllerGetView(QvViewControllerRef controller)
{
    return controller ? controller->view : nullptr;
}

void QvViewControllerForceRedraw(QvViewControllerRef controller)
{
    // Only posts the request: the frame is drawn when the host's message loop reaches it, not
    // before this returns.
    if (controller && controller->view)
        PostMessageW(controller->view->hwnd, kDrawFrame, 0, 0);
}

bool QvViewControllerHandleTopLevelWindowProc(QvViewControllerRef, HWND, UINT message, WPARAM, LPARAM, LRESULT* result)
{
    // The stand-in consumes nothing but a private probe message, so tests can see the engine's
    // first say: the host must not handle it further.
    if (message == WM_APP + 77) {
        if (result)
            *result = 77;
        return true;
    }
    return false;
}

HWND QvViewGetHWND(QvViewRef view)
{
    return view ? view->hwnd : nullptr;
}

QvPluginRegistrarRef QvEngineGetRegistrarForPlugin(QvEngineRef engine, const char* pluginName)
{
    if (!engine)
        return nullptr;
    // Each call makes a new registrar, even for a name already given out. The engine keeps
    // ownership, so the caller must not delete it.
    auto* registrar = new QvPluginRegistrar{pluginName ? pluginName : ""};
    engine->registrars.push_back(registrar);
    record("registrar " + registrar->name);
    return registrar;
}

void QvPluginRegistrarMarkRegistered(QvPluginRegistrarRef registrar)
{
    if (registrar)
        record("registered " + registrar->name);
}

void QvEngineSetNextFrameCallback(QvEngineRef engine, QvNextFrameCallback callback, void* userData)
{
    if (!engine)
        return;
    // Replaces a callback still waiting, and null cancels it. This asks for no frame, so the
    // callback runs with the next one drawn for another reason; userData must stay valid until
    // then.
    engine->nextFrame = callback;
    engine->nextFrameData = userData;
}

void QvEngineReloadSystemFonts(QvEngineRef)
{
    record("reload-fonts");
}

void QvEngineResyncOutputStreams(void)
{
    record("resync-streams");
}

UINT QvDesktopGetDpiForMonitor(HMONITOR monitor)
{
    const std::string forced = envText("QUORVEL_ENGINE_DPI");
    // A forced value such as "144" is returned for every monitor, without asking the system.
    if (!forced.empty())
        return UINT(std::atoi(forced.c_str()));
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // The answer when the library, its function or the query fails.
    UINT dpi = 96;
    // Looked up at run time, so the program still starts on a Windows without this function.
    if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
        auto query = reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0, y = 0;
        if (query && query(monitor, 0, &x, &y) == S_OK && x > 0)
            dpi = x;
        FreeLibrary(shcore);
    }
    return dpi;
}

} // extern "C"
