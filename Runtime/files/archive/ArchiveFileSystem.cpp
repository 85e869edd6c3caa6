/*
 * Publishes the nodes of archives as files that can be opened for reading. Nodes of registered
 * readers go into one sorted table under mount prefix plus node path, and a lookup turns an
 * incoming path into such a key by stripping the root or an archive's folder. Open() takes a
 * reference on the reader and stores a read object in entry.m_File, which the read, seek and
 * position calls use until Close(). m_Lock guards the table and the reader lists; RegisterNodes(),
 * NodeKey(), FindNode() and IsAbsolutePathLocked() do not take it and rely on the caller holding
 * it.
 */
#include "Runtime/files/archive/ArchiveFileSystem.h"

#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/files/archive/ArchiveReadFile.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// The text after prefix when the path begins with it as whole components (the
// prefix is the whole path, is followed by '/', or ends with '/'), past that one
// separator; null otherwise. An empty prefix claims nothing.
const char* AfterPathPrefix(const char* path, const core::string& prefix)
{
    const size_t length = prefix.size();
    if (length == 0 || std::strncmp(path, prefix.c_str(), length) != 0)
        return nullptr;
    const char* rest = path + length;
    // With the prefix /data, the path /data/a gives a, /data gives the empty text, and /database
    // gives null because the next character is neither a slash nor the end.
    if (prefix[length - 1] == '/' || *rest == '\0')
        return rest;
    return *rest == '/' ? rest + 1 : nullptr;
}

// Null once Close() has run, so callers test the result before using it.
IFile* OpenFileOf(FileEntry& entry)
{
    return static_cast<IFile*>(entry.m_File);
}

// The folder part of an archive path: a/b/c gives a/b, a bare name the empty
// text, /c gives /.
core::string ArchiveFolderOf(const char* archivePath)
{
    const char* slash = std::strrchr(archivePath, '/');
    if (slash == nullptr)
        return core::string();
    if (slash == archivePath)
        return core::string("/");
    core::string folder;
    folder.Assign(archivePath, static_cast<size_t>(slash - archivePath));
    return folder;
}

// True when a node path would name a place outside the archive's folder:
// absolute, or with a ".." component.
bool NodePathLeavesArchive(const char* path)
{
    if (path[0] == '/')
        return true;
    // Whole components are compared, so a/..b passes. The test is on the text alone: a/../b is
    // refused although it would resolve to b.
    for (const char* component = path; *component != '\0';)
    {
        const char* end = std::strchr(component, '/');
        const size_t length = end != nullptr ? static_cast<size_t>(end - component) : std::strlen(component);
        if (length == 2 && component[0] == '.' && component[1] == '.')
            return true;
        if (end == nullptr)
            break;
        component = end + 1;
    }
    return false;
}

// Tells deeper keys from direct children. For a/b/c with start 2 the slash after b is found, so
// the key is not a direct child of a.
bool KeyHasSlashAfter(const core::string& key, size_t start)
{
    return std::strchr(key.c_str() + start, '/') != nullptr;
}
} // namespace

ArchiveFileSystem::ArchiveFileSystem(const char* root)
    : m_Root(root != nullptr ? root : "", kMemFile)
    , m_Readers(kMemFile)
{
    // ToAbsolutePath() and the prefix tests then see one form of the root. A root of "/" becomes
    // empty, and an empty prefix matches no path.
    if (!m_Root.empty() && m_Root[m_Root.size() - 1] == '/')
        m_Root.Erase(m_Root.size() - 1);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // Gives back the references MountArchive() left in this map. Readers that came through
    // AddReader() are not in it and are not released here.
    for (auto& mounted : m_MountedArchives)
        mounted.second->Release();
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* prefix)
{
    ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
    if (reader == nullptr)
        return false;
    // The archive is opened before the lock is taken, so lookups by other threads do not wait for
    // this file work.
    if (reader->Open(archivePath, 0) != kArchiveReadOk)
    {
        reader->Release();
        return false;
    }
    // RegisterNodes() builds the table keys from this prefix, so it has to be set first.
    reader->SetMountPrefix(prefix);
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const core::string key(archivePath, kMemFile);
        // An archive path can be mounted once. The second reader is dropped before it touches the
        // table, which leaves the nodes of the first as they were. Paths are compared as text.
        if (m_MountedArchives.find(key) != m_MountedArchives.end())
        {
            reader->ReleaseFile();
            reader->Release();
            return false;
        }
        // The map now holds the reference made at creation; the destructor releases it.
        m_MountedArchives.emplace(key, reader);
        // Set while the lock is still held, because NodeKey() reads the folder of every listed
        // reader.
        reader->SetArchiveDirectory(ArchiveFolderOf(archivePath));
        RegisterNodes(reader);
    }
    // The file stays closed until one of the nodes is opened.
    reader->ReleaseFile();
    return true;
}

