// HostPrintEngine settings: every setter and getter of the exported
// interface.
//
// Setters log the call, then, between document start and page start or
// between pages (states 2, 5, 7), check the value, store it in the job or
// printer settings and move the engine to state 7, so that the next page
// start validates the settings. A rejected value returns its code and changes
// nothing; other states give DOZ_INVALID_STATE. Getters work in every state;
// a null out-pointer gives DOZ_FAILED.
#include <string.h>

#include <new>

#include "HostPrintEngine.h"
#include "XAVO.h"

namespace {

// Section name passed with each configuration lookup in this file.
const char* const kConfigurationSection = "Configuration";

// Inclusive at both ends; enum arguments convert to int32_t before the test.
bool InRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

// Reinterprets a signed value for the log arguments; e.g. -1 is logged as 4294967295.
uint32_t U(int32_t value) {
    return static_cast<uint32_t>(value);
}

// The media class of a raw media type (1 to 18).
tagDOZMediaType MediaClassOf(int32_t rawMediaType) {
    // Numbers outside the folded groups pass through unchanged: raw 3 stays 3, and raw 10 stays
    // class 10, the class GetInstalledCartridge tests for. Only 1 to 18 arrive here, as
    // SetMediaType checks that range first.
    switch (rawMediaType) {
    case 7: case 8: case 9: case 13:
        return MT_GLOSSY;
    case 11: case 12: case 16: case 17: case 18:
        return MT_PLAIN;
    case 14: case 15:
        return MT_COATED;
    default:
        return static_cast<tagDOZMediaType>(rawMediaType);
    }
}

}  // namespace

// The body runs only in the three states that allow changes, and the state moves to
// STATE_SETTINGS_CHANGED only on DOZ_SUCCESS; a refused value in STATE_DOCUMENT_STARTED leaves
// that state as it was.
template <typename Body>
tagDOZStatus HostPrintEngine::ChangeSetting(Body&& body) {
    if (m_b4State != STATE_DOCUMENT_STARTED && m_b4State != STATE_PAGE_ENDED &&
        m_b4State != STATE_SETTINGS_CHANGED) {
        return DOZ_INVALID_STATE;
    }
    tagDOZStatus status = body();
    if (status == DOZ_SUCCESS) {
        m_b4State = STATE_SETTINGS_CHANGED;
    }
    return status;
}

// The entry is logged with its arguments before any state or value check, and the exit after, so
// refused calls appear in the log too.
template <typename Body>
tagDOZStatus HostPrintEngine::RunSetter(const char* method,
                                        std::initializer_list<LogArgument> arguments,
                                        Body&& body) {
    LogEntry(method, arguments);
    tagDOZStatus status = ChangeSetting(body);
    LogExit();
    return status;
}

// ---- Input resolution, margins, sizes ---------------------------------------

tagDOZStatus HostPrintEngine::SetInputResolution(tagDOZInputResolutionType type, uint32_t dpi) {
    // Only the two known directions store a value; any other type returns DOZ_INVALID_INDEX and
    // the state stays.
    return RunSetter("SetInputResolution",
                     {Arg("eInputResolutionType", U(type)), Arg("b4InputResolution", dpi)}, [&] {
                         if (type == IR_HORIZONTAL) {
                             m_PrintJob.m_b4HorizontalInputResolution = dpi;
                         } else if (type == IR_VERTICAL) {
                             m_PrintJob.m_b4VerticalInputResolution = dpi;
                         } else {
                             return DOZ_INVALID_INDEX;
                         }
                         return DOZ_SUCCESS;
                     });
}

tagDOZStatus HostPrintEngine::GetInputResolution(tagDOZInputResolutionType type, uint32_t* dpi) {
    if (dpi == nullptr) {
        return DOZ_FAILED;
    }
    // Any type other than the two directions gives DOZ_INVALID_INDEX with *dpi untouched.
    if (type == IR_HORIZONTAL) {
        *dpi = m_PrintJob.m_b4HorizontalInputResolution;
    } else if (type == IR_VERTICAL) {
        *dpi = m_PrintJob.m_b4VerticalInputResolution;
    } else {
        return DOZ_INVALID_INDEX;
    }
    return DOZ_SUCCESS;
}

