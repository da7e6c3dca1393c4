// Quillon Linux backend: the XTest sink. It types the character a key and Shift stand for
// on a US keyboard through the layout the X server has now, over a connection of its own.
// A character the layout has only as a dead key goes out as that dead key and Space, which
// the client composes into the character; one it lacks altogether is bound to a spare
// keycode.
//
// The worker opens the connection, reads the keymap and finds its keys as soon as the sink
// is made, so the first key finds them ready. Per key it does only what changed: the keys
// of every keysym it can type (KeyChordMap) are found once per keymap and lock state, and
// found again when the server announces a new keymap or we bind a spare keycode; Caps Lock
// and the group come from the server's XKB state notices, not from a question per key. A
// key's press and release are written out without waiting for the server: the only
// question asked while typing is a probe, at most one every half second of typing (and one
// every 256 keys typed faster than that), whose answer shows that the server still takes
// what we write.
//
// The connection is XCB's: a broken server makes calls fail instead of ending the process,
// and nothing is process-wide. One thread at a time uses it. A key press that needs nothing
// from the server (its keys known, no keymap to fetch), and every release, is written by the
// caller's own thread, which spares each key a hand-over between threads; everything else
// goes to the worker, and callers wait for it a bounded time. A probe left unanswered for
// kAnswerLimit, or a worker that does not finish in that time, means the server has
// stalled: from then on events are dropped at once until the server answers again, so a
// stalled X server costs a caller at most kAnswerLimit once. The keys written before the
// stall was found reach the server when it goes on.
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>
// xcb/xkb.h names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/linux/keys/keyout.h"
#include "platform/linux/keys/keyout_layout.h"
#include "platform/linux/keys/keyout_map.h"
#include "platform/linux/keys/keyout_never_sent.h"
#include "platform/linux/keys/keyout_xkb.h"
#include "platform/wince/kernel.h"

namespace qp {
namespace {

constexpr auto kAnswerLimit = std::chrono::milliseconds(1000);
constexpr auto kReconnectPause = std::chrono::seconds(2);
constexpr auto kShutdownLimit = std::chrono::seconds(2);
// While typing, a probe goes to the server at most this often...
constexpr auto kProbeEvery = std::chrono::milliseconds(500);
// ...and after this many keys without an answer the next one waits for it (bounded by
// kAnswerLimit).
constexpr int kMostUnansweredKeys = 256;
// How often a worker looks for the answer that ends a stall.
constexpr auto kStallLook = std::chrono::milliseconds(20);
constexpr int kMaxSpareKeycodes = 8;
// Chord maps kept for lock states seen since the keymap came (Caps Lock on and off, Num
// Lock, a second group); more than this many and the oldest go.
constexpr size_t kMaxChordMaps = 8;

// Every keysym a virtual key can ask for: what the chord maps are built for.
const std::vector<uint32_t>& SendableKeysyms() {
    static const std::vector<uint32_t>* syms = [] {
        auto* v = new std::vector<uint32_t>;
        for (int vk = 0; vk < 256; ++vk) {
            if (!IsSendableKey(static_cast<BYTE>(vk))) continue;
            const VirtualKeyInfo& info = LookupVirtualKey(static_cast<BYTE>(vk));
            if (info.keysym != 0) v->push_back(info.keysym);
            if (info.shiftedKeysym != 0) v->push_back(info.shiftedKeysym);
        }
        return v;
    }();
    return *syms;
}

// ---- the jobs between callers and the worker ----

class XTestConnection;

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
    XTestConnection* conn = nullptr;  // the worker's, while it runs
    bool busy = false;                // a thread is using conn
    bool started = false;  // the worker's first connection is made, or has failed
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
    ~XTestConnection() {
        Disconnect();
        if (context_) xkb_context_unref(context_);
    }

    // Opens the connection and reads the keymap and its keys before any key asks for them,
    // so that the first scan after start costs no more than a later one.
    void Start() {
        if (Ready() && keymap_ != nullptr) CurrentMap();
    }

    void Run(const Job& job) {
        if (job.press) Press(job, true);
        else Release(job.vk);
    }

