/*
 * Owns the option array that cupsParseOptions builds from one options string and frees it on
 * destruction; values are read by name through cupsGetOption or by index.
 */
#include "CUPSOptionsArg.h"

CUPSOptionsArg::CUPSOptionsArg(const char* options) : m_options(nullptr), m_numOptions(0)
{
    // A null string leaves zero options and a null array.
    if (options != nullptr)
        m_numOptions = cupsParseOptions(options, 0, &m_options);
}

CUPSOptionsArg::~CUPSOptionsArg()
{
    cupsFreeOptions(m_numOptions, m_options);
}

const char* CUPSOptionsArg::GetValue(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    return cupsGetOption(name, m_numOptions, m_options);
}

const char* CUPSOptionsArg::GetName(int i) const
{
    return i >= 0 && i < m_numOptions ? m_options[i].name : nullptr;
}

const char* CUPSOptionsArg::GetValue(int i) const
{
    return i >= 0 && i < m_numOptions ? m_options[i].value : nullptr;
}