// Setters that accept any value and getters that copy.
#define HPE_PLAIN_SETTING(Name, Type, LogKey, Field)                                      \
    tagDOZStatus HostPrintEngine::Set##Name(Type value) {                                  \
        return RunSetter("Set" #Name, {Arg(LogKey, static_cast<uint32_t>(value))}, [&] {   \
            Field = value;                                                                 \
            return DOZ_SUCCESS;                                                            \
        });                                                                                \
    }                                                                                      \
    tagDOZStatus HostPrintEngine::Get##Name(Type* value) {                                 \
        if (value == nullptr) {                                                            \
            return DOZ_FAILED;                                                             \
        }                                                                                  \
        *value = Field;                                                                    \
        return DOZ_SUCCESS;                                                                \
    }

// Setters that accept low to high (else DOZ_INVALID_VALUE) and getters that copy.
#define HPE_RANGED_SETTING(Name, Type, LogKey, Field, Low, High)                           \
    tagDOZStatus HostPrintEngine::Set##Name(Type value) {                                  \
        return RunSetter("Set" #Name, {Arg(LogKey, static_cast<uint32_t>(value))}, [&] {   \
            if (!InRange(value, Low, High)) {                                              \
                return DOZ_INVALID_VALUE;                                                  \
            }                                                                              \
            Field = value;                                                                 \
            return DOZ_SUCCESS;                                                            \
        });                                                                                \
    }                                                                                      \
    tagDOZStatus HostPrintEngine::Get##Name(Type* value) {                                 \
        if (value == nullptr) {                                                            \
            return DOZ_FAILED;                                                             \
        }                                                                                  \
        *value = Field;                                                                    \
        return DOZ_SUCCESS;                                                                \
    }

// Setters that refuse 0 (DOZ_INVALID_VALUE) and getters that copy.
#define HPE_NONZERO_SETTING(Name, LogKey, Field)                                          \
    tagDOZStatus HostPrintEngine::Set##Name(uint32_t value) {                              \
        return RunSetter("Set" #Name, {Arg(LogKey, value)}, [&] {                          \
            if (value == 0) {                                                              \
                return DOZ_INVALID_VALUE;                                                  \
            }                                                                              \
            Field = value;                                                                 \
            return DOZ_SUCCESS;                                                            \
        });                                                                                \
    }                                                                                      \
    tagDOZStatus HostPrintEngine::Get##Name(uint32_t* value) {                             \
        if (value == nullptr) {                                                            \
            return DOZ_FAILED;                                                             \
        }                                                                                  \
        *value = Field;                                                                    \
        return DOZ_SUCCESS;                                                                \
    }

// Margins take any signed value and the printable height any value, while both widths refuse 0.
HPE_PLAIN_SETTING(LeftMargin, int32_t, "sb4LeftMargin", m_Printer.m_Media.m_sb4LeftMargin)
HPE_PLAIN_SETTING(TopMargin, int32_t, "sb4TopMargin", m_Printer.m_Media.m_sb4TopMargin)
HPE_NONZERO_SETTING(PrintableWidth, "b4PrintableWidth", m_Printer.m_Media.m_b4PrintableWidth)
HPE_PLAIN_SETTING(PrintableHeight, uint32_t, "b4PrintableHeight",
                  m_Printer.m_Media.m_b4PrintableHeight)
HPE_NONZERO_SETTING(PhysicalWidth, "b4PhysicalWidth", m_Printer.m_Media.m_b4PhysicalWidth)

// ---- Cartridges, alignment, CoCo data --------------------------------------

