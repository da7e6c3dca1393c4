// Quillon Linux backend: a key's values or sub-keys by index, read a stretch of rows at a time.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/linux/registry/registry_store.h"

namespace qp {

struct KeyRef;

enum class Listing { Values, SubKeys };

// One row of a listing: a value (its name, type and data) or a sub-key (its name and last
// write time), with what orders it (a value's row id, a sub-key's folded name). The bytes are
// those of the stretch that holds the row.
struct ListedRow {
    int64_t id = 0;
    std::string_view folded;
    std::string_view name;
    int64_t number = 0;
    std::string_view data;
};

// A row as a stretch keeps it: its bytes at offsets into the stretch's `bytes`.
struct StretchRow {
    int64_t id = 0;
    int64_t number = 0;
    uint32_t folded = 0, foldedSize = 0, name = 0, nameSize = 0, data = 0, dataSize = 0;
};

// The stretch of a listing a key handle read last, and the store's stamp when it was read.
// While the store's stamp stays the same, the stretch answers for its indexes and the next
// stretch, before or after it, is found from its first or last row instead of by counting.
struct ListingStretch {
    bool filled = false;
    StoreStamp stamp;
    DWORD first = 0;   // the index of rows[0]
    bool end = false;  // nothing follows the last row
    std::vector<StretchRow> rows;
    std::string bytes;  // every row's names and data, one after another

    ListedRow Row(size_t at) const {
        const StretchRow& r = rows[at];
        const char* b = bytes.data();
        return ListedRow{r.id, std::string_view(b + r.folded, r.foldedSize), std::string_view(b + r.name, r.nameSize),
                         r.number, std::string_view(b + r.data, r.dataSize)};
    }
};

// What a key handle keeps of its listings; the enumeration calls take the lock.
struct ListingCache {
    std::mutex lock;
    ListingStretch values, subKeys;
};

// What is done with the row found, while its stretch is held; its result is the call's.
using TakeRow = LSTATUS (*)(const ListedRow& row, void* context);

// The row at `index` of the key's values (in the order they were made) or sub-keys (by folded
// name), handed to `take`; in one transaction that first checks the key is still there;
// ERROR_NO_MORE_ITEMS past the last row. A key handle's cache answers when the store has not
// changed since it was filled, so listing n items costs O(n) in all.
LSTATUS ReadListedRow(const KeyRef& key, Listing which, DWORD index, TakeRow take, void* context);

template <class Take>
LSTATUS ReadListedRow(const KeyRef& key, Listing which, DWORD index, Take&& take) {
    using Body = std::remove_reference_t<Take>;
    return ReadListedRow(
        key, which, index, [](const ListedRow& row, void* c) -> LSTATUS { return (*static_cast<Body*>(c))(row); },
        &take);
}

}  // namespace qp
