// Status names, value-name tables and the job model's defaults.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "DOZTypes.h"
#include "JobModel.h"

TEST(DOZStatusStrings, NamesEveryCodeFrom0To44AndNoMore) {
    // 45 entries cover codes 0 to 44, so any code above 44 indexes past the table.
    EXPECT_EQ(sizeof(DOZStatusStrings) / sizeof(DOZStatusStrings[0]), 45u);
    EXPECT_STREQ(DOZStatusStrings[DOZ_SUCCESS], "DOZ_SUCCESS");
    EXPECT_STREQ(DOZStatusStrings[DOZ_INVALID_STATE], "DOZ_INVALID_STATE");
    EXPECT_STREQ(DOZStatusStrings[DOZ_INVALID_RASTER_FORMAT], "DOZ_INVALID_RASTER_FORMAT");
    EXPECT_STREQ(DOZStatusStrings[DOZ_INVALID_DOZ_POINTER], "DOZ_INVALID_DOZ_POINTER");
    EXPECT_STREQ(DOZStatusStrings[44], "DOZ_NOT_SUPPORTED");
    // Starts at 1 because code 0 was checked by name above; every name keeps the "DOZ_" prefix.
    for (int code = 1; code <= 44; ++code) {
        EXPECT_EQ(std::strncmp(DOZStatusStrings[code], "DOZ_", 4), 0) << code;
    }
    // The codes without names are distinct values beyond the table.
    EXPECT_EQ(DOZ_PASSTHROUGH_INIT_FAILED, 46);
    EXPECT_EQ(DOZ_PAGE_END_ERROR, 47);
    EXPECT_EQ(DOZ_SETTING_NOT_SET, 48);
    EXPECT_EQ(DOZ_PRINTER_ID_NOT_ACCEPTED, 49);
}

TEST(NameTables, AreIndexedByValueAndEndWhereTheyShould) {
    struct Table {
        const char* const* names;
        size_t count;
        const char* last;
    };
// The count comes from sizeof, so each argument must be a real array, not a pointer; last is the
// expected final name, most often the *_ENDOF end marker.
#define TABLE(t, last) {t, sizeof(t) / sizeof(t[0]), last}
    const Table tables[] = {
        TABLE(DOZInputResolutionTypeStrings, "IR_VERTICAL"),
        TABLE(DOZCartridgeLocationTypeStrings, "CL_ENDOF"),
        TABLE(DOZColorBankTypeStrings, "CB_ENDOF"),
        TABLE(DOZCartridgeTypeStrings, "CT_ENDOF"),
        TABLE(DOZColorOrderDescriptorStrings, "CD_K"),
        TABLE(DOZPageIntentTypeStrings, "PI_ENDOF"),
        TABLE(DOZOutputPrintQualityTypeStrings, "PQ_ENDOF"),
        TABLE(DOZColorPreferenceTypeStrings, "CP_ENDOF"),
        TABLE(DOZMediaTypeStrings, "MT_ENDOF"),
        TABLE(DOZPaperCharacteristicsTypeStrings, "PC_ENDOF"),
        TABLE(DOZPaperTrayLocationTypeStrings, "PT_ENDOF"),
        TABLE(DOZHalftoneAlgorithmTypeStrings, "HA_ENDOF"),
        TABLE(PrinterFamilyStrings, "PF_ENDOF"),
        TABLE(PrinterSubFamilyStrings, "PSF_ENDOF"),
        TABLE(PrintDirectionStrings, "PD_ENDOF"),
        TABLE(CartridgeFamilyStrings, "CF_ENDOF"),
        TABLE(DOZRasterFormatTypeStrings, "RF_ENDOF"),
    };
#undef TABLE
    for (const Table& t : tables) {
        // Each table must end at its end marker and hold no null entry, so every value up to the
        // marker has a name.
        EXPECT_STREQ(t.names[t.count - 1], t.last);
        for (size_t i = 0; i < t.count; ++i) EXPECT_NE(t.names[i], nullptr) << t.last << " " << i;
    }
    // Alignment indexes run to 36; only 0 to 11 have names.
    EXPECT_EQ(sizeof(DOZAlignmentFieldTypeStrings) / sizeof(DOZAlignmentFieldTypeStrings[0]), 37u);
    EXPECT_STREQ(DOZAlignmentFieldTypeStrings[AF_SLOT2_SKEW_PATTERN], "AF_SLOT2_SKEW_PATTERN");
    EXPECT_EQ(DOZAlignmentFieldTypeStrings[12], nullptr);
    EXPECT_EQ(DOZAlignmentFieldTypeStrings[36], nullptr);
    // Values index their names, odd spellings kept.
    EXPECT_STREQ(DOZPaperCharacteristicsTypeStrings[PC_EXECTIVE], "PC_EXECTIVE");
    EXPECT_STREQ(DOZPaperCharacteristicsTypeStrings[PC_ENDOF], "PC_ENDOF");
    EXPECT_STREQ(DOZRasterFormatTypeStrings[RF_CMYKBINARY_CcMmYyCcMmKk], "RF_CMYKBINARY_CcMmYyCcMmKk");
    EXPECT_STREQ(DOZRasterFormatTypeStrings[RF_RGBCONTONE_GRAY], "RF_RGBCONTONE_GRAY");
    EXPECT_STREQ(DOZCartridgeTypeStrings[CT_Kcm], "CT_Kcm");
    EXPECT_STREQ(DOZColorOrderDescriptorStrings[CD_CcMmYy], "CD_CcMmYy");
    EXPECT_STREQ(PrinterFamilyStrings[PF_TAVRUNE], "PF_TAVRUNE");
    // The families beyond the table are valid values of the type.
    EXPECT_EQ(PF_OSTREL, 5);
    EXPECT_EQ(PF_MUNDRAKE, 6);
    EXPECT_STREQ(PrinterFamilyStrings[5], "PF_ENDOF");
    // Sub-families beyond the enumerators (41, the draft model) are values of
    // the type: its underlying type is fixed at 32 bits, so every 32-bit
    // value survives the round trip through it.
    static_assert(std::is_same<std::underlying_type<tagPrinterSubFamily>::type, int32_t>::value,
                  "sub-families are 32-bit values");
    EXPECT_LT(PSF_GALDRIM, 41);
    // The extremes check all 32 bits; 41 and 34 are values past the named enumerators.
    for (int32_t value : {41, 34, INT32_MAX, INT32_MIN}) {
        const tagPrinterSubFamily sub = static_cast<tagPrinterSubFamily>(value);
        EXPECT_EQ(static_cast<int32_t>(sub), value);
    }
    // Both sizes are fixed: the status is a 4-byte value and a drop-count record is 64 bytes.
    EXPECT_EQ(sizeof(tagDOZStatus), 4u);
    EXPECT_EQ(sizeof(tagDropCounts), 64u);
}

