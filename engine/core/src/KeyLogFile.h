// KeyLogFile.h - the file operations of the key log, over the framework's
// wrappers of the C library. Seek returns nonzero on success, as the
// framework's seek does; file handles are opaque.
#ifndef VEXA_KEYLOGFILE_H
#define VEXA_KEYLOGFILE_H

#include <stddef.h>

#include "XAVOfw.h"

namespace klfile {

inline void* Open(const char* name, const char* mode) { return XAVO::fwfopen(name, mode); }
inline int Close(void* file) { return XAVO::fwfclose(static_cast<char*>(file)); }
inline size_t Read(void* data, size_t length, void* file) {
    return XAVO::fwfread(data, 1, length, static_cast<char*>(file));
}
inline size_t Write(const void* data, size_t length, void* file) {
    return XAVO::fwfwrite(data, 1, length, static_cast<char*>(file));
}
inline int Seek(void* file, long offset, int origin) {
    return XAVO::fwfseek(static_cast<char*>(file), offset, origin);
}
inline long Tell(void* file) { return XAVO::fwftell(static_cast<char*>(file)); }

}  // namespace klfile

#endif  // VEXA_KEYLOGFILE_H
