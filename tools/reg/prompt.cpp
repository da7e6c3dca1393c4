// quillon-reg: confirmation on a terminal.
#include "tools/reg/prompt.h"

#include <unistd.h>

#include <cctype>
#include <iostream>

namespace reg {

// Puts a yes/no question on the terminal and reads lines until one is y, yes, n or no in any case;
// the end of input counts as No, so silence never confirms.
Answer Confirm(const std::string& question) {
    if (!isatty(STDIN_FILENO)) return Answer::NotATerminal;
    for (;;) {
        std::cerr << question << " (Yes/No)? " << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer)) return Answer::No;
        for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (answer == "y" || answer == "yes") return Answer::Yes;
        if (answer == "n" || answer == "no") return Answer::No;
    }
}

}  // namespace reg
