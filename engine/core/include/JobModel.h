// JobModel.h - the engine's job and printer settings: PrintJob, Printer,
// Media, Cartridge.
//
// The engine's setters write these records, the page start reads them into
// the page-start message, and the printer-family setup plug-in is handed
// pointers to the PrintJob and Printer records and reads and adjusts them
// directly. This one header serves both libraries, so the field order below is
// part of the interface between them: do not reorder, insert or remove fields.
//
// Every numeric field is 32 bits wide; "not set" is all ones where given.
#ifndef VEXA_JOBMODEL_H
#define VEXA_JOBMODEL_H

#include <stdint.h>

#include "DOZTypes.h"

// Number of alignment values (tagDOZAlignmentFieldType 0 to 36).
enum { JOB_ALIGNMENT_VALUE_COUNT = DOZ_ALIGNMENT_FIELD_COUNT };

// Default of the left and top margins: one above the smallest signed 32-bit
// value (0x80000001), meaning "not set".
enum : int32_t { JOB_MARGIN_NOT_SET = -2147483647 };

// Value of the unsigned fields that are "not set".
enum : uint32_t { JOB_VALUE_NOT_SET = 0xFFFFFFFFu };

// Job settings.
struct PrintJob {
    uint32_t m_b4HorizontalInputResolution = JOB_VALUE_NOT_SET;  // dots per inch
    uint32_t m_b4VerticalInputResolution = JOB_VALUE_NOT_SET;
    tagDOZDuplexDryTimeDelayType m_eDuplexDryTimeDelay = tagDOZDuplexDryTimeDelayType(0);
    // Written by the setup object's quality mapping; sent as "PrintQuality".
    tagDOZOutputPrintQualityType m_eMappedPrintQuality = PQ_NOT_SET;
    // The OutputPrintQuality setting as the caller gave it.
    tagDOZOutputPrintQualityType m_eRequestedPrintQuality = PQ_NOT_SET;
    tagDOZColorPreferenceType m_eColorPreference = CP_AUTOMATIC;
    tagDOZHalftoneAlgorithmType m_eHalftoneAlgorithm = HA_NOT_SET;
    tagDOZRasterFormatType m_eRasterFormat = RF_NOT_SET;
    tagDOZPageIntentType m_ePageIntent = PI_NOT_SET;
    tagHPEcolorContentType m_eColorContent = tagHPEcolorContentType(0);
    uint32_t m_fEdgeDetection = 0;
    uint32_t m_fQuickPick = 0;
    uint32_t m_fEdgeToEdge = 0;
    tagGrayScaleType m_eGrayscaleOutput = tagGrayScaleType(1);
    tagSmartCopyType m_eSmartCopy = tagSmartCopyType(2);
    tagDOZImageSharpeningLevel m_eImageSharpeningLevel = tagDOZImageSharpeningLevel(0);
    tagPageCharacteristicsType m_ePageCharacteristics = tagPageCharacteristicsType(1);
    uint32_t m_b4PrintMaximumResolution = 0;
    uint32_t m_b4PaperSize = 0;      // meaningful only when m_fPaperSizeSet is 1
    uint32_t m_fPaperSizeSet = 0;
    tagDOZDuplexType m_eDuplexType = tagDOZDuplexType(0);
};

// Page geometry and media.
struct Media {
    int32_t m_sb4LeftMargin = JOB_MARGIN_NOT_SET;
    int32_t m_sb4TopMargin = JOB_MARGIN_NOT_SET;
    uint32_t m_b4PrintableWidth = JOB_VALUE_NOT_SET;   // pixels
    uint32_t m_b4PrintableHeight = JOB_VALUE_NOT_SET;  // pixels
    uint32_t m_b4PhysicalWidth = JOB_VALUE_NOT_SET;    // pixels
    tagDOZMediaType m_eMediaType = MT_NOT_SET;      // the mapped class
    tagDOZMediaType m_eRawMediaType = MT_NOT_SET;   // as given to the setter (0 until set)
    tagDOZPaperTrayLocationType m_ePaperTray = PT_NOT_SET;
    tagDOZPaperCharacteristicsType m_ePaperCharacteristics = PC_NORMAL;
    uint32_t m_fUseBothTrays = 0;
};

// Cartridges, alignment values and the printheads' colour-correction
// (CoCo) calibration data.
//
// The two CoCo buffers are owned: allocate them with new[] and hand them over
// with ReplaceColorCoCoData / ReplacePhotoCoCoData, which free the earlier
// buffer of the same kind. The destructor frees both. The record cannot be
// copied (a copy would share the buffers).
struct Cartridge {
    uint32_t m_ab4AlignmentValue[JOB_ALIGNMENT_VALUE_COUNT];  // all ones each
    tagDOZCartridgeType m_aeCartridgeType[2] = {CT_NOT_SET, CT_NOT_SET};  // slot 1, slot 2
    uint32_t m_afUseCartridge[2] = {0, 0};                                // slot 1, slot 2
    uint8_t* m_pbColorCoCoData = nullptr;
    uint32_t m_b4ColorCoCoDataLength = 0;
    uint8_t* m_pbPhotoCoCoData = nullptr;
    uint32_t m_b4PhotoCoCoDataLength = 0;

    Cartridge() {
        for (uint32_t& value : m_ab4AlignmentValue) value = JOB_VALUE_NOT_SET;
    }
    ~Cartridge() {
        delete[] m_pbColorCoCoData;
        delete[] m_pbPhotoCoCoData;
    }
    Cartridge(const Cartridge&) = delete;
    Cartridge& operator=(const Cartridge&) = delete;

    // Takes ownership of a new[] buffer as the colour printhead's data.
    void ReplaceColorCoCoData(uint8_t* data, uint32_t length) {
        delete[] m_pbColorCoCoData;
        m_pbColorCoCoData = data;
        m_b4ColorCoCoDataLength = data ? length : 0;
    }
    // Takes ownership of a new[] buffer as the photo printhead's data.
    void ReplacePhotoCoCoData(uint8_t* data, uint32_t length) {
        delete[] m_pbPhotoCoCoData;
        m_pbPhotoCoCoData = data;
        m_b4PhotoCoCoDataLength = data ? length : 0;
    }
};

enum { PRINTER_SERIAL_NUMBER_LENGTH = 16, PRINTER_NAME_BUFFER_SIZE = 550 };

// Printer settings.
struct Printer {
    Media m_Media;
    Cartridge m_Cartridge;
    uint32_t m_b4PrinterID = JOB_VALUE_NOT_SET;  // the id given at document start
    char m_acPrinterSerialNumber[PRINTER_SERIAL_NUMBER_LENGTH + 1] = {};  // terminated
    char m_acCocoBinPathName[PRINTER_NAME_BUFFER_SIZE] = {};             // terminated
};

#endif  // VEXA_JOBMODEL_H
