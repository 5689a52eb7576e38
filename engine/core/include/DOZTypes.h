/*
 * DOZTypes.h - status codes, setting enumerations and name tables of the host
 * print engine (libvexahpec.so), shared by the engine, its plug-ins and the
 * filter that drives it.
 *
 * Every enumeration is 32 bits wide. In C++ each has the fixed underlying type
 * int32_t, so every 32-bit value is a valid value of the type: the engine and
 * the printer-family plug-ins use values beyond the named ones (printer
 * families 5 and 6, sub-families up to 45, alignment indexes up to 36,
 * descriptors up to 150), and those must pass through enum-typed variables
 * without undefined behaviour. In C the types are plain enumerations (or
 * int32_t where no value has a name).
 *
 * Each named enumeration has a table of value names indexed by value
 * (exported by libvexahpec.so). The tables hold exactly the names given here;
 * most end with an "_ENDOF" entry, which is a count and no valid value.
 */
#ifndef VEXA_DOZTYPES_H
#define VEXA_DOZTYPES_H

#include <stdint.h>

#ifdef __cplusplus
#define DOZ_ENUM(name) typedef enum name : int32_t
#define DOZ_UNNAMED_ENUM(name) typedef enum name : int32_t {} name
#else
#define DOZ_ENUM(name) typedef enum name
#define DOZ_UNNAMED_ENUM(name) typedef int32_t name
#endif

/* ---- Status codes --------------------------------------------------------
 * 0 is success. 0 to 44 have names in DOZStatusStrings. 46 to 49 are returned
 * without a name. Codes that pipeline elements report pass through unchanged,
 * so any number may reach a caller. */
DOZ_ENUM(tagDOZStatus) {
    DOZ_SUCCESS = 0,
    DOZ_FAILED = 1,
    DOZ_FAILED_TO_LOAD_PLUGINS = 2,
    DOZ_FAILED_TO_READ_INI_FILE = 3,
    DOZ_INVALID_STATE = 4,
    DOZ_INVALID_MECHANISM_PREFIX = 5,
    DOZ_INVALID_PRINTHEAD_PREFIX = 6,
    DOZ_INVALID_COMMON_PREFIX = 7,
    DOZ_INSUFFICIENT_MEMORY = 8,
    DOZ_INVALID_SENDCOMMAND_POINTER = 9,
    DOZ_NEGATIVE_FORM_MOVEMENT = 10,
    DOZ_INVALID_HORIZONTAL_POSITION = 11,
    DOZ_INVALID_INDEX = 12,
    DOZ_INVALID_VALUE = 13,
    DOZ_INVALID_HORIZONTAL_RESOLUTION = 14,
    DOZ_INVALID_VERTICAL_RESOLUTION = 15,
    DOZ_INVALID_LEFT_MARGIN = 16,
    DOZ_INVALID_TOP_MARGIN = 17,
    DOZ_INVALID_PRINTABLE_WIDTH = 18,
    DOZ_INVALID_PRINTABLE_HEIGHT = 19,
    DOZ_INVALID_PHYSICAL_WIDTH = 20,
    DOZ_INVALID_PRINT_QUALITY = 21,
    DOZ_INVALID_COLOR_PREFERENCE = 22,
    DOZ_INVALID_MEDIA_TYPE = 23,
    DOZ_INVALID_PAPER_TRAY = 24,
    DOZ_INVALID_PAPER_CHARACTERISTICS = 25,
    DOZ_INVALID_PAGE_INTENT = 26,
    DOZ_INVALID_HALFTONE_ALGORITHM = 27,
    DOZ_INVALID_RASTER_FORMAT = 28,
    DOZ_INVALID_CARTRIDGE = 29,
    DOZ_INVALID_ALIGNMENT_DRAFT_HORIZONTAL = 30,
    DOZ_INVALID_ALIGNMENT_NONDRAFT_HORIZONTAL = 31,
    DOZ_INVALID_ALIGNMENT_DRAFT_VERTICAL = 32,
    DOZ_INVALID_ALIGNMENT_NONDRAFT_VERTICAL = 33,
    DOZ_INVALID_ALIGNMENT_SLOT1_DRAFT_BIDI = 34,
    DOZ_INVALID_ALIGNMENT_SLOT2_DRAFT_BIDI = 35,
    DOZ_INVALID_ALIGNMENT_SLOT1_NONDRAFT_BIDI = 36,
    DOZ_INVALID_ALIGNMENT_SLOT2_NONDRAFT_BIDI = 37,
    DOZ_INVALID_ALIGNMENT_SLOT1_SKEW_VALUE = 38,
    DOZ_INVALID_ALIGNMENT_SLOT2_SKEW_VALUE = 39,
    DOZ_INVALID_ALIGNMENT_SLOT1_SKEW_PATTERN = 40,
    DOZ_INVALID_ALIGNMENT_SLOT2_SKEW_PATTERN = 41,
    DOZ_INVALID_COLOR_TABLE = 42,
    DOZ_INVALID_DOZ_POINTER = 43,
    DOZ_NOT_SUPPORTED = 44,
    /* Returned without a name. */
    DOZ_PASSTHROUGH_INIT_FAILED = 46,  /* the entry pass-through element failed to initialise */
    DOZ_PAGE_END_ERROR = 47,           /* a page end reported 47; the page still counts as ended */
    DOZ_SETTING_NOT_SET = 48,          /* a getter asked for a setting never set (GetPaperSize) */
    DOZ_PRINTER_ID_NOT_ACCEPTED = 49   /* the printer id given at document start was refused */
} tagDOZStatus;