// No reference is taken, so the caller must keep the reader alive for as long as it is registered.
bool ArchiveFileSystem::AddReader(ArchiveStorageReader* reader)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    RegisterNodes(reader);
    return true;
}

void ArchiveFileSystem::RegisterNodes(ArchiveStorageReader* reader)
{
    m_Readers.PushBack(reader);
    for (const ArchiveNode& node : reader->GetNodes())
    {
        // Published under the root, such a node would stand for a file
        // outside the data folder.
        if (NodePathLeavesArchive(node.path.c_str()))
        {
            VELTO_LOG_ERROR("ArchiveFileSystem::RegisterNodes(): the node '%s' of '%s' names a path outside the "
                            "archive; it is not published",
                            node.path.c_str(), reader->GetPath());
            continue;
        }
        core::string key = reader->GetMountPrefix() + node.path.c_str();
        // A key that already exists is overwritten, so the reader registered last wins. The entry
        // points into the reader's own node list, which must not be rebuilt or moved while it is
        // published.
        m_NodeTable[key] = NodeRef{reader, &node};
    }
}

// The keys are built again from the mount prefix, so the prefix must still be the one used at
// registration. The caller's reference is left alone, and a reader that is not listed is ignored.
void ArchiveFileSystem::RemoveReader(ArchiveStorageReader* reader)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    size_t index = 0;
    while (index < m_Readers.size() && m_Readers[index] != reader)
        ++index;
    if (index == m_Readers.size())
        return;
    for (const ArchiveNode& node : reader->GetNodes())
    {
        // A later reader may have published a node under the same key; only
        // this reader's own entries go.
        auto found = m_NodeTable.find(reader->GetMountPrefix() + node.path.c_str());
        if (found != m_NodeTable.end() && found->second.reader == reader)
            m_NodeTable.erase(found);
    }
    m_Readers.Erase(index);
}

bool ArchiveFileSystem::HasReaders()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return !m_Readers.empty();
}

// The root is tried first, then the archive folders in order of registration, and the first match
// wins. With the root /data, /data/x/y gives x/y, a relative x/y stays as it is, and /data itself
// gives the empty key that Enumerate() takes as the top level.
bool ArchiveFileSystem::NodeKey(const char* path, core::string& key) const
{
    const char* rest = AfterPathPrefix(path, m_Root);
    if (rest == nullptr)
    {
        for (ArchiveStorageReader* reader : m_Readers)
        {
            const char* after = AfterPathPrefix(path, reader->GetArchiveDirectory());
            if (after != nullptr)
            {
                rest = after;
                break;
            }
        }
    }
    if (rest == nullptr)
    {
        // An absolute path under neither names a real file elsewhere, never
        // a node: without this, "/etc/x" would reach a node named "etc/x".
        if (*path == '/')
            return false;
        rest = path;
    }
    // Drops one doubled separator: /data//x leaves /x after the prefix, while the table holds x.
    if (*rest == '/')
        ++rest;
    key = core::string(rest, kMemTempAlloc);
    return true;
}

// The result points into the table, so it is good only while the caller holds m_Lock; Open()
// copies both fields out before letting go.
const ArchiveFileSystem::NodeRef* ArchiveFileSystem::FindNode(const char* path) const
{
    core::string key(kMemTempAlloc);
    if (!NodeKey(path, key))
        return nullptr;
    auto found = m_NodeTable.find(key);
    return found != m_NodeTable.end() ? &found->second : nullptr;
}

