// KeyLog.cpp - the engine's key log (see KeyLog.h).
#include "KeyLog.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "KeyLogFile.h"

namespace {

// Type names as they stand in the records, indexed by KeyLog::KeyValueType.
// The byte-buffer header carries "ByteBufferSize" in its type field.
const char* const kTypeNames[] = {
    "ByteType",  "SbyteType",  "Byte2Type", "Sbyte2Type", "Byte4Type",
    "Sbyte4Type", "IntType",   "SintType",  "BoolType",   "FWCharType",
    "ByteBufferSize", "MethodName", "CharTypeBuffer",
};
const unsigned kTypeCount = sizeof(kTypeNames) / sizeof(kTypeNames[0]);

// Size of the data-line buffer: tab, hexadecimal pairs, "~", newline.
const unsigned long kHexLineSize = 1 + 2 * KeyLog::BytesPerDataLine + 2;

const char kHexDigits[] = "0123456789ABCDEF";

// Start of the value text: the character after the ":" that follows the first
// "=", or null.
const char* ValueText(const char* line) {
    const char* equals = strchr(line, '=');
    if (!equals) return nullptr;
    const char* colon = strchr(equals + 1, ':');
    return colon ? colon + 1 : nullptr;
}

// Width in bytes of the value of a fixed-size type, 0 for the others.
unsigned long FixedValueSize(KeyLog::KeyValueType type) {
    switch (type) {
        case KeyLog::ByteType:
        case KeyLog::SbyteType:
        case KeyLog::FWCharType:
            return 1;
        case KeyLog::Byte2Type:
        case KeyLog::Sbyte2Type:
            return 2;
        case KeyLog::Byte4Type:
        case KeyLog::Sbyte4Type:
        case KeyLog::IntType:
        case KeyLog::SintType:
        case KeyLog::BoolType:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

// A new instance refuses all logging until InitInstance runs. Buffer logging is on by default, and
// the data-line buffer is only allocated when the first byte-buffer record is written.
KeyLog::KeyLog()
    : m_pchFileName(nullptr),
      m_pFile(nullptr),
      m_fKeepOpen(0),
      m_fStarted(0),
      m_fLogBuffers(1),
      m_eOpenMode(NotOpen),
      m_fFileCreated(0),
      m_fAtEnd(0),
      m_pchLineBuffer(nullptr) {}

// ExitInstance already closes the file and frees the name. The calls after it cover an instance
// that was never started but still holds a handle; free and delete[] of null do nothing.
KeyLog::~KeyLog() {
    if (m_fStarted) ExitInstance();
    CloseLogFile();
    free(m_pchFileName);
    delete[] m_pchLineBuffer;
}

// ---- Life cycle ----------------------------------------------------------

unsigned long KeyLog::InitInstance(const char* fileName, unsigned long keepOpen) {
    // A second start is refused while running. The name is copied before anything changes, so a
    // failed copy leaves the old state as it was.
    if (m_fStarted || !fileName) return 0;
    char* copy = strdup(fileName);
    if (!copy) return 0;
    free(m_pchFileName);
    m_pchFileName = copy;
    m_fKeepOpen = keepOpen;
    m_fStarted = 1;
    // Cleared so that the first opening for writing after this start truncates the file with "w+".
    m_fFileCreated = 0;
    return 1;
}

// Always succeeds. After it, every logging and reading call returns 0 until InitInstance runs
// again.
unsigned long KeyLog::ExitInstance() {
    CloseLogFile();
    m_fKeepOpen = 0;
    m_fStarted = 0;
    free(m_pchFileName);
    m_pchFileName = nullptr;
    return 1;
}

unsigned long KeyLog::IsInitialized() { return m_fStarted; }

// When off, LogKeyValueByteBuffer reports success without writing anything.
void KeyLog::SetLogBuffers(unsigned long on) { m_fLogBuffers = on; }

// ---- File handling -----------------------------------------------------

unsigned long KeyLog::OpenLogFileForWriting() {
    // Closing first also clears m_fAtEnd, so the next PrepareLogFileForWriting seeks to the end of
    // the reopened file.
    CloseLogFile();
    if (!m_pchFileName) return 0;
    // The first opening of this instance creates the file empty; later ones
    // (keep-open clear, or after a read) keep what is there.
    if (m_fFileCreated) m_pFile = klfile::Open(m_pchFileName, "r+");
    // Reached on the first opening, and also when "r+" fails, for example because the file has
    // been removed; "w+" then creates it empty.
    if (!m_pFile) {
        m_pFile = klfile::Open(m_pchFileName, "w+");
        if (m_pFile) m_fFileCreated = 1;
    }
    if (!m_pFile) return 0;
    m_eOpenMode = OpenForWriting;
    return 1;
}

unsigned long KeyLog::PrepareLogFileForWriting() {
    // A handle opened read-only cannot take records: reopen it for writing.
    if (!m_pFile || m_eOpenMode != OpenForWriting) {
        // OpenLogFileForWriting closes the read handle first, so any read position is dropped.
        if (!OpenLogFileForWriting()) return 0;
    }
    // Records follow each other without a seek (a seek would flush the
    // buffer at every record).
    if (m_fAtEnd) return 1;
    // Every seek elsewhere clears m_fAtEnd: reads, SetNextPosition and close. After any of these,
    // the next record seeks to the end again; the flag stays set only while records are appended
    // back to back.
    m_fAtEnd = klfile::Seek(m_pFile, 0, SEEK_END) ? 1 : 0;
    return m_fAtEnd;
}

unsigned long KeyLog::OpenLogFileForReading() {
    CloseLogFile();
    if (!m_pchFileName) return 0;
    m_pFile = klfile::Open(m_pchFileName, "r");
    if (!m_pFile) return 0;
    m_eOpenMode = OpenForReading;
    return 1;
}

unsigned long KeyLog::PrepareLogFileForReading(unsigned long position) {
    // A handle opened for writing reads as well ("w+"/"r+").
    if (!m_pFile && !OpenLogFileForReading()) return 0;
    // The seek below moves away from the end, so the next write has to seek back there.
    m_fAtEnd = 0;
    return klfile::Seek(m_pFile, static_cast<long>(position), SEEK_SET) ? 1 : 0;
}

unsigned long KeyLog::CloseLogFile() {
    if (m_pFile) {
        klfile::Close(m_pFile);
        m_pFile = nullptr;
    }
    // Reset even when nothing was open, so the Prepare functions always reopen and re-seek after a
    // close.
    m_eOpenMode = NotOpen;
    m_fAtEnd = 0;
    return 1;
}

unsigned long KeyLog::ConditionalCloseLogFile() {
    // With keep-open the handle survives between calls, and m_fAtEnd lets consecutive records skip
    // the seek.
    if (!m_fKeepOpen) CloseLogFile();
    return 1;
}

// Opens the file for reading as a side effect when no handle is open. Returns 0 when not started
// or when that opening fails.
unsigned long KeyLog::IsLogFileOpen() {
    if (!m_fStarted || !m_pchFileName) return 0;
    if (m_pFile) return 1;
    return OpenLogFileForReading();
}

unsigned long KeyLog::GetCurrentPosition() {
    if (!m_pFile) return 0;
    long position = klfile::Tell(m_pFile);
    // A failed tell, which is negative, is reported as position 0 and cannot be told apart from
    // the start.
    return position < 0 ? 0 : static_cast<unsigned long>(position);
}

unsigned long KeyLog::SetNextPosition(unsigned long position) {
    if (!m_pFile) return 0;
    // Clearing the flag makes the next write seek to the end again instead of writing at the
    // chosen position.
    m_fAtEnd = 0;
    return klfile::Seek(m_pFile, static_cast<long>(position), SEEK_SET) ? 1 : 0;
}

// Puts the records this instance still buffers into the file, so that a
// separate opening of the file sees them (a seek flushes the buffer).
void KeyLog::FlushPending() {
    // Only a writing handle can hold unwritten records. A zero-length seek from the current
    // position flushes them without moving.
    if (m_pFile && m_eOpenMode == OpenForWriting) klfile::Seek(m_pFile, 0, SEEK_CUR);
}

// Works on a separate read-only handle, so the instance's own handle and its position stay as they
// are. Seeking to the start and telling gives 0 on success.
unsigned long KeyLog::GetLogStartPosition(unsigned long& position) {
    position = 0;
    if (!m_fStarted || !m_pchFileName) return 0;
    FlushPending();
    void* file = klfile::Open(m_pchFileName, "r");
    if (!file) return 0;
    unsigned long result = 0;
    if (klfile::Seek(file, 0, SEEK_SET)) {
        long at = klfile::Tell(file);
        if (at >= 0) {
            position = static_cast<unsigned long>(at);
            result = 1;
        }
    }
    klfile::Close(file);
    return result;
}

// Uses a separate handle, as GetLogStartPosition does. The result is the size of the file after
// the flush, which is where the next appended record starts.
unsigned long KeyLog::GetLogEndPosition(unsigned long& position) {
    position = 0;
    if (!m_fStarted || !m_pchFileName) return 0;
    FlushPending();
    void* file = klfile::Open(m_pchFileName, "r");
    if (!file) return 0;
    unsigned long result = 0;
    if (klfile::Seek(file, 0, SEEK_END)) {
        long at = klfile::Tell(file);
        if (at >= 0) {
            position = static_cast<unsigned long>(at);
            result = 1;
        }
    }
    klfile::Close(file);
    return result;
}

// Opens the log for writing and seeks to its end, so the told position is where the next record
// will be written. The handle is closed again unless keep-open is set.
unsigned long KeyLog::GetNextKeyLogPosition(unsigned long& position) {
    if (!m_fStarted || !PrepareLogFileForWriting()) return 0;
    long at = klfile::Tell(m_pFile);
    ConditionalCloseLogFile();
    if (at < 0) return 0;
    position = static_cast<unsigned long>(at);
    return 1;
}

// Reads one byte at the position; atEnd is 1 when there is none, which includes a position past
// the end. The return value only tells whether the file could be opened and positioned.
unsigned long KeyLog::IsAtEndOfLogFile(unsigned long position, unsigned long& atEnd) {
    if (!m_fStarted || !PrepareLogFileForReading(position)) return 0;
    unsigned char byte;
    atEnd = klfile::Read(&byte, 1, m_pFile) == 1 ? 0 : 1;
    ConditionalCloseLogFile();
    return 1;
}

// ---- Writers -----------------------------------------------------------

unsigned long KeyLog::WriteAll(const void* data, unsigned long length) {
    // A zero length counts as success without any call, so an empty value text still yields a
    // whole record.
    if (length == 0) return 1;
    return klfile::Write(data, length, m_pFile) == length ? 1 : 0;
}

// Writes one single-line record whose key name has been checked.
unsigned long KeyLog::WriteRecord(const char* key, const char* typeName, const char* valueText) {
    // Record form is "Key:<name>=<type name>:<value text>\n", for example "Key:speed=IntType:5\n".
    // The && chain stops at the first short write, leaving a partial line in the file.
    if (!PrepareLogFileForWriting()) return 0;
    unsigned long ok = WriteAll("Key:", 4) && WriteAll(key, strlen(key)) && WriteAll("=", 1) &&
                       WriteAll(typeName, strlen(typeName)) && WriteAll(":", 1) &&
                       WriteAll(valueText, strlen(valueText)) && WriteAll("\n", 1);
    // After a failed write the file position is uncertain, so the next record seeks to the end
    // again.
    if (!ok) m_fAtEnd = 0;
    ConditionalCloseLogFile();
    return ok;
}

// Shared guard for the writers: the instance must be started, and the key must be non-null and
// shorter than MaxKeyNameSize. strnlen stops counting at the limit, so an unterminated key is
// never scanned past it.
#define KEYLOG_CHECK_KEY(key)                                                    \
    do {                                                                         \
        if (!m_fStarted || !(key)) return 0;                                     \
        if (strnlen((key), MaxKeyNameSize) >= MaxKeyNameSize) return 0;          \
    } while (0)

unsigned long KeyLog::LogKeyValue(const char* key, unsigned char value) {
    KEYLOG_CHECK_KEY(key);
    char text[32];
    snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
    return WriteRecord(key, "ByteType", text);
}

unsigned long KeyLog::LogKeyValue(const char* key, char value) {
    KEYLOG_CHECK_KEY(key);
    char text[32];
    // Going through signed char makes the text signed whatever the platform's char is. Byte 0xFF
    // is written as "-1", and strtol reads it back as -1, whose low byte is 0xFF again.
    snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<signed char>(value)));
    return WriteRecord(key, "SbyteType", text);
}

unsigned long KeyLog::LogKeyValue(const char* key, unsigned short value) {
    KEYLOG_CHECK_KEY(key);
    char text[32];
    snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
    return WriteRecord(key, "Byte2Type", text);
}

unsigned long KeyLog::LogKeyValue(const char* key, short value) {
    KEYLOG_CHECK_KEY(key);
    char text[32];
    snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return WriteRecord(key, "Sbyte2Type", text);
}

unsigned long KeyLog::LogKeyValue(const char* key, unsigned long value) {
    KEYLOG_CHECK_KEY(key);
    char text[32];
    // Only the low 32 bits are written. Where long is 64 bits, 0x100000005 is logged as "5", which
    // matches the 4-byte value the reader returns.
    snprintf(text, sizeof text, "%u", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return WriteRecord(key, "Byte4Type", text);
}

unsigned long KeyLog::LogKeyValue(const char* key, long value) {
    KEYLOG_CHECK_KEY(key);
    char text[32];
    // Truncated the same way as the unsigned case, but through int32_t so the sign of the low 32
    // bits is kept: -1 stays "-1".
    snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<int32_t>(value)));
    return WriteRecord(key, "Sbyte4Type", text);
}

