/*
 * Checks finished content against rules that the field types alone can't express, such as a button
 * naming a scene that is not in the build list or a mesh index past its vertices. Both entry
 * points at the end wrap the made objects in a ContentView, which reads an object's stored bytes
 * back as JSON and follows references by file name and path ID. Each check walks the objects it
 * cares about and stops at the first problem, leaving a message in the shared error string. That
 * string is also the failure signal: helpers return null, zero or false for "nothing there" as
 * well as for "could not read", so callers test error after calling them. It must therefore be
 * empty when a check starts, which is why both entry points clear it first.
 */
#include "Tools/ContentBuilder/ContentChecks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "Platform/fmod/FMOD.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/PlayerSettings.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/textrendering/TextMesh.h"
#include "Runtime/transform/Transform.h"
#include "Tools/ContentBuilder/ContentGame.h"
#include "Tools/ContentBuilder/FieldData.h"

namespace
{
// These names are compared letter for letter with the full class name a MonoScript gives,
// namespace included. An object that matches none is simply skipped, so a script class renamed in
// the game without its name here drops out of its check without any message.
constexpr const char* kLevelScript = "tovanix.Level";
constexpr const char* kGuiCameraScript = "tovanix.GUICamera";
constexpr const char* kTowerButtonScript = "tovanix.GUITowerButton";
constexpr const char* kLocalizerScript = "tovanix.Localizer";
constexpr const char* kWaveScript = "tovanix.Wave";
constexpr const char* kSceneButtonScript = "tovanix.SceneButton";
constexpr const char* kStageMarkerScript = "tovanix.PlanetStageIcon";
// Scripts that build their game object's mesh themselves and hand it to the
// object's MeshFilter (which must exist; its mesh may be empty).
constexpr const char* kMeshBuildingScripts[] = {"tovanix.SpriteManager",     "tovanix.BulletsSpriteManager",
                                                "tovanix.FastGUITextureC",   "tovanix.GUIQuad",
                                                "tovanix.OrientedQuad",      "tovanix.GUICtrlProgressBar",
                                                "tovanix.ProgressBarScript", "tovanix.MyProgressBar",
                                                "tovanix.SplineStrip",       "tovanix.SplineTube",
                                                "tovanix.PlanetNebula",      "tovanix.SwayingStrip",
                                                "tovanix.GrowingTail",       "tovanix.PathStrip"};
// The view's width over its height when the content names no screen size.
constexpr float kDefaultViewAspect = 16.0f / 9.0f;
// The key, then the texts of languages 0 and 1.
constexpr rapidjson::SizeType kMinimumTextColumns = 3;

using MadeObject = ContentBuilder::MadeObject;
// An object of the content by file name and path ID.
using ObjectAddress = std::pair<std::string, int64_t>;

// The made objects with their stored fields read back as JSON, and their
// references followed across files.
class ContentView
{
public:
    // Keeps a reference to the objects and pointers into the external lists instead of copies, so
    // the arguments must outlive the view and must not be resized while it is in use. Both entry
    // points meet this by making the view a local of the call that received the lists.
    ContentView(const std::vector<std::unique_ptr<MadeObject>>& objects, const std::vector<std::string>& fileNames,
                const std::vector<std::vector<std::string>>& externals)
        : m_Objects(objects)
    {
        for (const auto& made : objects)
            m_ByAddress[{made->file, made->pathID}] = made.get();
        // The two lists run in parallel, and the shorter one ends the loop. A file left without an
        // external list can still resolve references within itself, while Target turns down its
        // references into other files.
        for (size_t i = 0; i < fileNames.size() && i < externals.size(); ++i)
            m_Externals[fileNames[i]] = &externals[i];
    }

    const std::vector<std::unique_ptr<MadeObject>>& Objects() const { return m_Objects; }

    // Null means that the address lies outside the content, as a built-in resource does. That is
    // no error in itself, and each check decides what it makes of it.
    const MadeObject* Find(const ObjectAddress& address) const
    {
        const auto found = m_ByAddress.find(address);
        return found == m_ByAddress.end() ? nullptr : found->second;
    }

    // The full script class of a script component, "" for any other object.
    std::string ScriptOf(const MadeObject& made) const
    {
        // File index 0 means that the MonoScript is in the component's own file, where the builder
        // puts the scripts a file uses. The default of -1 marks an object without a script, so
        // engine components and assets leave here with an empty name that matches none of the
        // script constants.
        if (made.script.m_FileIndex != 0)
            return std::string();
        const MadeObject* script = Find({made.file, made.script.m_PathID});
        const MonoScript* monoScript = script != nullptr ? ObjectCast<MonoScript>(script->object) : nullptr;
        return monoScript != nullptr ? std::string(monoScript->GetScriptFullClassName().c_str()) : std::string();
    }

    // The object's stored fields; null when its data does not read back
    // against its own layout (then error is set).
    const rapidjson::Value* Fields(const MadeObject& made, std::string& error)
    {
        // The slot is created on the first request and filled only after a good read, so a failed
        // object is read again, and fails again, at the next request. A good read does not touch
        // error: a message left by an earlier call is still there afterwards, and callers would
        // take it for a failure of this one.
        auto& cached = m_Fields[&made];
        if (cached == nullptr)
        {
            auto document = std::make_unique<rapidjson::Document>();
            if (!DumpFieldData(made.tree, made.data.data(), made.data.size(), *document) || !document->IsObject())
            {
                error = Name(made) + ": the stored fields do not read back";
                return nullptr;
            }
            cached = std::move(document);
        }
        return cached.get();
    }

    // The object a stored reference read in from's file names. False for an
    // empty reference, or a value that is no reference.
    bool Target(const MadeObject& from, const rapidjson::Value& reference, ObjectAddress& out) const
    {
        if (!reference.IsObject())
            return false;
        const auto fileID = reference.FindMember("m_FileID");
        const auto pathID = reference.FindMember("m_PathID");
        // Path ID 0 is how an empty reference is stored, so it ends here together with values of
        // another shape. Callers see both as "refers to nothing".
        if (fileID == reference.MemberEnd() || pathID == reference.MemberEnd() || !fileID->value.IsInt64() ||
            !pathID->value.IsInt64() || pathID->value.GetInt64() == 0)
            return false;
        const int64_t file = fileID->value.GetInt64();
        if (file == 0)
        {
            out = {from.file, pathID->value.GetInt64()};
            return true;
        }
        // File IDs above zero count the file's external list from one. With externals {"a", "b"},
        // file ID 1 is "a" and 2 is "b", while 3 is past the end and gives false. This is why the
        // upper bound admits the list's size itself and the lookup below subtracts one.
        const auto externals = m_Externals.find(from.file);
        if (file < 0 || externals == m_Externals.end() || static_cast<uint64_t>(file) > externals->second->size())
            return false;
        out = {(*externals->second)[static_cast<size_t>(file - 1)], pathID->value.GetInt64()};
        return true;
    }