tagDOZStatus HostPrintEngine::SetInstalledCartridge(tagDOZCartridgeLocationType location,
                                                    tagDOZCartridgeType cartridge,
                                                    uint32_t useCartridge) {
    // The configuration can force the kind of the black/photo printhead.
    unsigned short heads = 0;
    // Read before RunSetter, so the lookup happens even when the state later refuses the call;
    // heads starts at 0, and 0 forces nothing.
    m_ConfigProperties.GetProperty("Heads", &heads, static_cast<unsigned short>(0),
                                   kConfigurationSection);
    // Only black-type requests are overridden; colour cartridges and CT_NONE pass through.
    if (heads != 0 && (cartridge == CT_Kcm || cartridge == CT_K)) {
        // Both the number and its digit character are accepted, so 1 or '1' forces CT_K and 3 or
        // '3' forces CT_Kcm; other non-zero values leave the cartridge as passed. The forced value
        // is the one logged and stored.
        if (heads == 1 || heads == '1') {
            cartridge = CT_K;
        } else if (heads == 3 || heads == '3') {
            cartridge = CT_Kcm;
        }
    }
    return RunSetter("SetInstalledCartridge",
                     {Arg("eLocation", U(location)), Arg("eCartridge", U(cartridge)),
                      Arg("fUseCartridge", useCartridge)},
                     [&] {
                         // The location indexes the per-slot arrays, so only the two slots pass.
                         if (location != CL_SLOT1 && location != CL_SLOT2) {
                             return DOZ_INVALID_INDEX;
                         }
                         // Checked after the location, so a bad slot reports DOZ_INVALID_INDEX
                         // even when the cartridge is also bad.
                         if (!InRange(cartridge, CT_NONE, CT_CMY_PIGMENTED)) {
                             return DOZ_INVALID_VALUE;
                         }
                         // The type and its use flag are written together for the slot.
                         m_Printer.m_Cartridge.m_aeCartridgeType[location] = cartridge;
                         m_Printer.m_Cartridge.m_afUseCartridge[location] = useCartridge;
                         return DOZ_SUCCESS;
                     });
}

tagDOZStatus HostPrintEngine::GetInstalledCartridge(tagDOZCartridgeLocationType location,
                                                    tagDOZCartridgeType* cartridge,
                                                    uint32_t* useCartridge) {
    // Both out-pointers are checked before the location, so a null pointer gives DOZ_FAILED
    // whatever the slot.
    if (cartridge == nullptr || useCartridge == nullptr) {
        return DOZ_FAILED;
    }
    // Same two-slot rule as the setter, since the location indexes the stored arrays.
    if (location != CL_SLOT1 && location != CL_SLOT2) {
        return DOZ_INVALID_INDEX;
    }
    // Only the reported flag is overridden; the stored flag keeps the caller's value, so it is
    // reported again once the media class is no longer 10.
    const tagDOZCartridgeType type = m_Printer.m_Cartridge.m_aeCartridgeType[location];
    *cartridge = type;
    // Black and photo printheads do not print on media class 10.
    *useCartridge = ((type == CT_Kcm || type == CT_K) && m_Printer.m_Media.m_eMediaType == 10)
                        ? 0
                        : m_Printer.m_Cartridge.m_afUseCartridge[location];
    return DOZ_SUCCESS;
}

tagDOZStatus HostPrintEngine::SetAlignmentInformation(tagDOZAlignmentFieldType index,
                                                      uint32_t value) {
    return RunSetter("SetAlignmentInformation",
                     {Arg("eAlignmentFieldIndex", U(index)), Arg("b4AlignmentValue", value)}, [&] {
                         // Valid indices run from 0 to DOZ_ALIGNMENT_FIELD_COUNT - 1.
                         if (!InRange(index, 0, DOZ_ALIGNMENT_FIELD_COUNT - 1)) {
                             return DOZ_INVALID_INDEX;
                         }
                         // Any 32-bit value is stored; only the index is checked.
                         m_Printer.m_Cartridge.m_ab4AlignmentValue[index] = value;
                         return DOZ_SUCCESS;
                     });
}

tagDOZStatus HostPrintEngine::GetAlignmentInformation(tagDOZAlignmentFieldType index,
                                                      uint32_t* value) {
    // A null pointer is reported before a bad index.
    if (value == nullptr) {
        return DOZ_FAILED;
    }
    if (!InRange(index, 0, DOZ_ALIGNMENT_FIELD_COUNT - 1)) {
        return DOZ_INVALID_INDEX;
    }
    *value = m_Printer.m_Cartridge.m_ab4AlignmentValue[index];
    return DOZ_SUCCESS;
}

