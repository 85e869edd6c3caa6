#pragma once
// BuiltinResourceTable: the catalogue of the built-in resource file the player
// ships ("Data/velto default resources", known to the persistent manager as
// "Library/velto default resources"): the error and clear shaders, the
// default font with its material and texture, the primitive meshes, the GUI
// skin and its textures, the splash images. Every resource has a name, an
// engine class and a local identifier inside the file; the table hands the
// objects out by (class, name), loading each on its first request.
//
// Lifetime: the runtime start-up creates the empty table, graphics start-up
// fills it, graphics shutdown destroys the objects and empties it, runtime
// shutdown frees it. Main thread; object loading takes the persistent
// manager's own locks.
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/BaseObject.h"

struct RuntimeClassInfo;

class BuiltinResourceTable
{
public:
    static constexpr const char* kResourceFilePath = "Library/velto default resources";
    static constexpr size_t kCatalogueSize = 56;

    struct Row
    {
        const char* name; // a literal of the catalogue, never freed
        int32_t classID;  // persistent class ID of the engine class
        int64_t localIdentifier;
        InstanceID instanceID;
    };

    BuiltinResourceTable();

    // Sets the path and the ready flag, appends the catalogue and asks the
    // persistent manager for each row's instance ID (recording the mapping
    // only), then sorts the rows by name (byte-wise) and class ID.
    void Initialize();
    // The object of exactly that class ID and name (case-sensitive). Before
    // the table is filled only "Soft.psd" is served and anything else answers
    // null silently; otherwise no row, no object or an object of another
    // class logs "The resource <name> could not be loaded from the resource
    // file!" and answers null.
    Object* GetResource(const RuntimeClassInfo* classInfo, const char* name);
    template <typename T>
    T* GetResource(const char* name)
    {
        return static_cast<T*>(GetResource(T::GetClassInfoStatic(), name));
    }
    // The row's instance ID, or 0; neither loads nor consults the ready flag.
    InstanceID GetResourceInstanceID(const RuntimeClassInfo* classInfo, const char* name) const;
    // Destroys every live object of the rows (loading none) and removes the
    // rows. The path and the ready flag stay, so later requests log.
    void DestroyAllResources();

    bool IsReady() const { return m_Ready; }
    const core::string& GetResourceFilePath() const { return m_ResourceFilePath; }
    const std::vector<Row>& GetRows() const { return m_Rows; }

private:
    const Row* FindRow(int32_t classID, const char* name) const;

    std::vector<Row> m_Rows;
    core::string m_ResourceFilePath;
    bool m_Ready = false;
};

// The process-wide table; null outside the runtime's lifetime.
BuiltinResourceTable* BuiltinResourceTableInstance();
// The built-in resource a script asks for by engine class name and resource
// name; null without the table or a matching row.
Object* BuiltinResourceForScripts(const char* className, const core::string& name);
// The runtime start-up's and shutdown's steps (tests call them directly).
void CreateBuiltinResourceTable();
void DestroyBuiltinResourceTable();
// Graphics start-up: fills the table. Graphics shutdown: destroys the objects
// and empties it. Both do nothing without a table. Creating the table also
// points the script natives' built-in query ("VeltoEngine.Resources::
// GetBuiltinResource", which resolves the script type and checks the wrapper's
// class) at it, by engine class name.
void InitializeBuiltinResources();
void DestroyAllResources();
// After the table is filled: the render loops' built-in meshes ("Cube.fbx",
// "icosahedron.fbx", "icosphere.fbx", "pyramid.fbx", the volumes of lights
// and reflection probes) are served by name from the table, loading on
// first use. Freeing the table withdraws the service.
void InitializeBuiltinMeshes();