    // The object the member of from's fields refers to, or null.
    const MadeObject* Follow(const MadeObject& from, const rapidjson::Value& reference) const
    {
        // Null covers an empty reference as well as one to an object outside the content. A check
        // that must tell the two apart, as MeshVertexCount does, calls Target and Find itself.
        ObjectAddress address;
        return Target(from, reference, address) ? Find(address) : nullptr;
    }

    // An object as a source reference names it: "<file>#<key>" (the path ID
    // for an object of no source, such as a built-in resource).
    std::string Reference(const ObjectAddress& address) const
    {
        const MadeObject* made = Find(address);
        return address.first + "#" + (made != nullptr ? made->key : std::to_string(address.second));
    }

    // The prefix of an error about the object: its file and key.
    static std::string Name(const MadeObject& made) { return made.file + ": \"" + made.key + "\""; }

private:
    const std::vector<std::unique_ptr<MadeObject>>& m_Objects;
    std::map<ObjectAddress, const MadeObject*> m_ByAddress;
    std::map<std::string, const std::vector<std::string>*> m_Externals;
    // Owns the parsed documents, keyed by the made object's address. Pointers handed out by Fields
    // and Member point into them and stay valid as long as the view does, however many other
    // objects are read in between.
    std::map<const MadeObject*, std::unique_ptr<rapidjson::Document>> m_Fields;
};

// Takes null and gives null, so lookups can be nested: Member(Member(fields, "m_VertexData"),
// "m_VertexCount") is null when either level is missing. It also passes on the null of a failed
// Fields call without a word, so the caller has to look at error before reading null as "no such
// member".
const rapidjson::Value* Member(const rapidjson::Value* fields, const char* name)
{
    if (fields == nullptr || !fields->IsObject())
        return nullptr;
    const auto member = fields->FindMember(name);
    return member == fields->MemberEnd() ? nullptr : &member->value;
}

// A game object's children, in child order: the game objects of its
// transform's child transforms.
bool ChildObjects(ContentView& view, const MadeObject& gameObject, std::vector<const MadeObject*>& out,
                  std::string& error)
{
    // The path runs from the game object's component list to its transform, from there to each
    // child transform, and back through the child's m_GameObject to the object itself. Results are
    // added to out, which is not cleared.
    const rapidjson::Value* components = Member(view.Fields(gameObject, error), "m_Component");
    if (!error.empty())
        return false;
    if (components == nullptr || !components->IsArray())
        return true;
    for (const rapidjson::Value& entry : components->GetArray())
    {
        const rapidjson::Value* reference = Member(&entry, "component");
        const MadeObject* transform = reference != nullptr ? view.Follow(gameObject, *reference) : nullptr;
        if (transform == nullptr || ObjectCast<Transform>(transform->object) == nullptr)
            continue;
        const rapidjson::Value* children = Member(view.Fields(*transform, error), "m_Children");
        if (!error.empty())
            return false;
        if (children == nullptr || !children->IsArray())
            return true;
        for (const rapidjson::Value& childReference : children->GetArray())
        {
            const MadeObject* child = view.Follow(*transform, childReference);
            // A child that does not resolve is left out without an error, so out can be shorter
            // than the stored child list and its positions need not match the stored child
            // indices.
            if (child == nullptr)
                continue;
            const rapidjson::Value* owner = Member(view.Fields(*child, error), "m_GameObject");
            if (!error.empty())
                return false;
            if (const MadeObject* childObject = owner != nullptr ? view.Follow(*child, *owner) : nullptr)
                out.push_back(childObject);
        }
        // The first transform found settles the answer, and the components after it are not looked
        // at.
        return true;
    }
    return true;
}

// The tower prefabs the GUI cameras register buttons for: the prefab of the
// first tower button on each direct child of their "towerButtonsRoot".
bool RegisteredTowerPrefabs(ContentView& view, std::set<ObjectAddress>& prefabs, bool& anyCamera, std::string& error)
{
    // The prefabs of all cameras in all files go into one set, so a level's prefab may be matched
    // by a button in another file. anyCamera is set even for a camera whose root is empty, as it
    // only chooses between the two explanations in CheckTowerButtons' message.
    for (const auto& camera : view.Objects())
    {
        if (view.ScriptOf(*camera) != kGuiCameraScript)
            continue;
        anyCamera = true;
        const rapidjson::Value* rootReference = Member(view.Fields(*camera, error), "towerButtonsRoot");
        if (!error.empty())
            return false;
        const MadeObject* root = rootReference != nullptr ? view.Follow(*camera, *rootReference) : nullptr;
        if (root == nullptr)
            continue;
        std::vector<const MadeObject*> children;
        if (!ChildObjects(view, *root, children, error))
            return false;
        for (const MadeObject* child : children)
        {
            const rapidjson::Value* components = Member(view.Fields(*child, error), "m_Component");
            if (!error.empty())
                return false;
            if (components == nullptr || !components->IsArray())
                continue;
            for (const rapidjson::Value& entry : components->GetArray())
            {
                const rapidjson::Value* reference = Member(&entry, "component");
                const MadeObject* component = reference != nullptr ? view.Follow(*child, *reference) : nullptr;
                if (component == nullptr || view.ScriptOf(*component) != kTowerButtonScript)
                    continue;
                const rapidjson::Value* prefab = Member(view.Fields(*component, error), "towerPrefab");
                if (!error.empty())
                    return false;
                ObjectAddress address;
                // An empty prefab reference adds nothing, yet the search of this child still ends
                // below. A second button on the same child therefore does not register its prefab
                // in place of the first.
                if (prefab != nullptr && view.Target(*component, *prefab, address))
                    prefabs.insert(address);
                // The level finds a child's first button only.
                break;
            }
        }
    }
    return true;
}

// Prefabs are compared as addresses, not as stored references. The same prefab can have file ID 1
// in one file and 3 in another, and only after Target has turned both into file name and path ID
// do they compare equal.
bool CheckTowerButtons(ContentView& view, std::string& error)
{
    std::set<ObjectAddress> registered;
    bool anyCamera = false;
    bool registeredRead = false;
    for (const auto& level : view.Objects())
    {
        if (view.ScriptOf(*level) != kLevelScript)
            continue;
        const rapidjson::Value* prefabs = Member(view.Fields(*level, error), "towerPrefabs");
        if (!error.empty())
            return false;
        if (prefabs == nullptr || !prefabs->IsArray() || prefabs->Empty())
            continue;
        // The cameras are read once, at the first level that lists prefabs, and the set then
        // serves every later level. Content without such a level does not read the buttons at all.
        if (!registeredRead)
        {
            if (!RegisteredTowerPrefabs(view, registered, anyCamera, error))
                return false;
            registeredRead = true;
        }
        for (rapidjson::SizeType i = 0; i < prefabs->Size(); ++i)
        {
            const std::string where = ContentView::Name(*level) + ": towerPrefabs[" + std::to_string(i) + "]: ";
            ObjectAddress prefab;
            // An empty entry is an error here, unlike an empty reference in most other checks,
            // because each entry has to name a prefab that a button can take.
            if (!view.Target(*level, (*prefabs)[i], prefab))
            {
                error = where + "names no tower prefab; every entry needs one with a tower-bar button";
                return false;
            }
            if (registered.count(prefab) != 0)
                continue;
            const std::string reason = anyCamera
                                           ? std::string("no ") + kTowerButtonScript + " on a child of a " +
                                                 kGuiCameraScript + "'s towerButtonsRoot takes it"
                                           : std::string("the content has no ") + kGuiCameraScript + " to hold one";
            error =
                where + "the tower prefab \"" + view.Reference(prefab) + "\" has no tower-bar button (" + reason + ")";
            return false;
        }
    }
    return true;
}

bool CheckLocalizerTexts(ContentView& view, std::string& error)
{
    for (const auto& localizer : view.Objects())
    {
        if (view.ScriptOf(*localizer) != kLocalizerScript)
            continue;
        const rapidjson::Value* rows = Member(view.Fields(*localizer, error), "texts");
        if (!error.empty())
            return false;
        if (rows == nullptr || !rows->IsArray())
            continue;
        // The map belongs to one localizer, so two localizers may use the same key. It keeps the
        // row where each key first appeared, for the message about a repeat.
        std::map<std::string, rapidjson::SizeType> keys;
        for (rapidjson::SizeType i = 0; i < rows->Size(); ++i)
        {
            const std::string where = ContentView::Name(*localizer) + ": texts[" + std::to_string(i) + "]: ";
            const rapidjson::Value* columns = Member(&(*rows)[i], "columns");
            // A row without a columns array counts as having no columns and is reported as empty,
            // which also guarantees that column 0 exists for the key read below.
            const rapidjson::SizeType count = columns != nullptr && columns->IsArray() ? columns->Size() : 0;
            if (count == 0)
            {
                error = where + "an empty row, without a key";
                return false;
            }
            // A key that is not a string is read as the empty string, so two rows with such keys
            // are reported as a repeat of "".
            const rapidjson::Value& keyValue = (*columns)[0];
            const std::string key =
                keyValue.IsString() ? std::string(keyValue.GetString(), keyValue.GetStringLength()) : std::string();
            if (count < kMinimumTextColumns)
            {
                error = where + "the row \"" + key + "\" has " + std::to_string(count) +
                        (count == 1 ? " column" : " columns") +
                        "; a row needs at least three: its key and the texts of languages 0 and 1";
                return false;
            }
            // emplace leaves an existing entry alone and returns it, so the earlier row's number
            // survives. With the keys "A", "B", "A", row 2 fails to insert and the message names
            // texts[2] together with texts[0].
            const auto first = keys.emplace(key, i);
            if (!first.second)
            {
                error = where + "the key \"" + key + "\" is used twice (texts[" + std::to_string(first.first->second) +
                        "] has it too)";
                return false;
            }
        }
    }
    return true;
}
// The objects of a game object's components.
bool ComponentsOf(ContentView& view, const MadeObject& gameObject, std::vector<const MadeObject*>& out,
                  std::string& error)
{
    // Adds the components in stored order and passes over entries that do not resolve. Callers
    // depend on that order when they take the first match, as TransformOf does for the transform
    // and CheckMeshRenderers for the mesh filter.
    const rapidjson::Value* components = Member(view.Fields(gameObject, error), "m_Component");
    if (!error.empty())
        return false;
    if (components == nullptr || !components->IsArray())
        return true;
    for (const rapidjson::Value& entry : components->GetArray())
    {
        const rapidjson::Value* reference = Member(&entry, "component");
        if (const MadeObject* component = reference != nullptr ? view.Follow(gameObject, *reference) : nullptr)
            out.push_back(component);
    }
    return true;
}

// The game object a component belongs to.
const MadeObject* OwnerOf(ContentView& view, const MadeObject& component, std::string& error)
{
    // Null stands for a component without an owner as well as for a failed read, and error tells
    // which. A message already in error on entry gives null too.
    const rapidjson::Value* owner = Member(view.Fields(component, error), "m_GameObject");
    return owner != nullptr && error.empty() ? view.Follow(component, *owner) : nullptr;
}

// The fallback stands in for a missing object, a missing member and a value that is no number
// alike, so a field absent from the layout acts as if it had the default the caller names.
float Number(const rapidjson::Value* object, const char* name, float fallback)
{
    const rapidjson::Value* value = Member(object, name);
    return value != nullptr && value->IsNumber() ? value->GetFloat() : fallback;
}

// The fallback applies to each axis on its own. With no vector stored at all the result has it on
// all three, which is why scales are read with 1 and positions with 0.
Vector3f Vector(const rapidjson::Value* object, const char* name, float fallback)
{
    const rapidjson::Value* value = Member(object, name);
    return Vector3f(Number(value, "x", fallback), Number(value, "y", fallback), Number(value, "z", fallback));
}

// A transform's placement in the world, as the stored hierarchy gives it.
struct WorldPose
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation;
    Vector3f scale{1.0f, 1.0f, 1.0f};

