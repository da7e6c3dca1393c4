// Quillon Qt backend: the notification-area icons through QSystemTrayIcon.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/linux/tray/tray.h"
#include "platform/qt/backend.h"
#include "platform/qt/pixels.h"
#include "platform/qt/ui_thread.h"
#include "platform/qt/window_table.h"
#include "platform/qt/xembed_tray.h"
#include "platform/wince/backends.h"
#include "platform/wince/kernel.h"
#include "platform/wince/user.h"

namespace qp {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

// How long the watcher may take to answer: a stuck watcher must not hang us.
const int kHostAnswerLimitMs = 1000;

// Whether a StatusNotifierItem host runs: a watcher owns its name on the session bus and
// says a host has registered. One call to the watcher's name, which the bus answers with an
// error when nobody owns it (it starts no watcher for it).
QDBusMessage HostQuestion() {
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setAutoStartService(false);
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    return get;
}

bool HostAnswer(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool StatusNotifierHostPresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    return HostAnswer(bus.call(HostQuestion(), QDBus::Block, kHostAnswerLimitMs));
}

// What the tray host shows and does of an icon: its picture, tip and callback.
bool SameLook(const TrayIconState& a, const TrayIconState& b) {
    return a.hasCallback == b.hasCallback && a.uCallbackMessage == b.uCallbackMessage && a.tip == b.tip &&
           a.picture.width == b.picture.width && a.picture.height == b.picture.height &&
           a.picture.argb == b.picture.argb;
}

QIcon IconOf(const QImage& picture) {
    if (!picture.isNull()) return QIcon(QPixmap::fromImage(picture));
    QPixmap blank(16, 16);  // a tray icon needs a picture; an icon without one shows none
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// Lives on the UI thread. Qt decides once per process between the StatusNotifierItem and
// the XEmbed tray, when the first QSystemTrayIcon is made; so none is made before a tray
// of either kind runs, and until then we look for one again when the session bus or the X
// server says one may have come (a watcher taking its name or announcing a host, the tray
// selection changing owner); nothing is polled. Once made, Qt follows a tray that restarts.
// When no tray runs at the first look, nothing but the window can reach the program: the
// windows of the icons are shown.
class TrayPresenter : public QObject {
public:
    TrayPresenter() {
        // Sees the presses and releases on the icon of an X11 tray, which is a widget of ours.
        qApp->installEventFilter(this);
        bool noScreen = QGuiApplication::platformName() == QLatin1String("offscreen") ||
                        QGuiApplication::platformName() == QLatin1String("minimal");
        canShow_ = !noScreen;  // Qt has no tray without a screen
        // A look on each word, once the events of the moment have been handled.
        look_.setSingleShot(true);
        look_.setInterval(0);
        QObject::connect(&look_, &QTimer::timeout, this, [this] { ShowWaiting(); });
        // The first look's question goes out now, so that its answer comes while the program
        // makes its window rather than after.
        // Without a screen the session bus is not even connected to (that takes a thread).
        if (!canShow_) return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected())
            firstAsk_ = std::make_unique<QDBusPendingCall>(bus.asyncCall(HostQuestion(), kHostAnswerLimitMs));
    }

    void Apply(const TrayIconState& s, const QImage& picture) {
        auto key = std::make_pair(s.hWnd, s.uID);
        if (!s.present) {
            auto it = entries_.find(key);
            if (it != entries_.end()) {
                delete it->second.icon;
                entries_.erase(it);
            }
            return;
        }
        Entry& e = entries_[key];
        // Each setIcon and setToolTip is a signal to the tray host, which reads the icon
        // again: only what changed is set (a new handle of the same picture changes nothing).
        const bool newPicture = picture != e.picture;
        const bool newTip = s.tip != e.state.tip;
        e.state = s;
        e.picture = picture;
        if (e.icon) {
            if (newPicture) e.icon->setIcon(IconFor(picture));
            if (newTip) e.icon->setToolTip(QString::fromUtf16(s.tip.data(), static_cast<qsizetype>(s.tip.size())));
        } else {
            ShowWaiting();
        }
    }

private:
    struct Entry {
        TrayIconState state;
        QImage picture;
        QSystemTrayIcon* icon = nullptr;
    };

    // A button held on a widget of ours, whose callback's second half waits for its release.
    struct Held {
        QPointer<QWidget> widget;
        Qt::MouseButton button = Qt::NoButton;
        HWND hWnd = nullptr;
        UINT uID = 0, callback = 0, up = 0;
    };

    // The icon of each picture, made once: the program shows a few pictures in turn (port
    // open, closed, suspended), and a tap that suspends and resumes the bridge shows two.
    QIcon IconFor(const QImage& picture) {
        for (const auto& made : icons_)
            if (made.first == picture) return made.second;
        if (icons_.size() == kMaxIcons) icons_.erase(icons_.begin());
        icons_.emplace_back(picture, IconOf(picture));
        return icons_.back().second;
    }

    bool TrayRuns() {
        bool host;
        if (firstAsk_) {
            std::unique_ptr<QDBusPendingCall> asked = std::move(firstAsk_);
            asked->waitForFinished();
            host = HostAnswer(asked->reply());
        } else {
            host = StatusNotifierHostPresent();
        }
        return host || XEmbedTrayPresent();
    }

    void ShowWaiting() {
        bool waiting = false;
        for (auto& kv : entries_) waiting |= kv.second.icon == nullptr;
        if (!waiting || !canShow_) return;
        // Watched for from the first look that finds none, and looked for once more then: a
        // tray that came in between is not missed.
        if (!TrayRuns() && (watching_ || !WatchForATray() || !TrayRuns())) {
            if (!looked_) ShowWindowsForNoTray();
            looked_ = true;
            return;
        }
        looked_ = true;
        for (auto& kv : entries_)
            if (!kv.second.icon) Show(kv.second);
    }

    // Asks the session bus and the X server for word of a tray that may have come; true
    // when it started watching now.
    bool WatchForATray() {
        if (watching_) return false;
        watching_ = true;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            watcher_ = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
            QObject::connect(watcher_, &QDBusServiceWatcher::serviceRegistered, &look_, [this] { look_.start(); });
            // A watcher that runs before its host: the host's coming is announced.
            bus.connect(kWatcherService, kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierHostRegistered"),
                        &look_, SLOT(start()));
        }
        WatchXEmbedTray([this] { look_.start(); });
        return true;
    }

