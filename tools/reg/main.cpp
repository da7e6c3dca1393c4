// quillon-reg: the registry store on the command line, after the Windows reg command.
#include <signal.h>

#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "platform/linux/registry/registry_store.h"
#include "tools/reg/commands.h"

namespace {

void PrintHelp() {
    std::string store = qp::RegistryFilePath();
    std::cout <<
        "Usage: quillon-reg COMMAND ...\n"
        "\n"
        "  query  KEY [/v NAME | /ve] [/s]\n"
        "         Shows the values of KEY (/v one value, /ve the unnamed one) and its sub-keys;\n"
        "         with /s every key below it too.\n"
        "  add    KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f]\n"
        "         Creates KEY, or sets a value of it. TYPE is REG_SZ (the default), REG_MULTI_SZ,\n"
        "         REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY or REG_NONE. Numbers are decimal\n"
        "         or 0x-hexadecimal, binary data pairs of hexadecimal digits, and the strings of a\n"
        "         REG_MULTI_SZ are separated by SEP (by the two characters \\0 without /s).\n"
        "         Without /d a number is 0 and any other value empty.\n"
        "  delete KEY [/v NAME | /ve | /va] [/f]\n"
        "         Deletes KEY with everything below it, one value of it, or all its values (/va).\n"
        "  export KEY FILE [/y]\n"
        "         Writes KEY and everything below it to FILE as a .reg file (UTF-16, CR LF). A\n"
        "         regular FILE is replaced whole and keeps its mode and owner; a symbolic link is\n"
        "         followed; a device or a FIFO is written through. FILE - or /dev/stdout is\n"
        "         standard output, written through whatever it is (a pipe, a file opened with >>),\n"
        "         and the closing message then goes to stderr.\n"
        "  import FILE\n"
        "         Applies a .reg file (UTF-16 or UTF-8). A file with a fault changes nothing.\n"
        "\n"
        "KEY is HKEY_LOCAL_MACHINE\\path or HKEY_CURRENT_USER\\path; HKLM and HKCU stand for them.\n"
        "Quote a KEY with spaces. Without /f (/y for export) a command that overwrites or deletes\n"
        "asks first, and refuses when standard input is not a terminal. The exit code is 0 when the\n"
        "command did what it was asked, 1 otherwise.\n"
        "\n"
        "The store: both roots, HKEY_LOCAL_MACHINE included, live in one file of the user who runs\n"
        "the command: $QUILLON_REGISTRY if set, else $XDG_CONFIG_HOME/quillon/registry.db, else\n"
        "~/.config/quillon/registry.db. So `sudo quillon-reg` edits root's store, not yours.\n"
        "Here and now that file is: "
              << (store.empty() ? "(no home folder found)" : store) << "\n"
        "\n"
        "Example, a USB scanner for COM4: (the device map the serial port names resolve through):\n"
        "  quillon-reg add \"HKLM\\Drivers\\Ports\" /v COM4: /t REG_SZ /d /dev/serial/by-id/usb-... /f\n";
}

// tolower is undefined for negative values other than EOF, and char may be signed, so each byte
// goes through unsigned char first.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file-size limit a write fails with EFBIG, reported like a full disk; the signal
    // would end the process without a word.
    signal(SIGXFSZ, SIG_IGN);
    qp::SetUnusableStoreNotices(false);  // a failed command names the store in its own error line
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h" || a == "/?" || a == "-?") {
            PrintHelp();
            return 0;
        }
        if (a == "--version") {
            std::cout << "quillon-reg " QUILLON_VERSION << std::endl;
            return 0;
        }
    }
    if (args.empty()) {
        std::cerr << "ERROR: Invalid syntax: a command is missing (see quillon-reg --help)" << std::endl;
        return 1;
    }
    std::string command = Lower(args[0]);
    args.erase(args.begin());
    if (command == "query") return reg::Query(args);
    if (command == "add") return reg::Add(args);
    if (command == "delete") return reg::Delete(args);
    if (command == "export") return reg::Export(args);
    if (command == "import") return reg::Import(args);
    if (command == "help") {
        PrintHelp();
        return 0;
    }
    std::cerr << "ERROR: Invalid syntax: unknown command " << command
              << " (see quillon-reg --help)" << std::endl;
    return 1;
}
