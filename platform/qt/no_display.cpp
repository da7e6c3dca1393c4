// Quillon Qt backend: a start with no display to show on runs offscreen instead of ending.
#include "platform/qt/no_display.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace qp {
namespace {

// A server that accepts the connection but is stopped never sends its set-up; a busy
// desktop answers well within this.
constexpr auto kAnswerLimit = std::chrono::seconds(5);

bool IsSet(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

bool PlatformNamedOnCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
    return false;
}

// The connect runs on a thread of its own, so a display that never answers costs the
// limit and no more; that thread is then left to finish or not on its own.
bool XDisplayAnswers(const std::string& name) {
    auto answered = std::make_shared<std::promise<bool>>();
    std::future<bool> result = answered->get_future();
    std::thread([name, answered] {
        xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
        bool ok = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        answered->set_value(ok);
    }).detach();
    return result.wait_for(kAnswerLimit) == std::future_status::ready && result.get();
}

}  // namespace

void RunOffscreenWithoutDisplay(int argc, char** argv) {
    if (IsSet("QT_QPA_PLATFORM") || IsSet("WAYLAND_DISPLAY") || PlatformNamedOnCommandLine(argc, argv)) return;
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0' && XDisplayAnswers(display)) return;
    std::string shown = display ? std::string("DISPLAY=") + display : "DISPLAY unset";
    std::fprintf(stderr, "quillon: no display (%s): running without window and tray icon\n", shown.c_str());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
}

}  // namespace qp
