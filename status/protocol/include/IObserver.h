// Observer of printer alert codes.
#ifndef VEXA_IOBSERVER_H
#define VEXA_IOBSERVER_H

#include "Communications.h"

class IObserver {
public:
    virtual ~IObserver() {}
    // Called with each alert code the subject publishes. Returns the
    // observer's handling result (0 when nothing was done).
    virtual int Update(COMM_ErrCode code) = 0;
};

#endif
