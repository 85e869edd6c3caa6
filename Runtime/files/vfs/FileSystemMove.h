#pragma once
// Copying and moving files and directory trees between any two entries, on one
// handler or across handlers.
//
// SafeMove renames within one handler when it can and otherwise copies, then
// deletes the source; it tries to leave either the old or the new state behind
// when something fails, and logs where the data is when it cannot. The reason
// for a failure is left in the from entry's FileError (10 when the handlers
// differ and the copy failed as well). Nothing here takes a lock: concurrent
// changes to the same paths are not guarded.
#include <cstdint>

#include "Runtime/files/vfs/FileEntry.h"

enum FileCopyFlags : uint32_t
{
    kCopyDeleteTargetFirst = 1, // delete the target tree before copying
};

enum FileMoveFlags : uint32_t
{
    kMoveDeleteTargetFirst = 1, // passed on to the copy
    kMoveBackupTarget = 2,      // (without bit 1) back up an existing target as "<to>.bak"
};

// Copies a file, or a directory with everything below it, through the handlers'
// own Copy when both entries share one handler and through a block copy
// otherwise. Directories reached again through a symbolic link are created but
// not entered.
bool CopyRecursive(FileEntry& source, FileEntry& target, uint32_t flags);
bool SafeMove(FileEntry& from, FileEntry& to, uint32_t flags);
// The copy-and-delete step of SafeMove: a directory source is renamed aside as
// "<from>.tmp" before it is deleted, and copied back when it cannot be.
bool CopyThenDelete(FileEntry& from, FileEntry& to, uint32_t flags);
