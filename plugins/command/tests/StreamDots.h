// StreamDots.h - reads a swath-mode command stream back: parses it, decodes
// every segment and counts the dots per ink, so that tests can check what
// reached the printer against what went into the pipeline.
#ifndef VEXA_COMMAND_TESTS_STREAMDOTS_H
#define VEXA_COMMAND_TESTS_STREAMDOTS_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "CommandDecode.h"

struct StreamDots {
    enum { CYAN, MAGENTA, YELLOW, BLACK, INKS };

    std::string error;                    // empty when the whole stream read back
    std::vector<CommandDecode::Command> commands;
    uint64_t dots[INKS] = {0, 0, 0, 0};   // set bits of the decoded segments
    int swaths = 0, segments = 0;
    int pageInformation = 0;              // page starts (swath mode)
    int sheetLoads = 0;                   // load, load-and-move, eject-and-pick, duplex move
    int ejects = 0;
    bool endOfJob = false;                // the last command ends the job

    static uint64_t Bits(const std::vector<uint8_t>& bytes) {
        uint64_t n = 0;
        for (uint8_t b : bytes) n += uint64_t(__builtin_popcount(b));
        return n;
    }

    // Colour heads send one segment per colour (segment colour 1, 2, 3: cyan,
    // magenta, yellow); the black head one per nozzle column (0 and 1). A
    // group-mask segment is decoded to its unit count from the swath header
    // (which counts one unit more than the data holds).
    bool Read(const std::vector<uint8_t>& stream) {
        using namespace CommandDecode;
        if (!ParseCommandStream(stream.data(), stream.size(), commands, &error)) return false;
        std::vector<uint8_t> header;
        bool black = false, reverse = false;
        for (const Command& c : commands) {
            switch (c.kind) {
                case Kind::PageInformation: ++pageInformation; break;
                case Kind::LoadPaper:
                case Kind::LoadPaperAndMove:
                case Kind::EjectAndPick:
                case Kind::AutoDuplexMove: ++sheetLoads; break;
                case Kind::EjectPaper: ++ejects; break;
                case Kind::SwathHeader:
                    header = c.bytes;
                    black = Be16(header, 12) != 0;
                    reverse = header.size() > 9 && header[9] == 2;
                    ++swaths;
                    break;
                case Kind::Segment: {
                    SegmentView seg;
                    if (!ReadSegment(c, seg)) return Fail("segment does not read", c);
                    std::vector<uint8_t> data;
                    const size_t unit = (!seg.data.empty() && (seg.data[0] & 0x80)) ? 80 : 40;
                    const size_t units = Be16(header, black ? 12 : 14 + 2 * (seg.colour ? seg.colour - 1 : 0));
                    if (seg.compression == 0) {
                        data = seg.data;
                    } else if (seg.compression == 2) {
                        if (units == 0) return Fail("segment without units", c);
                        if (!DecodeGroupMask(seg.data.data(), seg.data.size(), (units - 1) * unit, reverse, data))
                            return Fail("group mask does not decode", c);
                    } else if (seg.compression == 1) {
                        if (!DecodeBlockMask(seg.data.data(), seg.data.size(), units * unit, reverse, data))
                            return Fail("block mask does not decode", c);
                    } else {
                        return Fail("unknown compression", c);
                    }
                    const int ink = black ? BLACK : (seg.colour >= 1 && seg.colour <= 3 ? seg.colour - 1 : -1);
                    if (ink < 0) return Fail("segment colour out of range", c);
                    dots[ink] += Bits(data);
                    ++segments;
                    break;
                }
                default: break;
            }
        }
        endOfJob = !commands.empty() && commands.back().kind == Kind::EndOfJob;
        return true;
    }

private:
    bool Fail(const char* what, const CommandDecode::Command& c) {
        error = std::string(what) + " at offset " + std::to_string(c.offset) + " (swath " +
                std::to_string(swaths) + ")";
        return false;
    }
};

// Reads the raster-mode pages of a parsed stream: every raster plane data
// command decoded against its plane's seed row, rows kept by row number.
// `ratio` is the slot-1 to slot-2 horizontal input resolution of the mode
// (the black plane of a four-plane row is that much narrower).
class RasterPlanes {
public:
    struct Plane {
        std::map<uint32_t, std::vector<uint8_t>> rows;
    };
    struct Page {
        std::map<int, Plane> planes;  // by plane id: 0 cyan, 1 magenta, 2 yellow, 3 black
        std::vector<uint64_t> Dots() const {
            std::vector<uint64_t> dots;
            for (const auto& p : planes) {
                uint64_t n = 0;
                for (const auto& r : p.second.rows) n += StreamDots::Bits(r.second);
                dots.push_back(n);
            }
            return dots;
        }
    };