unsigned long KeyLog::LogKeyValue(const char* key, unsigned int value) {
    KEYLOG_CHECK_KEY(key);
    char text[32];
    snprintf(text, sizeof text, "%u", value);
    return WriteRecord(key, "IntType", text);
}

unsigned long KeyLog::LogKeyValue(const char* key, int value) {
    KEYLOG_CHECK_KEY(key);
    char text[32];
    snprintf(text, sizeof text, "%d", value);
    return WriteRecord(key, "SintType", text);
}

unsigned long KeyLog::LogKeyValueBoolType(const char* key, unsigned long value) {
    KEYLOG_CHECK_KEY(key);
    // Only exactly 1 is written as TRUE, so a value of 2 is logged as FALSE. The reader treats
    // every text without "FALSE" as 1.
    return WriteRecord(key, "BoolType", value == 1 ? "TRUE" : "FALSE");
}

unsigned long KeyLog::LogKeyValueCharType(const char* key, char value) {
    KEYLOG_CHECK_KEY(key);
    // NUL, line feed and substitute would break the line format.
    if (value == 0 || value == 10 || value == 26) return 0;
    // A one-character value text; it is read back as the first character after the type's ":".
    char text[2] = {value, 0};
    return WriteRecord(key, "FWCharType", text);
}

