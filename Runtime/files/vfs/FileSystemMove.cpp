/*
 * Moves files and trees by renaming where one handler serves both ends, and by copying and
 * deleting otherwise. SafeMove tries the rename, optionally sets an existing target aside, and
 * hands over to CopyThenDelete, which copies with CopyRecursive and then removes the source. The
 * error in the from entry steers this: 10 and 15 mean that renaming is not available and lead to
 * the copy, while other errors end the move. Each later step has its own way back, so the order of
 * steps decides which data still exists after a failure.
 */
#include "Runtime/files/vfs/FileSystemMove.h"

#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileSystemHandler.h"

namespace
{

// The accessor is compared as well, since a handler may bind an entry to a different one. A true
// answer also guarantees a non-null handler, which callers rely on when they use it unchecked.
bool SameServer(const FileEntry& a, const FileEntry& b)
{
    return a.m_Handler != nullptr && a.m_Handler == b.m_Handler && a.m_Accessor == b.m_Accessor;
}

// An entry for text + suffix, bound by the file system root.
FileEntry EntryWithSuffix(const FileEntry& entry, const char* suffix)
{
    core::string path(entry.m_Path);
    path += suffix;
    // The root is asked again for the longer path, so the new entry may land on another handler;
    // callers check this with SameServer.
    return FileEntry(path.c_str());
}

// Deletes a tree and answers whether it is gone (a target that never came to
// exist counts as cleaned up).
bool DeleteTree(FileEntry& entry)
{
    if (entry.m_Handler == nullptr)
        return false;
    if (!entry.m_Handler->Exists(entry))
        return true;
    return entry.m_Handler->Delete(entry, true);
}

bool BlockCopy(const FileEntry& source, const FileEntry& target)
{
    FileAccessor reader;
    FileAccessor writer;
    // The writer truncates its target on opening, so it is opened only after the reader has
    // succeeded.
    if (!reader.Open(source, kFileModeRead, 0) || !writer.Open(target, kFileModeWrite, 0))
        return false;
    return CopyFileContents(reader, writer);
}

// Identities of the source directories being copied, outermost first: the real
// path where the handler knows one, else the path.
struct CopyPath
{
    dynamic_array<core::string> directories{kMemDynamicArray};
};

core::string IdentityOf(FileEntry& entry)
{
    FileEntry real;
    if (entry.m_Handler->GetRealPath(entry, real))
        return core::string(real.m_Path);
    return core::string(entry.m_Path);
}

// path holds the directories on the way down to source and nothing else. A directory is pushed
// before its children are visited and popped afterwards, also when a child fails.
bool CopyRecursiveWalk(FileEntry& source, FileEntry& target, uint32_t flags, CopyPath& path)
{
    if (source.m_Handler == nullptr || target.m_Handler == nullptr)
        return false;
    // SafeMove's flags arrive here unchanged. Bit 1 means the same in both enums, and bit 2 has no
    // effect on the copy.
    if (flags & kCopyDeleteTargetFirst)
        target.m_Handler->Delete(target, true);

    if (!source.m_Handler->IsDirectory(source))
    {
        if (SameServer(source, target))
            return source.m_Handler->Copy(source, target);
        return BlockCopy(source, target);
    }

    dynamic_array<FileEntryInfo> children(kMemDynamicArray);
    // The children are listed before the target is created, so a new target directly inside the
    // source does not appear in the list.
    source.m_Handler->Enumerate(source, children, false, nullptr, 0);
    target.m_Handler->CreateDirectory(target);

    // A link back to a directory being copied would make the copy endless.
    const core::string identity = IdentityOf(source);
    // Only enclosing directories are compared, so two links side by side to one directory are both
    // copied. If "a/link" has the real path of "a", the walk finds "a" in the list and leaves an
    // empty directory for the link.
    for (const core::string& outer : path.directories)
    {
        if (outer == identity)
            return true;
    }
    path.directories.PushBack(identity);
    bool ok = true;
    for (const FileEntryInfo& child : children)
    {
        FileEntry childSource(child.m_Path);
        core::string childTargetPath(target.m_Path);
        childTargetPath += "/";
        // The child keeps its last component: "src/a.txt" copied into "dst" becomes "dst/a.txt".
        childTargetPath += GetFileNameOfText(child.m_Path);
        FileEntry childTarget(childTargetPath.c_str());
        // Children are replaced whatever flags the caller gave. With flags 0, a "dst/old" that the
        // source lacks survives, but an existing "dst/sub" that the source also has is deleted
        // before it is copied.
        if (!CopyRecursiveWalk(childSource, childTarget, kCopyDeleteTargetFirst, path))
        {
            ok = false;
            break;
        }
    }
    path.directories.PopBack();
    return ok;
}

void CleanUpCopy(FileEntry& from, FileEntry& to)
{
    if (!DeleteTree(to))
    {
        VELTO_LOG_ERROR("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.",
                        from.m_Path, to.m_Path);
    }
}
} // namespace

