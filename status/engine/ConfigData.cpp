// The device configuration into the printer dictionary.
#include "ConfigData.h"

#include <cstdlib>

#include "CConfigFile.h"
#include "IPrinterDictionary.h"
#include "VexaPaths.h"

namespace {

// Pairs a key name of the configuration file with the dictionary key its value is stored under.
struct ConfigKey {
    const char* name;
    int key;
};

// Read in this order, and each entry reopens and rescans the file through GetFeatureValue.
const ConfigKey kConfigKeys[] = {
    {"DEVICE_PID", 78},         {"DEVICE_VID", 79},         {"NUMBER_DEVICES", 80},
    {"SOFTWAREDRELSUPPORT", 81}, {"DEFAULT_CART_SLOT1", 82}, {"DEFAULT_CART_SLOT2", 83},
    {"BASE_PRINTER_ID", 84},    {"DOWNLOAD_FIRMWARE", 85},  {"BIN_STYLE", 86},
    {"INK_STYLE", 87},          {"INK_OUT_ERROR_ON", 88},   {"NUMBER_OF_PRODUCTS", 89},
    {"ALIGNMENT_METHOD", 90},   {"FAMILY_ID", 91},
};

}  // namespace

// Only this constructor sets the system path; the other keeps the path it was given.
ConfigData::ConfigData(IPrinterDictionary* dictionary)
    : m_file(new CConfigFile()), m_dictionary(dictionary) {
    SetConfigFilePath();
}

ConfigData::ConfigData(IPrinterDictionary* dictionary, const std::string& path)
    : m_path(path), m_file(new CConfigFile()), m_dictionary(dictionary) {}

// The reader is owned here, which is why copying is deleted in the header.
ConfigData::~ConfigData() {
    delete m_file;
}

void ConfigData::SetConfigFilePath() {
    m_path = VEXA_PATH_DEVICE_CONFIG;
}

int ConfigData::Initialize() {
    if (m_dictionary == nullptr)
        return 1;
    SetAllData();
    return 3;
}

// Keys with no value are not added, so the dictionary keeps whatever it held for them. A value
// that is present but not hexadecimal, such as "zz", is added as 0.
void ConfigData::SetAllData() {
    for (const ConfigKey& entry : kConfigKeys) {
        unsigned int value = 0;
        if (GetDataInt(entry.name, value) == 3)
            m_dictionary->add(entry.key, value);
    }
}

int ConfigData::GetDataString(std::string key, std::string& text) {
    if (m_file == nullptr)
        return 0;
    std::string value = m_file->GetFeatureValue(m_path.c_str(), key.c_str());
    // An empty value covers a missing file, a missing key and a key with nothing after "=", and
    // all three give 2.
    if (value.empty())
        return 2;
    text = value;
    return 3;
}

int ConfigData::GetDataInt(std::string key, unsigned int& value) {
    // Cleared first, so any failed lookup leaves 0 in value.
    value = 0;
    std::string text;
    int result = GetDataString(key, text);
    if (result != 3)
        return result;
    // Leading hexadecimal digits ("0x" allowed); none gives 0.
    value = static_cast<unsigned int>(strtoul(text.c_str(), nullptr, 16));
    return 3;
}