unsigned long KeyLog::LogKeyValueMethodName(const char* key, const char* text) {
    KEYLOG_CHECK_KEY(key);
    // The method name has the same bound as a key name.
    if (!text || strnlen(text, MaxKeyNameSize) >= MaxKeyNameSize) return 0;
    return WriteRecord(key, "MethodName", text);
}

unsigned long KeyLog::LogKeyValueCharTypeBuffer(const char* key, const char* text) {
    // No length limit on either text: the record is written whole.
    if (!m_fStarted || !key || !text) return 0;
    // On reading, a text longer than MaxRecordLineLength allows is cut by ReadLine and then
    // refused because it has no newline.
    return WriteRecord(key, "CharTypeBuffer", text);
}

unsigned long KeyLog::LogKeyValueByteBuffer(const char* key, const void* data,
                                            unsigned long length) {
    if (!m_fStarted) return 0;
    // Buffer logging turned off counts as success, so callers need not check the setting.
    if (!m_fLogBuffers) return 1;
    if (!key || strnlen(key, MaxKeyNameSize) >= MaxKeyNameSize || !data) return 0;
    if (!m_pchLineBuffer) {
        // Allocated once and kept for the life of the instance. With nothrow, an allocation
        // failure becomes a 0 return.
        m_pchLineBuffer = new (std::nothrow) char[kHexLineSize];
        if (!m_pchLineBuffer) return 0;
    }
    if (!PrepareLogFileForWriting()) return 0;

    char header[64];
    // Even with a 20-digit length the header is at most 53 characters, so it always fits the
    // buffer. For length 3 the line reads "Key:blob=ByteBufferSize:3;ByteBufferData:".
    int headerLength = snprintf(header, sizeof header, "=ByteBufferSize:%lu;ByteBufferData:\n", length);
    unsigned long ok = WriteAll("Key:", 4) && WriteAll(key, strlen(key)) &&
                       WriteAll(header, static_cast<unsigned long>(headerLength));

    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    unsigned long done = 0;
    while (ok && done < length) {
        unsigned long count = length - done;
        // Each data line holds at most BytesPerDataLine bytes at two hex digits each, which is the
        // size kHexLineSize was built for.
        if (count > BytesPerDataLine) count = BytesPerDataLine;
        char* out = m_pchLineBuffer;
        *out++ = '\t';
        for (unsigned long i = 0; i < count; ++i) {
            *out++ = kHexDigits[bytes[done + i] >> 4];
            *out++ = kHexDigits[bytes[done + i] & 0x0F];
        }
        done += count;
        // "~" marks that another data line follows. The last line ends without it, which is how
        // the reader knows the buffer is complete. Bytes 0x1F and 0xA0 on one line give
        // "\t1FA0\n".
        if (done < length) *out++ = '~';
        *out++ = '\n';
        // The length is taken from the fill pointer, because the buffer holds no terminator.
        ok = WriteAll(m_pchLineBuffer, static_cast<unsigned long>(out - m_pchLineBuffer));
    }
    if (!ok) m_fAtEnd = 0;
    ConditionalCloseLogFile();
    return ok;
}

