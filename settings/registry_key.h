// The registry key store: one registry key with an in-memory cache of its values.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/wince.h"

class RegistryValue;

class RegistryKey {
public:
    // Behaviour flags.
    static constexpr DWORD CreateIfMissing = 0x1;  // Open creates the key, adding KEY_CREATE_SUB_KEY
    static constexpr DWORD OpenOnDemand = 0x2;     // the handle is open only during an operation
    static constexpr DWORD LoadOnRead = 0x4;       // every read reloads all values first
    static constexpr DWORD Loading = 0x8;          // set by LoadAll alone, while it fills the cache

    explicit RegistryKey(DWORD flags);
    virtual ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // True when the key is open and, unless `reopen`, its values are loaded. A full open
    // (reopen false) of another path than the stored one (compared without case) drops the
    // cache first.
    bool Open(LPCWSTR subKey, HKEY rootKey, DWORD access, bool reopen);
    // With OpenOnDemand and no handle, opens the stored path again; true when usable.
    bool Reopen(DWORD access);
    // Reads every value of the key into the cache. Adds and overwrites, never removes.
    bool LoadAll();
    // The cached value of that name (without case), created empty when there is none.
    RegistryValue& Lookup(LPCWSTR name);
    void Close();
    void CloseIfOnDemand();

    HKEY handle = nullptr;
    DWORD flags;
    HKEY root = nullptr;                            // not owned
    std::unique_ptr<WCHAR[]> path;                  // sub-key path of the last full Open
    std::vector<std::unique_ptr<RegistryValue>> values;  // in the order they were created

private:
    // Names that _wcsicmp calls equal hash alike: they have the same length and the same
    // ASCII letters but for case (no other unit folds to or from one).
    struct NameHash {
        size_t operator()(const WCHAR* name) const;
    };
    struct NameEqual {
        bool operator()(const WCHAR* a, const WCHAR* b) const { return _wcsicmp(a, b) == 0; }
    };
    // The values by name, without case; a name made twice finds the later one.
    std::unordered_map<const WCHAR*, RegistryValue*, NameHash, NameEqual> byName;
};

class RegistryValue {
public:
    explicit RegistryValue(RegistryKey* owner);
    virtual ~RegistryValue();
    RegistryValue(const RegistryValue&) = delete;
    RegistryValue& operator=(const RegistryValue&) = delete;

    // Setters fill the cache and write through to the registry at once (not while loading).
    RegistryValue& SetString(LPCWSTR text);
    RegistryValue& SetDword(DWORD value);
    void SetBinary(const BYTE* data, DWORD size);
    // count is in characters, every terminator included. With writeOnly, only the registry
    // receives the strings; the cached type and items stay.
    void SetMultiString(const WCHAR* chars, DWORD count, bool writeOnly);

    // The text form of the value, in the value's own buffer (valid until the next operation).
    LPCWSTR GetString();
    DWORD GetDword();
    // The items, each with its null character, and one more null, cut to capacity.
    WCHAR* GetMultiString(WCHAR* out, DWORD capacity);

    static constexpr DWORD kTextCapacity = 2048;  // characters of `text`, terminator included

    std::unique_ptr<WCHAR[]> name;
    DWORD type = 0;  // 0 while there is no data, else REG_SZ, REG_BINARY, REG_DWORD or REG_MULTI_SZ
    RegistryKey* owner;  // not owned
    bool hasData = false;
    DWORD number = 0;
    std::unique_ptr<WCHAR[]> text;  // kTextCapacity characters once allocated
    std::vector<BYTE> bytes;
    std::vector<WSTRING> items;

private:
    WCHAR* Text();
    void WriteThrough(DWORD valueType, const BYTE* data, DWORD size);
    void RefreshBeforeRead();
    void ParseMultiString(const WCHAR* chars, DWORD count);
};
