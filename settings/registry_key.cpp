// The registry key store: loading a key's values, the cache and its write-through.
#include "settings/registry_key.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kLoadDataBytes = 2048;  // larger values are skipped by a load
constexpr DWORD kLoadNameChars = 260;
constexpr size_t kMaxNameChars = 2047;

std::unique_ptr<WCHAR[]> CopyText(LPCWSTR source, size_t limit) {
    size_t length = std::min(wcslen(source), limit);
    std::unique_ptr<WCHAR[]> copy(new WCHAR[length + 1]);
    std::memcpy(copy.get(), source, length * sizeof(WCHAR));
    copy[length] = 0;
    return copy;
}

}  // namespace

// ---- RegistryKey ----

RegistryKey::RegistryKey(DWORD keyFlags) : flags(keyFlags) {}

RegistryKey::~RegistryKey() { Close(); }

bool RegistryKey::Open(LPCWSTR subKey, HKEY rootKey, DWORD access, bool reopen) {
    if (subKey == nullptr) subKey = TEXT("");  // a reopen before any full Open has no path
    if (!reopen) {
        if (path && _wcsicmp(path.get(), subKey) != 0) {
            byName.clear();
            values.clear();
            path.reset();
        }
        // A path equal to the stored one but for case keeps the stored copy and the cache.
        if (!path) path = CopyText(subKey, static_cast<size_t>(-1));
        root = rootKey;
    }
    if (handle) Close();

    DWORD mask;
    if ((flags & OpenOnDemand) && !reopen)
        mask = KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY;  // whatever was asked: the load needs no more
    else
        mask = access | ((flags & CreateIfMissing) ? KEY_CREATE_SUB_KEY : 0);

    HKEY opened = nullptr;
    LSTATUS rc;
    if (flags & CreateIfMissing)
        rc = RegCreateKeyExW(rootKey, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, mask, nullptr, &opened, nullptr);
    else
        rc = RegOpenKeyExW(rootKey, subKey, 0, mask, &opened);
    if (rc != ERROR_SUCCESS) return false;
    handle = opened;
    return reopen ? true : LoadAll();
}

bool RegistryKey::Reopen(DWORD access) {
    if (handle == nullptr && (flags & OpenOnDemand)) return Open(path.get(), root, access, true);
    return true;
}

bool RegistryKey::LoadAll() {
    if ((flags & OpenOnDemand) && !Reopen(KEY_QUERY_VALUE)) return false;
    if (handle == nullptr) return false;
    DWORD count = 0;
    if (RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;

    // WCHAR storage, so that text and numbers in it are read at their natural alignment.
    std::unique_ptr<WCHAR[]> data(new WCHAR[kLoadDataBytes / 2 + 1]);
    const DWORD savedFlags = flags;
    flags = (flags | Loading) & ~OpenOnDemand;  // setters neither write nor close the handle
    if (values.size() < count) {
        values.reserve(count);
        byName.reserve(count);
    }

    for (DWORD index = 0; index < count; ++index) {
        WCHAR name[kLoadNameChars];
        name[0] = 0;
        DWORD nameLength = kLoadNameChars, size = kLoadDataBytes, type = 0;
        LPBYTE raw = reinterpret_cast<LPBYTE>(data.get());
        // A value that does not fit (data over 2048 bytes, a long name) fails here and is skipped.
        if (RegEnumValueW(handle, index, name, &nameLength, nullptr, &type, raw, &size) != ERROR_SUCCESS) continue;
        switch (type) {
            case REG_SZ: {
                DWORD chars = size / 2;
                data[chars] = 0;  // text without its terminator ends with the data
                Lookup(name).SetString(data.get());
                break;
            }
            case REG_BINARY: Lookup(name).SetBinary(raw, size); break;
            case REG_DWORD: {
                // Missing bytes of a short value read as zero rather than as stale buffer bytes.
                DWORD number = 0;
                for (DWORD i = 0; i < 4 && i < size; ++i) number |= static_cast<DWORD>(raw[i]) << (8 * i);
                Lookup(name).SetDword(number);
                break;
            }
            case REG_MULTI_SZ: Lookup(name).SetMultiString(data.get(), size / 2, false); break;
            default: break;  // REG_EXPAND_SZ and every other type are not cached
        }
    }

    flags = savedFlags;
    if (flags & OpenOnDemand) Close();
    return true;
}

size_t RegistryKey::NameHash::operator()(const WCHAR* name) const {
    size_t h = 1469598103934665603ull;
    for (; *name; ++name) {
        WCHAR c = *name;
        WCHAR unit = c >= 0x80 ? WCHAR(0xFFFF) : (c >= 'a' && c <= 'z') ? WCHAR(c - 0x20) : c;
        h = (h ^ static_cast<size_t>(unit)) * 1099511628211ull;
    }
    return h;
}

RegistryValue& RegistryKey::Lookup(LPCWSTR name) {
    auto found = byName.find(name);
    if (found != byName.end()) return *found->second;
    values.push_back(std::make_unique<RegistryValue>(this));
    RegistryValue& value = *values.back();
    value.name = CopyText(name, kMaxNameChars);
    byName[value.name.get()] = &value;
    return value;
}

void RegistryKey::Close() {
    if (handle) {
        RegCloseKey(handle);
        handle = nullptr;
    }
}

void RegistryKey::CloseIfOnDemand() {
    if (flags & OpenOnDemand) Close();
}

// ---- RegistryValue ----

RegistryValue::RegistryValue(RegistryKey* key) : owner(key) {}

RegistryValue::~RegistryValue() = default;

WCHAR* RegistryValue::Text() {
    if (!text) {
        text.reset(new WCHAR[kTextCapacity]);
        text[0] = 0;
    }
    return text.get();
}

void RegistryValue::WriteThrough(DWORD valueType, const BYTE* data, DWORD size) {
    RegistryKey& key = *owner;
    if ((key.flags & RegistryKey::Loading) || !name) return;
    if (key.flags & RegistryKey::OpenOnDemand) {
        if (!key.Reopen(KEY_SET_VALUE)) return;
    } else if (key.handle == nullptr) {
        return;
    }
    RegSetValueExW(key.handle, name.get(), 0, valueType, data, size);  // a failed write is not noticed
    if (key.flags & RegistryKey::OpenOnDemand) key.Close();
}

RegistryValue& RegistryValue::SetString(LPCWSTR value) {
    if (value == nullptr) value = TEXT("");  // a null text is taken as empty rather than read
    type = REG_SZ;
    WCHAR* buffer = Text();
    size_t length = wcslen(value);
    size_t kept = std::min(length, static_cast<size_t>(kTextCapacity - 1));
    std::memmove(buffer, value, kept * sizeof(WCHAR));
    buffer[kept] = 0;
    // The registry receives the whole text even when the cached copy was cut.
    WriteThrough(REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>((length + 1) * sizeof(WCHAR)));
    hasData = true;
    return *this;
}

RegistryValue& RegistryValue::SetDword(DWORD value) {
    type = REG_DWORD;
    number = value;
    const BYTE little[4] = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
                            static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)};
    WriteThrough(REG_DWORD, little, 4);
    hasData = true;
    return *this;
}

