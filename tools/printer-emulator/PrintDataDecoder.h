// Reads the reassembled print data as the printer would: the command stream
// of the printer command language, decoded as it arrives (one command at a
// time; only a command not yet complete is held), into pages with their
// size, swaths or raster rows and dots per ink plane.
//
// A stream that ends, or is cut by a cancel, inside a command or a page is
// not an error: the page is reported as not ended. A command stream that
// does not parse, or a segment or band that does not decode (or whose dots
// differ from the dot counts sent with it), is a decode error.
#ifndef VEXA_PRINT_DATA_DECODER_H
#define VEXA_PRINT_DATA_DECODER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CommandDecode {
struct Command;
}

namespace emu {

class PageCanvas;
struct HeadFacts;

struct PageReport {
    size_t number = 0;           // 1-based, in arrival order
    bool raster = false;         // raster mode (else swath mode)
    uint32_t width = 0;          // raster: pixels per row (start page item 23);
    uint32_t height = 0;         // rows (item 22); swath: the job information's
                                 // page width and printable height
    size_t swaths = 0;           // swath headers
    size_t rows = 0;             // raster rows sent
    std::map<int, uint64_t> dots;// by ink plane id (0 cyan, 1 magenta, 2 yellow, 3 black)
    bool ended = false;
    std::string end;             // how it ended: "end-page", "abort", "eject", "next-page", "end-of-job"
    // Why swaths of the page were not drawn although their layout is known:
    // the wire does not decide where they print (empty when it does).
    std::string undecided;
    // With pictures on (PictureOptions): the page as printed, once it ended
    // (or the input ended inside it), when the options keep it.
    std::shared_ptr<const PageCanvas> canvas;
};

// The printed page as a picture: every page's dots laid at their places on
// a PageCanvas. `pageDone` (when set) sees each page when it ends, or when
// the input ends inside it; `keep` leaves the canvas in the page's report.
struct PictureOptions {
    bool enabled = false;
    uint32_t cell = 0;               // page dots per cell side; 0: the smallest within maxCells
    size_t maxCells = size_t(1) << 20;   // cells per ink when `cell` is 0
    bool keep = false;
    // The resolution of a swath page's printable height (job information
    // byte 16): the driver gives it in the lines of the raster it printed,
    // 300 dpi at the draft print quality (paper information byte 27 = 0)
    // and 600 at the others, as its page geometry on the wire counts them.
    // 0: that reading; another value overrides it.
    uint32_t heightDpi = 0;
    std::function<void(const PageReport&, const PageCanvas&)> pageDone;
};

struct PrintDataReport {
    std::vector<PageReport> pages;
    size_t pagesEnded = 0;
    size_t commands = 0;         // commands parsed
    bool endOfJob = false;       // an end-of-job command arrived
    size_t errors = 0;
    std::string firstError;
    size_t cutBytes = 0;         // bytes of commands left incomplete (end of input or cancel)
};

class PrintDataDecoder {
public:
    PrintDataDecoder();
    ~PrintDataDecoder();

    // Pictures of the pages from the next page on.
    void setPictures(const PictureOptions& options);

    void feed(const uint8_t* bytes, size_t size);
    // The stream was cut (a cancel marker): a command left incomplete is
    // dropped; the data that follows starts afresh.
    void cut();
    // The end of the input.
    void finish();

    const PrintDataReport& result() const { return report_; }
    // The report lines ("pages N", "page N ...", "pages-ended N",
    // "decode-errors N", "decode-error MESSAGE").
    static std::string Lines(const PrintDataReport& report);
    static std::string PlaneName(int id);

private:
    void parse();
    void handle(const CommandDecode::Command& command);
    void startPage(bool raster, uint32_t width, uint32_t height);
    void endPage(const char* how);
    void startCanvas(uint32_t width, uint32_t height, uint32_t xDpi, uint32_t yDpi);
    void finishCanvas();
    // The ink and the page dots per dot of a raster plane of the page.
    int rasterInk(int planeId) const;
    uint32_t rasterScale(int planeId) const;
    PageReport* page();
    void error(const std::string& text);
    void rasterData(const CommandDecode::Command& command);
    void rasterPlane(const CommandDecode::Command& command);
    void segment(const CommandDecode::Command& command);
    void dotCounts(const CommandDecode::Command& command);
    void paperMove(const CommandDecode::Command& command);
    void layoutSegment(int ink, uint8_t headCode, uint8_t group, const std::vector<uint8_t>& data);

