// The device configuration: fourteen keys of the configuration file copied
// into the printer dictionary (keys 78-91).
#ifndef VEXA_CONFIGDATA_H
#define VEXA_CONFIGDATA_H

#include <string>

class CConfigFile;
class IPrinterDictionary;

class ConfigData {
public:
    // Reads the system's configuration file.
    explicit ConfigData(IPrinterDictionary* dictionary);
    // Reads the given file (tests).
    ConfigData(IPrinterDictionary* dictionary, const std::string& path);
    ~ConfigData();
    ConfigData(const ConfigData&) = delete;
    ConfigData& operator=(const ConfigData&) = delete;

    // 1 without a dictionary; else copies every key present and returns 3.
    int Initialize();
    void SetAllData();
    // 0 without a file reader, 2 when the key has no value, 3 with the value
    // read as a hexadecimal number.
    int GetDataInt(std::string key, unsigned int& value);
    int GetDataString(std::string key, std::string& text);
    void SetConfigFilePath();

    const std::string& GetConfigFilePath() const { return m_path; }

private:
    std::string m_path;
    CConfigFile* m_file;
    IPrinterDictionary* m_dictionary;
};

#endif
