/*
 * EObject: the base of every pipeline element, its pads, and EPassthrough.
 *
 * An element is a property set (section "Standard" holds "EObjectType",
 * "EObjectName" and "Name"), holds its framework reference and its pads.
 * Pads are numbered from 0 in the order they are added; the element owns the
 * pads added to it and deletes them with itself (never delete an added pad).
 *
 * A push into a source pad is a plain synchronous virtual call: the linked
 * sink pad's owner gets DataArrived(message, sink pad index) and its result
 * is the push's result (nonzero is success). The receiver neither keeps nor
 * deletes the message. An unlinked source pad reports
 * "SourcePad: No sink pad (broken pipe)\n" through its owner's ErrorMessage
 * and gives 0; a linked sink pad without an owner gives 0.
 */
#ifndef XAVO_EOBJECT_H
#define XAVO_EOBJECT_H

#include "XAVOProperties.h"
#include "XAVOfw.h"

namespace XAVO {

class EObject;
class QObject;
class FRAMEWORK;
struct PadList;

class SINKPAD {
public:
    SINKPAD(EObject* owner, unsigned short index) : m_pOwner(owner), m_b2Index(index) {}
    EObject* GetOwner() const { return m_pOwner; }
    unsigned short GetIndex() const { return m_b2Index; }

private:
    EObject* m_pOwner;
    unsigned short m_b2Index;
};

class SOURCEPAD {
public:
    explicit SOURCEPAD(EObject* owner = nullptr) : m_pOwner(owner), m_pLink(nullptr) {}
    EObject* GetOwner() const { return m_pOwner; }
    /* The link is a plain pointer to one sink pad (null: unlinked). */
    void SetLink(SINKPAD* sink) { m_pLink = sink; }
    SINKPAD* GetLink() const { return m_pLink; }

    inline int Push(QObject* message);

private:
    void ReportBrokenPipe();

    EObject* m_pOwner;
    SINKPAD* m_pLink;
};

class EObject : public PROPERTIES {
public:
    EObject();
    EObject(const EObject&) = delete;
    EObject& operator=(const EObject&) = delete;

    /* Virtual operations, in slot order. 1 is success, 0 failure. */
    virtual ~EObject();
    virtual int Initialize();                                        /* base: 1 */
    virtual int DataArrived(QObject* message, unsigned short sinkIndex); /* base: 0 */
    virtual int Run();                                               /* base: 0 */
    virtual unsigned short GetSinkPadCount();
    virtual SINKPAD* GetSinkPad(unsigned short index);              /* null when absent */
    virtual unsigned short GetSourcePadCount();
    virtual SOURCEPAD* GetSourcePad(unsigned short index);          /* null when absent */

    /* Adds a pad as the next number; the element takes ownership. 0 for a
     * null pad. */
    int AddSinkPad(SINKPAD* pad);
    int AddSourcePad(SOURCEPAD* pad);

    /* Reports an element's error: the formatted text on standard error. */
    void ErrorMessage(const char* format, ...) XAVO_PRINTF(2, 3);

    FRAMEWORK* GetFramework() const { return m_pFramework; }
    void SetFramework(FRAMEWORK* framework) { m_pFramework = framework; }

protected:
    FRAMEWORK* m_pFramework;

private:
    PadList* m_pPads;
};

inline int SOURCEPAD::Push(QObject* message)
{
    if (!m_pLink) {
        ReportBrokenPipe();
        return 0;
    }
    EObject* owner = m_pLink->GetOwner();
    if (!owner)
        return 0;
    return owner->DataArrived(message, m_pLink->GetIndex());
}

/* Hands every message arriving at sink pad 0 unchanged to source pad 0.
 * Initialize makes the two pads (once). "EObjectType" is "EPassthrough". */
class EPassthrough : public EObject {
public:
    EPassthrough();
    ~EPassthrough() override;
    int Initialize() override;
    int DataArrived(QObject* message, unsigned short sinkIndex) override;
};

} // namespace XAVO

#endif
