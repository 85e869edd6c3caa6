/*
 * Serves a tree of files and directories held in memory, as a flat ordered map from a lower-case
 * path key to a node. Lookups drop the prefix and ignore case, while the node keeps the original
 * spelling. A node without data is a directory; a file node holds one reference on its
 * MemoryFileData and an open MemoryFile holds another, so a count of 1 means that only the node
 * holds the data. The recursive m_Lock guards the map and nodes; byte transfers on an open entry
 * go straight to its MemoryFile.
 */
#include "Runtime/files/vfs/MemoryFileSystem.h"

#include <cstring>

#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/files/vfs/MemoryFile.h"
#include "Runtime/files/vfs/MemoryFileData.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// An empty prefix matches nothing, so a file system without a prefix claims no path. The
// comparison is case-sensitive, unlike the lookup by node key.
bool StartsWith(const char* text, const core::string& prefix)
{
    return !prefix.empty() && std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

// A plain text match: "dir2" also starts with "dir", so callers check the character that follows.
// The size test keeps memcmp within the key.
bool KeyStartsWith(const core::string& key, const core::string& directory)
{
    return key.size() >= directory.size() && std::memcmp(key.c_str(), directory.c_str(), directory.size()) == 0;
}

// Whether key lies below the directory key (the empty key is the root).
bool LiesInside(const core::string& key, const core::string& directory)
{
    if (directory.empty())
        return !key.empty();
    if (!KeyStartsWith(key, directory) || key.size() == directory.size())
        return false;
    // With directory "dir", the key "dir/x" has "/" at index 3 and lies inside; "dir2/x" has "2"
    // there and does not.
    return key[directory.size()] == '/' || directory[directory.size() - 1] == '/';
}

// Expects a key that LiesInside has accepted, which keeps start within the text. For directory
// "a", the key "a/b" leaves "b" and is a direct child, while "a/b/c" leaves "b/c" and is not.
bool IsDirectChild(const core::string& key, const core::string& directory)
{
    size_t start = directory.size();
    if (!directory.empty() && directory[directory.size() - 1] != '/')
        ++start; // the separating "/"
    return std::strchr(key.c_str() + start, '/') == nullptr;
}

// The text after the prefix (when the path starts with it) and the "/"
// characters that follow, without one trailing "/".
core::string PathAfterPrefix(const char* path, const core::string& prefix)
{
    const char* rest = StartsWith(path, prefix) ? path + prefix.size() : path;
    while (*rest == '/')
        ++rest;
    core::string text(rest, kMemFile);
    ConvertBackslashesInPlace(text.MutableData());
    if (!text.empty() && text[text.size() - 1] == '/')
        text.Erase(text.size() - 1);
    return text;
}
} // namespace

MemoryFileSystem::MemoryFileSystem(const char* prefix)
    : m_Prefix(prefix, kMemFile)
{
    if (!m_Prefix.empty() && m_Prefix[m_Prefix.size() - 1] == '/')
        m_Prefix.Erase(m_Prefix.size() - 1);
    // The root must exist as a node, since EnumerateLocked starts its walk of the whole tree from
    // the first map entry and steps past it.
    CreateNode("", true);
}

MemoryFileSystem::~MemoryFileSystem()
{
    RecursiveLockScope lock(m_Lock);
    for (auto& item : m_Nodes)
    {
        if (item.second->m_Data != nullptr)
            item.second->m_Data->Release();
        VELTO_DELETE(item.second, kMemFile);
    }
    m_Nodes.clear();
}

core::string MemoryFileSystem::MakeKey(const char* path) const
{
    return ToLowerCopy(PathAfterPrefix(path, m_Prefix));
}

// Null when no node has the key. The result is a bare pointer to a node owned by the map, so a
// caller that uses it must already hold m_Lock; the lock is recursive and can be taken again here.
MemoryFileNode* MemoryFileSystem::FindNode(const char* path)
{
    RecursiveLockScope lock(m_Lock);
    NodeMap::iterator it = m_Nodes.find(MakeKey(path));
    return it != m_Nodes.end() ? it->second : nullptr;
}

