// EngineTestFixture.h - an engine driven through its exported functions, with
// the test plug-ins linked into a folder of their own under a test prefix and
// a configuration file the test writes.
#ifndef VEXA_ENGINE_TEST_FIXTURE_H
#define VEXA_ENGINE_TEST_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DOZInterface.h"
#include "EngineTestRecorder.h"
#include "HostPrintEngine.h"

class EngineFixture : public ::testing::Test {
protected:
    typedef std::vector<unsigned char> Bytes;

    void SetUp() override {
        char folder[] = "/tmp/engine_object_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        m_Prefix = m_Folder + "/libetest";
        namespace fs = std::filesystem;
        fs::create_symlink(ENGINE_TEST_FLIB, m_Prefix + "flib.so");
        fs::create_symlink(ENGINE_TEST_HPEC, m_Prefix + "hpec.so");
        fs::create_symlink(ENGINE_TEST_HPEH, m_Prefix + "hpeh.so");
        fs::create_symlink(ENGINE_TEST_HPEP, m_Prefix + "hpep.so");
        WriteConfig("");
        Recorder().Reset();
        m_Engine = CreateHostPrintEngine();
        ASSERT_NE(m_Engine, nullptr);
    }

    void TearDown() override {
        DestroyHostPrintEngine(m_Engine);
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    static EngineTestRecorder& Recorder() { return TheEngineTestRecorder(); }

    // Writes prefix + "cfg.ini": the given lines in section "Configuration",
    // then, when given, section "Alignment".
    void WriteConfig(const std::string& configuration, const std::string& alignment = "") {
        std::ofstream file(m_Prefix + "cfg.ini");
        file << "[Configuration]\n" << configuration << "\n";
        if (!alignment.empty()) {
            file << "[Alignment]\n" << alignment << "\n";
        }
    }

    tagDOZStatus Initialize() {
        return DOZInitialize(m_Engine, m_Prefix.c_str(), m_Prefix.c_str(), m_Prefix.c_str());
    }

    tagDOZStatus StartDoc(uint32_t printerId = 1) {
        return DOZStartDoc(m_Engine, &EngineFixture::OnCommand, "vexaclr1", nullptr, 0,
                           printerId, this);
    }

    // Initialises and starts a document.
    void Begin() {
        ASSERT_EQ(Initialize(), DOZ_SUCCESS);
        ASSERT_EQ(StartDoc(), DOZ_SUCCESS);
    }

    // Settings of an RGB page of the given width.
    void SetPage(uint32_t width = 8, tagDOZRasterFormatType format = RF_RGBCONTONE_RGBRGB) {
        ASSERT_EQ(SetDOZRasterFormat(m_Engine, format), DOZ_SUCCESS);
        ASSERT_EQ(SetPrintableWidth(m_Engine, width), DOZ_SUCCESS);
    }

    // Begins a document and starts its first page.
    void BeginPage(uint32_t width = 8) {
        Begin();
        SetPage(width);
        ASSERT_EQ(DOZStartPage(m_Engine), DOZ_SUCCESS);
    }

    uint32_t State() const { return m_Engine->GetState(); }

    // The commands that reached the callback, in order.
    const std::vector<Bytes>& Commands() const { return m_Commands; }
    // The first byte of every command, as a string ("DPRRE...").
    std::string CommandLetters() const {
        std::string letters;
        for (const Bytes& command : m_Commands) {
            letters += command.empty() ? '?' : static_cast<char>(command[0]);
        }
        return letters;
    }

    static int OnCommand(void* context, void* bytes, uint32_t count) {
        EngineFixture* self = static_cast<EngineFixture*>(context);
        const unsigned char* data = static_cast<const unsigned char*>(bytes);
        self->m_Commands.emplace_back(data, data + count);
        return 0;
    }

    std::string m_Folder;
    std::string m_Prefix;
    HostPrintEngine* m_Engine = nullptr;
    std::vector<Bytes> m_Commands;
};

#endif  // VEXA_ENGINE_TEST_FIXTURE_H
