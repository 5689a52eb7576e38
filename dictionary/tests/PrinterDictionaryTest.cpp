// Printer dictionary: storage forms, result codes and the library entry points.
#include "PrinterDictionary.h"

#include "VexaPaths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

namespace {

using Key = IPrinterDictionary::PD_KEY;

class DictionaryTest : public ::testing::Test {
protected:
    PrinterDictionary dict;
    // Everything goes through the interface, as the other libraries call it.
    IPrinterDictionary& d = dict;
};

TEST_F(DictionaryTest, IntegersAreFourBytesMostSignificantFirst)
{
    ASSERT_EQ(0, d.add(Key(92), 0x01020304u));
    unsigned char raw[8] = {0};
    ASSERT_EQ(0, d.get(Key(92), raw, 8));
    EXPECT_EQ(0, std::memcmp(raw, "\x01\x02\x03\x04\0\0\0\0", 8));

    // A short read copies the most significant bytes.
    unsigned char two[2] = {0, 0};
    ASSERT_EQ(0, d.get(Key(92), two, 2));
    EXPECT_EQ(0x01, two[0]);
    EXPECT_EQ(0x02, two[1]);

    unsigned int u = 0;
    ASSERT_EQ(0, d.get(Key(92), &u));
    EXPECT_EQ(0x01020304u, u);
}

TEST_F(DictionaryTest, AddingAKeyAgainReplacesValueAndLength)
{
    unsigned char longer[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(0, d.add(Key(11), longer, 6));
    unsigned char shorter[2] = {9, 8};
    ASSERT_EQ(0, d.add(Key(11), shorter, 2));
    unsigned char out[6] = {0};
    ASSERT_EQ(0, d.get(Key(11), out, 6));
    EXPECT_EQ(0, std::memcmp(out, "\x09\x08\0\0\0\0", 6));  // only 2 bytes copied
}

TEST_F(DictionaryTest, LongFormsSignExtendThroughThirtyTwoBits)
{
    struct Case { long in; long out; } cases[] = {
        {-1, -1}, {-300, -300}, {0, 0}, {300, 300},
        {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX},
        {0x1FFFFFFFFL, -1},  // the upper bits are not stored
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, d.add(Key(110), c.in));
        long back = 12345;
        EXPECT_EQ(0, d.get(Key(110), &back));
        EXPECT_EQ(c.out, back) << c.in;
    }
    ASSERT_EQ(0, d.add(Key(111), -1L));
    unsigned char raw[4];
    ASSERT_EQ(0, d.get(Key(111), raw, 4));
    EXPECT_EQ(0, std::memcmp(raw, "\xFF\xFF\xFF\xFF", 4));
    unsigned long ul = 0;
    ASSERT_EQ(0, d.get(Key(111), &ul));
    EXPECT_EQ(0xFFFFFFFFul, ul);

    ASSERT_EQ(0, d.add(Key(93), 600ul));
    unsigned int u = 0;
    ASSERT_EQ(0, d.get(Key(93), &u));
    EXPECT_EQ(600u, u);
}

TEST_F(DictionaryTest, AbsentKeyResultsAndTargets)
{
    unsigned int u = 77;
    EXPECT_EQ(1, d.get(Key(5), &u));
    EXPECT_EQ(77u, u);  // unchanged
    long l = 77;
    EXPECT_EQ(1, d.get(Key(5), &l));
    EXPECT_EQ(0, l);    // always stored
    unsigned long ul = 77;
    EXPECT_EQ(1, d.get(Key(5), &ul));
    EXPECT_EQ(0u, ul);
    unsigned char buf[2] = {7, 7};
    EXPECT_EQ(1, d.get(Key(5), buf, 2));
    EXPECT_EQ(7, buf[0]);
    unsigned char b = 7;
    EXPECT_EQ(1, d.get(Key(5), &b));
    EXPECT_EQ(7, b);
    EXPECT_EQ(1, d.remove(Key(5)));
}

TEST_F(DictionaryTest, OneByteForm)
{
    ASSERT_EQ(0, d.add(Key(73), static_cast<unsigned char>(0xA5)));
    unsigned char b = 0;
    EXPECT_EQ(0, d.get(Key(73), &b));
    EXPECT_EQ(0xA5, b);
    // A four-byte value gives its first (most significant) byte.
    ASSERT_EQ(0, d.add(Key(74), 0x11223344u));
    EXPECT_EQ(0, d.get(Key(74), &b));
    EXPECT_EQ(0x11, b);
    // An integer read of a one-byte value has defined contents: the byte
    // followed by zeros.
    unsigned int u = 0xDEADBEEF;
    EXPECT_EQ(0, d.get(Key(73), &u));
    EXPECT_EQ(0xA5000000u, u);
}

TEST_F(DictionaryTest, InvalidAddsAreRefusedAndChangeNothing)
{
    ASSERT_EQ(0, d.add(Key(11), 5u));
    EXPECT_NE(0, d.add(Key(11), nullptr, 4));
    unsigned char data[2] = {1, 2};
    EXPECT_NE(0, d.add(Key(11), data, -1));
    unsigned int u = 0;
    EXPECT_EQ(0, d.get(Key(11), &u));
    EXPECT_EQ(5u, u);
    // Null data with length 0 is an empty value.
    EXPECT_EQ(0, d.add(Key(12), nullptr, 0));
    unsigned char buf[1] = {9};
    EXPECT_EQ(0, d.get(Key(12), buf, 1));
    EXPECT_EQ(9, buf[0]);
}

TEST_F(DictionaryTest, RemoveAndDump)
{
    d.dictDump();  // empty: nothing happens
    ASSERT_EQ(0, d.add(Key(1), 1u));
    ASSERT_EQ(0, d.add(Key(2), 2u));
    EXPECT_EQ(0, d.remove(Key(1)));
    EXPECT_EQ(1, d.remove(Key(1)));
    unsigned int u = 0;
    EXPECT_EQ(0, d.get(Key(2), &u));
    d.dictDump();
    EXPECT_EQ(1, d.get(Key(2), &u));
    EXPECT_EQ(0, d.add(Key(2), 3u));  // usable after a dump
}

TEST_F(DictionaryTest, WritesFromAnotherThreadDoNotDisturbReads)
{
    // The protocol stores what the printer reports (paper status, alerts)
    // from its own threads while the filter reads the job's settings.
    ASSERT_EQ(0, d.add(Key(107), 4u));
    std::atomic<bool> done(false);
    std::thread writer([&] {
        unsigned char value[64];
        for (unsigned i = 0; i < 20000; ++i) {
            std::memset(value, static_cast<int>(i & 0xFF), sizeof value);
            d.add(Key(71), value, static_cast<int>(1 + i % sizeof value));
            if (i % 7 == 0)
                d.remove(Key(72));
            else
                d.add(Key(72), i);
        }
        done = true;
    });
    unsigned long reads = 0;
    bool consistent = true;
    while (!done || reads < 1000) {
        unsigned char got[64] = {0};
        if (d.get(Key(71), got, sizeof got) == 0) {
            // Every byte of one stored value is the same.
            for (size_t k = 1; k < sizeof got && got[k] != 0; ++k)
                consistent = consistent && got[k] == got[0];
        }
        unsigned int width = 0;
        consistent = consistent && d.get(Key(107), &width) == 0 && width == 4u;
        ++reads;
    }
    writer.join();
    EXPECT_TRUE(consistent);
}

TEST(DictionaryEntryPoints, CreateAndDestroyFromTheStagedLibrary)
{
    void* lib = dlopen(VEXA_PATH_SERVICE_LIBDIR "libdorvant.so", RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(nullptr, lib) << dlerror();
    auto create = reinterpret_cast<void* (*)()>(dlsym(lib, "create_PrinterDictionary"));
    auto destroy = reinterpret_cast<int (*)(void*)>(dlsym(lib, "destroy_PrinterDictionary"));
    ASSERT_NE(nullptr, create);
    ASSERT_NE(nullptr, destroy);
    // The static helpers are not exported.
    EXPECT_EQ(nullptr, dlsym(lib, "_ZN7Utility9IntToCharEPKjPhS1_"));

    void* object = create();
    ASSERT_NE(nullptr, object);
    auto* d = static_cast<IPrinterDictionary*>(static_cast<PrinterDictionary*>(object));
    EXPECT_EQ(0, d->add(IPrinterDictionary::PD_KEY(110), -2L));
    long back = 0;
    EXPECT_EQ(0, d->get(IPrinterDictionary::PD_KEY(110), &back));
    EXPECT_EQ(-2, back);
    EXPECT_EQ(0, destroy(object));  // frees the value too
    EXPECT_EQ(0, destroy(nullptr));
    dlclose(lib);
}

}  // namespace
