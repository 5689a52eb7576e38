// CoCoWrapper.h - entry of the colour consistency correction: the object the
// colour conversion element creates by the class name "BrevandCoCo" and calls
// once per colour-table bin.
#ifndef VEXA_COCOWRAPPER_H
#define VEXA_COCOWRAPPER_H

#include <stddef.h>
#include <stdint.h>

#include "CoCoTypes.h"
#include "XAVO.h"

// Hidden: the colour element declares the same class by its virtual
// interface alone, and a library of the engine may carry that declaration's
// type information; this library's class, its virtual table and type
// information stay its own and are never bound to that other copy.
class __attribute__((visibility("hidden"))) CoCoWrapper {
public:
    CoCoWrapper();

    // Virtual operations, in slot order: ModifyBin, then the destructors.
    //
    // Corrects one bin in place from the calibration data of the colour
    // printhead (headData1) and of the second printhead (headData2) with the
    // 26540-byte colour-correction data table. Leaves the bin unchanged when it
    // cannot be corrected. Returns 1 when the bin was corrected, 0 otherwise
    // (the colour element does not use the result).
    virtual int ModifyBin(unsigned char* headData1, uint32_t length1, unsigned char* headData2,
                          uint32_t length2, unsigned char* cocoTable, tagDOZMediaType media,
                          tagColorCartridgeSetType cartridgeSet,
                          tagDOZOutputPrintQualityType quality, unsigned char* bin,
                          unsigned short cocoTest, unsigned char binVersion,
                          tagPrinterSubFamily subFamily);
    virtual ~CoCoWrapper();

    // The flows; head data from its second byte on. 1 when the bin was
    // corrected, 0 when it was left unchanged.
    int DoOneHeadCoCo(const unsigned char* table, const unsigned char* headData1, size_t length1,
                      int media, int quality, unsigned char* bin, tagPrinterSubFamily subFamily);
    int DoTwoHeadCoCo(const unsigned char* table, const unsigned char* headData1, size_t length1,
                      const unsigned char* headData2, size_t length2, int media, int quality,
                      unsigned char* bin, tagPrinterSubFamily subFamily);

    // Diagnostic file names of the test flag, written to the working folder.
    static const char* const kOriginalTableFile;
    static const char* const kModifiedTableFile;
    static const char* const kColourHeadFile;
    static const char* const kSecondHeadFile;
};

namespace FACTORY {

// Library factory of the colour correction: "BrevandCoCo" gives a new
// CoCoWrapper (returned as CoCoWrapper*), any other name null.
class CoCoBrevandFactory : public XAVO::LibraryFactory {
public:
    void* CreateObject(char* className) override;
};

}  // namespace FACTORY

#endif
