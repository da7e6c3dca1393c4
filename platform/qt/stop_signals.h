// Quillon Qt backend: SIGTERM and SIGINT as a request to close the program's main window.
#pragma once

namespace qp {

// On the UI thread once the Qt application exists. The handler only writes to a pipe; the
// UI thread then posts WM_CLOSE to the program's oldest top-level window (or, with none,
// the quit message), so the program stops through its own shutdown.
void InstallStopSignals();

}  // namespace qp
