// Quillon Linux backend: a key's values or sub-keys by index, read a stretch of rows at a time.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/registry/registry_store.h"

namespace qp {

struct KeyRef;

enum class Listing { Values, SubKeys };

// One row of a listing: a value (its name, type and data) or a sub-key (its name and last
// write time), with what orders it (a value's row id, a sub-key's folded name).
struct ListedRow {
    int64_t id = 0;
    std::string folded;
    std::string name;
    int64_t number = 0;
    std::string data;
};

// The stretch of a listing a key handle read last, and the store's stamp when it was read.
// While the store's stamp stays the same, the stretch answers for its indexes and the next
// stretch, before or after it, is found from its first or last row instead of by counting.
struct ListingStretch {
    bool filled = false;
    StoreStamp stamp;
    DWORD first = 0;   // the index of rows[0]
    bool end = false;  // nothing follows the last row
    std::vector<ListedRow> rows;
};

// What a key handle keeps of its listings; the enumeration calls take the lock.
struct ListingCache {
    std::mutex lock;
    ListingStretch values, subKeys;
};

// The row at `index` of the key's values (in the order they were made) or sub-keys (by folded
// name), in one transaction that first checks the key is still there; ERROR_NO_MORE_ITEMS
// past the last row. A key handle's cache answers when the store has not changed since it
// was filled, so listing n items costs O(n) in all.
LSTATUS ReadListedRow(const KeyRef& key, Listing which, DWORD index, ListedRow* out);

}  // namespace qp
