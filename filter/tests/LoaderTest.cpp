// The class loader, the engine loader and the destination's refusal of an
// engine library it cannot use.
#include "DLClassLoader.h"
#include "DOZLoader.h"
#include "Destination.h"
#include "PrintJobData.h"
#include "PrinterDictionary.h"
#include "PrinterModule.h"

#include "FilterTestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The trailing slash lets a file name be appended directly, as every kFixtures + name below does.
const std::string kFixtures = std::string(FILTER_TEST_FIXTURES) + "/";

// Keeps the fixture loaded beside the loader under test, so that its call
// counters can be read after the loader has closed it.
struct Fixture {
    // RTLD_LOCAL keeps the fixture's symbols out of the global scope, so the loader under test
    // must reach them through its own handle; this second dlopen also holds a reference, so the
    // counters stay mapped after the loader closes its handle.
    Fixture(const char* name) : handle(dlopen((kFixtures + name).c_str(), RTLD_LAZY | RTLD_LOCAL))
    {
        EXPECT_NE(nullptr, handle) << dlerror();
        // calls stays null when the open failed; the first test asserts against that before
        // reading any counter.
        calls = handle ? static_cast<int*>(dlsym(handle, "fixture_calls")) : nullptr;
    }
    ~Fixture()
    {
        // Only a handle that was opened is closed; the counters pointer must not be read after
        // this.
        if (handle)
            dlclose(handle);
    }
    void* handle;
    int* calls;
};

// Counter slot 0 is read as creations and slot 1 as destructions: one CreateObject should give 1
// and 0, and leaving the loader's scope should add one destruction.
TEST(DLClassLoader, CreatesAndDestroysThroughTheEntryPoints)
{
    Fixture full("libfilter_loader_full.so");
    ASSERT_NE(nullptr, full.calls);
    {
        DLClassLoader loader(kFixtures, "libfilter_loader_full.so", "Fixture");
        ASSERT_TRUE(loader.IsOpen());
        int* object = static_cast<int*>(loader.CreateObject());
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(42, *object);
        EXPECT_EQ(1, full.calls[0]);
        EXPECT_EQ(0, full.calls[1]);
        // Other entry points of the same library (the transport's cancel
        // query setter is looked up this way); a missing one is null.
        EXPECT_EQ(static_cast<void*>(full.calls), loader.Symbol("fixture_calls"));
        EXPECT_EQ(nullptr, loader.Symbol("HDCSetCancelQuery"));
    }
    // The count is read after the inner scope, so it checks that the loader's destructor handed
    // the created object to the library's destroy entry point.
    EXPECT_EQ(1, full.calls[1]);  // destroy_ got the object
}

TEST(DLClassLoader, LibraryWithoutCreateGivesNullAndStillCloses)
{
    Fixture partial("libfilter_loader_nocreate.so");
    {
        DLClassLoader loader(kFixtures + "libfilter_loader_nocreate.so", "Fixture");
        ASSERT_TRUE(loader.IsOpen());
        EXPECT_EQ(nullptr, loader.CreateObject());
        // The error is expected to name the missing create entry point, built from the class name
        // given to the constructor.
        EXPECT_NE(std::string::npos, loader.LastError().find("create_Fixture"));
    }
    EXPECT_EQ(0, partial.calls[1]);  // no object, no destroy
}

// The RTLD_GLOBAL load makes create_Fixture visible process-wide; comparing the creation counter
// before and after proves a loader whose own library failed never falls back to that global
// symbol.
TEST(DLClassLoader, MissingLibraryNeverFindsAnotherLibrarysEntryPoint)
{
    // A library exporting create_Fixture is loaded with global symbols.
    void* global = dlopen((kFixtures + "libfilter_loader_full.so").c_str(), RTLD_LAZY | RTLD_GLOBAL);
    ASSERT_NE(nullptr, global);
    int* calls = static_cast<int*>(dlsym(global, "fixture_calls"));
    const int created = calls[0];
    {
        DLClassLoader loader(kFixtures, "libmissing.so", "Fixture");
        EXPECT_FALSE(loader.IsOpen());
        EXPECT_FALSE(loader.LastError().empty());
        EXPECT_EQ(nullptr, loader.CreateObject());
        EXPECT_EQ(nullptr, loader.Symbol("fixture_calls"));
    }
    EXPECT_EQ(created, calls[0]);
    // A default-constructed loader has no library and is expected to create nothing.
    DLClassLoader empty;
    EXPECT_EQ(nullptr, empty.CreateObject());
    dlclose(global);
}

