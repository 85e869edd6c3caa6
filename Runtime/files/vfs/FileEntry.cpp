/*
 * Ties a path text to the handler that serves it and passes file operations on to that handler.
 * SetPath drops the old binding, stores the converted text and asks the file system root for a
 * handler, whose Attach then fills in the entry. Copying takes over the handler and accessor but
 * never the open file, and it retains the accessor that ReleaseBinding later releases. Without a
 * handler the forwarders answer false, which is also the state of an entry made over an IFile;
 * that one works through its accessor alone.
 */
#include "Runtime/files/vfs/FileEntry.h"

#include <cstring>

#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileSystemHandler.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/IFile.h"

namespace
{
// Copies at most kMaxFilePathLength characters and turns backslashes into "/".
// Answers whether the text was longer than that.
bool CopyPathText(char* destination, const char* text)
{
    if (text == nullptr)
    {
        destination[0] = '\0';
        return false;
    }
    // The destination must hold kMaxFilePathLength + 1 bytes, that is 1040. A text of 1039
    // characters is kept whole and answers false; one of 1040 keeps its first 1039 and answers
    // true, because text[1039] is not the terminator.
    size_t length = 0;
    while (length < kMaxFilePathLength && text[length] != '\0')
    {
        destination[length] = text[length] == '\\' ? '/' : text[length];
        ++length;
    }
    destination[length] = '\0';
    return text[length] != '\0';
}

bool EndsWithIgnoreCase(const char* text, size_t length, const char* suffix)
{
    const size_t suffixLength = std::strlen(suffix);
    // The length test comes first so that the pointer never lands before the text. For "a.tmp" and
    // ".tmp" the comparison starts at 5 - 4 = 1.
    return length >= suffixLength && CompareIgnoreCaseN(text + length - suffixLength, suffix, suffixLength) == 0;
}
} // namespace

void FileEntryInfo::SetPath(const char* path)
{
    // Backslashes become "/" here, which FileEnumerationFilterRemoves relies on when it looks for
    // the last component.
    CopyPathText(m_Path, path);
}

bool FileEnumerationFilterRemoves(const FileEntryInfo& info, uint32_t filter)
{
    if (filter == 0)
        return false;
    const bool directory = info.m_IsDirectory;
    const bool hidden = info.m_IsHidden;
    // The next four tests split elements by hidden and directory, so an element can match just one
    // of them. Filter 8 alone keeps hidden files; removing every file takes 2 | 8 = 10.
    if ((filter & kEnumerateRemoveHiddenFiles) && hidden && !directory)
        return true;
    if ((filter & kEnumerateRemoveHiddenDirectories) && hidden && directory)
        return true;
    if ((filter & kEnumerateRemoveFiles) && !hidden && !directory)
        return true;
    if ((filter & kEnumerateRemoveDirectories) && !hidden && directory)
        return true;

    const char* slash = std::strrchr(info.m_Path, '/');
    const char* name = slash != nullptr ? slash + 1 : info.m_Path;
    const size_t length = std::strlen(name);
    if (filter & kEnumerateRemoveSystemNames)
    {
        // A path ending in "/" gives an empty name, so the length is checked before the last
        // character is read.
        if (name[0] == '.' || CompareStringsIgnoreCase(name, "cvs") == 0 || (length > 0 && name[length - 1] == '~'))
            return true;
    }
    if ((filter & kEnumerateRemoveTemporaryFiles) && !directory && EndsWithIgnoreCase(name, length, ".tmp"))
        return true;
    return false;
}

FileEntry::FileEntry()
    : m_Handler(nullptr)
    , m_Accessor(nullptr)
    , m_Reserved(0)
    , m_File(nullptr)
    , m_Error(kFileErrorNone)
    , m_PathTruncated(false)
{
    m_Path[0] = '\0';
}

FileEntry::FileEntry(const char* path)
    : FileEntry()
{
    SetPath(path);
}

FileEntry::FileEntry(const FileEntry& other)
    : FileEntry()
{
    // The delegated constructor has already emptied the entry, so there is no earlier binding to
    // release.
    CopyBindingFrom(other);
}

FileEntry& FileEntry::operator=(const FileEntry& other)
{
    // Without this return, self-assignment would clear the handler and accessor and then copy the
    // nulls back.
    if (this == &other)
        return *this;
    // Take the new accessor's reference before letting go of the old one: both
    // may be the same adapter.
    FileAccessorHandler* previousAccessor = m_Accessor;
    // Detach runs while the entry still holds its old path, accessor and file.
    if (m_Handler != nullptr)
        m_Handler->Detach(*this);
    m_Handler = nullptr;
    m_Accessor = nullptr;
    CopyBindingFrom(other);
    if (previousAccessor != nullptr)
        previousAccessor->ReleaseEntryReference();
    return *this;
}

