// Colour table files (formats 2 and 3): ReadLUT opens the file, reads its
// header and fetches bins in each of its ways.
//
// Input: 12 bytes of page settings, then the file.
//   0 descriptor, 1 cartridge-set letter, 2 media, 3 preference, 4 intent,
//   5 quality, 6 paper, 7 duplex, 8 SmartCopy, 9 letter count (0-3),
//   10 bin offset (low byte), 11 index base
#include "ColorTableLUT.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchFile file("table");
    fuzz::Input input(data, size);
    std::vector<uint8_t> settings = input.Bytes(12);
    settings.resize(12, 0);
    file.Write(input.Rest());

    ReadLUT lut;
    std::string name = file.Path();
    if (!lut.OpenLUT(&name[0]))
        return 0;
    lut.SetReadLUTProperties(tagBinaryCMYKDescriptor(settings[0] % 8), tagColorCartridgeSetType(settings[1]),
                             tagDOZMediaType(settings[2] % 20), tagDOZColorPreferenceType(settings[3] % 5),
                             tagDOZPageIntentType(settings[4] % 4),
                             tagDOZOutputPrintQualityType(settings[5] % 6),
                             tagDOZPaperCharacteristicsType(settings[6] % 20),
                             tagDOZDuplexType(settings[7] % 4), tagSmartCopyType(settings[8] % 3));
    if (!lut.ReadLUTHeader())
        return 0;

    // What the header describes.
    lut.GetLUTType();
    const int dimensions = lut.GetNumberOfDimensions();
    for (int d = 0; d < dimensions && d < 300; ++d) {
        const int n = lut.GetDimensionSize(static_cast<unsigned char>(d));
        lut.GetDimensionType(static_cast<unsigned char>(d));
        for (int i = 0; i < n && i < 300; ++i)
            lut.GetValidValues(static_cast<unsigned char>(d), static_cast<unsigned char>(i));
    }
    unsigned char info = 0;
    lut.GetInfo('H', &info);

    // Every way of fetching a bin.
    const auto take = [&lut](unsigned char* bin) {
        if (bin) {
            unsigned long offset = 0, stored = 0, decoded = 0;
            lut.GetInfo(&offset, &stored, &decoded);
            lut.DeleteBin(bin);
        }
    };
    take(lut.GetBin());
    take(lut.GetBin(tagDOZPageIntentType(settings[4] % 4), tagDOZColorPreferenceType(settings[3] % 5)));
    unsigned char types[3] = {'A', 'B', 'D'};
    unsigned char letters[3] = {settings[5], settings[2], settings[1]};
    take(lut.GetBin(types, letters, static_cast<unsigned char>(settings[9] % 4)));
    unsigned long indexes[5] = {settings[11] % 4u, settings[11] / 4u % 6u, settings[11] / 24u % 2u,
                                settings[5] % 4u, settings[4] % 2u};
    take(lut.GetBin(indexes));
    take(lut.GetBin(static_cast<unsigned long>(settings[10])));
    lut.DeleteLUTHeader();
    return 0;
}
