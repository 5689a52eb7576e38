/*
 * MFColorTable: read access to a colour table file.
 *
 * SetFilename(name) opens "<name>.lut" when that file exists, else name as
 * given. GetHeaderSize gives the file's first 32-bit little-endian word.
 * GetData hands out new buffers that DeleteData releases; on failure the out
 * pointer is set to null. A read that would pass the end of the file, or a
 * buffer above 64 MiB, fails before anything is allocated.
 */
#ifndef XAVO_MFCOLORTABLE_H
#define XAVO_MFCOLORTABLE_H

namespace XAVO {

class MFColorTable {
public:
    MFColorTable();
    ~MFColorTable();
    MFColorTable(const MFColorTable&) = delete;
    MFColorTable& operator=(const MFColorTable&) = delete;

    /* Nonzero when the file is open and ready. */
    int SetFilename(const char* name);
    /* Nonzero with *word set to the file's first 32-bit little-endian word. */
    int GetHeaderSize(unsigned long* word);
    /* A new buffer of length bytes read from offset. */
    int GetData(long offset, long length, unsigned char** out);
    /* A new buffer of bufferLength bytes whose last storedLength bytes are
     * read from offset (the bytes before them are 0). */
    int GetData(long offset, long storedLength, long bufferLength, unsigned char** out);
    void DeleteData(unsigned char* data);

private:
    void* m_pFile; /* FILE* */
    long m_lFileSize;
};

} // namespace XAVO

#endif