bool ArchiveFileSystem::Open(FileEntry& entry, int32_t mode, uint32_t /*flags*/)
{
    if (mode != kFileModeRead)
        return false;
    ArchiveStorageReader* reader = nullptr;
    const ArchiveNode* node = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const NodeRef* found = FindNode(entry.m_Path);
        if (found == nullptr)
            return false;
        reader = found->reader;
        node = found->node;
        // Taken under the lock, so that a release on another thread cannot destroy the reader
        // between the lookup and the opening of its file.
        reader->AddRef();
    }
    if (!reader->AcquireFile())
    {
        reader->Release();
        return false;
    }
    ArchiveReadFile* file = VELTO_NEW(ArchiveReadFile, kMemFile, reader, *node);
    // Both the acquired file and the reference have to be undone here. On success neither is
    // released in this function, since the new read object goes on using the reader.
    if (file == nullptr)
    {
        reader->ReleaseFile();
        reader->Release();
        return false;
    }
    // The entry is filled in only after every step has succeeded; a failed open leaves it
    // untouched.
    entry.m_Handler = this;
    entry.m_Accessor = this;
    entry.m_File = file;
    entry.m_Error = kFileErrorNone;
    return true;
}

bool ArchiveFileSystem::ReadAt(FileEntry& entry, uint64_t offset, uint64_t length, void* buffer, uint64_t* read)
{
    IFile* file = OpenFileOf(entry);
    // Without an open file this and the similar calls below return false, and Position() returns
    // 0.
    return file != nullptr && file->ReadAt(offset, length, buffer, read);
}

bool ArchiveFileSystem::Read(FileEntry& entry, uint64_t length, void* buffer, uint64_t* read)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->Read(length, buffer, read);
}

bool ArchiveFileSystem::WriteAt(FileEntry& entry, uint64_t offset, uint64_t length, const void* data, uint64_t* written)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->WriteAt(offset, length, data, written);
}

bool ArchiveFileSystem::Write(FileEntry& entry, uint64_t length, const void* data, uint64_t* written)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->Write(length, data, written);
}

bool ArchiveFileSystem::Close(FileEntry& entry)
{
    IFile* file = OpenFileOf(entry);
    if (file == nullptr)
        return false;
    VELTO_DELETE(file, kMemFile);
    // Cleared so that a second Close() returns false instead of deleting the object again.
    entry.m_File = nullptr;
    entry.m_Error = kFileErrorNone;
    return true;
}

bool ArchiveFileSystem::Seek(FileEntry& entry, int64_t offset, int32_t origin)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->Seek(offset, origin);
}

uint64_t ArchiveFileSystem::Position(FileEntry& entry)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr ? file->Position() : 0;
}

bool ArchiveFileSystem::SetLength(FileEntry&, uint64_t)
{
    return false;
}

uint64_t ArchiveFileSystem::Size(FileEntry& entry)
{
    IFile* file = OpenFileOf(entry);
    if (file != nullptr)
        return file->Size();
    // An entry that is not open is answered from the table, without opening the archive. An
    // unknown path gives 0, the same as an empty file, so Exists() is needed to tell them apart.
    std::lock_guard<std::mutex> lock(m_Lock);
    const NodeRef* found = FindNode(entry.m_Path);
    return found != nullptr ? found->node->size : 0;
}

bool ArchiveFileSystem::HandlesPath(const char* path)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Decided by location alone: a path below the root or an archive folder is claimed even when
    // no node has that name.
    return IsAbsolutePathLocked(path);
}

core::string ArchiveFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathComponent(m_Root, core::string(path));
}

bool ArchiveFileSystem::IsAbsolutePath(const char* path)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return IsAbsolutePathLocked(path);
}

// Separate from IsAbsolutePath() because std::mutex is not recursive: Enumerate() already holds
// m_Lock and would lock it twice.
bool ArchiveFileSystem::IsAbsolutePathLocked(const char* path) const
{
    if (AfterPathPrefix(path, m_Root) != nullptr)
        return true;
    for (ArchiveStorageReader* reader : m_Readers)
    {
        if (AfterPathPrefix(path, reader->GetArchiveDirectory()) != nullptr)
            return true;
    }
    return false;
}

void ArchiveFileSystem::Attach(FileEntry& entry)
{
    entry.m_Handler = this;
    entry.m_Accessor = this;
}

void ArchiveFileSystem::Detach(FileEntry&) {}

bool ArchiveFileSystem::GetParentDirectory(const char* path, core::string& parent)
{
    // The parent text is written in either case; the result only says whether that parent is
    // itself a published node.
    parent = DeleteLastPathComponent(core::string(path));
    std::lock_guard<std::mutex> lock(m_Lock);
    return FindNode(parent.c_str()) != nullptr;
}

const char* ArchiveFileSystem::GetFileName(const char* path)
{
    return path;
}

