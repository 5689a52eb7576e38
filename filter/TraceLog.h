// The filter's trace log: lines "%s : %s in file:%s line:%d ## %s" appended
// to the trace log file. Kept for debugging; nothing calls it in a build.
#ifndef VEXA_TRACELOG_H
#define VEXA_TRACELOG_H

#include <cstdio>

// Opens the log once per process in append mode with mode 0666. Writes
// "ERROR: Unable to open log file" to standard error when it cannot.
FILE* TraceOpenLog(const char* path);

// Formats the message and appends one line with the two leading strings,
// the source file and line.
void TraceLogBody(const char* a, const char* b, const char* file, int line, const char* format,
                  ...) __attribute__((format(printf, 5, 6)));

#endif