#undef KEYLOG_CHECK_KEY

// ---- Readers -----------------------------------------------------------

// Reads the line at `position` into `line` (at most maxLength characters,
// through the newline, terminated; `line` holds maxLength + 1). Returns the
// characters read, or -1 when nothing could be read.
long KeyLog::ReadLine(unsigned long position, char* line, unsigned long maxLength) {
    // Each call seeks to the given position, so callers only need to carry an offset between
    // calls.
    if (!PrepareLogFileForReading(position)) return -1;
    unsigned long count = 0;
    while (count < maxLength) {
        char c;
        // Reads one byte at a time. A line longer than maxLength is returned cut and without its
        // newline; the remainder is what a read at position + count returns.
        if (klfile::Read(&c, 1, m_pFile) != 1) break;
        line[count++] = c;
        if (c == '\n') break;
    }
    line[count] = 0;
    // Returns -1 at end of file, so callers test for a result greater than 0.
    return count == 0 ? -1 : static_cast<long>(count);
}

// The type of a record line, from its type field: the text between the first
// "=" and the next ":".
unsigned long KeyLog::TypeOfLine(const char* line, KeyValueType& type) {
    const char* equals = strchr(line, '=');
    if (!equals) return 0;
    const char* field = equals + 1;
    const char* colon = strchr(field, ':');
    if (!colon) return 0;
    // The lengths are compared as well as the text, so a prefix never matches. "Key:k=IntType:5"
    // gives length 7 and index 6; a field such as "Int" matches nothing.
    size_t length = static_cast<size_t>(colon - field);
    for (unsigned i = 0; i < kTypeCount; ++i) {
        if (strlen(kTypeNames[i]) == length && strncmp(field, kTypeNames[i], length) == 0) {
            type = static_cast<KeyValueType>(i);
            return 1;
        }
    }
    return 0;
}