void RegistryValue::SetBinary(const BYTE* data, DWORD size) {
    if (size == 0) return;
    type = REG_BINARY;
    bytes.assign(data, data + size);
    WriteThrough(REG_BINARY, data, size);
    hasData = true;
}

void RegistryValue::SetMultiString(const WCHAR* chars, DWORD count, bool writeOnly) {
    if (!writeOnly) {
        type = REG_MULTI_SZ;
        items.clear();
        ParseMultiString(chars, count);
    }
    WriteThrough(REG_MULTI_SZ, reinterpret_cast<const BYTE*>(chars), count * static_cast<DWORD>(sizeof(WCHAR)));
    hasData = true;
}

void RegistryValue::ParseMultiString(const WCHAR* chars, DWORD count) {
    if (count <= 2) return;
    DWORD end = chars[count - 1] == 0 ? count - 1 : count;
    DWORD start = 0;
    for (;;) {
        DWORD null = start;
        while (null < count && chars[null] != 0) ++null;
        // A string whose null is at or past the end, or that has none, ends the parse untaken.
        if (null >= count || null >= end) return;
        items.emplace_back(chars + start, null - start);
        start = null + 1;
    }
}

void RegistryValue::RefreshBeforeRead() {
    RegistryKey& key = *owner;
    if (!(key.flags & RegistryKey::LoadOnRead) || (key.flags & RegistryKey::Loading) || !name) return;
    if (key.flags & RegistryKey::OpenOnDemand) {
        if (key.Reopen(KEY_QUERY_VALUE)) key.LoadAll();
    } else if (key.handle) {
        key.LoadAll();
    }
}

LPCWSTR RegistryValue::GetString() {
    RefreshBeforeRead();
    WCHAR* buffer = Text();
    switch (type) {
        case REG_BINARY: {
            size_t chars = std::min(bytes.size() / 2, static_cast<size_t>(kTextCapacity - 1));
            size_t i = 0;
            for (; i < chars; ++i) {
                WCHAR c = static_cast<WCHAR>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
                if (c == 0) break;
                buffer[i] = c;
            }
            buffer[i] = 0;
            break;
        }
        case REG_DWORD: swprintf(buffer, kTextCapacity, TEXT("%lu"), number); break;
        case REG_MULTI_SZ: GetMultiString(buffer, kTextCapacity); break;
        default: break;  // REG_SZ, or no data: the buffer as it is
    }
    return buffer;
}

DWORD RegistryValue::GetDword() {
    RefreshBeforeRead();
    if (type == REG_BINARY) GetString();
    if (type == REG_SZ || type == REG_BINARY) return static_cast<DWORD>(wcstoul(Text(), nullptr, 0));
    return number;
}

WCHAR* RegistryValue::GetMultiString(WCHAR* out, DWORD capacity) {
    if (capacity == 0) return out;  // no room even for the closing null
    if (type != REG_MULTI_SZ) {
        out[0] = 0;
        return out;
    }
    RefreshBeforeRead();
    DWORD position = 0;
    for (const WSTRING& item : items) {
        if (position >= capacity - 1) break;
        DWORD room = capacity - 1 - position;
        DWORD copied = std::min(static_cast<DWORD>(item.size() + 1), room);
        // The item's characters, then its null character (c_str), as far as there is room.
        std::memcpy(out + position, item.c_str(), copied * sizeof(WCHAR));
        position += copied;
    }
    out[std::min(position, capacity - 1)] = 0;
    return out;
}
