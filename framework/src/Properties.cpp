// PROPERTIES: typed values by section and key, converted on read.
#include "XAVOProperties.h"
#include "XAVOSerial.h"

#include "Ini.h"
#include "PropertyStore.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace XAVO {

namespace {

// A null section means "Standard" in every getter and setter.
const char* SectionOrDefault(const char* section) { return section ? section : "Standard"; }

// Parses decimal (or 0x hexadecimal) text with an optional sign and blanks
// around it. A negative number yields its two's complement bits.
bool ParseNumber(const std::string& text, uint64_t* bits)
{
    // " 0x1F " gives 31 and "-1" gives all 64 bits set. There is no octal: "010" is ten.
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    int base = 10;
    // "0x" alone fails because no digit follows. "-0x10" gives the bits of -16.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    bool digits = false;
    uint64_t value = 0;
    for (;; ++p) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            d = *p - 'A' + 10;
        else
            break;
        // Tested before multiplying so the value cannot wrap: "18446744073709551616" fails, one
        // above the largest 64-bit value.
        if (value > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
            return false; // does not fit in 64 bits
        value = value * base + d;
        digits = true;
    }
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
        ++p;
    // The length check catches an embedded NUL: for a three-character text "5", NUL, "x", the scan
    // stops after the 5 with only one character consumed.
    if (!digits || *p != '\0' || static_cast<size_t>(p - text.c_str()) != text.size())
        return false;
    // Magnitudes up to 2^63 are allowed, so "-9223372036854775808" fits and "-9223372036854775809"
    // fails.
    if (negative && value > static_cast<uint64_t>(INT64_MAX) + 1)
        return false;
    *bits = negative ? (~value + 1) : value;
    return true;
}

std::string NumberText(const PropertyValue& value)
{
    char buffer[32];
    // Signed values print through int64_t, so the bits of -1 show as "-1" and not
    // 18446744073709551615.
    if (value.kind == kSigned)
        std::snprintf(buffer, sizeof buffer, "%" PRId64, static_cast<int64_t>(value.bits));
    else
        std::snprintf(buffer, sizeof buffer, "%" PRIu64, value.bits);
    return buffer;
}

std::string TextOf(const PropertyValue& value)
{
    return value.kind == kText ? value.text : NumberText(value);
}

bool NumberOf(const PropertyValue& value, uint64_t* bits)
{
    // Text is converted on each read; values from the typed setters return their bits directly.
    if (value.kind == kText)
        return ParseNumber(value.text, bits);
    *bits = value.bits;
    return true;
}

PropertyValue MakeSigned(long long v)
{
    PropertyValue value;
    value.kind = kSigned;
    value.bits = static_cast<uint64_t>(v);
    return value;
}

PropertyValue MakeUnsigned(unsigned long long v)
{
    PropertyValue value;
    value.kind = kUnsigned;
    value.bits = static_cast<uint64_t>(v);
    return value;
}

bool IsWritableSection(const std::string& name)
{
    // Surrounding spaces would be trimmed when the header is read back, and a line break would
    // split the header.
    if (name.empty() || name.front() == ' ' || name.back() == ' ')
        return false;
    for (char c : name)
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// PropertyStore

PropertySection* PropertyStore::FindSection(const char* name)
{
    // sectionIndex holds positions rather than pointers, so it stays correct when sections grows
    // and moves its elements.
    auto it = sectionIndex.find(name);
    return it == sectionIndex.end() ? nullptr : &sections[it->second];
}

const PropertySection* PropertyStore::FindSection(const char* name) const
{
    auto it = sectionIndex.find(name);
    return it == sectionIndex.end() ? nullptr : &sections[it->second];
}

PropertySection* PropertyStore::AddSection(const std::string& name)
{
    // Duplicates are not checked here; callers look the name up with FindSection first. If the
    // index insert throws, the pushed section is removed so the vector and index stay in step.
    sections.push_back(PropertySection{name, {}, {}});
    try {
        sectionIndex.emplace(name, sections.size() - 1);
    } catch (...) {
        sections.pop_back();
        throw;
    }
    return &sections.back();
}

const PropertyValue* PropertyStore::Find(const char* key, const char* section) const
{
    const PropertySection* s = FindSection(section);
    if (!s)
        return nullptr;
    auto it = s->index.find(key);
    return it == s->index.end() ? nullptr : &s->entries[it->second].value;
}

// An existing key keeps its place and gets the new value, so SaveConfig writes keys in
// first-insertion order. Allocation failures propagate to the callers, which catch them.
void PropertyStore::Set(const char* key, const PropertyValue& value, const char* section)
{
    PropertySection* s = FindSection(section);
    if (!s)
        s = AddSection(section);
    auto it = s->index.find(key);
    if (it != s->index.end()) {
        // Replacing the whole value also changes its kind, e.g. a number set over text.
        s->entries[it->second].value = value;
        return;
    }
    s->entries.push_back(PropertyEntry{key, value});
    try {
        s->index.emplace(key, s->entries.size() - 1);
    } catch (...) {
        s->entries.pop_back();
        throw;
    }
}

// ---------------------------------------------------------------------------
// PROPERTIES

PROPERTIES::PROPERTIES() : m_pStore(nullptr) {}

PROPERTIES::PROPERTIES(const PROPERTIES& other) : m_pStore(nullptr)
{
    // Starts empty, then Copy makes a deep copy of the other store.
    Copy(&other);
}

PROPERTIES& PROPERTIES::operator=(const PROPERTIES& other)
{
    // Copy handles self-assignment. If it fails, this object keeps its old contents and the
    // operator does not report the failure.
    Copy(&other);
    return *this;
}

PROPERTIES::~PROPERTIES()
{
    delete m_pStore;
}

namespace {

// The store is created on the first successful set. Returns 0 for a null key or a failed
// allocation, and nothing is stored then.
int SetValue(PropertyStore** store, const char* key, const PropertyValue& value, const char* section)
{
    if (!key)
        return 0;
    try {
        if (!*store)
            *store = new PropertyStore;
        (*store)->Set(key, value, SectionOrDefault(section));
        return 1;
    } catch (...) {
        return 0;
    }
}

template <typename T>
int GetNumber(const PropertyStore* store, const char* key, T* out, T defaultValue, const char* section)
{
    if (!out)
        return 0;
    const PropertyValue* value = (store && key) ? store->Find(key, SectionOrDefault(section)) : nullptr;
    uint64_t bits;
    // Text that ParseNumber rejects, like a missing key, yields the default and 0.
    if (!value || !NumberOf(*value, &bits)) {
        *out = defaultValue;
        return 0;
    }
    *out = static_cast<T>(bits); // keeps the low bits
    return 1;
}

void CopyText(char* buffer, unsigned long size, const char* text, size_t length)
{
    if (!buffer || size == 0)
        return;
    // Copies at most size - 1 bytes and always terminates: "abcdef" into size 4 gives "abc". Size
    // 0 writes nothing.
    size_t n = length < size - 1 ? length : size - 1;
    if (n)
        std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

} // namespace

int PROPERTIES::SetProperty(const char* key, const char* value, const char* section)
{
    PropertyValue v;
    try {
        // A null value is stored as empty text; the assignment can throw, so it is caught here.
        v.text = value ? value : "";
    } catch (...) {
        return 0;
    }
    return SetValue(&m_pStore, key, v, section);
}

int PROPERTIES::SetProperty(const char* key, int value, const char* section)
{
    // Signed types go through MakeSigned and unsigned ones through MakeUnsigned, so the printed
    // form keeps the sign of the original type.
    return SetValue(&m_pStore, key, MakeSigned(value), section);
}

int PROPERTIES::SetProperty(const char* key, unsigned int value, const char* section)
{
    return SetValue(&m_pStore, key, MakeUnsigned(value), section);
}

int PROPERTIES::SetProperty(const char* key, long value, const char* section)
{
    return SetValue(&m_pStore, key, MakeSigned(value), section);
}

int PROPERTIES::SetProperty(const char* key, unsigned long value, const char* section)
{
    return SetValue(&m_pStore, key, MakeUnsigned(value), section);
}

int PROPERTIES::SetProperty(const char* key, long long value, const char* section)
{
    return SetValue(&m_pStore, key, MakeSigned(value), section);
}

int PROPERTIES::SetProperty(const char* key, unsigned long long value, const char* section)
{
    return SetValue(&m_pStore, key, MakeUnsigned(value), section);
}

int PROPERTIES::SetProperty(const char* key, unsigned short value, const char* section)
{
    return SetValue(&m_pStore, key, MakeUnsigned(value), section);
}

int PROPERTIES::GetProperty(const char* key, char* buffer, unsigned long bufferSize,
                            const char* defaultValue, const char* section) const
{
    // Returns 1 whenever the key exists, even if the text was cut to fit. It returns 0 after
    // copying the default. Numbers are printed in decimal. GetPropertyLength plus one gives the
    // buffer size needed for the whole text.
    const PropertyValue* value = (m_pStore && key) ? m_pStore->Find(key, SectionOrDefault(section)) : nullptr;
    if (!value) {
        CopyText(buffer, bufferSize, defaultValue ? defaultValue : "",
                 defaultValue ? std::strlen(defaultValue) : 0);
        return 0;
    }
    if (value->kind == kText) {
        CopyText(buffer, bufferSize, value->text.data(), value->text.size());
    } else {
        char digits[32];
        int n;
        if (value->kind == kSigned)
            n = std::snprintf(digits, sizeof digits, "%" PRId64, static_cast<int64_t>(value->bits));
        else
            n = std::snprintf(digits, sizeof digits, "%" PRIu64, value->bits);
        CopyText(buffer, bufferSize, digits, n > 0 ? static_cast<size_t>(n) : 0);
    }
    return 1;
}

int PROPERTIES::GetProperty(const char* key, int* value, int defaultValue, const char* section) const
{
    return GetNumber(m_pStore, key, value, defaultValue, section);
}

int PROPERTIES::GetProperty(const char* key, unsigned int* value, unsigned int defaultValue,
                            const char* section) const
{
    return GetNumber(m_pStore, key, value, defaultValue, section);
}

int PROPERTIES::GetProperty(const char* key, long* value, long defaultValue, const char* section) const
{
    return GetNumber(m_pStore, key, value, defaultValue, section);
}

int PROPERTIES::GetProperty(const char* key, unsigned long* value, unsigned long defaultValue,
                            const char* section) const
{
    return GetNumber(m_pStore, key, value, defaultValue, section);
}

int PROPERTIES::GetProperty(const char* key, long long* value, long long defaultValue,
                            const char* section) const
{
    return GetNumber(m_pStore, key, value, defaultValue, section);
}

int PROPERTIES::GetProperty(const char* key, unsigned long long* value, unsigned long long defaultValue,
                            const char* section) const
{
    return GetNumber(m_pStore, key, value, defaultValue, section);
}

int PROPERTIES::GetProperty(const char* key, short* value, short defaultValue, const char* section) const
{
    // Text "70000" read as short keeps the low 16 bits and gives 4464.
    return GetNumber(m_pStore, key, value, defaultValue, section);
}

int PROPERTIES::GetProperty(const char* key, unsigned short* value, unsigned short defaultValue,
                            const char* section) const
{
    return GetNumber(m_pStore, key, value, defaultValue, section);
}

int PROPERTIES::GetProperty(const char* key, unsigned char* value, unsigned char defaultValue,
                            const char* section) const
{
    return GetNumber(m_pStore, key, value, defaultValue, section);
}

unsigned long PROPERTIES::GetPropertyLength(const char* key, const char* section) const
{
    // The length excludes the terminator and matches the text GetProperty would produce. Both a
    // missing key and an empty value give 0.
    const PropertyValue* value = (m_pStore && key) ? m_pStore->Find(key, SectionOrDefault(section)) : nullptr;
    if (!value)
        return 0;
    if (value->kind == kText)
        return value->text.size();
    char digits[32];
    int n = (value->kind == kSigned)
                ? std::snprintf(digits, sizeof digits, "%" PRId64, static_cast<int64_t>(value->bits))
                : std::snprintf(digits, sizeof digits, "%" PRIu64, value->bits);
    return n > 0 ? static_cast<unsigned long>(n) : 0;
}

int PROPERTIES::ReadConfig(const char* file, const char* section)
{
    // Only the named section's keys are merged into the store, as text, replacing existing keys;
    // other sections of the file are ignored.
    if (!section) {
        std::fprintf(stderr, "ReadConfig: no section given for \"%s\"\n", file ? file : "");
        return 0;
    }
    try {
        std::vector<IniEntry> entries;
        int malformed = ReadIniFile(file, "ReadConfig", &entries);
        // An unreadable or oversized file returns 0 before the store changes.
        if (malformed < 0)
            return 0;
        bool found = false;
        for (const IniEntry& e : entries) {
            if (e.section != section)
                continue;
            found = true;
            if (e.isSection)
                continue;
            PropertyValue v;
            v.text = e.value;
            if (!m_pStore)
                m_pStore = new PropertyStore;
            m_pStore->Set(e.key.c_str(), v, section);
        }
        // A header with no keys still counts as found.
        if (!found)
            return 0; // an absent section is no fault of the file: no message

        // Keys from a file with malformed lines are still stored, but 0 is returned.
        return malformed == 0 ? 1 : 0;
    } catch (...) {
        std::fprintf(stderr, "ReadConfig: out of memory reading \"%s\"\n", file ? file : "");
        return 0;
    }
}

// Sections and keys are written in insertion order. Numbers are written as decimal text, so they
// read back as text and are parsed by the getters. A skipped section or key makes the result 0,
// but everything else is still written.
int PROPERTIES::SaveConfig(const char* file) const
{
    if (!file || !*file) {
        std::fprintf(stderr, "SaveConfig: no file name given\n");
        return 0;
    }
    FILE* out = std::fopen(file, "wb");
    if (!out) {
        std::fprintf(stderr, "SaveConfig: cannot create \"%s\": %s\n", file, std::strerror(errno));
        return 0;
    }
    int result = 1;
    try {
        bool first = true;
        if (m_pStore) {
            for (const PropertySection& s : m_pStore->sections) {
                if (!IsWritableSection(s.name)) {
                    std::fprintf(stderr, "SaveConfig: section name cannot be written, skipped\n");
                    result = 0;
                    continue;
                }
                // A blank line separates sections, but none comes before the first.
                std::fprintf(out, "%s[%s]\n", first ? "" : "\n", s.name.c_str());
                first = false;
                for (const PropertyEntry& e : s.entries) {
                    if (!IsWritableIniKey(e.key)) {
                        std::fprintf(stderr, "SaveConfig: key \"%s\" in [%s] cannot be written, skipped\n",
                                     e.key.c_str(), s.name.c_str());
                        result = 0;
                        continue;
                    }
                    std::string text = QuoteIniValue(TextOf(e.value));
                    std::fprintf(out, "%s=%s\n", e.key.c_str(), text.c_str());
                }
            }
        }
    } catch (...) {
        result = 0;
    }
    // A failed fprintf shows up through ferror, and a failed final flush through fclose.
    if (std::ferror(out))
        result = 0;
    if (std::fclose(out) != 0)
        result = 0;
    if (!result)
        std::fprintf(stderr, "SaveConfig: \"%s\" not written completely\n", file);
    return result;
}

int PROPERTIES::Copy(const PROPERTIES* from)
{
    if (!from)
        return 0;
    if (from == this)
        return 1;
    try {
        // The new store is built before the old one is deleted, so a failed allocation leaves this
        // object as it was. Copying an empty PROPERTIES clears this one.
        PropertyStore* copy = from->m_pStore ? new PropertyStore(*from->m_pStore) : nullptr;
        delete m_pStore;
        m_pStore = copy;
        return 1;
    } catch (...) {
        return 0;
    }
}

// Stream form: "Sections" count; per section its name and "Keys" count; per
// key its name, its kind and its value (text, signed or unsigned 64-bit).
int PROPERTIES::Serialize(SWrite* writer) const
{
    if (!writer)
        return 0;
    uint32_t count = m_pStore ? static_cast<uint32_t>(m_pStore->sections.size()) : 0;
    if (!writer->WriteU32("Sections", count))
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const PropertySection& s = m_pStore->sections[i];
        if (!writer->WriteBlock("Section", s.name.data(), static_cast<uint32_t>(s.name.size())) ||
            !writer->WriteU32("Keys", static_cast<uint32_t>(s.entries.size())))
            return 0;
        for (const PropertyEntry& e : s.entries) {
            if (!writer->WriteBlock("Key", e.key.data(), static_cast<uint32_t>(e.key.size())) ||
                !writer->WriteU8("Kind", e.value.kind))
                return 0;
            int ok;
            // The key itself serves as the field name of its value.
            if (e.value.kind == kText)
                ok = writer->WriteBlock(e.key.c_str(), e.value.text.data(),
                                        static_cast<uint32_t>(e.value.text.size()));
            else if (e.value.kind == kSigned)
                ok = writer->WriteS64(e.key.c_str(), static_cast<int64_t>(e.value.bits));
            else
                ok = writer->WriteU64(e.key.c_str(), e.value.bits);
            if (!ok)
                return 0;
        }
    }
    return 1;
}

namespace {

bool ReadText(SRead* reader, std::string* text)
{
    uint32_t length;
    // The peeked length sizes the string before the block is read into it. A zero length passes a
    // null destination.
    if (!reader->PeekBlockLength(&length))
        return false;
    text->assign(length, '\0');
    return reader->ReadBlock(length ? &(*text)[0] : nullptr, length) != 0;
}

} // namespace

int PROPERTIES::Deserialize(SRead* reader)
{
    if (!reader)
        return 0;
    try {
        // Everything is read into a new store, which replaces the current one only after the whole
        // stream succeeds; any failure leaves the old properties in place.
        std::unique_ptr<PropertyStore> store(new PropertyStore);
        bool ok = true;
        uint32_t sections = 0;
        ok = reader->ReadU32(&sections) != 0;
        for (uint32_t i = 0; ok && i < sections; ++i) {
            std::string name;
            uint32_t keys = 0;
            ok = ReadText(reader, &name) && reader->ReadU32(&keys);
            // Repeated section names in the stream merge into one. Adding the section here keeps
            // one that has no keys.
            if (ok && !store->FindSection(name.c_str()))
                store->AddSection(name);
            for (uint32_t k = 0; ok && k < keys; ++k) {
                std::string key;
                uint8_t kind = 0;
                ok = ReadText(reader, &key) && reader->ReadU8(&kind);
                if (!ok)
                    break;
                PropertyValue v;
                // The kind is cast before it is checked. A value other than text, signed or
                // unsigned fails the whole read just below.
                v.kind = static_cast<PropertyKind>(kind);
                if (kind == kText) {
                    ok = ReadText(reader, &v.text);
                } else if (kind == kSigned) {
                    int64_t s;
                    ok = reader->ReadS64(&s) != 0;
                    v.bits = static_cast<uint64_t>(s);
                } else if (kind == kUnsigned) {
                    ok = reader->ReadU64(&v.bits) != 0;
                } else {
                    ok = false;
                }
                if (ok)
                    store->Set(key.c_str(), v, name.c_str());
            }
        }
        if (!ok)
            return 0;
        delete m_pStore;
        m_pStore = store.release();
        return 1;
    } catch (...) {
        return 0;
    }
}

} // namespace XAVO
