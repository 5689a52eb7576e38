// The engine's key log read back record by record, with the two-call read
// (sizes first, then the record), as a replay reads it.
#include "FuzzInput.h"
#include "KeyLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchFile file("keys.klg");
    file.Write(data, size);

    KeyLog log;
    if (!log.InitInstance(file.Path(), 0))
        return 0;
    unsigned long position = 0;
    log.GetLogStartPosition(position);
    for (int guard = 0; guard < 10000; ++guard) {
        unsigned long atEnd = 1;
        if (!log.IsAtEndOfLogFile(position, atEnd) || atEnd)
            break;
        KeyLog::KeyValueType type = KeyLog::ByteType;
        unsigned long nameSize = 0, valueSize = 0, size2 = 0;
        if (guard < 4) {
            // The single queries (each opens the file: the first records only).
            log.GetNextKeyType(position, type);
            log.GetNextKeyNameSize(position, size2);
            log.GetNextKeyValueSize(position, size2);
        }
        unsigned long before = position;
        if (log.GetNextKeyAndValue(position, nullptr, nameSize, nullptr, valueSize, type)) {
            std::vector<char> name(nameSize ? nameSize : 1);
            std::vector<unsigned char> value(valueSize ? valueSize : 1);
            if (log.GetNextKeyAndValue(position, name.data(), nameSize, value.data(), valueSize, type) &&
                position > before)
                continue;
        }
        // A record that cannot be read is passed over.
        position = before;
        if (!log.GetNextKeyLogPosition(position) || position <= before)
            break;
    }
    log.ExitInstance();
    return 0;
}