    // A caller's press: false, with nothing done, when it would have to wait for the server.
    bool PressAtOnce(const Job& job) { return Press(job, false); }
    // A caller's release: it never needs the server.
    void ReleaseAtOnce(BYTE vk) { Release(vk); }

    // True when no probe waits for its answer (the one waiting has had it, if it came).
    bool ProbeAnswered() {
        if (!probing_) return true;
        if (!Healthy()) {
            probing_ = false;  // the connection is gone, and the probe with it
            return true;
        }
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(conn_, probe_.sequence, &reply, &error) == 0) return false;
        std::free(reply);
        std::free(error);
        probing_ = false;
        unanswered_ = 0;
        return true;
    }

    // True when the server has left a probe unanswered for kAnswerLimit, or has not taken
    // what we wrote in that time.
    bool Unanswered() {
        return stuck_ || (!ProbeAnswered() && std::chrono::steady_clock::now() - probeSent_ >= kAnswerLimit);
    }

    // True when the server takes what we write and has answered the probe: a stall is over.
    bool Answering() {
        if (stuck_ && Healthy()) Flush();
        if (stuck_ && Healthy()) return false;
        stuck_ = false;
        return ProbeAnswered();
    }

    // Lets go of everything still held and gives back the spare keycodes.
    void Shutdown() {
        if (conn_ && !xcb_connection_has_error(conn_)) {
            for (int vk = 0; vk < 256; ++vk)
                if (held_[vk].down) Release(static_cast<BYTE>(vk));
            for (int kc : bound_) {
                xcb_keysym_t none[2] = {0, 0};
                xcb_change_keyboard_mapping(conn_, 1, static_cast<xcb_keycode_t>(kc), 2, none);
            }
            Sync();
        }
        Disconnect();
    }

private:
    struct Held {
        bool down = false;
        KeyChord chord;
    };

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
        if (context_ == nullptr) context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        conn_ = xcb_connect(name_.empty() ? nullptr : name_.c_str(), nullptr);
        if (xcb_connection_has_error(conn_)) {
            xcb_disconnect(conn_);
            conn_ = nullptr;
            Report(TEXT("Key output: cannot open the X display; key events are dropped\r\n"));
            return false;
        }
        const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(conn_, &xcb_test_id);
        bool ok = context_ != nullptr && xtest != nullptr && xtest->present &&
                  xkb_x11_setup_xkb_extension(conn_, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                              XKB_X11_MIN_MINOR_XKB_VERSION,
                                              XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                              &xkbEvent_, nullptr) == 1;
        if (ok) device_ = xkb_x11_get_core_keyboard_device_id(conn_);
        if (!ok || device_ < 0) {
            Report(TEXT("Key output: the X server lacks XTest or XKB; key events are dropped\r\n"));
            Disconnect();
            return false;
        }
        // Layout changes (setxkbmap, xmodmap, our own spare keycodes) announce themselves,
        // and so do changes of the locks and the group; the other state changes (our own
        // Shift going down and up) are not asked for.
        const uint16_t all = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const uint16_t events = all | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        const uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                               XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_KEY_ACTIONS |
                               XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events_details_t details = {};
        details.affectState = details.stateDetails =
            XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH |
            XCB_XKB_STATE_PART_GROUP_LOCK;
        xcb_xkb_select_events_aux(conn_, static_cast<xcb_xkb_device_spec_t>(device_), events, 0, all, parts,
                                  parts, &details);
        // The state as it is now; from here on its notices keep it.
        xcb_xkb_get_state_reply_t* state = xcb_xkb_get_state_reply(
            conn_, xcb_xkb_get_state(conn_, static_cast<xcb_xkb_device_spec_t>(device_)), nullptr);
        if (state != nullptr) {
            locks_ = LockState{state->baseMods, state->latchedMods, state->lockedMods,
                               state->baseGroup,  state->latchedGroup, state->lockedGroup};
            std::free(state);
        }
        mapStale_ = true;
        if (!LoadKeymap()) {
            Healthy();
            return conn_ != nullptr;
        }
        return true;
    }

    void Disconnect() {
        DropKeymap();
        if (conn_) xcb_disconnect(conn_);
        conn_ = nullptr;
        probing_ = false;
        stuck_ = false;
        unanswered_ = 0;
        for (Held& h : held_) h.down = false;
        bound_.clear();
        spares_.clear();
    }

    // False, after saying so once, when the connection broke.
    bool Healthy() {
        if (conn_ && !xcb_connection_has_error(conn_)) return true;
        if (conn_) {
            Disconnect();
            Report(TEXT("Key output: the X connection broke; key events are dropped\r\n"));
        }
        return false;
    }

    bool Ready() { return Healthy() || (conn_ == nullptr && Connect()); }

    // One round trip: everything sent before has reached the server.
    void Sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

    // Writes out what is buffered, once the socket takes data: a server that reads nothing
    // (stopped) leaves the socket full after some tens of keys (each small write takes far
    // more room there than its bytes), and a write then would block. Waits for that at most
    // kAnswerLimit; a connection whose socket stays full is stuck, and nothing more is
    // written to it until the socket takes data again.
    void Flush() {
        pollfd fd{xcb_get_file_descriptor(conn_), POLLOUT, 0};
        const auto until = std::chrono::steady_clock::now() + (stuck_ ? std::chrono::milliseconds(0) : kAnswerLimit);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            int ready = poll(&fd, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (ready > 0) break;
            if (ready < 0 && errno == EINTR) continue;
            if (left.count() <= 0 || ready < 0) {
                stuck_ = true;
                return;
            }
        }
        stuck_ = false;
        xcb_flush(conn_);
    }

    // After a key's events are written: sends a probe when one is due, waits for its answer
    // when too many keys have gone without one, and writes everything out.
    void KeyWritten() {
        ++unanswered_;
        ProbeAnswered();
        auto now = std::chrono::steady_clock::now();
        if (!probing_ && (now - probeSent_ >= kProbeEvery || unanswered_ >= kMostUnansweredKeys)) {
            probe_ = xcb_get_input_focus(conn_);
            probing_ = true;
            probeSent_ = now;
        }
        Flush();
        if (stuck_ || unanswered_ < kMostUnansweredKeys) return;
        const auto until = probeSent_ + kAnswerLimit;
        while (!ProbeAnswered() && Healthy()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd fd{xcb_get_file_descriptor(conn_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()) + 1);
        }
    }

    void DropKeymap() {
        maps_.clear();
        view_.reset();
        if (state_) xkb_state_unref(state_);
        state_ = nullptr;
        if (keymap_) xkb_keymap_unref(keymap_);
        keymap_ = nullptr;
    }

    bool LoadKeymap() {
        DropKeymap();
        keymap_ = xkb_x11_keymap_new_from_device(context_, conn_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
        mapStale_ = keymap_ == nullptr;
        if (keymap_) {
            state_ = xkb_state_new(keymap_);
            ApplyLocks();
        }
        if (keymap_ && spares_.empty()) {
            // Keycodes without any keysym, highest first: room for keysyms the layout lacks.
            for (xkb_keycode_t kc = xkb_keymap_max_keycode(keymap_); kc >= xkb_keymap_min_keycode(keymap_); --kc) {
                if (xkb_keymap_num_layouts_for_key(keymap_, kc) == 0) spares_.push_back(static_cast<int>(kc));
                if (static_cast<int>(spares_.size()) == kMaxSpareKeycodes || kc == 0) break;
            }
        }
        return keymap_ != nullptr;
    }

    // The server's state as its last notice gave it, applied to the keymap's state.
    void ApplyLocks() {
        if (state_ == nullptr) return;
        xkb_state_update_mask(state_, locks_.baseMods, locks_.latchedMods, locks_.lockedMods,
                              static_cast<xkb_layout_index_t>(locks_.baseGroup),
                              static_cast<xkb_layout_index_t>(locks_.latchedGroup),
                              static_cast<xkb_layout_index_t>(locks_.lockedGroup));
    }

    // Takes in the notices that came: keymap changes make the keymap stale, state notices
    // bring the locks and the group.
    void NoteServerChanges() {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
            uint8_t type = ev->response_type & 0x7F;
            if (type == XCB_MAPPING_NOTIFY) {
                mapStale_ = true;
            } else if (type == xkbEvent_) {
                const auto* state = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(ev);
                if (state->xkbType == XCB_XKB_STATE_NOTIFY) {
                    locks_ = LockState{state->baseMods, state->latchedMods, state->lockedMods,
                                       state->baseGroup,  state->latchedGroup, state->lockedGroup};
                    ApplyLocks();
                } else {
                    mapStale_ = true;
                }
            }
            std::free(ev);
        }
    }

    // The chords for the keymap and the locks in effect now, found once for each.
    const KeyChordMap& CurrentMap() {
        xkb_mod_mask_t locked = xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED);
        xkb_layout_index_t layout = xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
        for (const ChordMapEntry& m : maps_)
            if (m.locked == locked && m.layout == layout) return *m.map;
        if (maps_.size() >= kMaxChordMaps) maps_.erase(maps_.begin());
        maps_.push_back(ChordMapEntry{
            locked, layout,
            std::make_unique<KeyChordMap>(XkbKeymapView(keymap_, locked, layout), SendableKeysyms(),
                                          ChordSearch{0, 0, nullptr, SpacingDeadKeys()})});
        return *maps_.back().map;
    }

    bool IsHeldKeycode(int kc) const {
        for (const Held& h : held_)
            if (h.down && h.chord.keycode == kc) return true;
        return false;
    }

    // Binds the keysym to a spare keycode until the spare is needed again (clients read
    // the new mapping when its notice reaches them, so it is not taken back at once).
    bool BindSpare(xcb_keysym_t sym) {
        for (size_t tries = 0; tries < spares_.size(); ++tries) {
            int kc = spares_[nextSpare_++ % spares_.size()];
            if (IsHeldKeycode(kc)) continue;
            xcb_keysym_t syms[2] = {sym, sym};
            xcb_change_keyboard_mapping(conn_, 1, static_cast<xcb_keycode_t>(kc), 2, syms);
            Sync();
            bound_.insert(kc);
            return LoadKeymap();
        }
        return false;
    }

    void FakeKey(int keycode, bool press) {
        xcb_test_fake_input(conn_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, static_cast<uint8_t>(keycode),
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    // With mayAsk false, a press that would have to wait for the server (to connect, fetch
    // a keymap or bind a spare keycode) is not made and false returned; true otherwise.
    bool Press(const Job& job, bool mayAsk) {
        if (!mayAsk && (conn_ == nullptr || !Healthy())) return false;
        if (!Ready()) return true;
        NoteServerChanges();
        if (mapStale_ && !mayAsk) return false;
        if (mapStale_ && !LoadKeymap()) {
            Healthy();
            return true;
        }

        const VirtualKeyInfo& info = LookupVirtualKey(job.vk);
        bool character = info.kind == VirtualKeyKind::Character;
        xcb_keysym_t sym = character && job.shifted ? info.shiftedKeysym : info.keysym;
        KeyChord chord, dead;
        bool found = sym != 0 && CurrentMap().Find(sym, &chord);
        // A character the layout has only as a dead key: the dead key, then Space.
        bool viaDeadKey = !found && character && sym != 0 && CurrentMap().FindDeadKey(sym, &dead, &chord);
        found = found || viaDeadKey;
        if (!found && sym != 0 && !mayAsk) return false;
        if (!found && sym != 0 && BindSpare(sym)) found = CurrentMap().Find(sym, &chord);
        if (!found || !Healthy()) return true;
        // A key that is no character keeps the caller's Shift (Shift+Tab, Shift+F5).
        if (info.kind == VirtualKeyKind::Key && job.shifted) {
            int shiftKey = CurrentMap().ShiftKey();
            bool has = false;
            for (int i = 0; i < chord.modifierCount; ++i) has |= chord.modifierKeys[i] == shiftKey;
            if (shiftKey != 0 && !has && chord.modifierCount < 2)
                chord.modifierKeys[chord.modifierCount++] = shiftKey;
        }
        if (StandsForNeverSent(job.vk, chord) || (viaDeadKey && StandsForNeverSent(job.vk, dead))) return true;
        if (viaDeadKey) {
            for (int i = 0; i < dead.modifierCount; ++i) FakeKey(dead.modifierKeys[i], true);
            FakeKey(dead.keycode, true);
            FakeKey(dead.keycode, false);
            for (int i = dead.modifierCount - 1; i >= 0; --i) FakeKey(dead.modifierKeys[i], false);
        }
        for (int i = 0; i < chord.modifierCount; ++i) FakeKey(chord.modifierKeys[i], true);
        FakeKey(chord.keycode, true);
        held_[job.vk].down = true;
        held_[job.vk].chord = chord;
        Flush();  // out to the server, without waiting for it
        if (Healthy()) reported_ = false;
        return true;
    }

    // Whether the chord, on the server's keymap as it is now, stands for a keysym no sink
    // sends (a key bound to F17 that gives XF86Launch8 with Shift; a Shift key that is Caps
    // Lock): then the key goes out as nothing, as a never-sent virtual key does.
    bool StandsForNeverSent(BYTE vk, const KeyChord& chord) {
        xkb_mod_mask_t locked = xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED);
        xkb_layout_index_t layout = xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE);
        if (view_ == nullptr || viewLocked_ != locked || viewLayout_ != layout) {
            view_ = std::make_unique<XkbKeymapView>(keymap_, locked, layout);
            viewLocked_ = locked;
            viewLayout_ = layout;
        }
        const XkbKeymapView& view = *view_;
        uint32_t held = 0;
        uint32_t sym = 0;
        for (int i = 0; i < chord.modifierCount && sym == 0; ++i) {
            uint32_t own = view.KeysymFor(chord.modifierKeys[i], 0);
            if (IsNeverSentKeysym(own)) sym = own;
            held |= view.ModifiersOf(chord.modifierKeys[i]);
        }
        if (sym == 0) {
            uint32_t own = view.KeysymFor(chord.keycode, held);
            if (IsNeverSentKeysym(own)) sym = own;
        }
        if (sym == 0) return false;
        if (!neverSentSaid_[vk]) {
            neverSentSaid_[vk] = true;
            char name[64] = {0};
            xkb_keysym_get_name(sym, name, sizeof name);
            const char* vkName = LookupVirtualKey(vk).name;
            NKDbgPrintfW(TEXT("Key output: %hs is %hs on the X server's keyboard, a key that acts on the system; ")
                             TEXT("not sent\r\n"),
                         vkName ? vkName : "the key", name);
        }
        return true;
    }

    void Release(BYTE vk) {
        Held& h = held_[vk];
        if (!h.down) return;
        h.down = false;
        if (!Healthy()) return;  // its press went with the old connection
        FakeKey(h.chord.keycode, false);
        for (int i = h.chord.modifierCount - 1; i >= 0; --i) FakeKey(h.chord.modifierKeys[i], false);
        KeyWritten();
        Healthy();
    }

    // The server's keyboard state, as XKB's state notices give it.
    struct LockState {
        uint8_t baseMods = 0, latchedMods = 0, lockedMods = 0;
        int16_t baseGroup = 0, latchedGroup = 0;
        uint8_t lockedGroup = 0;
    };
    struct ChordMapEntry {
        xkb_mod_mask_t locked;
        xkb_layout_index_t layout;
        std::unique_ptr<KeyChordMap> map;
    };

    std::string name_;
    xcb_connection_t* conn_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;  // the keymap with the server's locks and group
    LockState locks_;
    std::vector<ChordMapEntry> maps_;
    int32_t device_ = -1;
    uint8_t xkbEvent_ = 0;
    bool mapStale_ = true;
    bool attempted_ = false;
    bool reported_ = false;
    std::chrono::steady_clock::time_point lastAttempt_;
    // The probe: its request while it waits for the answer, when it was sent, and the keys
    // written since the last answer.
    bool probing_ = false;
    xcb_get_input_focus_cookie_t probe_{};
    std::chrono::steady_clock::time_point probeSent_;
    int unanswered_ = 0;
    bool stuck_ = false;  // the socket did not take our writes within kAnswerLimit
    Held held_[256];
    bool neverSentSaid_[256] = {};
    std::unique_ptr<XkbKeymapView> view_;  // the keymap with the locks and group in effect, for StandsForNeverSent
    xkb_mod_mask_t viewLocked_ = 0;
    xkb_layout_index_t viewLayout_ = 0;
    std::vector<int> spares_;
    std::set<int> bound_;
    size_t nextSpare_ = 0;
};

