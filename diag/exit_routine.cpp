// The trace facility's exit routine, registered before wWinMain runs.
#include <cstdlib>

#include "diag/diag.h"

namespace {

void CloseTraceSocket() {
    if (g_traceSocket == INVALID_SOCKET) return;
    nclog(TEXT("nclog goes down\n"));
    shutdown(g_traceSocket, SD_BOTH);
    closesocket(g_traceSocket);
}

const int kRegistered = std::atexit(CloseTraceSocket);

}  // namespace

// Lets a test see that the routine was registered.
bool TraceExitRoutineRegistered() { return kRegistered == 0; }
