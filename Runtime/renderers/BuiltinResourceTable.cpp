/*
 * Maps pairs of resource name and engine class to objects of the built-in resource file. A fixed
 * catalogue is copied into rows that also hold the instance ID obtained from the persistent
 * manager, and the rows are sorted so that lookups can use a binary search. GetResource goes from
 * row to instance ID to live object and loads the object when it is not in memory yet. One
 * process-wide table, created and freed by the registered runtime callbacks, serves scripts and
 * the render loops' mesh service; it has to be created before it can be filled, and filled before
 * requests can succeed.
 */
#include "Runtime/renderers/BuiltinResourceTable.h"

#include <algorithm>
#include <cstring>

#include "Runtime/camera/DeferredLights.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/ClassRegistry.h"

namespace
{
// Persistent class IDs of the catalogue's classes. The table keys on IDs, so
// it works whether or not a class is registered in this build.
constexpr int32_t kBuiltinMaterial = 21;
constexpr int32_t kBuiltinTexture2D = 28;
constexpr int32_t kBuiltinMesh = 43;
constexpr int32_t kBuiltinShader = 48;
constexpr int32_t kBuiltinMonoBehaviour = 114;
constexpr int32_t kBuiltinMonoScript = 115;
constexpr int32_t kBuiltinFont = 128;
constexpr int32_t kBuiltinSprite = 213;

struct BuiltinCatalogueEntry
{
    int64_t localIdentifier;
    const char* name;
    int32_t classID;
};

// A name alone is not unique: "Arial.ttf" stands for a material, a font and a texture, and
// "VeltoSplash-cube.png" for a texture and a sprite. The pair of name and class ID must stay
// unique, because a lookup answers one row. The order here is free, since Initialize sorts its
// copy.
const BuiltinCatalogueEntry kBuiltinCatalogue[] = {
    {17, "Internal-ErrorShader.shader", kBuiltinShader},
    {68, "Internal-Clear.shader", kBuiltinShader},
    {69, "Internal-Colored.shader", kBuiltinShader},
    {10001, "Soft.psd", kBuiltinTexture2D},
    {10100, "Arial.ttf", kBuiltinMaterial},
    {10101, "Font.shader", kBuiltinShader},
    {10102, "Arial.ttf", kBuiltinFont},
    {10103, "Arial.ttf", kBuiltinTexture2D},
    {10200, "Sphere.fbx", kBuiltinMesh},
    {10202, "Cube.fbx", kBuiltinMesh},
    {10203, "Cylinder.fbx", kBuiltinMesh},
    {10204, "Plane.fbx", kBuiltinMesh},
    {10205, "Capsule.fbx", kBuiltinMesh},
    {10206, "New-Cylinder.fbx", kBuiltinMesh},
    {10207, "New-Sphere.fbx", kBuiltinMesh},
    {10208, "New-Capsule.fbx", kBuiltinMesh},
    {10209, "New-Plane.fbx", kBuiltinMesh},
    {10210, "Quad.fbx", kBuiltinMesh},
    {10211, "icosphere.fbx", kBuiltinMesh},
    {10212, "icosahedron.fbx", kBuiltinMesh},
    {10213, "pyramid.fbx", kBuiltinMesh},
    {10401, "EscToExit_back.png", kBuiltinTexture2D},
    {10402, "EscToExit_text.png", kBuiltinTexture2D},
    {10403, "VeltoSplash-cube.png", kBuiltinTexture2D},
    {10404, "VeltoSplash-cube.png", kBuiltinSprite},
    {10411, "WarningSign.psd", kBuiltinTexture2D},
    {11000, "GameSkin/GameSkin.guiskin", kBuiltinMonoBehaviour},
    {11001, "GameSkin/box.png", kBuiltinTexture2D},
    {11002, "GameSkin/button active.png", kBuiltinTexture2D},
    {11003, "GameSkin/button hover.png", kBuiltinTexture2D},
    {11004, "GameSkin/button on hover.png", kBuiltinTexture2D},
    {11005, "GameSkin/button on.png", kBuiltinTexture2D},
    {11006, "GameSkin/button.png", kBuiltinTexture2D},
    {11007, "GameSkin/horizontal scrollbar thumb.png", kBuiltinTexture2D},
    {11008, "GameSkin/horizontal scrollbar.png", kBuiltinTexture2D},
    {11009, "GameSkin/horizontalslider.png", kBuiltinTexture2D},
    {11010, "GameSkin/slider thumb active.png", kBuiltinTexture2D},
    {11011, "GameSkin/slider thumb.png", kBuiltinTexture2D},
    {11012, "GameSkin/slidert humb hover.png", kBuiltinTexture2D},
    {11013, "GameSkin/toggle active.png", kBuiltinTexture2D},
    {11014, "GameSkin/toggle hover.png", kBuiltinTexture2D},
    {11015, "GameSkin/toggle on hover.png", kBuiltinTexture2D},
    {11016, "GameSkin/toggle on.png", kBuiltinTexture2D},
    {11017, "GameSkin/toggle on active.png", kBuiltinTexture2D},
    {11018, "GameSkin/toggle.png", kBuiltinTexture2D},
    {11019, "GameSkin/vertical scrollbar thumb.png", kBuiltinTexture2D},
    {11020, "GameSkin/vertical scrollbar.png", kBuiltinTexture2D},
    {11021, "GameSkin/verticalslider.png", kBuiltinTexture2D},
    {11022, "GameSkin/window on.png", kBuiltinTexture2D},
    {11023, "GameSkin/window.png", kBuiltinTexture2D},
    {11024, "GameSkin/textfield.png", kBuiltinTexture2D},
    {11025, "GameSkin/textfield on.png", kBuiltinTexture2D},
    {11026, "GameSkin/textfield hover.png", kBuiltinTexture2D},
    {11998, "DeveloperConsole", kBuiltinMonoScript},
    {12001, "GUISkin", kBuiltinMonoScript},
    {15000, "VR/VeltoSplash-HolographicTrackingLoss.png", kBuiltinTexture2D},
};
// Adding or removing an entry fails to compile until kCatalogueSize in the header is changed too.
static_assert(sizeof(kBuiltinCatalogue) / sizeof(kBuiltinCatalogue[0]) == BuiltinResourceTable::kCatalogueSize);

// Names compare byte-wise as unsigned characters, then class IDs ascend.
int BuiltinCompareNames(const char* a, const char* b)
{
    return std::strcmp(a, b); // strcmp compares as unsigned char
}

// Strict ordering shared by the sort and the binary search; changing it for one of them alone
// breaks lookups. The three "Arial.ttf" rows end up as 21, 28, 128. Upper-case names come before
// lower-case ones, so "Sphere.fbx" precedes "icosphere.fbx".
bool BuiltinRowLess(const BuiltinResourceTable::Row& a, const BuiltinResourceTable::Row& b)
{
    const int order = BuiltinCompareNames(a.name, b.name);
    return order != 0 ? order < 0 : a.classID < b.classID;
}

BuiltinResourceTable* s_BuiltinResourceTable = nullptr;

void BuiltinResourceTableRuntimeInit(void*)
{
    CreateBuiltinResourceTable();
}
void BuiltinResourceTableRuntimeCleanup(void*)
{
    DestroyBuiltinResourceTable();
}

// The initialiser of this constant runs during static initialisation and hands both callbacks to
// the runtime, which is how the table comes to exist without an explicit call in this code.
const int s_BuiltinResourceTableRegistration =
    RuntimeInitRegistration(0, &BuiltinResourceTableRuntimeInit, &BuiltinResourceTableRuntimeCleanup, 0, nullptr);
} // namespace

