// Quillon Linux backend: the XTest sink. It types the character a key and Shift stand for
// on a US keyboard through the layout the X server has now, over a connection of its own.
//
// Only one worker thread ever touches that connection; callers hand it jobs and wait a
// bounded time, so a stalled or broken X server costs a caller at most kAnswerLimit once,
// after which events are dropped at once until the server answers again.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/posix/keyout.h"
#include "platform/posix/keyout_layout.h"
#include "platform/posix/keyout_map.h"
#include "platform/wince/kernel.h"

namespace qp {
namespace {

constexpr auto kAnswerLimit = std::chrono::milliseconds(1000);
constexpr auto kReconnectPause = std::chrono::seconds(2);
constexpr auto kShutdownLimit = std::chrono::seconds(2);
constexpr int kMaxSpareKeycodes = 8;

// ---- Xlib's process-wide error hooks: ours return, for our connections only ----

std::mutex g_displaysLock;
std::set<Display*>& OurDisplays() {
    static auto* displays = new std::set<Display*>();
    return *displays;
}
XErrorHandler g_previousErrorHandler = nullptr;
XIOErrorHandler g_previousIOErrorHandler = nullptr;

bool IsOurs(Display* d) {
    std::lock_guard<std::mutex> lock(g_displaysLock);
    return OurDisplays().count(d) != 0;
}

int OnXError(Display* d, XErrorEvent* e) {
    if (IsOurs(d)) return 0;  // a failed request of ours (a stale keycode): the event is lost
    return g_previousErrorHandler ? g_previousErrorHandler(d, e) : 0;
}

int OnXIOError(Display* d) {
    if (IsOurs(d)) return 0;  // the per-display exit handler below keeps the process alive
    return g_previousIOErrorHandler ? g_previousIOErrorHandler(d) : 0;
}

void InstallXlibHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        g_previousErrorHandler = XSetErrorHandler(OnXError);
        g_previousIOErrorHandler = XSetIOErrorHandler(OnXIOError);
    });
}

// ---- the X server's keymap, seen through KeymapView ----

class XkbKeymapView : public KeymapView {
public:
    XkbKeymapView(XkbDescPtr xkb, unsigned lockedMods, int group)
        : xkb_(xkb), locked_(lockedMods), group_(group) {}
    int MinKeycode() const override { return xkb_->min_key_code; }
    int MaxKeycode() const override { return xkb_->max_key_code; }
    uint32_t KeysymFor(int keycode, uint32_t held) const override {
        unsigned consumed = 0;
        KeySym sym = NoSymbol;
        unsigned state = XkbBuildCoreState((locked_ | held) & 0xFF, group_);
        if (!XkbTranslateKeyCode(xkb_, static_cast<KeyCode>(keycode), state, &consumed, &sym)) return 0;
        return static_cast<uint32_t>(sym);
    }
    uint32_t ModifiersOf(int keycode) const override {
        return xkb_->map && xkb_->map->modmap ? xkb_->map->modmap[keycode] : 0;
    }

private:
    XkbDescPtr xkb_;
    unsigned locked_;
    int group_;
};

// ---- the jobs between callers and the worker ----

struct Job {
    bool press;
    BYTE vk;
    bool shifted;  // Shift as the caller had it at the key-down
    uint64_t seq;
};

struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::deque<Job> queue;
    uint64_t nextSeq = 1;
    uint64_t doneSeq = 0;
    bool stop = false;
    bool exited = false;
    bool stalled = false;
    // Caller side: Shift from the VK_SHIFT events, and the keys whose down went to the
    // worker (their up is never dropped, so no key stays down).
    bool shiftDown = false;
    bool accepted[256] = {};
};

// ---- the worker's connection ----

class XTestConnection {
public:
    explicit XTestConnection(std::string display) : name_(std::move(display)) {}

    void Run(const Job& job) {
        if (job.press) Press(job);
        else Release(job.vk);
    }

    // Lets go of everything still held and gives back the spare keycodes.
    void Shutdown() {
        if (dpy_ && !broken_) {
            for (int vk = 0; vk < 256; ++vk)
                if (held_[vk].down) Release(static_cast<BYTE>(vk));
            for (int kc : bound_) {
                KeySym none = NoSymbol;
                XChangeKeyboardMapping(dpy_, kc, 1, &none, 1);
            }
            XSync(dpy_, False);
        }
        Disconnect();
    }

private:
    struct Held {
        bool down = false;
        KeyChord chord;
    };

    static void OnIOErrorExit(Display*, void* self) { static_cast<XTestConnection*>(self)->broken_ = true; }

    void Report(const char16_t* text) {
        if (reported_) return;
        reported_ = true;
        NKDbgPrintfW(TEXT("%s"), text);
    }