    PrintDataReport report_;
    std::vector<uint8_t> pending_;   // the start of a command not yet complete
    size_t offset_ = 0;              // stream offset of pending_[0]
    bool stopped_ = false;           // the stream stopped parsing
    bool resync_ = false;            // after a cut: skip to the next command start
    // job information: planes, page width and height
    uint32_t planes_ = 0, jobWidth_ = 0, jobHeight_ = 0;
    // raster mode
    std::map<int, std::vector<uint8_t>> planeSeeds_;
    std::vector<uint8_t> rowSeed_;
    std::vector<uint32_t> rowDots_;  // dots of the last raster data rows, until their dot counts
    bool rowDotsPending_ = false;
    uint32_t bandFirstRow_ = UINT32_MAX, bandRows_ = 0;
    uint32_t rasterFileType_ = 0;    // start page item 1
    // swath mode
    std::vector<uint8_t> swathHeader_;
    std::vector<uint8_t> jobInformation_;
    uint32_t jobXDpi_ = 0, jobYDpi_ = 0;
    int64_t paper_ = 0;              // paper moved since the sheet was loaded, in 1/9600 inch
    // The draft feed judges a move without the sway the driver put into it,
    // and that share is known only from the direction of the swath that
    // follows: the last move (as sent; a load counted past the top of form)
    // waits for the next swath header, which adds its overrun. `swayHeld_`:
    // the sway the paper is held for, that of the swath after the last move.
    bool moveWaits_ = false;
    int64_t waitingMove_ = 0;
    int64_t swayHeld_ = 0;
    std::vector<uint8_t> paperInformation_;
    // The current swath's chance on the page (countChance): it names the
    // swath's column plane at 2400 dpi across (layoutPlanes2400). Every
    // head printing on the page takes a swath chance at each paper
    // position; `chancePaper_` is the position of the last swath. A move
    // the wire does not tell in chances leaves the chance not decided
    // from there on (the swaths are then not drawn, and the page says why).
    bool chanceKnown_ = false;
    bool chanceUndecided_ = false;
    uint64_t chance_ = 0;
    int64_t chancePaper_ = 0;
    void countChance(uint8_t code);
    // The chance of the page's first swath, by where it lies; false when it
    // lies on none.
    bool firstChance(uint64_t* chance) const;
    void chanceNotDecided(const std::string& why);
    // A swath at 2400 dpi across: one of two interleaved
    // column planes at 1200 dpi (docs/emulator.md, "Drawn at 2400 dpi across").
    void layoutPlanes2400(int ink, const HeadFacts& head, uint8_t group, const std::vector<uint8_t>& data,
                          int64_t lines, int64_t step, int64_t alignment, int64_t left, int64_t origin);
    void layoutBlack2400(const std::vector<uint8_t>& data, const HeadFacts& head, int column, int plane, int64_t lines,
                         int64_t step, int64_t alignment, int64_t left, int64_t origin);
    // The resolution of the printable height and the page width the driver
    // gives (the raster's input resolution).
    uint32_t inputDpi() const;
    // The page is printed at the draft print quality (paper information
    // byte 27, the quality class, 0).
    bool draftQuality() const;
    // How much higher up the sheet than the paper position the current
    // swath lands, in 1/9600 inch: the carriage's sway (kCarrierSway).
    int64_t sway() const;
    // How far above the sheet's top-of-form the page's first line prints, in
    // 1/9600 inch (an edge-to-edge page enlarged over the overspray).
    int64_t lineZeroAbove() const;
    // How much further than sent the draft feed carries a move, in 1/9600
    // inch (a draft job on media other than glossy).
    int64_t draftOverrun(int64_t move) const;
    // Adds the waiting move's overrun, its sway taken out: `sway` is the sway
    // of the swath it was sent for.
    void settleMove(int64_t sway);
    // pictures
    PictureOptions pictures_;
    std::shared_ptr<PageCanvas> canvas_;   // the open page's
};

} // namespace emu

#endif