    // The order is scale, then rotate, then move, so that the scale acts along the transform's own
    // axes. With position (10, 0, 0), no rotation and scale 2, the local point (1, 0, 0) becomes
    // (2, 0, 0) and then (12, 0, 0).
    Vector3f Apply(const Vector3f& local) const
    {
        return position +
               RotateVectorByQuat(rotation, Vector3f(local.x * scale.x, local.y * scale.y, local.z * scale.z));
    }
};

// A stored flag, read back as a boolean or a number.
bool Truthy(const rapidjson::Value& value)
{
    return value.IsBool() ? value.GetBool() : value.IsNumber() && value.GetDouble() != 0.0;
}

// A missing flag, or null fields after a failed read, counts as active. Only a flag that is stored
// as off makes an object inactive.
bool IsInactive(const rapidjson::Value* gameObjectFields)
{
    const rapidjson::Value* isActive = Member(gameObjectFields, "m_IsActive");
    return isActive != nullptr && !Truthy(*isActive);
}

// Climbs from the transform to its root, folding each parent into the pose, and clears active when
// any game object on the way is stored inactive. A transform counts as shown only if its whole
// chain of parents is.
bool PoseOf(ContentView& view, const MadeObject& transform, WorldPose& pose, bool& active, std::string& error)
{
    pose = WorldPose();
    active = true;
    const MadeObject* at = &transform;
    // The depth limit ends the walk when stored fathers form a loop. Without it such a hierarchy
    // would keep the builder here forever.
    for (int depth = 0; at != nullptr && depth < 256; ++depth)
    {
        const rapidjson::Value* fields = view.Fields(*at, error);
        if (!error.empty())
            return false;
        const rapidjson::Value* rotation = Member(fields, "m_LocalRotation");
        Quaternionf local;
        local.x = Number(rotation, "x", 0.0f);
        local.y = Number(rotation, "y", 0.0f);
        local.z = Number(rotation, "z", 0.0f);
        local.w = Number(rotation, "w", 1.0f);
        const Vector3f scale = Vector(fields, "m_LocalScale", 1.0f);
        // Child first: the parent's placement wraps what is known so far.
        WorldPose parent;
        parent.position = Vector(fields, "m_LocalPosition", 0.0f);
        parent.rotation = local;
        parent.scale = scale;
        // Each turn moves the result out by one level. For a child at x = 1 under a parent at x =
        // 10 with scale 2, the first turn gives 1 and the second 2 * 1 + 10 = 12. The rotation
        // goes the same way, with the parent's on the left, since it is applied after the child's.
        pose.position = parent.Apply(pose.position);
        pose.rotation = local * pose.rotation;
        pose.scale = Vector3f(pose.scale.x * scale.x, pose.scale.y * scale.y, pose.scale.z * scale.z);
        if (const MadeObject* owner = OwnerOf(view, *at, error))
        {
            // When the owner's fields cannot be read, IsInactive sees null and leaves active as it
            // was. The test of error just below is what catches that case.
            if (IsInactive(view.Fields(*owner, error)))
                active = false;
        }
        if (!error.empty())
            return false;
        const rapidjson::Value* father = Member(fields, "m_Father");
        // A root's father is an empty reference, so Follow gives null and the loop ends.
        at = father != nullptr ? view.Follow(*at, *father) : nullptr;
    }
    return true;
}

