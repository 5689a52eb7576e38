// A plug-in standing in for the heads plug-in's colour correction: its
// "BrevandCoCo" object marks each bin it is given, so that a test sees from
// the converted output which arguments arrived and how often.
//
// Node 0 of plane p of a 3-D bin (what a white pixel converts to) becomes:
// plane 0 the bin version letter, plane 1 the cartridge-set letter, plane 2
// the print quality + 10 x the call count of this bin + the first table byte.
#include "ColorCorrection.h"
#include "XAVO.h"

namespace {

class FakeCoCo : public CoCoWrapper {
public:
    int ModifyBin(unsigned char* colourData, uint32_t colourLength, unsigned char*, uint32_t,
                  unsigned char* cocoTable, tagDOZMediaType, tagColorCartridgeSetType cartridgeSet,
                  tagDOZOutputPrintQualityType quality, unsigned char* bin, unsigned short, unsigned char binVersion,
                  tagPrinterSubFamily) override {
        if (!bin || !colourData || colourLength == 0) return 0;
        const bool again = bin[0] == binVersion && bin[4913] == static_cast<unsigned char>(cartridgeSet);
        bin[0] = binVersion;
        bin[4913] = static_cast<unsigned char>(cartridgeSet);
        bin[2 * 4913] = static_cast<unsigned char>(again ? bin[2 * 4913] + 10 : quality + cocoTable[0]);
        return 1;
    }
};

class FakeCoCoFactory : public XAVO::LibraryFactory {
public:
    void* CreateObject(char* className) override {
        if (XAVO::fwstrcmp(className, "BrevandCoCo") == 0)
            return static_cast<void*>(static_cast<CoCoWrapper*>(new FakeCoCo));
        return nullptr;
    }
};

FakeCoCoFactory s_factory;
XAVO::Factory* const s_list[] = {&s_factory, nullptr};

}  // namespace

extern "C" XAVO::PluginFactory* GetFactory(void) {
    static XAVO::PluginFactory factory(s_list);
    return &factory;
}