Object* BuiltinResourceForScripts(const char* className, const core::string& name)
{
    BuiltinResourceTable* table = BuiltinResourceTableInstance();
    if (table == nullptr)
        return nullptr;
    // The script class's engine counterpart carries the same name; a script
    // type with no engine class finds no row and logs like any other miss.
    const RuntimeClassInfo* classInfo = className != nullptr ? FindClassByName(className, 0) : nullptr;
    // A null classInfo is passed on deliberately: GetResource then finds no row and takes its
    // usual failure path instead of needing a second one here.
    return table->GetResource(classInfo, name.c_str());
}

BuiltinResourceTable::BuiltinResourceTable()
    : m_ResourceFilePath(kMemResource)
{
}

// Needs the persistent manager to exist already. Without it each row gets instance ID 0, which
// GetResource treats like a missing resource until the table is filled again.
void BuiltinResourceTable::Initialize()
{
    // The path has to be set before the loop, which passes it to the persistent manager with each
    // local identifier.
    m_ResourceFilePath = kResourceFilePath;
    m_Ready = true;
    // A second fill replaces the catalogue rather than doubling it.
    m_Rows.clear();
    PersistentManager* persistent = PersistentManagerInstance();
    m_Rows.reserve(m_Rows.size() + kCatalogueSize);
    for (const BuiltinCatalogueEntry& entry : kBuiltinCatalogue)
    {
        // Records the mapping only: the objects load on their first request.
        const InstanceID instanceID =
            persistent != nullptr ? persistent->InstanceIDForPath(m_ResourceFilePath, entry.localIdentifier) : 0;
        m_Rows.push_back({entry.name, entry.classID, entry.localIdentifier, instanceID});
    }
    // FindRow's binary search is only valid on rows in this order, so nothing may be appended
    // after this step without sorting again.
    std::sort(m_Rows.begin(), m_Rows.end(), &BuiltinRowLess);
}

const BuiltinResourceTable::Row* BuiltinResourceTable::FindRow(int32_t classID, const char* name) const
{
    // Only name and class ID take part in the comparison; the two zeros merely fill the key.
    const Row key{name, classID, 0, 0};
    const auto found = std::lower_bound(m_Rows.begin(), m_Rows.end(), key, &BuiltinRowLess);
    // The search gives the first row that is not less than the key, which may be a different one.
    // Asking for a mesh (43) named "Arial.ttf" lands on the font row (128), so both parts are
    // compared again before the row is accepted.
    if (found == m_Rows.end() || found->classID != classID || BuiltinCompareNames(found->name, name) != 0)
        return nullptr;
    return &*found;
}

