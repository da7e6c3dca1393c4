// quillon-reg: query, add, delete and export.
#include "tools/reg/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "platform/linux/registry/registry_store.h"
#include "platform/linux/registry/registry_transaction.h"
#include "platform/wince/tools.h"
#include "tools/reg/args.h"
#include "tools/reg/format.h"
#include "tools/reg/outfile.h"
#include "tools/reg/prompt.h"
#include "tools/reg/regfile.h"
#include "tools/reg/store.h"
#include "tools/reg/text.h"

namespace reg {

// Returns the exit code 1, so that a command can report its error and end in one return statement.
int Fail(const std::string& message) {
    std::cerr << "ERROR: " << message << std::endl;
    return 1;
}

int DoneOn(std::ostream& out) {
    out << "The operation completed successfully." << std::endl;
    return 0;
}

int Done() { return DoneOn(std::cout); }

namespace {

// Asks before a change that loses data; without a terminal the change is refused.
bool MayProceed(const std::string& question, const char* force, int* exitCode) {
    // Yes leaves *exitCode alone; both refusals set it to 1, which the commands then return as
    // their own result.
    switch (Confirm(question)) {
        case Answer::Yes: return true;
        case Answer::No:
            std::cerr << "The operation was cancelled." << std::endl;
            *exitCode = 1;
            return false;
        case Answer::NotATerminal:
            *exitCode = Fail(question + ": refused, since standard input is not a terminal to ask on (add " +
                             force + " to go ahead without asking)");
            return false;
    }
    return false;
}

bool KeyArgument(const std::string& arg, KeyPath* key, int* exitCode) {
    std::u16string text;
    std::string error;
    if (!FromUtf8(arg, &text)) error = "The key name is not valid UTF-8";
    if (error.empty() && ParseKeyPath(text, key, &error)) return true;
    *exitCode = Fail(error);
    return false;
}

// The value name of /v NAME or /ve; false when neither is given.
bool ValueName(const Arguments& a, std::u16string* name, int* exitCode) {
    if (a.Has("/ve")) {
        name->clear();
        return true;
    }
    if (!a.Has("/v")) return false;
    if (!FromUtf8(a.Value("/v"), name)) {
        *exitCode = Fail("The value name is not valid UTF-8");
        return false;
    }
    std::string refused = NameFaultText(u"", *name);
    if (!refused.empty()) {
        *exitCode = Fail(refused);
        return false;
    }
    return true;
}

std::string ShownName(const std::u16string& name) { return name.empty() ? "(Default)" : ToUtf8(name); }

void PrintValue(const ValueData& v) {
    std::cout << "    " << ShownName(v.name) << "    " << TypeName(v.type) << "    " << DisplayData(v.type, v.data)
              << "\n";
}

}  // namespace

int Query(const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!ParseArguments(args, 1, {{"/v", true}, {"/ve", false}, {"/s", false}}, &a, &error)) return Fail(error);
    if (a.Has("/v") && a.Has("/ve")) return Fail("Invalid syntax: /v and /ve exclude each other");
    int code = 0;
    KeyPath key;
    if (!KeyArgument(a.positional[0], &key, &code)) return code;
    std::u16string only;
    bool filtered = ValueName(a, &only, &code);
    if (code) return code;

    // Printed as the keys are read, so that a deep or large tree never has to fit in memory.
    size_t shown = 0;
    bool first = true;
    auto show = [&](const KeyPath& path, const std::vector<ValueData>& values) -> LSTATUS {
        std::vector<const ValueData*> lines;
        for (const ValueData& v : values) {
            // _wcsicmp folds as the store does, so the filter finds what the store would.
            if (filtered && _wcsicmp(v.name.c_str(), only.c_str()) != 0) continue;
            lines.push_back(&v);
            if (filtered) break;
        }
        bool unset = filtered && lines.empty();
        if (unset && a.Has("/s")) return ERROR_SUCCESS;
        if (unset && !a.Has("/ve")) return ERROR_FILE_NOT_FOUND;
        if (!first) std::cout << "\n";
        first = false;
        std::cout << ToUtf8(path.Full()) << "\n";
        for (const ValueData* v : lines) PrintValue(*v);
        if (unset) std::cout << "    (Default)    REG_SZ    (value not set)\n";
        shown += lines.size();
        return ERROR_SUCCESS;
    };
    // The whole listing is one moment of the store, whatever other processes change meanwhile.
    qp::RegistryTransaction snapshot;
    LSTATUS rc = snapshot.BeginReading();
    if (rc != ERROR_SUCCESS) return Fail(ErrorText(rc));
    if (a.Has("/s")) {
        rc = WalkTree(key, show);
    } else {
        OpenKey k;
        std::vector<ValueData> values;
        rc = k.Open(key, KEY_READ);
        if (rc == ERROR_SUCCESS) rc = ReadValues(k.get(), &values);
        if (rc == ERROR_SUCCESS) rc = show(key, values);
    }
    if (rc != ERROR_SUCCESS) return Fail(ErrorText(rc));
    if (filtered && a.Has("/s") && shown == 0) return Fail(ErrorText(ERROR_FILE_NOT_FOUND));
    if (!a.Has("/s") && !filtered) {
        OpenKey k;
        std::vector<std::u16string> children;
        rc = k.Open(key, KEY_READ);
        if (rc == ERROR_SUCCESS) rc = ReadSubKeyNames(k.get(), &children);
        if (rc != ERROR_SUCCESS) return Fail(ErrorText(rc));
        if (!children.empty()) std::cout << "\n";
        for (const std::u16string& c : children) std::cout << ToUtf8(key.Child(c).Full()) << "\n";
    }
    std::cout << std::flush;
    return 0;
}

