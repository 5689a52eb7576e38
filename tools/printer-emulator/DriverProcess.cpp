/*
 * Starts a driver program as a child process wired to two pipes, and later collects its exit
 * status. SpawnDriver builds the argument vector and a merged environment, opens the optional
 * standard-error file, then forks; the child moves the back-channel pipe's read end to descriptor
 * 3 and the output pipe's write end to standard output before execve. The parent keeps the
 * opposite ends in DriverProcess. DriverProcess::wait reaps that child once and maps its status to
 * a shell-style exit code.
 */
#include "PrinterEmulator.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace emu {

int DriverProcess::wait()
{
    if (pid <= 0)
        return -1;
    int status = 0;
    // waitpid is retried while a signal interrupts it; pid is then reset so a second wait returns
    // -1 instead of reaping again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

bool SpawnDriver(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 DriverProcess* process, std::string* error, const std::string& stderrPath)
{
    if (argv.empty()) {
        *error = "no program";
        return false;
    }
    int out[2], back[2];
    // O_CLOEXEC keeps every pipe end out of the executed driver; only the dup2 copies made in the
    // child survive execve.
    if (pipe2(out, O_CLOEXEC) != 0)
        return *error = std::strerror(errno), false;
    if (pipe2(back, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return *error = std::strerror(errno), false;
    }
    // Everything the child needs is prepared before the fork.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    // An inherited entry is dropped when extraEnv sets the same name; matching on the name plus
    // '=' means "PATH=/x" replaces PATH but not PATHX.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& x : extraEnv)
            replaced = replaced || x.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            envStrings.push_back(entry);
    }
    for (const std::string& e : extraEnv)
        envStrings.push_back(e);
    int errFd = -1;
    if (!stderrPath.empty()) {
        errFd = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (errFd < 0) {
            *error = stderrPath + ": " + std::strerror(errno);
            for (int fd : {out[0], out[1], back[0], back[1]})
                ::close(fd);
            return false;
        }
    }
    // Pointers are taken only once envStrings is complete, so no later push_back can move the
    // strings under them.
    std::vector<char*> env;
    for (std::string& e : envStrings)
        env.push_back(&e[0]);
    env.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        *error = std::strerror(errno);
        for (int fd : {out[0], out[1], back[0], back[1], errFd})
            if (fd >= 0)
                ::close(fd);
        return false;
    }
    if (pid == 0) {
        if (errFd >= 0)
            dup2(errFd, 2);
        // The back channel is the driver's descriptor 3, non-blocking as
        // under CUPS; standard output goes to the emulator.
        if (back[0] != 3) {
            dup2(back[0], 3);
        } else {
            // When the pipe already landed on descriptor 3, dup2 would do nothing and leave
            // close-on-exec set, so the flag is cleared here.
            fcntl(3, F_SETFD, 0);
        }
        dup2(out[1], 1);
        fcntl(3, F_SETFL, fcntl(3, F_GETFL) | O_NONBLOCK);
        execve(args[0], args.data(), env.data());
        // 127 marks a failed execve; _exit avoids running the parent's exit handlers in the child.
        _exit(127);
    }
    ::close(out[1]);
    ::close(back[0]);
    if (errFd >= 0)
        ::close(errFd);
    // The child's pipe ends and the stderr file are already closed here, so stdoutFd reaches end
    // of file once the driver exits.
    process->pid = pid;
    process->stdoutFd = out[0];
    process->backChannelFd = back[1];
    return true;
}

} // namespace emu
