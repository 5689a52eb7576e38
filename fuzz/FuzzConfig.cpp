// Configuration files (ini syntax) of the framework: PROPERTIES::ReadConfig,
// then what SaveConfig writes of the result read back again.
#include <cstring>

#include "FuzzInput.h"
#include "XAVO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchFile file("config.ini");
    static const fuzz::ScratchFile saved("saved.ini");
    file.Write(data, size);

    // The section asked for: the first section header of the file when there
    // is one (so that every file can load keys), and the fixed names the
    // driver asks for.
    std::string first = "Configuration";
    const char* open = size ? static_cast<const char*>(std::memchr(data, '[', size)) : nullptr;
    if (open) {
        const char* end = static_cast<const char*>(
            std::memchr(open, ']', size - static_cast<size_t>(open - reinterpret_cast<const char*>(data))));
        if (end && end - open < 200)
            first.assign(open + 1, end);
    }

    XAVO::PROPERTIES properties;
    properties.ReadConfig(file.Path(), first.c_str());
    properties.ReadConfig(file.Path(), "Configuration");
    properties.ReadConfig(file.Path(), "Standard");

    char text[64];
    properties.GetProperty("UseDebugSettings", text, sizeof text, "", first.c_str());
    long number = 0;
    properties.GetProperty("UseDebugSettings", &number, 0L, "Configuration");

    properties.SaveConfig(saved.Path());
    XAVO::PROPERTIES again;
    again.ReadConfig(saved.Path(), first.c_str());
    return 0;
}
