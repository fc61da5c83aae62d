/*
 * Creates a DPI-scaled top-level window and routes its messages to the C++ object that owns it.
 * Create passes the object to CreateWindowExW, WindowProcedure stores it in the window's user data
 * at WM_NCCREATE, and later messages reach the virtual HandleMessage through that pointer. Derived
 * classes hook in through OnCreated and OnDestroying. A process-wide count of objects and a
 * registration flag decide when the shared window class is registered and when it is up for
 * removal.
 */
#include "win32_window.h"

#include <dwmapi.h>

#include "quorvel_engine.h"

namespace {

constexpr const wchar_t kWindowClassName[] = L"HOST_WIN32_WINDOW";
// Not in every SDK's headers.
constexpr DWORD kDwmwaUseImmersiveDarkMode = 20;
constexpr const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kLightThemeValue[] = L"AppsUseLightTheme";
constexpr int kAppIcon = 101;

int liveWindowCount = 0;

bool& windowClassRegistered()
{
    static bool registered = false;
    return registered;
}

// Called during WM_NCCREATE, the point at which non-client scaling has to be enabled. The function
// is looked up at run time, so a User32.dll without it just leaves the window as it is.
void EnableFullDpiSupportIfAvailable(HWND hwnd)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(hwnd);
    FreeLibrary(user32);
}

// The cast drops the fraction: 10 at 120 DPI is 10 * 1.25 = 12.5 and becomes 12.
int Scale(int source, double scale_factor)
{
    return static_cast<int>(source * scale_factor);
}

} // namespace

int LiveWindowCount()
{
    return liveWindowCount;
}

bool IsWindowClassRegistered()
{
    return windowClassRegistered();
}

void ApplyTitleBarTheme(HWND window)
{
    DWORD light = 0;
    DWORD size = sizeof light;
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &light, &size);
    // Without a readable setting the title bar is left as it is.
    if (status != ERROR_SUCCESS)
        return;
    BOOL dark = light == 0;
    DwmSetWindowAttribute(window, kDwmwaUseImmersiveDarkMode, &dark, sizeof dark);
}

Win32Window::Win32Window()
{
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    // Counted down before Destroy, so that the last object sees zero there. Overrides in derived
    // classes are out of reach by now: Destroy runs the base OnDestroying.
    --liveWindowCount;
    Destroy();
}

bool Win32Window::Create(const std::wstring& title, const Point& origin, const Size& size)
{
    // A repeated Create first ends the previous window. The class survives this, because the
    // object itself keeps the count above zero.
    Destroy();
    if (!windowClassRegistered()) {
        WNDCLASSW window_class{};
        window_class.style = CS_HREDRAW | CS_VREDRAW;
        window_class.lpfnWndProc = Win32Window::WindowProcedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(kAppIcon));
        window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        window_class.lpszClassName = kWindowClassName;
        RegisterClassW(&window_class);
        windowClassRegistered() = true;
    }
    const POINT target_point = {static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
    const UINT dpi = QvDesktopGetDpiForMonitor(monitor);
    // 96 DPI is scale 1. At 144 DPI the factor is 1.5, so 1280x720 at (10,10) becomes 1920x1080 at
    // (15,15).
    const double scale_factor = dpi / 96.0;
    HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale_factor),
                                  Scale(origin.y, scale_factor), Scale(size.width, scale_factor),
                                  Scale(size.height, scale_factor), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplyTitleBarTheme(window);
    // window_handle_ was set at WM_NCCREATE, inside CreateWindowExW, so OnCreated can already use
    // ClientArea and AttachChildWindow.
    return OnCreated();
}

// Returns whether the window was visible before the call, not whether showing it worked: the first
// show of a hidden window gives false.
bool Win32Window::Show()
{
    return ShowWindow(window_handle_, SW_SHOWNORMAL);
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // Messages that come before WM_NCCREATE find no stored pointer and get the default handling.
    // WM_NCCREATE falls through to it as well, because its result must let the creation continue.
    if (message == WM_NCCREATE) {
        auto* create_struct = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));
        auto* that = static_cast<Win32Window*>(create_struct->lpCreateParams);
        EnableFullDpiSupportIfAvailable(window);
        that->window_handle_ = window;
    } else if (Win32Window* that = GetThisFromHandle(window)) {
        return that->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        // Cleared before Destroy, which would otherwise call DestroyWindow again on a window
        // already being destroyed.
        window_handle_ = nullptr;
        Destroy();
        if (quit_when_closed_)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // Windows passes a rectangle already fitted to the new DPI, so Scale is not applied here.
        auto* suggested = reinterpret_cast<RECT*>(lparam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: {
        const RECT rect = ClientArea();
        if (child_content_ != nullptr)
            MoveWindow(child_content_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
        return 0;
    }
    case WM_ACTIVATE:
        if (child_content_ != nullptr)
            SetFocus(child_content_);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(hwnd);
        return 0;
    }
    // The window's own handle: after WM_DESTROY the stored one is null and must not be passed on.
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32Window::Destroy()
{
    // DestroyWindow below sends WM_DESTROY before it returns, and HandleMessage then enters
    // Destroy again. OnDestroying can therefore run twice for one window, and overrides must
    // tolerate that.
    OnDestroying();
    if (window_handle_) {
        DestroyWindow(window_handle_);
        window_handle_ = nullptr;
    }
    // The count is of objects, not of open windows, so closing a window does not get here while
    // its object lives.
    if (liveWindowCount == 0) {
        UnregisterClassW(kWindowClassName, nullptr);
        windowClassRegistered() = false;
    }
}

Win32Window* Win32Window::GetThisFromHandle(HWND window) noexcept
{
    return reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Win32Window::AttachChildWindow(HWND content)
{
    // Kept so that WM_SIZE can resize the child and WM_ACTIVATE can give it the focus later.
    child_content_ = content;
    SetParent(content, window_handle_);
    const RECT frame = ClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(child_content_);
}

RECT Win32Window::ClientArea()
{
    RECT frame{};
    GetClientRect(window_handle_, &frame);
    return frame;
}

bool Win32Window::OnCreated()
{
    return true;
}

void Win32Window::OnDestroying()
{
}
