// ImagingTypes.h - the one-letter codes of the colour path.
//
// tagColorCartridgeSetType: the cartridge-set letter derived from printer
// family and binary CMYK descriptor ('A'-'D' family 4, 'F'-'I' family 5,
// 'A', 'b', 'c' family 6; '*' before the first page). It selects colour-table
// bins and the kind of colour correction.
//
// tagColorAlgorithmType: the conversion letter of a colour-table bin ('A',
// 'C'-'G' 1-D tables, 'T'-'Y' 17-grid 3-D tables; other letters name layouts
// without a kernel).
//
// Both are character codes held in 32 bits, like every engine enumeration, so
// any letter is a valid value.
#ifndef VEXA_IMAGINGTYPES_H
#define VEXA_IMAGINGTYPES_H

#include <stdint.h>

#ifndef VEXA_HAVE_COLOR_CARTRIDGE_SET_TYPE
#define VEXA_HAVE_COLOR_CARTRIDGE_SET_TYPE
typedef enum tagColorCartridgeSetType : int32_t {} tagColorCartridgeSetType;
#endif

#ifndef VEXA_HAVE_COLOR_ALGORITHM_TYPE
#define VEXA_HAVE_COLOR_ALGORITHM_TYPE
typedef enum tagColorAlgorithmType : int32_t {} tagColorAlgorithmType;
#endif

#endif  // VEXA_IMAGINGTYPES_H
