// ImagingFactories.cpp - creation by class name of the imaging elements.
// These definitions replace the engine library's defaults, which answer no
// name.
#include <new>

#include "EColorInline.h"
#include "EImageSharpen.h"
#include "ERasterExpansionAlgorithm.h"
#include "EngineFactories.h"

namespace FACTORY {

XAVO::EObject* REAFactory::CreateElement(char* className) {
    if (className && XAVO::fwstrcmp(className, "ERasterExpansionAlgorithm") == 0)
        return new (std::nothrow) ERasterExpansionAlgorithm();
    return nullptr;
}

XAVO::EObject* ImageSharpenFactory::CreateElement(char* className) {
    if (className && XAVO::fwstrcmp(className, "EImageSharpen") == 0) return new (std::nothrow) EImageSharpen();
    return nullptr;
}

XAVO::EObject* ColorInlineEnhancedLUTFactory::CreateElement(char* className) {
    if (className && XAVO::fwstrcmp(className, "EColorInline") == 0) return new (std::nothrow) EColorInline();
    return nullptr;
}

}  // namespace FACTORY