// Returns the existing node when the key is taken, even if its kind differs from the one asked
// for, so callers must check m_Data themselves. Parent directories are neither created nor
// required.
MemoryFileNode* MemoryFileSystem::CreateNode(const char* path, bool directory)
{
    RecursiveLockScope lock(m_Lock);
    const core::string display = PathAfterPrefix(path, m_Prefix);
    core::string key = ToLowerCopy(display);
    NodeMap::iterator it = m_Nodes.find(key);
    if (it != m_Nodes.end())
        return it->second;
    MemoryFileNode* node = VELTO_NEW(MemoryFileNode, kMemFile);
    if (node == nullptr)
        return nullptr;
    if (!directory)
        node->m_Data =
            VELTO_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, MultiBlocksMemoryFileData::kDefaultBlockSize);
    // The spelling is stored only when it differs from the key; readers fall back to the key when
    // m_DisplayPath is empty. The comparison must come before the key is moved into the map.
    if (!(display == key))
        node->m_DisplayPath = display;
    m_Nodes.emplace(std::move(key), node);
    return node;
}

// Drops the node's reference and erases the entry. A MemoryFile still open on the data keeps it
// alive through its own reference. The iterator is invalid afterwards.
void MemoryFileSystem::DestroyNode(NodeMap::iterator it)
{
    if (it->second->m_Data != nullptr)
        it->second->m_Data->Release();
    VELTO_DELETE(it->second, kMemFile);
    m_Nodes.erase(it);
}

// Works in two stages: under the lock the node is found or created, marked and given a MemoryFile,
// then the file is stored in the entry. Read mode needs an existing node; the other modes create a
// missing one. A node open for writing refuses a further open in any mode.
bool MemoryFileSystem::Open(FileEntry& entry, int32_t mode, uint32_t)
{
    if (mode < kFileModeRead || mode > kFileModeAppend)
        return false;
    if (mode != kFileModeRead && RefuseTruncatedPath(entry, "open for writing"))
        return false;

    MemoryFile* file = nullptr;
    {
        RecursiveLockScope lock(m_Lock);
        if (mode == kFileModeRead)
        {
            MemoryFileNode* node = FindNode(entry.m_Path);
            if (node == nullptr || node->m_OpenState == MemoryFileNode::kOpenForWriting)
                return false;
            node->m_OpenState = MemoryFileNode::kOpenForReading;
            file = VELTO_NEW(MemoryFile, kMemFile, kMemFile, node->m_Data, kFileModeRead);
        }
        else
        {
            MemoryFileNode* node = CreateNode(entry.m_Path, false);
            if (node == nullptr || node->m_Data == nullptr || node->m_OpenState == MemoryFileNode::kOpenForWriting)
                return false;
            // Copy leaves its target sharing bytes with the source. The first open for writing
            // gives such a node a private clone, so that the writes do not reach the source. The
            // clone is made before the old reference is dropped, so a failure leaves the node
            // unchanged.
            if (node->m_SharesData != 0)
            {
                MemoryFileData* copy = node->m_Data->Clone();
                if (copy == nullptr)
                    return false;
                node->m_Data->Release();
                node->m_Data = copy;
                node->m_SharesData = 0;
            }
            node->m_OpenState = MemoryFileNode::kOpenForWriting;
            file = VELTO_NEW(MemoryFile, kMemFile, kMemFile, node->m_Data, mode);
            if (file != nullptr)
            {
                // Write mode empties the file, append starts at the end, and read-write keeps the
                // bytes and starts at 0.
                bool ok = true;
                if (mode == kFileModeWrite)
                    ok = file->SetLength(0);
                else if (mode == kFileModeAppend)
                    ok = file->Seek(0, kSeekFromEnd);
                if (!ok)
                    file->Close();
            }
        }
    }
    if (file == nullptr)
        return false;
    if (file->IsOpen())
    {
        entry.m_Handler = this;
        entry.m_Accessor = this;
        entry.m_File = file;
        return true;
    }
    VELTO_DELETE(file, kMemFile);
    entry.m_Error = kFileErrorOther;
    // The node was marked as open for this file; nothing holds it open now.
    RecursiveLockScope lock(m_Lock);
    if (MemoryFileNode* node = FindNode(entry.m_Path))
    {
        if (node->m_Data == nullptr || node->m_Data->GetRefCount() == 1)
            node->m_OpenState = MemoryFileNode::kNotOpen;
    }
    return false;
}