// Null with an empty error means that the game object has no transform that resolves, and null
// with a message means that a read failed.
const MadeObject* TransformOf(ContentView& view, const MadeObject& gameObject, std::string& error)
{
    std::vector<const MadeObject*> components;
    if (!ComponentsOf(view, gameObject, components, error))
        return nullptr;
    for (const MadeObject* component : components)
        if (ObjectCast<Transform>(component->object) != nullptr)
            return component;
    return nullptr;
}

// A wave's copies of its prefabs start as the prefab is stored: the monster
// manager activates only the copies it takes back from its pool, and a boss
// or a restored monster is a plain copy. An inactive prefab gives monsters
// that walk, unseen and without their engine messages. (A prefab in an assets
// file is never active in play whatever its flag, so storing it active costs
// nothing.)
bool CheckWavePrefabs(ContentView& view, std::string& error)
{
    for (const auto& wave : view.Objects())
    {
        if (view.ScriptOf(*wave) != kWaveScript)
            continue;
        const rapidjson::Value* fields = view.Fields(*wave, error);
        if (!error.empty())
            return false;
        for (const char* name : {"monsterPrefab", "bossPrefab"})
        {
            const rapidjson::Value* reference = Member(fields, name);
            ObjectAddress address;
            // A wave may leave either prefab empty, and a prefab outside the content has no stored
            // flag to look at. Neither case is reported.
            if (reference == nullptr || !view.Target(*wave, *reference, address))
                continue;
            const MadeObject* prefab = view.Find(address);
            if (prefab == nullptr)
                continue;
            const rapidjson::Value* prefabFields = view.Fields(*prefab, error);
            if (!error.empty())
                return false;
            // Only the prefab's own flag counts here, not those of its parents, because the wave's
            // copies take over the flag of the object they are copied from.
            if (!IsInactive(prefabFields))
                continue;
            error = wave->path + ".fields." + name + ": the " +
                    (std::string(name) == "bossPrefab" ? "boss" : "monster") + " prefab \"" + view.Reference(address) +
                    "\" is stored inactive (" + prefab->path +
                    ".fields.m_IsActive), so the wave's copies of it stay inactive and unseen; store it active";
            return false;
        }
    }
    return true;
}

// A menu button that names a scene the build does not list would leave the
// player behind a loading cover that never lifts: the loader asks for a load
// the engine refuses. Without build settings in the content there is no list
// to hold the names against.
bool CheckSceneButtons(ContentView& view, std::string& error)
{
    // The whole list is searched, so when several build settings exist the last one supplies the
    // scene list and is the one named in the message.
    const MadeObject* settings = nullptr;
    for (const auto& made : view.Objects())
        if (ObjectCast<BuildSettings>(made->object) != nullptr)
            settings = made.get();
    if (settings == nullptr)
        return true;
    const rapidjson::Value* scenes = Member(view.Fields(*settings, error), "scenes");
    if (!error.empty())
        return false;
    // A scene loads by its file name without the extension.
    std::set<std::string> names;
    if (scenes != nullptr && scenes->IsArray())
        for (const rapidjson::Value& path : scenes->GetArray())
        {
            if (!path.IsString())
                continue;
            // Cuts "Scenes/level1.scene" to "level1.scene" and then to "level1". A path without a
            // slash is taken from its start, and a name without a dot stays whole, because substr
            // accepts the npos that find_last_of returns.
            std::string name = path.GetString();
            name = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
            names.insert(name.substr(0, name.find_last_of('.')));
        }
    for (const auto& button : view.Objects())
    {
        if (view.ScriptOf(*button) != kSceneButtonScript)
            continue;
        const rapidjson::Value* scene = Member(view.Fields(*button, error), "scene");
        if (!error.empty())
            return false;
        // A missing name, or one that is not a string, becomes "" and is held against the list
        // like any other.
        const std::string name = scene != nullptr && scene->IsString() ? scene->GetString() : "";
        if (names.count(name) != 0)
            continue;
        error = ContentView::Name(*button) + ": scene: the scene \"" + name +
                "\" is not in the build settings' scene list (" + ContentView::Name(*settings) + ")";
        return false;
    }
    return true;
}

// A level-select marker of a stage the level catalogue lacks has no key to
// store its state under and no scene to start.
bool CheckStageMarkers(ContentView& view, std::string& error)
{
    for (const auto& marker : view.Objects())
    {
        if (view.ScriptOf(*marker) != kStageMarkerScript)
            continue;
        const rapidjson::Value* number = Member(view.Fields(*marker, error), "stageNumber");
        if (!error.empty())
            return false;
        // A marker without a whole number is treated as stage 0, and the catalogue decides whether
        // that stage exists.
        const int64_t stage = number != nullptr && number->IsInt64() ? number->GetInt64() : 0;
        const auto& isStageNumber = ContentGame().isStageNumber;
        // A game that supplies no isStageNumber has no catalogue to ask, so its markers all pass.
        // The range test has to come before the cast: 4294967297 would otherwise shrink to 1 and
        // pass as stage 1.
        if (!isStageNumber ||
            (stage >= std::numeric_limits<int32_t>::min() && stage <= std::numeric_limits<int32_t>::max() &&
             isStageNumber(static_cast<int32_t>(stage))))
            continue;
        error = ContentView::Name(*marker) + ": stageNumber: the marker's stage " + std::to_string(stage) +
                " is not in the level catalogue";
        return false;
    }
    return true;
}

