// ImageFileCompare.cpp - dot counts, comparison and merging of image files.
#include <stdio.h>
#include <string.h>

#include <new>

#include "ImageFile.h"
#include "XAVO.h"

// Zeroes the counters of all 18 plane slots; it cannot fail and always returns 1.
uint32_t ImageFile::ClearDotCounts()
{
    memset(&m_DotCounts, 0, sizeof m_DotCounts);
    return 1;
}

// Copies the running dot counts of the 18 plane slots into the caller's struct. A null pointer
// records error 17 and returns 0.
uint32_t ImageFile::GetDotCounts(_tag_ImageFileDotCountTotals* totals)
{
    if (!totals) return SetLastError(IMGERR_BAD_PARAMETER);
    memset(totals, 0, sizeof *totals);
    *totals = m_DotCounts;
    return 1;
}

namespace {

// Cap on recorded differences. The counter is m_DifferenceReport.b2DifferenceCount, and
// CompareImage never resets it, so it carries over from earlier comparisons.
const uint16_t kMaxDifferences = 300;

// Holds one caller-side record for GetNextRasterLine, and its destructor hands the record to
// FreeImageFileAllocatedRASLineInfo with keep 1. The geometry accessors return 0 until a line
// header is set. Length returns 0 at the end marker, so byte loops skip the 0xFFFFFFFF length.
class LineRecord {
public:
    LineRecord() { memset(&m_Info, 0, sizeof m_Info); }
    ~LineRecord() { ImageFile::FreeImageFileAllocatedRASLineInfo(&m_Info, 1); }
    ImageFile::tagRasLineInfo* operator->() { return &m_Info; }
    ImageFile::tagRasLineInfo* get() { return &m_Info; }
    bool AtEnd() const { return m_Info.b4Length == ImageFile::END_OF_DATA; }
    uint16_t Y() const { return m_Info.pRasLineHeader ? m_Info.pRasLineHeader->YOffset : 0; }
    uint16_t XS() const { return m_Info.pRasLineHeader ? m_Info.pRasLineHeader->XStart : 0; }
    uint16_t XE() const { return m_Info.pRasLineHeader ? m_Info.pRasLineHeader->XEnd : 0; }
    uint32_t Length() const { return AtEnd() ? 0 : m_Info.b4Length; }

private:
    ImageFile::tagRasLineInfo m_Info;
};

}  // namespace