TEST(JobModel, FreshRecordsHoldTheirDefaults) {
    PrintJob job;
    // 0xFFFFFFFF marks an unset resolution; other fields start at their own defaults, not at zero.
    EXPECT_EQ(job.m_b4HorizontalInputResolution, 0xFFFFFFFFu);
    EXPECT_EQ(job.m_b4VerticalInputResolution, 0xFFFFFFFFu);
    EXPECT_EQ(job.m_eColorPreference, CP_AUTOMATIC);
    EXPECT_EQ(job.m_eGrayscaleOutput, 1);
    EXPECT_EQ(job.m_eSmartCopy, 2);
    EXPECT_EQ(job.m_ePageCharacteristics, 1);
    EXPECT_EQ(job.m_fPaperSizeSet, 0u);
    EXPECT_EQ(job.m_eDuplexType, 0);

    Printer printer;
    // The margins start at -2147483647, one above INT32_MIN; the next line writes the same value
    // as the bit pattern 0x80000001.
    EXPECT_EQ(printer.m_Media.m_sb4LeftMargin, -2147483647);
    EXPECT_EQ(printer.m_Media.m_sb4TopMargin, static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(printer.m_Media.m_b4PrintableWidth, 0xFFFFFFFFu);
    EXPECT_EQ(printer.m_Media.m_b4PhysicalWidth, 0xFFFFFFFFu);
    EXPECT_EQ(printer.m_Media.m_eRawMediaType, 0);
    EXPECT_EQ(printer.m_Media.m_ePaperCharacteristics, PC_NORMAL);
    // Every alignment value starts at 0xFFFFFFFF, and there are 37 of them, one per alignment
    // index 0 to 36.
    for (uint32_t value : printer.m_Cartridge.m_ab4AlignmentValue) EXPECT_EQ(value, 0xFFFFFFFFu);
    EXPECT_EQ(sizeof(printer.m_Cartridge.m_ab4AlignmentValue) / 4, 37u);
    EXPECT_EQ(printer.m_Cartridge.m_aeCartridgeType[1], CT_NOT_SET);
    EXPECT_EQ(printer.m_Cartridge.m_pbColorCoCoData, nullptr);
    EXPECT_EQ(printer.m_b4PrinterID, 0xFFFFFFFFu);
    EXPECT_EQ(sizeof(printer.m_acPrinterSerialNumber), 17u);
    EXPECT_EQ(sizeof(printer.m_acCocoBinPathName), 550u);
    EXPECT_STREQ(printer.m_acPrinterSerialNumber, "");
}

TEST(JobModel, CartridgeOwnsItsCoCoBuffers) {
    // Each Replace frees the buffer held before and takes ownership of the new one.
    Cartridge cartridge;
    cartridge.ReplaceColorCoCoData(new uint8_t[10](), 10);
    cartridge.ReplaceColorCoCoData(new uint8_t[20](), 20);  // frees the first
    cartridge.ReplacePhotoCoCoData(new uint8_t[5](), 5);
    EXPECT_EQ(cartridge.m_b4ColorCoCoDataLength, 20u);
    EXPECT_EQ(cartridge.m_b4PhotoCoCoDataLength, 5u);
    // A null buffer sets the length to 0 whatever length is passed, so the length always matches
    // the buffer held.
    cartridge.ReplacePhotoCoCoData(nullptr, 99);
    EXPECT_EQ(cartridge.m_b4PhotoCoCoDataLength, 0u);
    // The destructor frees the rest (the sanitizers check both).
}
