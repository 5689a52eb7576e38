/*
 * Builds the emulated printer's reply data from named fields seeded by a defaults table, and holds
 * the printhead facts used to place swath dots. The constructor copies every default into fields_.
 * set stores a lasting or a passing value. take spends one reply of a passing value before falling
 * back to the lasting one, and replyData and printerInfo read fields through it. HeadByCode and
 * HeadNozzle map a swath's head code and fire-group bit to a head and a nozzle.
 */
#include "PrinterModel.h"

#include "NpaWire.h"

#include <algorithm>

namespace emu {

namespace {

struct Default {
    const char* name;
    unsigned value;
};

// A printer of our family, ready, with a colour cartridge in slot 0 and a
// black one in slot 1, both well filled, paper in tray 1.
const Default kDefaults[] = {
    {"printer-id", 0x2F0C0050},
    {"printer-status", 0},
    {"alert-status", 0},
    {"slot0", 0x50},
    {"slot1", 0x30},
    {"ink0", 100}, {"ink1", 100}, {"ink2", 100}, {"ink3", 100}, {"ink4", 0},
    {"ink5", 0}, {"ink6", 0}, {"ink7", 0}, {"ink8", 0}, {"ink9", 0},
    {"capacity-black", 1000},
    {"capacity-color", 1000},
    {"capacity-photo", 0},
    {"capacity-extra", 0},
    {"paper", 0},
    {"tray", 0x30},
    {"lock-busy", 0},
    {"job-done", 1},
    {"coco-size", 32},
};

// Appends one record: the id as two big-endian bytes, a length byte n, then the low n bytes of
// value. It then adds one to the two-byte big-endian count at cache[0..1], so cache must already
// hold at least two bytes. Example: id 0x110, value 0x50, n 1 appends 01 10 01 50.
void AddRecord(Bytes& cache, unsigned id, unsigned value, unsigned n)
{
    cache.push_back(static_cast<uint8_t>(id >> 8));
    cache.push_back(static_cast<uint8_t>(id));
    cache.push_back(static_cast<uint8_t>(n));
    // i-- > 0 runs i from n-1 down to 0, so the most significant byte comes first; n 0 appends no
    // value bytes.
    for (unsigned i = n; i-- > 0;)
        cache.push_back(static_cast<uint8_t>(value >> (8 * i)));
    const unsigned count = ((unsigned(cache[0]) << 8) | cache[1]) + 1;
    cache[0] = static_cast<uint8_t>(count >> 8);
    cache[1] = static_cast<uint8_t>(count);
}

} // namespace

namespace {

const HeadFacts kHeads[] = {
    {'3', 'S', 312, false, {0, 0}, {0, 0}, {156, 156}},     // colour: cyan, magenta, yellow
    {'2', 'R', 312, false, {0, 0}, {0, 0}, {156, 156}},     // photo: light cyan, light magenta, black
    {'1', 'Q', 320, true, {-1, 0}, {-27, 0}, {160, 320}},   // black: two columns
};

} // namespace

// Only at 300 dpi across does the feed change. The larger threshold is tested first: 4792 becomes
// 4800, 2396 becomes 2400, and 2000 stays 2000.
int64_t DraftFeed(uint32_t xDpi, int64_t asked)
{
    if (xDpi != 300)
        return asked;
    if (asked + 8 >= 4800)
        return asked + 8;
    if (asked + 4 >= 2400)
        return asked + 4;
    return asked;
}

const HeadFacts* HeadByCode(uint8_t code)
{
    // Either of a head's two codes matches, and the first head in kHeads order wins.
    for (const HeadFacts& h : kHeads)
        if (code == uint8_t(h.code) || code == uint8_t(h.alternate))
            return &h;
    return nullptr;
}

// The firing order: 20 groups of 16 positions; group g starts at
// b = 1 + (3 g mod 20) and fires b + 140, b + 120, ..., b, then b + 300,
// b + 280, ..., b + 160 (nozzles counted from 1 here).
uint16_t HeadNozzle(unsigned bit)
{
    // Example: bit 17 gives g 1, i 1 and b 4, so n is 4 + 140 - 20 = 124 and the result is 123.
    // Bit 8 gives b 1 and n 301, so the result is 300. The % 20 makes positions from 320 up repeat
    // groups 0 to 19.
    const unsigned g = (bit / 16) % 20, i = bit % 16;
    const unsigned b = 1 + (3 * g) % 20;
    const unsigned n = i < 8 ? b + 140 - 20 * i : b + 300 - 20 * (i - 8);
    return uint16_t(n - 1);
}

PrinterModel::PrinterModel()
{
    // operator[] creates each field, so every table name exists from construction on.
    for (const Default& d : kDefaults)
        fields_[d.name].value = d.value;
}

const std::vector<std::string>& PrinterModel::FieldNames()
{
    // Built once on first use, in table order.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Default& d : kDefaults)
            n.push_back(d.name);
        return n;
    }();
    return names;
}