/* Number of entries of DOZStatusStrings (codes 0 to 44). */
#define DOZ_STATUS_NAME_COUNT 45

/* ---- Setting enumerations --------------------------------------------- */

DOZ_ENUM(tagDOZInputResolutionType) {
    IR_HORIZONTAL = 0,
    IR_VERTICAL = 1
} tagDOZInputResolutionType;

DOZ_ENUM(tagDOZCartridgeLocationType) {
    CL_SLOT1 = 0,
    CL_SLOT2 = 1,
    CL_ENDOF = 2
} tagDOZCartridgeLocationType;

/* Colour bank of a cartridge. */
DOZ_ENUM(tagDOZColorBankType) {
    CB_COLORBANK1 = 0,
    CB_COLORBANK2 = 1,
    CB_COLORBANK3 = 2,
    CB_ENDOF = 3
} tagDOZColorBankType;

DOZ_ENUM(tagDOZCartridgeType) {
    CT_NOT_SET = 0,
    CT_NONE = 1,
    CT_Kcm = 2,
    CT_K = 3,
    CT_CMY = 4,
    CT_CMY_PIGMENTED = 5,
    CT_ENDOF = 6
} tagDOZCartridgeType;

/* Colour order descriptor of a cartridge (drop counts name it). The table has
 * no "_ENDOF" entry. */
DOZ_ENUM(tagDOZColorOrderDescriptorType) {
    CD_NONE = 0,
    CD_CMY = 1,
    CD_CcMmYy = 2,
    CD_Kcm = 3,
    CD_K = 4
} tagDOZColorOrderDescriptorType;

DOZ_ENUM(tagDOZPageIntentType) {
    PI_NOT_SET = 0,
    PI_PHOTO = 1,
    PI_GRAPHIC = 2,
    PI_ENDOF = 3
} tagDOZPageIntentType;

DOZ_ENUM(tagDOZOutputPrintQualityType) {
    PQ_NOT_SET = 0,
    PQ_QUICK_PRINT = 1,
    PQ_NORMAL = 2,
    PQ_BETTER = 3,
    PQ_BEST = 4,
    PQ_ENDOF = 5
} tagDOZOutputPrintQualityType;

DOZ_ENUM(tagDOZColorPreferenceType) {
    CP_NOT_SET = 0,
    CP_VIVID = 1,
    CP_NATURAL = 2,
    CP_AUTOMATIC = 3,
    CP_ENDOF = 4
} tagDOZColorPreferenceType;

/* Media classes. The media-type setter takes the wider raw range 1 to 18 and
 * maps it onto these classes (class 10 is used as well). */
DOZ_ENUM(tagDOZMediaType) {
    MT_NOT_SET = 0,
    MT_PLAIN = 1,
    MT_COATED = 2,
    MT_GLOSSY = 3,
    MT_TRANSPARENCY = 4,
    MT_IRON_ON_TRANSFER = 5,
    MT_GREETING_CARD = 6,
    MT_ENDOF = 7
} tagDOZMediaType;

DOZ_ENUM(tagDOZPaperCharacteristicsType) {
    PC_NOT_SET = 0,
    PC_NORMAL = 1,
    PC_BANNER = 2,
    PC_ENVELOPE = 3,
    PC_HAGAKI = 4,
    PC_CARDSTOCK = 5,
    PC_LABEL = 6,
    PC_A5 = 7,
    PC_A4 = 8,
    PC_LEGAL = 9,
    PC_EXECTIVE = 10,
    PC_4X6_IN = 11,
    PC_10X15_CM = 12,
    PC_4X8_IN = 13,
    PC_10X20_CM = 14,
    PC_B5 = 15,
    PC_STATEMENT = 16,
    PC_L = 17,
    PC_2L = 18,
    PC_3_5X5_IN = 19,
    PC_13X18_CM = 20,
    PC_ENDOF = 21
} tagDOZPaperCharacteristicsType;