tagDOZStatus HostPrintEngine::SetPrintheadCoCoData(tagDOZCartridgeType cartridge,
                                                   const uint8_t* data, uint32_t length) {
    // The log records the bytes themselves along with the length, before the data is checked.
    return RunSetter("SetPrintheadCoCoData",
                     {Arg("eCartridge", U(cartridge)), Arg("b4DataLength", length),
                      Arg("pbPrintheadCoCoData", data, length)},
                     [&] {
                         // Checked before the cartridge, so null or empty data gives DOZ_FAILED
                         // even for an unsupported cartridge.
                         if (data == nullptr || length == 0) {
                             return DOZ_FAILED;
                         }
                         // The copy is made before the cartridge is checked: on the accepted kinds
                         // it is passed to the cartridge's Replace call, otherwise it is deleted
                         // here; the caller's buffer is not stored.
                         uint8_t* copy = new (std::nothrow) uint8_t[length];
                         if (copy == nullptr) {
                             // An allocation failure returns before anything is replaced.
                             return DOZ_INSUFFICIENT_MEMORY;
                         }
                         memcpy(copy, data, length);
                         // CT_CMY and CT_CMY_PIGMENTED both replace the colour data and CT_Kcm the
                         // photo data; CT_K and any other cartridge are refused.
                         if (cartridge == CT_CMY || cartridge == CT_CMY_PIGMENTED) {
                             m_Printer.m_Cartridge.ReplaceColorCoCoData(copy, length);
                         } else if (cartridge == CT_Kcm) {
                             m_Printer.m_Cartridge.ReplacePhotoCoCoData(copy, length);
                         } else {
                             delete[] copy;
                             return DOZ_INVALID_INDEX;
                         }
                         return DOZ_SUCCESS;
                     });
}

tagDOZStatus HostPrintEngine::GetPrintheadCoCoData(tagDOZCartridgeType cartridge,
                                                   const uint8_t** data, uint32_t* length) {
    if (data == nullptr || length == nullptr) {
        return DOZ_FAILED;
    }
    // Returns the stored pointer and length, not a copy; CT_CMY and CT_CMY_PIGMENTED share the
    // colour data, CT_Kcm reads the photo data, and any other cartridge gives DOZ_INVALID_INDEX.
    if (cartridge == CT_CMY || cartridge == CT_CMY_PIGMENTED) {
        *data = m_Printer.m_Cartridge.m_pbColorCoCoData;
        *length = m_Printer.m_Cartridge.m_b4ColorCoCoDataLength;
    } else if (cartridge == CT_Kcm) {
        *data = m_Printer.m_Cartridge.m_pbPhotoCoCoData;
        *length = m_Printer.m_Cartridge.m_b4PhotoCoCoDataLength;
    } else {
        return DOZ_INVALID_INDEX;
    }
    return DOZ_SUCCESS;
}

// ---- Job settings ------------------------------------------------------------

HPE_PLAIN_SETTING(GrayscaleOutput, tagGrayScaleType, "eGrayscaleOutput",
                  m_PrintJob.m_eGrayscaleOutput)
// Formats 23 to 27 pass here; the page start refuses them.
HPE_RANGED_SETTING(DOZRasterFormat, tagDOZRasterFormatType, "eDOZRasterFormat",
                   m_PrintJob.m_eRasterFormat, 1, 27)
HPE_RANGED_SETTING(HalftoneAlgorithm, tagDOZHalftoneAlgorithmType, "eHalftoneAlgorithm",
                   m_PrintJob.m_eHalftoneAlgorithm, 1, 4)
HPE_RANGED_SETTING(PageIntent, tagDOZPageIntentType, "ePageIntent", m_PrintJob.m_ePageIntent, 1, 3)
HPE_RANGED_SETTING(ColorPreference, tagDOZColorPreferenceType, "eColorPreference",
                   m_PrintJob.m_eColorPreference, 1, 3)
HPE_RANGED_SETTING(ColorContent, tagHPEcolorContentType, "eColorContent",
                   m_PrintJob.m_eColorContent, 1, 3)
HPE_RANGED_SETTING(DuplexType, tagDOZDuplexType, "eDuplexType", m_PrintJob.m_eDuplexType, 1, 3)
HPE_RANGED_SETTING(DuplexDryTimeDelay, tagDOZDuplexDryTimeDelayType, "eDuplexDryTimeDelay",
                   m_PrintJob.m_eDuplexDryTimeDelay, 1, 3)
HPE_RANGED_SETTING(ImageSharpeningLevel, tagDOZImageSharpeningLevel, "eImageSharpeningLevel",
                   m_PrintJob.m_eImageSharpeningLevel, 1, 12)
