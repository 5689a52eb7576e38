// A stand-in for the printer on the driver's output: it parses what the
// driver writes to standard output (NPA command packets and wrapped print
// data), answers on the driver's back channel (acknowledgements, busy
// alerts, replies, alerts) and records what a test needs to check.
//
// Everything it does can be scripted, from C++ or with the text script of
// loadScript() (syntax in docs/transport.md).
//
// Threads: the caller's feeds the input (parses, answers, stores); a writer
// thread writes the answers that cannot go at once, and a decoding thread
// decodes the print data behind the input (setDecodeBacklog,
// setDecodeHook). Both block every asynchronous signal, so a signal sent to
// the process goes to the thread that reads the input.
#ifndef VEXA_PRINTER_EMULATOR_H
#define VEXA_PRINTER_EMULATOR_H

#include "NpaWire.h"
#include "PrintDataDecoder.h"
#include "PrinterModel.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace emu {

using Bytes = std::vector<uint8_t>;

// How the printer answers one wrapped packet.
struct AckPlan {
    bool withhold = false;   // no acknowledgement at all
    bool refuse = false;     // acknowledgement with bit 7 of its flag set
    bool misnumber = false;  // acknowledgement for another sequence number
    unsigned delayMs = 0;    // before the first byte of the answer
    unsigned busy = 0;       // busy alerts before the acknowledgement
    unsigned busyEveryMs = 0;// 0: busy alerts and acknowledgement in one write;
                             // else one busy alert every so many ms
    int splitAt = -1;        // write the answer in two writes, cut here
    // Held (the script's "ack N hold"): the answer waits for releaseHeld(),
    // and everything queued behind it. A held answer is not split. It holds
    // one write, the acknowledgement with the busy alerts of `busy` before
    // it: with `withhold` (no answer) or with `busyEveryMs` (the alerts
    // written apart) it is not held at all; the script refuses both.
    bool hold = false;
    // A second acknowledgement right behind the first, in the same write:
    // a copy, one for the number before, or one for the number after (not
    // yet sent).
    enum Also { NONE, COPY, PREVIOUS, NEXT };
    Also also = NONE;
};

// Bytes for the back channel.
struct Answer {
    Bytes bytes;             // one or more packets, written together
    unsigned delayMs = 0;
    int splitAt = -1;
    // A reply: the printer model's answer to the command, built when the
    // command arrives and written before bytes. continueAt (data offsets,
    // increasing) cuts its data into parts sent as continued packets (see
    // wire::ContinuedPackets).
    bool model = false;
    std::vector<size_t> continueAt = {};
    // Held (the script's "hold"): the bytes from holdAt on wait until the
    // test calls releaseHeld(); with holdModel (and model) the whole write,
    // the model's reply first. Answers leave in order, so every later one
    // waits behind them. A held answer is not split.
    size_t holdAt = SIZE_MAX;
    bool holdModel = false;
};

struct Command {
    size_t order;            // position among all packets received
    uint32_t id;             // 0 when the identifier is not in the table
    int index;               // identifier table index, 0 when unknown
    uint8_t flag;
    Bytes data;
    Bytes raw;
};

struct WrappedPacket {
    size_t order;
    size_t arrival;          // 1-based count of wrapped packets received
    uint32_t sequence;
    bool resync;             // 0x83 in byte 5
    bool accepted;           // answered with a proper acknowledgement
    bool duplicate;          // accepted before: its data was dropped
    bool marker;             // data of exactly 65 zero bytes
    size_t dataSize;
};

class PrinterEmulator {
public:
    // The reply (or none) for a command; the default handler answers from the
    // scripted replies, else with an empty reply carrying the identifier.
    using CommandHandler = std::function<std::vector<Answer>(const Command&)>;

    // backChannelFd: where answers are written (-1: kept for answers()).
    explicit PrinterEmulator(int backChannelFd = -1);
    ~PrinterEmulator();
    PrinterEmulator(const PrinterEmulator&) = delete;
    PrinterEmulator& operator=(const PrinterEmulator&) = delete;

