#include "Tools/ContentBuilder/ContentChecks.h"

#include <map>
#include <set>
#include <utility>

#include <rapidjson/document.h>

#include "Runtime/Mono/MonoScript.h"
#include "Runtime/transform/Transform.h"
#include "Tools/ContentBuilder/FieldData.h"

namespace
{
constexpr const char* kLevelScript = "tovanix.Level";
constexpr const char* kGuiCameraScript = "tovanix.GUICamera";
constexpr const char* kTowerButtonScript = "tovanix.GUITowerButton";
constexpr const char* kLocalizerScript = "tovanix.Localizer";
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
    ContentView(const std::vector<std::unique_ptr<MadeObject>>& objects, const std::vector<std::string>& fileNames,
                const std::vector<std::vector<std::string>>& externals)
        : m_Objects(objects)
    {
        for (const auto& made : objects)
            m_ByAddress[{made->file, made->pathID}] = made.get();
        for (size_t i = 0; i < fileNames.size() && i < externals.size(); ++i)
            m_Externals[fileNames[i]] = &externals[i];
    }

    const std::vector<std::unique_ptr<MadeObject>>& Objects() const { return m_Objects; }

    const MadeObject* Find(const ObjectAddress& address) const
    {
        const auto found = m_ByAddress.find(address);
        return found == m_ByAddress.end() ? nullptr : found->second;
    }

    // The full script class of a script component, "" for any other object.
    std::string ScriptOf(const MadeObject& made) const
    {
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
        auto& cached = m_Fields[&made];
        if (cached == nullptr)
        {
            std::string dump;
            auto document = std::make_unique<rapidjson::Document>();
            if (!DumpFieldData(made.tree, made.data.data(), made.data.size(), dump) ||
                document->Parse(dump.data(), dump.size()).HasParseError() || !document->IsObject())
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
        if (fileID == reference.MemberEnd() || pathID == reference.MemberEnd() || !fileID->value.IsInt64() ||
            !pathID->value.IsInt64() || pathID->value.GetInt64() == 0)
            return false;
        const int64_t file = fileID->value.GetInt64();
        if (file == 0)
        {
            out = {from.file, pathID->value.GetInt64()};
            return true;
        }
        const auto externals = m_Externals.find(from.file);
        if (file < 0 || externals == m_Externals.end() || static_cast<uint64_t>(file) > externals->second->size())
            return false;
        out = {(*externals->second)[static_cast<size_t>(file - 1)], pathID->value.GetInt64()};
        return true;
    }

    // The object the member of from's fields refers to, or null.
    const MadeObject* Follow(const MadeObject& from, const rapidjson::Value& reference) const
    {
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
    std::map<const MadeObject*, std::unique_ptr<rapidjson::Document>> m_Fields;
};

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
            if (child == nullptr)
                continue;
            const rapidjson::Value* owner = Member(view.Fields(*child, error), "m_GameObject");
            if (!error.empty())
                return false;
            if (const MadeObject* childObject = owner != nullptr ? view.Follow(*child, *owner) : nullptr)
                out.push_back(childObject);
        }
        return true;
    }
    return true;
}

// The tower prefabs the GUI cameras register buttons for: the prefab of the
// first tower button on each direct child of their "towerButtonsRoot".
bool RegisteredTowerPrefabs(ContentView& view, std::set<ObjectAddress>& prefabs, bool& anyCamera, std::string& error)
{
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
                if (prefab != nullptr && view.Target(*component, *prefab, address))
                    prefabs.insert(address);
                // The level finds a child's first button only.
                break;
            }
        }
    }
    return true;
}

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
        std::map<std::string, rapidjson::SizeType> keys;
        for (rapidjson::SizeType i = 0; i < rows->Size(); ++i)
        {
            const std::string where = ContentView::Name(*localizer) + ": texts[" + std::to_string(i) + "]: ";
            const rapidjson::Value* columns = Member(&(*rows)[i], "columns");
            const rapidjson::SizeType count = columns != nullptr && columns->IsArray() ? columns->Size() : 0;
            if (count == 0)
            {
                error = where + "an empty row, without a key";
                return false;
            }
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
} // namespace

bool CheckContentRules(const std::vector<std::unique_ptr<ContentBuilder::MadeObject>>& objects,
                       const std::vector<std::string>& fileNames,
                       const std::vector<std::vector<std::string>>& externals, std::string& error)
{
    error.clear();
    ContentView view(objects, fileNames, externals);
    return CheckTowerButtons(view, error) && CheckLocalizerTexts(view, error);
}
