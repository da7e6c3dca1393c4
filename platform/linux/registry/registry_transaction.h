// Quillon Linux backend: several registry calls of this process as one transaction of the store.
#pragma once

#include "platform/wince/types.h"

namespace qp {

// From Begin until Commit, every registry call of this process, from any thread, runs inside
// one transaction of the store: other processes see none of its changes until Commit, and a
// scope left without Commit, a failed Commit or a process that dies meanwhile (killed, even)
// leaves the store exactly as it was. The store's write lock is taken at the first call and
// held to the end, so other writers wait meanwhile (up to the usual 5 seconds).
//
// A call that fails inside the transaction takes back its own changes and leaves the others.
// Keys opened before Begin stay outside: do not use them until the transaction has ended,
// since they would wait for its lock.
class RegistryTransaction {
public:
    RegistryTransaction() = default;
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // ERROR_BUSY when this process has a transaction open already.
    LSTATUS Begin();
    // A transaction that only reads: every call sees the store as it was at the first call,
    // whatever other processes commit meanwhile, and a call that would write gets
    // ERROR_ACCESS_DENIED. It takes no write lock, so other readers go on; in a store in
    // rollback-journal mode a writer's commit waits until it ends (up to the usual 5 seconds).
    // Commit or the end of the scope ends it.
    LSTATUS BeginReading();
    // Makes the changes lasting and visible. On failure nothing is changed.
    LSTATUS Commit();

private:
    LSTATUS Start(bool reading);
    bool open_ = false;
};

}  // namespace qp
