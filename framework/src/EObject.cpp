// EObject, its pads, and EPassthrough.
#include "XAVOEObject.h"
#include "XAVOQObject.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

namespace XAVO {

// Gives each element a list of sink and source pads that it creates on first use and deletes with
// itself. Only Initialize reports success by default; DataArrived and Run return 0. Error text
// goes to standard error. EPassthrough builds one sink pad and one source pad in Initialize and
// forwards each arriving message to source pad 0.
struct PadList {
    std::vector<SINKPAD*> sinks;
    std::vector<SOURCEPAD*> sources;
};

void SOURCEPAD::ReportBrokenPipe()
{
    // The text is passed through "%s" so it is never read as a format. Without an owner it goes
    // straight to standard error.
    static const char kText[] = "SourcePad: No sink pad (broken pipe)\n";
    if (m_pOwner) {
        m_pOwner->ErrorMessage("%s", kText);
    } else {
        std::fputs(kText, stderr);
        std::fflush(stderr);
    }
}

EObject::EObject() : m_pFramework(nullptr), m_pPads(nullptr) {}

EObject::~EObject()
{
    // The element owns every pad added to it, so those pads are deleted here along with the list.
    if (m_pPads) {
        for (SINKPAD* pad : m_pPads->sinks)
            delete pad;
        for (SOURCEPAD* pad : m_pPads->sources)
            delete pad;
        delete m_pPads;
    }
}

int EObject::Initialize() { return 1; }

int EObject::DataArrived(QObject*, unsigned short) { return 0; }

int EObject::Run() { return 0; }

unsigned short EObject::GetSinkPadCount()
{
    return m_pPads ? static_cast<unsigned short>(m_pPads->sinks.size()) : 0;
}

SINKPAD* EObject::GetSinkPad(unsigned short index)
{
    return (m_pPads && index < m_pPads->sinks.size()) ? m_pPads->sinks[index] : nullptr;
}

unsigned short EObject::GetSourcePadCount()
{
    return m_pPads ? static_cast<unsigned short>(m_pPads->sources.size()) : 0;
}

SOURCEPAD* EObject::GetSourcePad(unsigned short index)
{
    return (m_pPads && index < m_pPads->sources.size()) ? m_pPads->sources[index] : nullptr;
}

namespace {

// Refuses a null pad and creates the list on first use. Each list is capped at 0xFFFF pads so the
// count fits the unsigned short that GetSinkPadCount returns. On 0 (cap reached or allocation
// failed) the caller still owns the pad.
template <typename Pad>
int AddPad(PadList** pads, std::vector<Pad*> PadList::*member, Pad* pad)
{
    if (!pad)
        return 0;
    try {
        if (!*pads)
            *pads = new PadList;
        std::vector<Pad*>& list = (*pads)->*member;
        if (list.size() >= 0xFFFF)
            return 0;
        list.push_back(pad);
        return 1;
    } catch (...) {
        return 0;
    }
}

} // namespace

int EObject::AddSinkPad(SINKPAD* pad)
{
    return AddPad(&m_pPads, &PadList::sinks, pad);
}

int EObject::AddSourcePad(SOURCEPAD* pad)
{
    return AddPad(&m_pPads, &PadList::sources, pad);
}

void EObject::ErrorMessage(const char* format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

// ---------------------------------------------------------------------------
// EPassthrough

EPassthrough::EPassthrough()
{
    SetProperty("EObjectType", "EPassthrough", "Standard");
}

EPassthrough::~EPassthrough() = default;

int EPassthrough::Initialize()
{
    // Pads are added only when none exist, so a second Initialize does not duplicate them. A
    // failed add deletes the pad, which is null when new failed, and fails.
    if (GetSinkPadCount() == 0) {
        SINKPAD* sink = new (std::nothrow) SINKPAD(this, 0);
        if (!AddSinkPad(sink)) {
            delete sink;
            return 0;
        }
    }
    if (GetSourcePadCount() == 0) {
        SOURCEPAD* source = new (std::nothrow) SOURCEPAD(this);
        if (!AddSourcePad(source)) {
            delete source;
            return 0;
        }
    }
    return 1;
}

int EPassthrough::DataArrived(QObject* message, unsigned short)
{
    // A message leaves by source pad 0 whatever sink index it came in on. With no source pad it is
    // not forwarded.
    SOURCEPAD* source = GetSourcePad(0);
    if (!source) {
        ErrorMessage("%s", "SourcePad: No sink pad (broken pipe)\n");
        return 0;
    }
    return source->Push(message);
}

} // namespace XAVO
