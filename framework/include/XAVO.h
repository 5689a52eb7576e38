/*
 * The component framework (namespace XAVO): pipeline elements and pads,
 * messages, typed property sets, plug-in loading and creation by class name,
 * keyed serialisation, colour table file access and the fw wrappers of the C
 * library. File syntaxes and conventions: docs/framework.md.
 */
#ifndef XAVO_H
#define XAVO_H

#include "XAVOfw.h"
#include "XAVOProperties.h"
#include "XAVOSerial.h"
#include "XAVOQObject.h"
#include "XAVOEObject.h"
#include "XAVOEPipeline.h"
#include "XAVOFactory.h"
#include "XAVOFramework.h"
#include "XAVOMFColorTable.h"

#endif