// Declares file from the entry and returns failure when the entry has none open. The cast relies
// on m_File having been set by Open of this class. m_Lock is not taken, as the data behind the
// file has its own lock.
#define VELTO_MEMORY_FILE_OR(failure)                                                                                  \
    MemoryFile* file = static_cast<MemoryFile*>(entry.m_File);                                                         \
    if (file == nullptr)                                                                                               \
    return failure

bool MemoryFileSystem::ReadAt(FileEntry& entry, uint64_t offset, uint64_t length, void* buffer, uint64_t* read)
{
    VELTO_MEMORY_FILE_OR(false);
    return file->ReadAt(offset, length, buffer, read);
}

bool MemoryFileSystem::Read(FileEntry& entry, uint64_t length, void* buffer, uint64_t* read)
{
    VELTO_MEMORY_FILE_OR(false);
    return file->Read(length, buffer, read);
}

bool MemoryFileSystem::WriteAt(FileEntry& entry, uint64_t offset, uint64_t length, const void* data, uint64_t* written)
{
    VELTO_MEMORY_FILE_OR(false);
    return file->WriteAt(offset, length, data, written);
}

bool MemoryFileSystem::Write(FileEntry& entry, uint64_t length, const void* data, uint64_t* written)
{
    VELTO_MEMORY_FILE_OR(false);
    return file->Write(length, data, written);
}

bool MemoryFileSystem::Seek(FileEntry& entry, int64_t offset, int32_t origin)
{
    VELTO_MEMORY_FILE_OR(false);
    return file->Seek(offset, origin);
}

uint64_t MemoryFileSystem::Position(FileEntry& entry)
{
    VELTO_MEMORY_FILE_OR(0);
    return file->Position();
}

bool MemoryFileSystem::SetLength(FileEntry& entry, uint64_t length)
{
    VELTO_MEMORY_FILE_OR(false);
    return file->SetLength(length);
}

#undef VELTO_MEMORY_FILE_OR

bool MemoryFileSystem::Close(FileEntry& entry)
{
    // The file goes first, because its destructor drops the reference that the count below would
    // otherwise include. The node leaves its open state only when nothing else holds the data.
    if (MemoryFile* file = static_cast<MemoryFile*>(entry.m_File))
    {
        VELTO_DELETE(file, kMemFile);
        entry.m_Error = kFileErrorNone;
        entry.m_File = nullptr;
    }
    RecursiveLockScope lock(m_Lock);
    if (MemoryFileNode* node = FindNode(entry.m_Path))
    {
        if (node->m_Data == nullptr || node->m_Data->GetRefCount() == 1)
            node->m_OpenState = MemoryFileNode::kNotOpen;
    }
    return true;
}

uint64_t MemoryFileSystem::Size(FileEntry& entry)
{
    // An open entry answers from its own file, which works even after the node has been moved or
    // deleted. Otherwise the node is looked up, and a directory or missing path gives 0.
    if (MemoryFile* file = static_cast<MemoryFile*>(entry.m_File))
        return file->Size();
    RecursiveLockScope lock(m_Lock);
    MemoryFileNode* node = FindNode(entry.m_Path);
    return node != nullptr && node->m_Data != nullptr ? node->m_Data->Size() : 0;
}

bool MemoryFileSystem::HandlesPath(const char* path)
{
    // Claimed by a prefix at the start only: a path that merely contains
    // "mem:" somewhere belongs to whoever serves its start.
    return path != nullptr && StartsWith(path, m_Prefix);
}

core::string MemoryFileSystem::ToAbsolutePath(const char* path)
{
    return AppendPathComponent(m_Prefix, core::string(path));
}

