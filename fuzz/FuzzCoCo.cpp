// The colour correction's readers: the printheads' calibration blocks and the
// colour-correction data table, through CoCoWrapper::ModifyBin on one bin.
//
// The table is the generated one, changed at the places the input gives;
// each calibration block is either the input's bytes as they stand or a
// valid block (from synthetic ink strengths) with the input's bytes XORed
// over it, so that decoding gets past the parity checks.
//
// Input: 0 flags (bits 0-2 cartridge set, bits 4 and 5 encoded first and
// second block; the diagnostic copies stay off: they would land in the
// working folder), 1 media, 2 quality, 3 bin version, 4 sub-family, 5 table change
// count n; n changes of (16-bit offset, value); ink strengths (5 bytes);
// the first block (16-bit length, then bytes); the second block (the rest).
#include <cstring>

#include "CoCoTableGen.h"
#include "CoCoWrapper.h"
#include "FuzzInput.h"

namespace {

const unsigned char kSets[8] = {'G', 'H', 'b', 'c', 'I', 'd', 'D', 0};
const unsigned char kVersions[4] = {'U', 'V', 'W', 'X'};
const tagPrinterSubFamily kSubFamilies[4] = {PSF_NOT_SET, PSF_MORVESTA, PSF_LORMISH, PSF_GALDRIM};

std::vector<unsigned char> EncodedBlock(bool kcm, const CoCoTableGen::InkStrength& strength,
                                        const std::vector<uint8_t>& changes) {
    tagLAB patches[57];
    const int count = kcm ? 49 : 57;
    if (kcm)
        CoCoTableGen::KcmPatchSet(patches, strength);
    else
        CoCoTableGen::CmyPatchSet(patches, strength);
    std::vector<unsigned char> block(1 + 400, 0);
    block.resize(CoCoTableGen::MakeHeadData(patches, count, block.data()));
    for (size_t i = 0; i < changes.size() && i < block.size(); ++i)
        block[i] ^= changes[i];
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<unsigned char> generated = [] {
        std::vector<unsigned char> table(CoCoLayout::kTableSize);
        CoCoTableGen::Generate(table.data());
        return table;
    }();
    fuzz::Input input(data, size);
    const uint8_t flags = input.U8();
    const uint8_t media = input.U8();
    const uint8_t quality = input.U8();
    const uint8_t version = input.U8();
    const uint8_t subFamily = input.U8();

    std::vector<unsigned char> table(generated);
    for (unsigned n = input.U8() % 16; n > 0; --n) {
        const uint16_t offset = input.U16();
        table[offset % table.size()] = input.U8();
    }
    CoCoTableGen::InkStrength strength;
    double* inks[5] = {&strength.c, &strength.m, &strength.y, &strength.lc, &strength.lm};
    for (double* ink : inks)
        *ink = 0.5 + input.U8() / 255.0;

    const bool twoHead = (flags & 7) >= 4;
    std::vector<unsigned char> head1 = input.Piece(600);
    std::vector<unsigned char> head2 = input.Rest();
    if (flags & 0x10)
        head1 = EncodedBlock(false, strength, head1);
    if (flags & 0x20)
        head2 = EncodedBlock(twoHead, strength, head2);

    std::vector<unsigned char> bin(6 * CoCoLayout::kBinPlane, 0x80);
    for (size_t i = 0; i < bin.size(); ++i)
        bin[i] = static_cast<unsigned char>(i * 7 + (i >> 8));

    CoCoWrapper wrapper;
    wrapper.ModifyBin(head1.empty() ? nullptr : head1.data(), static_cast<uint32_t>(head1.size()),
                      head2.empty() ? nullptr : head2.data(), static_cast<uint32_t>(head2.size()),
                      table.data(), tagDOZMediaType(media % 12), tagColorCartridgeSetType(kSets[flags & 7]),
                      tagDOZOutputPrintQualityType(quality % 6), bin.data(), 0,
                      kVersions[version % 4], kSubFamilies[subFamily % 4]);
    return 0;
}
