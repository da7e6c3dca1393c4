// Quillon Qt backend: SIGTERM, SIGINT and SIGHUP as a request to close the program's main
// window.
#pragma once

namespace qp {

// On the UI thread once the Qt application exists. The handler only writes to a pipe; the
// UI thread then posts WM_CLOSE to the program's oldest top-level window (or, with none,
// the quit message), so the program stops through its own shutdown. A SIGHUP that comes
// in ignored (nohup) stays ignored.
void InstallStopSignals();

}  // namespace qp
