/*
 * Starts programs without a shell, collects what they print and waits for them to end. `make`
 * builds a command with a fresh environment and hands it to `run`; `Scratch` supplies a temporary
 * folder and directs a build's output there. A program that exits with an error is reported in
 * `Finished`, while one that cannot be started goes to `fail`.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "image/files.h"
#include "image/settings.h"
#include "image/text.h"

Finished run(const Command& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    std::array<int, 2> ends{};
    // `O_CLOEXEC` keeps the pipe's ends out of other children started at the same time by parallel
    // tests. One that held the writer would delay the end of the output. The copies made by
    // `adddup2` do not carry the flag.
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        fail("cannot open a pipe");
    }
    const auto [reader, writer] = ends;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writer, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writer, STDERR_FILENO);
    pid_t child = 0;
    const int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's own writer has to go, or the loop below would never see the end of the pipe.
    close(writer);

    Finished finished;
    std::array<char, 4096> buffer{};
    // Reading comes before waiting, since a child that fills the pipe blocks until someone reads.
    for (ssize_t size = 0; (size = read(reader, buffer.data(), buffer.size())) > 0;) {
        finished.output.append(buffer.data(), size);
    }
    close(reader);

    int status = 0;
    rusage usage{};
    if (error != 0 || wait4(child, &status, 0, &usage) != child) {
        fail("cannot run ", command[0]);
    }
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux counts `ru_maxrss` in KiB.
    finished.peak_memory = uint64_t{1024} * usage.ru_maxrss;
    return finished;
}

Finished make(const Command& arguments) {
    Command command = {"env", "-i", "LC_ALL=C"};
    for (const char* kept : {"PATH", "CROSS_COMPILE", "HOSTCC", "HOSTCXX"}) {
        command.push_back(text(kept, "=", environment(kept)));
    }
    command.insert(command.end(), {"make", "--no-print-directory"});
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run(command);
}

Scratch::Scratch() {
    std::string name = std::filesystem::temp_directory_path() / "tarnvik.XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        fail("cannot make ", name);
    }
    path_ = name;
}

Scratch::~Scratch() {
    // With an error code, `remove_all` reports a failed removal without throwing from the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string Scratch::put(const std::string& name, ByteView contents) const {
    write_file(path_ / name, contents);
    return path_ / name;
}

Finished Scratch::make(Command arguments) const {
    arguments.push_back("O=" + *this / "out");
    arguments.push_back("WORK=" + environment("WORK"));
    // The `::` picks the free function; without it the name would mean this member.
    return ::make(arguments);
}
