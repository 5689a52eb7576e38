// Movement.h - the paper-movement model's base.
//
// The swath builder creates the model by class name at document start, hands
// it to the print-mode object (PrintModeInfo::StartDocument), which asks it
// every movement question, and deletes it through this virtual destructor at
// the next document or with the element. Head-family plug-ins derive from it.
#ifndef VEXA_SWATH_MOVEMENT_H
#define VEXA_SWATH_MOVEMENT_H

class Movement {
public:
    virtual ~Movement();
};

#endif  // VEXA_SWATH_MOVEMENT_H