int Add(const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!ParseArguments(args, 1,
                        {{"/v", true}, {"/ve", false}, {"/t", true}, {"/s", true}, {"/d", true}, {"/f", false}}, &a,
                        &error))
        return Fail(error);
    if (a.Has("/v") && a.Has("/ve")) return Fail("Invalid syntax: /v and /ve exclude each other");
    int code = 0;
    KeyPath key;
    if (!KeyArgument(a.positional[0], &key, &code)) return code;
    std::u16string name;
    // Without a value name the command only creates the key, and options that describe a value are
    // refused instead of being ignored.
    if (!ValueName(a, &name, &code)) {
        if (code) return code;
        if (a.Has("/t") || a.Has("/d") || a.Has("/s")) return Fail("Invalid syntax: /t, /s and /d need /v or /ve");
        OpenKey k;
        LSTATUS rc = k.Create(key, KEY_QUERY_VALUE);
        return rc == ERROR_SUCCESS ? Done() : Fail(ErrorText(rc));
    }

    DWORD type = REG_SZ;
    if (a.Has("/t") && !TypeFromName(a.Value("/t"), &type))
        return Fail("Invalid syntax: unknown type " + a.Value("/t") +
                    " (REG_SZ, REG_MULTI_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE)");
    std::u16string separator;
    if (a.Has("/s")) {
        if (type != REG_MULTI_SZ) return Fail("Invalid syntax: /s is for REG_MULTI_SZ only");
        // The size counts UTF-16 units, so a character outside the Basic Multilingual Plane, which
        // takes two, is refused just as an empty text is.
        if (!FromUtf8(a.Value("/s"), &separator) || separator.size() != 1)
            return Fail("Invalid syntax: /s needs one character");
    }
    ValueData value{name, type, {}};
    // The data is converted before the store is written to. Without /d the text is empty, which
    // gives a lone terminator for REG_SZ and the number 0 for REG_DWORD.
    if (!DataFromText(type, a.Value("/d"), a.Value("/s"), &value.data, &error)) return Fail(error);

    ValueData old;
    // The old value is read only to learn whether there is one: success leads to the question
    // unless /f is given, ERROR_FILE_NOT_FOUND means nothing is overwritten, and other errors end
    // the command.
    LSTATUS rc = ReadValue(key, name, &old);
    if (rc == ERROR_SUCCESS && !a.Has("/f") && !MayProceed("Value " + ShownName(name) + " exists, overwrite", "/f", &code))
        return code;
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return Fail(ErrorText(rc));
    // The keys of the path and the value, all or none.
    qp::RegistryTransaction transaction;
    rc = transaction.Begin();
    if (rc == ERROR_SUCCESS) rc = WriteValue(key, value);
    if (rc == ERROR_SUCCESS) rc = transaction.Commit();
    return rc == ERROR_SUCCESS ? Done() : Fail(ErrorText(rc));
}

