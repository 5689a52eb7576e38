// The user-message interface through which the printer status engine tells
// the user about printer conditions.
//
// The slot order of the virtual operations is part of the binary interface
// between the separately loaded libraries: do not reorder, insert or remove.
// No virtual destructor: the one implementation is a process-wide singleton.
#ifndef VEXA_USERIO_H
#define VEXA_USERIO_H

class UserIO {
public:
    // Message codes. The status engine also passes -1 and values without a
    // text (33, 35, 39, 41-43: printer codes without a text of their own);
    // they are shown as an unhandled error.
    enum UIO_ErrorMessages : int {
        UIO_UNMAPPED = -1,
        UIO_SCANNER_UNIT_OPEN = 0,
        UIO_BLACK_LOW = 1,
        UIO_COLOR_LOW = 2,
        UIO_PHOTO_LOW = 3,
        UIO_BOTH_LOW = 4,
        UIO_BLACK_OUT = 5,
        UIO_COLOR_OUT = 6,
        UIO_PHOTO_OUT = 7,
        UIO_BOTH_OUT = 8,
        UIO_COLOR_MISSING = 9,
        UIO_BLACK_MISSING = 10,
        UIO_BOTH_MISSING = 11,
        UIO_COLOR_INVALID = 12,
        UIO_BLACK_INVALID = 13,
        UIO_BOTH_INVALID = 14,
        UIO_CARTS_SWAPPED = 15,
        UIO_ALIGNMENT_FAILED = 16,
        UIO_OUT_OF_ORIGINAL_INK = 17,
        UIO_BUSY_PRINTING = 18,
        UIO_PRINTER_OFF = 19,
        UIO_PRINTER_BUSY = 20,
        UIO_OUT_OF_PAPER = 21,
        UIO_OUT_OF_PAPER_TRAY2 = 22,
        UIO_WRONG_PRINTER = 23,
        UIO_PAPER_JAM = 24,
        UIO_SIDE_DOOR_JAM = 25,
        UIO_EXIT_TRAY_JAM = 26,
        UIO_DOCUMENT_FAILED = 27,
        UIO_PRINTHEAD_PROBLEM = 28,
        UIO_NO_COMMUNICATION = 29,
        UIO_CARTRIDGE_STALL = 30,
        UIO_REAR_DOOR_OPEN = 31,
        UIO_LOWER_EXIT_TRAY = 32,
        UIO_MESSAGE_33 = 33,
        UIO_PAPER_TYPE_MISMATCH = 34,
        UIO_MESSAGE_35 = 35,
        UIO_DUPLEXER_JAM = 36,
        UIO_BLANK = 37,
        UIO_PAPER_TOO_NARROW = 38,
        UIO_MESSAGE_39 = 39,
        UIO_DUPLEX_SIZE_UNSUPPORTED = 40,
        // 41-43 have no text of their own (printer codes 54-56 map there).
        UIO_PRINTER_NOT_RESPONDING = 44,
        UIO_PRINTER_RESPONDING = 45,
        UIO_WAITING_FOR_JOB_END = 46
    };

    // Further arguments of UIO_NotifyUser; the command-line implementation
    // does not look at them.
    enum UIO_MsgType {
        UIO_MSG_INFO = 0,
        UIO_MSG_WARNING = 1,
        UIO_MSG_ERROR = 2,
        UIO_MSG_FATAL = 3
    };
    enum UIO_UserOptions {
        UIO_OPT_NONE = 0,
        UIO_OPT_OK = 1,
        UIO_OPT_CANCEL = 2,
        UIO_OPT_RETRY = 3
    };

    virtual int UIO_WarningMessage(UIO_ErrorMessages id) = 0;                        // 0
    virtual int UIO_InfoMessage(UIO_ErrorMessages id, int value) = 0;                // 1
    // Nonzero asks the caller to cancel the job; 0 lets it query again.
    virtual int UIO_ErrorMessage(UIO_ErrorMessages id) = 0;                          // 2
    virtual int UIO_FatalMessage(UIO_ErrorMessages id) = 0;                          // 3
    virtual int UIO_NotifyUser(UIO_ErrorMessages id, UIO_MsgType type,
                               UIO_UserOptions options, int value) = 0;              // 4

protected:
    UserIO() = default;
    ~UserIO() = default;
};

// Exported by libmurrel, unmangled.
extern "C" {
typedef UserIO* (*create_UIO_CLI_t)();
typedef void (*destroy_UIO_CLI_t)(UserIO*);
// UIOCancelPauses(): ends the pause after a message that is under way (on
// whatever thread) and every later one, for good: the job is being
// cancelled. Safe to call from a signal handler.
typedef void (*UIOCancelPauses_t)();
}

#endif
