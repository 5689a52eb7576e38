/*
 * Creation functions of the elements that live in their own sources of the
 * diagnostic plug-in (the image capture and replay elements). The plug-in's
 * factory calls them by name; each returns a new element that the caller owns,
 * or null when the element cannot be made.
 *
 * The factory source gives weak default definitions that answer null, so the
 * plug-in links whether or not those sources are part of the build; the real
 * definitions take their place when they are.
 */
#ifndef TEST_ELEMENTS_CREATE_H
#define TEST_ELEMENTS_CREATE_H

namespace XAVO {
class EObject;
}

XAVO::EObject* CreateEImageElement();
XAVO::EObject* CreateEImageToDOZElement();

#endif
