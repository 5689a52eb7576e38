// What a thread of the driver's libraries does with an exception that would
// otherwise leave its entry function (and end the process through
// std::terminate): the entry catches it and tells the user here, then ends
// the job through its own layer (docs/status-engine.md, "A thread that
// fails"). Header only: the protocol and the transport each use it.
#ifndef VEXA_THREADFAILURE_H
#define VEXA_THREADFAILURE_H

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <system_error>

namespace vexa {

// The texts the user reads: what happened, in plain words.
inline const char* ThreadFailureText(bool outOfMemory)
{
    return outOfMemory ? "ERROR: Out of memory; the job was stopped.\n"
                       : "ERROR: Internal error; the job was stopped.\n";
}

// Writes the ERROR: line and a DEBUG: line naming the thread and the cause.
// Needs no memory of its own (standard error is unbuffered in the filter).
inline void ReportThreadFailureText(const char* thread, bool outOfMemory, const char* cause) noexcept
{
    std::fputs(ThreadFailureText(outOfMemory), stderr);
    std::fprintf(stderr, "DEBUG: %s stopped: %s\n", thread, cause);
}

// Called inside a catch block at a thread's entry: reports the exception
// being handled. A lack of memory (std::bad_alloc, or a thread that could
// not be started for want of resources) is said to be one.
inline void ReportThreadFailure(const char* thread) noexcept
{
    bool memory = false;
    const char* cause = "an unknown exception";
    try {
        throw;
    } catch (const std::bad_alloc& e) {
        memory = true;
        cause = e.what();
    } catch (const std::system_error& e) {
        memory = e.code() == std::errc::resource_unavailable_try_again ||
                 e.code() == std::errc::not_enough_memory;
        cause = e.what();
    } catch (const std::exception& e) {
        cause = e.what();
    } catch (...) {
    }
    ReportThreadFailureText(thread, memory, cause);
}

// The same for a thread that could not be started (pthread_create's result).
inline void ReportThreadStartFailure(const char* thread, int error) noexcept
{
    char cause[64];
    std::snprintf(cause, sizeof cause, "it could not be started (error %d)", error);
    ReportThreadFailureText(thread, error == EAGAIN || error == ENOMEM, cause);
}

}  // namespace vexa

#endif
