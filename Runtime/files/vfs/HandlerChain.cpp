/*
 * Presents several handlers as one by passing each path or entry question to the members from the
 * highest index down. Three patterns cover most methods: yes/no operations stop at the first
 * member that answers true, property queries first find the member in which the entry exists, and
 * Enumerate collects from all members. Byte-level operations are stubs, since a successful Open
 * hands the entry to a member. The macro contains the final return, so it must be the last
 * statement of a method.
 */
#include "Runtime/files/vfs/HandlerChain.h"

#include <cstring>

// Members are asked newest first: the last added handler shadows the others.
#define VELTO_CHAIN_FIRST_YES(call)                                                                                    \
    for (size_t i = m_Handlers.size(); i-- > 0;)                                                                       \
    {                                                                                                                  \
        if (m_Handlers[i]->call)                                                                                       \
            return true;                                                                                               \
    }                                                                                                                  \
    return false

HandlerChain::HandlerChain()
    : m_Handlers(kMemFile)
{
}

// The order of the calls sets the priority: with the local handler added first and an archive
// second, index 1, the archive, is asked before index 0. The pointer is only stored, so the
// handler must outlive the chain.
void HandlerChain::Add(FileSystemHandler* handler)
{
    m_Handlers.PushBack(handler);
}

// For queries whose false or zero is a real answer. If IsDirectory simply took the first yes, a
// plain file in a newer member would be reported as a directory because an older member has a
// folder of that name.
FileSystemHandler* HandlerChain::OwnerByExistence(FileEntry& entry)
{
    // The index is unsigned, so it is tested before the decrement: two members give 1, then 0, and
    // an empty list ends at once.
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (m_Handlers[i]->Exists(entry))
            return m_Handlers[i];
    }
    return nullptr;
}

// A member that fails to open the entry, for whatever reason, passes it on to the next older one,
// so false means that no member could open it.
bool HandlerChain::Open(FileEntry& entry, int32_t mode, uint32_t flags)
{
    VELTO_CHAIN_FIRST_YES(Open(entry, mode, flags));
}

// From here to SetLength the calls concern an open file, and the chain has none. They fail without
// touching the caller's byte count.
bool HandlerChain::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t*)
{
    return false;
}

bool HandlerChain::Read(FileEntry&, uint64_t, void*, uint64_t*)
{
    return false;
}

bool HandlerChain::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*)
{
    return false;
}

bool HandlerChain::Write(FileEntry&, uint64_t, const void*, uint64_t*)
{
    return false;
}

// Succeeds because the chain holds nothing that would need closing.
bool HandlerChain::Close(FileEntry&)
{
    return true;
}

bool HandlerChain::Seek(FileEntry&, int64_t, int32_t)
{
    return false;
}

uint64_t HandlerChain::Position(FileEntry&)
{
    return 0;
}

bool HandlerChain::SetLength(FileEntry&, uint64_t)
{
    return false;
}

// Zero stands both for an empty file and for an entry that no member has.
uint64_t HandlerChain::Size(FileEntry& entry)
{
    FileSystemHandler* owner = OwnerByExistence(entry);
    return owner != nullptr ? owner->Size(entry) : 0;
}

bool HandlerChain::HandlesPath(const char* path)
{
    VELTO_CHAIN_FIRST_YES(HandlesPath(path));
}

core::string HandlerChain::ToAbsolutePath(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        core::string result = m_Handlers[i]->ToAbsolutePath(path);
        // A member shows that it has no answer by returning the text unchanged. A path that every
        // member leaves alone, such as one that is already absolute, is returned as it came. The
        // path must not be null, since strcmp reads it.
        if (std::strcmp(result.c_str(), path) != 0)
            return result;
    }
    return core::string(path);
}

bool HandlerChain::IsAbsolutePath(const char* path)
{
    VELTO_CHAIN_FIRST_YES(IsAbsolutePath(path));
}

// Both pointers name the chain, so calls made on the entry before it is opened arrive here. No
// reference is taken, which is why Detach has nothing to undo.
void HandlerChain::Attach(FileEntry& entry)
{
    entry.m_Handler = this;
    entry.m_Accessor = this;
}

void HandlerChain::Detach(FileEntry&) {}

const char* HandlerChain::GetName()
{
    return "Chain";
}

bool HandlerChain::GetParentDirectory(const char* path, core::string& parent)
{
    VELTO_CHAIN_FIRST_YES(GetParentDirectory(path, parent));
}

