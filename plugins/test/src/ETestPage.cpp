// ETestPage: the element frame of the test page source: properties,
// Initialize, Run, the nozzle maps and the message senders. The page
// generators live in ETestPageSwaths.cpp, ETestPageIndex.cpp,
// ETestPageBlocks.cpp and ETestPagePaper.cpp; the tables in
// ETestPageTables.cpp.
#include "ETestPage.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "QObjects.h"

namespace XAVO {

namespace {

// This name appears in trace messages that report where an error was found.
const char kSource[] = "etestpage";
// Every text property in this file is read into a buffer of this size.
const unsigned kValueSize = 550;  // every text property is read through this

}  // namespace

// TestFireNozzles starts at 1 and keeps that value when its property is absent, because ReadFlag
// treats it as optional. The media size starts as LETTER, and Debug is preset to "FALSE", so
// tracing stays off unless the pipe sets it.
ETestPage::ETestPage()
    : m_fDebug(0),
      m_eTestPageType(ETP_TYPE_NONE),
      m_pNozzleMapOne(nullptr),
      m_pNozzleMapTwo(nullptr),
      m_b2NozzleCountOne(0),
      m_b2NozzleCountTwo(0),
      m_eNozzleMapKindOne(ETP_NOZZLEMAP_NONE),
      m_eNozzleMapKindTwo(ETP_NOZZLEMAP_NONE),
      m_fSideBySideNozzles(0),
      m_fEdgeToEdge(0),
      m_fTestFireNozzles(1),
      m_b2Iterations(0),
      m_b2PrinterVerticalMoveUnits(0),
      m_b2MonoHeadHeight(0),
      m_b2CMYHeadHeight(0),
      m_b2FormFeedFudgeFactor(0),
      m_eMediaSize(ETP_MEDIA_LETTER) {
    SetProperty("PopUp",
                "Please fill in \"TestCaseType\" with the test page type to generate.\n"
                "If no test case type is specified then PA will be assumed.");
    SetProperty("EObjectType", "ETestPage");
    SetProperty("SubObjectType", "TestInformation");
    SetProperty("Debug", "FALSE");
}

// Both nozzle maps are freed. If they were never loaded, their pointers are still null from the
// constructor.
ETestPage::~ETestPage() { UnloadLoadNozzleTables(); }

// Trace prints only in debug mode. Text longer than the 1200-byte buffer is cut by vsnprintf. A
// newline is added when the text lacks one, so callers may pass lines with or without "\n". stdout
// is flushed after every line.
void ETestPage::Trace(const char* format, ...) {
    if (!m_fDebug) return;
    char line[1200];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    size_t length = strlen(line);
    fputs(line, stdout);
    if (length == 0 || line[length - 1] != '\n') fputc('\n', stdout);
    fflush(stdout);
}

// ---- Initialize -------------------------------------------------------------

// Reads "TRUE"/"FALSE" (any case) into flag. Absent: 0 when required, else the
// flag keeps its value and 1. Any other text: 0.
int ETestPage::ReadFlag(const char* key, int32_t* flag, int required) {
    char value[kValueSize];
    memset(value, 0, sizeof value);
    if (!GetProperty(key, value, sizeof value, "")) {
        if (required) {
            Trace("[ETestPage] *** ERROR *** Unable to retrieve property \"%s\" from pipe file.\n", key);
            return 0;
        }
        Trace("[ETestPage] *** WARNING *** Unable to retrieve property \"%s\" from pipe file.\n", key);
        // The warning shows the value the flag keeps, such as TRUE for TestFireNozzles.
        Trace("[ETestPage]                 Using default value of %s.\n", *flag ? "TRUE" : "FALSE");
        return 1;
    }
    // The comparison ignores case, so "true" and "False" are accepted.
    if (fwstricmp(value, "TRUE") == 0) {
        *flag = 1;
    } else if (fwstricmp(value, "FALSE") == 0) {
        *flag = 0;
    } else {
        Trace("[ETestPage] *** ERROR *** Unable to determine value of property \"%s\".\n", key);
        return 0;
    }
    return 1;
}

// Reads an unsigned 16-bit number. Absent: *present 0, the value kept, and 0
// when required. Present but not a number in 0..65535: 0.
int ETestPage::ReadNumber(const char* key, uint16_t* value, int required, int* present) {
    // The number is read as long long so that out-of-range input is caught before it is narrowed.
    // For example, 70000 is refused rather than wrapping to 4464.
    long long number = 0;
    *present = 0;
    // Absence is judged by length, so a property with an empty value counts as absent.
    if (GetPropertyLength(key) == 0) {
        if (required)
            Trace("[ETestPage] *** ERROR *** Unable to retrieve property \"%s\" from pipe file.\n", key);
        // An optional number that is absent still succeeds and leaves *value unchanged.
        return required ? 0 : 1;
    }
    *present = 1;
    if (!GetProperty(key, &number, 0) || number < 0 || number > 0xFFFF) {
        Trace("[ETestPage] *** ERROR *** Unable to determine value of property \"%s\".\n", key);
        return 0;
    }
    *value = static_cast<uint16_t>(number);
    return 1;
}

// A source pad is ensured and Debug is read. Then each property is checked in a fixed order inside
// a single pass. The first failure records its reason and skips the rest. Nozzle tables are loaded
// last, only after every property has passed, and the recorded reason goes to ErrorMessage.
int ETestPage::Initialize() {
    char value[kValueSize];
    int present = 0;
    const char* failure = nullptr;

    // A pad is added only when none exists, so calling Initialize again does not add a second
    // source pad.
    if (GetSourcePadCount() == 0) {
        SOURCEPAD* pad = new (std::nothrow) SOURCEPAD(this);
        if (!pad || !AddSourcePad(pad)) {
            delete pad;
            ErrorMessage("ETestPage: out of memory for the source pad\n");
            return 0;
        }
    }

    memset(value, 0, sizeof value);
    // Any value other than "FALSE" (in any case) turns debugging on. An absent property turns it
    // off.
    m_fDebug = GetProperty("Debug", value, sizeof value, "") && fwstricmp(value, "FALSE") != 0;
    Trace("[ETestPage] Debug property set ... debugging enabled.");

    // The do/while(false) block lets each check break out to the single reporting step after the
    // loop.
    do {
        // Page type (required).
        memset(value, 0, sizeof value);
        if (!GetProperty("TestPageType", value, sizeof value, "")) {
            Trace("[ETestPage] *** ERROR *** Unable to retrieve property \"%s\" from pipe file.\n",
                  "TestPageType");
            failure = "property \"TestPageType\" is missing";
            break;
        }
        // The type is reset before the lookup so that an unmatched value leaves NONE. The first
        // matching row wins.
        m_eTestPageType = ETP_TYPE_NONE;
        for (const TestPageTypeRow& row : m_aTestPageTypes) {
            if (fwstricmp(value, row.pchValue) == 0) {
                m_eTestPageType = row.eType;
                if (row.pchEnumerator)
                    Trace("[ETestPage] Setting test page type to %s.", row.pchEnumerator);
                break;
            }
        }
        // The range check rejects NONE and any table row whose type lies outside
        // PRINT_AREA..CMYPOWER.
        if (m_eTestPageType < ETP_TYPE_PRINT_AREA || m_eTestPageType > ETP_TYPE_CMYPOWER) {
            Trace("[ETestPage] *** ERROR *** Unable to identify the test page type.");
            failure = "unknown \"TestPageType\"";
            break;
        }

        // Nozzle map one (required) and two (optional).
        memset(value, 0, sizeof value);
        if (!GetProperty("NozzleMapTable", value, sizeof value, "")) {
            Trace("[ETestPage] *** ERROR *** Unable to retrieve property \"%s\" from pipe file.\n",
                  "NozzleMapTable");
            failure = "property \"NozzleMapTable\" is missing";
            break;
        }
        m_eNozzleMapKindOne = ETP_NOZZLEMAP_NONE;
        // This loop has no break, so if two rows share a value, the last one wins.
        for (const NozzleMapRow& row : m_aNozzleMaps) {
            if (fwstricmp(value, row.pchValue) == 0) {
                m_eNozzleMapKindOne = row.eKind;
                Trace("[ETestPage] Setting nozzle map table to %s.", row.pchEnumerator);
            }
        }
        if (m_eNozzleMapKindOne == ETP_NOZZLEMAP_NONE) {
            Trace("[ETestPage] *** ERROR *** Unable to identify the nozzle table map table.");
            failure = "unknown \"NozzleMapTable\"";
            break;
        }
        // Map two is reset on every call. When its property is absent it stays NONE, for which
        // LoaderOf returns nullptr, so no second table is loaded.
        m_eNozzleMapKindTwo = ETP_NOZZLEMAP_NONE;
        memset(value, 0, sizeof value);
        if (GetProperty("NozzleMapTableTwo", value, sizeof value, "")) {
            for (const NozzleMapRow& row : m_aNozzleMaps) {
                if (fwstricmp(value, row.pchValue) == 0) {
                    m_eNozzleMapKindTwo = row.eKind;
                    Trace("[ETestPage] Setting nozzle map table to %s.", row.pchEnumerator);
                }
            }
            if (m_eNozzleMapKindTwo == ETP_NOZZLEMAP_NONE) {
                Trace("[ETestPage] *** ERROR *** Unable to identify the nozzle table map table.");
                failure = "unknown \"NozzleMapTableTwo\"";
                break;
            }
        }
        // The maps are checked against the page type only after both kinds are known.
        if (!ValidateNozzleTableProperty()) {
            failure = "the nozzle map tables do not suit the test page type";
            break;
        }

        // Switches.
        if (!ReadFlag("SideBySideNozzles", &m_fSideBySideNozzles, 1)) {
            failure = "property \"SideBySideNozzles\" is missing or not TRUE/FALSE";
            break;
        }
        Trace("[ETestPage] Setting side by side nozzles to %s.\n", m_fSideBySideNozzles ? "TRUE" : "FALSE");
        if (!ReadFlag("EdgeToEdge", &m_fEdgeToEdge, 1)) {
            failure = "property \"EdgeToEdge\" is missing or not TRUE/FALSE";
            break;
        }
        Trace("[ETestPage] edge to edge property set to %s.\n", m_fEdgeToEdge ? "TRUE" : "FALSE");
        // TestFireNozzles is optional; when absent it keeps its earlier value, 1 on first use.
        if (!ReadFlag("TestFireNozzles", &m_fTestFireNozzles, 0)) {
            failure = "property \"TestFireNozzles\" is not TRUE/FALSE";
            break;
        }
        Trace("[ETestPage] test fire nozzles property set to %s.\n", m_fTestFireNozzles ? "TRUE" : "FALSE");

        // Iterations: required for the pages that cannot size themselves.
        const int t = m_eTestPageType;
        // Types 2 to 12, 16, 18, 19 and 20 need Iterations. For other types an absent property
        // leaves m_b2Iterations at its earlier value, 0 from the constructor.
        const int needsIterations = (t >= 2 && t <= 12) || t == 16 || t == 18 || t == 19 || t == 20;
        if (!ReadNumber("Iterations", &m_b2Iterations, needsIterations, &present)) {
            failure = "property \"Iterations\" is missing or out of range";
            break;
        }

        // Geometry of the printer (each required).
        if (!ReadNumber("PrinterVerticalMoveUnits", &m_b2PrinterVerticalMoveUnits, 1, &present) ||
            !ReadNumber("MonoHeadHeight", &m_b2MonoHeadHeight, 1, &present) ||
            !ReadNumber("CMYHeadHeight", &m_b2CMYHeadHeight, 1, &present)) {
            failure = "a printer geometry property is missing or out of range";
            break;
        }
        // The fudge factor's absence is tested apart so the warning lines can be traced; it still
        // ends Initialize with a failure.
        if (GetPropertyLength("FirmwareFormFeedFudgeFactor") == 0) {
            Trace("[ETestPage] *** WARNING *** Unable to retrieve property \"%s\" from pipe file.\n",
                  "FirmwareFormFeedFudgeFactor");
            Trace("[ETestPage]                 No firmware form feed fudge factor has been added.");
            failure = "property \"FirmwareFormFeedFudgeFactor\" is missing";
            break;
        }
        if (!ReadNumber("FirmwareFormFeedFudgeFactor", &m_b2FormFeedFudgeFactor, 1, &present)) {
            failure = "property \"FirmwareFormFeedFudgeFactor\" is out of range";
            break;
        }

        // Media size (optional, LETTER by default).
        memset(value, 0, sizeof value);
        // MediaSize is optional and defaults to LETTER.
        if (!GetProperty("MediaSize", value, sizeof value, "")) {
            Trace("[ETestPage] *** WARNING *** Unable to retrieve property \"%s\" from pipe file.\n", "MediaSize");
            Trace("[ETestPage]                 Using default value of LETTER.");
            m_eMediaSize = ETP_MEDIA_LETTER;
        } else {
            m_eMediaSize = ETP_MEDIA_NONE;
            for (const MediaRow& row : m_aMediaSizes) {
                // No break here either: if two rows share a value, the last match wins.
                if (fwstricmp(value, row.pchValue) == 0) m_eMediaSize = row.eSize;
            }
            if (m_eMediaSize == ETP_MEDIA_NONE) {
                Trace("[ETestPage] *** ERROR *** Unable to determine value of property \"%s\".\n", "MediaSize");
                failure = "unknown \"MediaSize\"";
                break;
            }
            // m_aMediaSizes is indexed by size − 1, so row i describes size i + 1. SendQStartPage
            // reads the table the same way.
            Trace("[ETestPage] media type property set to %s.\n", m_aMediaSizes[m_eMediaSize - 1].pchValue);
        }
        // The media size is checked only after the page type and media value are both settled.
        if (!ValidateMediaSizeProperty()) {
            failure = "the media size does not suit the test page type";
            break;
        }

        // The tables are loaded only after every property check has passed.
        if (!LoadNozzleTables()) {
            Trace("[ETestPage] *** ERROR *** Unable to load the requested nozzle table.");
            failure = "the nozzle tables cannot be loaded";
            break;
        }
    } while (false);

    // Only the first failure is reported, because each check breaks out of the block.
    if (failure) {
        // The console lines above appear only in debug mode; the pipeline's
        // log always learns why the element refused to start.
        ErrorMessage("ERROR: ETestPage: %s\n", failure);
        return 0;
    }
    return 1;
}

// This element is a source: it refuses any message that arrives on a sink pad by returning 0.
int ETestPage::DataArrived(QObject*, unsigned short) { return 0; }

// ---- Validation -------------------------------------------------------------

namespace {

enum MapClass { MAP_MONO, MAP_COLOR, MAP_BOTH, MAP_INVALID };

// Page types are grouped by the nozzle maps they need. Types 20 and 26 need both a colour map and
// a mono map; types outside these lists are invalid.
MapClass NozzleMapClass(int type) {
    switch (type) {
        case 1: case 7: case 8: case 9: case 10: case 11: case 14: case 15: case 17:
        case 18: case 21: case 22: case 23: case 24: case 25: case 27:
            return MAP_MONO;
        case 2: case 3: case 4: case 5: case 6: case 12: case 13: case 16: case 19: case 28:
            return MAP_COLOR;
        case 20: case 26:
            return MAP_BOTH;
        default:
            return MAP_INVALID;
    }
}

// Kinds 1 and 2 are mono maps and kinds 3 to 6 are colour maps, the same numbering that LoaderOf
// uses.
bool IsMonoMap(int kind) { return kind == 1 || kind == 2; }
bool IsColorMap(int kind) { return kind >= 3 && kind <= 6; }

}  // namespace

// A mono or colour page needs a matching first map; its second map is not checked here. A page
// needing both maps takes colour in map one and mono in map two. For example, type 20 with kinds 4
// and 1 is accepted, but with kinds 1 and 4 it is refused. Each refusal traces the acceptable
// values.
int ETestPage::ValidateNozzleTableProperty() {
    const MapClass mapClass = NozzleMapClass(m_eTestPageType);
    if (mapClass == MAP_INVALID) return 0;
    if (mapClass == MAP_MONO && IsMonoMap(m_eNozzleMapKindOne)) return 1;
    if (mapClass == MAP_COLOR && IsColorMap(m_eNozzleMapKindOne)) return 1;
    if (mapClass == MAP_BOTH && IsColorMap(m_eNozzleMapKindOne) && IsMonoMap(m_eNozzleMapKindTwo)) return 1;

    if (mapClass == MAP_BOTH) {
        Trace("\n[ETestPage] ** WARNING ** Nozzle map table mismatch detected. The test you are");
        Trace("                          performing is a dual swath test and requires that two");
        Trace("                          nozzle map tables be specified.\n");
        Trace("[ETestPage]               Acceptable values for property %s are:\n\n", "NozzleMapTable");
        // These listings rely on m_aNozzleMaps rows 0 to 1 holding the mono names and rows 2 to 5
        // the colour names.
        for (int i = 2; i < 6; ++i)
            Trace("%29s%s%s", "", m_aNozzleMaps[i].pchValue, i == 5 ? "\n\n" : "\n");
        Trace("[ETestPage]               Acceptable values for property %s are:\n\n", "NozzleMapTableTwo");
        for (int i = 0; i < 2; ++i)
            Trace("%29s%s%s", "", m_aNozzleMaps[i].pchValue, i == 1 ? "\n\n" : "\n");
        return 0;
    }
    Trace("[ETestPage] ** WARNING ** Nozzle map table mismatch detected.");
    Trace(mapClass == MAP_MONO ? "[ETestPage]               The test you are performing is a mono test,"
                               : "[ETestPage]               The test you are performing is a CMY test,");
    Trace("[ETestPage]               acceptable nozzle map tables are:");
    // The mono listing covers rows 0 to 1; the colour listing covers rows 2 to 5.
    const int first = mapClass == MAP_MONO ? 0 : 2;
    const int last = mapClass == MAP_MONO ? 2 : 6;
    for (int i = first; i < last; ++i) Trace("[ETestPage]                 %s", m_aNozzleMaps[i].pchValue);
    return 0;
}

// LETTER is accepted for every page type from PRINT_AREA to CMYPOWER. CARD to A4 are accepted only
// for the paper feed page. Any other size is refused.
int ETestPage::ValidateMediaSizeProperty() {
    if (m_eMediaSize == ETP_MEDIA_LETTER)
        return m_eTestPageType >= ETP_TYPE_PRINT_AREA && m_eTestPageType <= ETP_TYPE_CMYPOWER;
    if (m_eMediaSize >= ETP_MEDIA_CARD && m_eMediaSize <= ETP_MEDIA_A4) {
        if (m_eTestPageType == ETP_TYPE_PAPER_FEED) return 1;
        Trace("[ETestPage] ** WARNING ** Media size mismatch detected. This test ");
        Trace("[ETestPage]               does not support the size specified:");
        Trace("[ETestPage] *** ERROR *** The media size property specified is not valid for");
        Trace("[ETestPage]               this test type (or the default is incorrect if assumed).");
        return 0;
    }
    Trace("[ETestPage] ** WARNING ** Unknown media size detected in %s at %d.\n", kSource, __LINE__);
    return 0;
}

// ---- Nozzle maps --------------------------------------------------------------

int ETestPage::LoadNozzleTable(tagNozzleMapKind kind, tagNozzleMapItem*& map, uint16_t& count) {
    // BuildNozzleTable fills up to 640 entries, entry i naming the nozzle driven by bit i of a
    // column. The map inverts this: it is indexed by nozzle number and gives byte i / 8 and mask 1
    // << (i % 8). For example, entry 13 holding nozzle 42 sets map[42] to byte 1, mask 0x20.
    uint16_t table[640];
    const int nozzles = BuildNozzleTable(kind, table, 640);
    count = 0;
    map = nullptr;
    // An empty table or a failed build leaves map null and count 0.
    if (nozzles <= 0) return 0;
    // One extra entry is allocated because nozzle numbers start at 1; entry 0 stays zero.
    map = new (std::nothrow) tagNozzleMapItem[nozzles + 1];
    if (!map) {
        Trace("[ETestPage] *** ERROR *** Unable to allocate memory to hold the nozzle map.");
        Trace("[ETestPage]               Error occurred in %s at %d.\n", kSource, __LINE__);
        return 0;
    }
    // Zeroing gives nozzles that are absent from the table mask 0, so turning them on changes
    // nothing.
    memset(map, 0, sizeof(tagNozzleMapItem) * (nozzles + 1));
    for (int i = 0; i < nozzles; ++i) {
        const uint16_t nozzle = table[i];
        // Nozzle numbers outside 1..nozzles are skipped. If a nozzle appears twice, its later
        // position overwrites the earlier one.
        if (nozzle >= 1 && nozzle <= nozzles) {
            map[nozzle].m_b2ByteIndex = static_cast<uint16_t>(i / 8);
            map[nozzle].m_bBitMask = static_cast<uint8_t>(1u << (i % 8));
        }
    }
    count = static_cast<uint16_t>(nozzles);
    return 1;
}

// Each wrapper binds one map kind, so LoaderOf can return member pointers that all share one
// signature.
int ETestPage::LoadNozzleTableVordakinMonoNozzleBitMap(tagNozzleMapItem*& map, uint16_t& count) {
    return LoadNozzleTable(ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP, map, count);
}
int ETestPage::LoadNozzleTableVordakinMonoNozzleBitMapSkewed(tagNozzleMapItem*& map, uint16_t& count) {
    return LoadNozzleTable(ETP_NOZZLEMAP_VORDAKIN_MONO_NOZZLE_BIT_MAP_SKEWED, map, count);
}
int ETestPage::LoadNozzleTableVordakinColorNozzleBitMapDVTLTOR(tagNozzleMapItem*& map, uint16_t& count) {
    return LoadNozzleTable(ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_LTOR, map, count);
}
int ETestPage::LoadNozzleTableVordakinColorNozzleBitMapDVTRTOL(tagNozzleMapItem*& map, uint16_t& count) {
    return LoadNozzleTable(ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT_RTOL, map, count);
}
int ETestPage::LoadNozzleTableVordakinColorNozzleBitMapDVT(tagNozzleMapItem*& map, uint16_t& count) {
    return LoadNozzleTable(ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_DVT, map, count);
}
int ETestPage::LoadNozzleTableVordakinColorNozzleBitMapEVT(tagNozzleMapItem*& map, uint16_t& count) {
    return LoadNozzleTable(ETP_NOZZLEMAP_VORDAKIN_COLOR_NOZZLE_BIT_MAP_EVT, map, count);
}

namespace {

typedef int (ETestPage::*Loader)(ETestPage::tagNozzleMapItem*&, uint16_t&);

// Kinds 1 to 6 map to their loaders. NONE or any other value gives nullptr.
Loader LoaderOf(int kind) {
    switch (kind) {
        case 1: return &ETestPage::LoadNozzleTableVordakinMonoNozzleBitMap;
        case 2: return &ETestPage::LoadNozzleTableVordakinMonoNozzleBitMapSkewed;
        case 3: return &ETestPage::LoadNozzleTableVordakinColorNozzleBitMapDVTLTOR;
        case 4: return &ETestPage::LoadNozzleTableVordakinColorNozzleBitMapDVTRTOL;
        case 5: return &ETestPage::LoadNozzleTableVordakinColorNozzleBitMapDVT;
        case 6: return &ETestPage::LoadNozzleTableVordakinColorNozzleBitMapEVT;
        default: return nullptr;
    }
}

}  // namespace

// Old tables are freed first, so loading again does not leak. Map one must load. Map two is loaded
// only when its kind has a loader. The first result other than 1 is returned at once, which leaves
// map one loaded if map two fails.
int ETestPage::LoadNozzleTables() {
    UnloadLoadNozzleTables();
    Loader one = LoaderOf(m_eNozzleMapKindOne);
    if (!one) {
        Trace("[ETestPage] *** ERROR *** Unexpected nozzle map table type encountered.");
        Trace("[ETestPage]               Error occurred in %s at %d.\n", kSource, __LINE__);
        return 0;
    }
    int result = (this->*one)(m_pNozzleMapOne, m_b2NozzleCountOne);
    if (result != 1) return result;
    if (Loader two = LoaderOf(m_eNozzleMapKindTwo)) {
        result = (this->*two)(m_pNozzleMapTwo, m_b2NozzleCountTwo);
        if (result != 1) return result;
    }
    Trace("[ETestPage] Nozzle table one loaded, total number of nozzles %d.\n", m_b2NozzleCountOne);
    if (m_pNozzleMapTwo)
        Trace("[ETestPage] Nozzle table two loaded, total number of nozzles %d.\n", m_b2NozzleCountTwo);
    return result;
}

// This always returns 1, so UnloadLoadNozzleTables always reports success.
int ETestPage::UnloadLoadNozzleTableOne() {
    delete[] m_pNozzleMapOne;
    m_pNozzleMapOne = nullptr;
    m_b2NozzleCountOne = 0;
    return 1;
}

int ETestPage::UnloadLoadNozzleTableTwo() {
    delete[] m_pNozzleMapTwo;
    m_pNozzleMapTwo = nullptr;
    m_b2NozzleCountTwo = 0;
    return 1;
}

// Both unloads run, whatever the first returns.
int ETestPage::UnloadLoadNozzleTables() {
    const int one = UnloadLoadNozzleTableOne();
    const int two = UnloadLoadNozzleTableTwo();
    return one == 1 && two == 1;
}

// The nozzle's bit is ORed into the column. For example, with map[42] at byte 1, mask 0x20, the
// call does column[1] |= 0x20. A null column or map, or a nozzle outside 1..count, is ignored. The
// return value is 0 in every case.
int ETestPage::TurnOnFiregroupNozzleFromMapOne(unsigned char* column, unsigned short nozzle) {
    if (column && m_pNozzleMapOne && nozzle >= 1 && nozzle <= m_b2NozzleCountOne)
        column[m_pNozzleMapOne[nozzle].m_b2ByteIndex] |= m_pNozzleMapOne[nozzle].m_bBitMask;
    return 0;
}

int ETestPage::TurnOnFiregroupNozzleFromMapTwo(unsigned char* column, unsigned short nozzle) {
    if (column && m_pNozzleMapTwo && nozzle >= 1 && nozzle <= m_b2NozzleCountTwo)
        column[m_pNozzleMapTwo[nozzle].m_b2ByteIndex] |= m_pNozzleMapTwo[nozzle].m_bBitMask;
    return 0;
}

// ---- Run ------------------------------------------------------------------------

int ETestPage::Run() {
    // Each page type is looked up in a table that gives its generator and its two trace lines.
    typedef int (ETestPage::*Generator)();
    struct Dispatch {
        Generator generator;
        const char* success;
        const char* failure;
    };
    static const Dispatch kPrintArea = {&ETestPage::CreatePrintAreaTestPage,
        "[ETestPage] Print area test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create print area test page."};
    static const Dispatch kCMYIndex = {&ETestPage::CreateCMYIndexTestPage,
        "[ETestPage] CMY index test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create CMY index test page."};
    static const Dispatch kCMYAlternating = {&ETestPage::CreateCMYAlternatingIndexTestPage,
        "[ETestPage] CMY alternating index test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create CMY alternating index test page."};
    static const Dispatch kMonoIndex = {&ETestPage::CreateMonoIndexTestPage,
        "[ETestPage] Mono index test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create mono index test page."};
    static const Dispatch kKNozzle = {&ETestPage::CreateKNozzleTestTestPage,
        "[ETestPage] KNozzleTest test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create KNozzleTest test page."};
    static const Dispatch kCMYNozzle = {&ETestPage::CreateCMYNozzleTestTestPage,
        "[ETestPage] CMYNozzleTest test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create CMYNozzleTest test page."};
    static const Dispatch kStitch = {&ETestPage::CreateStitchTestPage,
        "[ETestPage] Stitch test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create Stitch test page."};
    static const Dispatch kSlice = {&ETestPage::CreateCMYSliceTestPage,
        "[ETestPage] CMY slice test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create CMY slice test page."};
    static const Dispatch kPaperFeed = {&ETestPage::CreatePaperFeedTestPage,
        "[ETestPage] Paper feed test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create paper feed test page."};
    static const Dispatch kDual = {&ETestPage::CreateDualHeadSwathsTestPage,
        "[ETestPage] Dual Swaths test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create Dual Swaths test page."};
    static const Dispatch kMonoAlternating = {&ETestPage::CreateMonoAlternatingIndexTestPage,
        "[ETestPage] mono alternating index test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create mono alternating index test page."};
    static const Dispatch kCarrier = {&ETestPage::CreateCarrierTestPage,
        "[ETestPage] Carrier test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create carrier test page."};
    static const Dispatch kPower = {&ETestPage::CreatePowerTestPage,
        "[ETestPage] power test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create power test page."};
    static const Dispatch kCMYPower = {&ETestPage::CreateCMYPowerTestPage,
        "[ETestPage] cmy power test page successfully created.",
        "[ETestPage] *** ERROR *** Unable to create cmy power test page."};

    // Generator of each page type, in the order of the type table (1..28).
    static const Dispatch* const kByType[29] = {
        nullptr,           &kPrintArea,       &kCMYIndex,  &kCMYIndex,  &kCMYIndex,
        &kCMYAlternating,  &kCMYAlternating,  &kMonoIndex, &kMonoIndex, &kMonoIndex,
        &kMonoIndex,       &kKNozzle,         &kCMYNozzle, &kStitch,    &kStitch,
        &kMonoIndex,       &kSlice,           &kPaperFeed, &kKNozzle,   &kCMYNozzle,
        &kDual,            &kMonoIndex,       &kMonoIndex, &kMonoIndex, &kMonoAlternating,
        &kMonoAlternating, &kCarrier,         &kPower,     &kCMYPower};

    // Types 1 to 28 each have an entry in kByType, so its null entry 0 is never used. Map one must
    // be loaded, which Initialize ensures only after full success.
    const int type = m_eTestPageType;
    if (type < 1 || type > 28 || !m_pNozzleMapOne) {
        Trace("[ETestPage] *** ERROR *** An unknown or unexpected test page type was encountered..");
        Trace("[ETestPage]               Error occurred in %s at %d.\n", kSource, __LINE__);
        return 0;
    }
    const Dispatch& dispatch = *kByType[type];
    const int result = (this->*dispatch.generator)();
    // The generator's result shows only in this trace line. Run returns 0 on this path and on the
    // error path alike.
    Trace("%s", result == 1 ? dispatch.success : dispatch.failure);
    return 0;
}

// ---- Senders ----------------------------------------------------------------------

namespace {

// Pushes a message out of source pad 0 with the three debug lines; deletes it.
int SendAndDelete(ETestPage* page, QObject* message, const char* name) {
    // The message goes out through source pad 0 and is deleted afterwards whether or not the push
    // succeeded, so the caller must not touch it once this returns. Without a pad the result is 0.
    page->Trace("[ETestPage] Sending %s down the pipe.", name);
    SOURCEPAD* pad = page->GetSourcePad(0);
    int result = 0;
    if (pad) {
        result = pad->Push(message);
    } else {
        page->ErrorMessage("SourcePad: No sink pad (broken pipe)\n");
    }
    page->Trace("[ETestPage] Send of %s %s.\n", name, result ? "was successful" : "failed");
    delete message;
    return result;
}

// This returns null when the element has no framework or the framework cannot create the class.
QObject* Create(ETestPage* page, const char* className) {
    FRAMEWORK* framework = page->GetFramework();
    return framework ? framework->CreateQObject(className) : nullptr;
}

}  // namespace

// ColorTableFilename comes from the element or, when absent there, from the framework's own
// property. All three class-name properties are required and are copied across. Each failure
// deletes the unsent QStartDoc.
int ETestPage::SendQStartDoc() {
    Trace("[ETestPage] Preparing to send QStartDoc.");
    QStartDoc* doc = dynamic_cast<QStartDoc*>(Create(this, "QStartDoc"));
    if (!doc) {
        Trace("[ETestPage] *** ERROR *** Unable to create a QStartDoc object.");
        return 0;
    }
    char value[kValueSize];
    memset(value, 0, sizeof value);
    if (!GetProperty("ColorTableFilename", value, sizeof value, "")) {
        Trace("[ETestPage] No color table file set");
        Trace("[ETestPage] Trying to get color table file from framework");
        if (!m_pFramework) {
            Trace("[ETestPage] *** ERROR *** Unable to get framework pointer");
            delete doc;
            return 0;
        }
        memset(value, 0, sizeof value);
        if (!m_pFramework->GetProperty("ColorTableFilename", value, sizeof value, "")) {
            Trace("[ETestPage] *** ERROR *** Unable to get color table file from framework.");
            delete doc;
            return 0;
        }
    }
    if (!doc->SetProperty("ColorTableFilename", value)) {
        Trace("[ETestPage] *** ERROR *** Unable to set QStartDoc \"%s\" property.\n", "ColorTableFilename");
        delete doc;
        return 0;
    }
    Trace("[ETestPage] Color table filename set to \"%s\" .\n", value);

    static const char* const kClassNames[] = {"MovementManagerClassName", "PrintModeInfoClassName",
                                              "PrinterCommandClassName"};
    for (const char* key : kClassNames) {
        memset(value, 0, sizeof value);
        if (!GetProperty(key, value, sizeof value, "")) {
            Trace("[ETestPage] *** ERROR *** Unable to retrieve property \"%s\".\n", key);
            delete doc;
            return 0;
        }
        if (!doc->SetProperty(key, value)) {
            Trace("[ETestPage] *** ERROR *** Unable to set QStartDoc property \"%s\".\n", key);
            delete doc;
            return 0;
        }
    }
    doc->SetDownloadData(nullptr, 0);
    return SendAndDelete(this, doc, "QStartDoc");
}

// The page type sets mono, colour or dual. From that the page flags, descriptor values and sizes
// taken from the media row are set in order, and the QStartPage is sent only if every set
// succeeded.
int ETestPage::SendQStartPage() {
    Trace("[ETestPage] Preparing to send QStartPage.");
    QStartPage* page = dynamic_cast<QStartPage*>(Create(this, "QStartPage"));
    if (!page) {
        Trace("[ETestPage] Unable to create a QStartPage object.");
        return 0;
    }
    // This grouping decides the descriptor values below; type 20 alone is dual.
    enum { MONO, COLOR, DUAL, UNKNOWN } pageClass = UNKNOWN;
    switch (m_eTestPageType) {
        case 1: case 7: case 8: case 9: case 10: case 11: case 14: case 15: case 16: case 17:
        case 18: case 21: case 22: case 23: case 24: case 25: case 26: case 27:
            pageClass = MONO;
            break;
        case 2: case 3: case 4: case 5: case 6: case 12: case 13: case 19: case 28:
            pageClass = COLOR;
            break;
        case 20:
            pageClass = DUAL;
            break;
        default:
            break;
    }
    if (pageClass == UNKNOWN) {
        Trace("[ETestPage] ***** ERROR ***** Unknown test case type encountered");
        Trace("[ETestPage]                   Error occurred in %s at %d.\n", kSource, __LINE__);
        delete page;
        return 0;
    }
    // The range check keeps the m_eMediaSize − 1 index below inside m_aMediaSizes.
    if (m_eMediaSize < ETP_MEDIA_LETTER || m_eMediaSize > ETP_MEDIA_A4) {
        Trace("[ETestPage] Detected an invalid or unknown media size in %s at %d.\n", kSource, __LINE__);
        delete page;
        return 0;
    }
    const MediaRow& media = m_aMediaSizes[m_eMediaSize - 1];
    const bool colour = pageClass == COLOR;
    PROPERTIES& descriptor = page->m_DescriptorProperties;

    // ok carries the first failure forward: later sets are skipped once it is 0, and the page is
    // deleted at the end.
    int ok = page->SetProperty("EdgeToEdge", static_cast<unsigned short>(m_fEdgeToEdge ? 1 : 0));
    if (!ok) Trace("[ETestPage] Unable to set property <%s> in %s at %d.\n", "EdgeToEdge", kSource, __LINE__);
    if (ok && !page->SetProperty("DualHeadPrinting", static_cast<unsigned long>(pageClass == DUAL ? 1 : 0))) {
        Trace("[ETestPage] ***** ERROR ***** Unable to set QStartPage property <%s>.\n", "DualHeadPrinting");
        ok = 0;
    }
    // The descriptor value is 9 for colour pages and 8 for mono and dual pages.
    if (ok && !descriptor.SetProperty("CMYKBinaryDescriptor", colour ? 9 : 8)) {
        Trace("[ETestPage] ***** ERROR ***** Unable to set QStartPage::m_cCMYKBinaryDescriptor property <%s>.\n",
              "CMYKBinaryDescriptor");
        ok = 0;
    }
    // Colour pages get FileType 11 and 3 planes; mono and dual pages get FileType 10 and 1 plane.
    // For example, type 2 gives 11 and 3, while type 20 gives 10 and 1, with DualHeadPrinting 1.
    // Both slots are set to 600 × 600 with one pass.
    const struct {
        const char* key;
        unsigned long value;
    } descriptorKeys[] = {
        {"FileType", colour ? 11ul : 10ul}, {"Slot1Type", 4},         {"Slot1VerticalRes", 600},
        {"Slot1HorizontalRes", 600},        {"Slot1NumPasses", 1},    {"Slot2Type", 3},
        {"Slot2VerticalRes", 600},          {"Slot2HorizontalRes", 600}, {"Slot2NumPasses", 1},
        {"NumberOfPlanes", colour ? 3ul : 1ul},
    };
    for (const auto& key : descriptorKeys) {
        if (ok && !descriptor.SetProperty(key.key, key.value)) {
            Trace("[ETestPage] ***** ERROR ***** Unable to set QStartPage::m_cCMYKBinaryDescriptor property <%s>.\n",
                  key.key);
            ok = 0;
        }
    }
    // PrintQuality is fixed at 2. The sizes, media type and paper characteristics come from the
    // media row.
    const struct {
        const char* key;
        int value;
    } pageKeys[] = {
        {"PrintQuality", 2},
        {"PrintableWidth", media.sb4PrintableWidth},
        {"PrintableHeight", media.sb4PrintableHeight},
        {"PhysicalWidth", media.sb4PhysicalWidth},
        {"MediaType", media.sb4MediaType},
        {"PaperCharacteristics", media.sb4PaperCharacteristics},
    };
    for (const auto& key : pageKeys) {
        if (ok && !page->SetProperty(key.key, key.value)) {
            Trace("[ETestPage] Unable to set property <%s> in %s at %d.\n", key.key, kSource, __LINE__);
            ok = 0;
        }
    }
    // The input resolution is 600 × 600, set as unsigned short values.
    if (ok && (!page->SetProperty("HorizontalInputResolution", static_cast<unsigned short>(600)) ||
               !page->SetProperty("VerticalInputResolution", static_cast<unsigned short>(600)))) {
        Trace("[ETestPage] Unable to set property <%s> in %s at %d.\n", "InputResolution", kSource, __LINE__);
        ok = 0;
    }
    if (!ok) {
        Trace("[ETestPage]                   Error encountered in %s at %d.\n", kSource, __LINE__);
        delete page;
        return 0;
    }
    return SendAndDelete(this, page, "QStartPage");
}

// The swath size in bytes is carried in "SwathByteSize" and sent at once.
int ETestPage::SendQSwathSize(unsigned long bytes) {
    Trace("[ETestPage] Preparing to send QSwathSize.");
    QObject* size = Create(this, "QSwathSize");
    if (!size) {
        Trace("[ETestPage] Unable to create a QSwathSize object.");
        return 0;
    }
    if (!size->SetProperty("SwathByteSize", bytes)) {
        Trace("[ETestPage] Unable to set QSwathSize property \"SwathByteSize\".");
        delete size;
        return 0;
    }
    return SendAndDelete(this, size, "QSwathSize");
}

// This returns 1 without building or sending any message.
int ETestPage::SendQCMYKBinaryRaster(void*) { return 1; }

int ETestPage::SendQEndPage() {
    Trace("[ETestPage] Preparing to send QEndPage.");
    QObject* end = Create(this, "QEndPage");
    if (!end) {
        Trace("[ETestPage] Unable to create a QEndPage object.");
        return 0;
    }
    // AbortFlag 0 marks a normal end of page.
    if (!end->SetProperty("AbortFlag", 0ul)) {
        Trace("[ETestPage] Unable to set QEndPage AbortFlag property.");
        delete end;
        return 0;
    }
    return SendAndDelete(this, end, "QEndPage");
}

int ETestPage::SendQEndDoc() {
    Trace("[ETestPage] Preparing to send QEndDoc.");
    QObject* end = Create(this, "QEndDoc");
    if (!end) {
        Trace("[ETestPage] Unable to create a QEndDoc object.");
        return 0;
    }
    // As for the end of page, AbortFlag 0 marks a normal end of document.
    if (!end->SetProperty("AbortFlag", 0ul)) {
        Trace("[ETestPage] Unable to set QEndDoc AbortFlag property.");
        delete end;
        return 0;
    }
    return SendAndDelete(this, end, "QEndDoc");
}

}  // namespace XAVO
