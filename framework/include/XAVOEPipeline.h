/*
 * EPipeline: an element that owns and connects other elements.
 *
 * Elements are added (AddElement) and connected by their "Name" (section
 * "Standard") with ConnectElements before Initialize. Initialize initialises
 * every element once, in the order added, then links the recorded source
 * pads to their sink pads. The pipeline's sink pad 0 is sink pad 0 of its
 * entry element and its source pad 0 is source pad 0 of its exit element:
 * the elements named by the pipeline's own properties "SinkElement" and
 * "SourceElement" (section "Standard") when set, else the first and the last
 * element added. DataArrived hands a message to the entry element; Run runs
 * every element that has no sink pad.
 *
 * BuildPipe reads a pipe description file (see docs/framework.md), creates
 * each element by class name through the pipeline's framework, fills its
 * properties, adds and connects it; with useDebugSettings nonzero and a
 * configuration file, each element also gets the configuration file's section
 * named after its class (for example "ESwathBuilder") read into its set.
 */
#ifndef XAVO_EPIPELINE_H
#define XAVO_EPIPELINE_H

#include "XAVOEObject.h"

namespace XAVO {

struct PipelineState;

class EPipeline : public EObject {
public:
    EPipeline();
    explicit EPipeline(FRAMEWORK* framework);
    ~EPipeline() override; /* deletes every element added */

    int Initialize() override;
    int DataArrived(QObject* message, unsigned short sinkIndex) override;
    int Run() override;
    unsigned short GetSinkPadCount() override;
    SINKPAD* GetSinkPad(unsigned short index) override;
    unsigned short GetSourcePadCount() override;
    SOURCEPAD* GetSourcePad(unsigned short index) override;

    /* Takes ownership of a non-null element (giving it the pipeline's
     * framework when it has none); 0 for null. */
    virtual int AddElement(EObject* element);
    /* Records a link from source pad sourcePad of the element named from to
     * sink pad sinkPad of the element named to; 0 (with a message) when a
     * name is unknown. The pads are linked by Initialize. */
    virtual int ConnectElements(const char* from, unsigned short sourcePad,
                                const char* to, unsigned short sinkPad);

    /* Nonzero on success; 0 with a message on standard error for a missing or
     * malformed file, an unknown class or element name, or no framework. The
     * elements created before a failure stay in the pipeline. */
    int BuildPipe(const char* pipeFile, unsigned short useDebugSettings, const char* configFile);

    /* The element whose "Name" is name (the first one added), else null. */
    EObject* FindElement(const char* name);
    unsigned short GetElementCount();

private:
    EObject* EntryElement();
    EObject* ExitElement();
    bool CheckNoLoop();

    PipelineState* m_pState;
};

} // namespace XAVO

#endif
