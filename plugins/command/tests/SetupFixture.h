// SetupFixture.h - a setup object over printer and job records that pass
// every check: id 0x50 (sub-family 5), 600 dpi, plain paper in tray 2,
// normal quality, colour cartridge in slot 1 and black in slot 2, both used.
#ifndef VEXA_COMMAND_TESTS_SETUPFIXTURE_H
#define VEXA_COMMAND_TESTS_SETUPFIXTURE_H

#include <gtest/gtest.h>

#include "JobModel.h"
#include "PSS.h"

// Tests change one field of these records and expect one status, so every field a test touches is
// assigned here.
class SetupFixture : public ::testing::Test {
protected:
    // Tests call SetUp again to reset the records between cases. It also reattaches both records
    // to pss each time.
    void SetUp() override {
        Media& m = printer.m_Media;
        m.m_sb4LeftMargin = 0;
        m.m_sb4TopMargin = 0;
        m.m_b4PrintableWidth = 2400;
        m.m_b4PrintableHeight = 3000;
        m.m_b4PhysicalWidth = 2550;
        m.m_eMediaType = MT_PLAIN;
        m.m_eRawMediaType = MT_PLAIN;
        m.m_ePaperTray = PT_TRAY1;
        m.m_ePaperCharacteristics = PC_NORMAL;
        printer.m_Cartridge.m_aeCartridgeType[0] = CT_CMY;
        printer.m_Cartridge.m_aeCartridgeType[1] = CT_K;
        printer.m_Cartridge.m_afUseCartridge[0] = 1;
        printer.m_Cartridge.m_afUseCartridge[1] = 1;
        // By the id = sub-family x 0x10 rule, 0x50 falls in sub-family 5.
        printer.m_b4PrinterID = 0x50;
        job.m_b4HorizontalInputResolution = 600;
        job.m_b4VerticalInputResolution = 600;
        job.m_eRequestedPrintQuality = PQ_NORMAL;
        job.m_eMappedPrintQuality = PQ_NORMAL;
        job.m_eRasterFormat = RF_RGBCONTONE_RGBRGB;
        job.m_ePageIntent = PI_GRAPHIC;
        job.m_ePageCharacteristics = tagPageCharacteristicsType(1);
        job.m_eGrayscaleOutput = tagGrayScaleType(1);
        job.m_eColorContent = tagHPEcolorContentType(2);
        pss.SetPrinter(&printer);
        pss.SetPrintJob(&job);
    }

    // Reads an integer property from the descriptor pss holds. A key that is absent gives -1.
    int DescriptorKey(const char* key) {
        int value = -1;
        pss.Descriptor().GetProperty(key, &value, -1);
        return value;
    }
    int Descriptor() { return DescriptorKey("CMYKBinaryDescriptor"); }

    // pss keeps pointers to printer and job. Members are destroyed in reverse order, so pss,
    // declared last, goes first.
    Printer printer;
    PrintJob job;
    PSS pss;
};

#endif  // VEXA_COMMAND_TESTS_SETUPFIXTURE_H
