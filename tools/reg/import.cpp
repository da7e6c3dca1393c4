// quillon-reg: import of a .reg file, all or nothing.
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/linux/registry/registry_transaction.h"
#include "tools/reg/args.h"
#include "tools/reg/commands.h"
#include "tools/reg/regfile.h"
#include "tools/reg/store.h"
#include "tools/reg/text.h"

namespace reg {

int Fail(const std::string& message);
int Done();

namespace {

LSTATUS Apply(const RegOperation& op) {
    switch (op.kind) {
        case RegOperation::CreateKey: {
            OpenKey key;
            return key.Create(op.key, KEY_QUERY_VALUE);
        }
        case RegOperation::DeleteKey: {
            LSTATUS rc = DeleteKey(op.key);
            return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;  // nothing to delete
        }
        case RegOperation::SetValue: return WriteValue(op.key, op.value);
        case RegOperation::DeleteValue: {
            LSTATUS rc = DeleteValue(op.key, op.value.name);
            return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
        }
    }
    return ERROR_INVALID_PARAMETER;
}

// Every failed import ends its message the same way, whatever its cause.
int NothingImported(const std::string& message) {
    return Fail(message + (!message.empty() && message.back() == '.' ? "" : ".") + " Nothing was imported.");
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
    if (!ParseRegFile(content.str(), &operations, &error)) return NothingImported(file + " " + error);

    // One transaction: until it commits, a failure or the end of the process leaves the store
    // as it was, and others see none of it.
    qp::RegistryTransaction transaction;
    LSTATUS rc = transaction.Begin();
    if (rc != ERROR_SUCCESS) return NothingImported(file + ": " + ErrorText(rc));
    for (const RegOperation& op : operations) {
        rc = Apply(op);
        if (rc != ERROR_SUCCESS) return NothingImported(file + " line " + std::to_string(op.line) + ": " + ErrorText(rc));
    }
    rc = transaction.Commit();
    if (rc != ERROR_SUCCESS) return NothingImported(file + ": " + ErrorText(rc));
    return Done();
}

}  // namespace reg