bool CheckMaterialShaders(ContentView& view, std::string& error)
{
    for (const auto& material : view.Objects())
    {
        if (ObjectCast<Material>(material->object) == nullptr)
            continue;
        const rapidjson::Value* shader = Member(view.Fields(*material, error), "m_Shader");
        if (!error.empty())
            return false;
        ObjectAddress address;
        // Target is enough here, without Find: a built-in shader lies outside the content and
        // would not be found, but the material still names one. Only an empty reference is
        // reported.
        if (shader != nullptr && view.Target(*material, *shader, address))
            continue;
        error = material->path + ".fields.m_Shader: the material \"" + material->key +
                "\" names no shader, so nothing it is on can be drawn";
        return false;
    }
    return true;
}

// The vertex count of the mesh a mesh filter names; -1 when the mesh lies
// outside the content (a built-in one) and cannot be seen here.
int64_t MeshVertexCount(ContentView& view, const MadeObject& filter, std::string& error)
{
    // Zero means that there is nothing to draw: no mesh is named, or the named one has no
    // vertices. It is also returned after a failed read, so the caller has to test error before it
    // takes zero as an answer.
    const rapidjson::Value* reference = Member(view.Fields(filter, error), "m_Mesh");
    if (!error.empty())
        return 0;
    ObjectAddress address;
    if (reference == nullptr || !view.Target(filter, *reference, address))
        return 0;
    const MadeObject* mesh = view.Find(address);
    if (mesh == nullptr)
        return -1;
    const rapidjson::Value* vertexData = Member(view.Fields(*mesh, error), "m_VertexData");
    const rapidjson::Value* count = Member(vertexData, "m_VertexCount");
    return count != nullptr && count->IsInt64() ? count->GetInt64() : 0;
}

bool CheckMeshRenderers(ContentView& view, std::string& error)
{
    for (const auto& renderer : view.Objects())
    {
        if (ObjectCast<MeshRenderer>(renderer->object) == nullptr)
            continue;
        const MadeObject* owner = OwnerOf(view, *renderer, error);
        std::vector<const MadeObject*> components;
        if (!error.empty() || owner == nullptr || !ComponentsOf(view, *owner, components, error))
            return error.empty();
        bool textMesh = false;
        bool buildsItsMesh = false;
        const MadeObject* filter = nullptr;
        // Gathers the facts first and judges them afterwards, so the result does not depend on the
        // order in which the components are stored. Only the choice of mesh filter does, as the
        // first one is used.
        for (const MadeObject* component : components)
        {
            textMesh = textMesh || ObjectCast<TextRenderingPrivate::TextMesh>(component->object) != nullptr;
            const std::string script = view.ScriptOf(*component);
            buildsItsMesh =
                buildsItsMesh || std::any_of(std::begin(kMeshBuildingScripts), std::end(kMeshBuildingScripts),
                                             [&](const char* name) { return script == name; });
            if (filter == nullptr && ObjectCast<MeshFilter>(component->object) != nullptr)
                filter = component;
        }
        // A text mesh makes the renderer's mesh itself.
        if (textMesh)
            continue;
        const std::string where = renderer->path + ": the mesh renderer of \"" + owner->key + "\" ";
        // The order of the three tests matters. A text mesh has already left, because it needs no
        // filter. A script that builds its mesh does need one to put it in, so the missing filter
        // is reported before such scripts are excused from having a mesh stored.
        if (filter == nullptr)
        {
            error = where + "has no MeshFilter beside it, so it draws nothing";
            return false;
        }
        if (buildsItsMesh)
            continue;
        const int64_t vertices = MeshVertexCount(view, *filter, error);
        if (!error.empty())
            return false;
        // A mesh outside the content gives -1, which passes: its vertices cannot be counted, but
        // the reference is there.
        if (vertices == 0)
        {
            error = where + "draws nothing: its MeshFilter (" + filter->path +
                    ".fields.m_Mesh) names no mesh with vertices (generate one with {\"mesh\": ...})";
            return false;
        }
    }
    return true;
}

bool RendererBounds(ContentView& view, const MadeObject& gameObject, const WorldPose& pose, MinMaxAABB& box,
                    std::string& error)
{
    std::vector<const MadeObject*> components;
    if (!ComponentsOf(view, gameObject, components, error))
        return false;
    // Starts as a box of no size at the local origin. If no mesh filter leads to a mesh of the
    // content, all eight corners below land on the object's position, and the object is judged as
    // a single point. With several such filters the last one's bounds are used.
    AABB local(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    for (const MadeObject* component : components)
    {
        if (ObjectCast<MeshFilter>(component->object) == nullptr)
            continue;
        const rapidjson::Value* reference = Member(view.Fields(*component, error), "m_Mesh");
        const MadeObject* mesh = reference != nullptr && error.empty() ? view.Follow(*component, *reference) : nullptr;
        if (mesh == nullptr)
            continue;
        const rapidjson::Value* bounds = Member(view.Fields(*mesh, error), "m_LocalAABB");
        local = AABB(Vector(bounds, "m_Center", 0.0f), Vector(bounds, "m_Extent", 0.0f));
    }
    if (!error.empty())
        return false;
    box = MinMaxAABB();
    // The three low bits of corner choose the sign on x, y and z: corner 5 is binary 101, so +x,
    // -y, +z. All eight corners are needed because a rotated box can reach its world extremes at
    // any of them.
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f offset((corner & 1) ? local.m_Extent.x : -local.m_Extent.x,
                              (corner & 2) ? local.m_Extent.y : -local.m_Extent.y,
                              (corner & 4) ? local.m_Extent.z : -local.m_Extent.z);
        box.Encapsulate(pose.Apply(local.m_Center + offset));
    }
    return true;
}

// The view's width over its height, from the content's player settings.
float ViewAspect(ContentView& view, std::string& error)
{
    // Uses the first player settings with a usable size: 1024 by 768 gives about 1.33. Both
    // numbers must be above zero, which also rules out a division by zero. If the fields cannot be
    // read, both are taken as zero and the default is returned with error set.
    for (const auto& made : view.Objects())
    {
        if (ObjectCast<PlayerSettings>(made->object) == nullptr)
            continue;
        const rapidjson::Value* fields = view.Fields(*made, error);
        const float width = Number(fields, "defaultScreenWidth", 0.0f);
        const float height = Number(fields, "defaultScreenHeight", 0.0f);
        if (width > 0.0f && height > 0.0f)
            return width / height;
    }
    return kDefaultViewAspect;
}

// The tower menu places itself beside the tower it serves each time it opens
// (screen point of the tower, through the GUI camera), so where its buttons
// rest in the stored scene says nothing about where they are seen.
constexpr const char* kTowerMenuScript = "tovanix.TowerMenu";

