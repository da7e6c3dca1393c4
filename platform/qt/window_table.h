// Quillon Qt backend: window classes and the table of windows.
#pragma once

#include <QImage>
#include <QRegion>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wince/types.h"
#include "platform/wince/user.h"

class QWidget;

namespace qp {

struct Window;

struct WindowClass {
    std::u16string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HBRUSH background = nullptr;
    // Set for the platform's own classes (the command bar): their windows are Qt widgets
    // that paint themselves. Windows of the program's classes paint through WM_PAINT into
    // a picture that their widget shows.
    std::function<QWidget*(Window& window, QWidget* parent)> makeWidget;
    bool BuiltIn() const { return static_cast<bool>(makeWidget); }
};

enum class ShowState { Normal, Minimized, Maximized };

// Everything but hwnd and remote is touched on the UI thread only.
struct Window {
    HWND hwnd = nullptr;
    uint64_t order = 0;  // creation order
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    HWND parent = nullptr;  // a child's parent, or a top-level window's owner
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG id = 0;
    LONG userData = 0;
    HINSTANCE hInstance = nullptr;
    std::vector<LONG> extra;
    std::u16string title;
    QWidget* widget = nullptr;

    // A program window's picture (its client area), what of it needs repainting, and
    // whether that part's background must be erased first.
    QImage picture;
    QRegion dirty;
    bool eraseDirty = false;

    // As the program last set them; the UI thread applies them to Qt when it next waits.
    bool topmost = false;
    ShowState showState = ShowState::Normal;
    bool showStatePending = false;
    bool raiseRequested = false;
    bool activateRequested = false;
    bool lowerRequested = false;
    // A top-level window whose size and place were the default: each time it comes into view
    // it is kept within the work area, its frame too once the window manager has framed it.
    bool keepInWorkArea = false;
    bool frameFitPending = false;

    bool destroying = false;

    // A window of the running instance that FindWindowW found: its handle there.
    bool remote = false;
    uint64_t remoteHandle = 0;

    bool IsChild() const { return (style & WS_CHILD) != 0; }
    bool Visible() const { return (style & WS_VISIBLE) != 0; }
    bool Painted() const { return cls && !cls->BuiltIn(); }
};

// ---- classes (UI thread) ----
// False with ERROR_CLASS_ALREADY_EXISTS when the name is taken.
bool AddClass(const std::shared_ptr<WindowClass>& cls);
// By name (letter case not regarded) or by atom (MAKEINTATOM); null if none.
std::shared_ptr<WindowClass> FindClass(LPCWSTR nameOrAtom);
bool RemoveClass(LPCWSTR nameOrAtom);

// ---- windows ----
// Handles are never reused while the process lives; the lowest two bits are always clear.
HWND AddWindow(const std::shared_ptr<Window>& window);
void RemoveWindow(HWND hwnd);
// Any window the handle names (a remote stand-in included), or null.
std::shared_ptr<Window> GetAnyWindow(HWND hwnd);
// A window of this process, or null with ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<Window> GetLocalWindow(HWND hwnd);
// Any thread: whether the handle names a window of this process.
bool LocalWindowExists(HWND hwnd);
// Windows of this process in creation order.
std::vector<std::shared_ptr<Window>> LocalWindows();
// Whether `w` is `ancestor` or a child (WS_CHILD) of it at any depth; owned windows are not.
bool IsSelfOrChild(HWND w, HWND ancestor);
// The stand-in for a window of the running instance, made once per remote handle (0: an
// instance that did not say which).
HWND RemoteStandIn(uint64_t remoteHandle, const std::u16string& className);

// Case-insensitive comparison of class names (ASCII letters, as Windows' class names).
bool SameClassName(const std::u16string& a, const std::u16string& b);
std::u16string ToU16(LPCWSTR s);

// Calls the window's procedure, keeping the window alive for the call.
LRESULT CallWindow(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace qp
