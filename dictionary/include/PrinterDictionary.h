// The printer dictionary object of libdorvant.so (class "PrinterDictionary").
#ifndef VEXA_PRINTERDICTIONARY_H
#define VEXA_PRINTERDICTIONARY_H

#include "IPrinterDictionary.h"

#include <cstdint>
#include <map>
#include <mutex>

// final: the destructor is not virtual, and destroy_PrinterDictionary deletes
// through this type.
class PrinterDictionary final : public IPrinterDictionary {
public:
    struct DictionaryEntry {
        unsigned char* data;  // heap copy of the value, owned by the dictionary
        int32_t size;         // byte count
    };

    PrinterDictionary();
    ~PrinterDictionary();
    PrinterDictionary(const PrinterDictionary&) = delete;
    PrinterDictionary& operator=(const PrinterDictionary&) = delete;

    int add(PD_KEY key, unsigned char* data, int length) override;
    int add(PD_KEY key, unsigned char value) override;
    int add(PD_KEY key, unsigned int value) override;
    int add(PD_KEY key, unsigned long value) override;
    int add(PD_KEY key, long value) override;
    int get(PD_KEY key, unsigned char* buffer, int length) override;
    int get(PD_KEY key, unsigned char* value) override;
    int get(PD_KEY key, unsigned int* value) override;
    int get(PD_KEY key, unsigned long* value) override;
    int get(PD_KEY key, long* value) override;
    int remove(PD_KEY key) override;
    void dictDump() override;

private:
    // The protocol's threads store what the printer reports while the
    // filter reads: every operation on the entries holds the lock (the
    // integer forms take it through the byte forms).
    std::mutex m_lock;
    std::map<PD_KEY, DictionaryEntry> m_entries;
};

// Library entry points, looked up by name by the class loader.
extern "C" {
void* create_PrinterDictionary();
int destroy_PrinterDictionary(void* object);
}

#endif
