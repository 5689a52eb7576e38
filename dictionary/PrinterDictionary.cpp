// The printer dictionary: an ordered map from key to an owned byte block.
#include "PrinterDictionary.h"

#include "Utility.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {
const unsigned kIntBytes = 4;
}

PrinterDictionary::PrinterDictionary() = default;

PrinterDictionary::~PrinterDictionary()
{
    dictDump();
}

int PrinterDictionary::add(PD_KEY key, unsigned char* data, int length)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A negative length, or no data for a positive length, cannot be copied.
    if (length < 0 || (data == nullptr && length > 0))
        return 1;

    // Always allocate at least one byte, so that a stored empty value still
    // has a data pointer and reads as "done" with 0 bytes.
    unsigned char* block = new (std::nothrow) unsigned char[length > 0 ? length : 1];
    if (block == nullptr)
        return 1;
    if (length > 0)
        std::memcpy(block, data, static_cast<size_t>(length));

    auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        delete[] it->second.data;
        m_entries.erase(it);
    }
    m_entries.emplace(key, DictionaryEntry{block, static_cast<int32_t>(length)});
    return 0;
}

int PrinterDictionary::add(PD_KEY key, unsigned char value)
{
    return add(key, &value, 1);
}

int PrinterDictionary::add(PD_KEY key, unsigned int value)
{
    unsigned char bytes[kIntBytes];
    Utility::IntToChar(&value, bytes, &kIntBytes);
    return add(key, bytes, static_cast<int>(kIntBytes));
}

int PrinterDictionary::add(PD_KEY key, unsigned long value)
{
    return add(key, static_cast<unsigned int>(value));
}

int PrinterDictionary::add(PD_KEY key, long value)
{
    return add(key, static_cast<unsigned int>(value));
}

int PrinterDictionary::get(PD_KEY key, unsigned char* buffer, int length)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return 1;
    if (it->second.data == nullptr)
        return 2;
    int count = std::min(length, static_cast<int>(it->second.size));
    if (count > 0 && buffer != nullptr)
        std::memcpy(buffer, it->second.data, static_cast<size_t>(count));
    return 0;
}

int PrinterDictionary::get(PD_KEY key, unsigned char* value)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // One byte: the first byte of the stored value (0 for an empty value).
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return 1;
    if (it->second.data == nullptr)
        return 2;
    if (value != nullptr)
        *value = it->second.size > 0 ? it->second.data[0] : 0;
    return 0;
}

int PrinterDictionary::get(PD_KEY key, unsigned int* value)
{
    // Zeroed, so that a value shorter than four bytes reads as its bytes
    // followed by zeros rather than as garbage.
    unsigned char bytes[kIntBytes] = {0, 0, 0, 0};
    int result = get(key, bytes, static_cast<int>(kIntBytes));
    if (result == 0 && value != nullptr) {
        unsigned converted = 0;
        Utility::CharToInt(&converted, bytes, &kIntBytes);
        *value = converted;
    }
    return result;
}

int PrinterDictionary::get(PD_KEY key, unsigned long* value)
{
    unsigned int local = 0;
    int result = get(key, &local);
    if (value != nullptr)
        *value = local;
    return result;
}

int PrinterDictionary::get(PD_KEY key, long* value)
{
    // The value is stored as 32 bits; sign-extend so that the signed
    // margins (and -1) read back as they were written on a 64-bit system.
    unsigned int local = 0;
    int result = get(key, &local);
    if (value != nullptr)
        *value = static_cast<long>(static_cast<int32_t>(local));
    return result;
}

int PrinterDictionary::remove(PD_KEY key)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return 1;
    if (it->second.data == nullptr)
        return 2;
    delete[] it->second.data;
    m_entries.erase(it);
    return 0;
}

void PrinterDictionary::dictDump()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto& entry : m_entries)
        delete[] entry.second.data;
    m_entries.clear();
}

extern "C" void* create_PrinterDictionary()
{
    return new (std::nothrow) PrinterDictionary();
}

extern "C" int destroy_PrinterDictionary(void* object)
{
    delete static_cast<PrinterDictionary*>(object);
    return 0;
}