// The menu script may sit on the object itself or on any parent, so the walk goes up the same
// chain as PoseOf and under the same depth limit. False is also the answer after a failed read,
// and the caller must look at error before using it.
bool IsPlacedAtRunTime(ContentView& view, const MadeObject& transform, std::string& error)
{
    const MadeObject* at = &transform;
    for (int depth = 0; at != nullptr && depth < 256; ++depth)
    {
        std::vector<const MadeObject*> components;
        const MadeObject* owner = OwnerOf(view, *at, error);
        if (!error.empty())
            return false;
        if (owner != nullptr && ComponentsOf(view, *owner, components, error))
            for (const MadeObject* component : components)
                if (view.ScriptOf(*component) == kTowerMenuScript)
                    return true;
        if (!error.empty())
            return false;
        const rapidjson::Value* father = Member(view.Fields(*at, error), "m_Father");
        if (!error.empty())
            return false;
        at = father != nullptr ? view.Follow(*at, *father) : nullptr;
    }
    return false;
}

// Renderers a GUI camera draws: those of its own scene file, shown (active
// with every parent), on a layer its culling mask takes. One that lies wholly
// outside the camera's view is never seen; the tower menu's, placed beside
// its tower when it opens, are left out. Orthographic cameras only: a GUI
// camera's view is the box of half height "orthographic size", as wide as the
// screen's aspect makes it, from the near to the far plane.
bool CheckGuiElements(ContentView& view, std::string& error)
{
    // A negative value means "not read yet". The aspect is worked out at the first orthographic
    // GUI camera and shared by those that follow.
    float aspect = -1.0f;
    for (const auto& gui : view.Objects())
    {
        if (view.ScriptOf(*gui) != kGuiCameraScript)
            continue;
        const MadeObject* cameraObject = OwnerOf(view, *gui, error);
        std::vector<const MadeObject*> components;
        if (!error.empty() || cameraObject == nullptr || !ComponentsOf(view, *cameraObject, components, error))
            return error.empty();
        const MadeObject* camera = nullptr;
        for (const MadeObject* component : components)
            if (ObjectCast<Camera>(component->object) != nullptr)
                camera = component;
        if (camera == nullptr)
            continue;
        const rapidjson::Value* cameraFields = view.Fields(*camera, error);
        if (!error.empty())
            return false;
        const rapidjson::Value* orthographic = Member(cameraFields, "orthographic");
        if (orthographic == nullptr || !Truthy(*orthographic))
            continue;
        // A failed read in ViewAspect is not tested here. It leaves error set, which makes
        // TransformOf below return null, and the check then ends with false.
        if (aspect < 0.0f)
            aspect = ViewAspect(view, error);
        // With the fallback of 5 and an aspect of 16:9 the view reaches 5 up and down and about
        // 8.89 to each side. The fallbacks are used only when the field is missing from the stored
        // data.
        const float halfHeight = Number(cameraFields, "orthographic size", 5.0f);
        const float halfWidth = halfHeight * aspect;
        const float nearPlane = Number(cameraFields, "near clip plane", 0.3f);
        const float farPlane = Number(cameraFields, "far clip plane", 1000.0f);
        const rapidjson::Value* mask = Member(Member(cameraFields, "m_CullingMask"), "m_Bits");
        // A camera without a readable mask is taken to draw every layer, so its elements are
        // checked instead of skipped.
        const uint32_t layers = mask != nullptr && mask->IsUint() ? mask->GetUint() : 0xFFFFFFFFu;
        WorldPose cameraPose;
        bool cameraActive = true;
        const MadeObject* cameraTransform = TransformOf(view, *cameraObject, error);
        if (cameraTransform == nullptr || !PoseOf(view, *cameraTransform, cameraPose, cameraActive, error))
            return error.empty();
        // The conjugate is the inverse only for a quaternion of length one, hence the Normalize
        // before it. The inverse turns world directions into the camera's own, where x is
        // sideways, y is up and z is the depth compared with the near and far planes.
        const Quaternionf inverse = Conjugate(Normalize(cameraPose.rotation));
        for (const auto& renderer : view.Objects())
        {
            if (renderer->file != gui->file || ObjectCast<Renderer>(renderer->object) == nullptr)
                continue;
            const MadeObject* owner = OwnerOf(view, *renderer, error);
            if (!error.empty())
                return false;
            if (owner == nullptr)
                continue;
            const rapidjson::Value* layer = Member(view.Fields(*owner, error), "m_Layer");
            // A layer that is missing or above 31 is read as layer 0, which also keeps the shift
            // below inside the 32 bits of the mask. Layer 5, for example, tests the mask's value
            // 32.
            const uint32_t bit = layer != nullptr && layer->IsUint() && layer->GetUint() < 32 ? layer->GetUint() : 0;
            if ((layers & (1u << bit)) == 0)
                continue;
            const MadeObject* transform = TransformOf(view, *owner, error);
            WorldPose pose;
            bool active = true;
            if (transform == nullptr || !PoseOf(view, *transform, pose, active, error))
                return error.empty();
            if (!active || IsPlacedAtRunTime(view, *transform, error))
                continue;
            // IsPlacedAtRunTime answers false when it cannot read something, so the failure shows
            // up only here.
            if (!error.empty())
                return false;
            MinMaxAABB world;
            if (!RendererBounds(view, *owner, pose, world, error))
                return false;
            MinMaxAABB seen;
            // The world box is turned into camera space corner by corner and boxed again. This can
            // only make it larger than the mesh bounds it came from, so a tilted element near the
            // edge may pass as visible, but one that is reported has its whole box outside.
            for (int corner = 0; corner < 8; ++corner)
            {
                const Vector3f p((corner & 1) ? world.m_Max.x : world.m_Min.x,
                                 (corner & 2) ? world.m_Max.y : world.m_Min.y,
                                 (corner & 4) ? world.m_Max.z : world.m_Min.z);
                seen.Encapsulate(RotateVectorByQuat(inverse, p - cameraPose.position));
            }
            // Being apart from the view along one axis is enough to be unseen, and the first such
            // axis names the side. With a half width of 8.89, an element from x = 9 to 10 lies
            // beside the view, while one from 8 to 10 is partly seen and passes. Touching the edge
            // counts as seen.
            const char* side = nullptr;
            if (seen.m_Min.x > halfWidth || seen.m_Max.x < -halfWidth)
                side = "beside";
            else if (seen.m_Min.y > halfHeight || seen.m_Max.y < -halfHeight)
                side = "above or below";
            else if (seen.m_Min.z > farPlane || seen.m_Max.z < nearPlane)
                side = "in front of the near or behind the far plane of";
            if (side == nullptr)
                continue;
            char extent[160];
            std::snprintf(extent, sizeof(extent), "x %.3g to %.3g, y %.3g to %.3g, z %.3g to %.3g", seen.m_Min.x,
                          seen.m_Max.x, seen.m_Min.y, seen.m_Max.y, seen.m_Min.z, seen.m_Max.z);
            char bounds[160];
            std::snprintf(bounds, sizeof(bounds), "x within %.3g, y within %.3g, z %.3g to %.3g", halfWidth, halfHeight,
                          nearPlane, farPlane);
            error = renderer->path + ": the GUI element \"" + owner->key + "\" lies " + side + " the view of \"" +
                    cameraObject->key + "\" (" + camera->path + "): it spans " + extent +
                    " in the camera's space, the view " + bounds;
            return false;
        }
    }
    return error.empty();
}
// Settings the engine reads as one of a few kinds: a value outside them is
// clamped or taken as another kind at play, with no word of it.
struct EnumField
{
    // The table holds the function and not its result, so the class information is fetched when
    // the check runs and not while the table is being initialised.
    const RuntimeClassInfo* (*classInfo)();
    const char* field;
    // Both ends are allowed values, and every whole number between them must be a kind as well,
    // since only the two ends are compared.
    int64_t lowest;
    int64_t highest;
    const char* kinds;
};