bool ArchiveFileSystem::IsDirectory(FileEntry& entry)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const NodeRef* found = FindNode(entry.m_Path);
    // An unknown path gives false, just as a plain file does.
    return found != nullptr && (found->node->flags & kArchiveNodeDirectory) != 0;
}

// A read-only handler: every query about changing storage answers no.
bool ArchiveFileSystem::IsFlag4Set(FileEntry&)
{
    return false;
}

bool ArchiveFileSystem::IsSymbolicLink(FileEntry&)
{
    return false;
}

FileTime ArchiveFileSystem::GetLastModified(FileEntry&)
{
    return FileTime();
}

bool ArchiveFileSystem::IsLocked(FileEntry&)
{
    return false;
}

bool ArchiveFileSystem::CreateDirectory(FileEntry&)
{
    return false;
}

bool ArchiveFileSystem::Delete(FileEntry&, bool)
{
    return false;
}

bool ArchiveFileSystem::DeleteRecursive(FileEntry&)
{
    return false;
}

bool ArchiveFileSystem::GetRealPath(FileEntry&, FileEntry&)
{
    return false;
}

bool ArchiveFileSystem::Lock(FileEntry&, int32_t)
{
    return false;
}

bool ArchiveFileSystem::Copy(FileEntry&, FileEntry&)
{
    return false;
}

bool ArchiveFileSystem::Move(FileEntry& source, FileEntry&)
{
    return NotSupported(source);
}

bool ArchiveFileSystem::ExistsForRead(FileEntry&, bool)
{
    return false;
}

bool ArchiveFileSystem::Touch(FileEntry&)
{
    return false;
}

bool ArchiveFileSystem::Exists(FileEntry& entry)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return FindNode(entry.m_Path) != nullptr;
}

// Relies on the table being sorted, which puts everything below a directory in one unbroken run of
// keys. Results are appended to out, and false means that the directory is unknown or, for the top
// level, that no nodes are published.
bool ArchiveFileSystem::Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& out, bool recursive,
                                  void* /*context*/, uint32_t filter)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Results take the form of the question: an absolute directory yields full paths, a relative
    // one yields bare node keys.
    const bool absolute = IsAbsolutePathLocked(directory.m_Path);
    core::string key(kMemTempAlloc);
    if (!NodeKey(directory.m_Path, key))
        return false;
    // Makes a/b/ and a/b name the same directory before the exact lookup below.
    if (!key.empty() && key[key.size() - 1] == '/')
        key.Erase(key.size() - 1);

    NodeTable::const_iterator it;
    // Stays 0 for the top level, where every key belongs to the listing and the prefix test is
    // skipped.
    size_t childStart = 0;
    if (key.empty())
    {
        if (m_NodeTable.empty())
            return false;
        it = m_NodeTable.begin();
    }
    else
    {
        if (m_NodeTable.find(key) == m_NodeTable.end())
            return false;
        // Children are the keys that begin with key + "/". Keys such as
        // "key.x" sort between the directory and its children, so the walk
        // starts at the first child rather than right after the directory.
        key += '/';
        // For the directory a the key is now a/ and childStart is 2, the index at which a child's
        // name begins.
        childStart = key.size();
        it = m_NodeTable.lower_bound(key);
    }

    for (; it != m_NodeTable.end(); ++it)
    {
        const core::string& nodeKey = it->first;
        // The first key without the prefix ends the run, so nothing after it can be a child.
        if (childStart != 0 && std::strncmp(nodeKey.c_str(), key.c_str(), childStart) != 0)
            break;
        // Skips rather than stops: after a/b/c the direct child a/d may still follow.
        if (!recursive && KeyHasSlashAfter(nodeKey, childStart))
            continue;
        FileEntryInfo info;
        if (absolute)
        {
            // The folder comes from the reader that owns the node, so one listing can hold paths
            // in several folders.
            const core::string full = AppendPathComponent(it->second.reader->GetArchiveDirectory(), nodeKey);
            info.SetPath(full.c_str());
        }
        else
        {
            info.SetPath(nodeKey.c_str());
        }
        info.m_IsDirectory = (it->second.node->flags & kArchiveNodeDirectory) != 0;
        out.PushBack(info);
        // The filter judges the stored element, so an unwanted one is added first and then taken
        // off again.
        if (FileEnumerationFilterRemoves(out.back(), filter))
            out.PopBack();
    }
    return true;
}
