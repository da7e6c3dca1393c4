// Quillon Qt backend: the UI thread's queue of posted messages.
#pragma once

#include "platform/wince/types.h"
#include "platform/wince/user.h"

namespace qp {

// Any thread: appends (or, with front, puts first) and wakes the UI thread.
void PostQueuedMessage(const MSG& msg, bool front);
// Drops what is queued for a window that goes.
void DropMessagesOf(HWND hwnd);
// The first queued message within the filter (GetMessageW's meaning of hWnd and the
// range), taken out when remove is set.
bool TakeQueuedMessage(HWND hWnd, UINT min, UINT max, bool remove, MSG* out);
// PostQuitMessage's flag: set, or taken (with its code) when a filter lets WM_QUIT through.
void SetQuitFlag(int code);
bool TakeQuitFlag(UINT min, UINT max, bool remove, int* code);
// Whether a message within the range may pass the filter (0, 0 lets everything through).
bool InRange(UINT message, UINT min, UINT max);

}  // namespace qp