void WorkerMain(std::shared_ptr<Shared> s, std::string display) {
    XTestConnection conn(std::move(display));
    conn.Start();
    std::unique_lock<std::mutex> lock(s->m);
    s->conn = &conn;
    s->started = true;
    s->cv.notify_all();
    auto recover = [&] {
        s->stalled = false;
        lock.unlock();
        NKDbgPrintfW(TEXT("Key output: the X server answers again\r\n"));
        lock.lock();
    };
    for (;;) {
        auto work = [&] { return !s->busy && (s->stop || !s->queue.empty()); };
        // While stalled, it looks for the answer that ends the stall every kStallLook.
        if (s->stalled) s->cv.wait_for(lock, kStallLook, work);
        else s->cv.wait(lock, [&] { return s->stalled || work(); });
        if (s->busy) continue;
        if (s->queue.empty()) {
            if (s->stop) break;  // stopping, with nothing left to do
            if (!s->stalled) continue;
            s->busy = true;
            lock.unlock();
            bool answered = conn.Answering();
            lock.lock();
            s->busy = false;
            if (answered && s->stalled && s->queue.empty()) recover();
            s->cv.notify_all();
            continue;
        }
        Job job = s->queue.front();
        s->queue.pop_front();
        s->busy = true;
        lock.unlock();
        conn.Run(job);
        bool answered = conn.Answering();
        lock.lock();
        s->busy = false;
        s->doneSeq = job.seq;
        if (s->stalled && s->queue.empty() && answered) recover();
        s->cv.notify_all();
    }
    s->conn = nullptr;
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
        // The sink is ready when its connection is (or has failed): a process that ends
        // right after making it must not find the worker still inside xcb and xkbcommon.
        std::unique_lock<std::mutex> lock(s_->m);
        s_->cv.wait_for(lock, kAnswerLimit, [&] { return s_->started; });
    }

    ~XTestKeySink() override {
        std::unique_lock<std::mutex> lock(s_->m);
        s_->stop = true;
        s_->cv.notify_all();
        bool exited = s_->cv.wait_for(lock, kShutdownLimit, [&] { return s_->exited; });
        lock.unlock();
        // A worker stuck waiting for the X server keeps its own share of the state and ends
        // with the process.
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
        if (!IsSendableKey(event.vk)) return;
        uint64_t seq = s_->nextSeq;
        const bool up = event.IsUp();
        if (!up && s_->stalled) return;  // dropped; said when the stall began
        if (up && !s_->accepted[event.vk]) return;
        s_->accepted[event.vk] = !up;
        Job job{!up, event.vk, !up && s_->shiftDown, seq};
        ++s_->nextSeq;
        if (s_->conn != nullptr && !s_->busy && s_->queue.empty() && !s_->stop) {
            s_->busy = true;
            lock.unlock();
            bool made = true;
            if (up) s_->conn->ReleaseAtOnce(event.vk);
            else made = s_->conn->PressAtOnce(job);
            bool unanswered = made && s_->conn->Unanswered();
            lock.lock();
            s_->busy = false;
            if (made) {
                s_->doneSeq = seq;
                s_->cv.notify_all();
                if (unanswered && !s_->stalled) Stalled(lock);
                return;
            }
            // First in line: whatever came while this thread tried came after it.
            s_->queue.push_front(job);
        } else {
            s_->queue.push_back(job);
        }
        s_->cv.notify_all();
        if (s_->stalled) return;  // a key-up waits in the queue for the server
        if (!s_->cv.wait_for(lock, kAnswerLimit, [&] { return s_->doneSeq >= seq; })) Stalled(lock);
    }

private:
    // Marks the server stalled and says so, once a stall.
    void Stalled(std::unique_lock<std::mutex>& lock) {
        s_->stalled = true;
        s_->cv.notify_all();  // the worker looks for the answer from now on
        lock.unlock();
        NKDbgPrintfW(TEXT("Key output: the X server does not answer; key events are dropped\r\n"));
    }

    std::shared_ptr<Shared> s_;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<KeySink> MakeXTestKeySink(const std::string& display) {
    return std::make_unique<XTestKeySink>(display);
}

}  // namespace qp
