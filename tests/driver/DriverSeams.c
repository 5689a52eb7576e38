/* Preloaded into the filter process by the whole-driver tests, so that the
 * scenarios do not wait on real time where the libraries have a test seam:
 *  - the pause after each user message (3 s) is switched off as soon as the
 *    filter loads the messages library (through its test seam
 *    UIO_CLI::SetPauseFunction); with DRIVER_MESSAGE_PAUSE_S set it lasts
 *    that many seconds instead, ending on a cancel as the real one does
 *    (UIO_CLI::Pause);
 *  - with DRIVER_REPLY_TIMEOUT_MS set, the protocol's reply wait (5 s) is
 *    set to that many milliseconds as soon as the filter loads the protocol
 *    library (through its test seam NPA407Comm::SetReplyTimeout);
 *  - with DRIVER_AWAIT_AT_END set, when the filter closes its input raster
 *    (the first one it opened with cupsRasterOpenIO), which it does once it
 *    has taken the job's result and made its last look at a failure, right
 *    before it exits, the seam writes the line "DEBUG: test seam: the job's
 *    result is final" and waits until the filter's standard error holds
 *    the text DRIVER_AWAIT_AT_END (at most 30 s): a test can have the
 *    printer answer then (the emulator's held answers, released at that
 *    line) and be sure the filter reads the answer before it ends. Only a
 *    regular file can be read back so: when standard error is anything
 *    else (a pipe, whose reading would take the filter's own lines and then
 *    block for ever, a terminal, /dev/null) the seam writes an ERROR: line
 *    saying it cannot wait and lets the filter end, so that a test run so
 *    fails plainly instead of hanging or passing by chance. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

/* libcups's raster functions, with their pointer arguments as void * (the
 * seam does not need the CUPS headers to pass them on). */
typedef void* (*RasterOpenIO)(void*, void*, int);
typedef void (*RasterClose)(void*);

static void* g_input;

void* cupsRasterOpenIO(void* iocb, void* ctx, int mode)
{
    static RasterOpenIO real;
    if (real == NULL)
        real = (RasterOpenIO)dlsym(RTLD_NEXT, "cupsRasterOpenIO");
    void* raster = real != NULL ? real(iocb, ctx, mode) : NULL;
    if (g_input == NULL)
        g_input = raster;
    return raster;
}

/* Whether the file of standard error holds the text. */
static int StandardErrorHolds(const char* text)
{
    int fd = open("/proc/self/fd/2", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t size = 0, room = 65536;
    char* all = malloc(room + 1);
    ssize_t got = 0;
    while (all != NULL && (got = read(fd, all + size, room - size)) > 0) {
        size += (size_t)got;
        if (size == room) {
            char* more = realloc(all, 2 * room + 1);
            if (more == NULL)
                break;
            all = more;
            room *= 2;
        }
    }
    close(fd);
    int found = all != NULL && memmem(all, size, text, strlen(text)) != NULL;
    free(all);
    return found;
}

static void AwaitAtEnd(const char* text)
{
    static const char kLine[] = "DEBUG: test seam: the job's result is final\n";
    static const char kNoFile[] = "ERROR: test seam: standard error is not a regular file; "
                                  "DRIVER_AWAIT_AT_END cannot wait for its text\n";
    ssize_t written = write(2, kLine, sizeof kLine - 1);
    struct stat st;
    if (fstat(2, &st) != 0 || !S_ISREG(st.st_mode)) {
        /* Nothing to read back: a pipe's reading would block for ever. */
        written = write(2, kNoFile, sizeof kNoFile - 1);
        (void)written;
        return;
    }
    (void)written;
    /* Standard error is a regular file: nothing to wait on but its contents. */
    const struct timespec step = {0, 5000000};
    for (int i = 0; i < 6000 && !StandardErrorHolds(text); ++i)
        nanosleep(&step, NULL);
}

void cupsRasterClose(void* raster)
{
    static RasterClose real;
    if (real == NULL)
        real = (RasterClose)dlsym(RTLD_NEXT, "cupsRasterClose");
    const char* text = getenv("DRIVER_AWAIT_AT_END");
    if (raster != NULL && raster == g_input && text != NULL && text[0] != '\0')
        AwaitAtEnd(text);
    if (real != NULL)
        real(raster);
}
