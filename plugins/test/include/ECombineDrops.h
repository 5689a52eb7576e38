/*
 * XAVO::ECombineDrops: in print modes whose binary raster lines carry a big-
 * and a small-drop plane per colour, merges the planes of each colour by ORing
 * them and sends a new, plain CMY or CMYK raster line instead; lines of other
 * modes pass unchanged, and a few modes' lines are dropped. The mode is the
 * start of page's "BinaryCMYKDescriptor".
 */
#ifndef ECOMBINEDROPS_H
#define ECOMBINEDROPS_H

#include <stdint.h>

#include "XAVO.h"

namespace XAVO {

class ECombineDrops : public EObject {
public:
    enum Handling { CD_DROP, CD_FORWARD, CD_COMBINE };
    enum Combining { CD_PAIRS, CD_PAIRS_BLACK, CD_QUADRUPLES, CD_QUADRUPLES_BLACK };

    /* How the raster lines of a descriptor are handled; for CD_COMBINE also
     * the plane width, the kind of combining and the output length (0: half
     * the incoming length). */
    struct Rule {
        Handling eHandling;
        uint32_t b4PlaneWidth;
        Combining eCombining;
        uint32_t b4OutputLength;
    };
    static Rule RuleFor(int32_t descriptor);

    ECombineDrops();
    ~ECombineDrops() override;
    int Initialize() override;
    int DataArrived(QObject* message, unsigned short sinkIndex) override;

    int32_t m_sb4Descriptor;

private:
    void Forward(QObject* message);
    void Combine(QObject* message, const Rule& rule);
};

}  // namespace XAVO

#endif
