/* Preloaded into the filter process by the whole-driver tests, so that the
 * scenarios do not wait on real time where the libraries have a test seam:
 *  - the pause after each user message (the messages library calls sleep())
 *    returns at once;
 *  - with DRIVER_REPLY_TIMEOUT_MS set, the protocol's reply wait (5 s) is
 *    set to that many milliseconds as soon as the filter loads the protocol
 *    library (through its test seam NPA407Comm::SetReplyTimeout). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

unsigned int sleep(unsigned int seconds)
{
    (void)seconds;
    return 0;
}

void* dlopen(const char* file, int mode)
{
    static void* (*real)(const char*, int);
    if (real == NULL)
        real = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    void* handle = real(file, mode);
    const char* timeout = getenv("DRIVER_REPLY_TIMEOUT_MS");
    if (handle != NULL && file != NULL && timeout != NULL && strstr(file, "/libtorvel.so") != NULL) {
        void* (*create)(void) = (void* (*)(void))dlsym(handle, "create_NPA407Comm");
        void (*set)(void*, int) = (void (*)(void*, int))dlsym(handle, "_ZN10NPA407Comm15SetReplyTimeoutEi");
        if (create != NULL && set != NULL)
            set(create(), atoi(timeout));
    }
    return handle;
}