bool MemoryFileSystem::IsAbsolutePath(const char* path)
{
    return path != nullptr && StartsWith(path, m_Prefix);
}

void MemoryFileSystem::Attach(FileEntry& entry)
{
    entry.m_Handler = this;
    entry.m_Accessor = this;
}

void MemoryFileSystem::Detach(FileEntry&) {}

const char* MemoryFileSystem::GetName()
{
    return "Memory";
}

bool MemoryFileSystem::GetParentDirectory(const char* path, core::string& parent)
{
    parent = DeleteLastPathComponent(core::string(path));
    return FindNode(parent.c_str()) != nullptr;
}

const char* MemoryFileSystem::GetFileName(const char* path)
{
    return GetFileNameOfText(path);
}

bool MemoryFileSystem::IsDirectory(FileEntry& entry)
{
    RecursiveLockScope lock(m_Lock);
    MemoryFileNode* node = FindNode(entry.m_Path);
    return node != nullptr && node->m_Data == nullptr;
}

bool MemoryFileSystem::IsFlag4Set(FileEntry& entry)
{
    RecursiveLockScope lock(m_Lock);
    MemoryFileNode* node = FindNode(entry.m_Path);
    return node != nullptr && (node->m_Flags & kFileFlag4) != 0;
}

bool MemoryFileSystem::IsSymbolicLink(FileEntry&)
{
    return false;
}

FileTime MemoryFileSystem::GetLastModified(FileEntry& entry)
{
    RecursiveLockScope lock(m_Lock);
    MemoryFileNode* node = FindNode(entry.m_Path);
    return node != nullptr ? node->m_ModificationTime : FileTime();
}

bool MemoryFileSystem::IsLocked(FileEntry& entry)
{
    RecursiveLockScope lock(m_Lock);
    MemoryFileNode* node = FindNode(entry.m_Path);
    return node != nullptr && node->m_Data != nullptr && node->m_OpenState == MemoryFileNode::kOpenForWriting;
}

bool MemoryFileSystem::ReservedEntryQuery(FileEntry&, uint64_t)
{
    return false;
}

bool MemoryFileSystem::SetFileFlags(FileEntry& entry, uint32_t mask, uint32_t values)
{
    RecursiveLockScope lock(m_Lock);
    MemoryFileNode* node = FindNode(entry.m_Path);
    if (node == nullptr)
        return false;
    // Clears the masked bits, then sets values: flags 6 with mask 4 and values 0 become 2.
    node->m_Flags = (node->m_Flags & ~mask) | values;
    return true;
}

bool MemoryFileSystem::CreateFile(FileEntry& entry)
{
    if (RefuseTruncatedPath(entry, "create the file"))
        return false;
    RecursiveLockScope lock(m_Lock);
    // CreateNode would hand back an existing node as success, so a duplicate is refused here,
    // under the same lock.
    if (FindNode(entry.m_Path) != nullptr)
        return false;
    return CreateNode(entry.m_Path, false) != nullptr;
}

bool MemoryFileSystem::CreateDirectory(FileEntry& entry)
{
    if (RefuseTruncatedPath(entry, "create the directory"))
        return false;
    RecursiveLockScope lock(m_Lock);
    if (FindNode(entry.m_Path) != nullptr)
        return false;
    return CreateNode(entry.m_Path, true) != nullptr;
}

bool MemoryFileSystem::Delete(FileEntry& entry, bool recursive)
{
    if (RefuseTruncatedPath(entry, "delete"))
        return false;
    RecursiveLockScope lock(m_Lock);
    const core::string key = MakeKey(entry.m_Path);
    if (key.empty())
        return false;
    NodeMap::iterator it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    if (it->second->m_Data == nullptr)
    {
        // Children directly follow the directory's key in byte order, mixed with
        // siblings that share its beginning ("dir.x" sorts before "dir/x").
        NodeMap::iterator next = std::next(it);
        while (next != m_Nodes.end() && KeyStartsWith(next->first, key))
        {
            if (next->first.size() > key.size() && next->first[key.size()] == '/')
            {
                // A non-recursive delete stops at the first child, before anything has been
                // destroyed.
                if (!recursive)
                    return false;
                DestroyNode(next++);
            }
            else
            {
                ++next;
            }
        }
    }
    DestroyNode(it);
    return true;
}