bool PrinterModel::IsField(const std::string& name)
{
    const auto& names = FieldNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool PrinterModel::set(const std::string& name, unsigned value, unsigned forReplies)
{
    auto f = fields_.find(name);
    if (f == fields_.end())
        return false;
    // A lasting value also cancels any passing one. A passing value replaces the earlier passing
    // value and its count but leaves the lasting value alone.
    if (forReplies == 0) {
        f->second.value = value;
        f->second.remaining = 0;
    } else {
        f->second.passing = value;
        f->second.remaining = forReplies;
    }
    return true;
}

unsigned PrinterModel::peek(const std::string& name) const
{
    auto f = fields_.find(name);
    if (f == fields_.end())
        return 0;
    return f->second.remaining > 0 ? f->second.passing : f->second.value;
}

unsigned PrinterModel::take(const std::string& name)
{
    // operator[] adds a zeroed field for a name not yet in the map, so take returns 0 for it.
    Field& f = fields_[name];
    if (f.remaining > 0) {
        --f.remaining;
        return f.passing;
    }
    return f.value;
}

Bytes PrinterModel::printerInfo()
{
    // The leading two bytes are the record count, which starts at zero and is raised by each
    // AddRecord.
    Bytes cache = {0, 0};
    AddRecord(cache, 16, 1, 4);
    AddRecord(cache, 17, take("printer-status"), 4);
    AddRecord(cache, 18, take("alert-status"), 4);
    AddRecord(cache, 19, take("printer-id"), 4);
    AddRecord(cache, 20, 2, 4);
    AddRecord(cache, 0x110, take("slot0"), 1);
    AddRecord(cache, 0x120, take("slot1"), 1);
    for (unsigned ink = 0; ink < 10; ++ink)
        AddRecord(cache, 0x400 + ink, take("ink" + std::to_string(ink)), 2);
    AddRecord(cache, 0x414, take("capacity-black"), 2);
    AddRecord(cache, 0x415, take("capacity-color"), 2);
    AddRecord(cache, 0x416, take("capacity-extra"), 2);
    AddRecord(cache, 0x417, take("capacity-photo"), 2);
    // Media: detected media of tray 1 and 2, duplex unit, active tray.
    AddRecord(cache, 0x502, 0, 1);
    AddRecord(cache, 0x503, 0, 1);
    AddRecord(cache, 0x521, 1, 1);
    AddRecord(cache, 0x504, 1, 1);
    return cache;
}

bool PrinterModel::replyData(uint32_t id, const Bytes& commandData, Bytes* data)
{
    switch (id) {
    case kIdLock:
        *data = {static_cast<uint8_t>(take("lock-busy") ? 1 : 0), 0, 0, 0};
        return true;
    case kIdPrinterInfo:
        *data = printerInfo();
        return true;
    case kIdPrinterStatus:
        *data = {0, 0, 0, static_cast<uint8_t>(take("printer-status"))};
        return true;
    case kIdPaperStatus: {
        const unsigned paper = take("paper");
        *data = {0, 0, 0, static_cast<uint8_t>(paper), 0, static_cast<uint8_t>(take("tray"))};
        return true;
    }
    case kIdJobsCompleted:
        *data = {0, static_cast<uint8_t>(take("job-done") ? 1 : 0)};
        return true;
    case kIdCalibration: {
        // Recognisable bytes: selector + position.
        const unsigned size = take("coco-size");
        // The selector is the second command byte, or 0 when the command data is shorter. Example:
        // selector 5 and size 32 give 00 00 00 20, then 05 through 24; the bytes wrap modulo 256.
        const uint8_t selector = commandData.size() > 1 ? commandData[1] : 0;
        *data = {0, 0, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
        for (unsigned i = 0; i < size; ++i)
            data->push_back(static_cast<uint8_t>(selector + i));
        return true;
    }
    default:
        // The reply data is left untouched here.
        return false;
    }
}

Bytes PrinterModel::DsaAlert(unsigned status) { return wire::DsaAlert(status); }

} // namespace emu
