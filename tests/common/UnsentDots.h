// UnsentDots.h - the swath builder's count of the dots it never sent, as a
// whole-driver test reads it: the filter's standard error carries one line
// per page that lost dots,
//
//     WARNING: Page N: dots never sent to the printer: INK COUNT[, INK COUNT]...
//
// with the inks named as the emulator names them (cyan, magenta, yellow,
// black, light-cyan, light-magenta, photo-black). No line: the page lost
// nothing.
#ifndef VEXA_TESTS_COMMON_UNSENTDOTS_H
#define VEXA_TESTS_COMMON_UNSENTDOTS_H

#include <cstdint>
#include <map>
#include <sstream>
#include <string>

namespace unsent {

// Page number (1-based) -> ink name -> dots never sent. A line that starts
// like the count's but does not read whole is kept under page 0, ink
// "unreadable", so that a check of "no loss" fails on it.
inline std::map<size_t, std::map<std::string, uint64_t>> Parse(const std::string& err)
{
    static const std::string kStart = "WARNING: Page ";
    static const std::string kMiddle = ": dots never sent to the printer:";
    std::map<size_t, std::map<std::string, uint64_t>> pages;
    std::istringstream lines(err);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, kStart.size(), kStart) != 0 || line.find(kMiddle) == std::string::npos)
            continue;
        const size_t middle = line.find(kMiddle);
        size_t page = 0;
        bool ok = true;
        try {
            page = std::stoul(line.substr(kStart.size(), middle - kStart.size()));
        } catch (...) {
            ok = false;
        }
        std::map<std::string, uint64_t> inks;
        std::istringstream rest(line.substr(middle + kMiddle.size()));
        std::string item;
        while (ok && std::getline(rest, item, ',')) {
            std::istringstream words(item);
            std::string ink;
            uint64_t dots = 0;
            std::string extra;
            if (!(words >> ink >> dots) || (words >> extra) || dots == 0)
                ok = false;
            else
                inks[ink] += dots;
        }
        if (!ok || inks.empty())
            pages[0]["unreadable"] += 1;
        else
            for (const auto& i : inks)
                pages[page][i.first] += i.second;
    }
    return pages;
}

} // namespace unsent

#endif
