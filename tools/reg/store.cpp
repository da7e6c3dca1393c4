// quillon-reg: key paths and the registry calls behind the commands.
#include "tools/reg/store.h"

#include "platform/wince/tools.h"
#include "tools/reg/text.h"

namespace reg {

// Turns typed key paths into a root handle and a path below it, and does the reading, walking,
// writing and deleting through the registry calls. ParseKeyPath checks the text before any key is
// opened; the functions that take a KeyPath then pass its root and sub on, mostly through a local
// OpenKey whose destructor closes the handle on each way out. Values are read by asking for a
// size, reading into a buffer of that size, and trying again if the data grew in between. Failures
// of the calls come back as LSTATUS codes, not as text.
KeyPath KeyPath::Child(const std::u16string& name) const {
    KeyPath child = *this;
    // A root has an empty sub, so the name then stands alone: "" and "T" give "T", "A" and "T"
    // give "A\T". Joining without this test would put a backslash, and so an empty name, in front.
    child.sub = sub.empty() ? name : sub + u"\\" + name;
    return child;
}

bool ParseKeyPath(const std::u16string& text, KeyPath* out, std::string* error) {
    if (text.size() >= 2 && text[0] == u'\\' && text[1] == u'\\') {
        *error = "Remote registries are not supported: " + ShownOnOneLine(text);
        return false;
    }
    size_t slash = text.find(u'\\');
    std::u16string root = text.substr(0, slash);
    std::u16string rest = slash == std::u16string::npos ? u"" : text.substr(slash + 1);
    // One closing backslash is allowed, as the store allows it; an empty name is not, neither
    // inside the path nor at its end (HKLM\T\\ is refused as HKLM\T\\x is).
    if (!rest.empty() && rest.back() == u'\\') rest.pop_back();
    bool emptyName = slash != std::u16string::npos && slash + 1 < text.size() &&
                     (rest.empty() || rest.front() == u'\\' || rest.back() == u'\\' ||
                      rest.find(u"\\\\") != std::u16string::npos);
    if (EqualsIgnoringAsciiCase(root, "HKLM") || EqualsIgnoringAsciiCase(root, "HKEY_LOCAL_MACHINE")) {
        out->root = HKEY_LOCAL_MACHINE;
        out->rootName = u"HKEY_LOCAL_MACHINE";
    } else if (EqualsIgnoringAsciiCase(root, "HKCU") || EqualsIgnoringAsciiCase(root, "HKEY_CURRENT_USER")) {
        out->root = HKEY_CURRENT_USER;
        out->rootName = u"HKEY_CURRENT_USER";
    } else {
        *error = "Invalid key name: " + ShownOnOneLine(text) +
                 " (the store has the roots HKEY_LOCAL_MACHINE (HKLM) and HKEY_CURRENT_USER (HKCU))";
        return false;
    }
    if (emptyName) {
        *error = "Invalid key name: " + ShownOnOneLine(text) + " (an empty key name between two backslashes)";
        return false;
    }
    // Refused here rather than by the store, so that an import finds it before any change.
    *error = NameFaultText(rest);
    if (!error->empty()) return false;
    out->sub = rest;
    return true;
}

namespace {
// The registry calls take a name up to its first NUL: a name with one inside would reach
// another key or value, so it is refused before any call.
bool Whole(const std::u16string& name) { return name.find(u'\0') == std::u16string::npos; }
}  // namespace

LSTATUS OpenKey::Open(const KeyPath& path, REGSAM access) {
    Close();
    if (!Whole(path.sub)) return ERROR_INVALID_PARAMETER;
    return RegOpenKeyExW(path.root, path.sub.c_str(), 0, access, &key_);
}

LSTATUS OpenKey::Create(const KeyPath& path, REGSAM access) {
    Close();
    if (!Whole(path.sub)) return ERROR_INVALID_PARAMETER;
    return RegCreateKeyExW(path.root, path.sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key_,
                           nullptr);
}

LSTATUS OpenKey::OpenBelow(HKEY parent, const std::u16string& name, REGSAM access) {
    Close();
    if (!Whole(name)) return ERROR_INVALID_PARAMETER;
    return RegOpenKeyExW(parent, name.c_str(), 0, access, &key_);
}

void OpenKey::Close() {
    if (key_) RegCloseKey(key_);
    // With the null, a second Close, or the destructor after a Close, does nothing.
    key_ = nullptr;
}

LSTATUS ReadValues(HKEY key, std::vector<ValueData>* values) {
    values->clear();
    // Sizes once for the whole key (measuring them goes through every value); they are asked
    // again only when a value grew meanwhile.
    DWORD maxName = 0, maxData = 0;
    auto measure = [&] {
        return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                                &maxData, nullptr, nullptr);
    };
    LSTATUS rc = measure();
    if (rc != ERROR_SUCCESS) return rc;
    std::u16string name;
    std::string data;
    for (DWORD index = 0;; ++index) {
        for (int attempt = 0;; ++attempt) {
            name.assign(maxName + 1, u'\0');
            data.assign(maxData, '\0');
            DWORD nameLength = maxName + 1, size = maxData, type = 0;
            rc = RegEnumValueW(key, index, &name[0], &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]),
                               &size);
            if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
            if (rc == ERROR_MORE_DATA && attempt < 5) {
                rc = measure();
                if (rc != ERROR_SUCCESS) return rc;
                continue;
            }
            if (rc != ERROR_SUCCESS) return rc;
            name.resize(nameLength);
            data.resize(size);
            values->push_back({name, type, data});
            break;
        }
    }
}

