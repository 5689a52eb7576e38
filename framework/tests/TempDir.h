// A private temporary folder per test, removed afterwards.
#ifndef FRAMEWORK_TEST_TEMPDIR_H
#define FRAMEWORK_TEST_TEMPDIR_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Gives each test a fresh private folder: SetUp builds one from a mkdtemp pattern under
// googletest's temporary directory and fails the test if it cannot. TearDown deletes it with rm
// -rf, but only when SetUp got as far as storing its path. Path joins a name onto the folder,
// Write stores content as binary and returns the file's path, and Read returns a file's whole
// content.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "xavo-XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        if (!m_dir.empty())
            std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string Write(const std::string& name, const std::string& content) const
    {
        std::ofstream(Path(name), std::ios::binary) << content;
        return Path(name);
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_dir;
};

#endif
