// Quillon platform API: kernel objects, threads, waits, errors and the debug output.
#pragma once

#include "types.h"

// ---- handles ----
BOOL CloseHandle(HANDLE hObject);

// ---- errors ----
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// Only FROM_SYSTEM with IGNORE_INSERTS is supported; with ALLOCATE_BUFFER, lpBuffer is a
// pointer to an LPWSTR that receives a text to release with LocalFree. An unknown code
// gives 0 and allocates nothing.
DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     LPWSTR lpBuffer, DWORD nSize, void* Arguments);
HLOCAL LocalFree(HLOCAL hMem);

// ---- debug output ----
// Writes the text as it stands (no prefix, no formatting of the text itself) to stderr
// and flushes it. The format is a printf-style format of WCHAR text. Differs from
// Windows: a text the same as the one written before it is not written again; a line
// "(the lines above repeated N times)" follows the run when another text comes, or at exit
// (with QUILLON_TRACE=1 every text is written). So a report of several lines is written in
// one call.
void NKDbgPrintfW(LPCWSTR lpszFmt, ...);

// ---- threads ----
typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004

// Windows CE priorities (0 is the highest, 7 the lowest).
#define THREAD_PRIORITY_TIME_CRITICAL 0
#define THREAD_PRIORITY_HIGHEST 1
#define THREAD_PRIORITY_ABOVE_NORMAL 2
#define THREAD_PRIORITY_NORMAL 3
#define THREAD_PRIORITY_BELOW_NORMAL 4
#define THREAD_PRIORITY_LOWEST 5
#define THREAD_PRIORITY_ABOVE_IDLE 6
#define THREAD_PRIORITY_IDLE 7

HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, DWORD dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId);
HANDLE GetCurrentThread();
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
// Suspension is cooperative: the target parks at its next safe point (a wait, Sleep, the
// serial readiness wait), and SuspendThread returns once it has parked or ended. The
// previous suspend count is returned, or 0xFFFFFFFF on a bad handle.
DWORD SuspendThread(HANDLE hThread);
DWORD ResumeThread(HANDLE hThread);

// ---- events and waits ----
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCWSTR lpName);
#define EVENT_PULSE 1
#define EVENT_RESET 2
#define EVENT_SET 3
BOOL EventModify(HANDLE hEvent, DWORD func);

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// A timer that is signalled at its due time, to the 100 ns, which WaitForSingleObject waits
// for (a safe point). A negative due time is relative to now, a positive one a FILETIME
// (UTC); a timer with bManualReset FALSE is taken by the wait it releases. Only one-shot
// timers: lPeriod 0, no completion routine.
typedef VOID(CALLBACK* PTIMERAPCROUTINE)(LPVOID lpArgToCompletionRoutine, DWORD dwTimerLowValue,
                                         DWORD dwTimerHighValue);
HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES lpTimerAttributes, BOOL bManualReset, LPCWSTR lpTimerName);
BOOL SetWaitableTimer(HANDLE hTimer, const LARGE_INTEGER* lpDueTime, LONG lPeriod,
                      PTIMERAPCROUTINE pfnCompletionRoutine, LPVOID lpArgToCompletionRoutine, BOOL fResume);

// A safe point: a suspended thread parks here. Never ends before its time; Sleep(0) gives
// the rest of the time slice to another thread that is ready.
void Sleep(DWORD dwMilliseconds);
// A monotonic clock, and its ticks per second.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
