// The error handler chain and the printer error code to message mapping.
#include "ErrorHandler.h"

#include "PrintEngine.h"
#include "PrintEngineState.h"
#include "UserIO.h"

namespace {

// Pairs a printer error code with the user message id shown for it.
struct CodeMessage {
    int code;
    int message;
};

// Printer error code to user message id.
const CodeMessage kMessages[] = {
    {1, 19},  {2, 0},   {3, 18},  {4, 20},  {5, 11},  {6, 9},   {7, 10},  {8, 14},
    {9, 12},  {10, 13}, {11, 15}, {12, 1},  {13, 2},  {14, 3},  {15, 4},  {16, 5},
    {17, 6},  {18, 7},  {19, 8},  {24, 29}, {26, 23}, {27, 20}, {28, 29}, {29, 31},
    {30, 32}, {32, 21}, {33, 22}, {34, 21}, {35, 22}, {36, 24}, {37, 25}, {38, 26},
    {39, 36}, {40, 27}, {41, 30}, {42, 28}, {43, 16}, {46, 20}, {47, 37}, {48, 34},
    {50, 38}, {51, 39}, {53, 40}, {54, 41}, {55, 42}, {56, 43}, {58, 44}, {59, 45},
};

// The fatal codes are 24, 26, 36 to 43, 46, 47, 50, 51 and 53 to 56.
bool IsFatal(int code) {
    return code == 24 || code == 26 || (code >= 36 && code <= 43) || code == 46 || code == 47 ||
           code == 50 || code == 51 || (code >= 53 && code <= 56);
}

// A code with no table entry is passed on as the message value -1.
UserIO::UIO_ErrorMessages Message(ErrorHandler* handler, COMM_ErrCode code) {
    return static_cast<UserIO::UIO_ErrorMessages>(handler->MapUIOError(code));
}

}  // namespace

IPrintEngine::PE_ErrCode ErrorHandler::HandleErrors(PrintEngine* engine, COMM_ErrCode code) {
    return PassOn(engine, code);
}

// When no handler in the chain takes a code, it ends up as PE_OK, so the job goes on.
IPrintEngine::PE_ErrCode ErrorHandler::PassOn(PrintEngine* engine, COMM_ErrCode code) {
    return m_successor ? m_successor->HandleErrors(engine, code) : IPrintEngine::PE_OK;
}

// Returns the successor so that setups can chain, as in a.SetSuccessor(&b)->SetSuccessor(&c).
ErrorHandler* ErrorHandler::SetSuccessor(ErrorHandler* successor) {
    m_successor = successor;
    return successor;
}

// Linear search where the first match wins. Several codes share a message (24 and 28 both give
// 29), and code 49 has no entry, so it gives -1.
int ErrorHandler::MapUIOError(COMM_ErrCode code) {
    for (const CodeMessage& entry : kMessages)
        if (entry.code == code)
            return entry.message;
    return -1;
}

IPrintEngine::PE_ErrCode FatalErrorHandler::HandleErrors(PrintEngine* engine, COMM_ErrCode code) {
    if (!IsFatal(code))
        return PassOn(engine, code);
    // Without a UserIO the message is skipped, but the job is still cancelled.
    if (UserIO* user = engine->GetUserIO())
        user->UIO_FatalMessage(Message(this, code));
    return IPrintEngine::PE_CANCELLED;
}

IPrintEngine::PE_ErrCode RecoverableErrorHandler::HandleErrors(PrintEngine* engine,
                                                               COMM_ErrCode code) {
    bool printerInfo = (code >= 1 && code <= 11) || code == 27 || code == 48 || code == 49;
    bool paper = code >= 29 && code <= 33;
    bool paperAlert = code == 34 || code == 35;
    if (!printerInfo && !paper && !paperAlert)
        return PassOn(engine, code);
    UserIO* user = engine->GetUserIO();
    // Without a UserIO the answer counts as 0, which continues the job.
    int answer = user ? user->UIO_ErrorMessage(Message(this, code)) : 0;
    // Returned whatever the user answered. PrintEngine's error loop then hands PE_COMM_ERROR to
    // the error state again, repeating until the code changes.
    if (paperAlert)
        return IPrintEngine::PE_COMM_ERROR;   // examined again until the alert stops
    if (answer != 0)
        return IPrintEngine::PE_CANCELLED;    // the user cancels
    // For example, code 30 with answer 0 queries the paper status through the active state, and
    // code 5 queries the printer info. That call's result becomes the handler's result.
    return printerInfo ? engine->GetActiveState()->PES_GetPrinterInfo(engine)
                       : engine->GetActiveState()->PES_QueryPaperStatus(engine);
}

IPrintEngine::PE_ErrCode WarningErrorHandler::HandleErrors(PrintEngine* engine, COMM_ErrCode code) {
    // Ink levels, and the transport's word that the printer does not answer
    // (it keeps trying) or answers again.
    const bool transport = code == COMM_PRINTER_NOT_ANSWERING || code == COMM_PRINTER_ANSWERS_AGAIN;
    // Codes 12 to 19 and the two transport codes are taken here. Everything else goes to the
    // successor.
    if ((code < 12 || code > 19) && !transport)
        return PassOn(engine, code);
    if (UserIO* user = engine->GetUserIO())
        user->UIO_WarningMessage(Message(this, code));
    return IPrintEngine::PE_OK;
}