DOZ_ENUM(tagDOZPaperTrayLocationType) {
    PT_NOT_SET = 0,
    PT_MANUAL = 1,
    PT_TRAY1 = 2,
    PT_TRAY2 = 3,
    PT_PRINTER_SELECTED = 4,
    PT_ENDOF = 5
} tagDOZPaperTrayLocationType;

DOZ_ENUM(tagDOZHalftoneAlgorithmType) {
    HA_NOT_SET = 0,
    HA_QUALITY_DIFFUSION = 1,
    HA_SPEED_DIFFUSION = 2,
    HA_BAYER_MATRIX = 3,
    HA_CLUSTER_MATRIX = 4,
    HA_ENDOF = 5
} tagDOZHalftoneAlgorithmType;

/* Index of an alignment value. Only 0 to 11 have names; the index runs from 0
 * to DOZ_ALIGNMENT_FIELD_COUNT - 1. */
DOZ_ENUM(tagDOZAlignmentFieldType) {
    AF_DRAFT_HORIZONTAL = 0,
    AF_NONDRAFT_HORIZONTAL = 1,
    AF_DRAFT_VERTICAL = 2,
    AF_NONDRAFT_VERTICAL = 3,
    AF_SLOT1_DRAFT_BIDI = 4,
    AF_SLOT2_DRAFT_BIDI = 5,
    AF_SLOT1_NONDRAFT_BIDI = 6,
    AF_SLOT2_NONDRAFT_BIDI = 7,
    AF_SLOT1_SKEW_VALUE = 8,
    AF_SLOT2_SKEW_VALUE = 9,
    AF_SLOT1_SKEW_PATTERN = 10,
    AF_SLOT2_SKEW_PATTERN = 11
} tagDOZAlignmentFieldType;

#define DOZ_ALIGNMENT_FIELD_COUNT 37

/* Raster formats: 1-5 packed RGB (3, 3, 4, 4, 4 bytes per pixel), 6-7 planar
 * RGB with a fourth plane, 8 grey, 9 planar CMYK, 10 packed CMYK, 11-22
 * binary (halftoned) planes. */
DOZ_ENUM(tagDOZRasterFormatType) {
    RF_NOT_SET = 0,
    RF_RGBCONTONE_RGBRGB = 1,
    RF_RGBCONTONE_BGRBGR = 2,
    RF_RGBCONTONE_XRGBXRGB = 3,
    RF_RGBCONTONE_RGBMRGBM = 4,
    RF_RGBCONTONE_RGBXRGBX = 5,
    RF_RGBCONTONE_RRGGBBMM = 6,
    RF_RGBCONTONE_RRGGBBXX = 7,
    RF_RGBCONTONE_GRAY = 8,
    RF_CMYKCONTONE_CCCMMMYYYKKK = 9,
    RF_CMYKCONTONE_CMYKCMYKCMYK = 10,
    RF_CMYKBINARY_K = 11,
    RF_CMYKBINARY_CMY = 12,
    RF_CMYKBINARY_CMYK = 13,
    RF_CMYKBINARY_CCMMYY = 14,
    RF_CMYKBINARY_CCMMYYK = 15,
    RF_CMYKBINARY_CMYcmK = 16,
    RF_CMYKBINARY_CcMmYy = 17,
    RF_CMYKBINARY_CcMmYyK = 18,
    RF_CMYKBINARY_CCccMMmmYYyy = 19,
    RF_CMYKBINARY_CCccMMmmYYyyK = 20,
    RF_CMYKBINARY_CCMMYYcmK = 21,
    RF_CMYKBINARY_CcMmYyCcMmKk = 22,
    RF_ENDOF = 23
} tagDOZRasterFormatType;

/* Settings whose values have no names. */
DOZ_UNNAMED_ENUM(tagDOZDuplexType);              /* 1 to 3 */
DOZ_UNNAMED_ENUM(tagDOZDuplexDryTimeDelayType);  /* 1 to 3 */
DOZ_UNNAMED_ENUM(tagHPEcolorContentType);        /* 1 to 3 */
DOZ_UNNAMED_ENUM(tagDOZImageSharpeningLevel);    /* 1 to 12 */
DOZ_UNNAMED_ENUM(tagGrayScaleType);              /* any 32-bit value */
DOZ_UNNAMED_ENUM(tagSmartCopyType);              /* any 32-bit value */
DOZ_UNNAMED_ENUM(tagPageCharacteristicsType);    /* any 32-bit value */

/* ---- Printer and cartridge enumerations ------------------------------- */

/* The name table names 0 to 4 and ends with "PF_ENDOF" at 5; the printer
 * family setup also uses 5 (Ostrel) and 6 (Mundrake), which are valid values
 * of the type. */
