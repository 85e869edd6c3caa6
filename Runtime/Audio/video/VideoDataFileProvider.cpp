/*
 * Turns positions in a clip into positions in its file by adding the clip's offset, and cuts reads
 * off at the clip's end. The current position is not stored here: it is the file handle's own,
 * which Seek and both reads move and GetPosition converts back.
 */
#include "Runtime/Audio/video/VideoDataFileProvider.h"

#include <algorithm>

#include "Runtime/files/vfs/File.h"
#include "Runtime/files/vfs/FileEntry.h"
#include "Runtime/memory/MemoryManager.h"

VideoDataFileProvider::VideoDataFileProvider()
    : m_File(nullptr)
    , m_Path(kMemVideo)
    , m_Size(0)
    , m_Offset(0)
{
}

VideoDataFileProvider::~VideoDataFileProvider()
{
    CloseFile();
}

void VideoDataFileProvider::CloseFile()
{
    if (m_File == nullptr)
        return;
    m_File->Close();
    VELTO_DELETE(m_File, kMemVideo);
    m_File = nullptr;
}

bool VideoDataFileProvider::Init(const core::string& path, uint64_t offset, uint64_t size)
{
    CloseFile();
    // Reset before the open, so a failed Init leaves an empty clip and not the size of the
    // previous one.
    m_Size = 0;
    m_File = VELTO_NEW(File, kMemVideo);
    if (!m_File->Open(path, kFileModeRead, 0))
        return false; // the closed File stays attached; the destructor frees it
    if (size == 0)
    {
        const uint64_t length = m_File->GetSize();
        size = length > offset ? length - offset : 0;
    }
    m_Size = size;
    m_Offset = offset;
    m_Path = m_File->GetPath();
    // Comes after m_Offset is set, because Seek adds it: the handle now stands at the clip's first
    // byte.
    Seek(0);
    return true;
}

uint64_t VideoDataFileProvider::Read(uint64_t size, void* buffer)
{
    if (m_File == nullptr || !m_File->IsOpen())
        return 0;
    const uint64_t position = GetPosition();
    const uint64_t left = position < m_Size ? m_Size - position : 0;
    // At the position the file handle keeps (the accessor's own may differ
    // after a positioned read).
    return m_File->ReadAt(m_File->GetPosition(), buffer, std::min(size, left));
}

uint64_t VideoDataFileProvider::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    if (m_File == nullptr || !m_File->IsOpen())
        return 0;
    // At or past the clip's end there is nothing left (the difference would wrap).
    const uint64_t left = position < m_Size ? m_Size - position : 0;
    return m_File->ReadAt(m_Offset + position, buffer, std::min(size, left));
}

bool VideoDataFileProvider::Seek(uint64_t position)
{
    if (m_File == nullptr || !m_File->IsOpen())
        return false;
    // A read of zero bytes moves the handle to the target; nothing is copied, so no buffer is
    // needed.
    m_File->ReadAt(m_Offset + position, nullptr, 0);
    return true;
}

uint64_t VideoDataFileProvider::GetPosition()
{
    if (m_File == nullptr)
        return 0;
    const uint64_t position = m_File->GetPosition();
    // A handle standing before the clip's start counts as position 0 instead of wrapping.
    return position > m_Offset ? position - m_Offset : 0;
}
