// InputRaster.cpp - input raster adapters (see InputRaster.h).
#include "InputRaster.h"

#include <new>
#include <string.h>

namespace {

// The bin for (intent, preference) with its letter, checked against the size
// its letter needs; null (bin given back) when any step fails. A letter
// without a layout is accepted here: the kernel choice refuses it later.
unsigned char* FetchBin(ReadLUT* reader, tagDOZPageIntentType intent, tagDOZColorPreferenceType preference,
                        unsigned char* letter, unsigned long* size) {
    // GetInfo('H') fills the letter and the second GetInfo fills the sizes. A bin decoded shorter
    // than its letter needs is refused, and only the decoded size is passed back.
    unsigned char* bin = reader->GetBin(intent, preference);
    if (!bin) return nullptr;
    unsigned long offset = 0, stored = 0, decoded = 0;
    *letter = 0;
    if (!reader->GetInfo('H', letter) || !reader->GetInfo(&offset, &stored, &decoded) ||
        decoded < ColorTableBinSize(*letter)) {
        reader->DeleteBin(bin);
        return nullptr;
    }
    *size = decoded;
    return bin;
}

// The (page intent, colour preference) of the one bin of RGB and grey pages.
bool SingleBinChoice(tagDOZColorPreferenceType preference, tagDOZPageIntentType intent,
                     tagDOZPageIntentType* binIntent, tagDOZColorPreferenceType* binPreference) {
    // Automatic preference takes vivid for graphic pages and natural for all others, and any
    // intent but graphic reads the photo bin. An unknown preference gives false and no bin.
    const bool graphic = intent == PI_GRAPHIC;
    switch (preference) {
    case CP_VIVID: *binPreference = CP_VIVID; break;
    case CP_NATURAL: *binPreference = CP_NATURAL; break;
    case CP_AUTOMATIC: *binPreference = graphic ? CP_VIVID : CP_NATURAL; break;
    default: return false;
    }
    *binIntent = graphic ? PI_GRAPHIC : PI_PHOTO;
    return true;
}

}  // namespace

// All flags start set so EnumBin can return every bin.
InputRaster::InputRaster() : m_pbLineStart(nullptr), m_pbRead(nullptr) {
    memset(m_abEnumFlags, 1, sizeof m_abEnumFlags);
}

InputRaster::~InputRaster() {}

template <class Derived>
InputRasterT<Derived>::~InputRasterT() {
    // The raster owns the kernel chosen by SetupColorConvert.
    delete m_pConvert;
}

template <class Derived>
int InputRasterT<Derived>::SetupColorConvert(tagColorAlgorithmType letter) {
    // A letter without a kernel fails and leaves the current kernel in place; on success the old
    // one is deleted.
    ColorConvert<Derived>* kernel = ChooseConvertFunction<Derived>(letter);
    if (!kernel) return 0;
    delete m_pConvert;
    m_pConvert = kernel;
    return 1;
}

template <class Derived>
void InputRasterT<Derived>::FillBins(unsigned char* bin) {
    // All 256 entries share one pointer, which DeleteBinList and EnumBin recognise and handle
    // once.
    for (int i = 0; i < 256; ++i) m_pConvert->m_apbBin[i] = bin;
}

template <class Derived>
int InputRasterT<Derived>::GetBinList(ReadLUT* reader) {
    if (!reader) return 0;
    tagDOZPageIntentType intent;
    tagDOZColorPreferenceType preference;
    if (!SingleBinChoice(reader->GetColorPreference(), reader->GetPageIntent(), &intent, &preference)) return 0;
    unsigned char letter = 0;
    unsigned long size = 0;
    unsigned char* bin = FetchBin(reader, intent, preference, &letter, &size);
    if (!bin) return 0;
    // A refused letter gives the bin back, so a failure never keeps a bin.
    if (!SetupColorConvert(tagColorAlgorithmType(letter))) {
        reader->DeleteBin(bin);
        return 0;
    }
    FillBins(bin);
    return 1;
}

template <class Derived>
int InputRasterT<Derived>::GetBinList(ReadLUT* reader, unsigned char* types, unsigned char* letters,
                                      unsigned char count) {
    if (!reader) return 0;
    // The reader chooses the bin from the given types and letters; the checks after that match the
    // single-bin overload.
    unsigned char* bin = reader->GetBin(types, letters, count);
    if (!bin) return 0;
    unsigned char letter = 0;
    unsigned long offset = 0, stored = 0, decoded = 0;
    if (!reader->GetInfo('H', &letter) || !reader->GetInfo(&offset, &stored, &decoded) ||
        decoded < ColorTableBinSize(letter) || !SetupColorConvert(tagColorAlgorithmType(letter))) {
        reader->DeleteBin(bin);
        return 0;
    }
    FillBins(bin);
    return 1;
}

template <class Derived>
int InputRasterT<Derived>::DeleteBinList(ReadLUT* reader) {
    if (!reader) return 0;
    // No kernel means no bins to return. For each distinct pointer, every entry holding it is
    // nulled before the one DeleteBin, so a bin shared by 256 entries is freed once.
    if (!m_pConvert) return 1;
    unsigned char** bins = m_pConvert->m_apbBin;
    for (int i = 0; i < 256; ++i) {
        unsigned char* bin = bins[i];
        if (!bin) continue;
        for (int j = i; j < 256; ++j)
            if (bins[j] == bin) bins[j] = nullptr;
        reader->DeleteBin(bin);
    }
    return 1;
}

