#include "TraceLog.h"

#include "VexaPaths.h"

#include <cstdarg>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
FILE* gFileStream = nullptr;
}

FILE* TraceOpenLog(const char* path)
{
    if (gFileStream != nullptr)
        return gFileStream;
    // The log sits at a fixed path in a folder every user can write to: a
    // symbolic link or anything but a regular file planted there is refused,
    // so the filter never appends to, or changes the mode of, another file.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        gFileStream = nullptr;
    } else if (fd >= 0) {
        fchmod(fd, 0666);
        gFileStream = fdopen(fd, "a");
        if (gFileStream == nullptr)
            close(fd);
    }
    if (gFileStream == nullptr) {
        fputs("ERROR: Unable to open log file", stderr);
        return nullptr;
    }
    return gFileStream;
}

void TraceLogBody(const char* a, const char* b, const char* file, int line, const char* format,
                  ...)
{
    FILE* log = TraceOpenLog(VEXA_PATH_TRACE_LOG);
    if (log == nullptr)
        return;
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    fprintf(log, "%s : %s in file:%s line:%d ## %s\n", a ? a : "", b ? b : "", file ? file : "",
            line, message);
    fflush(log);
}
