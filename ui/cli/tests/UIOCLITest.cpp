// Command-line user messages: texts, results, pauses, catalogue lookup.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <libintl.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VexaPaths.h"
#include "uio_cli.h"

namespace {

std::vector<unsigned> g_pauses;
void RecordPause(unsigned seconds) { g_pauses.push_back(seconds); }

// The message object as the filter gets it, with the pause recorded instead
// of slept, in a locale where the message catalogue is consulted.
UIO_CLI* MakeCli(const char* language) {
    setenv("LC_ALL", "C.UTF-8", 1);
    if (language)
        setenv("LANGUAGE", language, 1);
    else
        unsetenv("LANGUAGE");
    UIO_CLI::SetPauseFunction(RecordPause);
    g_pauses.clear();
    return static_cast<UIO_CLI*>(create_UIO_CLI());
}

std::string Warning(UIO_CLI* cli, int code) {
    testing::internal::CaptureStderr();
    cli->UIO_WarningMessage(static_cast<UserIO::UIO_ErrorMessages>(code));
    return testing::internal::GetCapturedStderr();
}

struct TextCase {
    int code;
    const char* line;
};

TEST(UIOCLI, EnglishTextsByCode) {
    UIO_CLI* cli = MakeCli(nullptr);
    const TextCase cases[] = {
        {0, "ERROR: The scanner unit is open. Please close the scanner unit.\n"},
        {4, "ERROR: Both your cartridges are beginning to get low. You may want to consider "
            "purchasing  new cartridges soon.\n"},
        {15, "ERROR: The cartridges are swapped.\n"},
        {21, "ERROR: Out of Paper. Load the paper then press the check button.\n"},
        {32, "ERROR: Lower the exit tray and press the Check button.\n"},
        {33, "ERROR: Unhandled error.\n"},
        {35, "ERROR: Unhandled error.\n"},
        {37, "ERROR:  \n"},
        {39, "ERROR: Unhandled error.\n"},
        {40, "ERROR: The printer has detected a paper size that is not supported by the print "
             "duplexer. The current print job has been canceled.\n"},
        {41, "ERROR: Unhandled error.\n"},
        {43, "ERROR: Unhandled error.\n"},
        {44, "ERROR: The printer is not responding. Your job will resume as soon as the printer responds.\n"},
        {45, "ERROR: The printer is responding again.\n"},
        {46, "ERROR: The printer has not yet reported the job completed. Waiting for it.\n"},
        {47, "ERROR: Unhandled error.\n"},
        {-1, "ERROR: Unhandled error.\n"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Warning(cli, c.code), c.line) << "code " << c.code;
}

TEST(UIOCLI, ResultsAndPauses) {
    UIO_CLI* cli = MakeCli(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cli->UIO_WarningMessage(UserIO::UIO_BLACK_LOW), 0);
    EXPECT_EQ(cli->UIO_ErrorMessage(UserIO::UIO_OUT_OF_PAPER), 0);
    EXPECT_EQ(cli->UIO_FatalMessage(UserIO::UIO_PAPER_JAM), 3);
    EXPECT_EQ(g_pauses, (std::vector<unsigned>{3, 3, 3}));
    cli->UIO_InfoMessage(UserIO::UIO_PAPER_JAM, 7);
    cli->UIO_NotifyUser(UserIO::UIO_PAPER_JAM, UserIO::UIO_MSG_FATAL, UserIO::UIO_OPT_OK, 1);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_pauses.size(), 3u) << "info and notify do not pause";
    EXPECT_EQ(out,
              "ERROR: Your black cartridge is beginning to get low. You may want to consider "
              "purchasing a new cartridge soon.\n"
              "ERROR: Out of Paper. Load the paper then press the check button.\n"
              "ERROR: Paper Jam. Remove the paper jam and press the check button.\n"
              "ERROR: InfoMessage\n"
              "ERROR: NotifyUser\n");
}

TEST(UIOCLI, OneInstanceAcrossCreateAndDestroy) {
    UserIO* first = create_UIO_CLI();
    destroy_UIO_CLI(first);
    EXPECT_EQ(create_UIO_CLI(), first);
    EXPECT_EQ(UIO_CLI::m_Instance, first);
}

TEST(UIOCLI, GermanThroughCompiledCatalogue) {
    UIO_CLI* cli = MakeCli("de");
    EXPECT_EQ(Warning(cli, 15), "ERROR: Die Patronen sind vertauscht.\n");
    EXPECT_EQ(Warning(cli, 22),
              "ERROR: Kein Papier in Fach 2. Legen Sie Papier in Fach 2 ein und drücken Sie "
              "dann die Prüftaste.\n");
    EXPECT_EQ(Warning(cli, 41), "ERROR: Unbehandelter Fehler.\n");
    EXPECT_EQ(Warning(cli, 37), "ERROR:  \n") << "code 37 is never looked up";
}

TEST(UIOCLI, OverlongTranslationIsCut) {
    UIO_CLI* cli = MakeCli("fr");
    bindtextdomain("uiocli", UIO_TEST_LOCALE);
    char buffer[UIO_CLI::MESSAGE_BUFFER_SIZE + 64];
    memset(buffer, 'X', sizeof buffer);
    cli->GetErrorString(UserIO::UIO_CARTS_SWAPPED, buffer);
    EXPECT_EQ(strlen(buffer), UIO_CLI::MESSAGE_BUFFER_SIZE - 1u);
    EXPECT_EQ(std::string(buffer, 15), "Lange Meldung. ");
    EXPECT_EQ(buffer[UIO_CLI::MESSAGE_BUFFER_SIZE], 'X') << "nothing written past the buffer";
    // The same through a message: one line, cut, no overflow of the stack buffer.
    std::string line = Warning(cli, 18);
    EXPECT_EQ(line.size(), strlen("ERROR: ") + UIO_CLI::MESSAGE_BUFFER_SIZE - 1 + 1);
    bindtextdomain("uiocli", VEXA_PATH_LOCALE_DIR);
}

// Starts work on a thread of its own; the future is ready once the work
// ended (a thread that never ends is left to the end of the process).
std::future<void> OnItsOwnThread(std::function<void()> work) {
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread([work, ended] {
        work();
        ended->set_value();
    }).detach();
    return done;
}

// A bound on the wait for a pause the cancel ended (at once): a pause the
// cancel missed fails the test with its line within seconds.
bool EndsWithin20Seconds(std::future<void>& done) {
    return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

// The pauses here are far longer than the test waits for them: only the
// cancel can end them. A cancel is for good, so this is the one test of the
// library's own pause; the others record theirs.
TEST(UIOCLI, CancelEndsThePauseUnderWayAndEveryLaterOne) {
    std::future<void> underWay = OnItsOwnThread([] { UIO_CLI::Pause(3600); });
    // The entry point the filter's SIGTERM handler calls.
    UIOCancelPauses_t cancel = UIOCancelPauses;
    cancel();
    EXPECT_TRUE(EndsWithin20Seconds(underWay)) << "the pause under way";

    std::future<void> later = OnItsOwnThread([] { UIO_CLI::Pause(3600); });
    EXPECT_TRUE(EndsWithin20Seconds(later)) << "a pause begun after the cancel";

    // A message's own pause, the library's again.
    UIO_CLI* cli = MakeCli(nullptr);
    UIO_CLI::SetPauseFunction(nullptr);
    testing::internal::CaptureStderr();
    std::future<void> message = OnItsOwnThread([cli] { cli->UIO_FatalMessage(UserIO::UIO_PAPER_JAM); });
    EXPECT_TRUE(EndsWithin20Seconds(message)) << "the pause after a message";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Paper Jam. Remove the paper jam and press the check button.\n");
    UIO_CLI::SetPauseFunction(RecordPause);
}

}  // namespace
