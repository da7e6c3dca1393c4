// quillon-reg: writing an output file without harming what is there.
#pragma once

#include <sys/stat.h>

#include <string>

namespace reg {

// Where a write to a path lands, symbolic links followed.
struct OutputTarget {
    std::string given;   // the path as the user wrote it, for messages
    std::string path;    // the file itself: the last link's target, or the path
    bool exists = false;
    bool regular = true;  // a regular file or none yet; false for a device or a FIFO
    struct stat st {};    // when it exists
    // An open descriptor of this process the path names: "-" and /dev/stdout are 1,
    // /dev/fd/N and /proc/self/fd/N are N; -1 for a path of the file system.
    int descriptor = -1;
};

// Follows the links and looks at what is there, never opening it (a FIFO would block).
// False with a message for what cannot take a file's contents: a folder, a socket, a block
// device, a loop of links. A descriptor is taken as it is, whatever it leads to (a pipe, a
// socket, a file opened for appending), and written through.
bool FindOutputTarget(const std::string& given, OutputTarget* target, std::string* error);

// An output written piece by piece, so that what is written never has to be held whole. A
// regular file is replaced whole: a new file beside it, given its mode and owner (for a new
// file: 0666 less the umask), is renamed over it by Finish, so that a failure, or an Output
// dropped unfinished, leaves the old one as it was. A character device or a FIFO is written
// through (it has nothing to replace); a FIFO that no process reads fails at Open. So is a
// descriptor, where the writing goes on at its offset. Every failed write, fsync or close is
// an error.
class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();

    bool Open(const OutputTarget& target, std::string* error);
    // Buffers and writes; after a failure, the rest is dropped and Finish reports it.
    void Write(const std::string& bytes);
    bool Finish(std::string* error);

private:
    bool Flush();
    bool Fail(const char* step);

    const OutputTarget* target_ = nullptr;
    int fd_ = -1;
    std::string temporary_;  // the new file of a replacement, until it is renamed
    std::string buffer_;
    const char* step_ = nullptr;  // what failed first, with errno in cause_
    int cause_ = 0;
};

}  // namespace reg