int Delete(const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!ParseArguments(args, 1, {{"/v", true}, {"/ve", false}, {"/va", false}, {"/f", false}}, &a, &error))
        return Fail(error);
    // The bools add up as integers, so a sum above 1 means that at least two of the options were
    // given.
    if (a.Has("/v") + a.Has("/ve") + a.Has("/va") > 1) return Fail("Invalid syntax: /v, /ve and /va exclude each other");
    int code = 0;
    KeyPath key;
    if (!KeyArgument(a.positional[0], &key, &code)) return code;
    bool force = a.Has("/f");
    std::string full = ToUtf8(key.Full());

    std::u16string name;
    if (ValueName(a, &name, &code)) {
        ValueData old;
        LSTATUS rc = ReadValue(key, name, &old);
        // Reading first means that a missing value is reported without asking whether to delete
        // it.
        if (rc != ERROR_SUCCESS) return Fail(ErrorText(rc));
        if (!force && !MayProceed("Delete the registry value " + ShownName(name), "/f", &code)) return code;
        rc = DeleteValue(key, name);
        return rc == ERROR_SUCCESS ? Done() : Fail(ErrorText(rc));
    }
    if (code) return code;

    bool exists = false;
    LSTATUS rc = KeyExists(key, &exists);
    // Absence comes back in exists and not in the status, so it is turned into an error here for
    // the next line to report.
    if (rc == ERROR_SUCCESS && !exists) rc = ERROR_FILE_NOT_FOUND;
    if (rc != ERROR_SUCCESS) return Fail(ErrorText(rc));
    if (a.Has("/va")) {
        if (!force && !MayProceed("Delete all values under the registry key " + full, "/f", &code)) return code;
        // All of them or, when anything fails, none.
        qp::RegistryTransaction transaction;
        rc = transaction.Begin();
        {
            // The inner block ends k's lifetime before Commit. The values are read in full before
            // the first one is deleted, so the loop does not depend on a list that shrinks as it
            // goes.
            OpenKey k;
            std::vector<ValueData> values;
            if (rc == ERROR_SUCCESS) rc = k.Open(key, KEY_QUERY_VALUE | KEY_SET_VALUE);
            if (rc == ERROR_SUCCESS) rc = ReadValues(k.get(), &values);
            // After a failure the loop runs on without deleting anything, and rc keeps the first
            // error.
            for (const ValueData& v : values)
                if (rc == ERROR_SUCCESS) rc = RegDeleteValueW(k.get(), v.name.c_str());
        }
        if (rc == ERROR_SUCCESS) rc = transaction.Commit();
        return rc == ERROR_SUCCESS ? Done() : Fail(ErrorText(rc));
    }
    // This comes after the /va branch because the values of a root key may be deleted, but not the
    // root key itself.
    if (key.sub.empty()) return Fail("A root key cannot be deleted: " + full);
    if (!force && !MayProceed("Permanently delete the registry key " + full, "/f", &code)) return code;
    rc = DeleteKey(key);
    return rc == ERROR_SUCCESS ? Done() : Fail(ErrorText(rc));
}

int Export(const std::vector<std::string>& args) {
    Arguments a;
    std::string error;
    if (!ParseArguments(args, 2, {{"/y", false}}, &a, &error)) return Fail(error);
    int code = 0;
    KeyPath key;
    if (!KeyArgument(a.positional[0], &key, &code)) return code;
    const std::string& file = a.positional[1];
    OutputTarget target;
    if (!FindOutputTarget(file, &target, &error)) return Fail(error);
    struct stat store;
    std::string storePath = qp::RegistryFilePath();
    if (target.exists && stat(storePath.c_str(), &store) == 0 && store.st_dev == target.st.st_dev &&
        store.st_ino == target.st.st_ino)
        return Fail("Cannot write " + file + ": it is the registry store itself");

    bool exists = false;
    LSTATUS rc = KeyExists(key, &exists);
    if (rc == ERROR_SUCCESS && !exists) rc = ERROR_FILE_NOT_FOUND;
    if (rc != ERROR_SUCCESS) return Fail(ErrorText(rc));

    // Only a regular file loses what it held; a device or a FIFO takes the export as a stream.
    if (target.exists && target.regular && !a.Has("/y") &&
        !MayProceed("File " + file + " already exists. Overwrite", "/y", &code))
        return code;
    Output out;
    if (!out.Open(target, &error)) return Fail(error);
    // The file is one moment of the store, whatever other processes change meanwhile.
    qp::RegistryTransaction snapshot;
    rc = snapshot.BeginReading();
    if (rc != ERROR_SUCCESS) return Fail(ErrorText(rc));
    // Each key is written as it is read, so that a deep or large tree never has to fit in
    // memory. A regular file is only replaced by Finish, so a failed walk leaves it as it was.
    out.Write(RegFileStart());
    rc = WalkTree(key, [&](const KeyPath& path, const std::vector<ValueData>& values) -> LSTATUS {
        std::string bytes;
        if (!RegFileKey(path, values, &bytes, &error)) return ERROR_INVALID_DATA;
        out.Write(bytes);
        return ERROR_SUCCESS;
    });
    if (rc == ERROR_SUCCESS) rc = snapshot.Commit();
    if (rc != ERROR_SUCCESS) return Fail(error.empty() ? ErrorText(rc) : error);
    out.Write(RegFileEnd());
    if (!out.Finish(&error)) return Fail(error);
    // Standard output carries the export alone: the word that it is done goes to stderr.
    return DoneOn(target.descriptor == STDOUT_FILENO ? std::cerr : std::cout);
}

}  // namespace reg
