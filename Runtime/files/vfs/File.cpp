#include "Runtime/files/vfs/File.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileSystemHandler.h"
#include "Runtime/files/vfs/FileSystemRoot.h"

namespace
{
constexpr int kRetryAttempts = 5;
constexpr double kRetryInterval = 0.2;
} // namespace

File::File()
    : m_Entry(nullptr)
    , m_Accessor(nullptr)
    , m_Position(0)
    , m_Path(kMemString)
    , m_State(0)
{
}

File::~File()
{
    Close();
}

void File::Release()
{
    VELTO_DELETE(m_Entry, kMemResource);
    m_Entry = nullptr;
    if (m_Accessor != nullptr)
        m_Accessor->Close();
    VELTO_DELETE(m_Accessor, kMemResource);
    m_Accessor = nullptr;
    m_Position = 0;
}

bool File::Open(const core::string& path, int32_t mode, uint32_t flags)
{
    FileSystemRoot* root = FileSystemInstance();
    const core::string absolute = root != nullptr ? root->ToAbsolutePath(path.c_str()) : path;
    FileEntry entry(absolute.c_str());
    return OpenEntry(entry, mode, flags);
}

bool File::OpenEntry(const FileEntry& entry, int32_t mode, uint32_t flags)
{
    Release();
    m_Entry = VELTO_NEW(FileEntry, kMemResource, entry);
    m_Accessor = VELTO_NEW(FileAccessor, kMemResource);
    if (m_Entry == nullptr || m_Accessor == nullptr)
    {
        Close();
        return false;
    }
    m_Path = m_Entry->m_Path;
    const int attempts = (flags & kFileRetryOpen) != 0 ? kRetryAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            SleepSeconds(kRetryInterval);
        if (m_Accessor->Open(*m_Entry, mode, 0))
        {
            m_State = 1;
            return true;
        }
    }
    Close();
    return false;
}

bool File::Close()
{
    bool failed = false;
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        const core::string message = core::string("Closing file ") + m_Path;
        EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeError);
        failed = true;
    }
    VELTO_DELETE(m_Entry, kMemResource);
    m_Entry = nullptr;
    VELTO_DELETE(m_Accessor, kMemResource);
    m_Accessor = nullptr;
    m_State = 0;
    return !failed;
}

uint64_t File::Read(void* buffer, uint64_t length)
{
    if (m_Accessor == nullptr)
        return 0;
    uint64_t read = 0;
    m_Accessor->Read(length, buffer, &read);
    m_Position += read;
    return read;
}

uint64_t File::ReadAt(uint64_t offset, void* buffer, uint64_t length)
{
    if (m_Accessor == nullptr)
        return 0;
    uint64_t read = 0;
    m_Accessor->ReadAt(offset, length, buffer, &read);
    m_Position = offset + read;
    return read;
}

bool File::Write(const void* buffer, uint64_t length)
{
    if (m_Accessor == nullptr)
        return false;
    uint64_t written = 0;
    const bool ok = m_Accessor->Write(length, buffer, &written);
    m_Position += written;
    return ok && written == length;
}

bool File::Lock(int32_t lockType)
{
    if (m_Accessor == nullptr)
        return false;
    // The accessor's entry holds the open stream, so the lock is taken (and
    // released) on the descriptor this handle reads and writes.
    FileEntry& open = m_Accessor->GetEntry();
    return open.m_Handler != nullptr && open.m_Handler->Lock(open, lockType);
}

uint64_t File::GetSize()
{
    return m_Accessor != nullptr ? m_Accessor->Size() : 0;
}