DOZ_ENUM(tagPrinterFamily) {
    PF_NOT_SET = 0,
    PF_ZORMEL = 1,
    PF_PLIVARD = 2,
    PF_GRESSOK = 3,
    PF_TAVRUNE = 4,
    PF_OSTREL = 5,
    PF_MUNDRAKE = 6
} tagPrinterFamily;

/* Number of entries of PrinterFamilyStrings, "PF_ENDOF" included. */
#define PRINTER_FAMILY_NAME_COUNT 6

/* The name table names 0 to 5 and ends with "PSF_ENDOF" at 6; the printer
 * family setup derives further sub-families from the printer id (5 to 12, 14,
 * 30 to 34, 41 ...), all valid values of the type. */
DOZ_ENUM(tagPrinterSubFamily) {
    PSF_NOT_SET = 0,
    PSF_MORVESTA = 1,
    PSF_MORVESTAPLUS = 2,
    PSF_ZELMORAN = 3,
    PSF_ULMARDE = 4,
    PSF_LORMISH = 5,
    PSF_GALDRIM = 30   /* ignores the header parity of calibration data */
} tagPrinterSubFamily;

#define PRINTER_SUBFAMILY_NAME_COUNT 7

DOZ_ENUM(tagPrintDirection) {
    PD_RTOL = 0,
    PD_LTOR = 1,
    PD_BIDI = 2,
    PD_DEFAULT = 3,
    PD_ENDOF = 4
} tagPrintDirection;

DOZ_ENUM(tagCartridgeFamily) {
    CF_NOT_SET = 0,
    CF_TARNVEL = 1,
    CF_SKEMBLE = 2,
    CF_VORDAKIN = 3,
    CF_WISTRAM = 4,
    CF_DELVARIK = 5,
    CF_ENDOF = 6
} tagCartridgeFamily;

/* The binary CMYK descriptor: the print-mode number (0 to 150) carried by the
 * property "CMYKBinaryDescriptor". Computed by the printer-family setup. */
DOZ_ENUM(tagBinaryCMYKDescriptor) {
    BD_NOT_SET = 0
} tagBinaryCMYKDescriptor;

/* Swath compression: 2 block mask, 3 group mask; other values mean none. */
DOZ_UNNAMED_ENUM(tagDOZCompressionType);

/* ---- Drop counts -------------------------------------------------------- */

/* One cartridge slot's drop counts: cartridge type, colour order descriptor
 * and six drop counts, eight 32-bit values. */
typedef struct tagDropCountsSlot {
    tagDOZCartridgeType eCartridgeType;
    tagDOZColorOrderDescriptorType eColorOrderDescriptor;
    uint32_t ab4DropCount[6];
} tagDropCountsSlot;

/* Both slots, slot 1 first. */
typedef struct tagDropCounts {
    tagDropCountsSlot Slot[2];
} tagDropCounts;

/* ---- Name tables (exported by libvexahpec.so) --------------------------
 * Arrays of names indexed by value; the sizes are the tables' entry counts. */
#ifdef __cplusplus
extern "C" {
#endif

extern const char* const DOZStatusStrings[DOZ_STATUS_NAME_COUNT];
extern const char* const DOZInputResolutionTypeStrings[2];
extern const char* const DOZCartridgeLocationTypeStrings[3];
extern const char* const DOZColorBankTypeStrings[4];
extern const char* const DOZCartridgeTypeStrings[7];
extern const char* const DOZColorOrderDescriptorStrings[5];
extern const char* const DOZPageIntentTypeStrings[4];
extern const char* const DOZOutputPrintQualityTypeStrings[6];
extern const char* const DOZColorPreferenceTypeStrings[5];
extern const char* const DOZMediaTypeStrings[8];
extern const char* const DOZPaperCharacteristicsTypeStrings[22];
extern const char* const DOZPaperTrayLocationTypeStrings[6];
extern const char* const DOZHalftoneAlgorithmTypeStrings[6];
/* Indexed 0 to 36 like the alignment values; only 0 to 11 have names, the
 * other entries are null. */
extern const char* const DOZAlignmentFieldTypeStrings[DOZ_ALIGNMENT_FIELD_COUNT];
extern const char* const PrinterFamilyStrings[PRINTER_FAMILY_NAME_COUNT];
extern const char* const PrinterSubFamilyStrings[PRINTER_SUBFAMILY_NAME_COUNT];
extern const char* const PrintDirectionStrings[5];
extern const char* const CartridgeFamilyStrings[7];
extern const char* const DOZRasterFormatTypeStrings[24];

#ifdef __cplusplus
}
#endif

#endif /* VEXA_DOZTYPES_H */