// Compares six header fields, then the raster records of both images, writing each difference into
// the report. It returns 1 and "PASS", or 0 and "FAIL". Records are read through
// GetNextRasterLine, so both images follow the header's streaming order.
uint32_t ImageFile::CompareImage(ImageFile* other, XAVO::PROPERTIES* report)
{
    if (!other || !report) return SetLastError(IMGERR_BAD_PARAMETER);
    char text[256];
    uint16_t& count = m_DifferenceReport.b2DifferenceCount;
    const char* info = "Comparison Info";
    report->SetProperty("Image 1", GetImageFilePathname() ? GetImageFilePathname() : "", info);
    report->SetProperty("Image 2", other->GetImageFilePathname() ? other->GetImageFilePathname() : "", info);

    uint32_t result = 1;
    bool headerDiffers = false;
    // Records one differing header field under "ImageHeader" and marks failure. It returns true
    // only when this difference brings the counter to exactly kMaxDifferences, and the caller then
    // stops with FAIL.
    auto field = [&](const char* key, long a, long b) -> bool {
        if (a == b) return false;
        snprintf(text, sizeof text, "Image One (%ld), Image Two (%ld)", a, b);
        report->SetProperty(key, text, "ImageHeader");
        result = 0;
        headerDiffers = true;
        ++count;
        return count == kMaxDifferences;
    };
    auto stopFail = [&]() -> uint32_t {
        report->SetProperty("Result", "FAIL", info);
        return 0;
    };
    if (field("BitsPerPixel", GetBitsPerPixel(), other->GetBitsPerPixel())) return stopFail();
    if (field("FileType", GetFileType(), other->GetFileType())) return stopFail();
    if (field("NumberOfColorPlanes", GetNumberColorPlanes(), other->GetNumberColorPlanes())) return stopFail();
    if (field("PrintHeightPixels", GetPrintHeightPixels(), other->GetPrintHeightPixels())) return stopFail();
    if (field("PrintWidthPixels", GetPrintWidthPixels(), other->GetPrintWidthPixels())) return stopFail();
    if (field("RipResolution", GetRipResolution(), other->GetRipResolution())) return stopFail();
    uint16_t v1 = GetVersionMod(), v2 = other->GetVersionMod();
    // When the versions differ, the version itself is reported. When both are version 1, the
    // widths and page fields are compared as well. For other equal versions, only the six fields
    // above are compared.
    if (v1 != v2) {
        if (field("VersionMod", v1, v2)) return stopFail();
    } else if (v1 == 1) {
        if (field("MonoPlaneByteWidth", GetMonoPlaneByteWidth(), other->GetMonoPlaneByteWidth())) return stopFail();
        if (field("ColorPlaneByteWidth", GetColorPlaneByteWidth(), other->GetColorPlaneByteWidth())) return stopFail();
        if (field("CurrentPage", GetCurrentPage(), other->GetCurrentPage())) return stopFail();
        if (field("PageTotal", GetPageTotal(), other->GetPageTotal())) return stopFail();
    }

    // Records are compared only when no header field differed. If either image fails to deliver
    // its first line, the result is reported as PASS.
    if (!headerDiffers) {
        LineRecord a, b;
        if (!GetNextRasterLine(a.get()) || !other->GetNextRasterLine(b.get())) {
            report->SetProperty("Result", "PASS", info);
            return 1;
        }
        uint32_t sum1 = 0, sum2 = 0;
        for (;;) {
            // Each pair of records is checked in order: YOffset first, then XEnd, then XStart.
            // Bytes are compared only when all three match.
            if (a.Y() != b.Y()) {
                if (count < kMaxDifferences) {
                    snprintf(text, sizeof text, "Image 1 (%d), Image2 (%d), Raster Number (%d)", a.Y(), b.Y(), 0);
                    report->SetProperty("YOffset", text, "Raster");
                    ++count;
                    result = 0;
                }
            } else if (a.XE() != b.XE()) {
                if (count < kMaxDifferences) {
                    snprintf(text, sizeof text, "YOffset %d, XEnd  Image 1 (%d), XEnd Image 2 (%d)", a.Y(), a.XE(), b.XE());
                    report->SetProperty("XEnd", text, "Raster");
                    ++count;
                    result = 0;
                }
            } else if (a.XS() != b.XS()) {
                if (count < kMaxDifferences) {
                    snprintf(text, sizeof text, "YOffset %d, XStart  Image 1 (%d), XStart Image 2 (%d)", a.Y(), a.XS(), b.XS());
                    report->SetProperty("XStart", text, "Raster");
                    ++count;
                    result = 0;
                }
            } else {
                const uint32_t length = a.Length();
                const uint32_t length2 = b.Length();
                for (uint32_t i = 0; i < length; ++i) {
                    unsigned char b1 = a->pbData[i];
                    // Bytes beyond the second record's length are compared against 0. For example,
                    // a = [1,0,2,0] and b = [1,0] differ only at byte 2. Bytes that b has beyond
                    // a's length are never examined.
                    unsigned char b2 = i < length2 ? b->pbData[i] : 0;
                    if (count < kMaxDifferences && b1 != b2) {
                        // Only the first byte difference of the comparison gets a RasterDiff
                        // entry, because result is 0 after it. Later differing bytes in the same
                        // record only raise the counter.
                        if (result == 1) {
                            snprintf(text, sizeof text, "Raster Number %d, Byte Number %u", a.Y(), i);
                            report->SetProperty("RasterDiff", text, "Raster");
                        }
                        ++count;
                        result = 0;
                    }
                    // The checksums add the set-bit count of every byte visited, even after the
                    // difference cap is reached.
                    sum1 += CHECKSUM_TABLE[b1];
                    sum2 += CHECKSUM_TABLE[b2];
                }
            }
            // A failed read counts as FAIL. The loop also ends when both images reach the end
            // marker, when the counter hits the cap, or after the first record that produced any
            // difference.
            if (!GetNextRasterLine(a.get())) result = 0;
            if (!other->GetNextRasterLine(b.get())) result = 0;
            if ((a.AtEnd() && b.AtEnd()) || count == kMaxDifferences || result == 0) break;
        }
        // The checksum entry is written whether the comparison passed or failed, and it also
        // raises the difference counter.
        snprintf(text, sizeof text, "Image 1 (%u), Image 2 Checksum (%u)", sum1, sum2);
        report->SetProperty("Bit Checksum", text, info);
        ++count;
    }
    report->SetProperty("Result", result == 1 ? "PASS" : "FAIL", info);
    return result;
}

