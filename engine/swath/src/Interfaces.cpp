// Interfaces.cpp - out-of-line destructors of the interfaces the plug-ins
// derive from, so that their virtual tables live in the engine library.
#include "Movement.h"
#include "PrintModeInfo.h"

Movement::~Movement() = default;
PrintModeInfo::~PrintModeInfo() = default;
