// Test support on Windows: the program's keybd_event calls, taken before the backend turns
// them into input for the system.
#include <mutex>

#include "tests/support/key_sink.h"

namespace qw {
extern void (*g_testKeybdHook)(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extraInfo);
}

namespace qtest {
namespace {

std::mutex g_lock;
std::shared_ptr<KeySink> g_sink;

void Deliver(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extraInfo) {
    std::shared_ptr<KeySink> sink;
    {
        std::lock_guard<std::mutex> g(g_lock);
        sink = g_sink;
    }
    if (sink) sink->Send({vk, scan, flags, extraInfo});
}

}  // namespace

std::shared_ptr<KeySink> InstallKeySink(std::shared_ptr<KeySink> sink) {
    std::lock_guard<std::mutex> g(g_lock);
    std::shared_ptr<KeySink> previous = std::move(g_sink);
    g_sink = std::move(sink);
    qw::g_testKeybdHook = g_sink ? Deliver : nullptr;
    return previous;
}

}  // namespace qtest