unsigned long KeyLog::GetNextKeyType(unsigned long position, KeyValueType& type) {
    if (!m_fStarted) return 0;
    char line[MaxRecordLineLength + 1];
    // Only the first line at the position is read, so the position must be the start of a record
    // line, not of a data line.
    unsigned long result = ReadLine(position, line, MaxRecordLineLength) > 0 && TypeOfLine(line, type);
    ConditionalCloseLogFile();
    return result;
}

unsigned long KeyLog::GetNextKeyNameSize(unsigned long position, unsigned long& size) {
    if (!m_fStarted) return 0;
    char line[MaxRecordLineLength + 1];
    unsigned long result = 0;
    if (ReadLine(position, line, MaxRecordLineLength) > 0) {
        const char* colon = strchr(line, ':');
        const char* equals = strchr(line, '=');
        if (colon && equals && colon < equals) {
            // The name length plus one for the terminator. In "Key:speed=IntType:5" the colon is
            // at 3 and "=" at 9, giving 5 + 1 = 6. The first ":" found is the one after "Key".
            size = static_cast<unsigned long>(equals - colon - 1) + 1;
            result = 1;
        }
    }
    ConditionalCloseLogFile();
    return result;
}

unsigned long KeyLog::GetNextKeyValueSize(unsigned long position, unsigned long& size) {
    if (!m_fStarted) return 0;
    char line[MaxRecordLineLength + 1];
    unsigned long result = 0;
    KeyValueType type;
    const long lineLength = ReadLine(position, line, MaxRecordLineLength);
    if (lineLength > 0 && TypeOfLine(line, type)) {
        const char* value = ValueText(line);
        if (FixedValueSize(type)) {
            size = FixedValueSize(type);
            result = 1;
        } else if (type == ByteBuffer && value) {
            char* end = nullptr;
            errno = 0;
            unsigned long length = strtoul(value, &end, 10);
            // Every byte takes two characters at least in the lines that
            // follow: a size the rest of the file cannot hold (a damaged or
            // hostile log) is refused rather than handed to a caller that
            // allocates it.
            long fileEnd = -1;
            // This moves the shared handle to the end of the file. The next read seeks to its own
            // position, so nothing depends on where the handle is left.
            if (m_pFile && klfile::Seek(m_pFile, 0, SEEK_END)) fileEnd = klfile::Tell(m_pFile);
            const unsigned long data = position + static_cast<unsigned long>(lineLength);
            const unsigned long rest =
                fileEnd > static_cast<long>(data) ? static_cast<unsigned long>(fileEnd) - data : 0;
            // Worked example: a header at 100 with a 40-character line puts the data at 140. If
            // the file ends at 150, rest is 10 and at most 5 bytes are accepted. The ";" must
            // follow the digits directly.
            if (end != value && *end == ';' && errno != ERANGE && length <= rest / 2) {
                size = length;
                result = 1;
            }
        } else if ((type == MethodName || type == CharTypeBuffer) && value) {
            const char* newline = strchr(value, '\n');
            size_t length = newline ? static_cast<size_t>(newline - value) : strlen(value);
            // The size is the value text up to the newline plus a terminator, so
            // "Key:m=MethodName:Run\n" gives 4.
            size = static_cast<unsigned long>(length) + 1;
            result = 1;
        }
    }
    ConditionalCloseLogFile();
    return result;
}

