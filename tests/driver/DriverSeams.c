/* Preloaded into the filter process by the whole-driver tests, so that the
 * scenarios do not wait on real time where the libraries have a test seam:
 *  - the pause after each user message (3 s) is switched off as soon as the
 *    filter loads the messages library (through its test seam
 *    UIO_CLI::SetPauseFunction); with DRIVER_MESSAGE_PAUSE_S set it lasts
 *    that many seconds instead, ending on a cancel as the real one does
 *    (UIO_CLI::Pause);
 *  - with DRIVER_REPLY_TIMEOUT_MS set, the protocol's reply wait (5 s) is
 *    set to that many milliseconds as soon as the filter loads the protocol
 *    library (through its test seam NPA407Comm::SetReplyTimeout). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

static void (*g_libraryPause)(unsigned);
static unsigned g_pauseSeconds;

static void NoPause(unsigned seconds)
{
    (void)seconds;
}

static void SetPause(unsigned seconds)
{
    (void)seconds;
    g_libraryPause(g_pauseSeconds);
}

void* dlopen(const char* file, int mode)
{
    static void* (*real)(const char*, int);
    if (real == NULL)
        real = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    void* handle = real(file, mode);
    if (handle == NULL || file == NULL)
        return handle;
    const char* timeout = getenv("DRIVER_REPLY_TIMEOUT_MS");
    if (timeout != NULL && strstr(file, "/libtorvel.so") != NULL) {
        void* (*create)(void) = (void* (*)(void))dlsym(handle, "create_NPA407Comm");
        void (*set)(void*, int) = (void (*)(void*, int))dlsym(handle, "_ZN10NPA407Comm15SetReplyTimeoutEi");
        if (create != NULL && set != NULL)
            set(create(), atoi(timeout));
    }
    if (strstr(file, "/libmurrel.so") != NULL) {
        void (*set)(void (*)(unsigned)) =
            (void (*)(void (*)(unsigned)))dlsym(handle, "_ZN7UIO_CLI16SetPauseFunctionEPFvjE");
        g_libraryPause = (void (*)(unsigned))dlsym(handle, "_ZN7UIO_CLI5PauseEj");
        const char* pause = getenv("DRIVER_MESSAGE_PAUSE_S");
        if (set != NULL) {
            if (pause != NULL && g_libraryPause != NULL) {
                g_pauseSeconds = (unsigned)atoi(pause);
                set(SetPause);
            } else {
                set(NoPause);
            }
        }
    }
    return handle;
}
