// BinaryDescriptor.cpp - the page's print mode (binary CMYK descriptor) from
// the cartridges, print quality, media and sub-family. The choice and the
// values each mode writes are tables, in the order of the family's mode list.
#include <stdio.h>

#include "PSS.h"

namespace {

// Values a mode writes into the descriptor set. Resolutions per slot:
// horizontal and vertical output, horizontal and vertical input.
struct ModeValues {
    // Mode number that FindMode matches and that is written as CMYKBinaryDescriptor; the table
    // cells below name modes by this number.
    uint16_t descriptor;
    uint16_t fileType;
    // Total plane count; in every row it equals s1Planes + s2Planes, e.g. mode 50 writes 4 = 3 + 1
    // and mode 48 writes 1 = 0 + 1.
    uint16_t planes;
    // Slot 1 resolutions in the order given above; a mode with s1Planes 0 still writes them, but
    // its slot 1 type is written as CT_NONE.
    uint32_t s1[4];
    uint16_t s1Passes, s1Planes;
    uint32_t s2[4];
    // s2Planes 0 clears slot 2's type unless the chosen cell has k set; a nonzero value sets
    // m_b4FadeK.
    uint16_t s2Passes, s2Planes;
};

// Every mode number named by a Cell appears once here; a number missing from the table makes
// FindMode return nullptr, and the page then keeps the defaults from ResetDescriptor.
const ModeValues kModes[] = {
    {3, 11, 3, {300, 300, 300, 300}, 1, 3, {300, 300, 300, 300}, 0, 0},
    {4, 12, 4, {300, 300, 300, 300}, 1, 3, {300, 300, 300, 300}, 1, 1},
    {6, 11, 3, {300, 600, 300, 600}, 1, 3, {300, 600, 300, 600}, 0, 0},
    {48, 10, 1, {1200, 1200, 1200, 1200}, 0, 0, {1200, 1200, 1200, 1200}, 4, 1},
    {49, 11, 3, {1200, 1200, 1200, 1200}, 4, 3, {1200, 1200, 1200, 1200}, 0, 0},
    {50, 12, 4, {1200, 1200, 1200, 1200}, 4, 3, {1200, 1200, 1200, 1200}, 4, 1},
    {55, 15, 6, {1200, 1200, 1200, 1200}, 4, 3, {1200, 1200, 1200, 1200}, 4, 3},
    {65, 11, 3, {2400, 1200, 2400, 1200}, 8, 3, {2400, 1200, 2400, 1200}, 0, 0},
    {66, 12, 4, {2400, 1200, 2400, 1200}, 8, 3, {2400, 1200, 2400, 1200}, 8, 1},
    {69, 15, 6, {2400, 1200, 2400, 1200}, 8, 3, {2400, 1200, 2400, 1200}, 8, 3},
    {79, 10, 1, {4800, 1200, 1200, 1200}, 0, 0, {4800, 1200, 1200, 1200}, 16, 1},
    {80, 11, 3, {4800, 1200, 1200, 1200}, 16, 3, {4800, 1200, 1200, 1200}, 0, 0},
    {81, 11, 3, {2400, 2400, 2400, 2400}, 16, 3, {2400, 2400, 2400, 2400}, 0, 0},
    {85, 15, 6, {4800, 1200, 1200, 1200}, 16, 3, {4800, 1200, 1200, 1200}, 16, 3},
    {93, 11, 3, {1200, 1200, 1200, 1200}, 8, 3, {1200, 1200, 1200, 1200}, 0, 0},
    {100, 15, 6, {1200, 1200, 1200, 1200}, 8, 3, {1200, 1200, 1200, 1200}, 8, 3},
    {104, 15, 6, {300, 600, 300, 600}, 1, 3, {300, 600, 300, 600}, 1, 3},
    {118, 15, 6, {1200, 2400, 1200, 2400}, 16, 3, {1200, 2400, 1200, 2400}, 16, 3},
    {119, 11, 3, {2400, 2400, 2400, 2400}, 32, 3, {2400, 2400, 2400, 2400}, 0, 0},
    {120, 15, 6, {1200, 2400, 1200, 2400}, 32, 3, {1200, 2400, 1200, 2400}, 32, 3},
    {121, 15, 6, {1200, 2400, 1200, 2400}, 8, 3, {1200, 2400, 1200, 2400}, 8, 3},
    {122, 10, 1, {300, 1200, 300, 600}, 0, 0, {300, 1200, 300, 600}, 1, 1},
    {123, 10, 1, {1200, 1200, 600, 1200}, 0, 0, {1200, 1200, 600, 1200}, 2, 1},
    {124, 10, 1, {1200, 1200, 1200, 1200}, 0, 0, {1200, 1200, 1200, 1200}, 8, 1},
    {125, 12, 4, {1200, 1200, 1200, 1200}, 8, 3, {1200, 1200, 1200, 1200}, 8, 1},
    {126, 12, 4, {300, 600, 300, 600}, 1, 3, {300, 1200, 300, 600}, 1, 1},
    {127, 12, 4, {1200, 1200, 1200, 1200}, 2, 3, {600, 1200, 600, 1200}, 1, 1},
    {128, 12, 4, {1200, 1200, 1200, 1200}, 4, 3, {1200, 1200, 1200, 1200}, 2, 1},
    {129, 15, 6, {1200, 1200, 1200, 1200}, 2, 3, {1200, 1200, 1200, 1200}, 2, 3},
    {130, 11, 3, {1200, 1200, 1200, 1200}, 2, 3, {1200, 1200, 1200, 1200}, 0, 0},
};

// Linear search by descriptor; nullptr when no row matches.
const ModeValues* FindMode(int descriptor) {
    for (const ModeValues& m : kModes)
        if (m.descriptor == descriptor) return &m;
    return nullptr;
}

// One cell of a choice table: the mode by sub-family group (G1, G2, G3), the
// draft model's mode (0: as its group), and whether a colour-only mode is
// chosen while a black cartridge is in slot 2.
struct Cell {
    // Mode numbers per sub-family group, the draft model's override (0 for none), and k, which
    // keeps slot 2's type when the mode has no slot-2 planes.
    uint8_t g1, g2, g3, draft, k;
};

// All and AllK use one mode for every group; the K variants differ only in setting k.
constexpr Cell All(uint8_t m) { return {m, m, m, 0, 0}; }
constexpr Cell AllK(uint8_t m) { return {m, m, m, 0, 1}; }
constexpr Cell Groups(uint8_t g1, uint8_t g2, uint8_t g3) { return {g1, g2, g3, 0, 0}; }
constexpr Cell GroupsK(uint8_t g1, uint8_t g2, uint8_t g3) { return {g1, g2, g3, 0, 1}; }
// Draft(3, 6) gives mode 3 to the draft model and mode 6 to every group otherwise.
constexpr Cell Draft(uint8_t draft, uint8_t other) { return {other, other, other, draft, 0}; }
constexpr Cell DraftK(uint8_t draft, uint8_t other) { return {other, other, other, draft, 1}; }

// Black only: [quality 1-4][media 1-6].
const Cell kBlackOnly[4][6] = {
    {All(122), All(122), All(48), All(122), All(122), All(122)},
    {All(123), All(48), All(124), All(48), All(48), All(48)},
    {All(48), All(124), All(124), All(124), All(124), All(124)},
    {All(48), All(124), All(79), All(124), All(124), All(124)},
};

// Colour only: [quality][plain, coated, glossy, transparency, iron-on, greeting card].
const Cell kColourOnly[4][6] = {
    {Draft(3, 6), Draft(3, 6), Groups(65, 49, 49), Draft(3, 6), Draft(3, 6), Draft(3, 6)},
    {All(130), All(49), Groups(81, 93, 65), All(49), All(49), All(49)},
    {All(49), Groups(65, 93, 65), Groups(81, 93, 65), Groups(65, 93, 65), Groups(65, 93, 65),
     Groups(65, 93, 65)},
    {All(49), Groups(65, 93, 65), Groups(119, 80, 81), Groups(65, 93, 65), Groups(65, 93, 65),
     Groups(65, 93, 65)},
};

// Colour and photo: [quality][plain, coated, glossy, transparency, iron-on, greeting card].
const Cell kColourPhoto[4][6] = {
    {All(104), All(104), Groups(121, 55, 55), All(104), All(104), All(104)},
    {All(129), All(55), Groups(118, 100, 69), All(55), All(55), All(55)},
    {All(55), Groups(121, 100, 69), Groups(120, 100, 118), Groups(121, 100, 69),
     Groups(121, 100, 69), Groups(121, 100, 69)},
    {All(55), Groups(121, 100, 69), Groups(120, 85, 118), Groups(121, 100, 69),
     Groups(121, 100, 69), Groups(121, 100, 69)},
};

// Colour and black: [quality][plain, coated, glossy, transparency with photo
// intent, transparency otherwise, iron-on, greeting card].
const Cell kColourBlack[4][7] = {
    {Draft(4, 126), Draft(4, 126), GroupsK(65, 49, 49), DraftK(3, 6), Draft(4, 126), DraftK(3, 6),
     Draft(4, 126)},
    {All(127), All(50), GroupsK(81, 93, 65), AllK(49), All(50), AllK(49), All(50)},
    {All(128), Groups(66, 125, 66), GroupsK(81, 93, 65), GroupsK(65, 93, 65), Groups(66, 125, 66),
     GroupsK(65, 93, 65), Groups(66, 125, 66)},
    {All(128), Groups(66, 125, 66), GroupsK(119, 80, 81), GroupsK(65, 93, 65), Groups(66, 125, 66),
     GroupsK(65, 93, 65), Groups(66, 125, 66)},
};

// Maps sub-family values to a column of a Cell; any value not listed, known or not, falls to group
// 1, e.g. 32 gives group 3 and so g3.
int Group(int32_t subFamily) {
    switch (subFamily) {
        case 14: case 30: case 31: case 33: return 2;
        case 32: case 41: return 3;
        default: return 1;
    }
}

// The draft mode wins only for the draft model and a nonzero draft field; otherwise the group
// picks g1, g2 or g3.
uint8_t Pick(const Cell& cell, int group, bool draft) {
    if (draft && cell.draft) return cell.draft;
    return group == 1 ? cell.g1 : (group == 2 ? cell.g2 : cell.g3);
}

}  // namespace

