// The job's options, parsed from the CUPS options argument.
#ifndef VEXA_CUPSOPTIONSARG_H
#define VEXA_CUPSOPTIONSARG_H

#include <cups/cups.h>

class CUPSOptionsArg {
public:
    explicit CUPSOptionsArg(const char* options);
    ~CUPSOptionsArg();

    CUPSOptionsArg(const CUPSOptionsArg&) = delete;
    CUPSOptionsArg& operator=(const CUPSOptionsArg&) = delete;

    // The value of the named option, or null when it is not given.
    const char* GetValue(const char* name) const;
    const char* operator[](const char* name) const { return GetValue(name); }

    // The list by index (null outside 0 .. GetNumOptions() - 1).
    const char* GetName(int i) const;
    const char* GetValue(int i) const;
    int GetNumOptions() const { return m_numOptions; }

private:
    cups_option_t* m_options;
    int m_numOptions;
};

#endif
