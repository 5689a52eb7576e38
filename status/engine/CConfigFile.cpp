// Line reader of the device configuration file.
#include "CConfigFile.h"

#include <cctype>
#include <cstring>

namespace {

// Built-in identity of the constructor without arguments; nothing reads it.
const int kDefaultVendorId = 0x2F0C;
const int kDefaultProductId = 0x0050;

}  // namespace

// The ids start from the built-in constants and the device table starts empty, because
// m_deviceCount is initialised to 0 in the class.
CConfigFile::CConfigFile() : m_vendorId(kDefaultVendorId), m_productId(kDefaultProductId) {}

CConfigFile::CConfigFile(int vendorId, int productId)
    : m_vendorId(vendorId), m_productId(productId) {}

CConfigFile::~CConfigFile() {}

// Returns a pointer into the same text, never a copy. Text that is empty or all white space yields
// the position of its terminator. The char is cast to unsigned char because isspace is undefined
// for negative values.
const char* CConfigFile::SkipWhiteSpace(const char* text) {
    while (*text != '\0' && isspace(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

char* CConfigFile::ConfigParser(char* buffer, int size, FILE* file) {
    if (fgets(buffer, size, file) == nullptr)
        return nullptr;
    size_t n = strlen(buffer);
    // fgets keeps the newline, so a missing newline before end of file means the line was cut. For
    // example, with size 8 and the line "ABCDEFGHIJ", the buffer gets "ABCDEFG" and this loop
    // consumes "HIJ" and the newline. Without it, "HIJ" would be read as a line of its own.
    if (n > 0 && buffer[n - 1] != '\n' && !feof(file)) {
        // The line is longer than the buffer: its rest is not a line of its own.
        int c;
        while ((c = fgetc(file)) != EOF && c != '\n') {
        }
    }
    // Also removes the newline, so a blank line comes back as an empty string, not as null.
    while (n > 0 && isspace(static_cast<unsigned char>(buffer[n - 1])))
        buffer[--n] = '\0';
    // The result points inside buffer and stays valid only until the buffer is read into again.
    return const_cast<char*>(SkipWhiteSpace(buffer));
}

std::string CConfigFile::GetFeatureValue(const char* path, const char* key) {
    std::string value;
    FILE* file = (path && key) ? fopen(path, "r") : nullptr;
    if (file != nullptr) {
        size_t keyLength = strlen(key);
        char buffer[LINE_BUFFER_SIZE];
        char* line;
        while ((line = ConfigParser(buffer, sizeof buffer, file)) != nullptr) {
            // Lines are already left-trimmed, so indented entries match. The key must be followed
            // directly by "=": with key DEVICE_VID, neither "DEVICE_VIDX=1" nor "DEVICE_VID =1"
            // matches, and "DEVICE_VID=" with nothing after it is skipped.
            if (*line == '#' || strncmp(line, key, keyLength) != 0 || line[keyLength] != '=' ||
                line[keyLength + 1] == '\0')
                continue;
            const char* start = line + keyLength + 1;
            const char* end = start;
            // For "DEVICE_PID=0x50 # note" the value is "0x50".
            while (*end != '\0' && !isspace(static_cast<unsigned char>(*end)))
                ++end;
            value.assign(start, end);
            // The first matching line wins, and later lines with the same key are ignored.
            break;
        }
        fclose(file);
    }
    // Standard output carries the printer's data: diagnostics go to stderr.
    fprintf(stderr, "DEBUG: %s = %s\n", key ? key : "", value.c_str());
    return value;
}

int CConfigFile::ReadConfFile(const char* path) {
    FILE* file = path ? fopen(path, "r") : nullptr;
    if (file == nullptr)
        return 0;
    char buffer[LINE_BUFFER_SIZE];
    char* line;
    // Reset here, so a second successful call replaces the table rather than appending to it. A
    // file that cannot be opened returns 0 earlier and leaves the table and count as they were.
    m_deviceCount = 0;
    while ((line = ConfigParser(buffer, sizeof buffer, file)) != nullptr &&
           m_deviceCount < MAX_DEVICES) {
        unsigned vendorId, productId;
        // Both hexadecimal numbers must follow the literal "usb". For example, "usb 4b8 5" stores
        // 0x4B8 and 0x5, while "usb 4b8" is skipped.
        if (*line == '\0' || *line == '#' || sscanf(line, "usb %x %x", &vendorId, &productId) != 2)
            continue;
        m_devices[m_deviceCount].vendorId = static_cast<int>(vendorId);
        m_devices[m_deviceCount].productId = static_cast<int>(productId);
        ++m_deviceCount;
        m_vendorId = static_cast<int>(vendorId);
        m_productId = static_cast<int>(productId);
        fprintf(stderr, "DEBUG: VID %d: 0x%x\tPID %d: 0x%x\n", m_deviceCount, vendorId,
                m_deviceCount, productId);
    }
    fclose(file);
    return m_deviceCount;
}
