// CoCoCartridgeSet.h - the colour cartridge set letter.
//
// tagColorCartridgeSetType is declared by the imaging headers
// (ImagingTypes.h) and here, behind one guard, so that the colour correction
// builds with or without them. The value is the character code of the set
// letter ('G', 'I', 'b', ... ; '*' before the first page), 32 bits wide like
// every engine enumeration.
#ifndef VEXA_COCO_CARTRIDGE_SET_H
#define VEXA_COCO_CARTRIDGE_SET_H

#include <stdint.h>

#ifndef VEXA_HAVE_COLOR_CARTRIDGE_SET_TYPE
#define VEXA_HAVE_COLOR_CARTRIDGE_SET_TYPE
typedef enum tagColorCartridgeSetType : int32_t {} tagColorCartridgeSetType;
#endif

#endif