// The text in kinds is only printed, not compared, so a change to a range has to be made in its
// text too. As an example, a stored m_RenderingPath of -1 passes and 4 is reported with the list
// of kinds.
const EnumField kEnumFields[] = {
    {&Light::GetClassInfoStatic, "m_Type", kLightSpot, kLightArea, "0 spot, 1 directional, 2 point, 3 area"},
    {&Camera::GetClassInfoStatic, "m_ClearFlags", Camera::kClearSkybox, Camera::kClearNothing,
     "1 skybox, 2 solid colour, 3 depth only, 4 nothing"},
    {&Camera::GetClassInfoStatic, "m_RenderingPath", -1, 3,
     "-1 the player's, 0 vertex lit, 1 forward, 2 deferred lighting, 3 deferred shading"},
};

bool CheckEnumFields(ContentView& view, std::string& error)
{
    for (const auto& made : view.Objects())
        for (const EnumField& rule : kEnumFields)
        {
            // Tests for derivation, so a rule also covers classes that inherit from the one it
            // names. One class may have several rules, as the camera does, and the cached fields
            // make the repeated look at an object cheap.
            if (made->object == nullptr || !IsDerivedFrom(made->object->GetTypeIndex(), rule.classInfo()))
                continue;
            const rapidjson::Value* value = Member(view.Fields(*made, error), rule.field);
            if (!error.empty())
                return false;
            // A value that is missing or no whole number is left alone, as this check judges only
            // the range.
            if (value == nullptr || !value->IsInt64() ||
                (value->GetInt64() >= rule.lowest && value->GetInt64() <= rule.highest))
                continue;
            error = made->path + ".fields." + rule.field + ": " + std::to_string(value->GetInt64()) +
                    " is no kind of " + rule.classInfo()->GetName() + "." + rule.field + " (" + rule.kinds + ")";
            return false;
        }
    return true;
}

// A stored mesh's 16-bit indices all name one of its vertices: the player
// draws them as they are, reading past the vertex buffer.
bool CheckMeshIndices(ContentView& view, std::string& error)
{
    for (const auto& mesh : view.Objects())
    {
        if (ObjectCast<Mesh>(mesh->object) == nullptr)
            continue;
        const rapidjson::Value* fields = view.Fields(*mesh, error);
        if (!error.empty())
            return false;
        const rapidjson::Value* indices = Member(fields, "m_IndexBuffer");
        const rapidjson::Value* count = Member(Member(fields, "m_VertexData"), "m_VertexCount");
        if (indices == nullptr || !indices->IsArray() || count == nullptr || !count->IsInt64())
            continue;
        const int64_t vertices = count->GetInt64();
        // The buffer is stored as single bytes, two to an index, so the loop steps by two.
        // Comparing at + 1 with the size leaves an odd last byte unread and keeps an empty buffer
        // out of the loop.
        for (rapidjson::SizeType at = 0; at + 1 < indices->Size(); at += 2)
        {
            const auto& low = (*indices)[at];
            const auto& high = (*indices)[at + 1];
            if (!low.IsInt64() || !high.IsInt64())
                break;
            // The low byte comes first: the bytes 44 and 1 give 44 + 256 = 300, which needs a mesh
            // of at least 301 vertices. The masks bring a byte that was read back as a negative
            // number into 0 to 255, so -1 counts as 255.
            const int64_t index = (low.GetInt64() & 0xff) | ((high.GetInt64() & 0xff) << 8);
            if (index < vertices)
                continue;
            // at counts bytes, so half of it is the index's own number: byte 6 begins index 3.
            error = mesh->path + ".fields.m_IndexBuffer: index " + std::to_string(at / 2) + " is " +
                    std::to_string(index) + ", but the mesh \"" + mesh->key + "\" has " + std::to_string(vertices) +
                    " vertices";
            return false;
        }
    }
    return true;
}
// True when a stored JSON value holds a number other than zero (or, for an
// array or object, any such number within it).
bool HoldsNonZero(const rapidjson::Value* value)
{
    // Null counts as zero, so the result of Member can be passed in directly. Strings and booleans
    // do not count either, and the search stops at the first number that is not zero.
    if (value == nullptr)
        return false;
    if (value->IsNumber())
        return value->GetDouble() != 0.0;
    if (value->IsArray())
    {
        for (const auto& element : value->GetArray())
            if (HoldsNonZero(&element))
                return true;
        return false;
    }
    if (value->IsObject())
    {
        for (auto member = value->MemberBegin(); member != value->MemberEnd(); ++member)
            if (HoldsNonZero(&member->value))
                return true;
    }
    return false;
}

