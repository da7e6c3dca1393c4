// quillon-reg: the five commands. Each returns the exit code (0 done, 1 failed or refused).
#pragma once

#include <string>
#include <vector>

namespace reg {

int Query(const std::vector<std::string>& args);
int Add(const std::vector<std::string>& args);
int Delete(const std::vector<std::string>& args);
int Export(const std::vector<std::string>& args);
int Import(const std::vector<std::string>& args);

}  // namespace reg
