// quillon-reg: the yes/no question before a command overwrites or deletes.
#pragma once

#include <string>

namespace reg {

enum class Answer { Yes, No, NotATerminal };

// Asks on the terminal (stderr for the question, stdin for the answer) until the answer is
// yes or no; NotATerminal without asking when standard input is no terminal.
Answer Confirm(const std::string& question);

}  // namespace reg