    // --- scripting --------------------------------------------------------
    void setBackChannel(int fd);
    // Answers go through this function in place of write(2) on the back
    // channel (a CUPS back end writes with cupsBackChannelWrite); it returns
    // false when the bytes could not be written.
    using Writer = std::function<bool(const Bytes&)>;
    void setWriter(Writer writer);
    void setDefaultAck(const AckPlan& plan);
    void setAck(size_t arrival, const AckPlan& plan);
    // Successive commands with this identifier take successive responses;
    // the last one repeats. An empty Answer list means no reply.
    void addReply(uint32_t id, const std::vector<Answer>& response);
    // Replaces the reply logic for one identifier (0: for every command).
    void setCommandHandler(uint32_t id, CommandHandler handler);
    void sendAfterPacket(size_t arrival, const Answer& answer);
    void sendAfterCommand(uint32_t id, const Answer& answer);
    // Check wrapped packets for padding to whole words (on by default).
    void setExpectPadding(bool on);
    // Closes the back channel after the given wrapped packet arrived (0: at
    // once); the driver then reads an end of file.
    void closeBackChannelAfterPacket(size_t arrival);
    // The printer model (see PrinterModel.h): a lasting value, or a passing
    // one for the next forReplies replies that read the field. False for an
    // unknown field name.
    bool setField(const std::string& name, unsigned value, unsigned forReplies = 0);
    unsigned field(const std::string& name) const;
    // The same, done when wrapped packet `arrival` or command `id` arrives
    // (before that packet or command is answered).
    void setFieldAfterPacket(size_t arrival, const std::string& name, unsigned value, unsigned forReplies = 0);
    void setFieldAfterCommand(uint32_t id, const std::string& name, unsigned value, unsigned forReplies = 0);
    // A printer that answers nothing at all (no acknowledgement, reply or
    // scripted packet), from now or once wrapped packet `arrival` arrived
    // (that packet is still answered).
    void setSilent(bool silent);
    void silenceAfterPacket(size_t arrival);
    // Writes the held answers (Answer::holdAt) and everything queued behind
    // them; from then on nothing is held. A test ties a scripted answer to
    // an event of its own this way (a signal sent, a line of the driver's).
    void releaseHeld();
    // Some scripted answer is held (Answer::holdAt, the script's "hold"):
    // it waits for a releaseHeld() that only a test calls.
    bool holdsAnswers() const;
    // The text script; false with a message on a syntax error.
    bool loadScript(const std::string& text, std::string* error);

    // --- long jobs ------------------------------------------------------------
    // The print data of accepted packets goes, as it arrives, to the sink (a
    // file, say) instead of being kept: printData() is then empty, and the
    // report's print-bytes still counts it. Set it before the first packet.
    using DataSink = std::function<void(const uint8_t* bytes, size_t size)>;
    void setPrintDataSink(DataSink sink);
    // Keeps at most `limit` entries of each list that grows with the job
    // (wrappedPackets(), answers(), framingErrors(), warnings()); the counts
    // in report() and the view stay exact. Without a limit (the default)
    // every entry is kept.
    void setRecordLimit(size_t limit);
    // The print data waiting to be decoded (the decoding thread's backlog)
    // is held up to `bytes` (default kDecodeBacklog); an input that would go
    // beyond it waits for the decoding thread to catch up. So only below
    // the backlog does the input never wait for decoding: past it, a decode
    // that stalls holds the input, and the answers, back (a driver's
    // acknowledgement wait may run out). A job whose undecoded print data
    // may go beyond 16 MiB while decoding is held sets its own.
    static const size_t kDecodeBacklog = size_t(16) << 20;
    void setDecodeBacklog(size_t bytes);
    // Called on the decoding thread once the print data of wrapped packet
    // `arrival` has been decoded: a test makes decoding slow or holds it
    // back with it (the input and the answers go on meanwhile, below the
    // backlog). On the decoding thread, the hook (and a picture's
    // `pageDone`) must not call what waits for that thread: report(),
    // printDataReport(), decodeFailure(), drainAnswers() or finish() would
    // never return. A hook that waits for the input (a later packet, the
    // end of the input) never returns either once the backlog is full, as
    // the input then waits for the hook: it sets a backlog above the job's
    // print data.
    using DecodeHook = std::function<void(size_t arrival)>;
    void setDecodeHook(DecodeHook hook);

    // --- input ---------------------------------------------------------------
    void feed(const uint8_t* bytes, size_t size);
    // The input ended: an incomplete packet left over is a framing error.
    // Returns once everything fed has been decoded.
    void finish();
    // Reads fd until end of file, feeding every read; then finish().
    void serve(int fd);
    // Writes bytes to the back channel (after delayMs, in two writes when
    // splitAt is inside them).
    void send(const Answer& answer);
    // Blocks until every scheduled answer has been written and everything
    // fed has been decoded: it waits for the decoding thread as finish()
    // does (not from a decode hook or `pageDone`). Held answers that were
    // never released are not waited for.
    void drainAnswers();

