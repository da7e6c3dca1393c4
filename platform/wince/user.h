// Quillon platform API: windows, messages, menus, accelerators, dialogs and resources.
#pragma once

#include "types.h"

#define WM_USER 0x0400