FileEntry::~FileEntry()
{
    ReleaseBinding();
}

void FileEntry::CopyBindingFrom(const FileEntry& other)
{
    std::memcpy(m_Path, other.m_Path, kFilePathCapacity);
    m_Path[kMaxFilePathLength] = '\0';
    m_PathTruncated = other.m_PathTruncated;
    m_Handler = other.m_Handler;
    m_Accessor = other.m_Accessor;
    m_Reserved = 0;
    m_File = nullptr;
    m_Error = kFileErrorNone;
    // The reference is taken before Attach, which comes last because it may read the copied path
    // and accessor, or rebind the entry.
    if (m_Accessor != nullptr)
        m_Accessor->RetainEntryReference();
    if (m_Handler != nullptr)
        m_Handler->Attach(*this);
}

void FileEntry::ReleaseBinding()
{
    if (m_Handler != nullptr)
        m_Handler->Detach(*this);
    // Releasing the last reference may end an adapter's life, so the entry's pointer is cleared
    // first and the release is the final step.
    FileAccessorHandler* accessor = m_Accessor;
    m_Handler = nullptr;
    m_Accessor = nullptr;
    m_Reserved = 0;
    m_File = nullptr;
    m_Error = kFileErrorNone;
    if (accessor != nullptr)
        accessor->ReleaseEntryReference();
}

void FileEntry::SetPathText(const char* path)
{
    m_PathTruncated = CopyPathText(m_Path, path);
}

void FileEntry::SetPath(const char* path)
{
    ReleaseBinding();
    SetPathText(path);
    FileSystemRoot* root = FileSystemInstance();
    // Without a root the entry keeps its path but has no handler, so Exists, Delete and the other
    // forwarders answer false.
    if (root == nullptr)
        return;
    // The root sees the text as given (before the backslash conversion).
    FileSystemHandler* handler = root->FindHandler(path != nullptr ? path : "");
    // Attach is what sets m_Handler; a redirecting handler may bind the entry to another one than
    // was found here.
    if (handler != nullptr)
        handler->Attach(*this);
}

bool FileEntry::Exists()
{
    return m_Handler != nullptr && m_Handler->Exists(*this);
}

bool FileEntry::IsDirectory()
{
    return m_Handler != nullptr && m_Handler->IsDirectory(*this);
}

bool FileEntry::DirectoryExists()
{
    return m_Handler != nullptr && m_Handler->IsDirectory(*this) && m_Handler->Exists(*this);
}

bool FileEntry::CreateFile()
{
    return m_Handler != nullptr && m_Handler->CreateFile(*this);
}

bool FileEntry::CreateDirectory()
{
    return m_Handler != nullptr && m_Handler->CreateDirectory(*this);
}

bool FileEntry::Delete(bool recursive)
{
    return m_Handler != nullptr && m_Handler->Delete(*this, recursive);
}

bool FileEntry::SetFileFlags(uint32_t mask, uint32_t values)
{
    return m_Handler != nullptr && m_Handler->SetFileFlags(*this, mask, values);
}

bool FileEntry::IsLocked()
{
    return m_Handler != nullptr && m_Handler->IsLocked(*this);
}

uint64_t FileEntry::Size()
{
    // Asks the accessor rather than the handler, so entries from MakeFileEntryForFile, which have
    // no handler, report a size too.
    return m_Accessor != nullptr ? m_Accessor->Size(*this) : 0;
}

bool FileEntry::LockInto(int32_t lockType, FileAccessor* accessor)
{
    if (m_Handler == nullptr || !m_Handler->Lock(*this, lockType))
        return false;
    if (accessor != nullptr)
    {
        // Assignment leaves the copy with a null file, so the handle has to be set after it. Both
        // entries then refer to the same open file.
        accessor->m_Entry = *this;
        accessor->m_Entry.m_File = m_File;
    }
    return true;
}

const char* GetFileNameOfText(const char* text)
{
    const char* slash = std::strrchr(text, '/');
    if (slash != nullptr)
        return slash + 1;
    // A backslash counts only when there is no "/" at all: "a\b" gives "b", but "a/b\c" gives
    // "b\c".
    const char* backslash = std::strrchr(text, '\\');
    if (backslash != nullptr)
        return backslash + 1;
    return text;
}

FileEntry MakeFileEntryForFile(MemoryLabel label, IFile* file, bool ownsFile)
{
    FileEntry entry;
    IFileAdapter* adapter = VELTO_NEW(IFileAdapter, label, file, label, ownsFile);
    if (adapter == nullptr)
        return entry;
    entry.m_Accessor = adapter;
    // The accessor was assigned directly, so its reference is taken by hand; ReleaseBinding gives
    // it back when the entry is destroyed or rebound.
    adapter->RetainEntryReference();
    return entry;
}