    void Show(Entry& e) {
        e.icon = new QSystemTrayIcon(IconFor(e.picture), this);
        e.icon->setToolTip(QString::fromUtf16(e.state.tip.data(), static_cast<qsizetype>(e.state.tip.size())));
        HWND hWnd = e.state.hWnd;
        UINT uID = e.state.uID;
        QObject::connect(e.icon, &QSystemTrayIcon::activated, this,
                         [this, hWnd, uID](QSystemTrayIcon::ActivationReason reason) { Activated(hWnd, uID, reason); });
        e.icon->show();
    }

    // No tray to show the icons at start: their windows are shown instead, once, and the
    // user is told. They leave the focus where it is: the keys the bridge types go to the
    // application that has it. A tray that comes later still gets the icons.
    void ShowWindowsForNoTray() {
        bool shown = false;
        for (auto& kv : entries_) {
            const TrayIconState& s = kv.second.state;
            if (kv.second.icon || !s.hasCallback) continue;
            std::shared_ptr<Window> w = GetLocalWindow(s.hWnd);
            if (!w || w->IsChild() || w->destroying) continue;
            if (!w->Visible()) ShowWindow(s.hWnd, SW_SHOWNOACTIVATE);
            shown = true;
        }
        if (shown)
            OutputDebugStringW(u"Quillon: no tray on this desktop shows its icon, so its window is shown; "
                               u"a second start of quillon shows it again\r\n");
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (!watched->isWidgetType()) return false;
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            pressedOn_ = static_cast<QWidget*>(watched);
        } else if (type == QEvent::MouseButtonRelease && held_.widget == watched) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == held_.button) {
                // A press taken off the icon before its release is no click.
                if (held_.widget->rect().contains(mouse->position().toPoint()))
                    PostMessageW(held_.hWnd, held_.callback, held_.uID, static_cast<LPARAM>(held_.up));
                held_ = Held{};
            }
        }
        return false;
    }

    // A click reaches the window as the record's callback message with the mouse messages
    // in lParam, as Windows sends them: the button's down when it goes down, its up when it
    // comes up. An X11 tray's icon reports the press while the button is still held; the
    // up then waits for the release. A StatusNotifierItem host reports a whole click.
    void Activated(HWND hWnd, UINT uID, QSystemTrayIcon::ActivationReason reason) {
        auto it = entries_.find(std::make_pair(hWnd, uID));
        if (it == entries_.end() || !it->second.state.hasCallback) return;
        UINT callback = it->second.state.uCallbackMessage;
        UINT first, second;
        Qt::MouseButton button;
        switch (reason) {
            case QSystemTrayIcon::Trigger: first = WM_LBUTTONDOWN; second = WM_LBUTTONUP; button = Qt::LeftButton; break;
            case QSystemTrayIcon::DoubleClick: first = WM_LBUTTONDBLCLK; second = WM_LBUTTONUP; button = Qt::LeftButton; break;
            case QSystemTrayIcon::Context: first = WM_RBUTTONDOWN; second = WM_RBUTTONUP; button = Qt::RightButton; break;
            case QSystemTrayIcon::MiddleClick: first = WM_MBUTTONDOWN; second = WM_MBUTTONUP; button = Qt::MiddleButton; break;
            default: return;
        }
        PostMessageW(hWnd, callback, uID, static_cast<LPARAM>(first));
        if (pressedOn_ && (QGuiApplication::mouseButtons() & button)) {
            held_ = Held{pressedOn_, button, hWnd, uID, callback, second};
            return;
        }
        PostMessageW(hWnd, callback, uID, static_cast<LPARAM>(second));
    }

    std::map<std::pair<HWND, UINT>, Entry> entries_;
    static constexpr size_t kMaxIcons = 8;
    std::vector<std::pair<QImage, QIcon>> icons_;
    QTimer look_;  // a look for a tray, soon
    std::unique_ptr<QDBusPendingCall> firstAsk_;  // the first look's question, asked at start
    QDBusServiceWatcher* watcher_ = nullptr;
    bool canShow_ = false;
    bool looked_ = false;    // whether a tray was looked for yet
    bool watching_ = false;  // whether word of a tray coming is asked for
    QPointer<QWidget> pressedOn_;  // the widget of the latest press
    Held held_;
};