unsigned long KeyLog::GetNextKeyAndValue(unsigned long& position, char* name,
                                         unsigned long& nameSize, void* value,
                                         unsigned long& valueSize, KeyValueType& type) {
    // With name null, sizes are returned: both when value is also null, only the name's when value
    // is set. With only value null, the value size is returned. With both set, the record is read
    // and position moves past it.
    if (!m_fStarted) return 0;
    if (!GetNextKeyType(position, type)) return 0;
    // Size queries.
    if (!name) {
        if (!GetNextKeyNameSize(position, nameSize)) return 0;
        if (!value) return GetNextKeyValueSize(position, valueSize);
        return 1;
    }
    if (!value) return GetNextKeyValueSize(position, valueSize);

    // The read itself.
    if (nameSize > MaxKeyNameSize) return 0;
    // Both buffers are zeroed first, so string values, which are copied without a terminator, come
    // out terminated when the caller sized the buffer with GetNextKeyValueSize. valueSize must be
    // the real size of the caller's buffer.
    memset(value, 0, valueSize);
    memset(name, 0, nameSize);
    char line[MaxRecordLineLength + 1];
    long length = ReadLine(position, line, MaxRecordLineLength);
    unsigned long result = 0;
    if (length > 0 && ParseKeyName(line, name, nameSize)) {
        if (type == ByteBuffer) {
            // The declared length decides whether data lines follow.
            const char* text = ValueText(line);
            char* end = nullptr;
            unsigned long declared = text ? strtoul(text, &end, 10) : 0;
            // The header line must carry "<digits>;". A declared size of 0 has no data lines, so
            // none are read and the position moves just past the header.
            if (text && end != text && *end == ';') {
                unsigned long next = position + static_cast<unsigned long>(length);
                // ParseKeyValueForByteBuffer advances next over every data line it reads, so on
                // success position ends at the line after the buffer.
                if (declared == 0 || ParseKeyValueForByteBuffer(next, value, valueSize)) {
                    position = next;
                    result = 1;
                }
            }
        } else if (ParseKeyValueForStandardType(line, value, valueSize, type)) {
            position += static_cast<unsigned long>(length);
            result = 1;
        }
    }
    ConditionalCloseLogFile();
    return result;
}