void ImageFile::Merge2BitImage(ImageFile*, const char*) {}

// Writes a file at pathname whose lines OR the dots of both images. A mismatch in any of six
// header fields prints a message and returns without writing. The merged height is the larger of
// the two heights.
void ImageFile::MergeImage(ImageFile* other, const char* pathname)
{
    if (!other) return;
    ImageFile merged;
    ImageFile& A = *this;
    ImageFile& B = *other;

    if (A.GetBitsPerPixel() != B.GetBitsPerPixel()) { printf("Bits Per Pixel is Not the same"); return; }
    merged.SetBitsPerPixel(A.GetBitsPerPixel());
    if (A.GetFileType() != B.GetFileType()) { printf("Filetype is Not the same"); return; }
    merged.SetFileType(A.GetFileType());
    if (A.GetNumberColorPlanes() != B.GetNumberColorPlanes()) { printf("Number Of Colorplanes is Not the same"); return; }
    merged.SetNumberColorPlanes(A.GetNumberColorPlanes());
    if (A.GetPrintWidthPixels() != B.GetPrintWidthPixels()) { printf("Print Width Not the same"); return; }
    merged.SetPrintWidthPixels(A.GetPrintWidthPixels());
    if (A.GetRipResolution() != B.GetRipResolution()) { printf("Rip Reolution is Not the same"); return; }
    merged.SetRipResolution(A.GetRipResolution());
    if (A.GetVersionMod() != B.GetVersionMod()) { printf("Version Number is Not the same"); return; }
    merged.SetVersionMod(A.GetVersionMod());

    uint16_t h1 = A.GetPrintHeightPixels(), h2 = B.GetPrintHeightPixels();
    merged.SetPrintHeightPixels(h1 > h2 ? h1 : h2);
    static const unsigned char id[2] = {'Z', 'W'};
    merged.SetFileID(id, 2);
    merged.SetImageFilePathname(pathname);
    // The merged records keep A's plane layout, so the merged header carries
    // A's mono and photo plane counts and plane widths; without them the file
    // could not be read back (or, for ink sets with mono or photo planes,
    // saved at all).
    merged.SetNumberMonoPlanes(A.GetNumberMonoPlanes());
    merged.SetNumberPhotoPlanes(A.GetNumberPhotoPlanes());
    merged.SetColorPlaneByteWidth(A.GetColorPlaneByteWidth());
    merged.SetMonoPlaneByteWidth(A.GetMonoPlaneByteWidth());
    merged.SetPhotoPlaneByteWidth(A.GetPhotoPlaneByteWidth());

    LineRecord a, b;
    // Adds the current record with its own header. At the end marker the length is 0.
    auto append = [&](LineRecord& line) {
        merged.AddRasterLine(line->pRasLineHeader, line->pbData, line.Length());
    };
    // Appends the rest of one image's lines; a failed read ends the appending.
    auto appendRest = [&](ImageFile& image, LineRecord& line) {
        while (!line.AtEnd()) {
            append(line);
            if (!image.GetNextRasterLine(line.get())) break;
        }
    };
    // Blank lines between the last appended line and the other's current one.
    auto fillGap = [&](long lastY, LineRecord& next) {
        if (next.AtEnd()) return;
        uint32_t length = next.Length();
        // The zero-filled buffer matches the next record's length. It is at least one byte, so a
        // zero length still allocates.
        unsigned char* zeros = new (std::nothrow) unsigned char[length ? length : 1]();
        if (!zeros) return;
        for (long y = lastY + 1; y < next.Y(); ++y) {
            tagRasLineHeader blank = {static_cast<uint16_t>(y), 0, 0};
            merged.AddRasterLine(&blank, zeros, length);
        }
        delete[] zeros;
    };

    // If A yields no first line, B's lines are copied alone. If B also fails, nothing is saved. If
    // B fails after A succeeded, the merge returns without saving.
    if (!A.GetNextRasterLine(a.get())) {
        if (!B.GetNextRasterLine(b.get())) return;
        appendRest(B, b);
        merged.SaveImage();
        return;
    }
    if (!B.GetNextRasterLine(b.get())) return;

    // When the first lines start at different YOffsets, the leading image's lines are copied alone
    // until it reaches the other's YOffset. If it runs out first, the gap is filled and the rest
    // of the other image is appended.
    if (!a.AtEnd() && !b.AtEnd() && a.Y() != b.Y()) {
        bool aFirst = a.Y() < b.Y();
        ImageFile& first = aFirst ? A : B;
        LineRecord& lead = aFirst ? a : b;
        LineRecord& wait = aFirst ? b : a;
        ImageFile& second = aFirst ? B : A;
        long lastY = -1;
        while (!lead.AtEnd() && (aFirst ? lead.Y() < wait.Y() : lead.Y() != wait.Y())) {
            append(lead);
            lastY = lead.Y();
            if (!first.GetNextRasterLine(lead.get())) return;
        }
        if (lead.AtEnd()) {
            if (wait.Y() > lastY + 1) fillGap(lastY, wait);
            appendRest(second, wait);
            merged.SaveImage();
            return;
        }
    }

    // Pairs lines by position, not by YOffset. B's bytes are OR-ed into A's record buffer, up to
    // the shorter of the two lengths, and that record is appended.
    while (!a.AtEnd() && !b.AtEnd()) {
        tagRasLineHeader& ha = *a->pRasLineHeader;
        tagRasLineHeader& hb = *b->pRasLineHeader;
        uint16_t xEnd = ha.XEnd > hb.XEnd ? ha.XEnd : hb.XEnd;
        uint16_t xStart = ha.XStart < hb.XStart ? ha.XStart : hb.XStart;
        // Both line headers are rewritten to span both extents. For example, a at 10..50 and b at
        // 20..80 both become 10..80.
        ha.XEnd = hb.XEnd = xEnd;
        ha.XStart = hb.XStart = xStart;
        uint32_t n = a.Length() < b.Length() ? a.Length() : b.Length();
        for (uint32_t i = 0; i < n; ++i) a->pbData[i] |= b->pbData[i];
        append(a);
        // If either image fails to deliver its next line, whatever has been merged so far is
        // saved.
        if (!A.GetNextRasterLine(a.get()) || !B.GetNextRasterLine(b.get())) {
            merged.SaveImage();
            return;
        }
    }
    // Once one image reaches its end, the remaining lines of the other are appended unchanged.
    if (a.AtEnd()) appendRest(B, b);
    else appendRest(A, a);
    merged.SaveImage();
}