bool MemoryFileSystem::DeleteRecursive(FileEntry&)
{
    return false;
}

bool MemoryFileSystem::GetRealPath(FileEntry&, FileEntry&)
{
    return false;
}

bool MemoryFileSystem::Lock(FileEntry&, int32_t)
{
    RecursiveLockScope lock(m_Lock);
    return false;
}

// Copies no bytes: the target takes a reference on the source's data and is marked as sharing, and
// Open clones the data before the target is written. Directories and files open for writing are
// refused as sources.
bool MemoryFileSystem::Copy(FileEntry& source, FileEntry& target)
{
    if (RefuseTruncatedPath(target, "copy onto"))
        return false;
    RecursiveLockScope lock(m_Lock);
    MemoryFileNode* from = FindNode(source.m_Path);
    if (from == nullptr || from->m_Data == nullptr || from->m_OpenState == MemoryFileNode::kOpenForWriting)
        return false;
    // Asked for as a directory so that no block data is allocated only to be replaced below.
    MemoryFileNode* to = CreateNode(target.m_Path, true);
    if (to == nullptr)
        return false;
    if (to == from)
        return true;
    // Take the new reference before dropping the old one: they may be the same
    // data already.
    from->m_Data->AddRef();
    if (to->m_Data != nullptr)
        to->m_Data->Release();
    to->m_Data = from->m_Data;
    to->m_SharesData = 1;
    return true;
}

// Moves a file, or a directory with everything below it, by handing each node's data to a node at
// the new path. The nodes are listed before the first change, because the moves add and erase
// entries in the map that the listing walks. A file being written inside a moved directory, or as
// the target, refuses the move before anything changes.
bool MemoryFileSystem::Move(FileEntry& source, FileEntry& target)
{
    if (RefuseTruncatedPath(source, "move") || RefuseTruncatedPath(target, "move onto"))
        return false;
    const core::string sourceKey = MakeKey(source.m_Path);
    if (sourceKey.empty())
        return false;
    RecursiveLockScope lock(m_Lock);
    // The target may be an existing file, which gets replaced, but not an existing directory.
    if (IsDirectory(target))
        return false;
    NodeMap::iterator sourceIt = m_Nodes.find(sourceKey);
    if (sourceIt == m_Nodes.end())
        return false;
    MemoryFileNode* sourceNode = sourceIt->second;
    MemoryFileNode* existingTarget = FindNode(target.m_Path);
    if (existingTarget != nullptr &&
        (existingTarget == sourceNode || existingTarget->m_OpenState == MemoryFileNode::kOpenForWriting))
        return false;

    const core::string& sourceName = sourceNode->m_DisplayPath.empty() ? sourceIt->first : sourceNode->m_DisplayPath;
    dynamic_array<FileEntryInfo> listed(kMemDynamicArray);
    listed.Resize(1);
    listed[0] = FileEntryInfo();
    listed[0].SetPath(sourceName.c_str());
    if (sourceNode->m_Data == nullptr)
    {
        EnumerateLocked(sourceName.c_str(), listed, true, 0);
        for (const FileEntryInfo& info : listed)
        {
            MemoryFileNode* node = FindNode(info.m_Path);
            if (node != nullptr && node->m_Data != nullptr && node->m_OpenState == MemoryFileNode::kOpenForWriting)
                return false;
        }
    }

    // sourceName refers to text inside the source node or its key, which the loop destroys, so its
    // length is taken beforehand.
    const size_t prefixLength = sourceName.size();
    const core::string targetPath(target.m_Path);
    for (const FileEntryInfo& info : listed)
    {
        NodeMap::iterator movedIt = m_Nodes.find(MakeKey(info.m_Path));
        if (movedIt == m_Nodes.end())
            continue;
        MemoryFileNode* moved = movedIt->second;
        const size_t length = std::strlen(info.m_Path);
        // Moving "a" to "b" leaves an empty rest for "a" itself and "/x" for "a/x". The length
        // test keeps the pointer within the listed path.
        const core::string rest(info.m_Path + (prefixLength < length ? prefixLength : length));
        const core::string newPath = AppendPathComponent(targetPath, rest);
        MemoryFileNode* destination = FindNode(newPath.c_str());
        if (destination == moved)
            continue;
        if (destination != nullptr)
        {
            if (destination->m_Data != nullptr)
                destination->m_Data->Release();
            destination->m_Data = nullptr;
            destination->m_SharesData = 0;
        }
        else
        {
            destination = CreateNode(newPath.c_str(), true);
            if (destination == nullptr)
                return false;
        }
        destination->m_Data = moved->m_Data;
        destination->m_ModificationTime = moved->m_ModificationTime;
        destination->m_Flags = moved->m_Flags;
        destination->m_SharesData = moved->m_SharesData;
        moved->m_Data = nullptr; // the reference went to the destination
        // m_Data has to be null by now, or DestroyNode would release the reference that the
        // destination holds.
        DestroyNode(movedIt);
    }
    return true;
}

