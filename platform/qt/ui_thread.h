// Quillon Qt backend: the UI thread, and waking it from any thread.
#pragma once

namespace qp {

// True on the thread that made the Qt application, the one thread that owns windows.
bool OnUiThread();
// Makes the UI thread, if it waits for messages, look at its queue again. Any thread;
// never blocks on the UI thread.
void WakeUiThread();
// Call on the UI thread before looking at its queue for the last time ahead of a wait, so
// that a message posted in between wakes the wait.
void PrepareToWait();
// Runs Qt's event processing once (UI thread), waiting for an event first when asked.
void ProcessQtEvents(bool wait);
// Before the Qt application goes: later wake-ups only leave their messages queued.
void DetachUiThread();

}  // namespace qp
