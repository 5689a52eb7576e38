// The error handler chain: each handler takes the printer error codes of its
// kind, tells the user and decides; other codes go to its successor.
#ifndef VEXA_ERRORHANDLER_H
#define VEXA_ERRORHANDLER_H

#include "Communications.h"
#include "IPrintEngine.h"

class PrintEngine;

// No virtual destructor: the handlers of a chain live on the stack of the
// call that builds the chain.
class ErrorHandler {
public:
    ErrorHandler() = default;
    explicit ErrorHandler(ErrorHandler* successor) : m_successor(successor) {}

    // The base passes every code on: the successor's result, or 0.
    virtual IPrintEngine::PE_ErrCode HandleErrors(PrintEngine* engine, COMM_ErrCode code);
    ErrorHandler* SetSuccessor(ErrorHandler* successor);
    // The user message id of a printer error code; -1 for codes without one.
    int MapUIOError(COMM_ErrCode code);

protected:
    IPrintEngine::PE_ErrCode PassOn(PrintEngine* engine, COMM_ErrCode code);

private:
    ErrorHandler* m_successor = nullptr;
};

// Fatal codes: the message, then cancel (3).
class FatalErrorHandler final : public ErrorHandler {
public:
    FatalErrorHandler() = default;
    explicit FatalErrorHandler(ErrorHandler* successor) : ErrorHandler(successor) {}
    IPrintEngine::PE_ErrCode HandleErrors(PrintEngine* engine, COMM_ErrCode code) override;
};

// Recoverable codes: the message, then the printer is asked again.
class RecoverableErrorHandler final : public ErrorHandler {
public:
    RecoverableErrorHandler() = default;
    explicit RecoverableErrorHandler(ErrorHandler* successor) : ErrorHandler(successor) {}
    IPrintEngine::PE_ErrCode HandleErrors(PrintEngine* engine, COMM_ErrCode code) override;
};

// Warnings: the message; the job goes on (0).
class WarningErrorHandler final : public ErrorHandler {
public:
    WarningErrorHandler() = default;
    explicit WarningErrorHandler(ErrorHandler* successor) : ErrorHandler(successor) {}
    IPrintEngine::PE_ErrCode HandleErrors(PrintEngine* engine, COMM_ErrCode code) override;
};

#endif
