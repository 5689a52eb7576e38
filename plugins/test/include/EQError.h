/*
 * XAVO::EQError: writes every QError in its serialised form to the stream
 * file "Filename" through the framework's file writer (stream mode), and
 * passes every message on to its "Passthrough" source pads.
 */
#ifndef EQERROR_H
#define EQERROR_H

#include <stdint.h>

#include "XAVO.h"

namespace XAVO {

class EQError : public EObject {
public:
    EQError();
    ~EQError() override;
    int Initialize() override;
    int DataArrived(QObject* message, unsigned short sinkIndex) override;

    SFileWrite* m_pWriter;
    uint16_t m_usPassthrough;
};

}  // namespace XAVO

#endif
