/*
 * XAVO::EErrorLog: appends every QError as three text lines and a blank line
 * to the log file "Output" (default "OUTPUT.ERR"), and passes every message
 * on to its one source pad.
 */
#ifndef EERRORLOG_H
#define EERRORLOG_H

#include "XAVO.h"

namespace XAVO {

class EErrorLog : public EObject {
public:
    EErrorLog();
    ~EErrorLog() override;
    int Initialize() override;
    int DataArrived(QObject* message, unsigned short sinkIndex) override;

    SOURCEPAD* m_pSourcePad;
    SINKPAD* m_pSinkPad;
    char* m_pFile;
};

}  // namespace XAVO

#endif
