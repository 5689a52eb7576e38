// CoCoCartridgeSet.h - the colour cartridge set letter.
//
// The engine's public headers do not publish tagColorCartridgeSetType yet; it
// is declared here for the colour correction until they do. The value is the
// character code of the set letter ('G', 'I', 'b', ... ; '*' before the first
// page), 32 bits wide like every engine enumeration.
#ifndef VEXA_COCO_CARTRIDGE_SET_H
#define VEXA_COCO_CARTRIDGE_SET_H

#include <stdint.h>

#ifndef VEXA_HAVE_COLOR_CARTRIDGE_SET_TYPE
#define VEXA_HAVE_COLOR_CARTRIDGE_SET_TYPE
typedef enum tagColorCartridgeSetType : int32_t {} tagColorCartridgeSetType;
#endif

#endif
