/*
 * Keeps one handler for "archive:/" paths and forwards file entries to an inner ArchiveFileSystem.
 * MountReader mounts the handler in the root, creates the inner file system on first need and adds
 * the reader to it; UnmountReader reverses the mount once no readers remain, but keeps the inner
 * object. Attach is where an entry changes hands, so the file operations here just refuse.
 * m_Registered records whether the root holds this handler and guards each mount and unmount.
 */
#include "Runtime/files/archive/AssetBundleFileSystem.h"

#include <cstring>

#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/archive/ArchiveFileSystem.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/LocalFileSystemHandler.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
const char kAssetBundleRoot[] = "archive:/";

AssetBundleFileSystem* s_Instance = nullptr;

void DestroyAssetBundleFileSystem(void*)
{
    AssetBundleFileSystem::DestroyInstance();
}

// The value itself is not read; initialising it is what registers the clean-up callback during
// static initialisation.
[[maybe_unused]] const int s_CleanupRegistered =
    RuntimeInitRegistration(0, nullptr, &DestroyAssetBundleFileSystem, 0, nullptr);

bool BeginsWithRoot(const char* path)
{
    // Subtracting 1 leaves out the terminating NUL, so 9 characters are compared: "archive:/a"
    // matches, "archive:" does not.
    return std::strncmp(path, kAssetBundleRoot, sizeof(kAssetBundleRoot) - 1) == 0;
}
} // namespace

AssetBundleFileSystem* AssetBundleFileSystem::Instance()
{
    if (s_Instance == nullptr)
        s_Instance = VELTO_NEW(AssetBundleFileSystem, kMemFile);
    return s_Instance;
}

void AssetBundleFileSystem::DestroyInstance()
{
    if (s_Instance == nullptr)
        return;
    // The root must let go of the handler before it is deleted, or it would keep a dangling
    // pointer. The root itself may already be gone.
    if (s_Instance->m_Registered && FileSystemInstance() != nullptr)
        FileSystemInstance()->Unmount(s_Instance);
    VELTO_DELETE(s_Instance, kMemFile);
    s_Instance = nullptr;
}

AssetBundleFileSystem::AssetBundleFileSystem()
    : m_Inner(nullptr)
    , m_Root(kAssetBundleRoot, kMemFile)
    , m_Registered(false)
{
}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    VELTO_DELETE(m_Inner, kMemFile);
}

bool AssetBundleFileSystem::MountReader(ArchiveStorageReader* reader)
{
    // Tried on every call, because m_Registered stays false while there is no root or Mount
    // refuses. The reader is added either way.
    Register();
    if (m_Inner == nullptr)
        m_Inner = VELTO_NEW(ArchiveFileSystem, kMemFile, m_Root.c_str());
    return m_Inner->AddReader(reader);
}

void AssetBundleFileSystem::UnmountReader(ArchiveStorageReader* reader)
{
    if (m_Inner == nullptr)
        return;
    // The reader has to leave first, since UnregisterIfEmpty asks the inner file system whether
    // any remain.
    m_Inner->RemoveReader(reader);
    UnregisterIfEmpty();
}

void AssetBundleFileSystem::Register()
{
    FileSystemRoot* root = FileSystemInstance();
    if (!m_Registered && root != nullptr)
        m_Registered = root->Mount(this);
}

void AssetBundleFileSystem::UnregisterIfEmpty()
{
    FileSystemRoot* root = FileSystemInstance();
    if (m_Registered && m_Inner != nullptr && !m_Inner->HasReaders() && root != nullptr)
    {
        root->Unmount(this);
        // Cleared so that the next MountReader mounts the handler again.
        m_Registered = false;
    }
}

bool AssetBundleFileSystem::Open(FileEntry&, int32_t, uint32_t)
{
    return false;
}

bool AssetBundleFileSystem::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t*)
{
    return false;
}

bool AssetBundleFileSystem::Read(FileEntry&, uint64_t, void*, uint64_t*)
{
    return false;
}

bool AssetBundleFileSystem::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*)
{
    return false;
}

bool AssetBundleFileSystem::Write(FileEntry&, uint64_t, const void*, uint64_t*)
{
    return false;
}

bool AssetBundleFileSystem::Close(FileEntry&)
{
    return false;
}

bool AssetBundleFileSystem::Seek(FileEntry&, int64_t, int32_t)
{
    return false;
}

uint64_t AssetBundleFileSystem::Position(FileEntry&)
{
    return 0;
}

bool AssetBundleFileSystem::SetLength(FileEntry&, uint64_t)
{
    return false;
}

uint64_t AssetBundleFileSystem::Size(FileEntry&)
{
    return 0;
}

bool AssetBundleFileSystem::HandlesPath(const char* path)
{
    return BeginsWithRoot(path);
}

core::string AssetBundleFileSystem::ToAbsolutePath(const char* path)
{
    // A path already under the root comes back unchanged, so converting twice gives the same
    // result.
    if (BeginsWithRoot(path))
        return core::string(path);
    return AppendPathComponent(m_Root, core::string(path));
}

bool AssetBundleFileSystem::IsAbsolutePath(const char* path)
{
    return BeginsWithRoot(path);
}

void AssetBundleFileSystem::Attach(FileEntry& entry)
{
    // Before the first MountReader there is no inner file system and the entry goes to the local
    // handler. Once created, the inner one takes every entry, even with no readers left. With
    // neither, the entry is left untouched.
    FileSystemHandler* target = m_Inner;
    if (target == nullptr && FileSystemInstance() != nullptr)
        target = FileSystemInstance()->GetLocalHandler();
    if (target != nullptr)
        target->Attach(entry);
}

void AssetBundleFileSystem::Detach(FileEntry&) {}

bool AssetBundleFileSystem::IsDirectory(FileEntry&)
{
    return false;
}

bool AssetBundleFileSystem::CreateDirectory(FileEntry&)
{
    return false;
}

bool AssetBundleFileSystem::Delete(FileEntry&, bool)
{
    return false;
}

bool AssetBundleFileSystem::ExistsForRead(FileEntry& entry, bool)
{
    return NotSupported(entry);
}

bool AssetBundleFileSystem::Enumerate(FileEntry&, dynamic_array<FileEntryInfo>&, bool, void*, uint32_t)
{
    return false;
}

bool AssetBundleFileSystem::Exists(FileEntry&)
{
    return false;
}
