// Last error per thread, errno mapping and the system's message texts.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/wince.h"
#include "platform/wince/test_reach.h"

namespace {

TEST(Errors, LastErrorIsPerThread) {
    SetLastError(1234);
    auto body = [](LPVOID) -> DWORD {
        DWORD seen = GetLastError();
        SetLastError(99);
        return seen;
    };
    HANDLE t = CreateThread(nullptr, 0, body, nullptr, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    DWORD seen = 1;
    GetExitCodeThread(t, &seen);
    CloseHandle(t);
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST(Errors, ErrnoMapsToWin32Codes) {
    struct Case {
        int err;
        DWORD code;
    } cases[] = {{ENOENT, ERROR_FILE_NOT_FOUND}, {EACCES, ERROR_ACCESS_DENIED},
                 {EBUSY, ERROR_ACCESS_DENIED},   {EWOULDBLOCK, ERROR_ACCESS_DENIED},
                 {EBADF, ERROR_INVALID_HANDLE},  {EINVAL, ERROR_INVALID_PARAMETER},
                 {ENOTTY, ERROR_INVALID_FUNCTION}, {EIO, ERROR_GEN_FAILURE},
                 {ENODEV, ERROR_DEVICE_NOT_CONNECTED}, {ENOMEM, ERROR_NOT_ENOUGH_MEMORY}};
    for (const Case& c : cases) EXPECT_EQ(qp::Win32ErrorFromErrno(c.err), c.code) << c.err;
}

TEST(Errors, FormatMessageAllocatesTheTextForEveryCodeThatHasOne) {
    for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,
                       ERROR_GEN_FAILURE, ERROR_OPERATION_ABORTED, ERROR_MORE_DATA, ERROR_BADDB}) {
        LPWSTR text = reinterpret_cast<LPWSTR>(0x1);
        DWORD n = FormatMessageW(0x1300, nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
        ASSERT_GT(n, 0u) << code;
        EXPECT_EQ(wcslen(text), n);
        EXPECT_EQ(text[n - 2], u'\r');
        EXPECT_EQ(text[n - 1], u'\n');
        EXPECT_EQ(LocalFree(text), nullptr);
    }
}

TEST(Errors, UnknownCodeGivesZeroAndAllocatesNothing) {
    LPWSTR text = nullptr;
    EXPECT_EQ(FormatMessageW(0x1300, nullptr, 0x7654321, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr), 0u);
    EXPECT_EQ(text, nullptr);
}

}  // namespace
