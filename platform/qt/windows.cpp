// Quillon Qt backend: window classes and windows as Qt widgets.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/keys/keyout.h"
#include "platform/qt/instance.h"
#include "platform/qt/pixels.h"
#include "platform/qt/ui_thread.h"
#include "platform/qt/window_sync.h"
#include "platform/qt/window_table.h"
#include "platform/qt/window_widget.h"
#include "platform/qt/message_queue.h"
#include "platform/wince/backends.h"
#include "platform/wince/gdi.h"
#include "platform/wince/keys.h"
#include "platform/wince/resource.h"
#include "platform/wince/test_reach.h"

namespace {

using qp::Window;

// What CW_USEDEFAULT gives on a screen that has room: the size of the program's picture. A
// smaller work area gives its own size, as the handheld's default of the work area did.
const int kDefaultWidth = 640;
const int kDefaultHeight = 480;

// The default place of a top-level window, centred in the work area of the primary screen
// (the screen less its panels), and its default size, the picture's at most (a size given
// stays as it is).
QRect DefaultGeometry(bool defaultSize, int width, int height) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, kDefaultWidth, kDefaultHeight);
    QSize size = defaultSize ? QSize(kDefaultWidth, kDefaultHeight).boundedTo(area.size()).expandedTo(QSize(1, 1))
                             : QSize(width, height);
    QRect r(QPoint(0, 0), size);
    r.moveCenter(area.center());
    return r;
}

