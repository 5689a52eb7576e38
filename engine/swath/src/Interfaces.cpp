// Interfaces.cpp - out-of-line destructors of the interfaces the plug-ins
// derive from, so that their virtual tables live in the engine library, and
// the print-mode operations that have a default.
#include "Movement.h"
#include "PrintModeInfo.h"

Movement::~Movement() = default;
PrintModeInfo::~PrintModeInfo() = default;

unsigned short PrintModeInfo::GetNumOfRastersInOneShingleGroup() { return 0; }
unsigned short PrintModeInfo::GetTotalNumOfMaskSets() { return 0; }
