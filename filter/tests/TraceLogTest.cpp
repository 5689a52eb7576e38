// The trace log: the lines it appends, and its refusal of a planted symbolic
// link (the log is opened once per process, so that check runs in a fresh
// process of its own).
#include "TraceLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "FilterTestSupport.h"
#include "VexaPaths.h"

using namespace filtertest;

namespace {

TEST(TraceLog, AppendsFormattedLinesReadableByAll)
{
    mkdir(FILTER_TEST_ROOT "/tmp", 0755);
    unlink(VEXA_PATH_TRACE_LOG);
    TraceLogBody("job", "start", "file.cpp", 12, "copies=%d", 3);
    TraceLogBody("job", "end", "file.cpp", 40, "%s", "done");
    EXPECT_EQ("job : start in file:file.cpp line:12 ## copies=3\n"
              "job : end in file:file.cpp line:40 ## done\n",
              readFile(VEXA_PATH_TRACE_LOG));
    struct stat st;
    ASSERT_EQ(0, stat(VEXA_PATH_TRACE_LOG, &st));
    EXPECT_EQ(0666u, st.st_mode & 0777u);
}

TEST(TraceLogTest, RefusesASymbolicLinkAndLeavesItsTargetAlone)
{
    char folder[] = "/tmp/vexa-trace-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string target = std::string(folder) + "/victim";
    const std::string link = std::string(folder) + "/log";
    { std::ofstream(target) << "keep"; }
    chmod(target.c_str(), 0600);
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FILE* log = TraceOpenLog(link.c_str());
            std::exit(log == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "ERROR: Unable to open log file");
    struct stat st;
    ASSERT_EQ(0, stat(target.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(4, st.st_size);

    unlink(link.c_str());
    unlink(target.c_str());
    rmdir(folder);
}

} // namespace
