#include "Tools/fuzz/FuzzSupport.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/MessageRegistry.h"

namespace
{
// Damaged input is expected to be logged; printing every message would slow
// the run down and bury the sanitizer's report. VELTO_FUZZ_LOG=1 shows them.
bool SwallowConsole(int, const char*, va_list)
{
    return false;
}
} // namespace

void FuzzInitializeEngine()
{
    static bool s_Initialized = false;
    if (s_Initialized)
        return;
    s_Initialized = true;
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    CreateFileSystemRoot();
    // As at start-up: the common-name index and the other runtime tables.
    RunRuntimeInitCallbacks();
    const char* showLog = std::getenv("VELTO_FUZZ_LOG");
    if (showLog == nullptr || showLog[0] != '1')
        SetConsolePrintCallback(&SwallowConsole);
}

namespace
{
constexpr const char kProcessFolderPrefix[] = "velto-fuzz-";

std::string& ProcessFolders()
{
    static std::string* s_Folders = new std::string(); // one path a line, read at exit
    return *s_Folders;
}

void RemoveProcessFolders()
{
    const std::string& folders = ProcessFolders();
    size_t start = 0;
    while (start < folders.size())
    {
        const size_t end = folders.find('\n', start);
        std::error_code ignored;
        std::filesystem::remove_all(folders.substr(start, end - start), ignored);
        start = end + 1;
    }
}

// The process id a folder's name ends in, when it is one of ours; 0 otherwise.
pid_t FolderProcess(const std::string& name)
{
    if (name.compare(0, sizeof(kProcessFolderPrefix) - 1, kProcessFolderPrefix) != 0)
        return 0;
    const size_t dash = name.rfind('-');
    if (dash == std::string::npos || dash + 1 >= name.size() || name.size() - dash - 1 > 9)
        return 0;
    pid_t id = 0;
    for (size_t i = dash + 1; i < name.size(); ++i)
    {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        id = id * 10 + (name[i] - '0');
    }
    return id;
}

void RemoveDeadProcessFolders(const std::filesystem::path& parent)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error))
    {
        const pid_t id = FolderProcess(it->path().filename().string());
        // Another user's live process answers EPERM: only ESRCH means gone.
        if (id <= 0 || id == ::getpid() || ::kill(id, 0) == 0 || errno != ESRCH)
            continue;
        std::error_code ignored;
        if (it->is_directory(ignored))
            std::filesystem::remove_all(it->path(), ignored);
    }
}
} // namespace

std::string FuzzMakeProcessFolder(const char* tag)
{
    const char* temporary = std::getenv("TMPDIR");
    const std::filesystem::path parent = temporary != nullptr && temporary[0] != '\0' ? temporary : "/tmp";
    RemoveDeadProcessFolders(parent);
    const std::string path =
        (parent / (std::string(kProcessFolderPrefix) + tag + "-" + std::to_string(::getpid()))).string();
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored); // a reused id's leftovers
    if (!std::filesystem::create_directories(path, ignored))
        return std::string();
    std::string& folders = ProcessFolders();
    if (folders.empty())
        std::atexit(&RemoveProcessFolders);
    folders += path;
    folders += '\n';
    return path;
}

void FillFuzzRecord(FuzzRecord& record, int variant)
{
    record.name = variant == 0 ? "tower" : "a longer name with spaces and \xc3\xa9";
    record.level = 3 + variant;
    record.enabled = variant % 2 == 0;
    record.position = Vector3f(1.5f, -2.0f, 0.25f * static_cast<float>(variant));
    for (int i = 0; i < 3 + variant; ++i)
        record.values.PushBack(i * 17 - variant);
    record.tags.PushBack(core::string("first"));
    if (variant > 0)
        record.tags.PushBack(core::string(""));
    record.tags.PushBack(core::string("third tag"));
    for (int i = 0; i < 2 + variant; ++i)
        record.points.PushBack(Vector3f(static_cast<float>(i), 0.5f, -static_cast<float>(i)));
    for (int i = 0; i < 2 + variant; ++i)
        record.curve.InsertKey(Keyframe(static_cast<float>(i), static_cast<float>(i * i)));
    GradientColorKey colors[3] = {{ColorRGBAf(1.0f, 0.0f, 0.0f), 0.0f},
                                  {ColorRGBAf(0.0f, 1.0f, 0.0f), 0.5f},
                                  {ColorRGBAf(0.0f, 0.0f, 1.0f), 1.0f}};
    GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.25f, 1.0f}};
    record.colors.SetColorKeys(colors, variant == 0 ? 2 : 3);
    record.colors.SetAlphaKeys(alphas, 2);
    record.flags = static_cast<uint16_t>(0x1234 + variant);
    record.weight = 0.125 * variant;
}

bool FuzzAsset::s_LegacyLayout = false;

template <typename TransferFunction>
void FuzzAsset::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    if (s_LegacyLayout)
    {
        TransferField(transfer, "m_Level", m_Record.level);
        return;
    }
    TransferField(transfer, "m_Record", m_Record);
    TransferField(transfer, "m_Link", m_Link);
}

VELTO_IMPLEMENT_TRANSFERS(FuzzAsset)
VELTO_IMPLEMENT_OBJECT_CLASS(FuzzAsset, "FuzzAsset", "", 9501, kClassFlagsNone)

void FuzzRegisterObjectClasses(void (*extraClasses)())
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    InitializeObjectModel(nullptr);
    EditorExtension::RegisterClass();
    NamedObject::RegisterClass();
    RegisterGameObjectClasses();
    FuzzAsset::RegisterClass();
    RegisterAudioClasses();
    RegisterMeshClasses();
    if (extraClasses != nullptr)
        extraClasses();
    RegisterMessageParameterTypes();
    ClassRegistry& registry = *GetClassRegistry();
    registry.InitializeTypeIndices();
    GetMessageRegistry().Initialize(&registry, Object::GetClassInfoStatic());
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    GetMessageRegistry().BuildBitTable();
}