void PSS::GenerateBinaryCMYKDescriptor() {
    // 1. Defaults.
    ResetDescriptor();
    // Without a printer or job only the defaults are written, and m_b4FadeK and m_b4DualPrinting
    // keep their earlier values.
    if (!m_pPrinter || !m_pJob) return;

    // 2. Sub-family.
    tagPrinterSubFamily subFamily = m_eSubFamily;
    // Starts from m_eSubFamily; GetPrinterSubFamily may replace it in the local copy.
    GetPrinterSubFamily(&subFamily);
    // Cleared here so every later early return leaves it 0; only a written mode with slot-2 planes
    // sets it again.
    m_b4FadeK = 0;

    // 3. Dual printing option.
    switch (int32_t(subFamily)) {
        // These sub-families get dual printing; any other gets 0.
        case 7: case 8: case 9: case 10: case 11: case 14: case 30: case 31: case 32: case 33:
        case 34: case 41:
            m_b4DualPrinting = 1;
            break;
        default:
            m_b4DualPrinting = 0;
            break;
    }
    // With debug settings the computed value is only the default; a DualHeadPrinting entry in the
    // configuration replaces it.
    if (m_b2UseDebugSettings) {
        m_Configuration.ReadConfig(m_achConfigPath, "Configuration");
        unsigned int value = m_b4DualPrinting;
        m_Configuration.GetProperty("DualHeadPrinting", &value, m_b4DualPrinting, "Configuration");
        m_b4DualPrinting = value;
    }

    // 4. Slot normalisation.
    tagDOZCartridgeType slot[2] = {m_aeSlotType[0], m_aeSlotType[1]};
    // A slot not in use becomes CT_NONE whatever its type; a slot in use but reported empty takes
    // CMY for slot 1 or K for slot 2.
    const tagDOZCartridgeType defaults[2] = {CT_CMY, CT_K};
    for (int s = 0; s < 2; ++s) {
        if (!m_afSlotUse[s])
            slot[s] = CT_NONE;
        else if (slot[s] == CT_NONE)
            slot[s] = defaults[s];
    }

    const Media& media = m_pPrinter->m_Media;
    const PrintJob& job = *m_pJob;
    const int32_t quality = job.m_eMappedPrintQuality;
    const int32_t mt = media.m_eMediaType;
    const int32_t pageChars = job.m_ePageCharacteristics;
    const bool glossy = mt == MT_GLOSSY;

    // 5. Reductions of a colour and black set.
    if (slot[0] == CT_CMY && slot[1] == CT_K) {
        // These checks run in order and stop at the first black-only match, and colourOnly is set
        // only when blackOnly is not, so at most one slot is cleared; e.g. pageChars 2 on plain
        // media clears slot 1 and the black-only table is used.
        bool blackOnly = false, colourOnly = false;
        if (pageChars == 2 && !glossy) blackOnly = true;
        if (!blackOnly && pageChars == 3 && !glossy && (quality == 1 || job.m_eGrayscaleOutput == 2))
            blackOnly = true;
        if (!blackOnly && pageChars == 1 &&
            (job.m_eGrayscaleOutput == 2 || job.m_eGrayscaleOutput == 3))
            blackOnly = true;
        // Envelope paper drops the black slot and uses the colour-only table.
        if (!blackOnly && media.m_ePaperCharacteristics == PC_ENVELOPE) colourOnly = true;
        // Plain media with colour content 1 is printed black only.
        if (!blackOnly && !colourOnly && mt == MT_PLAIN && job.m_eColorContent == 1) blackOnly = true;
        if (blackOnly) slot[0] = CT_NONE;
        if (colourOnly) slot[1] = CT_NONE;
    }

    // 6. The mode.
    if (quality < 1 || quality > 4 || mt < 1 || mt > 6) return;
    // The two range checks above keep q in 0-3 and m in 0-5, inside the tables' bounds.
    const int group = Group(subFamily);
    const bool draft = m_pPrinter->m_b4PrinterID == kOstrelDraftModelId;
    const int q = quality - 1, m = mt - 1;
    const Cell* cell = nullptr;
    // Only these four slot pairs have a table; any other pair, such as both slots empty, leaves
    // cell null and returns at the check below.
    if (slot[0] == CT_NONE && slot[1] == CT_K) {
        cell = &kBlackOnly[q][m];
    } else if (slot[0] == CT_CMY && slot[1] == CT_NONE) {
        cell = &kColourOnly[q][m];
    } else if (slot[0] == CT_CMY && slot[1] == CT_Kcm) {
        cell = &kColourPhoto[q][m];
    } else if (slot[0] == CT_CMY && slot[1] == CT_K) {
        // Photo intent counts only when the raster format is neither 4 nor 6.
        const bool photoIntent = job.m_ePageIntent == PI_PHOTO && job.m_eRasterFormat != 4 &&
                                 job.m_eRasterFormat != 6;
        // kColourBlack has seven columns; this map skips column 3, e.g. transparency (mt 4, m 3)
        // reads column 4, or column 3 with photo intent, and greeting card (m 5) reads column 6.
        static const int column[6] = {0, 1, 2, 4, 5, 6};
        int c = column[m];
        if (mt == MT_TRANSPARENCY && photoIntent) c = 3;
        cell = &kColourBlack[q][c];
    }
    if (!cell) return;
    // E.g. quality 1 on plain media with colour and black: Draft(4, 126) gives mode 4 on the draft
    // model and mode 126 on any other.
    const ModeValues* mode = FindMode(Pick(*cell, group, draft));
    if (!mode) return;

    // 7. Write the mode.
    tagDOZCartridgeType effective[2] = {slot[0], slot[1]};
    // A mode without slot-1 planes, such as 48 for black only, writes slot 1 as CT_NONE.
    if (mode->s1Planes == 0) effective[0] = CT_NONE;
    // K cells keep slot 2's type: GroupsK(65, 49, 49) picks a mode with s2Planes 0, yet slot 2
    // stays CT_K.
    if (mode->s2Planes == 0 && !cell->k) effective[1] = CT_NONE;
    m_Descriptor.SetProperty("CMYKBinaryDescriptor", int(mode->descriptor));
    m_Descriptor.SetProperty("FileType", int(mode->fileType));
    m_Descriptor.SetProperty("NumberOfPlanes", int(mode->planes));
    const uint32_t* res[2] = {mode->s1, mode->s2};
    const uint16_t passes[2] = {mode->s1Passes, mode->s2Passes};
    const uint16_t planes[2] = {mode->s1Planes, mode->s2Planes};
    for (int s = 0; s < 2; ++s) {
        // 64 bytes holds the longest key, "Slot2HorizontalInputRes" (23 characters).
        char key[64];
        const char* prefix = s == 0 ? "Slot1" : "Slot2";
        snprintf(key, sizeof key, "%sType", prefix);
        m_Descriptor.SetProperty(key, int(effective[s]));
        snprintf(key, sizeof key, "%sHorizontalRes", prefix);
        m_Descriptor.SetProperty(key, res[s][0]);
        snprintf(key, sizeof key, "%sVerticalRes", prefix);
        m_Descriptor.SetProperty(key, res[s][1]);
        snprintf(key, sizeof key, "%sHorizontalInputRes", prefix);
        m_Descriptor.SetProperty(key, res[s][2]);
        snprintf(key, sizeof key, "%sVerticalInputRes", prefix);
        m_Descriptor.SetProperty(key, res[s][3]);
        snprintf(key, sizeof key, "%sNumPasses", prefix);
        m_Descriptor.SetProperty(key, int(passes[s]));
        snprintf(key, sizeof key, "%sNumberOfPlanes", prefix);
        m_Descriptor.SetProperty(key, int(planes[s]));
        // The slot type members are overwritten with the types just written, so they match the
        // descriptor's Slot1Type and Slot2Type.
        m_aeSlotType[s] = effective[s];
    }
    // Set only when the written mode has slot-2 planes, e.g. 1 for mode 50 and 0 for mode 49.
    m_b4FadeK = mode->s2Planes > 0 ? 1 : 0;
}
