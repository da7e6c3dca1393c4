// Quillon platform API: the Windows CE subset the program calls. The program includes this
// header and the C++ standard library, nothing else. What only the backends, the tools or
// the tests call is in platform/wince/backends.h, tools.h and test_reach.h.
#pragma once

#if defined(_WIN32)
// Desktop Windows: the system's own API, and what Windows CE has that it lacks.
#include "wince/win32.h"
#else
#include "wince/types.h"
#include "wince/kernel.h"
#include "wince/reg.h"
#include "wince/crt.h"
#include "wince/comm.h"
#include "wince/keys.h"
#include "wince/winsock.h"
#include "wince/user.h"
#include "wince/gdi.h"
#include "wince/commctrl.h"
#include "wince/dialogs.h"
#include "wince/resource.h"
#include "wince/shellapi.h"
#endif
