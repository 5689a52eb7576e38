// The emulator as a CUPS back end: the device line, a job read from standard
// input and answered on descriptor 3, its log, and refusals.
#include "PrinterEmulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using emu::Bytes;
using emu::PrinterEmulator;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
    Bytes backChannel;
};

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    return text;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the back end with the given arguments (after argv[0]) and device URI,
// feeding input on standard input; descriptor 3 is the back channel.
Result RunBackend(const std::vector<std::string>& args, const std::string& uri, const Bytes& input)
{
    int in[2], out[2], err[2], back[2];
    EXPECT_EQ(0, pipe2(in, O_CLOEXEC));
    EXPECT_EQ(0, pipe2(out, O_CLOEXEC));
    EXPECT_EQ(0, pipe2(err, O_CLOEXEC));
    EXPECT_EQ(0, pipe2(back, O_CLOEXEC));
    std::vector<std::string> argv{VEXAEMU_BACKEND};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv)
        cargv.push_back(&a[0]);
    cargv.push_back(nullptr);
    const std::string uriEnv = "DEVICE_URI=" + uri;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        dup2(back[1], 3);
        if (uri.empty()) {
            unsetenv("DEVICE_URI");
        } else {
            putenv(const_cast<char*>(uriEnv.c_str()));
        }
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    close(back[1]);
    if (!input.empty()) {
        EXPECT_EQ(ssize_t(input.size()), write(in[1], input.data(), input.size()));
    }
    close(in[1]);
    Result r;
    r.out = ReadAll(out[0]);
    r.err = ReadAll(err[0]);
    const std::string answers = ReadAll(back[0]);
    r.backChannel.assign(answers.begin(), answers.end());
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (int fd : {out[0], err[0], back[0]})
        close(fd);
    return r;
}

class BackendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/vexaemu_backend_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(name));
        dir = name;
    }
    void TearDown() override { EXPECT_EQ(0, std::system(("rm -rf '" + dir + "'").c_str())); }
    std::string dir;
};

TEST_F(BackendTest, WithoutArgumentsItListsItsDevice)
{
    const Result r = RunBackend({}, "", {});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("direct vexaemu \"Unknown\" \"Vexa printer emulator\"\n", r.out);
}

TEST_F(BackendTest, AJobIsAnsweredAndLogged)
{
    std::ofstream(dir + "/script") << "set printer-id 0x2F0C0051\n";
    // A command and one wrapped packet of print data (the end-of-job command).
    Bytes input = PrinterEmulator::Packet(0x50, emu::kIdPrinterInfo, {});
    const Bytes data{0x1B, 0x2A, 0x82, 0x00, 0x00, 0x00, 0x00, 0xAC};
    Bytes wrapped{0xA5, 0x00, 0, 0x10, 0x01, 0x83, 0, 0, 0, 1, 1, 0};
    wrapped.insert(wrapped.end(), data.begin(), data.end());
    wrapped.insert(wrapped.end(), {0, 0, 0, 1});
    wrapped[2] = uint8_t(wrapped.size() - 3);
    input.insert(input.end(), wrapped.begin(), wrapped.end());
    input.insert(input.end(), {0xA5, 0x00, 0x06, 0x50, 0x05, 0x01, 0x00, 0x00, 0x01});   // end job

    const Result r = RunBackend({"42", "user", "title", "1", ""}, "vexaemu:" + dir + "?script=" + dir + "/script", input);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(r.out.empty());

    // The back channel: the information reply (with the scripted id), the
    // acknowledgement, the end-job reply.
    const Bytes ack = PrinterEmulator::Acknowledgement(1, false);
    EXPECT_NE(r.backChannel.end(), std::search(r.backChannel.begin(), r.backChannel.end(), ack.begin(), ack.end()));
    const Bytes id{0x00, 0x13, 0x04, 0x2F, 0x0C, 0x00, 0x51};
    EXPECT_NE(r.backChannel.end(), std::search(r.backChannel.begin(), r.backChannel.end(), id.begin(), id.end()));

    const std::string log = ReadFile(dir + "/vexaemu-42.log");
    EXPECT_NE(std::string::npos, log.find("view info? data end-job\n")) << log;
    EXPECT_NE(std::string::npos, log.find("print-bytes 8\n")) << log;
    EXPECT_NE(std::string::npos, log.find("framing-errors 0\n")) << log;
    EXPECT_NE(std::string::npos, log.find("\npages 0\n")) << log;
    EXPECT_NE(std::string::npos, log.find("\nend-of-job yes\n")) << log;
    EXPECT_NE(std::string::npos, log.find("\ndecode-errors 0\n")) << log;
    EXPECT_NE(std::string::npos, log.find("end end-of-input\n")) << log;
    EXPECT_EQ(std::string(data.begin(), data.end()), ReadFile(dir + "/vexaemu-42.data"));
}

