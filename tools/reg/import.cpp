// quillon-reg: import of a .reg file, all or nothing.
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/reg/args.h"
#include "tools/reg/commands.h"
#include "tools/reg/regfile.h"
#include "tools/reg/store.h"
#include "tools/reg/text.h"

namespace reg {

int Fail(const std::string& message);
int Done();

namespace {

// What puts the store back as it was before one applied operation.
struct UndoStep {
    enum Kind { RemoveKey, RestoreValue, RemoveValue, RestoreTree } kind;
    KeyPath key;
    ValueData value;
    std::vector<KeyData> tree;
};

// The first key of the path that does not exist yet (the one whose removal undoes a create).
LSTATUS FirstMissingKey(const KeyPath& path, bool* missing, KeyPath* first) {
    *missing = false;
    KeyPath prefix = path;
    prefix.sub.clear();
    size_t start = 0;
    while (start <= path.sub.size() && !path.sub.empty()) {
        size_t slash = path.sub.find(u'\\', start);
        prefix.sub = path.sub.substr(0, slash);
        bool exists = false;
        LSTATUS rc = KeyExists(prefix, &exists);
        if (rc != ERROR_SUCCESS) return rc;
        if (!exists) {
            *missing = true;
            *first = prefix;
            return ERROR_SUCCESS;
        }
        if (slash == std::u16string::npos) break;
        start = slash + 1;
    }
    return ERROR_SUCCESS;
}

LSTATUS Apply(const RegOperation& op, std::vector<UndoStep>* undo) {
    switch (op.kind) {
        case RegOperation::CreateKey: {
            bool missing = false;
            KeyPath first;
            LSTATUS rc = FirstMissingKey(op.key, &missing, &first);
            if (rc != ERROR_SUCCESS) return rc;
            OpenKey key;
            rc = key.Create(op.key, KEY_QUERY_VALUE);
            if (rc == ERROR_SUCCESS && missing) undo->push_back({UndoStep::RemoveKey, first, {}, {}});
            return rc;
        }
        case RegOperation::DeleteKey: {
            std::vector<KeyData> tree;
            LSTATUS rc = ReadTree(op.key, &tree);
            if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;  // nothing to delete
            if (rc != ERROR_SUCCESS) return rc;
            rc = DeleteKey(op.key);
            if (rc == ERROR_SUCCESS) undo->push_back({UndoStep::RestoreTree, op.key, {}, tree});
            return rc;
        }
        case RegOperation::SetValue: {
            ValueData old;
            LSTATUS rc = ReadValue(op.key, op.value.name, &old);
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return rc;
            bool existed = rc == ERROR_SUCCESS;
            rc = WriteValue(op.key, op.value);
            if (rc == ERROR_SUCCESS)
                undo->push_back({existed ? UndoStep::RestoreValue : UndoStep::RemoveValue, op.key,
                                 existed ? old : op.value, {}});
            return rc;
        }
        case RegOperation::DeleteValue: {
            ValueData old;
            LSTATUS rc = ReadValue(op.key, op.value.name, &old);
            if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
            if (rc != ERROR_SUCCESS) return rc;
            rc = DeleteValue(op.key, op.value.name);
            if (rc == ERROR_SUCCESS) undo->push_back({UndoStep::RestoreValue, op.key, old, {}});
            return rc;
        }
    }
    return ERROR_INVALID_PARAMETER;
}

LSTATUS Revert(const UndoStep& step) {
    switch (step.kind) {
        case UndoStep::RemoveKey: return DeleteKey(step.key);
        case UndoStep::RestoreValue: return WriteValue(step.key, step.value);
        case UndoStep::RemoveValue: return DeleteValue(step.key, step.value.name);
        case UndoStep::RestoreTree: return WriteTree(step.tree);
    }
    return ERROR_INVALID_PARAMETER;
}

}  // namespace

int Import(const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!ParseArguments(args, 1, {}, &a, &error)) return Fail(error);
    const std::string& file = a.positional[0];
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail("Cannot open " + file);
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return Fail("Cannot read " + file);

    // Everything is read and checked before the first change.
    std::vector<RegOperation> operations;
    if (!ParseRegFile(content.str(), &operations, &error)) return Fail(file + " " + error + "; nothing was imported");

    std::vector<UndoStep> undo;
    for (const RegOperation& op : operations) {
        LSTATUS rc = Apply(op, &undo);
        if (rc == ERROR_SUCCESS) continue;
        std::string why = rc == ERROR_INVALID_PARAMETER ? NameLengthText(op.key.sub, op.value.name) : "";
        std::string message = file + " line " + std::to_string(op.line) + ": " + (why.empty() ? ErrorText(rc) : why);
        LSTATUS undoResult = ERROR_SUCCESS;
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            LSTATUS r = Revert(*it);
            if (undoResult == ERROR_SUCCESS) undoResult = r;
        }
        if (undoResult == ERROR_SUCCESS) return Fail(message + " Nothing was imported.");
        return Fail(message + " Undoing the changes made before it failed too: " + ErrorText(undoResult));
    }
    return Done();
}

}  // namespace reg
