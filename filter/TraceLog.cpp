#include "TraceLog.h"

#include "VexaPaths.h"

#include <cstdarg>
#include <sys/stat.h>

namespace {
FILE* gFileStream = nullptr;
}

FILE* TraceOpenLog(const char* path)
{
    if (gFileStream != nullptr)
        return gFileStream;
    gFileStream = fopen(path, "a");
    if (gFileStream == nullptr) {
        fputs("ERROR: Unable to open log file", stderr);
        return nullptr;
    }
    chmod(path, 0666);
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
