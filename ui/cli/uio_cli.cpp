// Command-line user messages (libmurrel).
#include "uio_cli.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <libintl.h>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "VexaPaths.h"

namespace {

const char kDomain[] = "uiocli";
const char kUnhandled[] = "Unhandled error.";
const char kBlank[] = " ";   // code 37: shown as it is, never looked up

// Texts by message code; null marks a code without a text of its own.
const char* const kMessages[] = {
    /*  0 */ "The scanner unit is open. Please close the scanner unit.",
    /*  1 */ "Your black cartridge is beginning to get low. You may want to consider purchasing a new cartridge soon.",
    /*  2 */ "Your color cartridge is beginning to get low. You may want to consider purchasing a new cartridge soon.",
    /*  3 */ "Your photo cartridge is beginning to get low. You may want to consider purchasing a new cartridge soon.",
    /*  4 */ "Both your cartridges are beginning to get low. You may want to consider purchasing  new cartridges soon.",
    /*  5 */ "Your black cartridge is out of ink.",
    /*  6 */ "Your color cartridge is out of ink.",
    /*  7 */ "Your photo cartridge is out of ink.",
    /*  8 */ "Both your cartridges are out of ink.",
    /*  9 */ "The color cartridge is missing. Please install the color cartridge.",
    /* 10 */ "The black cartridge is missing. Please install the black cartridge.",
    /* 11 */ "Both cartridges are missing. Please install the cartridges.",
    /* 12 */ "The color cartridge is invalid.",
    /* 13 */ "The black cartridge is invalid.",
    /* 14 */ "Both cartridges are invalid.",
    /* 15 */ "The cartridges are swapped.",
    /* 16 */ "The printer could not be automatically aligned.",
    /* 17 */ "Out of original ink.",
    /* 18 */ "The printer is busy printing.",
    /* 19 */ "The printer has been turned off. Please turn it on before continuing.",
    /* 20 */ "The printer is currently busy. Your job will resume as soon as current processing is complete.",
    /* 21 */ "Out of Paper. Load the paper then press the check button.",
    /* 22 */ "Out of Paper in Tray 2. Load the paper into Tray 2 and then press the check button.",
    /* 23 */ "A wrong printer is detected. Any printjobs are canceled.",
    /* 24 */ "Paper Jam. Remove the paper jam and press the check button.",
    /* 25 */ "Side Door Paper Jam. Remove the paper jam and press the check button.",
    /* 26 */ "Exit Tray Paper Jam. Remove the paper jam and press the check button.",
    /* 27 */ "The document failed to print.",
    /* 28 */ "A problem with the printhead is detected.",
    /* 29 */ "The Printer cannot communicate with the computer.",
    /* 30 */ "Cartridge Stall. The current job has been canceled.",
    /* 31 */ "Rear access door open. Close rear access door and press the check button.",
    /* 32 */ "Lower the exit tray and press the Check button.",
    /* 33 */ nullptr,
    /* 34 */ "The paper type selected does not match the detected paper type.",
    /* 35 */ nullptr,
    /* 36 */ "Print Duplexer Paper Jam. The current job has been canceled.",
    /* 37 */ kBlank,
    /* 38 */ "The paper size is too narrow for this print job. Any print jobs in progress have been canceled.",
    /* 39 */ nullptr,
    /* 40 */ "The printer has detected a paper size that is not supported by the print duplexer. The current print job has been canceled.",
    /* 41 */ nullptr,
    /* 42 */ nullptr,
    /* 43 */ nullptr,
    /* 44 */ "The printer is not responding. Your job will resume as soon as the printer responds.",
    /* 45 */ "The printer is responding again.",
    /* 46 */ "The printer has not yet reported the job completed. Waiting for it.",
};
const unsigned kMessageCount = sizeof(kMessages) / sizeof(kMessages[0]);

// Readable once the pauses are cancelled, and from then on (it is never
// read). Made when the library is loaded, so that the cancel, called from a
// signal handler, only writes to it. -1 when it could not be made: the
// pauses then simply last their time.
const int g_cancelPauses = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

int64_t NowMilliseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

UIO_CLI::PauseFunction g_pause = UIO_CLI::Pause;

// Copies text into a buffer of size bytes, cutting a text that does not fit
// at the last whole UTF-8 character, and terminates it.
void CopyBounded(char* buffer, size_t size, const char* text) {
    size_t n = strlen(text);
    if (n >= size) {
        n = size - 1;
        // Step back over continuation bytes so that no character is split.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    memcpy(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace

UIO_CLI* UIO_CLI::m_Instance = nullptr;

UIO_CLI* UIO_CLI::GetInstance() {
    if (m_Instance == nullptr)
        m_Instance = new (std::nothrow) UIO_CLI();
    return m_Instance;
}

UIO_CLI::UIO_CLI() {
    setlocale(LC_MESSAGES, "");
    bindtextdomain(kDomain, VEXA_PATH_LOCALE_DIR);
    // Texts come out in UTF-8, as the print system reads them, whatever the
    // character type of the process (only the message category is set).
    bind_textdomain_codeset(kDomain, "UTF-8");
    textdomain(kDomain);
}

void UIO_CLI::SetPauseFunction(PauseFunction pause) {
    g_pause = pause ? pause : Pause;
}

void UIO_CLI::Pause(unsigned seconds) {
    const int64_t end = NowMilliseconds() + int64_t(seconds) * 1000;
    for (;;) {
        const int64_t left = end - NowMilliseconds();
        if (left <= 0)
            return;
        // A negative descriptor is not watched: then only the time ends it.
        struct pollfd cancel = {g_cancelPauses, POLLIN, 0};
        const int ready = poll(&cancel, 1, left < INT_MAX ? int(left) : INT_MAX);
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return;
    }
}

void UIO_CLI::CancelPauses() {
    if (g_cancelPauses < 0)
        return;
    const int saved = errno;
    const uint64_t one = 1;
    ssize_t written = write(g_cancelPauses, &one, sizeof one);
    (void)written;
    errno = saved;
}

void UIO_CLI::GetErrorString(UIO_ErrorMessages code, char* buffer) {
    if (buffer == nullptr)
        return;
    // Compared unsigned: a negative code is out of the table.
    unsigned index = static_cast<unsigned>(code);
    const char* text = kUnhandled;
    if (index < kMessageCount && kMessages[index] != nullptr)
        text = kMessages[index];
    if (text != kBlank)
        text = dgettext(kDomain, text);
    CopyBounded(buffer, MESSAGE_BUFFER_SIZE, text);
}

void UIO_CLI::ShowMessage(UIO_ErrorMessages id) {
    char text[MESSAGE_BUFFER_SIZE];
    memset(text, 0, sizeof text);
    GetErrorString(id, text);
    // One write per line, so that lines of different threads stay whole.
    char line[MESSAGE_BUFFER_SIZE + 16];
    int n = snprintf(line, sizeof line, "ERROR: %s\n", text);
    if (n > 0)
        fwrite(line, 1, static_cast<size_t>(n), stderr);
    g_pause(3);
}

int UIO_CLI::UIO_WarningMessage(UIO_ErrorMessages id) {
    ShowMessage(id);
    return 0;
}

int UIO_CLI::UIO_InfoMessage(UIO_ErrorMessages, int) {
    fputs("ERROR: InfoMessage\n", stderr);
    return 0;
}

int UIO_CLI::UIO_ErrorMessage(UIO_ErrorMessages id) {
    ShowMessage(id);
    return 0;
}

int UIO_CLI::UIO_FatalMessage(UIO_ErrorMessages id) {
    ShowMessage(id);
    return 3;
}

int UIO_CLI::UIO_NotifyUser(UIO_ErrorMessages, UIO_MsgType, UIO_UserOptions, int) {
    fputs("ERROR: NotifyUser\n", stderr);
    return 0;
}

extern "C" {

__attribute__((visibility("default"))) UserIO* create_UIO_CLI() {
    return UIO_CLI::GetInstance();
}

__attribute__((visibility("default"))) void destroy_UIO_CLI(UserIO*) {
    // The instance lives until the process ends.
}

__attribute__((visibility("default"))) void UIOCancelPauses() {
    UIO_CLI::CancelPauses();
}

}
