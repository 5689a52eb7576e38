/*
 * PROPERTIES: a typed property set keyed by section and key.
 *
 * A value is stored as text, as a signed number or as an unsigned number
 * (64 bits wide, so a pointer fits: store addresses as unsigned long, never in
 * 32 bits). Every read converts:
 *  - number read of a number: the low bits of the stored value (an unsigned
 *    short read of 0x12345 gives 0x2345);
 *  - number read of text: the text is parsed as a decimal number (optional
 *    sign, optional "0x" prefix for hexadecimal, surrounding blanks allowed);
 *    text that is not a number counts as absent: the read stores the default
 *    and returns 0;
 *  - text read of a number: its decimal form;
 *  - text read: copies at most bufferSize - 1 characters and always stores
 *    the terminator inside the buffer.
 * Sections and keys are case-sensitive and keep their insertion order.
 * Every operation returns nonzero on success and 0 on failure; none throws.
 * The default section of every operation is "Standard".
 */
#ifndef XAVO_PROPERTIES_H
#define XAVO_PROPERTIES_H

namespace XAVO {

class SWrite;
class SRead;
struct PropertyStore;

class PROPERTIES {
public:
    PROPERTIES();
    PROPERTIES(const PROPERTIES& other);
    PROPERTIES& operator=(const PROPERTIES& other);
    ~PROPERTIES();

    /* Adds the key or replaces its value (and kind). A null text value
     * declares the key with no value (an empty text). */
    int SetProperty(const char* key, const char* value, const char* section = "Standard");
    int SetProperty(const char* key, int value, const char* section = "Standard");
    int SetProperty(const char* key, unsigned int value, const char* section = "Standard");
    int SetProperty(const char* key, long value, const char* section = "Standard");
    int SetProperty(const char* key, unsigned long value, const char* section = "Standard");
    int SetProperty(const char* key, long long value, const char* section = "Standard");
    int SetProperty(const char* key, unsigned long long value, const char* section = "Standard");
    int SetProperty(const char* key, unsigned short value, const char* section = "Standard");

    /* Nonzero when the key is present (and, for a number read, convertible);
     * otherwise stores the default and returns 0. */
    int GetProperty(const char* key, char* buffer, unsigned long bufferSize,
                    const char* defaultValue, const char* section = "Standard") const;
    int GetProperty(const char* key, int* value, int defaultValue = 0,
                    const char* section = "Standard") const;
    int GetProperty(const char* key, unsigned int* value, unsigned int defaultValue = 0,
                    const char* section = "Standard") const;
    int GetProperty(const char* key, long* value, long defaultValue = 0,
                    const char* section = "Standard") const;
    int GetProperty(const char* key, unsigned long* value, unsigned long defaultValue = 0,
                    const char* section = "Standard") const;
    int GetProperty(const char* key, long long* value, long long defaultValue = 0,
                    const char* section = "Standard") const;
    int GetProperty(const char* key, unsigned long long* value, unsigned long long defaultValue = 0,
                    const char* section = "Standard") const;
    int GetProperty(const char* key, short* value, short defaultValue = 0,
                    const char* section = "Standard") const;
    int GetProperty(const char* key, unsigned short* value, unsigned short defaultValue = 0,
                    const char* section = "Standard") const;
    int GetProperty(const char* key, unsigned char* value, unsigned char defaultValue = 0,
                    const char* section = "Standard") const;

    /* Length of the value's text form without the terminator; 0 when absent. */
    unsigned long GetPropertyLength(const char* key, const char* section = "Standard") const;

    /* Loads one section of a configuration file (ini syntax, see
     * docs/framework.md) into the set: its keys are added or replaced, every
     * other section stays as it was. 0 (with a message on standard error) when
     * the file cannot be read, the section is absent or a line is malformed;
     * the well-formed keys of the section are loaded in any case. */
    int ReadConfig(const char* file, const char* section);

    /* Writes every section and key, as text, to a configuration file that
     * ReadConfig reads back. Replaces the file. */
    int SaveConfig(const char* file) const;

    /* Replaces everything in this set by a copy of from. */
    int Copy(const PROPERTIES* from);

    /* The whole set in the keyed stream form of SWrite; Deserialize replaces
     * the set by what it reads. */
    int Serialize(SWrite* writer) const;
    int Deserialize(SRead* reader);

private:
    PropertyStore* m_pStore; /* null while the set is empty */
};

} // namespace XAVO

#endif
