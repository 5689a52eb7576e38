// Command-line user messages: every message is one line on standard error,
// where the print system reads the filter's messages.
#ifndef VEXA_UIO_CLI_H
#define VEXA_UIO_CLI_H

#include "UserIO.h"

class UIO_CLI final : public UserIO {
public:
    // The one instance; created on the first call, never destroyed.
    static UIO_CLI* GetInstance();

    int UIO_WarningMessage(UIO_ErrorMessages id) override;
    int UIO_InfoMessage(UIO_ErrorMessages id, int value) override;
    int UIO_ErrorMessage(UIO_ErrorMessages id) override;
    int UIO_FatalMessage(UIO_ErrorMessages id) override;
    int UIO_NotifyUser(UIO_ErrorMessages id, UIO_MsgType type, UIO_UserOptions options,
                       int value) override;

    // Size of the buffer GetErrorString fills, terminator included.
    enum { MESSAGE_BUFFER_SIZE = 512 };

    // Copies the (translated) text of the code into buffer, which holds
    // MESSAGE_BUFFER_SIZE bytes. A longer translation is cut at the last
    // whole character that fits.
    void GetErrorString(UIO_ErrorMessages code, char* buffer);

    // The pause after each warning, error and fatal message: 3 seconds.
    // Tests put a function of their own in its place (null: Pause again).
    typedef void (*PauseFunction)(unsigned seconds);
    static void SetPauseFunction(PauseFunction pause);
    // The pause as the library makes it: seconds long, or until the pauses
    // are cancelled (at once when they were already).
    static void Pause(unsigned seconds);
    // Ends the pause under way, on whatever thread, and every later one:
    // the job is being cancelled, and a message shown while the status
    // engine is held must not hold up the cancel. For good, process-wide.
    // Safe to call from a signal handler.
    static void CancelPauses();

    static UIO_CLI* m_Instance;

private:
    UIO_CLI();
    ~UIO_CLI() = default;
    void ShowMessage(UIO_ErrorMessages id);
};

extern "C" {
UserIO* create_UIO_CLI();
void destroy_UIO_CLI(UserIO* object);
// UIO_CLI::CancelPauses, for the filter's SIGTERM handler.
void UIOCancelPauses();
}

#endif
