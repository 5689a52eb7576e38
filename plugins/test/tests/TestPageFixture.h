// Helpers of the test page tests: an element made from a set of pipe file
// properties, and a sink that keeps a copy of every swath it receives and
// decodes its columns back into nozzle numbers.
#ifndef TEST_PAGE_FIXTURE_H
#define TEST_PAGE_FIXTURE_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ETestPage.h"
#include "TestElementsFixture.h"

// Properties of a valid print area page; a test overrides or removes keys.
inline std::map<std::string, std::string> BaseProperties() {
    return {
        {"TestPageType", "PA"},
        {"NozzleMapTable", "VORDAKIN_MONO_NOZZLE_BIT_MAP"},
        {"SideBySideNozzles", "FALSE"},
        {"EdgeToEdge", "FALSE"},
        {"TestFireNozzles", "FALSE"},
        {"Iterations", "1"},
        {"PrinterVerticalMoveUnits", "1200"},
        {"MonoHeadHeight", "600"},
        {"CMYHeadHeight", "300"},
        {"FirmwareFormFeedFudgeFactor", "0"},
        {"ColorTableFilename", "vexaclr1"},
        {"MovementManagerClassName", "Movement"},
        {"PrintModeInfoClassName", "PrintModeInfo"},
        {"PrinterCommandClassName", "PrinterCommand"},
    };
}

// Overrides: a value replaces the key's, "<absent>" removes it.
inline std::unique_ptr<XAVO::ETestPage> MakeTestPage(const std::map<std::string, std::string>& overrides,
                                                     int* initialized = nullptr) {
    auto properties = BaseProperties();
    for (const auto& item : overrides) {
        if (item.second == "<absent>")
            properties.erase(item.first);
        else
            properties[item.first] = item.second;
    }
    std::unique_ptr<XAVO::ETestPage> page(new XAVO::ETestPage);
    page->SetFramework(&EngineFramework());
    for (const auto& item : properties) page->SetProperty(item.first.c_str(), item.second.c_str());
    const int result = page->Initialize();
    if (initialized) *initialized = result;
    return page;
}

// What a swath carried when it was pushed.
struct SwathRecord {
    uint32_t move;
    uint16_t fireGroups, cyan, magenta, yellow;
    uint16_t leftPrintPos;
    uint8_t bytesPerColumn;
    int printHead, direction, nextDirection, compression;
    uint16_t printSpeed;
    uint32_t jumpZone;
    std::string data;
};

// Records the message types and copies every swath.
class PageRecorder : public XAVO::EObject {
public:
    PageRecorder() { AddSinkPad(new XAVO::SINKPAD(this, 0)); }
    int DataArrived(XAVO::QObject* message, unsigned short) override {
        types.push_back(message->GetType());
        if (message->GetType() == 13) {
            unsigned long size = 0;
            message->GetProperty("SwathByteSize", &size, 0);
            swathSizes.push_back(size);
        }
        if (message->GetType() == 2) {
            pages.push_back(static_cast<QStartPage*>(message)->m_DescriptorProperties);
            pageProperties.push_back(*static_cast<XAVO::PROPERTIES*>(message));
        }
        if (message->GetType() == 1) {
            char name[64];
            message->GetProperty("ColorTableFilename", name, sizeof name, "");
            colorTables.push_back(name);
        }
        if (message->GetType() == 8) {
            auto* s = static_cast<QSwath*>(message);
            SwathRecord r;
            r.move = s->m_b4VertMoveBeforePrint;
            r.fireGroups = s->m_b2FiregroupCount;
            r.cyan = s->m_b2CyanFiregroupCount;
            r.magenta = s->m_b2MagentaFiregroupCount;
            r.yellow = s->m_b2YellowFiregroupCount;
            r.leftPrintPos = s->m_b2LeftPrintPos;
            r.bytesPerColumn = s->m_bBytesPerFireGroup;
            r.printHead = s->m_ePrintHead;
            r.direction = s->m_ePrintDirection;
            r.nextDirection = s->m_eNextPrintDirection;
            r.compression = s->m_eCompression;
            r.printSpeed = s->m_b2PrintSpeed;
            r.jumpZone = s->m_fJumpZone;
            r.data.assign(reinterpret_cast<const char*>(s->m_pbSwathStart), s->m_b4SwathByteSize);
            swaths.push_back(r);
        }
        return result;
    }
    std::vector<unsigned short> types;
    std::vector<unsigned long> swathSizes;
    std::vector<XAVO::PROPERTIES> pages;
    std::vector<XAVO::PROPERTIES> pageProperties;
    std::vector<std::string> colorTables;
    std::vector<SwathRecord> swaths;
    int result = 1;
};

// Runs the element into a recorder.
inline void RunInto(XAVO::ETestPage& page, PageRecorder& recorder) {
    page.GetSourcePad(0)->SetLink(recorder.GetSinkPad(0));
    page.Run();
}

// The nozzles set in one column of a swath copy, decoded through the table of
// the nozzle map kind (data bit i of the column is nozzle table[i]).
inline std::set<int> NozzlesAt(const SwathRecord& swath, XAVO::ETestPage::tagNozzleMapKind kind, size_t plane,
                               size_t column) {
    uint16_t table[640];
    const int count = XAVO::ETestPage::BuildNozzleTable(kind, table, 640);
    std::set<int> nozzles;
    const size_t start = plane + column * swath.bytesPerColumn;
    for (int bit = 0; bit < count; ++bit) {
        const size_t at = start + bit / 8;
        if (at < swath.data.size() && (static_cast<unsigned char>(swath.data[at]) >> (bit % 8)) & 1)
            nozzles.insert(table[bit]);
    }
    return nozzles;
}

inline std::set<int> Range(int first, int last, int step = 1) {
    std::set<int> nozzles;
    for (int n = first; n <= last; n += step) nozzles.insert(n);
    return nozzles;
}

inline bool AllZero(const std::string& data) { return data.find_first_not_of('\0') == std::string::npos; }

#endif
