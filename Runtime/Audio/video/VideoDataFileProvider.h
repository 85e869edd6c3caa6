#pragma once
// VideoDataFileProvider: reads a video clip that may be packed inside a larger
// file (an offset and a size) as if it were a file of its own. Positions are
// relative to the clip's start. Used by one thread at a time; memory label
// Video.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"

class File;

class VideoDataProvider
{
public:
    VideoDataProvider() = default;
    VideoDataProvider(const VideoDataProvider&) = delete;
    VideoDataProvider& operator=(const VideoDataProvider&) = delete;
    virtual ~VideoDataProvider() = default;

    virtual bool Init(const core::string& path, uint64_t offset, uint64_t size) = 0;
    // Bytes read from the current position.
    virtual uint64_t Read(uint64_t size, void* buffer) = 0;
    // Bytes read at the clip position; the current position follows them.
    virtual uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) = 0;
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() = 0;
    virtual uint64_t GetPosition() = 0;
};

class VideoDataFileProvider : public VideoDataProvider
{
public:
    VideoDataFileProvider();
    ~VideoDataFileProvider() override;

    // Opens the path (made absolute) for reading. size 0 means "to the end of
    // the file". False when the file does not open.
    bool Init(const core::string& path, uint64_t offset, uint64_t size) override;
    // Reads stop at the clip's end: at or past it they read 0 bytes.
    uint64_t Read(uint64_t size, void* buffer) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() override { return m_Size; }
    uint64_t GetPosition() override;

private:
    void CloseFile();

    File* m_File;
    core::string m_Path;
    uint64_t m_Size;
    uint64_t m_Offset;
};
