// Helpers of the filter tests: small CUPS rasters written with libcups,
// PPD variants, and the filter run as a process the way CUPS runs it.
#ifndef VEXA_FILTERTESTSUPPORT_H
#define VEXA_FILTERTESTSUPPORT_H

#include <cups/raster.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>

namespace filtertest {

// A header of a small 8-bit RGB page: Letter at 600 dpi, width x height
// pixels, imaging box of the test PPD's Letter size.
inline cups_page_header2_t makeHeader(unsigned width = 8, unsigned height = 4)
{
    cups_page_header2_t h;
    std::memset(&h, 0, sizeof h);
    h.HWResolution[0] = h.HWResolution[1] = 600;
    h.PageSize[0] = 612;
    h.PageSize[1] = 792;
    h.cupsPageSize[0] = 612.0f;
    h.cupsPageSize[1] = 792.0f;
    h.ImagingBoundingBox[0] = 18;
    h.ImagingBoundingBox[1] = 36;
    h.ImagingBoundingBox[2] = 594;
    h.ImagingBoundingBox[3] = 783;
    h.cupsImagingBBox[0] = 18.0f;
    h.cupsImagingBBox[1] = 36.0f;
    h.cupsImagingBBox[2] = 594.0f;
    h.cupsImagingBBox[3] = 783.0f;
    h.NumCopies = 1;
    h.cupsWidth = width;
    h.cupsHeight = height;
    h.cupsBitsPerColor = 8;
    h.cupsBitsPerPixel = 24;
    h.cupsBytesPerLine = 3 * width;
    h.cupsColorOrder = CUPS_ORDER_CHUNKED;
    h.cupsColorSpace = CUPS_CSPACE_RGB;
    h.cupsNumColors = 3;
    return h;
}

// Stores any 32-bit value in a header field, as a hostile raster may: an
// enumerated field (colour space, duplex) is written through its bytes.
template <typename Field>
inline void setRawField(Field& field, uint32_t value)
{
    static_assert(sizeof(Field) == sizeof value, "page header fields are 32 bits wide");
    std::memcpy(&field, &value, sizeof value);
}

// The pixel the writer puts at (x, y) of page p: R = line, G = column, B = page.
inline void pixelAt(unsigned x, unsigned y, unsigned page, unsigned char* out)
{
    out[0] = static_cast<unsigned char>(y);
    out[1] = static_cast<unsigned char>(x);
    out[2] = static_cast<unsigned char>(page);
}

struct Page {
    cups_page_header2_t header;
    long lines = -1;  // lines written; -1 = the header's height
};

// Writes the pages (compressed, as a rasterizer does). Lines carry
// cupsBytesPerLine bytes; pixels follow pixelAt.
inline bool writeRaster(const std::string& path, const std::vector<Page>& pages,
                        cups_mode_t mode = CUPS_RASTER_WRITE_COMPRESSED)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    cups_raster_t* r = cupsRasterOpen(fd, mode);
    bool ok = r != nullptr;
    unsigned pageNumber = 0;
    for (const Page& p : pages) {
        ++pageNumber;
        cups_page_header2_t h = p.header;
        ok = ok && cupsRasterWriteHeader2(r, &h);
        unsigned long lines = p.lines < 0 ? h.cupsHeight : static_cast<unsigned long>(p.lines);
        std::vector<unsigned char> line(h.cupsBytesPerLine ? h.cupsBytesPerLine : 1, 0xEE);
        for (unsigned long y = 0; ok && y < lines; ++y) {
            for (unsigned x = 0; 3 * x + 2 < h.cupsBytesPerLine; ++x)
                pixelAt(x, static_cast<unsigned>(y), pageNumber, &line[3 * x]);
            ok = cupsRasterWritePixels(r, line.data(), h.cupsBytesPerLine) == h.cupsBytesPerLine;
        }
    }
    if (r)
        cupsRasterClose(r);
    close(fd);
    return ok;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The test PPD with some lines replaced ("*DefaultSharpening: Automatic" by
// "*DefaultSharpening: 15", ...).
inline std::string ppdVariant(const std::string& path,
                              const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::string text = readFile(FILTER_TEST_PPD);
    for (const auto& c : changes) {
        size_t at = text.find(c.first);
        EXPECT_NE(std::string::npos, at) << c.first;
        if (at != std::string::npos)
            text.replace(at, c.first.size(), c.second);
    }
    writeFile(path, text);
    return path;
}

// A fresh folder for one test.
inline std::string makeTempDir()
{
    std::string base = ::testing::TempDir();
    if (base.empty() || base.back() != '/')
        base += '/';
    std::string pattern = base + "vexa-filter-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    EXPECT_NE(nullptr, made);
    return made ? made : "/nonexistent";
}

inline std::vector<std::string> listDir(const std::string& dir);

// Removes a folder and everything in it.
inline void removeTree(const std::string& dir)
{
    for (const std::string& name : listDir(dir)) {
        const std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            removeTree(path);
        else
            unlink(path.c_str());
    }
    rmdir(dir.c_str());
}

// A fresh folder that is removed with the object.
struct ScratchDir {
    ScratchDir() : path(makeTempDir()) {}
    ~ScratchDir() { removeTree(path); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string path;
};

inline std::vector<std::string> listDir(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

struct RunResult {
    int status = -1;      // exit status, or -1 when the filter did not exit
    int signal = 0;       // the signal that ended it
    std::string out;      // standard output (printer bytes)
    std::string err;      // standard error
    std::vector<std::string> log;  // the stand-ins' call log

    // Log lines starting with prefix.
    std::vector<std::string> calls(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& l : log)
            if (l.compare(0, prefix.size(), prefix) == 0)
                found.push_back(l);
        return found;
    }
    bool has(const std::string& line) const
    {
        for (const auto& l : log)
            if (l == line)
                return true;
        return false;
    }
    size_t indexOf(const std::string& line) const
    {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == line)
                return i;
        return static_cast<size_t>(-1);
    }
    std::vector<std::string> errLines(const std::string& prefix) const
    {
        std::vector<std::string> found;
        std::istringstream s(err);
        std::string l;
        while (std::getline(s, l))
            if (l.compare(0, prefix.size(), prefix) == 0)
                found.push_back(l);
        return found;
    }
};

struct FilterRun {
    std::vector<std::string> args = {"rastertovexa", "42", "user", "title", "1", ""};
    std::map<std::string, std::string> env;
    std::string stdinFile = "/dev/null";
};

// Starts the test filter in dir: the PPD (env PPD), TMPDIR = dir/tmp, the
// stand-in log in dir/calls.log, descriptor 3 (the back channel) on
// /dev/null. Standard input is stdinFd when it is not negative, else the
// run's file.
inline pid_t startFilter(const std::string& dir, const FilterRun& run, int stdinFd = -1)
{
    const std::string outPath = dir + "/stdout";
    const std::string errPath = dir + "/stderr";
    const std::string logPath = dir + "/calls.log";
    const std::string tmp = dir + "/tmp";
    mkdir(tmp.c_str(), 0755);
    unlink(logPath.c_str());

    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TMPDIR=" + tmp,
                                    "VEXA_STUB_LOG=" + logPath};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = getenv(keep))
            env.push_back(std::string(keep) + "=" + v);
    for (const auto& e : run.env)
        env.push_back(e.first + "=" + e.second);

