// ImageFileTestUtil.h - small helpers of the image file tests: a scratch
// folder per test, raw file bytes, and a builder for little-endian headers.
#ifndef IMAGEFILE_TEST_UTIL_H
#define IMAGEFILE_TEST_UTIL_H

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ImageFile.h"

// A fresh folder that is the working directory while the test runs.
class ScratchDir {
public:
    ScratchDir()
    {
        // mkdtemp replaces the trailing six X's in place, so the pattern is copied into a
        // writable, NUL-terminated buffer first.
        std::string pattern = testing::TempDir() + "imagefileXXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // When mkdtemp fails, m_path falls back to the test framework's temporary folder itself
        // rather than a fresh subfolder.
        m_path = mkdtemp(name.data()) ? name.data() : testing::TempDir();
        // Given a null buffer and size 0, getcwd allocates a buffer of the needed size; it is
        // freed once copied, and "." stands in if the call fails.
        char* cwd = getcwd(nullptr, 0);
        m_previous = cwd ? cwd : ".";
        free(cwd);
        // ADD_FAILURE is non-fatal, so a failed chdir is reported but the test still runs, in the
        // previous working directory.
        if (chdir(m_path.c_str()) != 0) ADD_FAILURE() << "cannot enter " << m_path;
    }
    ~ScratchDir()
    {
        // Go back to the previous directory before removing, so the folder being deleted is no
        // longer the working directory.
        if (chdir(m_previous.c_str()) != 0) ADD_FAILURE() << "cannot leave " << m_path;
        std::string command = "rm -rf '" + m_path + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << m_path;
    }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
    std::string m_previous;
};

// A missing or unreadable file gives an empty vector, because the failed stream makes the iterator
// equal the end at once.
inline std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The braces build a default istreambuf_iterator, which is the end-of-stream iterator.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes the low 16 bits of v, low byte first: for example 600 (0x0258) becomes 0x58, 0x02. There
// is no bounds check, so at + 1 must be inside b.
inline void PutU16(std::vector<unsigned char>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

// The unsigned cast writes negative values in two's complement: -1 becomes FF FF FF FF, low byte
// first.
inline void PutS32(std::vector<unsigned char>& b, size_t at, int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(u >> (8 * i));
}

inline uint32_t GetU16(const std::vector<unsigned char>& b, size_t at)
{
    // Each byte is promoted to int before the shift, so 0x58, 0x02 reads back as 600.
    return b[at] | (b[at + 1] << 8);
}

// A header of the given version with the common fields filled; version 2
// (and 1) also get the plane widths and counts.
struct RawHeader {
    uint16_t version = 2, rip = 600, colorPlanes = 3, width = 16, height = 4, bits = 1,
             fileType = 11, monoWidth = 0, colorWidth = 2, page = 1, total = 1, photoWidth = 0,
             photoPlanes = 0, monoPlanes = 0;
    std::vector<unsigned char> Bytes() const
    {
        // A version-0 header is 64 bytes and holds only offsets 0 to 15. Every other version is
        // 1024 bytes. Versions 1 and up also get offsets 72 to 79, and only version 2 gets offsets
        // 80 to 85.
        std::vector<unsigned char> b(version == 0 ? 64 : 1024, 0);
        b[0] = 'Z';
        b[1] = 'W';
        PutU16(b, 2, version);
        PutU16(b, 4, rip);
        PutU16(b, 6, colorPlanes);
        PutU16(b, 8, width);
        PutU16(b, 10, height);
        PutU16(b, 12, bits);
        PutU16(b, 14, fileType);
        if (version >= 1) {
            PutU16(b, 72, monoWidth);
            PutU16(b, 74, colorWidth);
            PutU16(b, 76, page);
            PutU16(b, 78, total);
        }
        if (version == 2) {
            PutU16(b, 80, photoWidth);
            PutU16(b, 82, photoPlanes);
            PutU16(b, 84, monoPlanes);
        }
        return b;
    }
};

// A record is y, xs and xe as little-endian 16-bit values, followed by the plane bytes exactly as
// given; no length field is written.
inline void AppendRecord(std::vector<unsigned char>& b, uint16_t y, uint16_t xs, uint16_t xe,
                         const std::vector<unsigned char>& planes)
{
    size_t at = b.size();
    // The six header bytes must exist before PutU16 writes into them by index.
    b.resize(at + 6);
    PutU16(b, at, y);
    PutU16(b, at + 2, xs);
    PutU16(b, at + 4, xe);
    b.insert(b.end(), planes.begin(), planes.end());
}

// Records every listener call as text.
class RecordingListener : public ImageFileListener {
public:
    // Only the progress and start/complete notifications go here, in call order; errors are kept
    // apart in the two parallel vectors below.
    std::vector<std::string> calls;
    std::vector<uint32_t> errorCodes;
    std::vector<std::string> errorTexts;
    // Every OnRequest method returns this value and leaves its out-parameter untouched, so the
    // caller's value stays as it was.
    uint32_t answer = 0;

    void OnNotifyLoadStarted() override { calls.push_back("LoadStarted"); }
    void OnNotifyLoadCompleted(uint32_t r) override { calls.push_back("LoadCompleted " + std::to_string(r)); }
    void OnNotifyLoadProgressRange(uint32_t a, uint32_t b) override
    {
        calls.push_back("LoadRange " + std::to_string(a) + " " + std::to_string(b));
    }
    void OnNotifyLoadProgress(uint32_t n) override { calls.push_back("Load " + std::to_string(n)); }
    void OnNotifySaveStarted() override { calls.push_back("SaveStarted"); }
    void OnNotifySaveCompleted(uint32_t r) override { calls.push_back("SaveCompleted " + std::to_string(r)); }
    void OnNotifySaveProgressRange(uint32_t a, uint32_t b) override
    {
        calls.push_back("SaveRange " + std::to_string(a) + " " + std::to_string(b));
    }
    void OnNotifySaveProgress(uint32_t n) override { calls.push_back("Save " + std::to_string(n)); }
    void OnNotifyError(uint32_t code, const char* text) override
    {
        errorCodes.push_back(code);
        // A null text is stored as an empty string, because building a std::string from a null
        // pointer is undefined.
        errorTexts.push_back(text ? text : "");
    }
    uint32_t OnRequestRIPResolution(uint16_t&) override { return answer; }
    uint32_t OnRequestNumberColorPlanes(uint16_t&) override { return answer; }
    uint32_t OnRequestBitsPerPixel(uint16_t&) override { return answer; }
    uint32_t OnRequestFileType(uint16_t&) override { return answer; }
    uint32_t OnRequestPrintWidthPixels(uint16_t&) override { return answer; }
    uint32_t OnRequestImageHeaderInformation(void*, uint32_t*) override { return answer; }
    uint32_t OnRequestColorPlaneByteWidth(uint32_t&) override { return answer; }
};

#endif