    explicit RasterPlanes(uint32_t ratio) : m_ratio(ratio ? ratio : 1) {}

    std::vector<Page> pages;
    int endPages = 0;
    std::string error;

    // First and last set bit (pixel) of a row and its dot count.
    static void Extent(const std::vector<uint8_t>& row, uint32_t* first, uint32_t* last, uint32_t* dots) {
        *first = *last = *dots = 0;
        bool any = false;
        for (size_t i = 0; i < row.size(); ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                if (!(row[i] & (0x80 >> bit))) continue;
                const uint32_t x = uint32_t(i * 8 + bit);
                if (!any) *first = x;
                *last = x;
                any = true;
                ++*dots;
            }
        }
    }

    bool Read(const std::vector<CommandDecode::Command>& commands) {
        using namespace CommandDecode;
        std::map<int, std::vector<uint8_t>> seeds;
        for (size_t i = 0; i < commands.size(); ++i) {
            const Command& c = commands[i];
            if (c.kind == Kind::RasterStartPage) {
                pages.emplace_back();
                seeds.clear();
                continue;
            }
            if (c.kind == Kind::RasterEndPage) {
                ++endPages;
                continue;
            }
            if (c.kind == Kind::RasterData) return Fail("raster data rows are not read here", c);
            if (c.kind != Kind::RasterPlaneData) continue;
            if (pages.empty()) return Fail("plane data before the page start", c);
            // The band's planes: the plane commands of the same first row.
            RasterPlaneView view;
            if (!ReadRasterPlane(c, view)) return Fail("plane data does not read", c);
            size_t planes = 0;
            for (size_t j = i; j < commands.size() && commands[j].kind == Kind::RasterPlaneData; ++j) {
                RasterPlaneView other;
                if (!ReadRasterPlane(commands[j], other) || other.firstRow != view.firstRow) break;
                ++planes;
            }
            for (size_t j = i; j > 0 && commands[j - 1].kind == Kind::RasterPlaneData; --j) {
                RasterPlaneView other;
                if (!ReadRasterPlane(commands[j - 1], other) || other.firstRow != view.firstRow) break;
                ++planes;
            }
            const size_t colourBytes = (size_t(view.pixelsPerRow) + 7) / 8;
            const size_t width = planes == 4 && view.planeId == 3 && m_ratio > 1
                                     ? (size_t(view.pixelsPerRow) / m_ratio + 7) / 8
                                     : colourBytes;
            std::vector<uint8_t>& seed = seeds[view.planeId];
            if (seed.size() != width) seed.assign(width, 0);
            std::vector<std::vector<uint8_t>> rows;
            if (view.dotCounts.empty()) {
                rows.assign(view.rows, std::vector<uint8_t>(width, 0));
            } else if (view.compression == 2) {
                if (!DecodeDeltaRowBand(view.payload.data(), view.payload.size(), seed, view.rows, rows))
                    return Fail("plane band does not decode", c);
            } else if (view.compression == 0) {
                if (view.payload.size() != width * view.rows) return Fail("raw plane band of a wrong size", c);
                for (size_t r = 0; r < view.rows; ++r)
                    rows.emplace_back(view.payload.begin() + r * width, view.payload.begin() + (r + 1) * width);
                if (!rows.empty()) seed = rows.back();
            } else {
                return Fail("unknown plane compression", c);
            }
            for (size_t r = 0; r < rows.size(); ++r) {
                if (!view.dotCounts.empty() && StreamDots::Bits(rows[r]) != view.dotCounts[r])
                    return Fail("a row's dots differ from its dot count", c);
                pages.back().planes[view.planeId].rows[view.firstRow + uint32_t(r)] = rows[r];
            }
        }
        return true;
    }

private:
    bool Fail(const char* what, const CommandDecode::Command& c) {
        error = std::string(what) + " at offset " + std::to_string(c.offset);
        return false;
    }
    uint32_t m_ratio;
};

#endif  // VEXA_COMMAND_TESTS_STREAMDOTS_H
