#include "StubLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

void stubLog(const char* format, ...)
{
    const char* path = std::getenv("VEXA_STUB_LOG");
    if (path == nullptr)
        return;
    char line[2048];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0)
        return;
    // vsnprintf gives the untruncated length; clamping it to 2046 keeps the added newline inside
    // the buffer, so a 3000-character message writes 2047 bytes.
    if (n > static_cast<int>(sizeof line) - 2)
        n = sizeof line - 2;
    line[n++] = '\n';
    // Reopened on each call with O_APPEND so every line lands at the current end of the file.
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, line, static_cast<size_t>(n));
    (void)ignored;
    close(fd);
}

const char* stubText(const char* name)
{
    std::string var = std::string("VEXA_STUB_") + name;
    return std::getenv(var.c_str());
}

long stubInt(const char* name, long fallback)
{
    const char* text = stubText(name);
    // Base 0 accepts decimal, 0x hex and leading-0 octal; an empty value counts as unset and gives
    // the fallback.
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 0) : fallback;
}

void* stubCreateOutOfMemory()
{
    try {
        if (std::new_handler handler = std::get_new_handler())
            handler();
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

const char* stubHex(const unsigned char* data, unsigned long length, char* out, unsigned long size)
{
    unsigned long at = 0;
    out[0] = '\0';
    for (unsigned long i = 0; data != nullptr && i < length && i < 16 && at + 3 < size; ++i)
        at += static_cast<unsigned long>(snprintf(out + at, size - at, "%02x", data[i]));
    return out;
}
