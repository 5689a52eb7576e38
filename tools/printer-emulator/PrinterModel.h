// What the emulated printer reports: its identity, status, cartridges, ink,
// paper, lock, jobs and calibration data, as named fields. The emulator
// builds its replies to the driver's commands from these fields.
//
// A field has a lasting value and may carry a passing one: "for N" replies
// that read the field, then the lasting value comes back (a cartridge that is
// missing until the user fixes it, paper that is out for two queries).
#ifndef VEXA_PRINTER_MODEL_H
#define VEXA_PRINTER_MODEL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace emu {

using Bytes = std::vector<uint8_t>;

// The command identifiers the model answers.
enum : uint32_t {
    kIdTestConnection = 0x304,
    kIdLock = 0xE0820203,
    kIdUnlock = 0xE0820202,
    kIdRegisterDsa = 0xE07301,
    kIdPowerOn = 0xE0830001,
    kIdStartJob = 0x500,
    kIdEndJob = 0x501,
    kIdJobsCompleted = 0x502,
    kIdPrinterStatus = 0xE0810002,
    kIdPaperStatus = 0xE0810003,
    kIdClearPaperOut = 0xE0810004,
    kIdPrinterInfo = 0xE08100FF,
    kIdJobParameters = 0xE0810023,
    kIdCalibration = 0xE0810005,
    kIdDsaAlert = 0xF07301,
};

// What the printer knows of its printheads: the facts it needs to put the
// dots of a swath on paper. A swath's data is a run of fire groups, one per
// column the carriage fires at, of `kFireGroupBytes` bytes; bit 7 - k of
// byte j of a fire group fires the nozzle `HeadNozzle(8 j + k)` of every
// colour group of the head (all heads of the family share the firing order).
// Nozzle 0 is the top of the head; nozzles lie 1/600 inch apart down the
// paper.
struct HeadFacts {
    char code;                // head code of the swath header (first set)
    char alternate;           // its second head code
    uint16_t nozzles;         // nozzles per colour group (column)
    bool black;               // the black head: two nozzle columns of black
    // Black head: where each column's nozzles lie against column 1's, in
    // page rows (column 0 prints one row higher) and in 1/1200 inch across
    // (column 0 lies 27/1200 inch to the left; the printer fires it on the
    // swath's column grid, so at 600 dpi 13 columns).
    int columnRows[2];
    int columnShift1200[2];
    // The head sits skewed on the carriage: the nozzles of a column from
    // this one down land to the left of the upper ones (the black head: its
    // column 0 only), by one column of the swath's grid (skewDpi 0: the
    // colour and photo heads) or by 1/skewDpi inch in whole columns of the
    // grid, rounded down (the black head: 1/600 inch, one column at 600 dpi
    // across, half a column at 300 dpi, where the dot lands in the column it
    // is fired at).
    uint16_t skewFrom[2];
    uint16_t skewDpi;
};
constexpr unsigned kFireGroupBytes = 40;
constexpr unsigned kNozzleDpi = 600;
// The colour banks' offsets on a colour or photo head (the job information's
// bank offsets) count 1/1200 inch.
constexpr int64_t kBankOffsetDpi = 1200;
// How much shorter the driver loads a sheet whose page is enlarged over the
// overspray edge to edge, in 1/9600 inch: the top overspray prints above the
// paper's edge.
constexpr int64_t kEdgeToEdgeTopPull = 336;
// The carriage's sway: on glossy paper and at the draft print quality the
// carriage sways on its right-to-left passes, and a swath printed right to
// left lands this much higher up the sheet (1/9600 inch) than the paper
// position puts it. The driver holds the paper that much further for such
// a swath and gives it back before the next left-to-right one (its carrier
// sway correction, which it takes from the slot's vertical bidirectional
// alignment; this printer reports none, and the value the driver then
// reads, all bits set, names the right-to-left passes and 4/9600 inch).
constexpr int64_t kCarrierSway = 4;
// The head of a head code (either set), or null.
const HeadFacts* HeadByCode(uint8_t code);
// The nozzle that bit position `bit` of a fire group fires (0 .. 319):
// bit 7 of byte 0 is position 0.
uint16_t HeadNozzle(unsigned bit);

class PrinterModel {
public:
    PrinterModel();

    // Field names (values are numbers):
    //   printer-id (record 19; 0x2F0C0050 matches the shipped configuration),
    //   printer-status (0 ready, 1 busy printing, 2 busy, 3 off, 4 scanner open),
    //   alert-status (record 18), slot0 / slot1 (cartridge ids: 0x50 colour,
    //   0x30 black, 0x70 photo, 32 missing, 16 invalid), ink0 .. ink9 (used
    //   counts), capacity-black, capacity-color, capacity-photo,
    //   capacity-extra (records 0x414, 0x415, 0x417, 0x416), paper (detected
    //   media; 252 door open, 253 exit tray, 254, 255 out of paper), tray
    //   (0x30 tray 1, 0x32 tray 2), lock-busy (1: the lock is refused),
    //   job-done (0: jobs-completed reports the job unfinished), coco-size
    //   (calibration bytes per printhead).
    static const std::vector<std::string>& FieldNames();
    static bool IsField(const std::string& name);

    // Sets the lasting value, or (forReplies > 0) a passing value for that
    // many replies that read the field. False for an unknown name.
    bool set(const std::string& name, unsigned value, unsigned forReplies = 0);
    // The value the next reply would read (without using up a passing one).
    unsigned peek(const std::string& name) const;

    // The reply data for a command (the model's answer), or false when the
    // model has nothing to say beyond an empty reply.
    bool replyData(uint32_t id, const Bytes& commandData, Bytes* data);

    // The printer information records (count, then id/length/value records).
    Bytes printerInfo();

    // A device status alert packet with the status at data bytes 15-16.
    static Bytes DsaAlert(unsigned status);

private:
    struct Field {
        unsigned value = 0;
        unsigned passing = 0;
        unsigned remaining = 0;
    };
    // Reads a field for a reply, using up one reply of a passing value.
    unsigned take(const std::string& name);

    std::map<std::string, Field> fields_;
};

} // namespace emu

#endif
