/*
 * Small helpers shared by the bench elements of the diagnostic plug-in.
 */
#ifndef TEST_ELEMENTS_UTIL_H
#define TEST_ELEMENTS_UTIL_H

#include <stdio.h>

#include <new>

#include "XAVO.h"

namespace TestElements {

/* Adds sink pad 0 unless the element has one; 0 when out of memory. */
inline int AddSinkPads(XAVO::EObject* element, unsigned short count) {
    for (unsigned short i = element->GetSinkPadCount(); i < count; ++i) {
        XAVO::SINKPAD* pad = new (std::nothrow) XAVO::SINKPAD(element, i);
        if (!pad || !element->AddSinkPad(pad)) {
            delete pad;
            return 0;
        }
    }
    return 1;
}

/* Adds source pads until the element has count of them; 0 when out of memory. */
inline int AddSourcePads(XAVO::EObject* element, unsigned short count) {
    for (unsigned short i = element->GetSourcePadCount(); i < count; ++i) {
        XAVO::SOURCEPAD* pad = new (std::nothrow) XAVO::SOURCEPAD(element);
        if (!pad || !element->AddSourcePad(pad)) {
            delete pad;
            return 0;
        }
    }
    return 1;
}

/* Pushes a message out of source pads 0 .. count - 1 in turn, stopping at the
 * first that gives 0; the last result (a missing pad is skipped). With no
 * pads, `none`. */
inline int ForwardToSourcePads(XAVO::EObject* element, XAVO::QObject* message, unsigned short count, int none) {
    int result = none;
    for (unsigned short i = 0; i < count; ++i) {
        XAVO::SOURCEPAD* pad = element->GetSourcePad(i);
        if (!pad) continue;
        result = pad->Push(message);
        if (result == 0) break;
    }
    return result;
}

/* Removes an older file of that name, so that a picture written through the
 * framework's appending file writer starts a fresh file. */
inline void RemoveOlderFile(const char* path) { remove(path); }

}  // namespace TestElements

#endif