TEST_F(BackendTest, RefusesWhatItCannotUse)
{
    struct {
        std::vector<std::string> args;
        std::string uri;
    } cases[] = {
        {{"1", "u", "t", "1"}, "vexaemu:" + dir},                        // too few arguments
        {{"1", "u", "t", "1", ""}, "usb://somewhere"},                   // not our scheme
        {{"1", "u", "t", "1", ""}, "vexaemu:relative"},                  // no absolute folder
        {{"1", "u", "t", "1", ""}, "vexaemu:" + dir + "/missing"},       // no such folder
        {{"1", "u", "t", "1", ""}, "vexaemu:" + dir + "?script=/nonexistent"},
        {{"1", "u", "t", "1", "", dir + "/nofile"}, "vexaemu:" + dir},   // no print file
        // A held answer that nothing in the back end would release.
        {{"1", "u", "t", "1", ""}, "vexaemu:" + dir + "?script=" + dir + "/holds"},
    };
    std::ofstream(dir + "/holds") << "reply 501 model hold raw A5 00 06 80 01 00 00 00 3C\n";
    for (const auto& c : cases) {
        const Result r = RunBackend(c.args, c.uri, {});
        EXPECT_EQ(1, r.status) << c.uri;
        EXPECT_TRUE(r.err.find("ERROR: ") != std::string::npos || r.err.find("Usage: ") == 0) << r.err;
    }
}