    // --- results (copies, safe from any thread) ---------------------------
    std::vector<Command> commands() const;
    std::vector<WrappedPacket> wrappedPackets() const;
    Bytes printData() const;
    size_t cancelMarkers() const;    // accepted marker packets
    size_t duplicates() const;
    size_t printBytes() const;       // print data accepted (also with a sink)
    std::vector<std::string> framingErrors() const;
    std::vector<std::string> warnings() const;
    std::vector<Bytes> answers() const;  // written answers (without a back channel)
    // Blocks until at least n commands arrived or the timeout passed.
    bool waitForCommands(size_t n, std::chrono::milliseconds timeout) const;
    // Blocks until at least n wrapped packets arrived or the timeout passed.
    bool waitForWrappedPackets(size_t n, std::chrono::milliseconds timeout) const;
    // Blocks until the input ended (finish()) or the timeout passed.
    bool waitForEndOfInput(std::chrono::milliseconds timeout) const;
    // The print data as the printer reads it: pages, their size, rows or
    // swaths and dots per ink, decode errors (see PrintDataDecoder.h). It is
    // decoded as it arrives, on a thread of its own; a cancel marker cuts it.
    // Waits until everything fed before the call has been decoded. A
    // failure of the decoding thread (an exception) counts as a decode
    // error, and nothing after it is decoded.
    PrintDataReport printDataReport() const;
    // The decoding thread's failure, empty when there was none.
    std::string decodeFailure() const;
    // Pictures of the printed pages (PictureOptions), from the next page on.
    // `pageDone` is called on the decoding thread, as the decode hook is and
    // with the same limits (setDecodeHook).
    void setPictures(const PictureOptions& options);
    // Waits for the decoding as printDataReport() does.
    std::string report() const;
    // The printer's view in arrival order: one entry per command (its
    // CommandName), "data" for each run of print-data packets, and
    // "cancel-blocks N" for each run of cancel markers (N packets; a copy of
    // an already accepted marker is not counted).
    std::vector<std::string> view() const;

    // The name of a command identifier ("lock", "start-job", ...), or its
    // number in hexadecimal.
    static std::string CommandName(uint32_t id);

    // --- packet builders (NpaWire.h) ----------------------------------------
    static Bytes Packet(uint8_t flag, uint32_t id, const Bytes& data) { return wire::Packet(flag, id, data); }
    static Bytes Acknowledgement(uint32_t sequence, bool refuse) { return wire::Acknowledgement(sequence, refuse); }
    static Bytes BusyAlert() { return wire::BusyAlert(); }
    static Bytes DsaAlert(unsigned status) { return wire::DsaAlert(status); }
    // The model's reply packets to a command: one, or one per part when
    // continueAt cuts the data.
    Bytes modelReply(const Command& command, const std::vector<size_t>& continueAt = {});

private:
    struct FieldChange {
        std::string name;
        unsigned value;
        unsigned forReplies;
    };
    struct Timed {
        std::chrono::steady_clock::time_point due;
        uint64_t order;
        Bytes bytes;
        bool closeAfter;
        bool held;
    };

    void parse();
    void handlePacket(const uint8_t* packet, size_t size, size_t offset);
    void handleWrapped(const uint8_t* packet, size_t size, size_t offset);
    void answerWrapped(const WrappedPacket& packet, const AckPlan& plan, bool ok);
    void handleCommand(const uint8_t* packet, size_t size);
    std::vector<Answer> defaultAnswers(const Command& command);
    void schedule(const Answer& answer, unsigned extraDelayMs);
    void scheduleLocked(const Bytes& bytes, std::chrono::steady_clock::time_point due, bool closeAfter,
                        bool held = false);
    bool heldFirst() const;
    bool canWriteNow() const;
    void writeNow(const Bytes& bytes, bool closeAfter);
    void writerLoop();
    void frameError(const std::string& text);
    void warn(const std::string& text);
    void recordAnswer(const Bytes& bytes);
    void viewCommand(uint32_t id);
    void viewWrapped(const WrappedPacket& packet);
    // Decoding: work for the decoding thread, in input order.
    struct DecodeItem {
        enum Kind { DATA, CUT, FINISH, PICTURES } kind;
        Bytes bytes;
        size_t arrival;
        PictureOptions pictures;
    };
    void enqueueDecode(DecodeItem item);
    void decoderLoop();
    // Waits until every item queued before the call has been decoded and
    // the decoding thread is idle (it starts no item while a caller waits
    // here); the lock is decodeMutex_, held on return.
    void awaitDecoded(std::unique_lock<std::mutex>& lock) const;
    PrintDataReport decodedLocked() const;

