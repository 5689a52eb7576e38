// Where the filter's raster lines go: the destination interface, its one
// kind (the host print engine, DOZDestination) and the factory that holds
// the process-wide destination.
#ifndef VEXA_DESTINATION_H
#define VEXA_DESTINATION_H

#include "DOZInterface.h"

#include <cstdint>
#include <string>

class DOZLoader;
class PrintJobData;

// What an engine status given by the named call means, in words a user
// understands ("Out of memory; the job was stopped."), or null when it has
// none (the filter then reports the call and the status).
const char* EngineRefusalText(const char* function, int status);

// Tells the destination how to learn that a failure elsewhere (a thread of
// the protocol or the transport) has already been told to the user: an
// engine refusal is then its consequence (the engine's output was refused)
// and is reported as a DEBUG: line only, so that the cause stays the last
// ERROR: line. Null: never.
void SetEarlierFailureQuery(bool (*query)());

// Tells the destination how to learn that memory ran out somewhere in the
// process (an allocation that failed, even one a library absorbed into a
// failure status of its own), and how to tell the user once: an engine
// refusal is then reported as the lack of memory it most likely is, with
// the call and its status in a DEBUG: line. Null: never.
void SetOutOfMemoryQuery(bool (*seen)(), void (*report)());

class Destination {
public:
    virtual ~Destination() = 0;

    bool initialize(PrintJobData* jobData) { return doInitialize(jobData); }
    bool startJob() { return doStartJob(); }
    bool startPage() { return doStartPage(); }
    bool processLine(unsigned char* data, unsigned int lineNumber, unsigned int width,
                     unsigned int bytesPerLine)
    {
        return doProcessLine(data, lineNumber, width, bytesPerLine);
    }
    bool endPage(bool failed) { return doEndPage(failed); }
    bool endJob(bool failed) { return doEndJob(failed); }
    void setIOWrite(int (*routine)(unsigned char*, int)) { doSetIOWrite(routine); }

protected:
    virtual bool doInitialize(PrintJobData*) { return true; }
    virtual bool doStartJob() { return true; }
    virtual bool doStartPage() { return true; }
    virtual bool doProcessLine(unsigned char*, unsigned int, unsigned int, unsigned int)
    {
        return true;
    }
    virtual bool doEndPage(bool) { return true; }
    virtual bool doEndJob(bool) { return true; }
    virtual void doSetIOWrite(int (*)(unsigned char*, int)) {}
};

// Drives the host print engine library through its exported functions.
class DOZDestination : public Destination {
public:
    // enginePath: the engine library; the installed one by default.
    explicit DOZDestination(const char* enginePath = nullptr);
    ~DOZDestination() override;

    // The engine's command callback; context is the destination. Passes
    // the bytes to the output routine, when one is set.
    static int SendCommand(void* context, void* data, uint32_t length);

protected:
    bool doInitialize(PrintJobData* jobData) override;
    bool doStartJob() override;
    bool doStartPage() override;
    bool doProcessLine(unsigned char* data, unsigned int lineNumber, unsigned int width,
                       unsigned int bytesPerLine) override;
    bool doEndPage(bool failed) override;
    bool doEndJob(bool failed) override;
    void doSetIOWrite(int (*routine)(unsigned char*, int)) override;

private:
    bool setAlignmentInfo();
    bool setCalibration(int printhead, tagDOZCartridgeType type);
    bool check(const char* function, tagDOZStatus status);

    DOZLoader* m_loader;
    HostPrintEngine* m_handle;
    int (*m_output)(unsigned char*, int);
    PrintJobData* m_jobData;
    std::string m_enginePath;
};

enum tagDestinationType { DT_DOZ = 0 };

class DestinationFactory {
public:
    // The process-wide destination, made at the first call with type 0;
    // never deleted.
    static Destination* GetDestination(tagDestinationType type);

private:
    static Destination* _destination;
};

#endif
