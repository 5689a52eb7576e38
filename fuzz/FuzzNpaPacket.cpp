// NPA packets from the printer: parsing (known and unknown identifiers),
// joining continuations, the alert codes, and a printer information reply's
// records copied and checked into the dictionary.
//
// Input: one flag byte (bit 0: accept unknown identifiers for the first
// packet), then packets, each a 16-bit length and its bytes.
#include "Alerts.h"
#include "CacheObject.h"
#include "FakeDictionary.h"
#include "FuzzInput.h"
#include "NPA407Comm.h"
#include "NPAIdTable.h"
#include "NPAObject.h"
#include "PrinterData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::map<int, int> table = [] {
        std::map<int, int> filled;
        NPAFillIdTable(filled);
        return filled;
    }();
    fuzz::Input input(data, size);
    const uint8_t flags = input.U8();

    NPAObject reply;
    reply.SetNPAIDList(&table);
    reply.SetNPADirection(1);
    std::vector<uint8_t> first = input.Piece(0x10004);
    reply.SetNPARawData(first.data(), static_cast<unsigned>(first.size()));
    reply.ParseNPARawData(flags & 1);
    AlertObject::GetInstance()->GetAlertType(&reply);

    for (int parts = 0; parts < 64 && !input.Empty(); ++parts) {
        std::vector<uint8_t> bytes = input.Piece(0x10004);
        NPAObject next;
        next.SetNPAIDList(&table);
        next.SetNPARawData(bytes.data(), static_cast<unsigned>(bytes.size()));
        reply.AppendContinuationNPA(&next);
        AlertObject::GetInstance()->GetAlertType(&next);
    }
    reply.UpdateNPARawData();

    // The joined data as a printer information cache.
    CacheObject cache(reply.GetNPADataPtr(), reply.GetNPADataSize());
    unsigned value = 0;
    for (int id : {16, 17, 18, 19, 20, 0x110, 0x120, 0x400, 0x414, 0x502})
        cache.GetData(id, &value);
    FakeDictionary dictionary;
    PrinterData printer(&dictionary);
    printer.Initialize(&cache);
    NPA407Comm::GetInstance()->COMM_ClearErrorQueue();
    return 0;
}
