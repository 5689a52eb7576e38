// Pipe description files: EPipeline::BuildPipe over the engine plug-in (its
// element "EDS" passes messages through), with the same file as the
// configuration file, then Initialize and one message through the pipe.
#include "FuzzInput.h"
#include "XAVO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::ScratchFile file("pipe.ini");
    static XAVO::FRAMEWORK* framework = [] {
        auto* made = new XAVO::FRAMEWORK;
        if (!made->AddPlugin(VEXA_FUZZ_ENGINE_PLUGIN))
            std::abort();   // the harness cannot work without its elements
        return made;
    }();
    file.Write(data, size);

    XAVO::EPipeline pipeline(framework);
    if (!pipeline.BuildPipe(file.Path(), 1, file.Path()))
        return 0;
    if (!pipeline.Initialize())
        return 0;
    XAVO::QObject message;
    pipeline.DataArrived(&message, 0);
    pipeline.Run();
    return 0;
}
