// Rotator.h - turns eight raster lines into nozzle-column bytes.
//
// For each byte position along the lines the rotator gathers the same bit of
// the eight lines into one output byte: row j (0..7) supplies bit 7 - j of
// every output byte. Rotator8 takes every dot; Rotator4aa takes every other
// dot (bits 7, 5, 3, 1 of each input byte).
#ifndef VEXA_SWATH_ROTATOR_H
#define VEXA_SWATH_ROTATOR_H

class Rotator {
public:
    virtual ~Rotator();
    // rows: eight line pointers, row 0 first; the 16-bit value is not used;
    // out: the first output byte; offset: byte position in each line where
    // reading starts; stride: distance between the output bytes of one step;
    // count: dots to process (steps repeat while fewer have been processed).
    // Nonzero when any input byte read was nonzero.
    virtual int Rotate(unsigned char** rows, unsigned short unused, unsigned char* out,
                       unsigned long offset, unsigned short stride, unsigned long count) = 0;
    virtual void TestInvariant(char* file, unsigned short line) = 0;
};

// Eight dots per step: eight output bytes per input byte of each row.
class Rotator8 : public Rotator {
public:
    ~Rotator8() override;
    int Rotate(unsigned char** rows, unsigned short unused, unsigned char* out,
               unsigned long offset, unsigned short stride, unsigned long count) override;
    void TestInvariant(char*, unsigned short) override {}
};

// Four dots per step (bits 7, 5, 3, 1): four output bytes per input byte.
class Rotator4aa : public Rotator {
public:
    ~Rotator4aa() override;
    int Rotate(unsigned char** rows, unsigned short unused, unsigned char* out,
               unsigned long offset, unsigned short stride, unsigned long count) override;
    void TestInvariant(char*, unsigned short) override {}
};

#endif  // VEXA_SWATH_ROTATOR_H
