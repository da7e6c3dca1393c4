// Quillon Qt backend: the program's own command-line options.
#pragma once

namespace qp {

// Before anything else: --help and --version print and give the exit status 0, touching
// no port, lock or display; -1 means run the program.
int HandleInfoOptions(int argc, char** argv);
// After the QApplication took its own options (-platform, -display and the like) out of
// argv: an option left over is unknown, said on stderr with the usage line, and gives 2;
// -1 means run the program. Words that are not options are the program's command line.
int RejectUnknownOptions(int argc, char** argv);

}  // namespace qp
