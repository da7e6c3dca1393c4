// Registry tests on either backend: FreshStore, a registry of the test's own (a store file
// on Linux, a private tree of keys on Windows), and dumps of what it holds.
#pragma once

#if defined(_WIN32)
#include "tests/platform/win32/store_fixture.h"
#else
#include "tests/platform/linux/registry/store_fixture.h"
#endif
