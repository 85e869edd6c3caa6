#pragma once
// The GI kit's stream over an engine file: reads and writes through one
// 4096-byte page buffer, with requests that do not fit a page going straight
// to the file. It lives on the stack of the reader that opened the file and
// never writes buffered data out when it is destroyed (the runtime only
// reads through it). One thread at a time.
#include <cstdint>

#include "Platform/enlighten/GeoKit.h"

class FileAccessor;

class VeltoGeoStream : public Geo::IGeoStream
{
public:
    static constexpr int64_t kPageSize = 4096;

    explicit VeltoGeoStream(FileAccessor& accessor);
    ~VeltoGeoStream() override = default;

    size_t Read(void* destination, size_t elementSize, size_t count) override;
    int64_t GetPosition() const override { return m_Position; }
    bool SetPosition(int64_t position) override
    {
        m_Position = position;
        return true;
    }
    bool IsEof() const override { return m_Eof; }
    bool IsOk() const override { return m_Ok; }
    size_t Write(const void* source, size_t elementSize, size_t count) override;
    int64_t GetLength() const override;

    // Writes the buffered bytes out; false (and ok cleared) when the file
    // took fewer. Write calls it when a request leaves the buffered page.
    bool WriteOutBuffer();

private:
    FileAccessor& m_Accessor;
    bool m_Ok = true;
    bool m_Eof = false;
    int64_t m_Position = 0;
    int64_t m_BufferStart = 0;
    int64_t m_BufferLength = 0;
    uint8_t m_Buffer[kPageSize];
};
