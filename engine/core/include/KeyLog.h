// KeyLog.h - the engine's key log: a text trace file of typed key/value
// records, one line each (byte buffers span several lines), written as the
// engine's exported operations are called and readable record by record.
//
// Record: "Key:" + name + "=" + type name + ":" + value text + "\n".
// A byte buffer is a header line
//   "Key:" + name + "=ByteBufferSize:" + length + ";ByteBufferData:\n"
// followed, when the length is not 0, by data lines of at most 504 bytes as
// upper-case hexadecimal pairs, each line starting with a tab; every line but
// the last ends with "~" before its newline.
//
// Writers return 1 when the whole record was written, else 0. Readers return
// 0 on any failure and never store beyond the sizes the caller gives.
#ifndef VEXA_KEYLOG_H
#define VEXA_KEYLOG_H

#include <stdint.h>

class KeyLog {
public:
    // Value codes that the readers report.
    enum KeyValueType {
        ByteType = 0,
        SbyteType = 1,
        Byte2Type = 2,
        Sbyte2Type = 3,
        Byte4Type = 4,
        Sbyte4Type = 5,
        IntType = 6,
        SintType = 7,
        BoolType = 8,
        FWCharType = 9,
        ByteBuffer = 10,
        MethodName = 11,
        CharTypeBuffer = 12
    };

    // Longest key name a writer accepts, plus one (LogKeyValueCharTypeBuffer
    // has no limit); also the longest method name text, plus one.
    static const unsigned long MaxKeyNameSize = 256;
    // Bytes per data line of a byte-buffer record.
    static const unsigned long BytesPerDataLine = 504;
    // Characters read per record line and per data line.
    static const unsigned long MaxRecordLineLength = 575;
    static const unsigned long MaxDataLineLength = 1023;

    KeyLog();
    virtual ~KeyLog();

    KeyLog(const KeyLog&) = delete;
    KeyLog& operator=(const KeyLog&) = delete;

    // Life cycle. InitInstance copies the name and marks the log started;
    // nothing is opened until the first record. With keepOpen set, the file
    // stays open from the first record to ExitInstance.
    virtual unsigned long InitInstance(const char* fileName, unsigned long keepOpen);
    virtual unsigned long ExitInstance();
    virtual unsigned long IsInitialized();
    virtual unsigned long IsAtEndOfLogFile(unsigned long position, unsigned long& atEnd);

    // Writers.
    virtual unsigned long LogKeyValue(const char* key, unsigned char value);   // ByteType
    virtual unsigned long LogKeyValue(const char* key, char value);            // SbyteType
    virtual unsigned long LogKeyValue(const char* key, unsigned short value);  // Byte2Type
    virtual unsigned long LogKeyValue(const char* key, short value);           // Sbyte2Type
    virtual unsigned long LogKeyValue(const char* key, unsigned long value);   // Byte4Type (low 32 bits)
    virtual unsigned long LogKeyValue(const char* key, long value);            // Sbyte4Type (low 32 bits)
    virtual unsigned long LogKeyValue(const char* key, unsigned int value);    // IntType
    virtual unsigned long LogKeyValue(const char* key, int value);             // SintType
    virtual unsigned long LogKeyValueBoolType(const char* key, unsigned long value);
    virtual unsigned long LogKeyValueCharType(const char* key, char value);
    virtual unsigned long LogKeyValueByteBuffer(const char* key, const void* data,
                                                unsigned long length);
    virtual unsigned long LogKeyValueMethodName(const char* key, const char* text);
    virtual unsigned long LogKeyValueCharTypeBuffer(const char* key, const char* text);

    // Positions.
    virtual unsigned long GetLogStartPosition(unsigned long& position);
    virtual unsigned long GetLogEndPosition(unsigned long& position);
    virtual unsigned long GetNextKeyLogPosition(unsigned long& position);

    // Readers of the record that starts at a position.
    virtual unsigned long GetNextKeyType(unsigned long position, KeyValueType& type);
    virtual unsigned long GetNextKeyNameSize(unsigned long position, unsigned long& size);
    virtual unsigned long GetNextKeyValueSize(unsigned long position, unsigned long& size);
    // Two calls make one read: first with null buffers for the sizes (a null
    // name gives nameSize, a null value gives valueSize), then with buffers of
    // those sizes. The full read advances position to the next record.
    virtual unsigned long GetNextKeyAndValue(unsigned long& position, char* name,
                                             unsigned long& nameSize, void* value,
                                             unsigned long& valueSize, KeyValueType& type);
    virtual unsigned long GetCurrentPosition();
    virtual unsigned long SetNextPosition(unsigned long position);

    // File handling.
    virtual unsigned long IsLogFileOpen();
    virtual unsigned long OpenLogFileForWriting();
    virtual unsigned long PrepareLogFileForWriting();
    virtual unsigned long OpenLogFileForReading();
    virtual unsigned long PrepareLogFileForReading(unsigned long position);
    virtual unsigned long CloseLogFile();
    virtual unsigned long ConditionalCloseLogFile();

    // Parsers. `valueSize` bounds every store into `value`.
    virtual unsigned long ParseKeyName(const char* line, char* name, unsigned long nameSize);
    virtual unsigned long ParseKeyValueForStandardType(const char* line, void* value,
                                                       unsigned long valueSize, KeyValueType type);
    // Reads the data lines that start at `position` (the line after the
    // header) into `value`; `position` ends after the last line read.
    virtual unsigned long ParseKeyValueForByteBuffer(unsigned long& position, void* value,
                                                     unsigned long valueSize);
    // Two upper-case hexadecimal digits to one byte; 0 for any other character.
    virtual unsigned long ConvertASCIIHexToByteType(const char* text, unsigned char& byte);

    // Switches byte-buffer records on (nonzero) or off.
    void SetLogBuffers(unsigned long on);

private:
    enum OpenMode { NotOpen, OpenForReading, OpenForWriting };

    unsigned long WriteRecord(const char* key, const char* typeName, const char* valueText);
    unsigned long WriteAll(const void* data, unsigned long length);
    long ReadLine(unsigned long position, char* line, unsigned long maxLength);
    unsigned long TypeOfLine(const char* line, KeyValueType& type);
    void FlushPending();

    char* m_pchFileName;
    void* m_pFile;
    unsigned long m_fKeepOpen;
    unsigned long m_fStarted;
    unsigned long m_fLogBuffers;
    OpenMode m_eOpenMode;
    // Set once this instance has created the file; later openings for writing
    // append instead of truncating.
    unsigned long m_fFileCreated;
    // Set while the write handle stands at the end of the file.
    unsigned long m_fAtEnd;
    // One reusable buffer for the hexadecimal data lines.
    char* m_pchLineBuffer;
};

#endif  // VEXA_KEYLOG_H
