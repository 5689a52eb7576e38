// Shared by the stand-in libraries of the filter tests: a call log and the
// scripted behaviour, both named by environment variables of the test.
//
//   VEXA_STUB_LOG      file every stand-in appends its calls to, a line each
//   VEXA_STUB_<NAME>   scripted values (see each stand-in)
#ifndef VEXA_STUBLOG_H
#define VEXA_STUBLOG_H

// Appends one formatted line to the log (one write, so lines from several
// threads do not mix).
void stubLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The integer value of VEXA_STUB_<name>, or fallback when it is not set.
long stubInt(const char* name, long fallback);

// The text of VEXA_STUB_<name>, or null.
const char* stubText(const char* name);

// What a library's create_ entry point does when memory runs out while it
// makes its object: operator new calls the new handler (the filter's throws
// std::bad_alloc), the entry point catches it and gives null. Returns null.
void* stubCreateOutOfMemory();

// Hex text of up to 16 bytes, for the log.
const char* stubHex(const unsigned char* data, unsigned long length, char* out, unsigned long size);

#endif
