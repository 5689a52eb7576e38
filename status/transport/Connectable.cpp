/*
 * Supplies the default behaviour of the chain's links. A base link allows open and close but
 * refuses data with error 1. NullConnectable answers 7 everywhere. Printer forwards open, close,
 * writes and callback registration down, or reports 7 without a down link. Printer hands data
 * coming up to the stored read callback. Links only point at their neighbours.
 */
#include "Connectable.h"

Connectable::Connectable() = default;

Connectable::~Connectable()
{
    up_ = nullptr;
    down_ = nullptr;
}

// Any side other than SIDE_UP, even one outside the enum, yields the down link.
Connectable* Connectable::doGetSide(tagSide side) const { return side != SIDE_UP ? down_ : up_; }

bool Connectable::doSetSide(tagSide side, Connectable& link)
{
    if (side == SIDE_UP) {
        up_ = &link;
        return true;
    }
    if (side == SIDE_DOWN) {
        down_ = &link;
        return true;
    }
    // An unknown side changes nothing.
    return false;
}

int Connectable::doOpen() { return 0; }
int Connectable::doClose() { return 0; }
void Connectable::doAccept(Data& data) { data.setErrorCode(1); }
void Connectable::doWrite(Data& data) { data.setErrorCode(1); }
int Connectable::doSetReadCallback(ReadCallback) { return 0; }

Device::~Device() { storeCallback(nullptr); }
Protocol::~Protocol() = default;
Adapter::~Adapter() = default;

NullConnectable::~NullConnectable() = default;
int NullConnectable::doOpen() { return 7; }
int NullConnectable::doClose() { return 7; }
void NullConnectable::doAccept(Data& data) { data.setErrorCode(7); }
void NullConnectable::doWrite(Data& data) { data.setErrorCode(7); }
int NullConnectable::doSetReadCallback(ReadCallback) { return 7; }

Printer::~Printer() = default;

int Printer::doOpen() { return down() ? down()->open() : 7; }
int Printer::doClose() { return down() ? down()->close() : 7; }

void Printer::doWrite(Data& data)
{
    if (down())
        down()->write(data);
    else
        data.setErrorCode(7);
}

int Printer::doSetReadCallback(ReadCallback callback)
{
    // The callback stays stored even when no down link exists and 7 is returned.
    storeCallback(callback);
    return down() ? down()->setReadCallback(callback) : 7;
}

void Printer::doAccept(Data& data)
{
    ReadCallback cb = callback();
    // Without a callback the unit is left as it came, not cleared.
    if (cb == nullptr)
        return;
    cb(data.get(), data.getSize());
    data.clear();
}
