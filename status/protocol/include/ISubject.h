// Subject that publishes printer alert codes to its observers.
#ifndef VEXA_ISUBJECT_H
#define VEXA_ISUBJECT_H

#include <set>

#include "Communications.h"

class IObserver;

class ISubject {
public:
    virtual ~ISubject() {}
    // Adds the observer (once, however often it is attached).
    virtual void Attach(IObserver* observer);
    // Removes the observer when present.
    virtual void Detach(IObserver* observer);
    // Calls Update(code) on every observer, in address order.
    virtual void Notify(COMM_ErrCode code);

protected:
    std::set<IObserver*> m_observers;   // not owned
};

#endif
