// SendCommand.cpp - see SendCommand.h.
#include "SendCommand.h"

#include <new>

#include "QObjects.h"
#include "XAVO.h"

SendCommand::SendCommand() : m_pSourcePad(nullptr), m_pCommand(nullptr) {}

// The message's byte fields are cleared before it is deleted, so at deletion it holds no pointer
// to a buffer it was only lent.
SendCommand::~SendCommand() {
    if (m_pCommand) {
        // The bytes were only lent: never let the message free them.
        m_pCommand->m_pbCommand = nullptr;
        m_pCommand->m_b4CommandByteLength = 0;
        m_pCommand->m_fOwnsCommand = 0;
    }
    delete m_pCommand;
}

uint32_t SendCommand::Initialize(XAVO::SOURCEPAD* pad) {
    m_pSourcePad = pad;
    // The message is created once; a later Initialize only replaces the pad. If allocation fails
    // the message stays null, Initialize returns 0 and every SendPrintCommand returns at once.
    if (!m_pCommand) m_pCommand = new (std::nothrow) QPrintCommand;
    return m_pCommand ? 1 : 0;
}

uint32_t SendCommand::SendPrintCommand(const unsigned char* bytes, uint32_t length) {
    if (!m_pCommand) return 1;
    m_pCommand->m_pbCommand = const_cast<unsigned char*>(bytes);
    m_pCommand->m_b4CommandByteLength = length;
    m_pCommand->m_fOwnsCommand = 0;
    if (m_pSourcePad) {
        m_pSourcePad->Push(m_pCommand);
    }
    // The lent pointer is cleared right after the push, so the reused message never keeps bytes
    // that the caller may free or reuse.
    m_pCommand->m_pbCommand = nullptr;
    m_pCommand->m_b4CommandByteLength = 0;
    return 1;
}