// A stored texture or mesh goes through the player's own reader: its guards
// refuse a header they cannot hold (a texture past the largest edge, a
// submesh range outside its index buffer) and leave the object empty, which
// is how the refusal shows here. The reader's line names the object.
bool CheckStoredHeaders(ContentView& view, std::string& error)
{
    for (const auto& made : view.Objects())
    {
        // The cast also accepts classes derived from Texture2D, so the second test keeps the check
        // to Texture2D itself. Meshes are accepted with their derived classes.
        const bool texture = ObjectCast<Texture2D>(made->object) != nullptr &&
                             made->object->GetClassInfo() == Texture2D::GetClassInfoStatic();
        const bool mesh = ObjectCast<Mesh>(made->object) != nullptr;
        if (!texture && !mesh)
            continue;
        const rapidjson::Value* fields = view.Fields(*made, error);
        if (!error.empty())
            return false;
        // An object stored empty reads back empty without being refused, and the tests below could
        // not tell the two apart. Only objects that store a size, vertices, indices or a submesh
        // with some number in it go on to be read.
        const bool stored =
            texture ? HoldsNonZero(Member(fields, "m_Width")) || HoldsNonZero(Member(fields, "m_Height"))
                    : HoldsNonZero(Member(Member(fields, "m_VertexData"), "m_VertexCount")) ||
                          (Member(fields, "m_IndexBuffer") != nullptr && Member(fields, "m_IndexBuffer")->IsArray() &&
                           !Member(fields, "m_IndexBuffer")->Empty()) ||
                          HoldsNonZero(Member(fields, "m_SubMeshes"));
        if (!stored)
            continue;
        // The bytes are read into a separate object of the same class, so the made object keeps
        // its state whatever the reader does. Reset gives it its starting values before the read.
        Object* scratch = Object::Produce(made->object->GetClassInfo(), 0, kMemBaseObject, kCreateObjectDefault);
        if (scratch == nullptr)
            continue;
        scratch->Reset();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.Resize(made->data.size());
        std::copy(made->data.begin(), made->data.end(), bytes.begin());
        const bool read = ReadObjectFromMemory(*scratch, bytes, kTransferNoOptions);
        bool refused = !read;
        // A texture counts as refused when both edges are zero after the read, although the stored
        // header had at least one that was not.
        if (const Texture2D* readTexture = texture ? ObjectCast<Texture2D>(scratch) : nullptr)
            refused = refused || (readTexture->GetDataWidth() == 0 && readTexture->GetDataHeight() == 0);
        // An emptied mesh is recognised by all three signs together: no vertices and exactly one
        // submesh, which has no indices. A mesh that kept any of its geometry does not match.
        if (const Mesh* readMesh = mesh ? ObjectCast<Mesh>(scratch) : nullptr)
            refused = refused || (readMesh->GetVertexCount() == 0 && readMesh->GetSubMeshCount() == 1 &&
                                  readMesh->GetSubMesh(0).indexCount == 0);
        // By now the outcome is held in refused alone, so the scratch object can be destroyed
        // before the branch and is released on both paths.
        DestroyObject(scratch);
        if (!refused)
            continue;
        error = made->path + ": the player refuses the stored " + (texture ? "texture" : "mesh") + " \"" + made->key +
                "\" when it reads it (" +
                (texture ? "its header: m_Width, m_Height, m_TextureFormat, m_MipCount or m_CompleteImageSize"
                         : "its geometry: m_SubMeshes, m_IndexBuffer or m_VertexData") +
                "; the reader's error above says which)";
        return false;
    }
    return true;
}
} // namespace

// Checks the clips whose sound lies in a separate resource file: the file must be among those
// written, the clip's byte range must fit inside it, and FMOD must be able to open those bytes.
// resources maps a file name to bytes that stay the caller's and must live through the call.
bool CheckAudioClipData(const std::vector<std::unique_ptr<ContentBuilder::MadeObject>>& objects,
                        const std::vector<std::string>& fileNames,
                        const std::vector<std::vector<std::string>>& externals,
                        const std::map<std::string, const std::vector<uint8_t>*>& resources, std::string& error)
{
    error.clear();
    ContentView view(objects, fileNames, externals);
    for (const auto& made : view.Objects())
    {
        if (ObjectCast<AudioClip>(made->object) == nullptr)
            continue;
        const rapidjson::Value* fields = view.Fields(*made, error);
        if (!error.empty())
            return false;
        const rapidjson::Value* resource = Member(fields, "m_Resource");
        const rapidjson::Value* source = Member(resource, "m_Source");
        // A clip that names no source has no range in a resource file, so there is nothing to hold
        // it against.
        if (source == nullptr || !source->IsString() || source->GetStringLength() == 0)
            continue;
        const rapidjson::Value* offsetValue = Member(resource, "m_Offset");
        const rapidjson::Value* sizeValue = Member(resource, "m_Size");
        // An offset that is missing or negative becomes 0, and so does such a size, which the
        // range test below then reports, since a clip with a source must have at least one byte.
        const uint64_t offset = offsetValue != nullptr && offsetValue->IsUint64() ? offsetValue->GetUint64() : 0;
        const uint64_t size = sizeValue != nullptr && sizeValue->IsUint64() ? sizeValue->GetUint64() : 0;
        const std::string where = made->path + ".fields.m_Resource: the clip \"" + made->key + "\"";
        const auto bytes = resources.find(source->GetString());
        if (bytes == resources.end())
        {
            error = where + " streams from \"" + source->GetString() + "\", a file the build does not write";
            return false;
        }
        // The offset is tested first so that the subtraction cannot wrap below zero, and the size
        // is compared with what remains so that no sum can overflow. In a file of 100 bytes,
        // offset 80 with size 30 fails because only 20 remain. The last test is there because FMOD
        // takes the length as an unsigned int.
        if (size == 0 || offset > bytes->second->size() || size > bytes->second->size() - offset ||
            size > std::numeric_limits<uint32_t>::max())
        {
            error = where + ": bytes " + std::to_string(offset) + " to " + std::to_string(offset + size) +
                    " are not inside \"" + source->GetString() + "\" (" + std::to_string(bytes->second->size()) +
                    " bytes)";
            return false;
        }
        // The sound kit's own open, as the player's is: the bytes must be a
        // sound it decodes.
        FMOD::System* system = nullptr;
        // Without an FMOD system the bytes cannot be tried, so the clip passes on its range alone.
        if (FMOD::System_Create(&system) != FMOD_OK || system == nullptr)
            continue;
        // For a sound in memory FMOD cannot find the end of the data by itself, so the length has
        // to be given, and cbsize tells it how large this structure is. The unknown type leaves
        // FMOD to recognise the format from the bytes.
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = static_cast<int>(sizeof(info));
        info.length = static_cast<unsigned int>(size);
        info.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        FMOD::Sound* sound = nullptr;
        // FMOD_CREATESAMPLE has the whole clip decoded during the call, where a stream would
        // decode it only as it plays.
        const FMOD_RESULT result = system->createSound(reinterpret_cast<const char*>(bytes->second->data() + offset),
                                                       FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sound);
        // The sound belongs to the system, so it is released first. Both go before the result is
        // tested, which keeps the error path from leaking them; the message needs only the result
        // code.
        if (sound != nullptr)
            sound->release();
        system->release();
        if (result != FMOD_OK)
        {
            error = where + ": its data in \"" + source->GetString() + "\" is not a sound the player opens (" +
                    FMOD_ErrorString(result) + ")";
            return false;
        }
    }
    return true;
}

// Runs the checks in a fixed order and stops at the first that fails, so error holds one message
// and the later checks are not run. They share one view, so an object's fields are parsed once for
// all of them. A check added here must leave error empty when it returns true, or the next one
// will take the leftover text for a failed read of its own.
bool CheckContentRules(const std::vector<std::unique_ptr<ContentBuilder::MadeObject>>& objects,
                       const std::vector<std::string>& fileNames,
                       const std::vector<std::vector<std::string>>& externals, std::string& error)
{
    error.clear();
    ContentView view(objects, fileNames, externals);
    return CheckTowerButtons(view, error) && CheckLocalizerTexts(view, error) && CheckWavePrefabs(view, error) &&
           CheckMaterialShaders(view, error) && CheckMeshRenderers(view, error) && CheckGuiElements(view, error) &&
           CheckSceneButtons(view, error) && CheckStageMarkers(view, error) && CheckEnumFields(view, error) &&
           CheckMeshIndices(view, error) && CheckStoredHeaders(view, error);
}