const char* HandlerChain::GetFileName(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (const char* name = m_Handlers[i]->GetFileName(path))
            return name;
    }
    return nullptr;
}

bool HandlerChain::IsDirectory(FileEntry& entry)
{
    FileSystemHandler* owner = OwnerByExistence(entry);
    return owner != nullptr && owner->IsDirectory(entry);
}

bool HandlerChain::IsFlag4Set(FileEntry& entry)
{
    FileSystemHandler* owner = OwnerByExistence(entry);
    return owner != nullptr && owner->IsFlag4Set(entry);
}

bool HandlerChain::IsSymbolicLink(FileEntry& entry)
{
    FileSystemHandler* owner = OwnerByExistence(entry);
    return owner != nullptr && owner->IsSymbolicLink(entry);
}

// Without an owner the result is a default FileTime.
FileTime HandlerChain::GetLastModified(FileEntry& entry)
{
    FileSystemHandler* owner = OwnerByExistence(entry);
    return owner != nullptr ? owner->GetLastModified(entry) : FileTime();
}

bool HandlerChain::IsLocked(FileEntry& entry)
{
    VELTO_CHAIN_FIRST_YES(IsLocked(entry));
}

bool HandlerChain::ReservedEntryQuery(FileEntry& entry, uint64_t value)
{
    VELTO_CHAIN_FIRST_YES(ReservedEntryQuery(entry, value));
}

bool HandlerChain::SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t values)
{
    VELTO_CHAIN_FIRST_YES(SetFileFlags(entry, mask, values));
}

bool HandlerChain::CreateFile(FileEntry& entry)
{
    VELTO_CHAIN_FIRST_YES(CreateFile(entry));
}

bool HandlerChain::CreateDirectory(FileEntry& entry)
{
    VELTO_CHAIN_FIRST_YES(CreateDirectory(entry));
}

// Stops at the first member that reports success, so an entry of the same name in an older member
// is not deleted by the same call.
bool HandlerChain::Delete(FileEntry& entry, bool recursive)
{
    VELTO_CHAIN_FIRST_YES(Delete(entry, recursive));
}

bool HandlerChain::DeleteRecursive(FileEntry& entry)
{
    return Delete(entry, true);
}

bool HandlerChain::GetRealPath(FileEntry& entry, FileEntry& realPath)
{
    VELTO_CHAIN_FIRST_YES(GetRealPath(entry, realPath));
}

bool HandlerChain::Lock(FileEntry& entry, int32_t lockType)
{
    VELTO_CHAIN_FIRST_YES(Lock(entry, lockType));
}

// One member receives both entries, so source and target must be within reach of the same handler.
bool HandlerChain::Copy(FileEntry& source, FileEntry& target)
{
    VELTO_CHAIN_FIRST_YES(Copy(source, target));
}

bool HandlerChain::Move(FileEntry& source, FileEntry& target)
{
    VELTO_CHAIN_FIRST_YES(Move(source, target));
}

FileEntryReservedInfo HandlerChain::ReservedEntryInfo(FileEntry& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        const FileEntryReservedInfo info = m_Handlers[i]->ReservedEntryInfo(entry);
        // The query has no success flag, so four zero words count as no answer. Combining them
        // with OR makes one nonzero word enough to accept the member's result.
        if ((info.m_Words[0] | info.m_Words[1] | info.m_Words[2] | info.m_Words[3]) != 0)
            return info;
    }
    return FileEntryReservedInfo();
}

bool HandlerChain::ExistsForRead(FileEntry& entry, bool write)
{
    VELTO_CHAIN_FIRST_YES(ExistsForRead(entry, write));
}

// Does not stop at the first yes, or the files of older members would be missing from the list.
// Results are appended newest member first and not compared, so a name present in two members can
// appear twice. True means that at least one member could enumerate the directory.
bool HandlerChain::Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& out, bool recursive, void* context,
                             uint32_t filter)
{
    bool any = false;
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (m_Handlers[i]->Enumerate(directory, out, recursive, context, filter))
            any = true;
    }
    return any;
}

bool HandlerChain::Touch(FileEntry&)
{
    return false;
}

bool HandlerChain::Exists(FileEntry& entry)
{
    VELTO_CHAIN_FIRST_YES(Exists(entry));
}

bool HandlerChain::ReservedEntryCheck(FileEntry& entry)
{
    return NotSupported(entry);
}
