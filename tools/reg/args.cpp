// quillon-reg: argument parsing.
#include "tools/reg/args.h"

#include <cctype>

namespace reg {
namespace {

// The first character only has to be a slash or a dash. After it the argument is lowered but the
// name is compared as it stands, so rule names must be written in lower case: "-V" matches "/v".
bool SameOption(const std::string& arg, const char* name) {
    if (arg.size() != std::char_traits<char>::length(name) || (arg[0] != '/' && arg[0] != '-')) return false;
    for (size_t i = 1; i < arg.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(arg[i])) != name[i]) return false;
    return true;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, size_t positionalCount,
                    const std::vector<OptionRule>& rules, Arguments* out, std::string* error) {
    if (args.size() < positionalCount) {
        *error = "Invalid syntax: too few arguments";
        return false;
    }
    out->positional.assign(args.begin(), args.begin() + static_cast<long>(positionalCount));
    for (size_t i = positionalCount; i < args.size(); ++i) {
        const OptionRule* match = nullptr;
        for (const OptionRule& s : rules)
            if (SameOption(args[i], s.name)) match = &s;
        if (match == nullptr) {
            *error = "Invalid syntax: " + args[i] + " is not an option of this command";
            return false;
        }
        // Options are filed under the rule's spelling, so "/v" followed by "-V" counts as a
        // repeat.
        if (out->Has(match->name)) {
            *error = "Invalid syntax: " + std::string(match->name) + " is given twice";
            return false;
        }
        std::string value;
        if (match->takesValue) {
            if (i + 1 >= args.size()) {
                *error = "Invalid syntax: " + std::string(match->name) + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so in "/d /f" the "/f" is data;
            // the increment keeps the loop from reading it again as an option.
            value = args[++i];
        }
        out->options[match->name] = value;
    }
    return true;
}

}  // namespace reg
