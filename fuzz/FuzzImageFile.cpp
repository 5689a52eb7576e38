// Image files (".img"): the header and line records read three ways:
// streamed (PrepareForParsing, GetNextRasterLine), into memory
// (ReadImageFromFileToMemory) and rendered into a bitmap (LoadImage), with
// point colour queries on the bitmap.
//
// Input: one byte of reading options (bit i sets option word 5 + i: go on
// after or drop bad records, leave out records rendering cannot translate),
// then the file. Pages whose bitmap would exceed four million pixels are
// only streamed: rendering them is correct but too slow to fuzz.
#include "FuzzInput.h"
#include "ImageFile.h"

namespace {

void SetOptions(ImageFile& image, uint8_t bits) {
    ImageFile::tagImageFileOptions options = {};
    image.GetImageFileOptions(&options);
    for (int i = 0; i < 7; ++i)
        options.ab4Word[5 + i] = (bits >> i) & 1;
    image.SetImageFileOptions(&options);
}

void Stream(ImageFile& image) {
    ImageFile::tagRasLineInfo record = {};
    for (int guard = 0; guard < 100000; ++guard) {
        if (!image.GetNextRasterLine(&record) || record.b4Length == ImageFile::END_OF_DATA)
            break;
    }
    ImageFile::FreeImageFileAllocatedRASLineInfo(&record, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchFile file("page.img");
    fuzz::Input input(data, size);
    const uint8_t options = input.U8();
    std::vector<uint8_t> bytes = input.Rest();
    file.Write(bytes);

    {
        ImageFile image;
        SetOptions(image, options);
        image.SetImageFilePathname(file.Path());
        if (image.PrepareForParsing())
            Stream(image);
    }
    {
        ImageFile image;
        SetOptions(image, options);
        image.SetImageFilePathname(file.Path());
        if (image.ReadImageFromFileToMemory())
            Stream(image);
        image.RemoveImageFromMemory();
    }

    const unsigned width = bytes.size() >= 12 ? bytes[8] | bytes[9] << 8 : 0;
    const unsigned height = bytes.size() >= 12 ? bytes[10] | bytes[11] << 8 : 0;
    if (uint64_t(width) * height > 4000000)
        return 0;
    ImageFile image;
    SetOptions(image, options);
    image.SetImageFilePathname(file.Path());
    if (image.LoadImage()) {
        char text[32];
        image.GetDIBPointColor(0, 0, text, sizeof text);
        image.GetDIBPointColor(long(width) - 1, long(height) - 1, text, sizeof text);
        image.GetDIBPointColor(long(width) / 2, long(height) / 3, text, sizeof text);
        ImageFile::_tag_ImageFileDotCountTotals totals;
        image.GetDotCounts(&totals);
    }
    return 0;
}