    bool Connect() {
        auto now = std::chrono::steady_clock::now();
        if (attempted_ && now - lastAttempt_ < kReconnectPause) return false;
        attempted_ = true;
        lastAttempt_ = now;
        InstallXlibHooks();
        dpy_ = XOpenDisplay(name_.empty() ? nullptr : name_.c_str());
        if (dpy_ == nullptr) {
            Report(TEXT("Key output: cannot open the X display; key events are dropped\r\n"));
            return false;
        }
        {
            std::lock_guard<std::mutex> lock(g_displaysLock);
            OurDisplays().insert(dpy_);
        }
        XSetIOErrorExitHandler(dpy_, OnIOErrorExit, this);
        broken_ = false;
        int ev, err, major, minor;
        int opcode, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
        if (!XTestQueryExtension(dpy_, &ev, &err, &major, &minor) ||
            !XkbQueryExtension(dpy_, &opcode, &xkbEvent_, &err, &xkbMajor, &xkbMinor)) {
            Report(TEXT("Key output: the X server lacks XTest or XKB; key events are dropped\r\n"));
            Disconnect();
            return false;
        }
        XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                        XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
        mapStale_ = true;
        return true;
    }

    void Disconnect() {
        if (dpy_ == nullptr) return;
        if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
        xkb_ = nullptr;
        XCloseDisplay(dpy_);  // also after an I/O error: it only frees what is left
        {
            std::lock_guard<std::mutex> lock(g_displaysLock);
            OurDisplays().erase(dpy_);
        }
        dpy_ = nullptr;
        for (Held& h : held_) h.down = false;
        bound_.clear();
        spares_.clear();
    }

    // True when the connection can be used; says once when it broke.
    bool Ready() {
        if (dpy_ && broken_) {
            Disconnect();
            Report(TEXT("Key output: the X connection broke; key events are dropped\r\n"));
        }
        return dpy_ != nullptr || Connect();
    }

    bool Healthy() {
        if (!broken_) return true;
        Disconnect();
        Report(TEXT("Key output: the X connection broke; key events are dropped\r\n"));
        return false;
    }

    bool LoadKeymap() {
        if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
        xkb_ = XkbGetMap(dpy_, XkbAllClientInfoMask, XkbUseCoreKbd);
        mapStale_ = xkb_ == nullptr;
        if (xkb_ && spares_.empty()) {
            // Keycodes without any keysym, highest first: room for keysyms the layout lacks.
            for (int kc = xkb_->max_key_code; kc >= xkb_->min_key_code; --kc) {
                if (XkbKeyNumSyms(xkb_, kc) == 0) spares_.push_back(kc);
                if (static_cast<int>(spares_.size()) == kMaxSpareKeycodes) break;
            }
        }
        return xkb_ != nullptr;
    }

    void NoteMapChanges() {
        while (XPending(dpy_) > 0) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type == MappingNotify || ev.type == xkbEvent_) mapStale_ = true;
        }
    }

    bool IsHeldKeycode(int kc) const {
        for (const Held& h : held_)
            if (h.down && h.chord.keycode == kc) return true;
        return false;
    }

    // Binds the keysym to a spare keycode until the spare is needed again (clients read
    // the new mapping when its notice reaches them, so it is not taken back at once).
    bool BindSpare(KeySym sym) {
        for (size_t tries = 0; tries < spares_.size(); ++tries) {
            int kc = spares_[nextSpare_++ % spares_.size()];
            if (IsHeldKeycode(kc)) continue;
            KeySym syms[2] = {sym, sym};
            XChangeKeyboardMapping(dpy_, kc, 2, syms, 1);
            XSync(dpy_, False);
            bound_.insert(kc);
            return LoadKeymap();
        }
        return false;
    }

    void Press(const Job& job) {
        if (!Ready()) return;
        NoteMapChanges();
        if (mapStale_ && !LoadKeymap()) return;
        XkbStateRec state;
        if (XkbGetState(dpy_, XkbUseCoreKbd, &state) != Success || !Healthy()) return;

        const VirtualKeyInfo& info = LookupVirtualKey(job.vk);
        bool character = info.kind == VirtualKeyKind::Character;
        KeySym sym = character && job.shifted ? info.shiftedKeysym : info.keysym;
        KeyChord chord;
        bool found = FindKeyChord(XkbKeymapView(xkb_, state.locked_mods, state.group), sym, &chord);
        if (!found && BindSpare(sym))
            found = FindKeyChord(XkbKeymapView(xkb_, state.locked_mods, state.group), sym, &chord);
        if (!found || !Healthy()) return;
        // A key that is no character keeps the caller's Shift (Shift+Tab, Shift+F5);
        // modifiers and lock keys go alone.
        if (info.kind == VirtualKeyKind::Key && job.shifted) {
            int shiftKey = FindShiftKey(XkbKeymapView(xkb_, state.locked_mods, state.group));
            bool has = false;
            for (int i = 0; i < chord.modifierCount; ++i) has |= chord.modifierKeys[i] == shiftKey;
            if (shiftKey != 0 && !has && chord.modifierCount < 2)
                chord.modifierKeys[chord.modifierCount++] = shiftKey;
        }
        for (int i = 0; i < chord.modifierCount; ++i)
            XTestFakeKeyEvent(dpy_, chord.modifierKeys[i], True, CurrentTime);
        XTestFakeKeyEvent(dpy_, chord.keycode, True, CurrentTime);
        held_[job.vk].down = true;
        held_[job.vk].chord = chord;
        XSync(dpy_, False);
        if (Healthy()) reported_ = false;
    }

    void Release(BYTE vk) {
        Held& h = held_[vk];
        if (!h.down) return;
        h.down = false;
        if (dpy_ == nullptr || !Healthy()) return;  // its press went with the old connection
        XTestFakeKeyEvent(dpy_, h.chord.keycode, False, CurrentTime);
        for (int i = h.chord.modifierCount - 1; i >= 0; --i)
            XTestFakeKeyEvent(dpy_, h.chord.modifierKeys[i], False, CurrentTime);
        XSync(dpy_, False);
        Healthy();
    }

    std::string name_;
    Display* dpy_ = nullptr;
    XkbDescPtr xkb_ = nullptr;
    int xkbEvent_ = -1;
    bool mapStale_ = true;
    bool broken_ = false;
    bool attempted_ = false;
    bool reported_ = false;
    std::chrono::steady_clock::time_point lastAttempt_;
    Held held_[256];
    std::vector<int> spares_;
    std::set<int> bound_;
    size_t nextSpare_ = 0;
};

