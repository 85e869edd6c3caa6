#pragma once
// tovanix.SingletonBehaviour<T>: the base of managers that live once per
// class. A manager X derives from SingletonBehaviour<X>, so every manager has
// its own slot. `Instance` creates the manager on demand (a new game object
// named after X carrying one X); a duplicate that wakes up later destroys its
// whole game object and the first one stays.
//
// Contract for derived classes (Instance depends on it):
// - an Awake override calls SingletonBehaviour<X>::Awake first and does its
//   own set-up only when Instance is this object;
// - an OnDestroy override does its clean-up only when Instance is this object
//   and calls SingletonBehaviour<X>::OnDestroy last;
// - a StartHook override calls the base StartHook first.
//
// The slot is compared by reference only: the engine's null rule (a dead
// wrapper equals null) is not used, and only Awake and OnDestroy write it.
// Main thread only.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/Game/Flow/GameBehaviour.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace tovanix
{
template <typename T>
class SingletonBehaviour : public GameBehaviour
{
public:
    using GenericArguments = ambrel::TypeList<T>;
    static constexpr const char* kGenericImage = kGameImageName;
    static constexpr const char* kGenericNamespace = "tovanix";
    static constexpr const char* kGenericName = "SingletonBehaviour`1";

    struct StaticFields
    {
        Ref<T> m_Instance;
    };
    static inline StaticFields s_Statics;

    // The stored manager, created first when the slot is empty; null only when
    // creation did not reach this base's Awake.
    static Ref<T> get_Instance()
    {
        StaticFields& statics = Statics<SingletonBehaviour>();
        if (statics.m_Instance.GetObject() == nullptr) [[unlikely]]
            CreateInstance(TypeOf<T>());
        return statics.m_Instance;
    }

    // Whether the slot holds a manager; never creates one.
    static bool HasInstance() { return Statics<SingletonBehaviour>().m_Instance.GetObject() != nullptr; }

    // The type argument is ignored: the component made is always a T. Its
    // Awake runs inside the addition, so the slot is filled on return.
    static void CreateInstance(Ref<System::Type> type)
    {
        (void)type;
        Ref<VeltoEngine::GameObject> gameObject = New<VeltoEngine::GameObject>();
        gameObject->AddComponentOfType(TypeOf<T>());
        gameObject->set_name(Ref<System::String>(System::String::New(ambrel::ClassOf<T>()->m_Name.c_str())));
    }

    void Awake()
    {
        StaticFields& statics = Statics<SingletonBehaviour>();
        System::Object* stored = statics.m_Instance.GetObject();
        if (stored == nullptr)
            statics.m_Instance = Ref<T>(static_cast<T*>(this));
        else if (stored != static_cast<System::Object*>(this))
            VeltoEngine::Object::Destroy(get_gameObject(), 0.0f);
    }

    void Start() { StartHook(); }

    virtual void StartHook() {}

    void OnDestroy()
    {
        StaticFields& statics = Statics<SingletonBehaviour>();
        if (statics.m_Instance.GetObject() == static_cast<System::Object*>(this))
            statics.m_Instance = nullptr;
    }

    static void Log(Ref<System::Object> message) { VeltoEngine::Debug::LogAsMessage(message); }

    static void DescribeClass(ambrel::ClassBuilder<SingletonBehaviour>& c)
    {
        c.template Parent<GameBehaviour>()
            .template Method<&SingletonBehaviour::get_Instance>("get_Instance")
            .template Method<&SingletonBehaviour::HasInstance>("HasInstance")
            .template Method<&SingletonBehaviour::CreateInstance>("CreateInstance")
            .template Method<&SingletonBehaviour::StartHook>("StartHook",
                                                             ambrel::kMethodFamily | ambrel::kMethodVirtual)
            .template Method<&SingletonBehaviour::Log>("Log")
            .StaticField("instance", &s_Statics.m_Instance, ambrel::kFieldPrivate);
    }
};
} // namespace tovanix