FileEntryReservedInfo MemoryFileSystem::ReservedEntryInfo(FileEntry&)
{
    return FileEntryReservedInfo();
}

bool MemoryFileSystem::ExistsForRead(FileEntry&, bool)
{
    return false;
}

bool MemoryFileSystem::Enumerate(FileEntry& directory, dynamic_array<FileEntryInfo>& out, bool recursive, void*,
                                 uint32_t filter)
{
    RecursiveLockScope lock(m_Lock);
    return EnumerateLocked(directory.m_Path, out, recursive, filter);
}

// Appends the entries inside path to out in key order and keeps what out already holds, which Move
// relies on for its first element. The caller holds m_Lock. A path without a node gives false; an
// empty directory gives true and adds nothing.
bool MemoryFileSystem::EnumerateLocked(const char* path, dynamic_array<FileEntryInfo>& out, bool recursive,
                                       uint32_t filter)
{
    const bool absolute = IsAbsolutePath(path);
    const core::string key = MakeKey(path);
    // The root's empty key sorts before the others, so begin() is the root node and the loop's
    // first step passes over it.
    NodeMap::iterator it = key.empty() ? m_Nodes.begin() : m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    bool entered = false;
    for (++it; it != m_Nodes.end(); ++it)
    {
        // Keys sort by bytes, so "dir.x" comes between "dir" and "dir/a". Such siblings are
        // skipped until the first key inside is met; after that, the first key outside ends the
        // run.
        if (!LiesInside(it->first, key))
        {
            if (entered)
                break;
            continue;
        }
        entered = true;
        if (!recursive && !IsDirectChild(it->first, key))
            continue;
        const MemoryFileNode* node = it->second;
        core::string listedPath(kMemFile);
        if (absolute)
        {
            listedPath = m_Prefix;
            listedPath += "/";
        }
        listedPath += node->m_DisplayPath.empty() ? it->first : node->m_DisplayPath;
        out.Resize(out.size() + 1);
        FileEntryInfo& info = out[out.size() - 1];
        info = FileEntryInfo();
        info.SetPath(listedPath.c_str());
        info.m_IsDirectory = node->m_Data == nullptr;
        info.m_ModificationTime = node->m_ModificationTime;
        // The filter looks at a filled-in info, so the entry is appended first and taken off again
        // when the filter rejects it.
        if (FileEnumerationFilterRemoves(info, filter))
            out.PopBack();
    }
    return true;
}

bool MemoryFileSystem::Touch(FileEntry&)
{
    RecursiveLockScope lock(m_Lock);
    return false;
}

bool MemoryFileSystem::Exists(FileEntry& entry)
{
    return FindNode(entry.m_Path) != nullptr;
}

bool MemoryFileSystem::ReservedEntryCheck(FileEntry& entry)
{
    return NotSupported(entry);
}