TEST(DOZLoader, BindsTheEngineFunctionsByName)
{
    EXPECT_STREQ("CreateHostPrintEngine", DOZLoader::functionNames[FI_CreateHostPrintEngine]);
    EXPECT_STREQ("SetAlignmentInformation", DOZLoader::functionNames[29]);
    EXPECT_STREQ("ValidateProperties", DOZLoader::functionNames[54]);
    EXPECT_STREQ("SetCocoBinPathName", DOZLoader::functionNames[67]);
    EXPECT_STREQ("GetColorContent", DOZLoader::functionNames[71]);

    // Building the engine loader is expected to point LD_LIBRARY_PATH at the engine's lib folder
    // under the test root.
    DOZLoader loader(FILTER_TEST_ROOT "/usr/lib/libvexahpec.so");
    EXPECT_TRUE(loader.IsComplete());
    EXPECT_STREQ(FILTER_TEST_ROOT "/usr/quarnel/vexa/lib", getenv("LD_LIBRARY_PATH"));
    EXPECT_EQ(loader[FI_DOZSendBand], loader.getFunctionPointer(FI_DOZSendBand));
    EXPECT_NE(nullptr, loader[FI_GetColorContent]);

    DOZLoader partial((kFixtures + "libfilter_stub_hpec_partial.so").c_str());
    EXPECT_TRUE(partial.IsOpen());
    EXPECT_FALSE(partial.IsComplete());
    // FirstMissing should name the first table entry that the partial library lacks.
    EXPECT_STREQ("DestroyHostPrintEngine", partial.FirstMissing());

    DOZLoader missing((kFixtures + "libnothing.so").c_str());
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.OpenError().empty());
}

TEST(DOZDestination, RefusesAnEngineItCannotUseWithOneErrorLine)
{
    PrinterDictionary dictionary;
    PrintJobData job;
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {kFixtures + "libfilter_stub_hpec_partial.so",
         "ERROR: The print engine " + kFixtures +
             "libfilter_stub_hpec_partial.so has no function DestroyHostPrintEngine\n"},
        {kFixtures + "libnothing.so", "ERROR: Unable to load the print engine " + kFixtures +
                                          "libnothing.so: "},
    };
    // Only the start of stderr is compared, so text after the expected prefix, such as the load
    // failure's reason, may vary; the newline count proves a single error line.
    for (const Case& c : cases) {
        DOZDestination destination(c.path.c_str());
        destination.initialize(&job);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(destination.startJob());
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.error, err.substr(0, c.error.size()));
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n'));
        // Nothing later calls through the table.
        EXPECT_FALSE(destination.startPage());
        EXPECT_FALSE(destination.processLine(nullptr, 0, 0, 0));
        EXPECT_FALSE(destination.endPage(false));
        EXPECT_FALSE(destination.endJob(false));
    }
}

// An empty scratch folder is the library path, so the service library cannot be found; a null PPD
// is a second failure checked only for its message's start.
TEST(PrinterModuleSetUp, MissingServiceLibraryIsNamedAndSetUpFails)
{
    ppd_file_t* ppd = ppdOpenFile(FILTER_TEST_PPD);
    ASSERT_NE(nullptr, ppd);
    cups_page_header2_t header = filtertest::makeHeader();
    filtertest::ScratchDir scratch;
    const std::string empty = scratch.path + "/";
    {
        PrinterModule module(empty.c_str());
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(module.initJob(ppd, &header, ""));
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(0u, err.find("ERROR: Unable to load libdorvant.so: ")) << err;
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n'));
    }
    {
        PrinterModule module(empty.c_str());
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(module.initJob(nullptr, &header, ""));
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(0u, err.find("ERROR: Unable to open the PPD file")) << err;
    }
    ppdClose(ppd);
}

// g_written accumulates across calls; the test expects 4 because the first SendCommand had no
// routine to reach countBytes.
int g_written = 0;
int countBytes(unsigned char*, int length)
{
    g_written += length;
    // A return value different from the length lets the test tell that SendCommand passes the
    // routine's result through.
    return 7;
}

TEST(DOZDestination, CommandBytesGoToTheOutputRoutine)
{
    DOZDestination destination;
    char bytes[5] = "abcd";
    // With no output routine set, SendCommand is expected to return 0 and send nothing.
    EXPECT_EQ(0, DOZDestination::SendCommand(&destination, bytes, 4));  // no routine yet
    destination.setIOWrite(countBytes);
    EXPECT_EQ(7, DOZDestination::SendCommand(&destination, bytes, 4));
    EXPECT_EQ(4, g_written);
    // The factory is expected to hand back the same non-null destination on each call for the same
    // type.
    EXPECT_EQ(DestinationFactory::GetDestination(DT_DOZ), DestinationFactory::GetDestination(DT_DOZ));
    EXPECT_NE(nullptr, DestinationFactory::GetDestination(DT_DOZ));
}

}  // namespace