template <class Derived>
void InputRasterT<Derived>::Convert(unsigned char* src, unsigned char* dst, unsigned long first, unsigned long last,
                                    unsigned long width) {
    // The line pointers are set before the null checks, so they follow the latest call even when
    // nothing converts.
    m_pbLineStart = m_pbRead = src;
    if (!m_pConvert || !src || !dst) return;
    m_pConvert->Convert(static_cast<Derived*>(this), dst, first, last, width);
}

template <class Derived>
void InputRasterT<Derived>::ResetEnum() {
    memset(m_abEnumFlags, 1, sizeof m_abEnumFlags);
}

template <class Derived>
unsigned char* InputRasterT<Derived>::EnumBin() {
    if (!m_pConvert) return nullptr;
    unsigned char** bins = m_pConvert->m_apbBin;
    for (int i = 0; i < 256; ++i) {
        if (!bins[i] || !m_abEnumFlags[i]) continue;
        unsigned char* bin = bins[i];
        for (int j = i; j < 256; ++j)
            if (bins[j] == bin) m_abEnumFlags[j] = 0;
        return bin;
    }
    return nullptr;
}

// The template members are defined in this file, so each raster type is instantiated explicitly.
template class InputRasterT<RGBInputRaster>;
template class InputRasterT<RGBMInputRaster>;
template class InputRasterT<GRAYInputRaster>;

// ---- RGBM: photo and graphic bins ------------------------------------------

namespace {

// A photo and graphic letter pair, how many bytes of the photo bin carry over, and the size of bin
// the graphic letter needs.
struct Widening {
    unsigned char photo, graphic;
    unsigned long copied, size;
};

const Widening kWidenings[] = {
    {'C', 'D', 768, 1024},     {'E', 'F', 1536, 1792},    {'O', 'P', 51, 68},
    {'Q', 'R', 102, 119},      {'U', 'V', 14739, 19652},  {'W', 'X', 29478, 34391},
    {'a', 'b', 2187, 2916},    {'c', 'd', 4374, 5103},
};

}  // namespace

// Automatic preference reads a natural photo bin and a vivid graphic bin; both bins are fetched
// whatever the page intent.
int RGBMInputRaster::GetBinList(ReadLUT* reader) {
    if (!reader) return 0;
    tagDOZPageIntentType photoIntent = PI_PHOTO, graphicIntent = PI_GRAPHIC;
    tagDOZColorPreferenceType photoPreference, graphicPreference;
    switch (reader->GetColorPreference()) {
    case CP_VIVID: photoPreference = graphicPreference = CP_VIVID; break;
    case CP_NATURAL: photoPreference = graphicPreference = CP_NATURAL; break;
    case CP_AUTOMATIC: photoPreference = CP_NATURAL; graphicPreference = CP_VIVID; break;
    default: return 0;
    }
    unsigned char photoLetter = 0, graphicLetter = 0;
    unsigned long photoSize = 0, graphicSize = 0;
    unsigned char* photo = FetchBin(reader, photoIntent, photoPreference, &photoLetter, &photoSize);
    if (!photo) return 0;
    unsigned char* graphic = FetchBin(reader, graphicIntent, graphicPreference, &graphicLetter, &graphicSize);
    if (!graphic) {
        reader->DeleteBin(photo);
        return 0;
    }
    // Both bins must suit the one kernel chosen from the graphic letter, so a photo bin with
    // another letter is copied into a zeroed bin of the graphic size. Pairs not in the table fail,
    // and both bins go back. The reader's photo bin is kept in the first spare for DeleteBinList.
    if (photoLetter != graphicLetter) {
        const Widening* widening = nullptr;
        for (const Widening& w : kWidenings)
            if (w.photo == photoLetter && w.graphic == graphicLetter) widening = &w;
        // The widened photo bin is released like any bin the reader hands out
        // (delete[]), so it is made the same way.
        unsigned char* wide = widening ? new (std::nothrow) unsigned char[widening->size] : nullptr;
        if (!wide) {
            reader->DeleteBin(photo);
            reader->DeleteBin(graphic);
            return 0;
        }
        memset(wide, 0, widening->size);
        memcpy(wide, photo, widening->copied);
        m_apbSpare[0] = photo;
        photo = wide;
    }
    // On failure the widened copy is deleted and the reader's own photo bin is given back in its
    // place.
    if (!SetupColorConvert(tagColorAlgorithmType(graphicLetter))) {
        if (m_apbSpare[0]) {
            delete[] photo;  // the widened copy is ours
            photo = m_apbSpare[0];
            m_apbSpare[0] = nullptr;
        }
        reader->DeleteBin(photo);
        reader->DeleteBin(graphic);
        return 0;
    }
    unsigned char** bins = m_pConvert->m_apbBin;
    // A photo or graphic page fills every entry with its bin and parks the other bin in the second
    // spare. Any other intent uses photo for entries 0 and 1 and graphic for 2 to 255.
    switch (reader->GetPageIntent()) {
    case PI_PHOTO:
        FillBins(photo);
        m_apbSpare[1] = graphic;
        break;
    case PI_GRAPHIC:
        FillBins(graphic);
        m_apbSpare[1] = photo;
        break;
    default:
        bins[0] = bins[1] = photo;
        for (int i = 2; i < 256; ++i) bins[i] = graphic;
        break;
    }
    return 1;
}

int RGBMInputRaster::DeleteBinList(ReadLUT* reader) {
    // Spares are given back first (the reader's original photo bin and the unused bin), then the
    // shared entries through the base class.
    if (!reader) return 0;
    for (unsigned char*& spare : m_apbSpare) {
        if (spare) reader->DeleteBin(spare);
        spare = nullptr;
    }
    return InputRasterT<RGBMInputRaster>::DeleteBinList(reader);
}
