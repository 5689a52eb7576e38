// PageJob.h - one job of the page tests: the staged filter, with the test
// seams preloaded, printing a raster to the printer emulator until it ends.
#ifndef VEXA_PAGE_JOB_H
#define VEXA_PAGE_JOB_H

#include "PrinterEmulator.h"
#include "ServeDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace pagetest {

// Runs FILTER on RASTER against PRINTER, the filter's standard error kept in
// ERR_PATH, and returns its exit status; -1, with the case failed, when it
// could not be started. A job takes seconds; one that has not ended after
// 240 s (270 at the most under a sanitizer) is killed and fails the case
// with that line, before the test runner's 300-s time-out would end the
// program without one.
inline int RunFilterJob(emu::PrinterEmulator& printer, const std::string& filter, const std::string& raster,
                        const std::string& errPath)
{
    std::vector<std::string> env = {"PPD=" PAGE_TEST_PPD, "LC_ALL=C.UTF-8", "LANGUAGE=", "LD_PRELOAD=" PAGE_SEAMS};
#ifdef PAGE_SANITIZED
    // The seams come before the sanitizer's runtime; the caller's own
    // options stay.
    const char* options = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (options ? options : "") + ":verify_asan_link_order=0");
#endif
    emu::DriverProcess process;
    std::string error;
    if (!emu::SpawnDriver({filter, "7", "user", "title", "1", "", raster}, env, &process, &error, errPath)) {
        ADD_FAILURE() << error;
        return -1;
    }
    return ServeDriver(printer, process, 0, std::chrono::seconds(240));
}

}  // namespace pagetest

#endif
