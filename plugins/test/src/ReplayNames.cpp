// ReplayNames.cpp - the enumerator name tables of the image replay element.
#include "ReplayNames.h"

#include <string.h>

namespace {

// Each row pairs the exact text accepted for a property with the value that ReplayLookupName
// stores for it. Matching uses strcmp, so case and spelling must match exactly.
const ReplayNameRow kPrintDirection[] = {
    {"PD_RTOL", 0}, {"PD_LTOR", 1}, {"PD_BIDI", 2}, {"PD_DEFAULT", 3},
};
const ReplayNameRow kCartridgeFamily[] = {
    {"CF_NOT_SET", 0}, {"CF_TARNVEL", 1}, {"CF_SKEMBLE", 2},
    {"CF_VORDAKIN", 3}, {"CF_WISTRAM", 4}, {"CF_DELVARIK", 5},
};
// The engine's printer families and two more that the replay accepts.
const ReplayNameRow kPrinterFamily[] = {
    {"PF_NOT_SET", 0}, {"PF_ZORMEL", 1}, {"PF_PLIVARD", 2}, {"PF_GRESSOK", 3},
    {"PF_TAVRUNE", 4}, {"PF_OSTREL", 5}, {"PF_MUNDRAKE", 6},
};
const ReplayNameRow kColorPreference[] = {
    {"CP_NOT_SET", 0}, {"CP_VIVID", 1}, {"CP_NATURAL", 2}, {"CP_AUTOMATIC", 3},
};
const ReplayNameRow kPageIntent[] = {
    {"PI_NOT_SET", 0}, {"PI_PHOTO", 1}, {"PI_GRAPHIC", 2},
};
const ReplayNameRow kMediaType[] = {
    {"MT_NOT_SET", 0}, {"MT_PLAIN", 1}, {"MT_COATED", 2}, {"MT_GLOSSY", 3},
    {"MT_TRANSPARENCY", 4}, {"MT_IRON_ON_TRANSFER", 5}, {"MT_GREETING_CARD", 6},
};
const ReplayNameRow kPaperTray[] = {
    {"PT_NOT_SET", 0}, {"PT_MANUAL", 1}, {"PT_TRAY1", 2}, {"PT_TRAY2", 3},
    {"PT_PRINTER_SELECTED", 4},
};
// "PC_ENDOF" is the engine's end marker, 21.
const ReplayNameRow kPaperCharacteristics[] = {
    {"PC_NOT_SET", 0}, {"PC_NORMAL", 1}, {"PC_BANNER", 2},
    {"PC_ENVELOPE", 3}, {"PC_HAGAKI", 4}, {"PC_ENDOF", 21},
};
// Only the upper-case words TRUE and FALSE are accepted; text such as "true" or "1" fails the
// lookup.
const ReplayNameRow kYesNo[] = {
    {"TRUE", 1}, {"FALSE", 0},
};

// Rows are not in value order. That does not matter for lookup, because ReplayLookupName searches
// by name. PSF_LORMISH and PSF_MARVUNT both give 5, so a value-to-name mapping could not tell them
// apart. Values 34 and 41 have no name here and cannot be given as text.
const ReplayNameRow kPrinterSubFamily[] = {
    {"PSF_NOT_SET", 0},
    {"PSF_MORVESTA", 1},
    {"PSF_MORVESTAPLUS", 2},
    {"PSF_ZELMORAN", 3},
    {"PSF_ULMARDE", 4},
    {"PSF_LORMISH", 5},
    {"PSF_MARVUNT", 5},
    {"PSF_PRELVOND", 6},
    {"PSF_IRVELDA", 7},
    {"PSF_ODRIM", 8},
    {"PSF_OSKALD", 9},
    {"PSF_ABRENT", 25},
    {"PSF_KALDERIM", 26},
    {"PSF_YARDELOK", 27},
    {"PSF_EMBRASK", 10},
    {"PSF_ARVISKEL", 11},
    {"PSF_KELVOTH", 12},
    {"PSF_DALVETH", 13},
    {"PSF_GLENTARV", 14},
    {"PSF_FENTORIC", 15},
    {"PSF_QUENTRAL", 30},
    {"PSF_JARNISK", 31},
    {"PSF_ELVARDO", 32},
    {"PSF_PALVERN", 33},
    {"PSF_ILVORN", 16},
    {"PSF_HUSTRAVE", 17},
    {"PSF_RASKOVIL", 18},
    {"PSF_BROMLE", 19},
    {"PSF_HESKAL", 20},
    {"PSF_FORMISK", 21},
    {"PSF_GALDRIM", 22},
    {"PSF_LUNDAVRE", 23},
    {"PSF_JOSKARVEN", 24},
    {"PSF_NURVEK", 35},
    {"PSF_CORVISH", 36},
    {"PSF_BELMORK", 28},
    {"PSF_WENTRAL", 29},
    {"PSF_NESTRAVEL", 37},
    {"PSF_CADRENT", 38},
    {"PSF_XOLVEN", 39},
    {"PSF_TURVISK", 40},
    {"PSF_SELVARD", 42},
    {"PSF_VORNISK", 43},
    {"PSF_QUORVATH", 44},
    {"PSF_DUSKAVEL", 45},
};
// Value 8 has no name in this table, so it cannot be given as text.
const ReplayNameRow kRasterFormat[] = {
    {"RF_NOT_SET", 0},
    {"RF_RGBCONTONE_RGBRGB", 1},
    {"RF_RGBCONTONE_BGRBGR", 2},
    {"RF_RGBCONTONE_XRGBXRGB", 3},
    {"RF_RGBCONTONE_RGBMRGBM", 4},
    {"RF_RGBCONTONE_RGBXRGBX", 5},
    {"RF_RGBCONTONE_RRGGBBMM", 6},
    {"RF_RGBCONTONE_RRGGBBXX", 7},
    {"RF_CMYKCONTONE_CCCMMMYYYKKK", 9},
    {"RF_CMYKCONTONE_CMYKCMYKCMYK", 10},
    {"RF_CMYKBINARY_K", 11},
    {"RF_CMYKBINARY_CMY", 12},
    {"RF_CMYKBINARY_CMYK", 13},
    {"RF_CMYKBINARY_CCMMYY", 14},
    {"RF_CMYKBINARY_CCMMYYK", 15},
    {"RF_CMYKBINARY_CMYcmK", 16},
    {"RF_CMYKBINARY_CcMmYy", 17},
    {"RF_CMYKBINARY_CcMmYyK", 18},
    {"RF_CMYKBINARY_CCccMMmmYYyy", 19},
    {"RF_CMYKBINARY_CCccMMmmYYyyK", 20},
    {"RF_CMYKBINARY_CCMMYYcmK", 21},
    {"RF_CMYKBINARY_CcMmYyCcMmKk", 22},
    {"RF_CMYKBINARY_CCccMMmmYYyycmK", 23},
    {"RF_CMYKBINARY_CcMmYycmK", 24},
    {"RF_CMYKBINARY_CcMmYyccmmKK", 25},
    {"RF_CMYKBINARY_CCccMMmmYYyyccmmKK", 26},
};
// Values here are sparse. Any value without a row, such as 1 through 4, cannot be given as text,
// and the next row after BD_NOT_SET starts at 5.
const ReplayNameRow kDescriptor[] = {
    {"BD_NOT_SET", 0},
    {"K_300x600_1Pass", 5},
    {"CMY_300x600_1Pass", 6},
    {"CMYK_300x600_1Pass", 7},
    {"K_600x600_1Pass", 8},
    {"CMY_600x600_1Pass", 9},
    {"CMYK_600x600_1Pass", 10},
    {"CcMmYy_600x600_1Pass", 11},
    {"CcMmYyK_600x600_1Pass", 12},
    {"CMYcmK_600x600_1Pass", 13},
    {"K_600x600_2Pass", 14},
    {"CMY_600x600_2Pass", 15},
    {"CMYK_600x600_2Pass", 16},
    {"CCMMYY_600x600_2Pass", 17},
    {"CCMMYYK_600x600_2Pass", 18},
    {"CcMmYy_600x600_2Pass", 19},
    {"CcMmYyK_600x600_2Pass", 20},
    {"CMYcmK_600x600_2Pass", 21},
    {"K_600x600_3Pass", 22},
    {"CMY_600x600_3Pass", 23},
    {"CMYK_600x600_3Pass", 24},
    {"CMYcmK_600x600_3Pass", 25},
    {"K_600x600_4Pass", 26},
    {"CMY_600x600_4Pass", 27},
    {"CMYK_600x600_4Pass", 28},
    {"CCMMYY_600x600_4Pass", 29},
    {"CCMMYYK_600x600_4Pass", 30},
    {"CcMmYy_600x600_4Pass", 31},
    {"CcMmYyK_600x600_4Pass", 32},
    {"CCccMMmmYYyy_600x600_4Pass", 33},
    {"CCccMMmmYYyyK_600x600_4Pass", 34},
    {"CMYcmK_600x600_4Pass", 35},
    {"K_1200x600_2Pass", 36},
    {"CMY_1200x600_2Pass", 37},
    {"CMYK_1200x600_2Pass", 38},
    {"CcMmYy_1200x600_2Pass", 39},
    {"CcMmYyK_1200x600_2Pass", 40},
    {"K_1200x600_4Pass", 41},
    {"CMY_1200x600_4Pass", 42},
    {"CMYK_1200x600_4Pass", 43},
    {"CcMmYy_1200x600_4Pass", 44},
    {"CcMmYy_1200x600_8Pass", 45},
    {"CcMmYyK_1200x600_4Pass", 46},
    {"CcMmYyK_1200x600_8Pass", 47},
    {"K_1200x1200_4Pass", 48},
    {"CMY_1200x1200_4Pass", 49},
    {"CMYK_1200x1200_4Pass", 50},
    {"CcMmYy_1200x1200_4Pass", 51},
    {"CcMmYy_1200x1200_8Pass", 52},
    {"CcMmYyK_1200x1200_4Pass", 53},
    {"CcMmYyK_1200x1200_8Pass", 54},
    {"CMYcmK_1200x1200_4Pass", 55},
    {"K_2400x600_4Pass", 56},
    {"CMY_2400x600_4Pass", 57},
    {"CMYK_2400x600_4Pass", 58},
    {"CcMmYy_2400x600_4Pass", 59},
    {"CcMmYyK_2400x600_4Pass", 60},
    {"K_2400x600_8Pass", 61},
    {"CcMmYy_2400x600_8Pass", 62},
    {"CcMmYyK_2400x600_8Pass", 63},
    {"K_2400x1200_8Pass", 64},
    {"CMY_2400x1200_8Pass", 65},
    {"CMYK_2400x1200_8Pass", 66},
    {"CcMmYy_2400x1200_8Pass", 67},
    {"CcMmYyK_2400x1200_8Pass", 68},
    {"CMYcmK_2400x1200_8Pass", 69},
    {"K_2400x1200_16Pass", 70},
    {"CMY_2400x1200_16Pass", 71},
    {"CMYK_2400x1200_16Pass", 72},
    {"CcMmYy_2400x1200_16Pass", 73},
    {"CcMmYyK_2400x1200_16Pass", 74},
    {"CMYcmK_2400x1200_16Pass", 75},
    {"K_4800x600_8Pass", 76},
    {"CcMmYy_4800x600_8Pass", 77},
    {"CcMmYyK_4800x600_8Pass", 78},
    {"K_4800x1200_16Pass", 79},
    {"CMY_4800x1200_16Pass", 80},
    {"CMY_2400x2400_16Pass", 81},
    {"CMYK_4800x1200_16Pass", 82},
    {"CcMmYy_4800x1200_16Pass", 83},
    {"CcMmYyK_4800x1200_16Pass", 84},
    {"CMYcmK_4800x1200_16Pass", 85},
    {"CMY_1200x1200_8Pass", 93},
    {"CMY_1200x1200_8Pass_K_600x600_8Pass", 94},
    {"CMYcmK_1200x1200_8Pass", 100},
    {"CMYcmK_300x600_1Pass", 104},
    {"CCccMMmmYYyyccmmKK_600x600_2Pass", 105},
    {"CCccMMmmYYyyccmmKK_600x600_4Pass", 106},
    {"CcMmYycmK_1200x1200_8Pass", 108},
    {"CcMmYycmK_4800x1200_16Pass", 109},
    {"CcMmYycmK_600x600_1Pass", 110},
    {"CcMmYyccmmKK_600x600_2Pass", 111},
    {"CMYcm_2400x2400_16Pass", 116},
    {"CMY_1200x2400_16Pass", 117},
    {"CMYcm_1200x2400_16Pass", 118},
    {"K_300x1200_1Pass", 122},
    {"K_600x1200_2Pass", 123},
    {"CMYK_1200x1200_8Pass", 125},
    {"CMY_300x600_K_300x1200_1Pass", 126},
    {"CMY_1200x1200_2Pass_K_600x1200_1Pass", 127},
    {"CMY_1200x1200_4Pass_K_1200x1200_2Pass", 128},
    {"CMYcmK_1200x1200_2Pass", 129},
    {"CMY_1200x1200_2Pass", 130},
    {"CMYK_1200x1200_2Pass", 131},
    {"K_1200x1200_2Pass", 132},
    {"K_600x1200_1Pass", 134},
    {"K_1200x1200_1Pass", 135},
    {"K_4800x1200_4Pass", 136},
    {"K_4800x2400_8Pass", 137},
    {"CMYK_300x1200_1Pass", 138},
    {"CMY_300x1200_K_600x1200_1Pass", 139},
    {"CMYK_600x1200_1Pass", 140},
    {"CMY_2400x2400_8Pass", 141},
    {"CMYK_2400x2400_8Pass", 142},
    {"CMY_2400x1200_4Pass", 143},
    {"CMY_4800x2400_16Pass", 145},
    {"CMYK_4800x2400_16Pass", 146},
    {"CMY_1200x1200_2Pass_K_1200x1200_1Pass", 147},
    {"CMY_600x1200_K_1200x1200_1Pass", 148},
};

// The macro counts rows with sizeof, so it only works on a true array, not a pointer. A row added
// to any table above is counted with no other change.
#define TABLE(rows) {rows, sizeof rows / sizeof rows[0]}
// Each table is defined once here and shared by address through kKeyTables.
const ReplayNameTable kPrintDirectionTable = TABLE(kPrintDirection);
const ReplayNameTable kCartridgeFamilyTable = TABLE(kCartridgeFamily);
const ReplayNameTable kPrinterFamilyTable = TABLE(kPrinterFamily);
const ReplayNameTable kPrinterSubFamilyTable = TABLE(kPrinterSubFamily);
const ReplayNameTable kColorPreferenceTable = TABLE(kColorPreference);
const ReplayNameTable kRasterFormatTable = TABLE(kRasterFormat);
const ReplayNameTable kPageIntentTable = TABLE(kPageIntent);
const ReplayNameTable kMediaTypeTable = TABLE(kMediaType);
const ReplayNameTable kPaperTrayTable = TABLE(kPaperTray);
const ReplayNameTable kPaperCharacteristicsTable = TABLE(kPaperCharacteristics);
const ReplayNameTable kYesNoTable = TABLE(kYesNo);
const ReplayNameTable kDescriptorTable = TABLE(kDescriptor);

// Maps a property key to the table of names it accepts. Several keys share one table: both slot
// print directions, both slot cartridge families, and the six yes/no properties.
const struct {
    const char* key;
    const ReplayNameTable* table;
} kKeyTables[] = {
    {"Slot1PrintDirection", &kPrintDirectionTable},
    {"Slot2PrintDirection", &kPrintDirectionTable},
    {"Slot1CartridgeFamily", &kCartridgeFamilyTable},
    {"Slot2CartridgeFamily", &kCartridgeFamilyTable},
    {"PrinterFamily", &kPrinterFamilyTable},
    {"PrinterSubFamily", &kPrinterSubFamilyTable},
    {"ColorPreference", &kColorPreferenceTable},
    {"DOZRasterFormat", &kRasterFormatTable},
    {"PageIntent", &kPageIntentTable},
    {"MediaType", &kMediaTypeTable},
    {"PaperTrayLocation", &kPaperTrayTable},
    {"PaperCharacteristics", &kPaperCharacteristicsTable},
    {"GrayscaleOutput", &kYesNoTable},
    {"UseBothTrays", &kYesNoTable},
    {"EdgeDetection", &kYesNoTable},
    {"QuickPick", &kYesNoTable},
    {"EdgeToEdge", &kYesNoTable},
    {"DualHeadPrinting", &kYesNoTable},
    {"CMYKBinaryDescriptor", &kDescriptorTable},
};

}  // namespace

// Searches kKeyTables linearly for an exact, case-sensitive key. A null or unknown key returns
// nullptr, and ReplayLookupName answers 0 for any text when given that nullptr.
const ReplayNameTable* ReplayNameTableForKey(const char* key)
{
    if (!key) return nullptr;
    for (const auto& entry : kKeyTables)
        if (strcmp(entry.key, key) == 0) return entry.table;
    return nullptr;
}

// Returns 1 when text matches a row name exactly, storing that row's value. Returns 0 and leaves
// *value unchanged on a null table, null text or no match. value may be null, which only tests
// whether a name is accepted.
int ReplayLookupName(const ReplayNameTable* table, const char* text, uint32_t* value)
{
    if (!table || !text) return 0;
    // The first matching row wins, so if a name were listed twice, the later row would never be
    // used.
    for (unsigned i = 0; i < table->count; ++i) {
        if (strcmp(table->rows[i].name, text) == 0) {
            if (value) *value = table->rows[i].value;
            return 1;
        }
    }
    return 0;
}