LSTATUS ReadSubKeyNames(HKEY key, std::vector<std::u16string>* names) {
    names->clear();
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        // Set again in each round, because the call replaces the buffer's capacity with the length
        // of the name it found.
        DWORD length = 256;
        LSTATUS rc = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS) return rc;
        names->emplace_back(name, length);
    }
}

LSTATUS WalkTree(const KeyPath& path, const KeyVisitor& visit) {
    // One level per open key on the way down: the key, where its sub-keys' enumeration stands,
    // and the length of its path, which the current path is cut back to for its next sub-key.
    struct Level {
        OpenKey key;
        DWORD next;
        size_t pathLength;
    };
    std::vector<Level> levels;
    KeyPath current = path;
    std::vector<ValueData> values;
    OpenKey top;
    LSTATUS rc = top.Open(path, KEY_READ);
    if (rc == ERROR_SUCCESS) rc = ReadValues(top.get(), &values);
    if (rc == ERROR_SUCCESS) rc = visit(current, values);
    if (rc != ERROR_SUCCESS) return rc;
    // Moving hands the handle to the level and leaves top empty, so the key stays open until its
    // level is popped.
    levels.push_back({std::move(top), 0, current.sub.size()});
    while (!levels.empty()) {
        // This reference holds only until the push_back at the end of the round, which may move
        // the levels in memory.
        Level& level = levels.back();
        WCHAR name[256];
        DWORD length = 256;
        rc = RegEnumKeyExW(level.key.get(), level.next, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) {
            // Popping closes the key; the loop goes on with the parent at its next index.
            levels.pop_back();
            continue;
        }
        if (rc != ERROR_SUCCESS) return rc;
        // The place in the enumeration is only an index, so a visitor that adds or deletes
        // sub-keys here can shift it and make the walk miss or repeat keys.
        ++level.next;
        std::u16string child(name, length);
        // With pathLength 1 for "A", a current path of "A\B\C" is cut to "A" and becomes "A\D" for
        // the next sub-key D.
        current.sub.resize(level.pathLength);
        if (!current.sub.empty()) current.sub += u'\\';
        current.sub += child;
        OpenKey key;
        rc = key.OpenBelow(level.key.get(), child, KEY_READ);
        if (rc == ERROR_SUCCESS) rc = ReadValues(key.get(), &values);
        if (rc == ERROR_SUCCESS) rc = visit(current, values);
        if (rc != ERROR_SUCCESS) return rc;
        levels.push_back({std::move(key), 0, current.sub.size()});
    }
    return ERROR_SUCCESS;
}

LSTATUS KeyExists(const KeyPath& path, bool* exists) {
    OpenKey key;
    LSTATUS rc = key.Open(path, KEY_QUERY_VALUE);
    *exists = rc == ERROR_SUCCESS;
    // Only a missing key counts as an answer. With another failure, such as denied access, *exists
    // is false too, so the code has to be looked at first.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LSTATUS ReadValue(const KeyPath& path, const std::u16string& name, ValueData* value) {
    if (!Whole(name)) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    LSTATUS rc = key.Open(path, KEY_QUERY_VALUE);
    if (rc != ERROR_SUCCESS) return rc;
    for (int attempt = 0;; ++attempt) {
        DWORD type = 0, size = 0;
        rc = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS) return rc;
        std::string data(size, '\0');
        rc = RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
        if (rc == ERROR_MORE_DATA && attempt < 5) continue;
        if (rc != ERROR_SUCCESS) return rc;
        data.resize(size);
        *value = {name, type, data};
        return ERROR_SUCCESS;
    }
}

LSTATUS WriteValue(const KeyPath& path, const ValueData& value) {
    if (!Whole(value.name)) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    LSTATUS rc = key.Create(path, KEY_SET_VALUE);
    if (rc != ERROR_SUCCESS) return rc;
    return RegSetValueExW(key.get(), value.name.c_str(), 0, value.type,
                          reinterpret_cast<const BYTE*>(value.data.data()), static_cast<DWORD>(value.data.size()));
}

LSTATUS DeleteValue(const KeyPath& path, const std::u16string& name) {
    if (!Whole(name)) return ERROR_INVALID_PARAMETER;
    OpenKey key;
    LSTATUS rc = key.Open(path, KEY_SET_VALUE);
    if (rc != ERROR_SUCCESS) return rc;
    return RegDeleteValueW(key.get(), name.c_str());
}

LSTATUS DeleteKey(const KeyPath& path) {
    if (!Whole(path.sub)) return ERROR_INVALID_PARAMETER;
    return RegDeleteKeyW(path.root, path.sub.c_str());
}

}  // namespace reg