QString ToQString(const std::u16string& s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

Qt::WindowFlags TopLevelFlags(DWORD style) {
    Qt::WindowFlags f = Qt::Window;
    // A pop-up without a caption has no frame; an overlapped window always has one.
    if ((style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION) f |= Qt::FramelessWindowHint;
    return f;
}

void SetWindowIconFromClass(Window& w) {
    if (!w.widget || !w.widget->isWindow() || !w.cls || w.cls->hIcon == nullptr) return;
    if (std::shared_ptr<qp::IconObject> icon = qp::LookupIcon(w.cls->hIcon)) {
        QImage image = qp::ToQImage(icon->Pixels());
        if (!image.isNull()) w.widget->setWindowIcon(QIcon(QPixmap::fromImage(image)));
    }
}

// Destroys the window and what lies beneath it: WM_DESTROY to the window first, then to
// its children and owned windows, as on Windows.
void DestroyTree(const std::shared_ptr<Window>& w) {
    w->destroying = true;
    if (w->widget) w->widget->hide();
    qp::CallWindow(w, WM_DESTROY, 0, 0);
    for (const auto& other : qp::LocalWindows())
        if (other->parent == w->hwnd && !other->destroying) DestroyTree(other);
    qp::DropMessagesOf(w->hwnd);
    qp::RemoveWindow(w->hwnd);
    // No window procedure runs inside Qt's event delivery, so nothing of Qt is using the
    // widget now. Children went first, so each widget is deleted once.
    delete w->widget;
    w->widget = nullptr;
}

std::shared_ptr<Window> UiWindow(HWND h) {
    if (!qp::OnUiThread()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return qp::GetLocalWindow(h);
}

// After a change of WS_VISIBLE: the picture goes with the window out of view and comes
// back, at the window's size, as it comes into view.
void FitPictureToView(Window& w) {
    if (w.widget) qp::FitPictureToSize(w, w.widget->width(), w.widget->height());
}

void ResizeClient(Window& w, int cx, int cy) {
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    QSize old = w.widget->size();
    w.widget->resize(cx, cy);
    // Qt tells a hidden widget of its new size only once it is shown; the picture and
    // what follows the size (a command bar) are told now.
    if (!w.widget->isVisible() && old != QSize(cx, cy)) {
        QResizeEvent e(QSize(cx, cy), old);
        QCoreApplication::sendEvent(w.widget, &e);
        w.widget->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    qp::FitPictureToSize(w, cx, cy);
}

bool NamesMatch(const std::u16string& have, LPCWSTR want) {
    return want == nullptr || qp::SameClassName(have, qp::ToU16(want));
}

}  // namespace

// Differs from Windows: cbClsExtra is not kept (nothing here reads class words), and the
// class is the process's whatever hInstance names.
ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (wc == nullptr || wc->lpfnWndProc == nullptr || wc->lpszClassName == nullptr ||
        IS_INTRESOURCE(wc->lpszClassName) || wc->lpszClassName[0] == 0 || wc->cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto cls = std::make_shared<qp::WindowClass>();
    cls->name = qp::ToU16(wc->lpszClassName);
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->cbWndExtra = wc->cbWndExtra;
    cls->hInstance = wc->hInstance;
    cls->hIcon = wc->hIcon;
    cls->background = wc->hbrBackground;
    if (!qp::AddClass(cls)) return 0;
    return cls->atom;
}

// Differs from Windows: a class with windows left is removed all the same; those windows
// keep it until they go.
BOOL UnregisterClassW(LPCWSTR lpClassName, HINSTANCE) {
    if (!qp::RemoveClass(lpClassName)) return qp::FailWith(ERROR_CLASS_DOES_NOT_EXIST);
    return TRUE;
}

HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                     int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam) {
    if (!qp::OnUiThread()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    std::shared_ptr<qp::WindowClass> cls = qp::FindClass(lpClassName);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return nullptr;
    }
    std::shared_ptr<Window> parent;
    if (hWndParent != nullptr) {
        parent = qp::GetLocalWindow(hWndParent);
        if (!parent) return nullptr;
    } else if (dwStyle & WS_CHILD) {
        SetLastError(ERROR_INVALID_PARAMETER);  // a child needs its parent
        return nullptr;
    }

    auto w = std::make_shared<Window>();
    w->cls = cls;
    w->proc = cls->proc;
    w->parent = hWndParent;
    w->style = dwStyle;
    w->exStyle = dwExStyle;
    w->hInstance = hInstance;
    w->id = (dwStyle & WS_CHILD) ? static_cast<LONG>(reinterpret_cast<intptr_t>(hMenu)) : 0;
    w->extra.assign(static_cast<size_t>(cls->cbWndExtra + 3) / 4, 0);
    w->title = qp::ToU16(lpWindowName);
    w->topmost = (dwExStyle & WS_EX_TOPMOST) != 0;
    qp::AddWindow(w);

    bool child = (dwStyle & WS_CHILD) != 0;
    QWidget* parentWidget = parent ? parent->widget : nullptr;
    QWidget* widget = cls->BuiltIn() ? cls->makeWidget(*w, parentWidget)
                                     : new qp::ProgramWindowWidget(w, parentWidget);
    if (!child) widget->setWindowFlags(TopLevelFlags(dwStyle));
    widget->hide();  // shown by the UI thread's next wait, once painted
    w->widget = widget;
    if (!child) widget->setWindowTitle(ToQString(w->title));
    SetWindowIconFromClass(*w);

    bool defaultSize = nWidth == CW_USEDEFAULT;
    QRect placed = child ? QRect() : DefaultGeometry(defaultSize, nWidth, nHeight);
    int cx = defaultSize ? placed.width() : nWidth;
    int cy = defaultSize ? placed.height() : nHeight;
    if (X != CW_USEDEFAULT) widget->move(X, Y);
    else if (child) widget->move(0, 0);
    else widget->move(placed.topLeft());
    // Left to the platform, the place and size stay within the work area when it is shown.
    w->keepInWorkArea = !child && defaultSize && X == CW_USEDEFAULT;
    ResizeClient(*w, cx, cy);
    if (w->Painted()) qp::InvalidateWindow(*w, QRegion(0, 0, cx, cy), true);
    if (w->Visible()) w->activateRequested = w->raiseRequested = !child;

    CREATESTRUCTW cs = {};
    cs.lpCreateParams = lpParam;
    cs.hInstance = hInstance;
    cs.hMenu = hMenu;
    cs.hwndParent = hWndParent;
    cs.cx = cx;
    cs.cy = cy;
    cs.x = X != CW_USEDEFAULT ? X : child ? 0 : placed.x();
    cs.y = X != CW_USEDEFAULT ? Y : child ? 0 : placed.y();
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpWindowName;
    cs.lpszClass = lpClassName;
    cs.dwExStyle = dwExStyle;
    if (qp::CallWindow(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (qp::LocalWindowExists(w->hwnd)) DestroyTree(w);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (!child && !cls->BuiltIn()) {
        // The program's own main window: this is the instance that runs the bridge, so its
        // key output is set up before the first key rather than at it, but only once the
        // events of the start (the tray icon's showing among them) have been handled: the
        // set-up (an X connection and its keymap, or a uinput device) is not needed sooner,
        // and would compete with the start for the processor. Posted events run in order:
        // the first hop runs in the first round of events, after the window's creation has
        // returned and the start has posted the rest (the icon), and sends the set-up behind it.
        qp::HoldInstanceLock();
        QObject* app = QCoreApplication::instance();
        QMetaObject::invokeMethod(app, [app] {
            QMetaObject::invokeMethod(app, [] { qp::PrepareKeyOutput(); }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }
    return w->hwnd;
}

BOOL DestroyWindow(HWND hWnd) {
    std::shared_ptr<Window> w = UiWindow(hWnd);
    if (!w) return FALSE;
    if (!w->destroying) DestroyTree(w);
    return TRUE;
}

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<Window> w = qp::GetLocalWindow(hWnd);
    if (!w) return 0;
    switch (Msg) {
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case WM_ERASEBKGND: {
            if (!w->cls || w->cls->background == nullptr) return 0;
            RECT rc;
            GetClientRect(hWnd, &rc);
            FillRect(reinterpret_cast<HDC>(wParam), &rc, w->cls->background);
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            if (BeginPaint(hWnd, &ps)) EndPaint(hWnd, &ps);
            return 0;
        }
        case WM_SYSKEYDOWN:
            if (wParam == VK_F4 && (static_cast<DWORD>(lParam) & (1u << 29)))
                SendMessageW(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(hWnd, WM_CLOSE, 0, 0);
            return 0;
        case WM_SETTEXT:
            w->title = qp::ToU16(reinterpret_cast<LPCWSTR>(lParam));
            if (w->widget && w->widget->isWindow()) w->widget->setWindowTitle(ToQString(w->title));
            return TRUE;
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(w->title.size());
        case WM_GETTEXT: {
            auto* buf = reinterpret_cast<WCHAR*>(lParam);
            if (buf == nullptr || wParam == 0) return 0;
            size_t n = std::min<size_t>(w->title.size(), wParam - 1);
            std::copy(w->title.begin(), w->title.begin() + static_cast<ptrdiff_t>(n), buf);
            buf[n] = 0;
            return static_cast<LRESULT>(n);
        }
        default:
            return 0;
    }
}

BOOL IsWindow(HWND hWnd) { return hWnd != nullptr && qp::GetAnyWindow(hWnd) != nullptr; }

BOOL IsWindowVisible(HWND hWnd) {
    std::shared_ptr<Window> w = qp::GetLocalWindow(hWnd);
    return w && qp::ProgramVisible(*w);
}

HWND GetParent(HWND hWnd) {
    std::shared_ptr<Window> w = qp::GetLocalWindow(hWnd);
    return w ? w->parent : nullptr;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    std::shared_ptr<Window> w = UiWindow(hWnd);
    if (!w || !w->widget) return FALSE;
    bool was = w->Visible();
    if (nCmdShow == SW_HIDE) {
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        FitPictureToView(*w);
        qp::WakeUiThread();
        return was;
    }
    w->style |= WS_VISIBLE;
    FitPictureToView(*w);
    switch (nCmdShow) {
        case SW_MINIMIZE: w->showState = qp::ShowState::Minimized; break;
        case SW_SHOWMAXIMIZED: w->showState = qp::ShowState::Maximized; break;
        case SW_SHOWNORMAL:
        case SW_RESTORE: w->showState = qp::ShowState::Normal; break;
        default: break;  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE keep the state
    }
    w->showStatePending = true;
    bool activate = nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE && nCmdShow != SW_MINIMIZE;
    if (activate && !w->IsChild()) w->raiseRequested = w->activateRequested = true;
    // Coming into view, the whole window is painted again, as on Windows.
    if (!was) qp::InvalidateWindow(*w, QRegion(QRect(QPoint(0, 0), w->picture.size())), true);
    qp::WakeUiThread();
    return was;
}

BOOL UpdateWindow(HWND hWnd) {
    std::shared_ptr<Window> w = UiWindow(hWnd);
    if (!w) return FALSE;
    if (w->Painted() && !w->dirty.isEmpty() && qp::ProgramVisible(*w)) qp::CallWindow(w, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    std::shared_ptr<Window> w = UiWindow(hWnd);
    if (!w || !w->widget) return FALSE;
    if (!(uFlags & SWP_NOZORDER)) {
        if (hWndInsertAfter == HWND_TOPMOST) {
            w->topmost = true;
            w->exStyle |= WS_EX_TOPMOST;
            w->raiseRequested = true;
        } else if (hWndInsertAfter == HWND_NOTOPMOST) {
            w->topmost = false;
            w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
        } else if (hWndInsertAfter == HWND_BOTTOM) {
            w->lowerRequested = true;
        } else {
            w->raiseRequested = true;  // HWND_TOP, or after another window: to the top here
        }
    }
    if (!(uFlags & SWP_NOMOVE)) w->widget->move(X, Y);
    if (!(uFlags & SWP_NOSIZE)) ResizeClient(*w, cx, cy);
    if (!(uFlags & SWP_NOACTIVATE) && !w->IsChild()) w->activateRequested = true;
    if (uFlags & SWP_HIDEWINDOW) {
        w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        FitPictureToView(*w);
    } else if ((uFlags & SWP_SHOWWINDOW) && !w->Visible()) {
        w->style |= WS_VISIBLE;
        FitPictureToView(*w);
        qp::InvalidateWindow(*w, QRegion(QRect(QPoint(0, 0), w->picture.size())), true);
    }
    qp::WakeUiThread();
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    if (lpRect == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    std::shared_ptr<Window> w = UiWindow(hWnd);
    if (!w || !w->widget) return FALSE;
    *lpRect = RECT{0, 0, w->widget->width(), w->widget->height()};
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    if (lpRect == nullptr) return qp::FailWith(ERROR_INVALID_PARAMETER);
    std::shared_ptr<Window> w = UiWindow(hWnd);
    if (!w || !w->widget) return FALSE;
    QRect r = w->widget->isWindow() ? w->widget->frameGeometry()
                                    : QRect(w->widget->mapToGlobal(QPoint(0, 0)), w->widget->size());
    *lpRect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    if (!qp::GetLocalWindow(hWnd)) return FALSE;
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : u"")) != 0;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    if (lpString == nullptr || nMaxCount <= 0) return 0;
    lpString[0] = 0;
    if (!qp::GetLocalWindow(hWnd)) return 0;
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                         reinterpret_cast<LPARAM>(lpString)));
}

LONG GetWindowLongW(HWND hWnd, int nIndex) {
    std::shared_ptr<Window> w = qp::GetLocalWindow(hWnd);
    if (!w) return 0;
    switch (nIndex) {
        case GWL_STYLE: return static_cast<LONG>(w->style);
        case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
        case GWL_ID: return w->id;
        case GWL_USERDATA: return w->userData;
        default: break;
    }
    if (nIndex >= 0 && nIndex % 4 == 0 && static_cast<size_t>(nIndex / 4) < w->extra.size())
        return w->extra[static_cast<size_t>(nIndex / 4)];
    // Pointers (GWL_WNDPROC, GWL_HINSTANCE) do not fit the 32 bits of a LONG here.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// Differs from Windows: a class of the program's own also names a window of its running
// instance in another process, through a stand-in here.
HWND FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    std::shared_ptr<qp::WindowClass> cls = lpClassName ? qp::FindClass(lpClassName) : nullptr;
    for (const auto& w : qp::LocalWindows()) {
        if (w->IsChild() || w->destroying || !w->widget) continue;
        if (lpClassName != nullptr) {
            bool match = IS_INTRESOURCE(lpClassName)
                             ? w->cls->atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(lpClassName))
                             : qp::SameClassName(w->cls->name, qp::ToU16(lpClassName));
            if (!match) continue;
        }
        if (!NamesMatch(w->title, lpWindowName)) continue;
        return w->hwnd;
    }
    // Only a class of the program's own can name a window of its other instance.
    if (!cls || cls->BuiltIn() || !qp::OnUiThread() || qp::HoldInstanceLock()) return nullptr;
    std::u16string title = qp::ToU16(lpWindowName);
    uint64_t remote = 0;
    switch (qp::FindRemoteWindow(cls->name, lpWindowName ? &title : nullptr, &remote)) {
        case qp::RemoteFind::kFound: return qp::RemoteStandIn(remote, cls->name);
        // The lock says another instance runs, stopped or too busy to answer: a stand-in
        // with no handle there keeps this start from running beside it.
        case qp::RemoteFind::kSilent: return qp::RemoteStandIn(0, cls->name);
        case qp::RemoteFind::kNobody:
        case qp::RemoteFind::kNoSuchWindow: break;
    }
    return nullptr;
}

// Differs from Windows: a hidden window stays hidden (Windows would activate it unseen),
// and a window of the other instance is reached through that instance, which shows it.
BOOL SetForegroundWindow(HWND hWnd) {
    HWND h = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(hWnd) & ~static_cast<uintptr_t>(1));
    std::shared_ptr<Window> w = qp::GetAnyWindow(h);
    if (!w) return qp::FailWith(ERROR_INVALID_WINDOW_HANDLE);
    if (w->remote) return qp::ForegroundRemoteWindow(w->remoteHandle) ? TRUE : FALSE;
    if (!qp::OnUiThread()) return qp::FailWith(ERROR_ACCESS_DENIED);
    qp::BringForward(h);
    return TRUE;
}

// Differs from Windows: with no screen (Qt offscreen without one) the size of the
// program's picture is given.
int GetSystemMetrics(int nIndex) {
    QScreen* screen = qp::OnUiThread() ? QGuiApplication::primaryScreen() : nullptr;
    QSize size = screen ? screen->size() : QSize(kDefaultWidth, kDefaultHeight);
    switch (nIndex) {
        case SM_CXSCREEN: return size.width();
        case SM_CYSCREEN: return size.height();
        default: return 0;
    }
}

namespace qp {

void BringForward(HWND hwnd) {
    std::shared_ptr<Window> top = GetLocalWindow(hwnd);
    while (top && top->IsChild()) top = GetLocalWindow(top->parent);
    if (!top || !top->Visible()) return;  // a hidden window stays hidden
    top->raiseRequested = top->activateRequested = true;
    WakeUiThread();
}

}  // namespace qp
