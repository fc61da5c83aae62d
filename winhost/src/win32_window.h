#pragma once

#include <windows.h>

#include <string>

// Size or position in logical units, scaled by the monitor's DPI when the window is created.
struct Point {
    Point(int x, int y) : x(x), y(y) {}
    int x;
    int y;
};
struct Size {
    Size(int width, int height) : width(width), height(height) {}
    int width;
    int height;
};

// The base of the host's top-level window: one window class for the process, creation scaled by
// the DPI of the monitor it appears on, a child window filling the client area, the title bar in
// the user's light or dark app theme, and an optional end of the message loop on close.
class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();

    bool Create(const std::wstring& title, const Point& origin, const Size& size);
    bool Show();
    void Destroy();
    void AttachChildWindow(HWND content);
    HWND GetHandle() const { return window_handle_; }
    void SetQuitWhenClosed(bool quit_when_closed) { quit_when_closed_ = quit_when_closed; }
    RECT ClientArea();

protected:
    virtual LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool OnCreated();
    virtual void OnDestroying();

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static Win32Window* GetThisFromHandle(HWND window) noexcept;

    bool quit_when_closed_ = false;
    HWND window_handle_ = nullptr;
    HWND child_content_ = nullptr;
};

// Dark title bar when the user's apps use the dark theme ("AppsUseLightTheme" = 0).
void ApplyTitleBarTheme(HWND window);

// The process-wide counters, for tests.
int LiveWindowCount();
bool IsWindowClassRegistered();