unsigned long KeyLog::ParseKeyName(const char* line, char* name, unsigned long nameSize) {
    const char* colon = strchr(line, ':');
    const char* equals = strchr(line, '=');
    if (!colon || !equals || equals < colon) return 0;
    unsigned long length = static_cast<unsigned long>(equals - colon - 1);
    // For the name "speed", nameSize must be 6 or more.
    if (length >= nameSize) return 0;  // no room for the name and its terminator
    memcpy(name, colon + 1, length);
    name[length] = 0;
    return 1;
}

unsigned long KeyLog::ParseKeyValueForStandardType(const char* line, void* value,
                                                   unsigned long valueSize, KeyValueType type) {
    const char* text = ValueText(line);
    if (!text) return 0;
    const char* newline = strchr(text, '\n');
    // A line that ReadLine cut at MaxRecordLineLength has no newline and is refused here.
    if (!newline) return 0;  // the value must end the line
    size_t length = static_cast<size_t>(newline - text);
    char number[32];
    const size_t fixed = FixedValueSize(type);
    if (fixed) {
        if (valueSize < fixed) return 0;
        if (type != FWCharType) {
            // Numeric text of 32 characters or more is refused. Shorter text is copied into a
            // terminated buffer for the number parsers.
            if (length >= sizeof number) return 0;
            memcpy(number, text, length);
            number[length] = 0;
        }
    }
    char* end = nullptr;
    switch (type) {
        case ByteType:
        case SbyteType: {
            // The strtol result is not checked. Text without digits gives 0, and out-of-range
            // values keep their low byte, so "-1" and "255" both store 0xFF.
            unsigned char byte = static_cast<unsigned char>(strtol(number, nullptr, 10));
            memcpy(value, &byte, 1);
            return 1;
        }
        case Byte2Type:
        case Sbyte2Type: {
            // Works the same way for two bytes: "-2" stores 0xFFFE.
            uint16_t half = static_cast<uint16_t>(strtol(number, nullptr, 10));
            memcpy(value, &half, 2);
            return 1;
        }
        case Byte4Type:
        case IntType: {
            unsigned long long parsed = strtoull(number, &end, 10);
            // Only these two types refuse text with no digits; the signed parse below stores 0 for
            // such text.
            if (end == number) return 0;
            uint32_t word = static_cast<uint32_t>(parsed);
            memcpy(value, &word, 4);
            return 1;
        }
        case Sbyte4Type:
        case SintType: {
            long long parsed = strtoll(number, nullptr, 10);
            int32_t word = static_cast<int32_t>(parsed);
            memcpy(value, &word, 4);
            return 1;
        }
        case BoolType: {
            // Any text that does not contain FALSE reads as true.
            uint32_t flag = strstr(number, "FALSE") ? 0 : 1;
            memcpy(value, &flag, 4);
            return 1;
        }
        case FWCharType:
            // An empty value stores 0.
            static_cast<char*>(value)[0] = length ? text[0] : 0;
            return 1;
        case MethodName:
        case CharTypeBuffer:
            // Copies up to the newline without a terminator. A length equal to valueSize fills the
            // buffer exactly, so the result is terminated only when the caller's zeroed buffer is
            // larger.
            if (length > valueSize) return 0;
            memcpy(value, text, length);
            return 1;
        default:
            return 0;
    }
}

