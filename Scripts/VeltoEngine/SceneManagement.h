#pragma once
// VeltoEngine.SceneManagement: the scene record (a handle; 0 is no scene), the
// scene manager's load calls and the three callbacks the engine calls by name
// when a scene was loaded or unloaded or the active scene changed. The load
// calls choose the arguments of the one load native; a refused load was
// logged by the engine and gives null.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Events.h"

namespace VeltoEngine::SceneManagement
{
enum class LoadSceneMode : int32_t
{
    Single = 0,
    Additive = 1,
};

struct Scene
{
    int32_t m_SceneHandle = 0;

    int32_t get_handle() const { return m_SceneHandle; }
    // Null when no scene has the handle.
    Ref<System::String> Name() const;
    bool IsLoaded() const;
    int32_t GetHashCode() const { return m_SceneHandle; }
    // Only a boxed scene record with the same handle is equal.
    bool Equals(Ref<System::Object> other) const;
    bool operator==(const Scene& other) const { return m_SceneHandle == other.m_SceneHandle; }

    static Ref<System::String> GetNameInternal(int32_t handle);
    static bool GetIsLoadedInternal(int32_t handle);
};

class SceneManager : public System::Object
{
public:
    using SceneLoadedAction = Events::ListenerAction<Scene, LoadSceneMode>;
    using SceneUnloadedAction = Events::ListenerAction<Scene>;
    using ActiveSceneChangedAction = Events::ListenerAction<Scene, Scene>;

    struct StaticFields
    {
        Ref<SceneLoadedAction> sceneLoaded;
        Ref<SceneUnloadedAction> s_SceneUnloaded;
        Ref<ActiveSceneChangedAction> s_ActiveSceneChanged;
    };
    static inline StaticFields s_Statics;

    static Scene ActiveScene();
    static void LoadSceneByName(Ref<System::String> name);
    static void LoadSceneByNameWithMode(Ref<System::String> name, LoadSceneMode mode);
    static Ref<AsyncOperation> LoadSceneAsyncByName(Ref<System::String> name);
    static Ref<AsyncOperation> LoadSceneAsyncWithMode(Ref<System::String> name, LoadSceneMode mode);
    static Ref<AsyncOperation> LoadSceneAsyncNameIndexInternal(Ref<System::String> name, int32_t buildIndex,
                                                               bool additive, bool mustCompleteNextFrame);
    // Whether the build settings list a scene of that name or path: a load
    // of any other scene is refused by the engine.
    static bool IsSceneInBuild(Ref<System::String> name);

    static void add_sceneLoaded(Ref<SceneLoadedAction> handler);
    static void remove_sceneLoaded(Ref<SceneLoadedAction> handler);
    static void add_sceneUnloaded(Ref<SceneUnloadedAction> handler);
    static void remove_sceneUnloaded(Ref<SceneUnloadedAction> handler);
    static void add_activeSceneChanged(Ref<ActiveSceneChangedAction> handler);
    static void remove_activeSceneChanged(Ref<ActiveSceneChangedAction> handler);

    // Called by the engine.
    static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode);
    static void Internal_SceneUnloaded(Scene scene);
    static void Internal_ActiveSceneChanged(Scene previous, Scene next);

    static void DescribeClass(ambrel::ClassBuilder<SceneManager>& c);
};

void DescribeSceneClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::SceneManagement
