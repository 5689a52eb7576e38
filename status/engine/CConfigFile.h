// Line reader of the device configuration file: KEY=value lines, "#"
// comments, values up to the first white space.
#ifndef VEXA_CCONFIGFILE_H
#define VEXA_CCONFIGFILE_H

#include <cstdio>
#include <string>

class CConfigFile {
public:
    // Lines are read into a buffer of this size (at most 4095 characters).
    enum { LINE_BUFFER_SIZE = 4096, MAX_DEVICES = 4096 };

    CConfigFile();
    CConfigFile(int vendorId, int productId);
    virtual ~CConfigFile();

    // The value of the first line "key=value" of the file (the value runs to
    // the first white space), or an empty value. Opens the file for each call.
    std::string GetFeatureValue(const char* path, const char* key);
    // Reads every "usb <vid> <pid>" line (hexadecimal) into the device table;
    // the object's ids become the last pair read. Returns the pairs read.
    int ReadConfFile(const char* path);
    // Reads one line into buffer, without leading and trailing white space;
    // null at the end of the file. A line too long for the buffer is cut and
    // the rest of it is skipped.
    char* ConfigParser(char* buffer, int size, FILE* file);
    // The first position of text that is not white space.
    const char* SkipWhiteSpace(const char* text);

    int GetVID() const { return m_vendorId; }
    int GetPID() const { return m_productId; }
    void SetVID(int vendorId) { m_vendorId = vendorId; }
    void SetPID(int productId) { m_productId = productId; }
    int GetDeviceCount() const { return m_deviceCount; }

private:
    int m_vendorId;
    int m_productId;
    struct Device {
        int vendorId;
        int productId;
    };
    Device m_devices[MAX_DEVICES];
    int m_deviceCount = 0;
};

#endif
