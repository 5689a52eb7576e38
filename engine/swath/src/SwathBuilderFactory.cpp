// SwathBuilderFactory.cpp - creation of the swath builder element and the
// swath objects by class name.
#include <new>

#include "ColorLayer.h"
#include "ESwathBuilder.h"
#include "EngineFactories.h"
#include "PrintController.h"
#include "Rotator.h"
#include "SendSwath.h"
#include "Shingle.h"

namespace FACTORY {

// Returns a new ESwathBuilder only when the name matches it exactly under XAVO::fwstrcmp. Any
// other name, or a failed nothrow allocation, gives nullptr.
XAVO::EObject* SwathBuilderFactory::CreateElement(char* className) {
    if (XAVO::fwstrcmp(className, "ESwathBuilder") == 0) return new (std::nothrow) ESwathBuilder();
    return nullptr;
}

namespace {

// Builds a T without throwing and converts it to Base* before void*. A caller that casts the
// result back to Base* then gets the right address even where Base sits at an offset inside T. A
// failed allocation stays nullptr through both casts.
template <class Base, class T>
void* Make() {
    return static_cast<void*>(static_cast<Base*>(new (std::nothrow) T()));
}

struct NamedMaker {
    const char* name;
    void* (*make)();
};

// In this order; shinglers are handed out as Shingler*, rotators as Rotator*.
const NamedMaker kObjects[] = {
    {"ColorLayer", &Make<ColorLayer, ColorLayer>},
    {"ColorLayerDataHeap", &Make<ColorLayerDataHeap, ColorLayerDataHeap>},
    {"PrintController", &Make<PrintController, PrintController>},
    {"Rotator4aa", &Make<Rotator, Rotator4aa>},
    {"Rotator8", &Make<Rotator, Rotator8>},
    {"SendSwath", &Make<SendSwath, SendSwath>},
    {"Shingle100", &Make<Shingler, Shingle100>},
    {"Shingle16", &Make<Shingler, Shingle16>},
    {"Shingle25", &Make<Shingler, Shingle25>},
    {"Shingle33", &Make<Shingler, Shingle33>},
    {"Shingle33_1", &Make<Shingler, Shingle33_1>},
    {"Shingle50", &Make<Shingler, Shingle50>},
    {"Shingle50_2", &Make<Shingler, Shingle50_2>},
    {"Shingle50_3", &Make<Shingler, Shingle50_3>},
    {"Shingle50AltStartPattern", &Make<Shingler, Shingle50AltStartPattern>},
    {"ShingleBase", &Make<Shingler, ShingleBase>},
    {"ShingleManager", &Make<ShingleManager, ShingleManager>},
};

}  // namespace

// Walks kObjects in table order and builds the first entry whose name matches; an unknown name
// gives nullptr. The caller must cast the result back to that entry's Base type, not to the
// concrete class.
void* SwathBuilderFactory::CreateObject(char* className) {
    for (const NamedMaker& entry : kObjects)
        if (XAVO::fwstrcmp(className, entry.name) == 0) return entry.make();
    return nullptr;
}

}  // namespace FACTORY
