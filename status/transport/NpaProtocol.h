// NPA packet links.
//
// NpaProtocol turns the raw back-channel stream into whole packets: it cuts
// reads that hold several packets, keeps a packet split across reads until
// it is complete, joins replies and alerts sent in several parts (flag bit
// 0x20 on every part but the last) and marks each as a reply (type 4) or an
// alert (type 5). Going down it passes everything unchanged.
//
// NpaWrapV3Protocol wraps print data in sequenced packets, sends each and
// waits for the printer's acknowledgement, with retries; going up it takes
// the acknowledgements and the busy alert out of the stream.
#ifndef VEXA_TRANSPORT_NPAPROTOCOL_H
#define VEXA_TRANSPORT_NPAPROTOCOL_H

#include "Connectable.h"
#include "Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

class NpaProtocol : public Protocol {
public:
    NpaProtocol();
    ~NpaProtocol() override;

    // True when byte 4 of the packet (its first identifier byte) is 0xF0,
    // 0xFD or 0xFF.
    static bool isAlert(const Data& packet);
    void queueData(Data& packet);

protected:
    int doOpen() override;
    int doClose() override;
    void doAccept(Data& data) override;
    void doWrite(Data& data) override;
    int doSetReadCallback(ReadCallback callback) override;

    // The largest reply or alert that joining its parts may build: four
    // times what one packet's length field can state. A joined packet that
    // would grow past it is dropped, with the rest of its parts.
    static const unsigned long kMaxJoinedSize = 4ul * (0xFFFF + 3);

private:
    Data reply_;
    Data alert_;
    Data tail_;
    // Set while the remaining parts of a dropped over-long reply or alert
    // are being skipped, up to its last part.
    bool skipReply_ = false;
    bool skipAlert_ = false;
    // Reads taken from below (the reader thread's alone).
    uint64_t reads_ = 0;
};

class NpaWrapV3Protocol : public Protocol {
public:
    // Event codes of the acknowledgement wait.
    // ACK_WRONG_SEQUENCE: an answer for a number not yet sent, or read
    // before the packet in flight left (one for a number already
    // acknowledged is ignored).
    // ACK_ENDED: the back channel has ended, no answer can come.
    // ACK_LOST: the printer refused a packet already taken as acknowledged:
    // it does not hold all the print data, and sending print data stops.
    enum {
        ACK_OK = 0,
        ACK_TIMEOUT = 3,
        ACK_BUSY = 4,
        ACK_REFUSED = 5,
        ACK_WRONG_SEQUENCE = 6,
        ACK_ENDED = 7,
        ACK_LOST = 8
    };

    // Reads MAXPACKETSIZE, SEQNUMREPEATCOUNT and PAD.
    NpaWrapV3Protocol();
    // Settings given directly (tests): largest data chunk per packet, repeat
    // count, padding.
    NpaWrapV3Protocol(uint32_t chunk, uint8_t repeat, bool pad);
    ~NpaWrapV3Protocol() override;

    // The next packet starts a new sequence (0x83).
    void resync() { resync_.store(true); }
    // True for exactly A5 00 05 40 FF 80 00 00.
    static bool isBusyAlert(const Data& data);
    // A new packet holding data's bytes with the given sequence number.
    Data* wrapData(const Data& data, uint32_t sequence);
    // Sends one packet (whole, up to 5 attempts); error code 0, 2, or 7 when
    // the back channel has ended (written, not waited for) or the printer
    // refused a packet it had acknowledged (no more print data is sent; the
    // cancel markers still are).
    void writeWrappedData(Data& packet);
    // Writes a new sequence number into a wrapped packet (its header and
    // every repeated copy).
    static void renumber(Data& packet, uint32_t sequence);
    void initialize();

    uint32_t nextSequence() const { return nextSequence_.load(); }
    uint32_t chunkSize() const { return chunk_; }
    // Ends every wait and retry at once (the chain is being torn down).
    void abort() { aborted_.store(true); }
    // Waits and pauses in milliseconds (tests shorten them).
    void setTimings(unsigned ackTimeoutMs, unsigned retryPauseMs, unsigned shortWritePauseMs);
    // How long the printer may acknowledge nothing before it is reported as
    // not answering (5000 ms; tests shorten it).
    void setNoAnswerReportMs(long milliseconds) { noAnswerReportMs_ = milliseconds; }
    // Test seam (the exported HDCSetAcknowledgementWaits): process-wide
    // values that every link of this kind uses in place of its own, read at
    // each wait; 0 keeps the link's own. A test whose printer may answer
    // late widens the waits so that its lateness cannot end one.
    static void setWaitsForTest(unsigned ackTimeoutMs, unsigned retryPauseMs, unsigned noAnswerReportMs);
    // Acknowledgements that belong to no packet in flight: copies and older
    // ones (ignored), and ones for numbers not yet sent.
    unsigned long strayAcknowledgements() const { return strays_.load(); }
    // True once the printer refused a packet that was taken as acknowledged:
    // the job cannot print whole (its print data is refused from then on).
    // A refusal read while the job is being cancelled (before the markers)
    // is told and reported as a loss, but sets nothing here: nothing of the
    // job's data is sent any more.
    bool dataLost() const { return lost_.load(); }
    // After this many stray acknowledgements the user is told once, with a
    // WARNING line on standard error.
    static const unsigned long kStrayWarning = 16;
    // Called with the packet's number at the start of every attempt to send
    // it, after the attempt's answer was reset and before its bytes are
    // handed down (tests deliver answers at that point).
    void setAttemptHook(std::function<void(uint32_t)> hook) { attemptHook_ = std::move(hook); }
    // How many acknowledgement waits have begun: a packet that is not waited
    // for (the back channel ended, or the printer already left a packet
    // unanswered under the cancel) adds none. Tests count the waits with it.
    unsigned long acknowledgementWaits() const { return waits_.load(); }

protected:
    int doOpen() override;
    int doClose() override;
    void doAccept(Data& data) override;
    void doWrite(Data& data) override;
    int doSetReadCallback(ReadCallback callback) override;

private:
    Data* wrapBytes(const unsigned char* bytes, unsigned long n, uint32_t sequence);
    bool stopRequested() const;
    bool writeWhole(Data& packet, bool* begun);
    int awaitAcknowledgement(uint32_t sequence);
    // The retry pause; true when the acknowledgement of sequence came in it.
    bool pauseForAcknowledgement(uint32_t sequence);
    // The packet numbered sequence is acknowledged: the number moves on.
    void completed(Data& packet);
    // Counts an acknowledgement that belongs to no packet in flight.
    void noteStray();
    // The printer refused the packet numbered sequence after it was taken
    // as acknowledged: tells the user and whoever asked for the transport's
    // status, then (stopData: the job is not being cancelled) ends every
    // wait and refuses every later packet of print data (the cancel markers
    // still go out).
    void noteLost(uint32_t sequence, bool stopData);
    // True when a refusal of sequence names a packet taken as acknowledged
    // (under ackMutex_).
    bool takenAsAcknowledged(uint32_t sequence) const;
    // The printer answered: a report of silence is withdrawn.
    void noteAnswer();
    // Reports the printer as not answering once it has acknowledged nothing
    // for noAnswerReportMs_ (busy alerts count as answers).
    void checkSilence();

