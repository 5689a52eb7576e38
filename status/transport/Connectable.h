// The links of the transport chain. Data written by the caller enters at the
// top and goes down link by link to the adapter; what the adapter receives
// goes up to the top link, which hands it to the caller's read callback.
//
// Sides: 0 up (towards the caller), 1 down (towards the printer). A link
// does not own its neighbours; the connection factory owns every link.
// Results of open, close and setReadCallback: 0 done, 1 not allowed in the
// adapter's present state, 7 no connection, 8 no reader thread.
#ifndef VEXA_TRANSPORT_CONNECTABLE_H
#define VEXA_TRANSPORT_CONNECTABLE_H

#include "Data.h"

#include <atomic>

// A fixed type: a side other than these two is a value callers may pass
// (setSide refuses it), not undefined behaviour.
enum tagSide : int { SIDE_UP = 0, SIDE_DOWN = 1 };

typedef int (*ReadCallback)(const unsigned char* data, unsigned long length);

class Connectable {
public:
    Connectable();
    virtual ~Connectable() = 0;

    Connectable* getSide(tagSide side) const { return doGetSide(side); }
    bool setSide(tagSide side, Connectable& link) { return doSetSide(side, link); }
    int open() { return doOpen(); }
    int close() { return doClose(); }
    // Data coming up into this link.
    void accept(Data& data) { doAccept(data); }
    // Data going down into this link.
    void write(Data& data) { doWrite(data); }
    int setReadCallback(ReadCallback callback) { return doSetReadCallback(callback); }

protected:
    virtual Connectable* doGetSide(tagSide side) const;
    virtual bool doSetSide(tagSide side, Connectable& link);
    virtual int doOpen();
    virtual int doClose();
    virtual void doAccept(Data& data);
    virtual void doWrite(Data& data);
    virtual int doSetReadCallback(ReadCallback callback);

    Connectable* up() const { return up_; }
    Connectable* down() const { return down_; }

private:
    Connectable* up_ = nullptr;
    Connectable* down_ = nullptr;
};

// Top of a chain: holds the caller's read callback.
class Device : public Connectable {
public:
    ~Device() override = 0;

protected:
    ReadCallback callback() const { return callback_.load(); }
    void storeCallback(ReadCallback callback) { callback_.store(callback); }

private:
    std::atomic<ReadCallback> callback_{nullptr};
};

class Protocol : public Connectable {
public:
    ~Protocol() override = 0;
};

class Adapter : public Connectable {
public:
    ~Adapter() override = 0;
};

// Stands for a missing connection: every operation reports 7.
class NullConnectable : public Connectable {
public:
    ~NullConnectable() override;

protected:
    int doOpen() override;
    int doClose() override;
    void doAccept(Data& data) override;
    void doWrite(Data& data) override;
    int doSetReadCallback(ReadCallback callback) override;
};

// The transport's top link: passes everything down, and hands each unit that
// comes up to the read callback once.
class Printer : public Device {
public:
    ~Printer() override;

protected:
    int doOpen() override;
    int doClose() override;
    void doAccept(Data& data) override;
    void doWrite(Data& data) override;
    int doSetReadCallback(ReadCallback callback) override;
};

#endif