Object* BuiltinResourceTable::GetResource(const RuntimeClassInfo* classInfo, const char* name)
{
    if (name == nullptr)
        name = "";
    // The rows are empty until the first fill, so at that stage a request for this one name runs
    // on to the error message below, while other names end here without a message.
    if (!m_Ready && std::strcmp(name, "Soft.psd") != 0)
        return nullptr;
    const Row* row = classInfo != nullptr ? FindRow(classInfo->GetClassID(), name) : nullptr;
    Object* object = nullptr;
    if (row != nullptr && row->instanceID != 0)
    {
        // An object already in memory is reused; storage is read only when the instance ID has no
        // live object, so repeated requests do not load again.
        object = FindInstanceIDInMemory(row->instanceID);
        if (object == nullptr)
            object = LoadObjectFromPersistentStorage(row->instanceID);
    }
    // An object exists only if a row was found, and a row is looked up only with a class, so
    // classInfo is not null here. The check guards against a file whose object has another type
    // than the catalogue says.
    if (object != nullptr && IsDerivedFrom(object->GetTypeIndex(), classInfo))
        return object;
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "The resource %s could not be loaded from the resource file!",
                    name);
    return nullptr;
}

// Stays silent on a miss, unlike GetResource, so callers can probe for a name. 0 means no class,
// no name, no row or a row without an ID.
InstanceID BuiltinResourceTable::GetResourceInstanceID(const RuntimeClassInfo* classInfo, const char* name) const
{
    if (classInfo == nullptr || name == nullptr)
        return 0;
    const Row* row = FindRow(classInfo->GetClassID(), name);
    return row != nullptr ? row->instanceID : 0;
}

void BuiltinResourceTable::DestroyAllResources()
{
    // Destroying one object can run code that asks the table again: the rows
    // are taken out first, so such a request finds none and logs.
    std::vector<Row> rows;
    rows.swap(m_Rows);
    for (const Row& row : rows)
    {
        if (Object* object = FindInstanceIDInMemory(row.instanceID))
            DestroyObject(object);
    }
}

namespace
{
// The built-in meshes by name for the render loops: the table's row for a
// Mesh of that name, or 0.
class BuiltinTableMeshes final : public IBuiltinMeshService
{
public:
    // Answers the ID alone and does not load the mesh. The table is fetched anew on each call, so
    // once it is gone this gives 0 instead of using a stale pointer.
    InstanceID FindBuiltinMesh(const char* name) override
    {
        BuiltinResourceTable* table = BuiltinResourceTableInstance();
        const RuntimeClassInfo* mesh = FindClassByID(kBuiltinMesh);
        return table != nullptr && mesh != nullptr ? table->GetResourceInstanceID(mesh, name) : 0;
    }
};
BuiltinTableMeshes s_BuiltinTableMeshes;
} // namespace

BuiltinResourceTable* BuiltinResourceTableInstance()
{
    (void)s_BuiltinResourceTableRegistration;
    return s_BuiltinResourceTable;
}

void CreateBuiltinResourceTable()
{
    if (s_BuiltinResourceTable != nullptr)
        return;
    s_BuiltinResourceTable = VELTO_NEW(BuiltinResourceTable, kMemResource);
}

void DestroyBuiltinResourceTable()
{
    if (s_BuiltinResourceTable == nullptr)
        return;
    BuiltinResourceTable* table = s_BuiltinResourceTable;
    // The global is cleared before the rest of the teardown, so code that asks for the table
    // during these steps gets null and not an object about to be freed. The mesh service is
    // withdrawn before the memory goes.
    s_BuiltinResourceTable = nullptr;
    BuiltinMeshServiceSlot().Unregister(&s_BuiltinTableMeshes);
    ResetLightProxyMeshes();
    // This frees the rows only. The resource objects are destroyed by DestroyAllResources, which
    // needs the table and so has to run earlier.
    VELTO_DELETE(table, kMemResource);
}

// Belongs after InitializeBuiltinResources: registered earlier, the service would find no rows and
// answer 0 for each name.
void InitializeBuiltinMeshes()
{
    if (BuiltinResourceTableInstance() == nullptr)
        return;
    // IDs found before the table was (re)filled may belong to another file.
    ResetLightProxyMeshes();
    BuiltinMeshServiceSlot().Register(&s_BuiltinTableMeshes);
}

void InitializeBuiltinResources()
{
    if (BuiltinResourceTable* table = BuiltinResourceTableInstance())
        table->Initialize();
}

// The table itself survives this call without rows, and InitializeBuiltinResources can fill it
// again.
void DestroyAllResources()
{
    if (BuiltinResourceTable* table = BuiltinResourceTableInstance())
        table->DestroyAllResources();
}
