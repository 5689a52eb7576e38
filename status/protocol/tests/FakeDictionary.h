// A printer dictionary for tests: values as byte strings under integer keys,
// integers as four bytes, most significant first.
#ifndef VEXA_TEST_FAKEDICTIONARY_H
#define VEXA_TEST_FAKEDICTIONARY_H

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "IPrinterDictionary.h"

class FakeDictionary final : public IPrinterDictionary {
public:
    // Rejects a negative length, or null data with a positive length, by returning 1; null data
    // with length 0 stores an empty value. Any earlier value under the key is replaced.
    int add(PD_KEY key, unsigned char* data, int length) override {
        if (length < 0 || (data == nullptr && length > 0))
            return 1;
        std::lock_guard<std::mutex> lock(m_lock);
        m_values[key].assign(data, data + length);
        return 0;
    }
    int add(PD_KEY key, unsigned char value) override { return add(key, &value, 1); }
    int add(PD_KEY key, unsigned int value) override {
        // The value goes most significant byte first, so 0x01020304 is stored as 01 02 03 04.
        unsigned char bytes[4] = {static_cast<unsigned char>(value >> 24),
                                  static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value)};
        return add(key, bytes, 4);
    }
    // Only the low 32 bits of a wider value are kept before encoding.
    int add(PD_KEY key, unsigned long value) override { return add(key, static_cast<unsigned int>(value)); }
    // A negative long keeps its two's-complement low bits, so -1 is stored as FF FF FF FF.
    int add(PD_KEY key, long value) override { return add(key, static_cast<unsigned int>(value)); }
    int get(PD_KEY key, unsigned char* buffer, int length) override {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_values.find(key);
        if (found == m_values.end())
            return PD_NO_KEY;
        // Copies at most length bytes. A shorter stored value leaves the rest of the buffer
        // untouched and still returns 0.
        size_t n = std::min(found->second.size(), static_cast<size_t>(length));
        std::copy(found->second.begin(), found->second.begin() + n, buffer);
        return 0;
    }
    int get(PD_KEY key, unsigned char* value) override { return get(key, value, 1); }
    int get(PD_KEY key, unsigned int* value) override {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_values.find(key);
        if (found == m_values.end())
            return PD_NO_KEY;
        // A value stored by the single-byte add cannot be read back as an integer. A value longer
        // than four bytes is read from its first four.
        if (found->second.size() < 4)
            return PD_NO_DATA;
        const std::vector<unsigned char>& b = found->second;
        *value = (unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) | (unsigned(b[2]) << 8) | b[3];
        return 0;
    }
    int get(PD_KEY key, unsigned long* value) override {
        unsigned v = 0;
        // The output is written even when the read fails, so a missing key gives 0.
        int r = get(key, &v);
        *value = v;
        return r;
    }
    int get(PD_KEY key, long* value) override {
        unsigned v = 0;
        int r = get(key, &v);
        *value = static_cast<int>(v);
        return r;
    }
    int remove(PD_KEY key) override {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_values.erase(key) ? 0 : PD_NO_KEY;
    }
    void dictDump() override {
        std::lock_guard<std::mutex> lock(m_lock);
        // Empties the dictionary instead of printing it.
        m_values.clear();
    }

    // Test helpers.
    bool Has(int key) {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_values.count(key) != 0;
    }
    unsigned Int(int key) {
        // The starting value survives when the key is missing or holds fewer than four bytes, so
        // the test can see the failed read.
        unsigned v = 0xDEADBEEF;
        get(key, &v);
        return v;
    }
    std::vector<unsigned char> Bytes(int key) {
        std::lock_guard<std::mutex> lock(m_lock);
        auto found = m_values.find(key);
        // A missing key and an empty stored value both give an empty vector.
        return found == m_values.end() ? std::vector<unsigned char>() : found->second;
    }

private:
    std::mutex m_lock;
    std::map<int, std::vector<unsigned char>> m_values;
};

#endif
