// Helpers shared by the fuzz harnesses: a reader that takes typed values and
// pieces off the input, and a scratch file for parsers that read files.
//
// Every harness defines LLVMFuzzerTestOneInput. It is linked either with
// libFuzzer (clang, -fsanitize=fuzzer) or with ReplayMain.cpp, which runs the
// saved inputs once each (the regression tests of every build).
#ifndef VEXA_FUZZ_FUZZINPUT_H
#define VEXA_FUZZ_FUZZINPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzz {

// Takes values off the front of the input; past its end every value is 0
// and every piece empty, so a harness never needs to check the length.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Remaining() const { return m_size - m_pos; }
    bool Empty() const { return m_pos >= m_size; }

    uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) | (static_cast<uint32_t>(U16()) << 16); }

    // Up to n bytes.
    std::vector<uint8_t> Bytes(size_t n) {
        if (n > Remaining())
            n = Remaining();
        std::vector<uint8_t> out(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return out;
    }
    // A piece whose length (below limit) is given by the next 16-bit value.
    std::vector<uint8_t> Piece(size_t limit) { return Bytes(limit ? U16() % limit : 0); }
    // Up to the next byte `separator` (taken off, not returned), or the rest.
    std::string Until(uint8_t separator) {
        std::string out;
        while (m_pos < m_size && m_data[m_pos] != separator)
            out += static_cast<char>(m_data[m_pos++]);
        if (m_pos < m_size)
            ++m_pos;
        return out;
    }
    std::vector<uint8_t> Rest() { return Bytes(Remaining()); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A file in a private folder of this process, rewritten for every input.
class ScratchFile {
public:
    explicit ScratchFile(const char* name) {
        static std::string folder = MakeFolder();
        m_path = folder + "/" + name;
    }
    const char* Path() const { return m_path.c_str(); }
    void Write(const void* data, size_t size) const {
        FILE* file = std::fopen(m_path.c_str(), "wb");
        if (!file)
            std::abort();   // the harness itself cannot work
        if (size)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    void Write(const std::vector<uint8_t>& bytes) const { Write(bytes.data(), bytes.size()); }
    void Write(const std::string& text) const { Write(text.data(), text.size()); }

private:
    static std::string MakeFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vexa-fuzz-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            std::abort();
        std::string folder(buffer.data());
        // Removed at exit with whatever the harness left in it.
        static std::string toRemove;
        toRemove = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(toRemove, ignored);
        });
        return folder;
    }
    std::string m_path;
};

}  // namespace fuzz

#endif
