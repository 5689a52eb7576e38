// SendCommand.h - hands each printer command downstream as the one reused
// QPrintCommand message (the bytes are lent for the push, never copied).
#ifndef VEXA_SENDCOMMAND_H
#define VEXA_SENDCOMMAND_H

#include <stdint.h>

namespace XAVO {
class SOURCEPAD;
}
class QPrintCommand;

class SendCommand {
public:
    SendCommand();
    virtual ~SendCommand();
    SendCommand(const SendCommand&) = delete;
    SendCommand& operator=(const SendCommand&) = delete;

    // Keeps the pad and creates the message; 1 on success.
    virtual uint32_t Initialize(XAVO::SOURCEPAD* pad);
    // Pushes the bytes; 1 in every case (a broken pipe is reported by the
    // framework).
    virtual uint32_t SendPrintCommand(const unsigned char* bytes, uint32_t length);

private:
    XAVO::SOURCEPAD* m_pSourcePad;
    QPrintCommand* m_pCommand;
};

#endif  // VEXA_SENDCOMMAND_H
