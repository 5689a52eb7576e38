// The device configuration file: the status engine's keys copied into the
// printer dictionary (ConfigData), the device list ("usb <vid> <pid>" lines)
// and the line reader itself.
#include "CConfigFile.h"
#include "ConfigData.h"
#include "FuzzInput.h"
#include "PrinterDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchFile file("vexa.conf");
    file.Write(data, size);

    PrinterDictionary dictionary;
    ConfigData config(&dictionary, file.Path());
    config.Initialize();
    std::string text;
    config.GetDataString("PrinterName", text);

    static CConfigFile reader;   // large: its device table holds 4096 entries
    reader.ReadConfFile(file.Path());
    reader.GetFeatureValue(file.Path(), "MAXPACKETSIZE");

    FILE* in = std::fopen(file.Path(), "r");
    if (in) {
        char line[64];
        for (int lines = 0; lines < 100000 && reader.ConfigParser(line, sizeof line, in); ++lines)
            reader.SkipWhiteSpace(line);
        std::fclose(in);
    }
    return 0;
}
