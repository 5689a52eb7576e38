// Shared helpers of the diagnostic plug-in's tests: a temporary folder, file
// readers (and decoders for the pictures the elements write), the framework
// with the engine's messages, and a sink that keeps copies of what it gets.
#ifndef TEST_ELEMENTS_FIXTURE_H
#define TEST_ELEMENTS_FIXTURE_H

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QObjects.h"
#include "VexaPaths.h"
#include "XAVO.h"

// A fresh folder under the system's temporary folder, removed with its files.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/vexatest.XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~TempDir() {
        if (path_.empty()) return;
        if (DIR* dir = opendir(path_.c_str())) {
            while (dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                const std::string child = path_ + "/" + name;
                if (rmdir(child.c_str()) != 0) unlink(child.c_str());
            }
            closedir(dir);
        }
        rmdir(path_.c_str());
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A raw PBM (P4) or PPM (P6) picture decoded: header and pixel bytes.
struct Picture {
    std::string magic;
    int width = -1;
    int height = -1;
    int maxValue = 0;
    std::string data;
    bool ok = false;

    // Bytes of one row: 3 per pixel for P6, one bit per pixel for P4 (whole
    // bytes), as the writer lays them.
    size_t RowBytes(size_t planeLength = 0) const {
        return magic == "P6" ? static_cast<size_t>(width) * 3 : planeLength;
    }
};

inline Picture ReadPicture(const std::string& path) {
    Picture picture;
    const std::string bytes = ReadFile(path);
    std::istringstream in(bytes);
    in >> picture.magic >> picture.width >> picture.height;
    if (picture.magic == "P6") in >> picture.maxValue;
    if (!in) return picture;
    in.get();  // the single white space after the header
    const auto offset = static_cast<size_t>(in.tellg());
    picture.data = bytes.substr(offset);
    picture.ok = picture.magic == "P6" || picture.magic == "P4";
    return picture;
}

// A framework with the engine library added as a plug-in, so that messages
// can be made by class name; shared by every test of the program.
inline XAVO::FRAMEWORK& EngineFramework() {
    static XAVO::FRAMEWORK* framework = [] {
        auto* made = new XAVO::FRAMEWORK;
        made->AddPlugin(VEXA_PATH_ENGINE_PREFIX "hpec");
        return made;
    }();
    return *framework;
}

// A downstream element that records each message by type and keeps what a
// test asks it to keep (an inspector), answering every push with `result`.
class SinkElement : public XAVO::EObject {
public:
    explicit SinkElement(unsigned short pads = 1) {
        for (unsigned short i = 0; i < pads; ++i) AddSinkPad(new XAVO::SINKPAD(this, i));
    }
    int DataArrived(XAVO::QObject* message, unsigned short sinkIndex) override {
        types.push_back(message ? message->GetType() : 0xFFFF);
        sinkIndexes.push_back(sinkIndex);
        if (inspector && message) inspector(message);
        return result;
    }
    std::vector<unsigned short> types;
    std::vector<unsigned short> sinkIndexes;
    std::function<void(XAVO::QObject*)> inspector;
    int result = 1;
};

// Links source pad `source` of an element to sink pad `sink` of a sink element.
inline void Link(XAVO::EObject& from, unsigned short source, XAVO::EObject& to, unsigned short sink = 0) {
    from.GetSourcePad(source)->SetLink(to.GetSinkPad(sink));
}

#endif