// The getter gives the requested quality; the page carries the mapped one.
HPE_RANGED_SETTING(OutputPrintQuality, tagDOZOutputPrintQualityType, "eOutputPrintQuality",
                   m_PrintJob.m_eRequestedPrintQuality, 1, 5)
HPE_PLAIN_SETTING(EdgeDetection, uint32_t, "fEdgeDetection", m_PrintJob.m_fEdgeDetection)
HPE_PLAIN_SETTING(QuickPick, uint32_t, "fQuickPick", m_PrintJob.m_fQuickPick)
HPE_PLAIN_SETTING(PageCharacteristics, tagPageCharacteristicsType, "ePageCharacteristics",
                  m_PrintJob.m_ePageCharacteristics)
HPE_PLAIN_SETTING(PrintMaximumResolution, uint32_t, "fPrintMaximumResolution",
                  m_PrintJob.m_b4PrintMaximumResolution)
HPE_PLAIN_SETTING(SmartCopy, tagSmartCopyType, "eSmartCopy", m_PrintJob.m_eSmartCopy)

tagDOZStatus HostPrintEngine::SetEdgeToEdge(uint32_t flag) {
    // The configuration is read inside the body on each call, so only when the state allows a
    // change.
    return RunSetter("SetEdgeToEdge", {Arg("fEdgeToEdge", flag)}, [&] {
        // The configuration can force edge-to-edge printing on (1) or off (2).
        ReadConfigSection(kConfigurationSection);
        // A missing property leaves 0, which, like any value other than 1 and 2, stores the
        // caller's flag; the log shows the caller's flag even when it is overridden.
        unsigned short edgeToEdge = 0;
        m_ConfigProperties.GetProperty("EdgeToEdge", &edgeToEdge, static_cast<unsigned short>(0),
                                       kConfigurationSection);
        if (edgeToEdge == 1) {
            m_PrintJob.m_fEdgeToEdge = 1;
        } else if (edgeToEdge == 2) {
            m_PrintJob.m_fEdgeToEdge = 0;
        } else {
            m_PrintJob.m_fEdgeToEdge = flag;
        }
        return DOZ_SUCCESS;
    });
}

// Reports the stored flag, which may be the configuration's override rather than the caller's
// value.
tagDOZStatus HostPrintEngine::GetEdgeToEdge(uint32_t* flag) {
    if (flag == nullptr) {
        return DOZ_FAILED;
    }
    *flag = m_PrintJob.m_fEdgeToEdge;
    return DOZ_SUCCESS;
}

tagDOZStatus HostPrintEngine::SetPaperSize(uint32_t paperSize) {
    return RunSetter("SetPaperSize", {Arg("b4PaperSize", paperSize)}, [&] {
        // Any value is accepted, 0 included; the separate set flag is what tells the getter that a
        // size was given.
        m_PrintJob.m_b4PaperSize = paperSize;
        m_PrintJob.m_fPaperSizeSet = 1;
        return DOZ_SUCCESS;
    });
}

tagDOZStatus HostPrintEngine::GetPaperSize(uint32_t* paperSize) {
    if (paperSize == nullptr) {
        return DOZ_FAILED;
    }
    // Until the first successful SetPaperSize, this returns DOZ_SETTING_NOT_SET and leaves
    // *paperSize untouched.
    if (m_PrintJob.m_fPaperSizeSet != 1) {
        return DOZ_SETTING_NOT_SET;
    }
    *paperSize = m_PrintJob.m_b4PaperSize;
    return DOZ_SUCCESS;
}

// ---- Media -------------------------------------------------------------------

tagDOZStatus HostPrintEngine::SetMediaType(tagDOZMediaType mediaType) {
    return RunSetter("SetMediaType", {Arg("eMediaType", U(mediaType))}, [&] {
        // Raw types 1 to 18 pass; both the raw type and its folded class are stored, e.g. raw 8
        // stores 8 and MT_GLOSSY.
        if (!InRange(mediaType, 1, 18)) {
            return DOZ_INVALID_VALUE;
        }
        m_Printer.m_Media.m_eRawMediaType = mediaType;
        m_Printer.m_Media.m_eMediaType = MediaClassOf(mediaType);
        return DOZ_SUCCESS;
    });
}

