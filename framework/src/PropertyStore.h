// The storage behind PROPERTIES.
#ifndef XAVO_PROPERTYSTORE_H
#define XAVO_PROPERTYSTORE_H

#include <cstdint>
#include <string>
#include <unordered_map>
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

// Sections and keys keep their order of addition (files and streams are
// written in it) and are found through an index by name: a set read from a
// file or stream can hold very many keys, and a search along the list for
// each of them would make reading it take quadratic time.
struct PropertySection {
    std::string name;
    std::vector<PropertyEntry> entries;
    std::unordered_map<std::string, size_t> index; // key -> position in entries
};

struct PropertyStore {
    std::vector<PropertySection> sections;
    std::unordered_map<std::string, size_t> sectionIndex; // name -> position in sections

    PropertySection* FindSection(const char* name);
    const PropertySection* FindSection(const char* name) const;
    // Appends an empty section (the index keeps the first of equal names);
    // may throw std::bad_alloc, leaving the store as it was.
    PropertySection* AddSection(const std::string& name);
    const PropertyValue* Find(const char* key, const char* section) const;
    // Adds or replaces; may throw std::bad_alloc (the key is then not added).
    void Set(const char* key, const PropertyValue& value, const char* section);
};

} // namespace XAVO

#endif