TEST_F(BackendTest, TheProgramRefusesAHeldAnswer)
{
    // printer-emulator, like the back end, has nothing that would release a
    // held answer: a script with "hold" is refused as a bad script is.
    for (const char* script : {"reply 501 model hold raw A5 00 06 80 01 00 00 00 3C\n",
                               "send after-command 501 hold dsa 8002\n", "reply 501 model raw 00\n"}) {
        std::ofstream(dir + "/script") << script;
        const std::string command = std::string(PRINTER_EMULATOR) + " -s '" + dir + "/script' -r '" + dir +
                                    "/report' --stdin --back-channel-fd 1 < /dev/null > /dev/null 2> '" + dir + "/err'";
        const int status = std::system(command.c_str());
        const std::string err = ReadFile(dir + "/err");
        if (std::string(script).find("hold") == std::string::npos) {
            EXPECT_EQ(0, status) << script << err;
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << script;
        EXPECT_EQ(64, WEXITSTATUS(status)) << script << err;
        EXPECT_NE(std::string::npos, err.find("ERROR: ")) << err;
        EXPECT_NE(std::string::npos, err.find("'hold'")) << err;
    }
}

TEST_F(BackendTest, WritesItsFilesAnewNeverThroughALink)
{
    // Links planted at the names of the job's files, and a file left by an
    // earlier job of the same number: the targets stay untouched, the files
    // are written afresh.
    std::ofstream(dir + "/target") << "keep";
    ASSERT_EQ(0, symlink((dir + "/target").c_str(), (dir + "/vexaemu-7.log").c_str()));
    ASSERT_EQ(0, symlink((dir + "/target").c_str(), (dir + "/vexaemu-7.data").c_str()));
    std::ofstream(dir + "/vexaemu-8.log") << "an earlier job's log";
    for (const char* job : {"7", "8"}) {
        const Result r = RunBackend({job, "user", "title", "1", ""}, "vexaemu:" + dir, {});
        EXPECT_EQ(0, r.status) << r.err;
        const std::string log = dir + "/vexaemu-" + job + ".log";
        struct stat st;
        ASSERT_EQ(0, lstat(log.c_str(), &st)) << job;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << job;
        EXPECT_EQ(0u, st.st_mode & 0022u) << job;   // no one else may write it
        EXPECT_EQ(0, ReadFile(log).compare(0, 6, std::string("job ") + job + "\n")) << ReadFile(log);
    }
    EXPECT_EQ("keep", ReadFile(dir + "/target"));
    struct stat st;
    ASSERT_EQ(0, lstat((dir + "/vexaemu-7.data").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

} // namespace

namespace {

// One wrapped packet of print data.
Bytes Wrapped(const Bytes& data)
{
    Bytes wrapped{0xA5, 0x00, 0, 0x10, 0x01, 0x83, 0, 0, 0, 1, 1, 0};
    wrapped.insert(wrapped.end(), data.begin(), data.end());
    wrapped.insert(wrapped.end(), {0, 0, 0, 1});
    wrapped[2] = uint8_t(wrapped.size() - 3);
    return wrapped;
}

TEST_F(BackendTest, WritesAPreviewOfEachPageOnRequest)
{
    // A raster page of 24 x 1 pixels with one cyan row, ended (196 bytes:
    // a wrapped packet carries whole words).
    Bytes data{0x1B, 0x23, 0x01, 0x00, 0, 0, 0, 160, 0x00, 0x1C};
    const uint16_t tags[30] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                               16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 30, 34, 36, 38};
    for (uint16_t tag : tags)
        data.insert(data.end(), {uint8_t(tag >> 8), uint8_t(tag), 0x02, 0, uint8_t(tag == 23 ? 24 : tag == 22 ? 1 : 0)});
    const Bytes plane{0x1B, 0x23, 0x01, 0x05, 0, 0, 0, 31, 0, 0, 0, 0, 0, 0, 0, 1, 0, 24, 0, 0, 0, 24, 0, 0,
                      0, 0, 0, 8, 0xFF, 0x00, 0x00};
    const Bytes end{0x1B, 0x23, 0x01, 0x02, 0x00};
    data.insert(data.end(), plane.begin(), plane.end());
    data.insert(data.end(), end.begin(), end.end());

    // A link planted at the preview's name is replaced, never followed.
    std::ofstream(dir + "/target") << "keep";
    const std::string png = dir + "/vexaemu-43-page-1.png";
    ASSERT_EQ(0, symlink((dir + "/target").c_str(), png.c_str()));
    const Result r = RunBackend({"43", "user", "title", "1", ""}, "vexaemu:" + dir + "?preview=1", Wrapped(data));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("\x89PNG", ReadFile(png).substr(0, 4));
    EXPECT_EQ("keep", ReadFile(dir + "/target"));
    const std::string log = ReadFile(dir + "/vexaemu-43.log");
    EXPECT_NE(std::string::npos, log.find("\npreview 1 " + png + "\n")) << log;
    EXPECT_NE(std::string::npos, log.find("\ndecode-errors 0\n")) << log;

    // Without the setting, no preview.
    const Result plain = RunBackend({"44", "user", "title", "1", ""}, "vexaemu:" + dir, Wrapped(data));
    EXPECT_EQ(0, plain.status) << plain.err;
    EXPECT_EQ("", ReadFile(dir + "/vexaemu-44-page-1.png"));
}

} // namespace
