// The printer dictionary: the shared store of printer and job facts.
//
// The filter, the printer status engine and the device command protocol
// write and read values under integer keys. Every value is a byte string
// with its length; integers are stored as four bytes, most significant first.
//
// The twelve virtual operations below are called across library boundaries
// through the vtable, so their order is fixed and must never change. The
// interface has no virtual destructor (it would add vtable slots): objects
// are released only through destroy_PrinterDictionary, which deletes the
// concrete type.
#ifndef VEXA_IPRINTERDICTIONARY_H
#define VEXA_IPRINTERDICTIONARY_H

class IPrinterDictionary {
public:
    // A plain integer key; keys have no names. Who writes which keys:
    //   0-4                 printer information (protocol)
    //   5-10, 13-20, 23-25  cartridge data; 5 and 15 are the cartridge ids
    //   11/12, 21/22        calibration data of printhead 1/2 and its length
    //   26-54, 56-60        alignment values
    //   61-70               ink levels
    //   71-77               media: 71 detected media, 73 duplex unit, 77 tray
    //   78-91               device configuration (91 = printer family id)
    //   92-113              job and page settings (filter)
    typedef int PD_KEY;

    // Results of reads and removals.
    enum {
        PD_OK = 0,       // done
        PD_NO_KEY = 1,   // no such key
        PD_NO_DATA = 2   // the key has no data
    };

    // Slot 0: stores a copy of length bytes, replacing an earlier value.
    // Returns 0; a negative length, or null data with a positive length,
    // is refused with 1 and changes nothing.
    virtual int add(PD_KEY key, unsigned char* data, int length) = 0;
    // Slot 1: stores one byte.
    virtual int add(PD_KEY key, unsigned char value) = 0;
    // Slot 2: stores four bytes, most significant first.
    virtual int add(PD_KEY key, unsigned int value) = 0;
    // Slots 3 and 4: store the low 32 bits as in slot 2.
    virtual int add(PD_KEY key, unsigned long value) = 0;
    virtual int add(PD_KEY key, long value) = 0;

    // Slot 5: copies min(length, stored size) bytes into buffer; writes
    // nothing unless the result is 0.
    virtual int get(PD_KEY key, unsigned char* buffer, int length) = 0;
    // Slot 6: reads the first byte of the value into *value; written only
    // when the result is 0.
    virtual int get(PD_KEY key, unsigned char* value) = 0;
    // Slot 7: reads a four-byte integer; *value is left unchanged unless
    // the result is 0.
    virtual int get(PD_KEY key, unsigned int* value) = 0;
    // Slots 8 and 9: read a four-byte integer and always store it (0 when
    // it cannot be read). The long form sign-extends from 32 bits, so a
    // stored -1 reads back as -1.
    virtual int get(PD_KEY key, unsigned long* value) = 0;
    virtual int get(PD_KEY key, long* value) = 0;

    // Slot 10: removes the key (1 absent, 2 no data: the entry stays).
    virtual int remove(PD_KEY key) = 0;
    // Slot 11: frees every value and empties the dictionary.
    virtual void dictDump() = 0;

protected:
    // Not virtual, and protected: nothing may delete through the interface.
    ~IPrinterDictionary() = default;
};

#endif