// Reports the class, not the raw type: after SetMediaType(8) it gives MT_GLOSSY.
tagDOZStatus HostPrintEngine::GetMediaType(tagDOZMediaType* mediaType) {
    if (mediaType == nullptr) {
        return DOZ_FAILED;
    }
    *mediaType = m_Printer.m_Media.m_eMediaType;
    return DOZ_SUCCESS;
}

// Tray 1 to 4 and paper characteristics 1 to 20 are range-checked; the both-trays flag takes any
// value.
HPE_RANGED_SETTING(PaperTray, tagDOZPaperTrayLocationType, "ePaperTrayLocation",
                   m_Printer.m_Media.m_ePaperTray, 1, 4)
HPE_RANGED_SETTING(PaperCharacteristics, tagDOZPaperCharacteristicsType, "ePaperCharacteristics",
                   m_Printer.m_Media.m_ePaperCharacteristics, 1, 20)
HPE_PLAIN_SETTING(UseBothTrays, uint32_t, "fUseBothTrays", m_Printer.m_Media.m_fUseBothTrays)

// ---- Printer texts -------------------------------------------------------------

tagDOZStatus HostPrintEngine::SetPrinterSerialNumber(const char* serialNumber) {
    return RunSetter("SetPrinterSerialNumber", {Arg("acPrinterSerialNumber", serialNumber)}, [&] {
        // strnlen reads at most PRINTER_SERIAL_NUMBER_LENGTH + 1 bytes, so a longer string is
        // caught without scanning past that; a string of exactly PRINTER_SERIAL_NUMBER_LENGTH
        // characters passes.
        if (serialNumber == nullptr ||
            strnlen(serialNumber, PRINTER_SERIAL_NUMBER_LENGTH + 1) >
                PRINTER_SERIAL_NUMBER_LENGTH) {
            return DOZ_FAILED;
        }
        // strcpy copies the terminator too, so the field takes up to PRINTER_SERIAL_NUMBER_LENGTH
        // + 1 bytes.
        strcpy(m_Printer.m_acPrinterSerialNumber, serialNumber);
        return DOZ_SUCCESS;
    });
}

// Hands out a pointer to the engine's own buffer, which later setter calls overwrite.
tagDOZStatus HostPrintEngine::GetPrinterSerialNumber(const char** serialNumber) {
    if (serialNumber == nullptr) {
        return DOZ_FAILED;
    }
    *serialNumber = m_Printer.m_acPrinterSerialNumber;
    return DOZ_SUCCESS;
}

tagDOZStatus HostPrintEngine::SetCocoBinPathName(const char* pathName) {
    // Logged under the method name the key log has always used.
    return RunSetter("SetCoCoBinPathName", {Arg("pchCocoBinPathName", pathName)}, [&] {
        // A null name changes nothing and returns DOZ_FAILED.
        if (pathName == nullptr) {
            return DOZ_FAILED;
        }
        // The next document reads its CoCo data from here, even when the name
        // is refused as too long below.
        const size_t length = strnlen(pathName, NAME_BUFFER_SIZE + 1);
        // At most NAME_BUFFER_SIZE - 1 characters are kept so the terminator fits; a name of
        // exactly NAME_BUFFER_SIZE characters passes the check below but is stored without its
        // last character.
        const size_t kept = length < NAME_BUFFER_SIZE - 1 ? length : NAME_BUFFER_SIZE - 1;
        memcpy(m_achCoCoDataFileName, pathName, kept);
        m_achCoCoDataFileName[kept] = '\0';
        // A refused name has already replaced m_achCoCoDataFileName but not
        // m_Printer.m_acCocoBinPathName, and the state does not move.
        if (length > NAME_BUFFER_SIZE) {
            return DOZ_FAILED;
        }
        // Only an accepted name reaches the printer's copy, which the getter returns.
        memcpy(m_Printer.m_acCocoBinPathName, pathName, kept);
        m_Printer.m_acCocoBinPathName[kept] = '\0';
        return DOZ_SUCCESS;
    });
}

// Returns the printer's copy, so a refused name is not reported here.
tagDOZStatus HostPrintEngine::GetCocoBinPathName(const char** pathName) {
    if (pathName == nullptr) {
        return DOZ_FAILED;
    }
    *pathName = m_Printer.m_acCocoBinPathName;
    return DOZ_SUCCESS;
}
