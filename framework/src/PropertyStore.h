// The storage behind PROPERTIES.
#ifndef XAVO_PROPERTYSTORE_H
#define XAVO_PROPERTYSTORE_H

#include <cstdint>
#include <string>
#include <vector>

namespace XAVO {

enum PropertyKind : uint8_t { kText = 0, kSigned = 1, kUnsigned = 2 };

struct PropertyValue {
    PropertyKind kind = kText;
    std::string text;   // kText
    uint64_t bits = 0;  // kSigned (two's complement) and kUnsigned
};

struct PropertyEntry {
    std::string key;
    PropertyValue value;
};

struct PropertySection {
    std::string name;
    std::vector<PropertyEntry> entries;
};

struct PropertyStore {
    std::vector<PropertySection> sections;

    PropertySection* FindSection(const char* name);
    const PropertySection* FindSection(const char* name) const;
    const PropertyValue* Find(const char* key, const char* section) const;
    // Adds or replaces; may throw std::bad_alloc.
    void Set(const char* key, const PropertyValue& value, const char* section);
};

} // namespace XAVO

#endif
