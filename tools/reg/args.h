// quillon-reg: the arguments of a command, in the Windows reg command's style.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace reg {

struct OptionRule {
    const char* name;  // "/v": also accepted as "-v", in any case
    bool takesValue;
};

struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // by option name; "" for a flag
    bool Has(const char* name) const { return options.count(name) != 0; }
    std::string Value(const char* name) const {
        auto it = options.find(name);
        return it == options.end() ? std::string() : it->second;
    }
};

// The first `positionalCount` arguments are positional (so a file named "/f" is a file),
// the rest options among the rules, each at most once. False with a message otherwise.
bool ParseArguments(const std::vector<std::string>& args, size_t positionalCount,
                    const std::vector<OptionRule>& rules, Arguments* out, std::string* error);

}  // namespace reg
