// Running the project's commands as a user would. Tests start in the project's top folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "image/bytes.h"

using Command = std::vector<std::string>;

struct Finished {
    int status = 0;
    std::string output;       // standard output and standard error, interleaved
    uint64_t peak_memory = 0; // in bytes, of the largest process
};

// No shell is involved.
Finished run(const Command& command);

// Make, with the project's default settings whatever those of `make test` were.
Finished make(const Command& arguments);

// A folder that lasts as long as the object.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ / name; }

    // Returns the new file's path.
    std::string put(const std::string& name, ByteView contents) const;

    // Make with its output in the folder "out", and the tools that are already built.
    Finished make(Command arguments) const;

private:
    std::filesystem::path path_;
};
