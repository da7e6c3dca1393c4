// Quillon Linux backend: last error, errno mapping and the system's message texts.
#include "platform/linux/kernel_objects/errors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/wince/backends.h"
#include "platform/wince/crt.h"

namespace {
thread_local DWORD t_lastError = 0;

struct MessageText {
    DWORD code;
    const char16_t* text;
};

// Our own texts for every code this layer produces. Like the Windows texts, each ends in
// CR LF, and a few carry inserts (%1) that a caller with IGNORE_INSERTS sees unchanged.
const MessageText kMessages[] = {
    {ERROR_SUCCESS, u"The operation completed.\r\n"},
    {ERROR_INVALID_FUNCTION, u"The device does not support this function.\r\n"},
    {ERROR_FILE_NOT_FOUND, u"The device or file does not exist.\r\n"},
    {ERROR_PATH_NOT_FOUND, u"A folder on the path does not exist.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, u"Too many files are open.\r\n"},
    {ERROR_ACCESS_DENIED, u"Access is denied: the device or file is in use or not permitted.\r\n"},
    {ERROR_INVALID_HANDLE, u"The handle is not valid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, u"There is not enough memory for this operation.\r\n"},
    {ERROR_BAD_FORMAT, u"The data is not in the expected format.\r\n"},
    {ERROR_INVALID_DATA, u"The data is not valid.\r\n"},
    {ERROR_OUTOFMEMORY, u"There is not enough memory to complete this operation.\r\n"},
    {ERROR_WRITE_PROTECT, u"The medium is write-protected.\r\n"},
    {ERROR_BAD_COMMAND, u"The device does not recognise the command.\r\n"},
    {ERROR_WRITE_FAULT, u"The device cannot be written to.\r\n"},
    {ERROR_READ_FAULT, u"The device cannot be read from.\r\n"},
    {ERROR_GEN_FAILURE, u"A device attached to the system is not working.\r\n"},
    {ERROR_SHARING_VIOLATION, u"Another process is using the file.\r\n"},
    {ERROR_LOCK_VIOLATION, u"Another process has locked part of the file.\r\n"},
    {ERROR_HANDLE_EOF, u"The end of the file has been reached.\r\n"},
    {ERROR_NOT_SUPPORTED, u"This request is not supported.\r\n"},
    {ERROR_FILE_EXISTS, u"The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, u"A parameter is not valid.\r\n"},
    {ERROR_BROKEN_PIPE, u"The other end of the line has closed.\r\n"},
    {ERROR_DISK_FULL, u"There is no space left on the disk.\r\n"},
    {ERROR_CALL_NOT_IMPLEMENTED, u"This function is not available on this system.\r\n"},
    {ERROR_SEM_TIMEOUT, u"The time-out period expired.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed is too small.\r\n"},
    {ERROR_INVALID_NAME, u"The name or its syntax is not valid.\r\n"},
    {ERROR_BUSY, u"The resource is in use.\r\n"},
    {ERROR_ALREADY_EXISTS, u"It cannot be created because it already exists.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, u"The name is too long.\r\n"},
    {ERROR_MORE_DATA, u"More data is available.\r\n"},
    {ERROR_NO_MORE_ITEMS, u"No more data is available.\r\n"},
    {ERROR_MR_MID_NOT_FOUND, u"There is no message text for message number 0x%1 in %2.\r\n"},
    {ERROR_OPERATION_ABORTED, u"The operation was stopped because the handle was closed.\r\n"},
    {ERROR_IO_PENDING, u"The operation is in progress.\r\n"},
    {ERROR_NOACCESS, u"The memory location is not valid.\r\n"},
    {ERROR_BADDB, u"The registry database is damaged.\r\n"},
    {ERROR_BADKEY, u"The registry key is not valid.\r\n"},
    {ERROR_CANTOPEN, u"The registry key could not be opened.\r\n"},
    {ERROR_CANTREAD, u"The registry key could not be read.\r\n"},
    {ERROR_CANTWRITE, u"The registry key could not be written.\r\n"},
    {ERROR_KEY_DELETED, u"The registry key has been deleted.\r\n"},
    {ERROR_DEVICE_NOT_CONNECTED, u"The device is not connected.\r\n"},
    {ERROR_NOT_FOUND, u"Element not found.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION, u"The text has no mapping in the target character set.\r\n"},
    {ERROR_INVALID_WINDOW_HANDLE, u"The window handle is not valid.\r\n"},
    {ERROR_INVALID_MENU_HANDLE, u"The menu handle is not valid.\r\n"},
    {ERROR_CLASS_ALREADY_EXISTS, u"The window class already exists.\r\n"},
    {ERROR_CLASS_DOES_NOT_EXIST, u"The window class does not exist.\r\n"},
    {1421L /* ERROR_CONTROL_ID_NOT_FOUND */, u"The dialog has no control with this id.\r\n"},
    {ERROR_RESOURCE_DATA_NOT_FOUND, u"The program holds no resources.\r\n"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, u"The program holds no resource of this type.\r\n"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, u"The program holds no resource of this name.\r\n"},
    {ERROR_TIMEOUT, u"The operation timed out.\r\n"},
};
}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

namespace qp {

DWORD Win32ErrorFromErrno(int err) {
    switch (err) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENXIO: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EBUSY:
        case EWOULDBLOCK: return ERROR_ACCESS_DENIED;  // a serial port in use, as Windows says
        case EBADF: return ERROR_INVALID_HANDLE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EROFS: return ERROR_WRITE_PROTECT;
        case EIO: return ERROR_GEN_FAILURE;
        case ENODEV: return ERROR_DEVICE_NOT_CONNECTED;
        case EPIPE:
        case ECONNRESET: return ERROR_BROKEN_PIPE;
        case ENOSPC: return ERROR_DISK_FULL;
        case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
        case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENOTTY: return ERROR_INVALID_FUNCTION;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EINTR:
        case ECANCELED: return ERROR_OPERATION_ABORTED;
        case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
        case EFAULT: return ERROR_NOACCESS;
        default: return ERROR_GEN_FAILURE;
    }
}

void SetLastErrorFromErrno(int err) { SetLastError(Win32ErrorFromErrno(err)); }

const char16_t* SystemMessageText(DWORD code) {
    for (const MessageText& m : kMessages)
        if (m.code == code) return m.text;
    return nullptr;
}

}  // namespace qp

DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                     LPWSTR lpBuffer, DWORD nSize, void* Arguments) {
    (void)lpSource;
    (void)dwLanguageId;
    (void)Arguments;
    // Inserts are never expanded: a text is handed out as it stands, %1 included.
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || lpBuffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char16_t* text = qp::SystemMessageText(dwMessageId);
    if (text == nullptr) {
        SetLastError(ERROR_NOT_FOUND);
        return 0;
    }
    size_t len = wcslen(text);
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        size_t chars = len + 1 > nSize ? len + 1 : nSize;
        WCHAR* out = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, chars * sizeof(WCHAR)));
        if (out == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(out, text, (len + 1) * sizeof(WCHAR));
        *reinterpret_cast<WCHAR**>(lpBuffer) = out;
        return static_cast<DWORD>(len);
    }
    if (nSize < len + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, text, (len + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(len);
}

HLOCAL LocalAlloc(UINT uFlags, size_t uBytes) {
    void* p = (uFlags & LMEM_ZEROINIT) ? std::calloc(1, uBytes ? uBytes : 1)
                                      : std::malloc(uBytes ? uBytes : 1);
    if (p == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

HLOCAL LocalFree(HLOCAL hMem) {
    std::free(hMem);
    return nullptr;
}