unsigned long KeyLog::ParseKeyValueForByteBuffer(unsigned long& position, void* value,
                                                 unsigned long valueSize) {
    // Reads two data-line forms: the tab form that LogKeyValueByteBuffer writes, and a form with
    // "x" before each byte pair.
    unsigned char* out = static_cast<unsigned char*>(value);
    unsigned long stored = 0;
    char line[MaxDataLineLength + 1];
    for (;;) {
        long length = ReadLine(position, line, MaxDataLineLength);
        // Reaching end of file before the last line, meaning one without a continuation mark,
        // counts as failure.
        if (length <= 0) return 0;
        position += static_cast<unsigned long>(length);
        const char* newline = strchr(line, '\n');
        // The continuation mark is the character just before the newline. A line cut without a
        // newline gives 0, which ends the buffer.
        char last = newline && newline > line ? newline[-1] : 0;
        bool more;
        if (strchr(line, 'x')) {
            // "x" + two hexadecimal digits per byte; "," before the newline
            // continues the buffer on the next line.
            for (const char* p = strchr(line, 'x'); p; p = strchr(p + 1, 'x')) {
                unsigned char byte;
                if (!p[1] || !p[2] || !ConvertASCIIHexToByteType(p + 1, byte)) return 0;
                // Stops when the data exceeds the caller's buffer rather than writing past it.
                if (stored >= valueSize) return 0;
                out[stored++] = byte;
            }
            more = last == ',';
        } else {
            const char* p = line;
            if (*p == '\t') ++p;
            // In the tab form, pairs are read until the newline or "~". "\t1FA0~\n" stores 0x1F
            // and 0xA0 and asks for another line.
            while (*p && *p != '\n' && *p != '~') {
                unsigned char byte;
                // With an odd number of digits, the newline becomes the second digit of the last
                // pair and the line is refused.
                if (!ConvertASCIIHexToByteType(p, byte)) return 0;
                if (stored >= valueSize) return 0;
                out[stored++] = byte;
                p += 2;
            }
            more = last == '~';
        }
        if (!more) return 1;
    }
}

// Accepts uppercase digits only: "A0" gives 10 << 4 | 0 = 160, while "a0" is refused.
unsigned long KeyLog::ConvertASCIIHexToByteType(const char* text, unsigned char& byte) {
    unsigned char nibbles[2];
    for (int i = 0; i < 2; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            nibbles[i] = static_cast<unsigned char>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            nibbles[i] = static_cast<unsigned char>(c - 'A' + 10);
        } else {
            return 0;
        }
    }
    byte = static_cast<unsigned char>(nibbles[0] << 4 | nibbles[1]);
    return 1;
}