    pid_t pid = fork();
    if (pid == 0) {
        int in = stdinFd >= 0 ? stdinFd : open(run.stdinFile.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int back = open("/dev/null", O_RDONLY | O_NONBLOCK);
        if (in < 0 || out < 0 || err < 0 || back < 0)
            _exit(120);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        dup2(back, 3);
        for (int fd = 4; fd < 1024; ++fd)
            close(fd);
        std::vector<char*> argv;
        for (const auto& a : run.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(FILTER_TEST_PROGRAM, argv.data(), envp.data());
        _exit(121);
    }
    return pid;
}

// The log lines written so far.
inline std::vector<std::string> readLog(const std::string& dir)
{
    std::vector<std::string> lines;
    std::istringstream log(readFile(dir + "/calls.log"));
    std::string line;
    while (std::getline(log, line))
        lines.push_back(line);
    return lines;
}

// Collects the result of a filter started with startFilter, waiting for it
// to end.
inline RunResult finishFilter(const std::string& dir, pid_t pid)
{
    RunResult result;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.out = readFile(dir + "/stdout");
    result.err = readFile(dir + "/stderr");
    result.log = readLog(dir);
    return result;
}

inline RunResult runFilter(const std::string& dir, const FilterRun& run)
{
    return finishFilter(dir, startFilter(dir, run));
}

}  // namespace filtertest

#endif
