#include "Runtime/files/vfs/IFile.h"

#include "Runtime/memory/MemoryManager.h"

IFile::~IFile() = default;

IFileAdapter::IFileAdapter(IFile* file, MemoryLabel label, bool ownsFile)
    : m_File(file)
    , m_Label(label)
    , m_OwnsFile(ownsFile)
    , m_EntryReferences(0)
{
}

IFileAdapter::~IFileAdapter()
{
    CloseFile();
}

bool IFileAdapter::CloseFile()
{
    IFile* file = m_File;
    m_File = nullptr;
    if (file == nullptr || !m_OwnsFile)
        return true;
    const bool result = file->Close();
    VELTO_DELETE(file, m_Label);
    return result;
}

bool IFileAdapter::Open(FileEntry& entry, int32_t, uint32_t)
{
    // A closed adapter (reached through a copy of its entry) has no file left.
    if (m_File == nullptr)
        return false;
    entry.m_File = m_File;
    return true;
}

// Operations go to the file only while the adapter still has it and the entry
// is the one it was opened into; a stale copy's m_File may name a file that a
// Close through another copy already freed.
#define VELTO_ADAPTER_FILE_OR(failure)                                                                                 \
    IFile* file = m_File;                                                                                              \
    if (file == nullptr || entry.m_File != file)                                                                       \
    return failure

bool IFileAdapter::ReadAt(FileEntry& entry, uint64_t offset, uint64_t length, void* buffer, uint64_t* read)
{
    VELTO_ADAPTER_FILE_OR(false);
    return file->ReadAt(offset, length, buffer, read);
}

bool IFileAdapter::Read(FileEntry& entry, uint64_t length, void* buffer, uint64_t* read)
{
    VELTO_ADAPTER_FILE_OR(false);
    return file->Read(length, buffer, read);
}

bool IFileAdapter::WriteAt(FileEntry& entry, uint64_t offset, uint64_t length, const void* data, uint64_t* written)
{
    VELTO_ADAPTER_FILE_OR(false);
    return file->WriteAt(offset, length, data, written);
}

bool IFileAdapter::Write(FileEntry& entry, uint64_t length, const void* data, uint64_t* written)
{
    VELTO_ADAPTER_FILE_OR(false);
    return file->Write(length, data, written);
}

bool IFileAdapter::Seek(FileEntry& entry, int64_t offset, int32_t origin)
{
    VELTO_ADAPTER_FILE_OR(false);
    return file->Seek(offset, origin);
}

uint64_t IFileAdapter::Position(FileEntry& entry)
{
    VELTO_ADAPTER_FILE_OR(0);
    return file->Position();
}

bool IFileAdapter::SetLength(FileEntry& entry, uint64_t length)
{
    VELTO_ADAPTER_FILE_OR(false);
    return file->SetLength(length);
}

uint64_t IFileAdapter::Size(FileEntry& entry)
{
    // Size is also asked of entries that were never opened (FileEntry::Size).
    IFile* file = m_File;
    if (file == nullptr || (entry.m_File != nullptr && entry.m_File != file))
        return 0;
    return file->Size();
}

#undef VELTO_ADAPTER_FILE_OR

bool IFileAdapter::Close(FileEntry& entry)
{
    const bool result = CloseFile();
    entry.m_File = nullptr;
    entry.m_Accessor = nullptr;
    // The closing entry's reference; the adapter is freed here unless another
    // copy of the entry still names it.
    ReleaseEntryReference();
    return result;
}

void IFileAdapter::RetainEntryReference()
{
    m_EntryReferences.fetch_add(1, std::memory_order_relaxed);
}

void IFileAdapter::ReleaseEntryReference()
{
    if (m_EntryReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        const MemoryLabel label = m_Label;
        VELTO_DELETE(this, label);
    }
}
