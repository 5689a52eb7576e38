// Name tables of the engine's status codes and setting enumerations, indexed
// by value. Exported with C linkage so that callers can look a value's name up
// by symbol; the spellings are the system's own and stay as they are.
#include "DOZTypes.h"

extern "C" {

// The array needs at least 45 slots to compile; if DOZ_STATUS_NAME_COUNT is larger, the entries
// past the 45 written here are null, so a caller must test for null before printing a name.
const char* const DOZStatusStrings[DOZ_STATUS_NAME_COUNT] = {
    "DOZ_SUCCESS",
    "DOZ_FAILED",
    "DOZ_FAILED_TO_LOAD_PLUGINS",
    "DOZ_FAILED_TO_READ_INI_FILE",
    "DOZ_INVALID_STATE",
    "DOZ_INVALID_MECHANISM_PREFIX",
    "DOZ_INVALID_PRINTHEAD_PREFIX",
    "DOZ_INVALID_COMMON_PREFIX",
    "DOZ_INSUFFICIENT_MEMORY",
    "DOZ_INVALID_SENDCOMMAND_POINTER",
    "DOZ_NEGATIVE_FORM_MOVEMENT",
    "DOZ_INVALID_HORIZONTAL_POSITION",
    "DOZ_INVALID_INDEX",
    "DOZ_INVALID_VALUE",
    "DOZ_INVALID_HORIZONTAL_RESOLUTION",
    "DOZ_INVALID_VERTICAL_RESOLUTION",
    "DOZ_INVALID_LEFT_MARGIN",
    "DOZ_INVALID_TOP_MARGIN",
    "DOZ_INVALID_PRINTABLE_WIDTH",
    "DOZ_INVALID_PRINTABLE_HEIGHT",
    "DOZ_INVALID_PHYSICAL_WIDTH",
    "DOZ_INVALID_PRINT_QUALITY",
    "DOZ_INVALID_COLOR_PREFERENCE",
    "DOZ_INVALID_MEDIA_TYPE",
    "DOZ_INVALID_PAPER_TRAY",
    "DOZ_INVALID_PAPER_CHARACTERISTICS",
    "DOZ_INVALID_PAGE_INTENT",
    "DOZ_INVALID_HALFTONE_ALGORITHM",
    "DOZ_INVALID_RASTER_FORMAT",
    "DOZ_INVALID_CARTRIDGE",
    "DOZ_INVALID_ALIGNMENT_DRAFT_HORIZONTAL",
    "DOZ_INVALID_ALIGNMENT_NONDRAFT_HORIZONTAL",
    "DOZ_INVALID_ALIGNMENT_DRAFT_VERTICAL",
    "DOZ_INVALID_ALIGNMENT_NONDRAFT_VERTICAL",
    "DOZ_INVALID_ALIGNMENT_SLOT1_DRAFT_BIDI",
    "DOZ_INVALID_ALIGNMENT_SLOT2_DRAFT_BIDI",
    "DOZ_INVALID_ALIGNMENT_SLOT1_NONDRAFT_BIDI",
    "DOZ_INVALID_ALIGNMENT_SLOT2_NONDRAFT_BIDI",
    "DOZ_INVALID_ALIGNMENT_SLOT1_SKEW_VALUE",
    "DOZ_INVALID_ALIGNMENT_SLOT2_SKEW_VALUE",
    "DOZ_INVALID_ALIGNMENT_SLOT1_SKEW_PATTERN",
    "DOZ_INVALID_ALIGNMENT_SLOT2_SKEW_PATTERN",
    "DOZ_INVALID_COLOR_TABLE",
    "DOZ_INVALID_DOZ_POINTER",
    "DOZ_NOT_SUPPORTED",
};

// Holds the two kinds of input resolution that SetInputResolution and GetInputResolution take,
// with horizontal first.
const char* const DOZInputResolutionTypeStrings[2] = {
    "IR_HORIZONTAL", "IR_VERTICAL",
};

// Two slot names and a closing CL_ENDOF, matching the two cartridge slots whose drop counts
// EProcessedData keeps.
const char* const DOZCartridgeLocationTypeStrings[3] = {
    "CL_SLOT1", "CL_SLOT2", "CL_ENDOF",
};

const char* const DOZColorBankTypeStrings[4] = {
    "CB_COLORBANK1", "CB_COLORBANK2", "CB_COLORBANK3", "CB_ENDOF",
};

// Seven names, CT_ENDOF included; CT_NONE is the type InitDropCounts stores in a cleared slot, and
// it is distinct from CT_NOT_SET.
const char* const DOZCartridgeTypeStrings[7] = {
    "CT_NOT_SET", "CT_NONE", "CT_Kcm", "CT_K", "CT_CMY", "CT_CMY_PIGMENTED", "CT_ENDOF",
};

// Unlike most tables here it has no closing _ENDOF entry, so its last valid index is 4; CD_NONE is
// the descriptor of a cleared drop-count slot.
const char* const DOZColorOrderDescriptorStrings[5] = {
    "CD_NONE", "CD_CMY", "CD_CcMmYy", "CD_Kcm", "CD_K",
};

// The array length is the only bound, since none of these tables carries a separate count, so a
// value at or above it, such as 4 here, reads past the end.
const char* const DOZPageIntentTypeStrings[4] = {
    "PI_NOT_SET", "PI_PHOTO", "PI_GRAPHIC", "PI_ENDOF",
};

const char* const DOZOutputPrintQualityTypeStrings[6] = {
    "PQ_NOT_SET", "PQ_QUICK_PRINT", "PQ_NORMAL", "PQ_BETTER", "PQ_BEST", "PQ_ENDOF",
};

const char* const DOZColorPreferenceTypeStrings[5] = {
    "CP_NOT_SET", "CP_VIVID", "CP_NATURAL", "CP_AUTOMATIC", "CP_ENDOF",
};

const char* const DOZMediaTypeStrings[8] = {
    "MT_NOT_SET",      "MT_PLAIN",           "MT_COATED",        "MT_GLOSSY",
    "MT_TRANSPARENCY", "MT_IRON_ON_TRANSFER", "MT_GREETING_CARD", "MT_ENDOF",
};

// RecordPageStart writes a recorder event for only three of these characteristics, PC_ENVELOPE,
// PC_CARDSTOCK and PC_BANNER; the others log nothing.
const char* const DOZPaperCharacteristicsTypeStrings[22] = {
    "PC_NOT_SET",   "PC_NORMAL",  "PC_BANNER",   "PC_ENVELOPE",  "PC_HAGAKI",   "PC_CARDSTOCK",
    "PC_LABEL",     "PC_A5",      "PC_A4",       "PC_LEGAL",     "PC_EXECTIVE", "PC_4X6_IN",
    "PC_10X15_CM",  "PC_4X8_IN",  "PC_10X20_CM", "PC_B5",        "PC_STATEMENT", "PC_L",
    "PC_2L",        "PC_3_5X5_IN", "PC_13X18_CM", "PC_ENDOF",
};

// PT_PRINTER_SELECTED comes after the two numbered trays and before the closing PT_ENDOF.
const char* const DOZPaperTrayLocationTypeStrings[6] = {
    "PT_NOT_SET", "PT_MANUAL", "PT_TRAY1", "PT_TRAY2", "PT_PRINTER_SELECTED", "PT_ENDOF",
};

// Six entries, with the four algorithms between HA_NOT_SET and HA_ENDOF.
const char* const DOZHalftoneAlgorithmTypeStrings[6] = {
    "HA_NOT_SET",      "HA_QUALITY_DIFFUSION", "HA_SPEED_DIFFUSION",
    "HA_BAYER_MATRIX", "HA_CLUSTER_MATRIX",    "HA_ENDOF",
};

// Names for 0 to 11; the entries up to 36 are null, so that any alignment
// index can be looked up.
const char* const DOZAlignmentFieldTypeStrings[DOZ_ALIGNMENT_FIELD_COUNT] = {
    "AF_DRAFT_HORIZONTAL",    "AF_NONDRAFT_HORIZONTAL", "AF_DRAFT_VERTICAL",
    "AF_NONDRAFT_VERTICAL",   "AF_SLOT1_DRAFT_BIDI",    "AF_SLOT2_DRAFT_BIDI",
    "AF_SLOT1_NONDRAFT_BIDI", "AF_SLOT2_NONDRAFT_BIDI", "AF_SLOT1_SKEW_VALUE",
    "AF_SLOT2_SKEW_VALUE",    "AF_SLOT1_SKEW_PATTERN",  "AF_SLOT2_SKEW_PATTERN",
};

// Sized by PRINTER_FAMILY_NAME_COUNT with six names written; a larger count leaves null entries
// after PF_ENDOF.
const char* const PrinterFamilyStrings[PRINTER_FAMILY_NAME_COUNT] = {
    "PF_NOT_SET", "PF_ZORMEL", "PF_PLIVARD", "PF_GRESSOK", "PF_TAVRUNE", "PF_ENDOF",
};

// The same rule applies here, with PRINTER_SUBFAMILY_NAME_COUNT and seven names written.
const char* const PrinterSubFamilyStrings[PRINTER_SUBFAMILY_NAME_COUNT] = {
    "PSF_NOT_SET", "PSF_MORVESTA", "PSF_MORVESTAPLUS", "PSF_ZELMORAN",
    "PSF_ULMARDE", "PSF_LORMISH",  "PSF_ENDOF",
};

// PD_DEFAULT follows the three directions; there are five entries and no PD_NOT_SET at the start.
const char* const PrintDirectionStrings[5] = {
    "PD_RTOL", "PD_LTOR", "PD_BIDI", "PD_DEFAULT", "PD_ENDOF",
};

// Seven names, starting with CF_NOT_SET like most of the setting tables.
const char* const CartridgeFamilyStrings[7] = {
    "CF_NOT_SET", "CF_TARNVEL", "CF_SKEMBLE", "CF_VORDAKIN", "CF_WISTRAM", "CF_DELVARIK", "CF_ENDOF",
};

// Twenty-four names ending with RF_ENDOF; these are the values that SetDOZRasterFormat and
// GetDOZRasterFormat take.
const char* const DOZRasterFormatTypeStrings[24] = {
    "RF_NOT_SET",
    "RF_RGBCONTONE_RGBRGB",
    "RF_RGBCONTONE_BGRBGR",
    "RF_RGBCONTONE_XRGBXRGB",
    "RF_RGBCONTONE_RGBMRGBM",
    "RF_RGBCONTONE_RGBXRGBX",
    "RF_RGBCONTONE_RRGGBBMM",
    "RF_RGBCONTONE_RRGGBBXX",
    "RF_RGBCONTONE_GRAY",
    "RF_CMYKCONTONE_CCCMMMYYYKKK",
    "RF_CMYKCONTONE_CMYKCMYKCMYK",
    "RF_CMYKBINARY_K",
    "RF_CMYKBINARY_CMY",
    "RF_CMYKBINARY_CMYK",
    "RF_CMYKBINARY_CCMMYY",
    "RF_CMYKBINARY_CCMMYYK",
    "RF_CMYKBINARY_CMYcmK",
    "RF_CMYKBINARY_CcMmYy",
    "RF_CMYKBINARY_CcMmYyK",
    "RF_CMYKBINARY_CCccMMmmYYyy",
    "RF_CMYKBINARY_CCccMMmmYYyyK",
    "RF_CMYKBINARY_CCMMYYcmK",
    "RF_CMYKBINARY_CcMmYyCcMmKk",
    "RF_ENDOF",
};

}  // extern "C"