void WorkerMain(std::shared_ptr<Shared> s, std::string display) {
    XTestConnection conn(std::move(display));
    std::unique_lock<std::mutex> lock(s->m);
    for (;;) {
        s->cv.wait(lock, [&] { return s->stop || !s->queue.empty(); });
        if (s->queue.empty()) break;  // stopping, with nothing left to do
        Job job = s->queue.front();
        s->queue.pop_front();
        lock.unlock();
        conn.Run(job);
        lock.lock();
        s->doneSeq = job.seq;
        bool recovered = s->stalled && s->queue.empty();
        if (recovered) s->stalled = false;
        s->cv.notify_all();
        if (recovered) {
            lock.unlock();
            NKDbgPrintfW(TEXT("Key output: the X server answers again\r\n"));
            lock.lock();
        }
    }
    lock.unlock();
    conn.Shutdown();
    lock.lock();
    s->exited = true;
    s->cv.notify_all();
}

class XTestKeySink : public KeySink {
public:
    explicit XTestKeySink(const std::string& display) : s_(std::make_shared<Shared>()) {
        worker_ = std::thread(WorkerMain, s_, display);
    }

    ~XTestKeySink() override {
        std::unique_lock<std::mutex> lock(s_->m);
        s_->stop = true;
        s_->cv.notify_all();
        bool exited = s_->cv.wait_for(lock, kShutdownLimit, [&] { return s_->exited; });
        lock.unlock();
        // A worker stuck in Xlib keeps its own share of the state and ends with the process.
        if (exited) worker_.join();
        else worker_.detach();
    }

    void Send(const KeyEvent& event) override {
        std::unique_lock<std::mutex> lock(s_->m);
        if (event.vk == VK_SHIFT) {
            // Shift only says which character is meant; the worker presses the real Shift
            // for a character that needs it, on the layout X has now.
            s_->shiftDown = !event.IsUp();
            return;
        }
        if (!IsSendableKey(LookupVirtualKey(event.vk))) return;
        uint64_t seq = s_->nextSeq;
        if (!event.IsUp()) {
            if (s_->stalled) return;  // dropped; said when the stall began
            s_->accepted[event.vk] = true;
            s_->queue.push_back(Job{true, event.vk, s_->shiftDown, seq});
        } else {
            if (!s_->accepted[event.vk]) return;
            s_->accepted[event.vk] = false;
            s_->queue.push_back(Job{false, event.vk, false, seq});
        }
        ++s_->nextSeq;
        s_->cv.notify_all();
        if (s_->stalled) return;  // a key-up waits in the queue for the server
        if (!s_->cv.wait_for(lock, kAnswerLimit, [&] { return s_->doneSeq >= seq; })) {
            s_->stalled = true;
            lock.unlock();
            NKDbgPrintfW(TEXT("Key output: the X server does not answer; key events are dropped\r\n"));
        }
    }

private:
    std::shared_ptr<Shared> s_;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<KeySink> MakeXTestKeySink(const std::string& display) {
    return std::make_unique<XTestKeySink>(display);
}

}  // namespace qp