    uint32_t chunk_ = 1024;
    std::atomic<uint32_t> nextSequence_{1};
    uint8_t repeat_ = 0;
    Event ack_;
    bool pad_ = false;
    std::atomic<bool> resync_{true};
    std::atomic<bool> aborted_{false};
    // Set when an acknowledgement wait was given up because the job was
    // cancelled; cleared by any answer from the printer. While it is set and
    // the job stays cancelled, packets are sent without waiting.
    std::atomic<bool> stalled_{false};
    std::atomic<bool> backChannelEnded_{false};
    // The number of the packet last handed down to be written (0: none
    // yet), whether its bytes count as written (cleared at the start of an
    // attempt whose packet has not yet left whole, and when the printer
    // refused the copy: until its bytes are handed down again an
    // acknowledgement for its number is a stray), and the
    // number of the last acknowledgement taken. All three, and the decision
    // of doAccept on an acknowledgement, change under ackMutex_, so an
    // acknowledgement is judged against one state and a reset never drops a
    // signal given for the packet about to be written.
    std::atomic<uint32_t> writtenSequence_{0};
    std::atomic<bool> written_{false};
    std::atomic<uint32_t> acknowledged_{0};
    // Causality. The number of the last read of the back channel that
    // reached this link (the reader thread's; 0: reads are not numbered),
    // and the one that had reached it when the packet in flight was first
    // handed down with its number: bytes of that read or an earlier one
    // were read before the packet left, so they cannot be its answer. The
    // printer that sends, with each acknowledgement, one for the next
    // number puts both in one read, the read that wakes the print thread:
    // that stray is known as one however the threads are scheduled.
    std::atomic<uint64_t> lastRead_{0};
    uint64_t writtenAfterRead_ = 0;
    // The first number ever acknowledged (0: none yet): a refusal of a
    // number from it to acknowledged_ names a packet taken as acknowledged.
    uint32_t firstAcknowledged_ = 0;
    // The printer refused the copy in flight: the next attempt writes the
    // packet as one never sent, and what was read before it is no answer.
    bool refusedCopy_ = false;
    std::mutex ackMutex_;
    // Set once a packet taken as acknowledged was refused (see noteLost).
    std::atomic<bool> lost_{false};
    std::atomic<bool> lossTold_{false};
    std::atomic<unsigned long> strays_{0};
    std::atomic<unsigned long> waits_{0};
    // Writer side only (under writeMutex_): an attempt with the current
    // number went out and got no clear answer, so the printer may hold it;
    // and the cancel markers have begun (a type-6 write was seen). On the
    // cancel path such a number is never written again (see doWrite).
    bool numberMayBeTaken_ = false;
    // Also read by the reader thread: once the markers have begun, a refusal
    // of an earlier number loses nothing they do not mend.
    std::atomic<bool> cancelling_{false};
    // Writer side only: the packet being sent is a cancel marker (65 zero
    // bytes, once the markers have begun), which goes out after a loss too.
    bool sendingMarker_ = false;
    // Monotonic milliseconds of the first write of the packet still waiting
    // for its acknowledgement (0: none waits), and whether the printer was
    // reported as not answering.
    std::atomic<long> unansweredSince_{0};
    std::atomic<bool> reportedSilent_{false};
    long noAnswerReportMs_ = 5000;
    unsigned ackTimeoutMs_ = 4000;
    unsigned retryPauseMs_ = 500;
    // The values in use: the test seam's where it set one, else the above.
    unsigned ackTimeoutMs() const;
    unsigned retryPauseMs() const;
    long noAnswerReportMs() const;
    unsigned shortWritePauseMs_ = 20;
    std::mutex writeMutex_;
    std::function<void(uint32_t)> attemptHook_;
};

#endif
