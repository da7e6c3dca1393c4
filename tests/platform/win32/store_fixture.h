// Registry tests on Windows: each test's keys in a tree of its own, which this process sees
// as HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE while the store lives.
#pragma once

#include <string>

#include "platform/wince.h"
#include "tests/support/registry_dump.h"

namespace regtest {

// The registry promises no order for a key's values (Wine's lists them by name).
constexpr bool kValuesKeepTheirOrder = false;

// Stores nest: the one made last is seen until it goes, then the one before again.
class FreshStore {
public:
    explicit FreshStore(const std::string& tag);
    ~FreshStore();
    FreshStore(const FreshStore&) = delete;
    FreshStore& operator=(const FreshStore&) = delete;
    // What the store holds, as bytes that any write changes: every key with its last write
    // time and its values.
    std::string Snapshot() const;

private:
    WSTRING name_;
    HKEY user_ = nullptr, machine_ = nullptr;
    FreshStore* outer_;
};

}  // namespace regtest
