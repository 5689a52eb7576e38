// The printer's facts from its information cache, copied into the printer
// dictionary under fixed keys and checked for conditions the user must know
// of. Each condition is queued as a printer error code on the protocol's
// error queue, and the check returns -1.
#ifndef VEXA_PRINTERDATA_H
#define VEXA_PRINTERDATA_H

#include "Communications.h"

class CacheObject;
class IPrinterDictionary;

// A record id of the cache and the dictionary key it fills.
struct CacheKeyMap {
    int recordId;
    int key;
};

class CartridgeData {
public:
    explicit CartridgeData(IPrinterDictionary* dictionary) : m_dictionary(dictionary) {}
    int Initialize(CacheObject* cache);
    // Missing (id 32), invalid (id 16) and swapped cartridges.
    int CheckCartErrors(int slot0Id, int slot1Id);

private:
    IPrinterDictionary* m_dictionary;
};

class AlignmentData {
public:
    explicit AlignmentData(IPrinterDictionary* dictionary) : m_dictionary(dictionary) {}
    int Initialize(CacheObject* cache);

private:
    IPrinterDictionary* m_dictionary;
};

class MediaData {
public:
    explicit MediaData(IPrinterDictionary* dictionary) : m_dictionary(dictionary) {}
    int Initialize(CacheObject* cache);
    // Paper conditions of a detected-media status (252-255) in a tray.
    int CheckPaperType(int status, int tray);
    int CheckPaperTypeMismatch(int, int);

private:
    IPrinterDictionary* m_dictionary;
};

class InkData {
public:
    enum { INK_COUNT = 10, CAPACITY_COUNT = 4 };

    explicit InkData(IPrinterDictionary* dictionary);
    int Initialize(CacheObject* cache);
    int CalculateInkPercent();
    int CheckForInkLows();

    int GetInkPercent(int ink) const { return m_percent[ink]; }
    void SetInkUsed(int ink, unsigned used) { m_used[ink] = used; }
    // Capacity groups: 0 ink 0, 1 inks 1-3, 2 inks 4-6, 3 inks 7-9.
    void SetCapacity(int group, unsigned capacity) { m_capacity[group] = capacity; }

private:
    IPrinterDictionary* m_dictionary;
    int m_percent[INK_COUNT];
    unsigned m_used[INK_COUNT];
    unsigned m_capacity[CAPACITY_COUNT];
};

class PrinterData {
public:
    explicit PrinterData(IPrinterDictionary* dictionary);
    ~PrinterData();
    PrinterData(const PrinterData&) = delete;
    PrinterData& operator=(const PrinterData&) = delete;

    // Copies and checks the cache; 0, or the first failure.
    int Initialize(CacheObject* cache);
    int CheckWrongPrinter(unsigned printerId);
    int CheckAlertStatus(unsigned alertStatus);
    int CheckPrinterStatus(unsigned printerStatus);

    MediaData* GetMediaData() { return m_media; }

private:
    IPrinterDictionary* m_dictionary;
    AlignmentData* m_alignment;
    InkData* m_ink;
    MediaData* m_media;
    CartridgeData* m_cartridge;
};

// Queues a printer error code on the protocol's error queue.
void QueuePrinterError(COMM_ErrCode code);

#endif
