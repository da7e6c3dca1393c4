// Quillon Linux backend: SQLite results as the Win32 codes of the registry calls.
#include <sqlite3.h>

#include <cerrno>

#include "platform/linux/kernel_objects/errors.h"
#include "platform/linux/registry/registry_store.h"

namespace qp {

LSTATUS RegistryErrorFromSqlite(int rc, int systemErrno) {
    switch (rc & 0xFF) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE: return ERROR_SUCCESS;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return ERROR_LOCK_VIOLATION;  // another process holds the file
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT: return ERROR_BADDB;
        // A missing table or column: the file is an SQLite database, but not one of ours.
        case SQLITE_ERROR:
        case SQLITE_SCHEMA: return ERROR_BADDB;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
        case SQLITE_NOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_FULL: return ERROR_DISK_FULL;
        case SQLITE_TOOBIG: return ERROR_INVALID_PARAMETER;
        case SQLITE_CANTOPEN:
            return systemErrno != 0 ? Win32ErrorFromErrno(systemErrno) : ERROR_CANTOPEN;
        case SQLITE_IOERR:
            // A file-size limit (ulimit -f, RLIMIT_FSIZE) stops the file growing as a full disk does.
            if (systemErrno == ENOSPC || systemErrno == EFBIG) return ERROR_DISK_FULL;
            if (systemErrno == EACCES || systemErrno == EPERM || systemErrno == EROFS)
                return ERROR_ACCESS_DENIED;
            return (rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_SHORT_READ) ? ERROR_CANTREAD
                                                                              : ERROR_CANTWRITE;
        default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace qp