std::mutex g_presenterLock;
TrayPresenter* g_presenter = nullptr;

}  // namespace

void StartQtBackend() {
    {
        std::lock_guard<std::mutex> g(g_presenterLock);
        if (g_presenter != nullptr) return;
        g_presenter = new TrayPresenter;
    }
    // Runs on the thread that changes an icon, under the tray's lock: the picture is
    // copied there and handed to the UI thread by a queued call, which never waits. A change
    // of nothing shown (a new handle of the same picture, as the watchdog names at each
    // failed open) is not handed on: the UI thread is not woken for it.
    auto shown = std::make_shared<std::map<std::pair<HWND, UINT>, TrayIconState>>();
    SetTrayObserver([shown](TrayIconState s) {
        auto key = std::make_pair(s.hWnd, s.uID);
        auto last = shown->find(key);
        if (!s.present) {
            if (last != shown->end()) shown->erase(last);
        } else if (last != shown->end() && SameLook(last->second, s)) {
            return;
        } else {
            (*shown)[key] = s;
        }
        QImage picture = ToQImage(s.picture);
        std::lock_guard<std::mutex> g(g_presenterLock);
        TrayPresenter* p = g_presenter;
        if (p == nullptr) return;
        QMetaObject::invokeMethod(p, [p, s = std::move(s), picture] { p->Apply(s, picture); }, Qt::QueuedConnection);
    });
}

void StopQtBackend() {
    SetTrayObserver(nullptr);  // waits for a change being handed over right now
    {
        std::lock_guard<std::mutex> g(g_presenterLock);
        delete g_presenter;  // its icons go, and calls still queued for it are dropped
        g_presenter = nullptr;
    }
    DetachUiThread();
}

}  // namespace qp