bool CopyRecursive(FileEntry& source, FileEntry& target, uint32_t flags)
{
    CopyPath path;
    return CopyRecursiveWalk(source, target, flags, path);
}

bool CopyThenDelete(FileEntry& from, FileEntry& to, uint32_t flags)
{
    if (!CopyRecursive(from, to, flags))
    {
        CleanUpCopy(from, to);
        return false;
    }

    if (from.m_Handler != nullptr)
    {
        if (!from.m_Handler->IsDirectory(from))
        {
            if (from.m_Handler->Delete(from, false))
                return true;
        }
        else
        {
            // Renaming first takes the whole tree away from its old name in one step, so a
            // deletion that stops halfway leaves its remains under "<from>.tmp".
            FileEntry aside = EntryWithSuffix(from, ".tmp");
            if (SameServer(aside, from))
            {
                if (!from.m_Handler->Move(from, aside))
                {
                    // After any other error the source is still in place, so the copy is removed
                    // and the move fails. Errors 10 and 15 only rule out the rename, and the
                    // source is then deleted under its own name.
                    if (from.m_Error != kFileErrorDifferentHandler && from.m_Error != kFileErrorNotSupported)
                    {
                        CleanUpCopy(from, to);
                        return false;
                    }
                    aside = from;
                }
            }
            else
            {
                from.m_Error = kFileErrorDifferentHandler;
                aside = from;
            }
            // Delete(recursive) rather than DeleteRecursive: only the first
            // reports whether the tree is really gone.
            if (aside.m_Handler != nullptr && aside.m_Handler->Delete(aside, true))
                return true;

            // Callers read the reason from the from entry, so the error of the deletion is carried
            // over before the rollback starts.
            from.m_Error = aside.m_Error;
            // Flags 0 keep the walk from first deleting what is left of the source directory.
            if (!CopyRecursive(to, from, 0))
            {
                VELTO_LOG_ERROR("Error while rolling data back after failed file move operation from '%s' to '%s'. "
                                "Backup is located at '%s'",
                                from.m_Path, to.m_Path, to.m_Path);
            }
            return false;
        }
    }

    // The source could not be removed: take the copy away again.
    if (to.m_Handler == nullptr || !to.m_Handler->Delete(to, false))
    {
        VELTO_LOG_ERROR("Unable to cleanup copied data after failed file move operation from '%s' to '%s'.",
                        from.m_Path, to.m_Path);
    }
    return false;
}

bool SafeMove(FileEntry& from, FileEntry& to, uint32_t flags)
{
    if (SameServer(from, to))
    {
        if (from.m_Handler->Move(from, to))
            return true;
        if (from.m_Error != kFileErrorNotSupported && from.m_Error != kFileErrorDifferentHandler)
            return false;
    }
    else
    {
        from.m_Error = kFileErrorDifferentHandler;
    }

    // Only flags 2 ask for a backup. With 3 the target is to be deleted instead, and with 0
    // neither happens up front.
    const bool backup = (flags & 3) == kMoveBackupTarget && to.m_Handler != nullptr && to.m_Handler->Exists(to);
    FileEntry backupEntry;
    if (backup)
    {
        backupEntry = EntryWithSuffix(to, ".bak");
        // The backup is made and restored by renaming, so it must share the target's handler. At
        // this point nothing has been changed yet, and giving up leaves both sides as they were.
        if (!SameServer(backupEntry, to))
        {
            to.m_Error = kFileErrorDifferentHandler;
            return false;
        }
        if (!to.m_Handler->Move(to, backupEntry))
            return false;
        // Mask 11 covers flags 1, 2 and 8, and the values 3 set 1 and 2 and clear 8; flag 4 stays
        // as it is. The move goes on even if the handler does not support this.
        backupEntry.m_Handler->SetFileFlags(backupEntry, 11, 3);
    }

    if (CopyThenDelete(from, to, flags))
    {
        // A backup that cannot be deleted is only logged, since the data has already arrived at
        // the target.
        if (backup && (backupEntry.m_Handler == nullptr || !backupEntry.m_Handler->Delete(backupEntry, true)))
        {
            VELTO_LOG_ERROR("Unable to delete backup after file move operation from '%s' to '%s'.", from.m_Path,
                            to.m_Path);
        }
        return true;
    }

    if (backup)
    {
        if (!SameServer(backupEntry, to))
            backupEntry.m_Error = kFileErrorDifferentHandler;
        else if (backupEntry.m_Handler->Move(backupEntry, to))
            return false;
        VELTO_LOG_ERROR("Error while rolling data back after failed file move operation from '%s' to '%s'. "
                        "Backup is located at '%s'",
                        from.m_Path, to.m_Path, backupEntry.m_Path);
    }
    return false;
}
