/*
 * Thin wrappers of the C library used throughout the engine and its plug-ins.
 *
 * Each fwXXX behaves as the standard function XXX, with these differences:
 *  - file handles are opaque character pointers (a null handle is refused:
 *    reads/writes give 0, fwfclose gives EOF, fwfeof gives nonzero);
 *  - fwfseek returns NONZERO ON SUCCESS and 0 on failure (the inverse of
 *    fseek);
 *  - the string functions accept null pointers without crashing (a null
 *    string compares below any other and has length 0);
 *  - fwassert(0) reports on standard error and never ends the process.
 */
#ifndef XAVO_FW_H
#define XAVO_FW_H

#include <cstddef>

#if defined(__GNUC__)
#define XAVO_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define XAVO_PRINTF(fmt, args)
#endif

namespace XAVO {

char*  fwfopen(const char* name, const char* mode);
int    fwfclose(char* file);
size_t fwfread(void* buffer, size_t size, size_t count, char* file);
size_t fwfwrite(const void* buffer, size_t size, size_t count, char* file);
int    fwfeof(char* file);
long   fwftell(char* file);
/* origin: SEEK_SET, SEEK_CUR or SEEK_END. Nonzero on success, 0 on failure. */
int    fwfseek(char* file, long offset, int origin);
int    fwfprintf(char* file, const char* format, ...) XAVO_PRINTF(2, 3);
int    fwsprintf(char* buffer, const char* format, ...) XAVO_PRINTF(2, 3);

void*  fwmalloc(size_t size);
void   fwfree(void* memory);
void*  fwmemset(void* destination, int value, size_t count);
void*  fwmemcpy(void* destination, const void* source, size_t count);

int    fwstrcmp(const char* a, const char* b);
int    fwstricmp(const char* a, const char* b);   /* ignores ASCII case */
size_t fwstrlen(const char* text);
char*  fwstrncpy(char* destination, const char* source, size_t count);
char*  fwstrncat(char* destination, const char* source, size_t count);
char*  fwstrstr(const char* haystack, const char* needle);
char*  fwstrupr(char* text);                        /* in place; returns text */

/* Processor time in ticks (CLOCKS_PER_SEC per second), as clock(). */
long   fwclock();

/* Reports "fwassert: assertion failed" on standard error when condition is
 * 0; never ends the process. */
void   fwassert(int condition);

} // namespace XAVO

#endif