    mutable std::recursive_mutex mutex_;
    // Input, results and written answers: for the wait functions.
    mutable std::condition_variable_any changed_;
    // An answer queued for the writer thread (or stop): only the writer
    // waits on it, so input does not wake it.
    std::condition_variable_any queuedAnswer_;
    // input
    Bytes pending_;
    size_t offset_ = 0;     // stream offset of pending_[0]
    size_t packets_ = 0;
    size_t arrivals_ = 0;
    uint32_t lastAccepted_ = 0;
    bool outstanding_ = false;
    bool expectPadding_ = true;
    // script
    AckPlan defaultAck_;
    std::map<size_t, AckPlan> acks_;
    std::map<uint32_t, std::vector<std::vector<Answer>>> replies_;
    std::map<uint32_t, size_t> replyUse_;
    std::map<uint32_t, CommandHandler> handlers_;
    std::multimap<size_t, Answer> afterPacket_;
    std::multimap<uint32_t, Answer> afterCommand_;
    size_t closeBackChannelAfter_ = SIZE_MAX;
    PrinterModel model_;
    std::multimap<size_t, FieldChange> fieldAfterPacket_;
    std::multimap<uint32_t, FieldChange> fieldAfterCommand_;
    bool silent_ = false;
    size_t silentAfter_ = SIZE_MAX;
    // results
    std::vector<Command> commands_;
    std::vector<WrappedPacket> wrapped_;   // up to recordLimit_
    Bytes printData_;                      // without a sink
    DataSink sink_;
    size_t recordLimit_ = SIZE_MAX;
    size_t printBytes_ = 0;
    size_t resyncs_ = 0;
    bool inputEnded_ = false;
    size_t markers_ = 0;
    size_t duplicates_ = 0;
    std::vector<std::string> framing_;     // up to recordLimit_
    size_t framingCount_ = 0;
    std::vector<std::string> warnings_;    // up to recordLimit_
    size_t warningCount_ = 0;
    std::vector<Bytes> answers_;           // up to recordLimit_
    std::vector<std::string> view_;        // built as packets arrive
    size_t markerRun_ = 0;
    // back channel
    int backFd_;
    bool pipeIgnored_ = false;  // SIGPIPE ignored when the emulator was made
    Writer writer_fn_;
    std::multimap<std::chrono::steady_clock::time_point, Timed> queue_;
    uint64_t queued_ = 0;
    bool writing_ = false;
    bool heldReleased_ = false;
    bool holds_ = false;   // a scripted answer is held
    bool stop_ = false;
    std::thread writer_;
    // decoding (decodeMutex_ is taken after mutex_, never before it)
    mutable std::mutex decodeMutex_;
    mutable std::condition_variable decodeChanged_;
    std::deque<DecodeItem> decodeQueue_;
    size_t decodeBacklog_ = 0;            // print data bytes queued
    size_t decodeBacklogLimit_ = kDecodeBacklog;
    uint64_t decodeQueued_ = 0;           // items queued, and items done
    uint64_t decodeDone_ = 0;
    bool decodeBusy_ = false;             // the decoding thread works on an item
    mutable size_t decodeReaders_ = 0;    // callers waiting in awaitDecoded()
    mutable uint64_t decodeReadersUpTo_ = 0;  // the items they wait for
    bool decodeStop_ = false;
    std::string decodeFailure_;
    DecodeHook decodeHook_;
    // Used by the decoding thread while decodeBusy_ (without the lock), by
    // the others only under decodeMutex_ while it is not busy.
    PrintDataDecoder decoder_;
    std::thread decoderThread_;
};

// A driver process with its standard output and back channel on pipes.
struct DriverProcess {
    int pid = -1;
    int stdoutFd = -1;      // read the driver's output here
    int backChannelFd = -1; // write answers here (driver's descriptor 3,
                            // non-blocking on its side, as under CUPS)
    // Waits for the driver; its exit status, or 128 + signal.
    int wait();
};

// Starts argv[0] with argv; extraEnv entries are "NAME=value" (they replace
// variables of the same name). A non-empty stderrPath receives the driver's
// standard error (created or truncated).
bool SpawnDriver(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                 DriverProcess* process, std::string* error, const std::string& stderrPath = "");

} // namespace emu

#endif
