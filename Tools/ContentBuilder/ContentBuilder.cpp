/*
 * Turns a folder of JSON sources into the serialized data files a player loads. Load reads the
 * manifest, plans the objects of each source, picks the script images and makes one engine object
 * per plan; m_Plans and m_Objects share their indices from then on. Check applies the content
 * rules to the result, and Serialize or WriteFolder lays it out file by file. Steps report through
 * Fail, which keeps the first message. The script runtime is started once for the process and
 * shared by builders. The free functions near the end list and describe the classes that a source
 * can name.
 */
#include "Tools/ContentBuilder/ContentBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "Platform/ambrel/Metadata.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/SpookyHash.h"
#include "Runtime/core/Utilities/EngineVersion.h"
#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"
#include "Runtime/objects/serialize/ObjectTypeTree.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/player/HeadlessStartup.h"
#include "Runtime/renderers/BuiltinResourceTable.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderTags.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/UI/UIImage.h"
#include "Scripts/VeltoEngine/Events.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Tools/ContentBuilder/ContentChecks.h"
#include "Tools/ContentBuilder/ContentGame.h"
#include "Tools/ContentBuilder/ContentGenerators.h"
#include "Tools/ContentBuilder/FieldData.h"
#include "Tools/ContentBuilder/SourceText.h"
#include "Tools/datafolder/DataFolderFiles.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"
#include "Tools/writer/SerializedFileWriter.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
constexpr const char* kContentManifest = "content.json";
// The file of the global managers, and the managers the player's start-up
// loads before anything else and stops without.
constexpr const char* kGlobalManagersFile = "globalgamemanagers";
constexpr int32_t kStartUpManagerSlots[] = {kPlayerSettingsSlot,  kInputManagerSlot,
                                            kBuildSettingsSlot,   kGraphicsSettingsSlot,
                                            kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot};
// Global managers the player runs without, but not fully: the builder adds
// them at their defaults.
constexpr int32_t kSuppliedManagerSlots[] = {kDelayedCallManagerSlot};
// Game objects nest at most this deep in a source.
constexpr int kMaxContentHierarchyDepth = 64;

// Component also covers a script object, which has no game object: its owner stays -1. Script is a
// MonoScript that LoadSource adds for the script classes a file uses; a source does not write one
// itself.
enum class PlanKind
{
    Asset,
    GameObject,
    Transform,
    Component,
    Script,
};

// A class registered without a name of its own answers to the registry's
// placeholder ("[UNREGISTERED]"), which the player's reader refuses as an
// invalid header: a source can never name one, nor reach one by ID.
bool HasRegisteredName(const RuntimeClassInfo* classInfo)
{
    return classInfo != nullptr && std::strcmp(classInfo->GetName(), RuntimeClassInfo().GetName()) != 0;
}

// The class a source names, or null: the registry's lookup without the
// classes answering to the placeholder.
const RuntimeClassInfo* FindSourceClass(const std::string& name)
{
    const RuntimeClassInfo* classInfo = FindClassByName(name.c_str(), 0);
    return HasRegisteredName(classInfo) ? classInfo : nullptr;
}

// These names are joined to a folder when files are read and written, so separators, "." and "..",
// which would lead out of it, are refused along with embedded null characters. An empty name,
// which is also what MemberString gives for a missing member, fails too.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name.size() <= 128 && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name != "." && name != ".." && name.find('\0') == std::string::npos;
}

// A missing member and one that is not a string both come back empty, so callers that need the
// value test for an empty string.
std::string MemberString(const rapidjson::Value& object, const char* name)
{
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsString())
        return std::string();
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

// Compares just the prefix, so "PPtr<Material>" and a reference to any other class both match.
bool IsReferenceTypeName(const char* type)
{
    return std::strncmp(type, "PPtr<", 5) == 0;
}

// Looks at the top-level fields alone; a field of the same name inside a nested structure does not
// count.
bool TreeHasField(const TypeTree& tree, const char* name)
{
    const TypeTreeIterator root = tree.Root();
    if (root.IsNull())
        return false;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        if (std::strcmp(child.FieldName(), name) == 0)
            return true;
    return false;
}
} // namespace

// One source with its parsed document. Plans hold pointers to values inside document, so it must
// stay unchanged for as long as the plans are in use.
struct ContentBuilder::SourceFile
{
    std::string name;
    std::string sourceName;
    std::string text;
    rapidjson::Document document;
    // Key -> plan index.
    std::map<std::string, size_t> keys;
};

// What is known about an object before it is made. Plans refer to one another by index into
// m_Plans, with -1 for none, so links can be set while the list is still growing.
struct ContentBuilder::Plan
{
    size_t file = 0;
    PlanKind kind = PlanKind::Asset;
    // The key is what references use and is unique within its file. The name is what gets stored
    // in "m_Name", and path is the object's place in the source, used in messages.
    std::string key;
    std::string name;
    std::string path;
    const RuntimeClassInfo* classInfo = nullptr;
    std::string scriptClass;
    std::string assembly;
    // A script component's "executionOrder", or a MonoScript's stored order.
    bool hasExecutionOrder = false;
    int32_t executionOrder = 0;
    // Both point into the source's document and are not owned here. Null means the source did not
    // give the member.
    const rapidjson::Value* fields = nullptr;
    const rapidjson::Value* generate = nullptr;
    // True when the source gives a "pathID" or when PlaceGlobalManagers pins one. LoadSource
    // numbers the remaining plans itself.
    bool explicitPathID = false;
    int64_t pathID = 0;
    // Plan indices: the owner of a component or transform; a game object's
    // components (its transform first); a transform's father and children.
    int64_t owner = -1;
    std::vector<int64_t> components;
    int64_t father = -1;
    std::vector<int64_t> children;
    int64_t script = -1;
};

namespace
{
// Every image the program registered, the engine's first as registered.
dynamic_array<core::string> RegisteredImageNames()
{
    dynamic_array<core::string> names(kMemTempAlloc);
    // The registry is walked by index until it returns null, so the order of registration is kept.
    for (size_t i = 0; const char* name = RuntimeApiRegisteredAssemblyName(i); ++i)
        names.PushBack(core::string(name));
    return names;
}

// The builder's own script manager (the data's copy is only stored): the
// script classes a source names are looked up in its images.
MonoManager*& ContentScriptManager()
{
    // Null until StartContentRuntime has made the manager. It is returned by reference so that the
    // start-up can set it.
    static MonoManager* s_Manager = nullptr;
    return s_Manager;
}

void UseScriptImages(const dynamic_array<core::string>& names)
{
    // The manager is shared by the builders of the process. It is set up again only when the list
    // differs in length, in a name or in order; order counts because the first image holding a
    // class is the one chosen.
    MonoManager* manager = ContentScriptManager();
    if (manager->GetAssemblyNames().size() == names.size() &&
        std::equal(names.begin(), names.end(), manager->GetAssemblyNames().begin()))
        return;
    manager->SetAssemblyNames(names);
    manager->InitializeAfterLoad();
}
} // namespace

namespace
{
int s_RuntimeStarted = 0; // 1 started, -1 failed or stopped
}

bool StartContentRuntime()
{
    int& s_Started = s_RuntimeStarted;
    // Later calls repeat the first result. There is no second try after a failure, and a stopped
    // runtime does not start again.
    if (s_Started != 0)
        return s_Started > 0;
    // Set before the first step, so each early return below leaves the state at failed without
    // having to set it.
    s_Started = -1;
    // A program with no registered script image has nothing to start on.
    if (RuntimeApiRegisteredAssemblyName(0) == nullptr)
        return false;
    // Start-up reports every engine class the script images do not declare;
    // none of that concerns content, so it is kept off the console.
    const ConsolePrintCallback previous = GetConsolePrintCallback();
    SetConsolePrintCallback([](int, const char*, va_list) { return false; });
    // Puts the earlier print callback back on each way out of this function, the early failures
    // included.
    struct RestoreConsole
    {
        ConsolePrintCallback callback;
        ~RestoreConsole() { SetConsolePrintCallback(callback); }
    } restore{previous};
    if (StartHeadlessEngine() == nullptr)
        return false;
    // As in the player, the GUI module runs before any script's field layout
    // is taken, so that style fields are stored (the built-in skin's above
    // all).
    IMGUIModuleStart();
    InstallEngineInternalCallRegistrar();
    InitializeScriptRuntime(0, nullptr, "Data");
    ContentScriptManager() = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // The engine's image is the one every script class stands on.
    if (RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), kEngineAssembly) == nullptr)
        return false;
    // The manager begins with the registered images. ChooseScriptImages narrows or reorders them
    // later if the sources name their own.
    UseScriptImages(RegisteredImageNames());
    s_Started = 1;
    return true;
}

// Does nothing unless the start succeeded. The state becomes -1, not 0, so StartContentRuntime
// returns false from here on.
void StopContentRuntime()
{
    if (s_RuntimeStarted != 1)
        return;
    s_RuntimeStarted = -1;
    ShutdownScriptRuntime();
}

ContentBuilder::ContentBuilder(std::string sourceFolder)
    : m_SourceFolder(std::move(sourceFolder))
{
}

ContentBuilder::~ContentBuilder()
{
    // Script components are attached to their game objects (a script is only
    // taken by a component on a game object): detach before destroying.
    for (auto& made : m_Objects)
        if (GameObject* gameObject = ObjectCast<GameObject>(made->object))
            while (gameObject->GetComponentCount() != 0)
                gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
    // Behaviours before their scripts.
    for (auto& made : m_Objects)
        if (made->object != nullptr && made->script.m_FileIndex >= 0)
            DestroyObject(made->object);
    // The remainder: engine objects and the MonoScripts themselves, for which MakeObjects sets no
    // script reference.
    for (auto& made : m_Objects)
        if (made->object != nullptr && made->script.m_FileIndex < 0)
            DestroyObject(made->object);
}

// Keeps the first message, which is the one closest to the cause: PlanGameObject's helper can
// record an error, and the callers that pass the failure on do not replace it. It returns false so
// that a step can end with "return Fail(...)".
bool ContentBuilder::Fail(const std::string& message)
{
    if (m_Error.empty())
        m_Error = message;
    return false;
}

// Plans every file before an object is made, because references and listeners may name objects in
// files that come later in the manifest.
bool ContentBuilder::Load()
{
    std::vector<std::string> sources;
    if (!StartContentRuntime())
        return Fail("the engine's script image did not load");
    if (!ReadManifest(sources))
        return false;
    // One entry per file, sized before the sources are read, since later steps index both lists by
    // file.
    m_Externals.resize(m_FileNames.size());
    m_Resources.resize(m_FileNames.size());
    for (size_t i = 0; i < m_FileNames.size(); ++i)
        if (!LoadSource(i, sources[i]))
            return false;
    // The images can be chosen only once the plans show a script manager's fields, and objects can
    // be made only once each script class has its image.
    return ChooseScriptImages() && MakeObjects();
}

// Reads the manifest and checks its stages without opening the sources, so no objects exist
// afterwards.
bool ContentBuilder::LoadStages()
{
    std::vector<std::string> sources;
    if (!StartContentRuntime())
        return Fail("the engine's script image did not load");
    return ReadManifest(sources) && CheckStageNames();
}

// Fills m_FileNames and sources side by side: entry i of one belongs to entry i of the other. The
// stages are only recorded here; CheckStageNames compares them with the files later.
bool ContentBuilder::ReadManifest(std::vector<std::string>& sources)
{
    SourceText manifest;
    std::string error;
    if (!ReadSourceText(m_SourceFolder, kContentManifest, kMaxContentSourceBytes, manifest, error))
        return Fail(error);
    const rapidjson::Value& root = manifest.document;
    const std::string where = std::string(kContentManifest) + ": ";
    if (!root.IsObject())
        return Fail(where + "expected an object");
    // An unknown member is refused and named, so a misspelt "stages" does not pass as a manifest
    // without stages.
    for (auto member = root.MemberBegin(); member != root.MemberEnd(); ++member)
    {
        const std::string name = member->name.GetString();
        if (name != "files" && name != "stages")
            return Fail(where + name + ": unknown member");
    }
    const auto files = root.FindMember("files");
    if (files == root.MemberEnd() || !files->value.IsArray() || files->value.Empty())
        return Fail(where + "files: expected a non-empty array");
    for (rapidjson::SizeType i = 0; i < files->value.Size(); ++i)
    {
        const rapidjson::Value& entry = files->value[i];
        const std::string path = where + "files[" + std::to_string(i) + "]";
        if (!entry.IsObject())
            return Fail(path + ": expected an object");
        const std::string name = MemberString(entry, "name");
        const std::string source = MemberString(entry, "source");
        if (!IsPlainFileName(name))
            return Fail(path + ".name: expected a plain file name");
        if (!IsPlainFileName(source))
            return Fail(path + ".source: expected a plain file name");
        // The name identifies the file in references ("file#key") and in the output, so it has to
        // be unique. The source name is not compared.
        if (std::find(m_FileNames.begin(), m_FileNames.end(), name) != m_FileNames.end())
            return Fail(path + ".name: \"" + name + "\" is listed twice");
        m_FileNames.push_back(name);
        sources.push_back(source);
    }
    const auto stages = root.FindMember("stages");
    // "stages" is optional; without it m_Stages gains nothing.
    if (stages != root.MemberEnd())
    {
        if (!stages->value.IsArray())
            return Fail(where + "stages: expected an array");
        for (rapidjson::SizeType i = 0; i < stages->value.Size(); ++i)
        {
            const rapidjson::Value& entry = stages->value[i];
            const std::string path = where + "stages[" + std::to_string(i) + "]";
            // Only presence is tested. A scene that is not a string becomes an empty name, which
            // CheckStageNames refuses because no listed file has one.
            if (!entry.IsObject() || !entry.HasMember("scene") || !entry.HasMember("stage"))
                return Fail(path + ": expected {\"scene\": file name, \"stage\": stage key}");
            m_Stages.push_back({MemberString(entry, "scene"), MemberString(entry, "stage")});
        }
    }
    return true;
}

// Reads one source and plans it: the source's own objects first, then a MonoScript for each script
// class used, then the global managers' places if this is their file, and path IDs last, when the
// file's plans are complete.
bool ContentBuilder::LoadSource(size_t fileIndex, const std::string& sourceName)
{
    auto source = std::make_unique<SourceFile>();
    source->name = m_FileNames[fileIndex];
    source->sourceName = sourceName;
    SourceText text;
    std::string error;
    if (!ReadSourceText(m_SourceFolder, sourceName, kMaxContentSourceBytes, text, error))
        return Fail(error);
    source->text = std::move(text.text);
    source->document.Swap(text.document);
    // Must be stored before planning starts: PlanObject reaches the file's keys through
    // m_Sources[fileIndex]. Load goes through the files in order, so the new entry lands at that
    // index.
    m_Sources.push_back(std::move(source));
    const rapidjson::Value& root = m_Sources.back()->document;
    const std::string where = sourceName + ": ";
    if (!root.IsObject())
        return Fail(where + "expected an object");
    for (auto member = root.MemberBegin(); member != root.MemberEnd(); ++member)
        if (std::strcmp(member->name.GetString(), "objects") != 0)
            return Fail(where + member->name.GetString() + ": unknown member");
    const auto objects = root.FindMember("objects");
    if (objects == root.MemberEnd() || !objects->value.IsArray())
        return Fail(where + "objects: expected an array");
    // Plans from here on belong to this file. The loops below start at firstPlan and so leave
    // earlier files alone.
    const size_t firstPlan = m_Plans.size();
    for (rapidjson::SizeType i = 0; i < objects->value.Size(); ++i)
        if (!PlanObject(fileIndex, &objects->value[i], sourceName + ": objects[" + std::to_string(i) + "]"))
            return false;

    // One MonoScript per script class the file uses, in name order.
    std::set<std::pair<std::string, std::string>> scripts;
    // The set drops repeats and sorts by class name and then assembly, so the scripts' order does
    // not depend on where in the source each class is first used.
    for (size_t i = firstPlan; i < m_Plans.size(); ++i)
        if (!m_Plans[i]->scriptClass.empty())
            scripts.insert({m_Plans[i]->scriptClass, m_Plans[i]->assembly});
    std::map<std::string, size_t> scriptPlans;
    for (const auto& script : scripts)
    {
        auto plan = std::make_unique<Plan>();
        plan->file = fileIndex;
        plan->kind = PlanKind::Script;
        // For "tovanix.Wave" the key is "MonoScript:tovanix.Wave" and the stored name is "Wave".
        plan->key = "MonoScript:" + script.first;
        plan->name = script.first.substr(script.first.rfind('.') + 1);
        plan->path = sourceName + ": script " + script.first;
        plan->classInfo = MonoScript::GetClassInfoStatic();
        plan->scriptClass = script.first;
        plan->assembly = script.second;
        // The order belongs to the script, so every component that states one
        // for it must state the same.
        for (size_t i = firstPlan; i < m_Plans.size(); ++i)
        {
            const Plan& user = *m_Plans[i];
            if (user.scriptClass != script.first || !user.hasExecutionOrder)
                continue;
            // Components that state no order do not count. Orders of 10, none and 10 give the
            // script 10; 10 and 20 are refused; if none is stated the script keeps 0.
            if (plan->hasExecutionOrder && plan->executionOrder != user.executionOrder)
                return Fail(user.path + ".executionOrder: " + std::to_string(user.executionOrder) + " differs from " +
                            std::to_string(plan->executionOrder) + ", stated for \"" + script.first +
                            "\" earlier in the file");
            plan->hasExecutionOrder = true;
            plan->executionOrder = user.executionOrder;
        }
        scriptPlans[script.first] = m_Plans.size();
        m_Sources[fileIndex]->keys[plan->key] = m_Plans.size();
        m_Plans.push_back(std::move(plan));
    }
    // Links each script component to its MonoScript by plan index, which is known only now that
    // the scripts have been added.
    for (size_t i = firstPlan; i < m_Plans.size(); ++i)
        if (m_Plans[i]->kind == PlanKind::Component && !m_Plans[i]->scriptClass.empty())
            m_Plans[i]->script = static_cast<int64_t>(scriptPlans[m_Plans[i]->scriptClass]);

    // Runs before the numbering because it pins the managers' path IDs and may add managers of its
    // own.
    if (m_FileNames[fileIndex] == kGlobalManagersFile && !PlaceGlobalManagers(fileIndex, firstPlan, sourceName))
        return false;
    // Path IDs: the given ones, then the others in order from 1 upwards.
    std::set<int64_t> used;
    // First pass over the file: collects the fixed IDs and refuses one that occurs twice. IDs need
    // to be unique within a file, not between files.
    for (size_t i = firstPlan; i < m_Plans.size(); ++i)
    {
        if (!m_Plans[i]->explicitPathID)
            continue;
        if (!used.insert(m_Plans[i]->pathID).second)
            return Fail(m_Plans[i]->path + ".pathID: " + std::to_string(m_Plans[i]->pathID) + " is used twice");
    }
    int64_t next = 1;
    // Second pass: fills the gaps in plan order. With 2 already taken, the next three objects get
    // 1, 3 and 4.
    for (size_t i = firstPlan; i < m_Plans.size(); ++i)
    {
        if (m_Plans[i]->explicitPathID)
            continue;
        while (used.count(next) != 0)
            ++next;
        m_Plans[i]->pathID = next;
        used.insert(next);
    }
    // The scripts come on top of the counted objects; they are bounded by
    // them (one per script component at most).
    return true;
}

// The player finds each global manager at the path ID of its table slot plus
// one, and stops at start-up without the ones it reads first: the builder
// places every manager at its slot's ID and refuses a source without those.
bool ContentBuilder::PlaceGlobalManagers(size_t fileIndex, size_t firstPlan, const std::string& sourceName)
{
    // The plan found for each manager slot, null while there is none. It serves to report a second
    // manager of one class and to see which are missing.
    std::vector<const Plan*> slots(kManagerSlotCount, nullptr);
    for (size_t i = firstPlan; i < m_Plans.size(); ++i)
    {
        Plan& plan = *m_Plans[i];
        if (plan.kind != PlanKind::Asset)
            continue;
        for (int32_t slot = 0; slot < kFirstLevelManagerSlot; ++slot)
        {
            // FindSourceClass gives null for a slot whose class has no registered name. An asset's
            // plan has a class, so such a slot matches nothing.
            if (plan.classInfo != FindSourceClass(GetManagerSlotClassName(slot)))
                continue;
            // Slot 0 is stored at path ID 1, slot 5 at 6.
            const int64_t wanted = slot + 1;
            if (slots[static_cast<size_t>(slot)] != nullptr)
                return Fail(plan.path + ".class: a second " + plan.classInfo->GetName() + " (the first is " +
                            slots[static_cast<size_t>(slot)]->path + ")");
            if (plan.explicitPathID && plan.pathID != wanted)
                return Fail(plan.path + ".pathID: " + std::to_string(plan.pathID) + " is not " +
                            std::to_string(wanted) + ", where the player looks for the " + plan.classInfo->GetName() +
                            " (or leave the path ID out)");
            // Marking the ID as explicit keeps the numbering pass in LoadSource from changing it,
            // and makes a clash with another object's given ID show up there as used twice.
            plan.explicitPathID = true;
            plan.pathID = wanted;
            slots[static_cast<size_t>(slot)] = &plan;
        }
    }
    for (int32_t slot : kStartUpManagerSlots)
        if (slots[static_cast<size_t>(slot)] == nullptr)
            return Fail(sourceName + ": objects: no " + GetManagerSlotClassName(slot) +
                        ", which the player cannot start without");
    // Without these the player starts but some of its work never runs (no
    // coroutine resumes, so no UI transition ends): the builder adds each at
    // its defaults when the sources have none.
    for (int32_t slot : kSuppliedManagerSlots)
    {
        if (slots[static_cast<size_t>(slot)] != nullptr)
            continue;
        auto plan = std::make_unique<Plan>();
        plan->file = fileIndex;
        plan->kind = PlanKind::Asset;
        plan->classInfo = FindSourceClass(GetManagerSlotClassName(slot));
        // A class that is not registered in this program cannot be made, so that manager is left
        // out without an error.
        if (plan->classInfo == nullptr)
            continue;
        plan->name = GetManagerSlotClassName(slot);
        plan->key = plan->name;
        plan->path = sourceName + ": objects: the builder's " + plan->name;
        plan->explicitPathID = true;
        plan->pathID = slot + 1;
        auto& keys = m_Sources[plan->file]->keys;
        // If the source already uses this key for something else, its object keeps it, and the
        // added manager is stored without being reachable by reference.
        if (keys.count(plan->key) == 0)
            keys[plan->key] = m_Plans.size();
        m_Plans.push_back(std::move(plan));
    }
    return true;
}

// Sorts an entry by its members: "gameObject" is tested first, then "script", and what remains is
// an asset with a "class". jsonPointer is a rapidjson value inside the source's document, and the
// plans made here point into it.
bool ContentBuilder::PlanObject(size_t fileIndex, const void* jsonPointer, const std::string& path)
{
    const rapidjson::Value& json = *static_cast<const rapidjson::Value*>(jsonPointer);
    if (!json.IsObject())
        return Fail(path + ": expected an object");
    if (json.HasMember("gameObject"))
    {
        // A top-level game object has no father transform (-1). The list of siblings that the call
        // fills is not needed here.
        std::vector<int64_t> roots;
        return PlanGameObject(fileIndex, jsonPointer, path, -1, roots);
    }
    if (json.HasMember("script"))
        return PlanScriptObject(fileIndex, jsonPointer, path);
    for (auto member = json.MemberBegin(); member != json.MemberEnd(); ++member)
    {
        const std::string name = member->name.GetString();
        if (name != "class" && name != "name" && name != "key" && name != "pathID" && name != "fields" &&
            name != "generate")
            return Fail(path + "." + name + ": unknown member of an asset");
    }
    // m_Plans is shared by all files, so the limit applies to the whole content, not to one
    // source.
    if (m_Plans.size() >= kMaxContentObjects)
        return Fail(path + ": more than " + std::to_string(kMaxContentObjects) + " objects");
    auto plan = std::make_unique<Plan>();
    plan->file = fileIndex;
    plan->kind = PlanKind::Asset;
    plan->path = path;
    const std::string className = MemberString(json, "class");
    if (className.empty())
        return Fail(path + ".class: expected a class name");
    plan->classInfo = FindSourceClass(className);
    if (plan->classInfo == nullptr || plan->classInfo->IsAbstract())
        return Fail(path + ".class: unknown class \"" + className + "\"");
    // These classes need links to owners, children or script classes that a plain asset entry
    // cannot give, so they have entry forms of their own.
    if (plan->classInfo == GameObject::GetClassInfoStatic() ||
        IsDerivedFrom(plan->classInfo->m_TypeIndex, Velto::Component::GetClassInfoStatic()) ||
        plan->classInfo == MonoScript::GetClassInfoStatic())
        return Fail(path + ".class: \"" + className + "\" is made by the builder (use \"gameObject\" or \"script\")");
    plan->name = MemberString(json, "name");
    // The key defaults to the name, so two assets with the same name in one file need a "key" on
    // at least one of them.
    plan->key = json.HasMember("key") ? MemberString(json, "key") : plan->name;
    const auto pathID = json.FindMember("pathID");
    if (pathID != json.MemberEnd())
    {
        if (!pathID->value.IsInt64() || pathID->value.GetInt64() <= 0)
            return Fail(path + ".pathID: expected a positive whole number");
        plan->explicitPathID = true;
        plan->pathID = pathID->value.GetInt64();
    }
    const auto fields = json.FindMember("fields");
    if (fields != json.MemberEnd())
        plan->fields = &fields->value;
    const auto generate = json.FindMember("generate");
    if (generate != json.MemberEnd())
        plan->generate = &generate->value;
    auto& keys = m_Sources[fileIndex]->keys;
    // An asset with neither name nor key is allowed; it is built but cannot be referenced.
    if (!plan->key.empty())
    {
        if (keys.count(plan->key) != 0)
            return Fail(path + ": the key \"" + plan->key + "\" is used twice");
        keys[plan->key] = m_Plans.size();
    }
    m_Plans.push_back(std::move(plan));
    return true;
}

bool ContentBuilder::PlanScriptObject(size_t fileIndex, const void* jsonPointer, const std::string& path)
{
    // A script object: a script class's data stored as an asset of its own,
    // with no game object (a behaviour whose class derives from the engine's
    // script object; checked once the class is found).
    const rapidjson::Value& json = *static_cast<const rapidjson::Value*>(jsonPointer);
    for (auto member = json.MemberBegin(); member != json.MemberEnd(); ++member)
    {
        const std::string name = member->name.GetString();
        if (name != "script" && name != "assembly" && name != "name" && name != "key" && name != "fields")
            return Fail(path + "." + name + ": unknown member of a script object");
    }
    if (m_Plans.size() >= kMaxContentObjects)
        return Fail(path + ": more than " + std::to_string(kMaxContentObjects) + " objects");
    auto plan = std::make_unique<Plan>();
    plan->file = fileIndex;
    // Planned as a component that keeps owner at -1. MakeObjects and FillObject recognise a script
    // object by that.
    plan->kind = PlanKind::Component;
    plan->path = path;
    plan->scriptClass = MemberString(json, "script");
    const size_t dot = plan->scriptClass.rfind('.');
    // Needs a namespace and a name with a dot between them: "tovanix.Wave" passes, while "Wave",
    // ".Wave" and "tovanix." do not.
    if (plan->scriptClass.empty() || dot == std::string::npos || dot == 0 || dot + 1 == plan->scriptClass.size())
        return Fail(path + ".script: expected a script class name");
    plan->assembly = MemberString(json, "assembly");
    plan->classInfo = ::MonoBehaviour::GetClassInfoStatic();
    plan->name = MemberString(json, "name");
    plan->key = json.HasMember("key") ? MemberString(json, "key") : plan->name;
    // Stricter than for an asset, which may go without either.
    if (plan->key.empty())
        return Fail(path + ": a script object needs a \"name\" or a \"key\"");
    if (json.HasMember("fields"))
        plan->fields = &json["fields"];
    auto& keys = m_Sources[fileIndex]->keys;
    if (keys.count(plan->key) != 0)
        return Fail(path + ": the key \"" + plan->key + "\" is used twice");
    keys[plan->key] = m_Plans.size();
    m_Plans.push_back(std::move(plan));
    return true;
}

// Adds the game object, its transform, its components and then, by recursion, its children, so
// owners and fathers have lower plan indices than what hangs below them. The new transform's index
// is appended to siblings, from which the caller builds its list of children.
bool ContentBuilder::PlanGameObject(size_t fileIndex, const void* jsonPointer, const std::string& path,
                                    int64_t parentTransform, std::vector<int64_t>& siblings)
{
    const rapidjson::Value& json = *static_cast<const rapidjson::Value*>(jsonPointer);
    if (!json.IsObject())
        return Fail(path + ": expected an object");
    int depth = 0;
    // Counts the fathers above this object. A root has 0 and the 64th level has 63, which passes;
    // one level more is refused before anything is planned for it.
    for (int64_t at = parentTransform; at >= 0; at = m_Plans[static_cast<size_t>(at)]->father)
        ++depth;
    if (depth >= kMaxContentHierarchyDepth)
        return Fail(path + ": game objects nest deeper than " + std::to_string(kMaxContentHierarchyDepth));
    for (auto member = json.MemberBegin(); member != json.MemberEnd(); ++member)
    {
        const std::string name = member->name.GetString();
        if (name != "gameObject" && name != "key" && name != "fields" && name != "transform" &&
            name != "rectTransform" && name != "components" && name != "children")
            return Fail(path + "." + name + ": unknown member of a game object");
    }
    // A UI element's game object has a rectangle transform in place of the
    // plain one.
    const bool rectangle = json.HasMember("rectTransform");
    if (rectangle && json.HasMember("transform"))
        return Fail(path + ".rectTransform: a game object has a \"transform\" or a \"rectTransform\", not both");
    auto& keys = m_Sources[fileIndex]->keys;
    // Adds a plan under its key and returns its index. On a full list or a repeated key it records
    // the error and returns -1, so the callers below just return false.
    auto addPlan = [&](std::unique_ptr<Plan> plan) -> int64_t
    {
        if (m_Plans.size() >= kMaxContentObjects)
        {
            Fail(plan->path + ": more than " + std::to_string(kMaxContentObjects) + " objects");
            return -1;
        }
        if (keys.count(plan->key) != 0)
        {
            Fail(plan->path + ": the key \"" + plan->key + "\" is used twice");
            return -1;
        }
        keys[plan->key] = m_Plans.size();
        m_Plans.push_back(std::move(plan));
        return static_cast<int64_t>(m_Plans.size() - 1);
    };
    const auto nameMember = json.FindMember("gameObject");
    if (!nameMember->value.IsString())
        return Fail(path + ".gameObject: expected the game object's name");
    auto gameObject = std::make_unique<Plan>();
    gameObject->file = fileIndex;
    gameObject->kind = PlanKind::GameObject;
    gameObject->classInfo = GameObject::GetClassInfoStatic();
    gameObject->name = nameMember->value.GetString();
    // The key defaults to the name, so game objects that share a name in one file need keys of
    // their own.
    gameObject->key = json.HasMember("key") ? MemberString(json, "key") : gameObject->name;
    gameObject->path = path;
    if (json.HasMember("fields"))
        gameObject->fields = &json["fields"];
    // Copied because the plan is moved away on the next line, while the keys of the transform and
    // the components are still to be built from it.
    const std::string goKey = gameObject->key;
    const int64_t goIndex = addPlan(std::move(gameObject));
    if (goIndex < 0)
        return false;

    // Made even when the source gives no transform member; it then keeps the class's default
    // values. For a game object "Hero" its key is "Hero/Transform" or "Hero/RectTransform".
    auto transform = std::make_unique<Plan>();
    transform->file = fileIndex;
    transform->kind = PlanKind::Transform;
    transform->classInfo = rectangle ? UI::RectTransform::GetClassInfoStatic() : Transform::GetClassInfoStatic();
    transform->key = goKey + (rectangle ? "/RectTransform" : "/Transform");
    transform->path = path + (rectangle ? ".rectTransform" : ".transform");
    transform->owner = goIndex;
    transform->father = parentTransform;
    if (const char* member = rectangle ? "rectTransform" : "transform"; json.HasMember(member))
        transform->fields = &json[member];
    const int64_t transformIndex = addPlan(std::move(transform));
    if (transformIndex < 0)
        return false;
    // The transform must be the first component: SkeletonNodes, PathPoints and the check for UI
    // graphics in MakeObjects all take components[0] to be it.
    m_Plans[static_cast<size_t>(goIndex)]->components.push_back(transformIndex);
    siblings.push_back(transformIndex);

    const auto components = json.FindMember("components");
    if (components != json.MemberEnd())
    {
        if (!components->value.IsArray())
            return Fail(path + ".components: expected an array");
        for (rapidjson::SizeType i = 0; i < components->value.Size(); ++i)
        {
            const rapidjson::Value& entry = components->value[i];
            const std::string componentPath = path + ".components[" + std::to_string(i) + "]";
            if (!entry.IsObject())
                return Fail(componentPath + ": expected an object");
            for (auto member = entry.MemberBegin(); member != entry.MemberEnd(); ++member)
            {
                const std::string name = member->name.GetString();
                if (name != "class" && name != "script" && name != "assembly" && name != "key" && name != "fields" &&
                    name != "executionOrder")
                    return Fail(componentPath + "." + name + ": unknown member of a component");
            }
            auto component = std::make_unique<Plan>();
            component->file = fileIndex;
            component->kind = PlanKind::Component;
            component->path = componentPath;
            component->owner = goIndex;
            if (entry.HasMember("script"))
            {
                component->scriptClass = MemberString(entry, "script");
                const size_t dot = component->scriptClass.rfind('.');
                if (component->scriptClass.empty() || dot == 0 || dot + 1 == component->scriptClass.size())
                    return Fail(componentPath + ".script: expected a script class name");
                // Without an "assembly" the first of the data's images that
                // holds the class (ChooseScriptImages).
                component->assembly = MemberString(entry, "assembly");
                component->classInfo = ::MonoBehaviour::GetClassInfoStatic();
                // The default key is the game object's key and the class, such as
                // "Hero/tovanix.Wave". Two components of one class on the same object therefore
                // need a "key".
                component->key = goKey + "/" + component->scriptClass;
                const auto order = entry.FindMember("executionOrder");
                if (order != entry.MemberEnd())
                {
                    if (!order->value.IsInt())
                        return Fail(componentPath + ".executionOrder: expected a whole number (int)");
                    component->hasExecutionOrder = true;
                    component->executionOrder = order->value.GetInt();
                }
            }
            else if (entry.HasMember("executionOrder"))
            {
                return Fail(componentPath + ".executionOrder: only a script component's script has an order");
            }
            else
            {
                const std::string className = MemberString(entry, "class");
                component->classInfo = FindSourceClass(className);
                if (component->classInfo == nullptr || component->classInfo->IsAbstract() ||
                    !IsDerivedFrom(component->classInfo->m_TypeIndex, Velto::Component::GetClassInfoStatic()))
                    return Fail(componentPath + ".class: unknown component class \"" + className + "\"");
                // Tested by derivation, which also catches the rectangle transform: a second
                // transform would break the rule that the first component is the object's one
                // transform.
                if (IsDerivedFrom(component->classInfo->m_TypeIndex, Transform::GetClassInfoStatic()))
                    return Fail(
                        componentPath +
                        ".class: the transform is made by the builder (use \"transform\" or \"rectTransform\")");
                // The bare behaviour class says nothing about which script to run, so it has to be
                // given through "script".
                if (component->classInfo == ::MonoBehaviour::GetClassInfoStatic())
                    return Fail(componentPath + ".class: a script component names its \"script\"");
                component->key = goKey + "/" + className;
            }
            // A given key replaces the whole default, without the game object's key in front.
            if (entry.HasMember("key"))
                component->key = MemberString(entry, "key");
            if (entry.HasMember("fields"))
                component->fields = &entry["fields"];
            const int64_t index = addPlan(std::move(component));
            if (index < 0)
                return false;
            m_Plans[static_cast<size_t>(goIndex)]->components.push_back(index);
        }
    }

    const auto children = json.FindMember("children");
    if (children != json.MemberEnd())
    {
        if (!children->value.IsArray())
            return Fail(path + ".children: expected an array");
        // Each recursive call appends its child's transform, so the list ends up in source order
        // and becomes the "m_Children" that FillObject writes.
        std::vector<int64_t> childTransforms;
        for (rapidjson::SizeType i = 0; i < children->value.Size(); ++i)
            if (!PlanGameObject(fileIndex, &children->value[i], path + ".children[" + std::to_string(i) + "]",
                                transformIndex, childTransforms))
                return false;
        m_Plans[static_cast<size_t>(transformIndex)]->children = childTransforms;
    }
    return true;
}

// Decides which script images are searched and in which order, then gives an assembly to each
// script class that has none.
bool ContentBuilder::ChooseScriptImages()
{
    // The images are the data's own: its script manager's assembly names,
    // which the player opens; without a script manager in the sources, every
    // image the program registered.
    dynamic_array<core::string> names = RegisteredImageNames();
    for (const auto& plan : m_Plans)
    {
        if (plan->classInfo != MonoManager::GetClassInfoStatic() || plan->fields == nullptr ||
            !plan->fields->IsObject())
            continue;
        const auto list = plan->fields->FindMember("m_AssemblyNames");
        if (list == plan->fields->MemberEnd())
            continue;
        const std::string path = plan->path + ".fields.m_AssemblyNames";
        if (!list->value.IsArray())
            return Fail(path + ": expected an array of image names");
        // The first script manager that lists names decides, through the break at the end of the
        // loop body. Its list replaces the registered one altogether, and later managers are not
        // looked at.
        names.Clear();
        for (rapidjson::SizeType i = 0; i < list->value.Size(); ++i)
        {
            const rapidjson::Value& name = list->value[i];
            const std::string at = path + "[" + std::to_string(i) + "]";
            if (!name.IsString())
                return Fail(at + ": expected an image name");
            // An empty name is a slot the player leaves unopened.
            if (name.GetStringLength() != 0 &&
                RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), name.GetString()) == nullptr)
                return Fail(at + ": no script image \"" + std::string(name.GetString()) +
                            "\" is registered with this tool");
            names.PushBack(core::string(name.GetString()));
        }
        break;
    }
    // Must come before the search below, which looks classes up in the images set here.
    UseScriptImages(names);
    // A script class without its image named is the first of those that has it.
    for (const auto& plan : m_Plans)
    {
        // An assembly named by the source is taken as it stands. If the class is not in it,
        // MakeObjects reports that when the script finds no class.
        if (plan->scriptClass.empty() || !plan->assembly.empty())
            continue;
        const size_t dot = plan->scriptClass.rfind('.');
        const std::string nameSpace = plan->scriptClass.substr(0, dot);
        const std::string className = plan->scriptClass.substr(dot + 1);
        for (const core::string& name : names)
        {
            // The first match wins, so with a class present in two images the order of the names
            // decides. A component and its MonoScript go through the same search and get the same
            // image.
            if (!name.empty() && FindScriptClassSilent(name.c_str(), nameSpace.c_str(), className.c_str()) != nullptr)
            {
                plan->assembly = name.c_str();
                break;
            }
        }
        // The message lists the images that were searched, because a class is often missing simply
        // through an image left out of "m_AssemblyNames".
        if (plan->assembly.empty())
        {
            std::string list;
            for (const core::string& name : names)
                if (!name.empty())
                    list += (list.empty() ? "" : ", ") + std::string(name.c_str());
            return Fail(plan->path + (plan->kind == PlanKind::Script ? "" : ".script") + ": unknown script class \"" +
                        plan->scriptClass + "\" (in none of the script images " + list + ")");
        }
    }
    return true;
}

// Works in passes over all plans: make the objects, set up the scripts, attach the behaviours,
// fill the data, check the listeners. A later pass relies on the earlier ones being complete, as
// when a listener's receiver needs its script instance.
bool ContentBuilder::MakeObjects()
{
    // A global manager files itself in the manager table when made; the data's
    // copies must not displace the running ones (the script runtime's manager
    // above all, which the builder's own lookups use).
    GameManager* running[kManagerSlotCount];
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        running[slot] = GetManagerFromTable(slot);
    // Appends one object per plan in the same order, which is what lets m_Objects[i] and
    // m_Plans[i] be used together everywhere else.
    for (const auto& plan : m_Plans)
    {
        auto made = std::make_unique<MadeObject>();
        made->file = m_FileNames[plan->file];
        made->key = plan->key;
        made->pathID = plan->pathID;
        made->object = Object::Produce(plan->classInfo, 0, kMemBaseObject, kCreateObjectDefault);
        // Checked after each object, so the next one is already made with the running managers
        // back in place.
        for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
            if (GetManagerFromTable(slot) != running[slot])
                SetManagerInTable(slot, running[slot]);
        if (made->object == nullptr)
            return Fail(plan->path + ": the class \"" + plan->classInfo->m_ClassName + "\" cannot be made");
        made->object->Reset();
        // A new particle system draws its seed from a clock-seeded generator:
        // content takes it from the source ("randomSeed", 0 when not given), so
        // the same sources always build the same bytes.
        if (auto* particles = ObjectCast<ParticleSystem>(made->object))
            particles->GetMainSettings().randomSeed = 0;
        m_Objects.push_back(std::move(made));
    }
    // Scripts before the behaviours that use them.
    for (size_t i = 0; i < m_Plans.size(); ++i)
    {
        const Plan& plan = *m_Plans[i];
        if (plan.kind != PlanKind::Script)
            continue;
        auto* script = static_cast<MonoScript*>(m_Objects[i]->object);
        const size_t dot = plan.scriptClass.rfind('.');
        const std::string nameSpace = plan.scriptClass.substr(0, dot);
        const std::string className = plan.scriptClass.substr(dot + 1);
        // The class name is split at its last dot: "VeltoEngine.UI.Graphic" has the namespace
        // "VeltoEngine.UI" and the name "Graphic".
        script->Init(core::string(), className.c_str(), nameSpace.c_str(), plan.assembly.c_str(), false);
        // The order is 0 unless a component stated one.
        script->SetExecutionOrder(plan.executionOrder);
        // The cache looks the class up from the names just given, so it is rebuilt after Init and
        // before the class is tested.
        script->RebuildScriptCache();
        if (script->GetScriptClass() == nullptr)
        {
            // The script is the builder's own object, so the error points at a component in the
            // source that asked for the class.
            for (const auto& user : m_Plans)
                if (user->scriptClass == plan.scriptClass && user->kind == PlanKind::Component)
                    return Fail(user->path + ".script: unknown script class \"" + plan.scriptClass + "\" in \"" +
                                plan.assembly + "\"");
        }
    }
    for (size_t i = 0; i < m_Plans.size(); ++i)
    {
        const Plan& plan = *m_Plans[i];
        if (plan.script < 0)
            continue;
        // The cast holds because LoadSource sets script only on Component plans that name a script
        // class, and those are planned with the MonoBehaviour class.
        auto* behaviour = static_cast<::MonoBehaviour*>(m_Objects[i]->object);
        if (plan.owner < 0)
        {
            // A script object's class is a script object's, never a
            // component's: with no game object the player could not start it.
            const auto* script = static_cast<const MonoScript*>(m_Objects[static_cast<size_t>(plan.script)]->object);
            const ScriptingClassPtr component =
                FindScriptClassSilent("VeltoEngine.dll", "VeltoEngine", "MonoBehaviour");
            if (component != nullptr && script->GetScriptClass() != nullptr &&
                IsSubclassOf(script->GetScriptClass(), component))
                return Fail(plan.path + ".script: \"" + plan.scriptClass +
                            "\" is a component's class: put it on a game object");
        }
        else
        {
            // The behaviour is put on its game object before it receives its script below; a
            // component's script is taken only there.
            static_cast<GameObject*>(m_Objects[static_cast<size_t>(plan.owner)]->object)
                ->AttachComponentNoNotify(behaviour);
        }
        behaviour->SetScript(m_Objects[static_cast<size_t>(plan.script)]->object->GetInstanceID());
        // The class was found, but no instance of it came into being.
        if (behaviour->GetInstance() == nullptr)
            return Fail(plan.path + ".script: \"" + plan.scriptClass + "\" cannot be made");
        // File index 0 means the same file, where LoadSource put the MonoScript. Serialize hands
        // this to the writer, and the destructor uses it to tell behaviours from other objects.
        m_Objects[i]->script = {0, m_Plans[static_cast<size_t>(plan.script)]->pathID};
        if (plan.owner < 0)
            continue;
        // A UI graphic lays itself out in its game object's rectangle: on a
        // plain transform it stops the player when it is enabled.
        const Plan& owner = *m_Plans[static_cast<size_t>(plan.owner)];
        // Entry 0 is the game object's transform. If that is a plain one, the script's class is
        // compared with the UI graphic base class.
        if (!owner.components.empty() &&
            m_Plans[static_cast<size_t>(owner.components[0])]->classInfo != UI::RectTransform::GetClassInfoStatic())
        {
            const ScriptingClassPtr graphic =
                FindScriptClassSilent(VeltoEngine::UI::kUIImageName, "VeltoEngine.UI", "Graphic");
            const auto* script = static_cast<const MonoScript*>(m_Objects[static_cast<size_t>(plan.script)]->object);
            if (graphic != nullptr && script->GetScriptClass() != nullptr &&
                IsSubclassOf(script->GetScriptClass(), graphic))
                return Fail(m_Plans[static_cast<size_t>(owner.components[0])]->path + ": the game object \"" +
                            owner.name + "\" of the UI element \"" + plan.scriptClass + "\" needs a \"rectTransform\"");
        }
    }
    for (size_t i = 0; i < m_Plans.size(); ++i)
        if (!FillObject(i))
            return false;
    for (size_t i = 0; i < m_Plans.size(); ++i)
        if (!CheckStoredListeners(i))
            return false;
    return true;
}

// A stored listener whose receiver's class has no method of its name for its
// argument mode is dropped by the player when the event builds its calls, so
// a tap would do nothing: the same lookup the player makes (the event's own)
// refuses it here. Listeners on engine objects, and events below the
// component's top-level fields, are left to the player.
bool ContentBuilder::CheckStoredListeners(size_t planIndex)
{
    const Plan& plan = *m_Plans[planIndex];
    // Plans without a script or without source fields have no listeners to look at.
    if (plan.script < 0 || plan.fields == nullptr || !plan.fields->IsObject())
        return true;
    System::Object* instance = static_cast<::MonoBehaviour*>(m_Objects[planIndex]->object)->GetInstance();
    if (instance == nullptr)
        return true;
    ambrel::Class* eventBase = ambrel::ClassOf<VeltoEngine::Events::VeltoEventBase>();
    for (auto member = plan.fields->MemberBegin(); member != plan.fields->MemberEnd(); ++member)
    {
        if (!member->value.IsObject())
            continue;
        const auto stored = member->value.FindMember("m_StoredListeners");
        if (stored == member->value.MemberEnd() || !stored->value.IsObject())
            continue;
        const auto entries = stored->value.FindMember("m_Entries");
        if (entries == stored->value.MemberEnd() || !entries->value.IsArray())
            continue;
        // The source's member name is looked up as a field of the running script class, so the
        // declared type comes from the class and not from the JSON.
        ambrel::Field* field =
            RuntimeApiClassGetFieldFromName(RuntimeApiObjectGetClass(instance), member->name.GetString());
        if (field == nullptr || field->IsStatic() || field->m_Type == nullptr || field->m_Type->klass == nullptr ||
            !IsSubclassOf(field->m_Type->klass, eventBase))
            continue;
        System::Object* eventObject = nullptr;
        // Reads the reference stored in the instance at the field's offset. An instance field is
        // needed for this, which is why static ones are skipped above.
        std::memcpy(&eventObject, reinterpret_cast<const char*>(instance) + field->m_Offset, sizeof(eventObject));
        if (eventObject == nullptr || !IsSubclassOf(RuntimeApiObjectGetClass(eventObject), eventBase))
            continue;
        auto* event = static_cast<VeltoEngine::Events::VeltoEventBase*>(eventObject);
        // The entries come from the source's JSON, while the event object serves to make the
        // lookup, so the result follows the event's own rules for its argument types.
        for (rapidjson::SizeType i = 0; i < entries->value.Size(); ++i)
        {
            const rapidjson::Value& entry = entries->value[i];
            if (!entry.IsObject())
                continue;
            const std::string receiverName = MemberString(entry, "m_Receiver");
            const std::string methodName = MemberString(entry, "m_Method");
            const auto state = entry.FindMember("m_State");
            // An entry without a receiver or a method, or with a state of 0, is passed over.
            if (receiverName.empty() || methodName.empty() ||
                (state != entry.MemberEnd() && state->value.IsInt() && state->value.GetInt() == 0))
                continue;
            const auto modeMember = entry.FindMember("m_ArgumentMode");
            // A missing mode counts as 0.
            const int mode =
                modeMember != entry.MemberEnd() && modeMember->value.IsInt() ? modeMember->value.GetInt() : 0;
            // The receiver, by key in this file or "file#key" in another.
            const size_t hash = receiverName.find('#');
            // "Menu/tovanix.Panel" is looked up in this file, while "level1#Menu/tovanix.Panel"
            // splits into the file "level1" and the key after the "#".
            const std::string fileName =
                hash == std::string::npos ? m_FileNames[plan.file] : receiverName.substr(0, hash);
            const auto file = std::find(m_FileNames.begin(), m_FileNames.end(), fileName);
            if (file == m_FileNames.end())
                continue;
            const SourceFile& source = *m_Sources[static_cast<size_t>(file - m_FileNames.begin())];
            const auto found =
                source.keys.find(hash == std::string::npos ? receiverName : receiverName.substr(hash + 1));
            // A receiver without a script has no script class to search, so the entry is left to
            // the player.
            if (found == source.keys.end() || m_Plans[found->second]->script < 0)
                continue;
            System::Object* receiver = static_cast<::MonoBehaviour*>(m_Objects[found->second]->object)->GetInstance();
            if (receiver == nullptr)
                continue;
            std::string typeName;
            const auto arguments = entry.FindMember("m_ArgumentRecord");
            if (arguments != entry.MemberEnd() && arguments->value.IsObject())
                typeName = MemberString(arguments->value, "m_StoredObjectTypeName");
            // Resolved from the stored type name, which is empty when the entry has no argument
            // record.
            ambrel::Class* argumentType = VeltoEngine::Events::VeltoEventBase::ResolveArgumentType(
                Ref<System::String>(System::String::New(typeName.c_str())));
            const ambrel::Method* method = event->FindMethodForMode(
                Ref<System::String>(System::String::New(methodName.c_str())), Ref<System::Object>::FromObject(receiver),
                static_cast<VeltoEngine::Events::StoredListenerMode>(mode), argumentType);
            if (method == nullptr)
                return Fail(plan.path + ".fields." + member->name.GetString() + ".m_StoredListeners.m_Entries[" +
                            std::to_string(i) + "].m_Method: \"" + receiverName + "\" (" +
                            m_Plans[found->second]->scriptClass + ") has no method \"" + methodName +
                            "\" for argument mode " + std::to_string(mode) + ", so the call would do nothing");
        }
    }
    return true;
}

// Produces the stored bytes of one object. The source's fields are copied and expanded, a
// generator may add to them or fill the object, the object's own state is written out as the
// defaults, the builder's links are added, and WriteFieldData merges the two.
bool ContentBuilder::FillObject(size_t planIndex)
{
    const Plan& plan = *m_Plans[planIndex];
    MadeObject& made = *m_Objects[planIndex];
    made.path = plan.path;
    BuildObjectTypeTree(*made.object, made.tree, kTransferNoOptions);

    // The source's fields with the builder's own: names, ownership and the
    // hierarchy, which the source cannot set.
    rapidjson::Document merged;
    auto& allocator = merged.GetAllocator();
    merged.SetObject();
    // A transform's fields are the "transform" or "rectTransform" member itself, so its path needs
    // no ".fields".
    const std::string fieldsPath = plan.path + (plan.kind == PlanKind::Transform ? "" : ".fields");
    if (plan.fields != nullptr)
    {
        if (!plan.fields->IsObject())
            return Fail(fieldsPath + ": expected an object");
        // A deep copy, because atlas expansion, generators and the builder add to it. The source
        // document has to stay as written: the listener check and the warnings read it again.
        merged.CopyFrom(*plan.fields, allocator);
    }
    // Finds the atlas recipe of an asset in the same file by key, and gives null for an unknown
    // key or an object that is not a generated atlas. Expanding references and the generators
    // share it.
    const ContentAtlasLookup atlases = [&](const std::string& key) -> const rapidjson::Value*
    {
        const auto found = m_Sources[plan.file]->keys.find(key);
        if (found == m_Sources[plan.file]->keys.end())
            return nullptr;
        const Plan& atlas = *m_Plans[found->second];
        if (atlas.kind != PlanKind::Asset || atlas.generate == nullptr || !atlas.generate->IsObject() ||
            !atlas.generate->HasMember("atlas"))
            return nullptr;
        return &(*atlas.generate)["atlas"];
    };
    {
        std::string error;
        if (!ExpandAtlasReferences(merged, allocator, fieldsPath, atlases, error))
            return Fail(error);
    }
    // A generator runs before the defaults are taken: a mesh generator fills
    // the object itself, whose own write then stores the geometry.
    bool premade = false;
    // The callbacks give a generator what it cannot reach itself: the file's resource bytes, and
    // game objects of the same source read as path points or as a skeleton.
    if (plan.generate != nullptr)
    {
        ContentGeneratorContext context;
        context.resources = [&](const std::vector<uint8_t>& bytes, std::string& name, uint64_t& offset)
        {
            std::vector<uint8_t>& resource = m_Resources[plan.file];
            // Each stream starts on a 16-byte boundary.
            resource.resize((resource.size() + 15) & ~size_t(15), 0);
            offset = resource.size();
            resource.insert(resource.end(), bytes.begin(), bytes.end());
            // The same name that Serialize gives the resource file and Check looks it up by.
            name = m_FileNames[plan.file] + ".resource";
        };
        context.dataFolder = m_SourceFolder;
        context.pathPoints = [&](const std::string& name, std::vector<Vector3f>& points, std::string& error)
        { return PathPoints(plan.file, name, points, error); };
        context.skeleton = [&](const std::string& name, std::vector<ContentSkeletonNode>& nodes, std::string& error)
        { return SkeletonNodes(plan.file, name, nodes, error); };
        context.atlases = atlases;
        context.object = made.object;
        // Only a shader's generator is handed the place for the finished bytes. When it has
        // written them it says so through objectDataWritten.
        if (plan.classInfo == Shader::GetClassInfoStatic())
            context.objectData = &made.data;
        std::string error;
        if (!GenerateAssetFields(*plan.generate, plan.path + ".generate", merged, context, error))
            return Fail(error);
        premade = context.objectDataWritten;
    }
    dynamic_array<uint8_t> defaults(kMemTempAlloc);
    // What the object holds now, generator changes included, is the base that the merged fields
    // are laid over.
    if (!WriteObjectToMemory(*made.object, defaults, kTransferNoOptions))
        return Fail(plan.path + ": the class's default data could not be written");
    // Adds a member the source did not give. If the source did give it, its value stays when
    // sourceMaySet is true, as for "m_IsActive"; otherwise the build stops, as for "m_GameObject".
    auto setMember = [&](const char* name, rapidjson::Value value, bool sourceMaySet) -> bool
    {
        if (merged.HasMember(name))
        {
            if (!sourceMaySet)
                return Fail(fieldsPath + "." + name + ": set by the builder");
            return true;
        }
        merged.AddMember(rapidjson::Value(name, allocator), value, allocator);
        return true;
    };
    // Links are written as keys, like references in a source, and the resolver below turns them
    // into path IDs.
    auto keyValue = [&](int64_t index)
    { return rapidjson::Value(m_Plans[static_cast<size_t>(index)]->key.c_str(), allocator); };
    const bool scriptObject = plan.kind == PlanKind::Component && plan.owner < 0;
    // An asset's fields may carry their own "m_Name", which then wins over the plan's name. For a
    // game object or a script object the field is refused, since the entry states the name
    // elsewhere.
    if (!plan.name.empty() && TreeHasField(made.tree, "m_Name") && (plan.kind != PlanKind::Component || scriptObject) &&
        !setMember("m_Name", rapidjson::Value(plan.name.c_str(), allocator), plan.kind == PlanKind::Asset))
        return false;
    switch (plan.kind)
    {
    case PlanKind::GameObject:
    {
        rapidjson::Value list(rapidjson::kArrayType);
        // Follows the order of planning, with the transform first.
        for (int64_t component : plan.components)
        {
            rapidjson::Value pair(rapidjson::kObjectType);
            pair.AddMember("component", keyValue(component), allocator);
            list.PushBack(pair, allocator);
        }
        if (!setMember("m_Component", std::move(list), false))
            return false;
        // Active unless the source says otherwise.
        if (TreeHasField(made.tree, "m_IsActive") && !setMember("m_IsActive", rapidjson::Value(true), true))
            return false;
        break;
    }
    case PlanKind::Transform:
    {
        rapidjson::Value children(rapidjson::kArrayType);
        for (int64_t child : plan.children)
            children.PushBack(keyValue(child), allocator);
        // A root's father is written as null. The source may set none of the three, as they follow
        // from how its entries are nested.
        if (!setMember("m_GameObject", keyValue(plan.owner), false) ||
            !setMember("m_Children", std::move(children), false) ||
            !setMember("m_Father", plan.father >= 0 ? keyValue(plan.father) : rapidjson::Value(), false))
            return false;
        break;
    }
    case PlanKind::Component:
        // A script object belongs to no game object, so its reference is null.
        if (!setMember("m_GameObject", scriptObject ? rapidjson::Value() : keyValue(plan.owner), false))
            return false;
        // Enabled unless the source says otherwise, for classes that have the field at all.
        if (TreeHasField(made.tree, "m_Enabled") && !setMember("m_Enabled", rapidjson::Value(true), true))
            return false;
        if (plan.script >= 0 && !setMember("m_Script", keyValue(plan.script), false))
            return false;
        break;
    case PlanKind::Asset:
        // The build's version is the engine's own fixed text, never the source's.
        if (plan.classInfo == BuildSettings::GetClassInfoStatic() &&
            !setMember("m_Version", rapidjson::Value(kEngineVersionText, allocator), false))
            return false;
        break;
    case PlanKind::Script:
        break;
    }
    // The shader writer's data is the object's whole stored form.
    if (premade)
        return true;

    const size_t fileIndex = plan.file;
    const ContentTypedReferenceResolver resolve =
        [&](const std::string& name, const std::string& targetClass, ContentReference& out, std::string& error)
    {
        // A reference is either "key", in the same file, or "file#key". The split is at the first
        // "#", so a key in the long form may contain further ones.
        const size_t hash = name.find('#');
        const std::string fileName = hash == std::string::npos ? m_FileNames[fileIndex] : name.substr(0, hash);
        const std::string key = hash == std::string::npos ? name : name.substr(hash + 1);
        const auto file = std::find(m_FileNames.begin(), m_FileNames.end(), fileName);
        // The built-in resources are considered only when the manifest lists no file under that
        // path, and only in the "file#key" form.
        if (file == m_FileNames.end() && fileName == kBuiltinResourcesPath && hash != std::string::npos)
            return ResolveBuiltinReference(fileIndex, key, targetClass, out, error);
        if (file == m_FileNames.end())
        {
            error = "reference to the unknown file \"" + fileName + "\"";
            return false;
        }
        const SourceFile& source = *m_Sources[static_cast<size_t>(file - m_FileNames.begin())];
        const auto found = source.keys.find(key);
        if (found == source.keys.end())
        {
            error = "dangling reference \"" + name + "\": no object has that key";
            return false;
        }
        const Plan& target = *m_Plans[found->second];
        // Checked here so that a wrong class is reported with the source's path, before it is
        // stored.
        if (!ReferenceFitsField(target, targetClass))
        {
            error = "the reference \"" + name + "\" is of class " + PlanClassName(target) + "; the field takes " +
                    (targetClass[0] != '$' ? targetClass : targetClass.substr(1));
            return false;
        }
        out.pathID = target.pathID;
        // 0 means the object's own file. Other files count from 1 in the order in which this file
        // first refers to them: the first gets 1, the second 2, and a repeated one keeps its
        // number. Serialize writes the externals in the same order.
        out.fileID = 0;
        if (fileName != m_FileNames[fileIndex])
        {
            auto& externals = m_Externals[fileIndex];
            auto at = std::find(externals.begin(), externals.end(), fileName);
            if (at == externals.end())
                at = externals.insert(externals.end(), fileName);
            out.fileID = static_cast<int32_t>(at - externals.begin()) + 1;
        }
        return true;
    };
    std::string error;
    if (!WriteFieldData(made.tree, defaults, &merged, resolve, fieldsPath, made.data, error))
        return Fail(error);
    return true;
}

// A field's reference names its class: an engine class ("Material"), which the
// object must be or derive from, or, in a script's field, "$" and a class name
// that is an engine class or a script class, which only a script component
// can be (script classes derive from one another, so any script component
// passes).
bool ContentBuilder::ReferenceFitsField(const Plan& target, const std::string& targetClass)
{
    // "Material" asks for that engine class, while "$Material" comes from a script's field. The
    // mark is removed before the lookup.
    const bool scriptField = !targetClass.empty() && targetClass[0] == '$';
    const std::string className = scriptField ? targetClass.substr(1) : targetClass;
    // Nothing to compare with, so the reference is let through.
    if (className.empty() || target.classInfo == nullptr)
        return true;
    const RuntimeClassInfo* wanted = FindSourceClass(className);
    // No engine class has this name. In a script's field it may then be a script class, which a
    // MonoBehaviour can satisfy; in an engine field the reference is accepted.
    if (wanted == nullptr)
        return !scriptField || target.classInfo == ::MonoBehaviour::GetClassInfoStatic();
    return IsDerivedFrom(target.classInfo->GetTypeIndex(), wanted);
}

// The class as an author knows it, for messages: a script component answers with its script class,
// since its engine class would be the same for all of them.
std::string ContentBuilder::PlanClassName(const Plan& target)
{
    if (!target.scriptClass.empty() && target.kind == PlanKind::Component)
        return target.scriptClass;
    return target.classInfo != nullptr ? target.classInfo->GetName() : "?";
}

// Flattens a game object and what hangs below it into a list with parent indices, for the avatar
// generator. It reads the plans and the source's fields, not the made objects, so it does not
// matter which objects have been filled already.
bool ContentBuilder::SkeletonNodes(size_t fileIndex, const std::string& name, std::vector<ContentSkeletonNode>& nodes,
                                   std::string& error) const
{
    const auto& keys = m_Sources[fileIndex]->keys;
    const auto found = keys.find(name);
    const Plan* gameObject = found != keys.end() ? m_Plans[found->second].get() : nullptr;
    // The name is looked up as a key of this file, so an object with its own "key" is found by
    // that.
    if (gameObject == nullptr || gameObject->kind != PlanKind::GameObject || gameObject->components.empty())
    {
        error = "no game object \"" + name + "\" in this source";
        return false;
    }
    // Reads one axis of a vector field, with a fallback for a missing transform, field or axis, so
    // a source may give just the values that differ.
    const auto number = [](const Plan& transform, const char* member, const char* axis, float fallback)
    {
        if (transform.fields == nullptr || !transform.fields->IsObject())
            return fallback;
        const auto object = transform.fields->FindMember(member);
        if (object == transform.fields->MemberEnd() || !object->value.IsObject())
            return fallback;
        const auto value = object->value.FindMember(axis);
        return value != object->value.MemberEnd() && value->value.IsNumber() ? value->value.GetFloat() : fallback;
    };
    nodes.clear();
    // Depth first from the game object's transform; the stack holds
    // (transform plan, parent node).
    std::vector<std::pair<int64_t, int32_t>> stack{{gameObject->components.front(), -1}};
    while (!stack.empty())
    {
        const auto [at, parent] = stack.back();
        // Example: a root with children A and B, where A has a child C, comes out as root, A, C, B
        // with the parents -1, 0, 1, 0. A parent thus stands before its children.
        stack.pop_back();
        const Plan& transform = *m_Plans[static_cast<size_t>(at)];
        ContentSkeletonNode node;
        node.parent = parent;
        if (transform.owner >= 0)
            node.name = m_Plans[static_cast<size_t>(transform.owner)]->name;
        node.position =
            Vector3f(number(transform, "m_LocalPosition", "x", 0.0f), number(transform, "m_LocalPosition", "y", 0.0f),
                     number(transform, "m_LocalPosition", "z", 0.0f));
        const char* axes[4] = {"x", "y", "z", "w"};
        // The fallback for w is 1 and for the others 0, which is the rotation that changes
        // nothing.
        for (int i = 0; i < 4; ++i)
            node.rotation[i] = number(transform, "m_LocalRotation", axes[i], i == 3 ? 1.0f : 0.0f);
        node.scale =
            Vector3f(number(transform, "m_LocalScale", "x", 1.0f), number(transform, "m_LocalScale", "y", 1.0f),
                     number(transform, "m_LocalScale", "z", 1.0f));
        // Taken before the push, so it is the index the new node gets and the parent number of its
        // children.
        const auto index = static_cast<int32_t>(nodes.size());
        nodes.push_back(node);
        // Children pushed last first, so they come out in their order.
        for (auto child = transform.children.rbegin(); child != transform.children.rend(); ++child)
            stack.push_back({*child, index});
    }
    return true;
}

// Gives the positions of a game object's direct children, in order, with the transforms of all
// their ancestors in the source applied. Like SkeletonNodes it works from the source's fields.
bool ContentBuilder::PathPoints(size_t fileIndex, const std::string& name, std::vector<Vector3f>& points,
                                std::string& error) const
{
    const auto& keys = m_Sources[fileIndex]->keys;
    const auto found = keys.find(name);
    const Plan* gameObject = found != keys.end() ? m_Plans[found->second].get() : nullptr;
    if (gameObject == nullptr || gameObject->kind != PlanKind::GameObject)
    {
        error = "no game object \"" + name + "\" in this source";
        return false;
    }
    bool curve = false;
    // One component with this script class is enough; without it the object is not accepted as a
    // path.
    for (int64_t component : gameObject->components)
        curve = curve || m_Plans[static_cast<size_t>(component)]->scriptClass == "tovanix.RNS";
    if (!curve)
    {
        error = "the game object \"" + name + "\" has no tovanix.RNS";
        return false;
    }
    // A transform's local values as the source gives them; absent ones are
    // the identity's.
    const auto number = [](const rapidjson::Value* object, const char* member, float fallback)
    {
        if (object == nullptr || !object->IsObject())
            return fallback;
        const auto value = object->FindMember(member);
        return value != object->MemberEnd() && value->value.IsNumber() ? value->value.GetFloat() : fallback;
    };
    const auto field = [](const Plan& transform, const char* member) -> const rapidjson::Value*
    {
        if (transform.fields == nullptr || !transform.fields->IsObject())
            return nullptr;
        const auto value = transform.fields->FindMember(member);
        return value != transform.fields->MemberEnd() ? &value->value : nullptr;
    };
    points.clear();
    // The first component is the object's transform, whose children are the points.
    const Plan& own = *m_Plans[static_cast<size_t>(gameObject->components.front())];
    for (int64_t child : own.children)
    {
        Vector3f point(0.0f, 0.0f, 0.0f);
        // Climbs from the child to the root. The point starts at the child's origin, and each
        // level applies scale, then rotation, then position. A child at (1, 0, 0) under a father
        // with scale 2 and position (0, 5, 0) becomes (2, 5, 0); in another order the father's
        // position would be scaled too.
        for (int64_t at = child; at >= 0; at = m_Plans[static_cast<size_t>(at)]->father)
        {
            const Plan& transform = *m_Plans[static_cast<size_t>(at)];
            const rapidjson::Value* position = field(transform, "m_LocalPosition");
            const rapidjson::Value* rotation = field(transform, "m_LocalRotation");
            const rapidjson::Value* scale = field(transform, "m_LocalScale");
            Quaternionf q;
            q.x = number(rotation, "x", 0.0f);
            q.y = number(rotation, "y", 0.0f);
            q.z = number(rotation, "z", 0.0f);
            q.w = number(rotation, "w", 1.0f);
            const Vector3f scaled(point.x * number(scale, "x", 1.0f), point.y * number(scale, "y", 1.0f),
                                  point.z * number(scale, "z", 1.0f));
            point = RotateVectorByQuat(q, scaled) +
                    Vector3f(number(position, "x", 0.0f), number(position, "y", 0.0f), number(position, "z", 0.0f));
        }
        points.push_back(point);
    }
    return true;
}

namespace
{
// One object of the built-in file. Names can repeat, so the class and path ID are kept with them.
struct BuiltinResource
{
    std::string name;
    int64_t pathID = 0;
    int32_t classID = 0;
};

// The built-in resources file's objects by name: the catalogue's rows and the
// shaders, as the built-in file is written.
const std::vector<BuiltinResource>& BuiltinResources()
{
    // Built on the first call and kept for the life of the program, so pointers to its entries
    // stay good while ResolveBuiltinReference searches.
    static const std::vector<BuiltinResource> s_Resources = []
    {
        std::vector<BuiltinResource> resources;
        BuiltinResourceTable catalogue;
        catalogue.Initialize();
        for (const BuiltinResourceTable::Row& row : catalogue.GetRows())
            resources.push_back({row.name, row.localIdentifier, row.classID});
        for (const BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
            resources.push_back({std::string(asset.description.name.c_str()), asset.localIdentifier,
                                 Shader::GetClassInfoStatic()->GetClassID()});
        return resources;
    }();
    return s_Resources;
}
} // namespace

// Looks up an object of the built-in file by name or by path ID, picks the one whose class fits
// the field, and enters the file in this file's externals.
bool ContentBuilder::ResolveBuiltinReference(size_t fileIndex, const std::string& key, const std::string& targetClass,
                                             ContentReference& out, std::string& error)
{
    const std::string file = std::string("\"") + kBuiltinResourcesPath + "\"";
    // A key of digits alone is a path ID. With at most 18 digits the number fits a signed 64-bit
    // integer, so std::stoll cannot overflow; a longer run of digits is treated as a name.
    const bool byPathID = !key.empty() && key.size() <= 18 && key.find_first_not_of("0123456789") == std::string::npos;
    // A name may stand for objects of several classes (a shader and its
    // material): the one the field takes is meant.
    const BuiltinResource* found = nullptr;
    bool named = false;
    for (const BuiltinResource& resource : BuiltinResources())
    {
        if (byPathID ? resource.pathID != std::stoll(key) : resource.name != key)
            continue;
        // Remembers that something matched before its class was tested, so the messages below can
        // tell a wrong class from an unknown name.
        named = true;
        // A plan with nothing but a class, made so that ReferenceFitsField can apply the same rule
        // as for the sources' own objects.
        Plan probe;
        probe.classInfo = FindClassByID(resource.classID);
        if (!HasRegisteredName(probe.classInfo))
            continue;
        if (probe.classInfo != nullptr && !ReferenceFitsField(probe, targetClass))
            continue;
        // Ambiguous only if two fitting objects have different path IDs; a repeat of the same ID
        // is the same object.
        if (found != nullptr && found->pathID != resource.pathID)
        {
            error = "\"" + key + "\" names more than one object in " + file + "; give its path ID";
            return false;
        }
        found = &resource;
    }
    // A path ID passes the same class check a name does: a number naming an
    // object the field cannot take, or none at all, loads as a broken link.
    if (found == nullptr && byPathID)
    {
        error = named ? "path ID " + key + " in " + file + " is of no class the field takes (" + targetClass + ")"
                      : "no object has the path ID " + key + " in " + file;
        return false;
    }
    if (found == nullptr)
    {
        error = named ? "\"" + key + "\" in " + file + " is of no class the field takes (" + targetClass + ")"
                      : "no object is named \"" + key + "\" in " + file + " (name one or give its path ID)";
        return false;
    }
    out.pathID = found->pathID;
    auto& externals = m_Externals[fileIndex];
    auto at = std::find(externals.begin(), externals.end(), std::string(kBuiltinResourcesPath));
    if (at == externals.end())
        at = externals.insert(externals.end(), kBuiltinResourcesPath);
    // Shares the numbering of the file's other externals, so the built-in file gets the next free
    // number on its first use and keeps it.
    out.fileID = static_cast<int32_t>(at - externals.begin()) + 1;
    return true;
}

// Each stage must name a listed file and, if the game supplies a test for stage keys, pass that
// test. It needs only the manifest, which is why LoadStages can use it as well.
bool ContentBuilder::CheckStageNames()
{
    const std::string where = std::string(kContentManifest) + ": stages: ";
    for (const Stage& stage : m_Stages)
    {
        if (std::find(m_FileNames.begin(), m_FileNames.end(), stage.scene) == m_FileNames.end())
            return Fail(where + "no file \"" + stage.scene + "\" for the stage \"" + stage.stage + "\"");
        // The game's tool knows its catalogue; without one any key stands.
        const auto& isStageKey = ContentGame().isStageKey;
        if (isStageKey && !isStageKey(stage.stage))
            return Fail(where + "the stage \"" + stage.stage + "\" of \"" + stage.scene +
                        "\" is not in the level catalogue");
    }
    return true;
}

// Looks at the content as a whole once it is loaded: stages against the build's scene list, then
// the content rules and the audio data. The rendering warnings gathered on the way do not make it
// fail.
bool ContentBuilder::Check()
{
    if (!CheckStageNames())
        return false;
    const std::string where = std::string(kContentManifest) + ": stages: ";
    for (const Stage& stage : m_Stages)
    {
        // A level opened alone takes its scene's name as its stage key: the
        // build's scene list must name "levelN" after the stage.
        if (stage.scene.rfind("level", 0) != 0)
            continue;
        const std::string number = stage.scene.substr(5);
        // Takes "level" followed by one to four digits; "levelselect" and plain "level" are not
        // numbered levels and are passed over.
        if (number.empty() || number.size() > 4 || number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const size_t index = std::stoul(number);
        for (const auto& plan : m_Plans)
        {
            if (plan->classInfo != BuildSettings::GetClassInfoStatic() || plan->fields == nullptr ||
                !plan->fields->IsObject())
                continue;
            const auto scenes = plan->fields->FindMember("scenes");
            if (scenes == plan->fields->MemberEnd() || !scenes->value.IsArray())
                continue;
            // An index past the end of the list gives an empty name, which then fails the
            // comparison with the stage's key.
            std::string name = index < scenes->value.Size() && scenes->value[index].IsString()
                                   ? scenes->value[index].GetString()
                                   : std::string();
            // Drops the folders and then the extension: "Scenes/Cave.scene" becomes "Cave". A name
            // without a dot stays whole.
            name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
            name = name.substr(0, name.rfind('.'));
            if (name != stage.stage)
                return Fail(where + "the build's scene " + std::to_string(index) + " is \"" + name +
                            "\", not the stage \"" + stage.stage + "\" of \"" + stage.scene + "\"");
        }
    }
    CollectRenderingPathWarnings();
    std::string error;
    // Resource bytes under the names that FillObject gave out, so a clip's stored resource name
    // leads to its bytes. The pointers lead into m_Resources, which does not change here.
    std::map<std::string, const std::vector<uint8_t>*> resources;
    for (size_t i = 0; i < m_FileNames.size() && i < m_Resources.size(); ++i)
        resources[m_FileNames[i] + ".resource"] = &m_Resources[i];
    return (CheckContentRules(m_Objects, m_FileNames, m_Externals, error) &&
            CheckAudioClipData(m_Objects, m_FileNames, m_Externals, resources, error)) ||
           Fail(error);
}

namespace
{
// The rendering paths a shader kind of the builder draws under: vertex lit
// (0) takes a pass of light mode Always or Vertex, forward (1) one of Always
// or ForwardBase (as the forward render loop's pass filter); a pass without
// a light mode is Always.
bool ShaderKindDrawsUnder(const std::string& kind, int32_t path)
{
    ShaderAssetDescription description;
    // A kind that cannot be made here says nothing about its passes, so it counts as drawing and
    // gives no warning.
    if (!MakeContentShaderAsset(kind, description))
        return true;
    const int32_t lightModeTag = ShaderTagRegistry::Intern("LIGHTMODE");
    const int32_t always = ShaderTagRegistry::Intern("Always");
    const int32_t wanted = ShaderTagRegistry::Intern(path == 0 ? "Vertex" : "ForwardBase");
    for (const SerializedSubShader& sub : description.shader.m_SubShaders)
        for (const SerializedPass& pass : sub.m_Passes)
        {
            // The pass's state tags are tried first and its own tags second. A pass with the light
            // mode in neither is treated as Always, and one fitting pass is enough.
            auto found = pass.m_State.m_Tags.tags.find(lightModeTag);
            if (found == pass.m_State.m_Tags.tags.end())
            {
                found = pass.m_Tags.tags.find(lightModeTag);
                if (found == pass.m_Tags.tags.end())
                    return true;
            }
            if (found->second == always || found->second == wanted)
                return true;
        }
    return false;
}

const char* RenderingPathName(int32_t path)
{
    return path == 0 ? "vertex-lit" : "forward";
}
} // namespace

void ContentBuilder::CollectRenderingPathWarnings()
{
    // Starts afresh, so a second Check does not list each warning twice.
    m_Warnings.clear();
    // A camera's -1 takes the graphics settings' tier, as the player's does.
    int32_t tierPath = 1;
    for (const auto& made : m_Objects)
        if (const auto* settings = ObjectCast<GraphicsSettings>(made->object))
            tierPath = settings->GetActiveTierSettings().renderingPath;
    // Finds the plan behind a reference as a source writes it, "key" or "file#key", starting from
    // the given file. Null references, unknown files and unknown keys give null, and the callers
    // then skip the object.
    auto findPlan = [&](size_t fileIndex, const rapidjson::Value& reference) -> const Plan*
    {
        if (!reference.IsString())
            return nullptr;
        std::string key = reference.GetString();
        const size_t hash = key.find('#');
        if (hash != std::string::npos)
        {
            const auto file = std::find(m_FileNames.begin(), m_FileNames.end(), key.substr(0, hash));
            if (file == m_FileNames.end())
                return nullptr;
            fileIndex = static_cast<size_t>(file - m_FileNames.begin());
            key = key.substr(hash + 1);
        }
        const auto found = m_Sources[fileIndex]->keys.find(key);
        return found != m_Sources[fileIndex]->keys.end() ? m_Plans[found->second].get() : nullptr;
    };
    auto member = [](const Plan& plan, const char* name) -> const rapidjson::Value*
    {
        if (plan.fields == nullptr || !plan.fields->IsObject())
            return nullptr;
        const auto found = plan.fields->FindMember(name);
        return found != plan.fields->MemberEnd() ? &found->value : nullptr;
    };
    for (size_t fileIndex = 0; fileIndex < m_FileNames.size(); ++fileIndex)
    {
        // The scene's cameras by the path each draws with (deferred paths
        // fall back to forward where they cannot run, and are left alone).
        struct PathCamera
        {
            const Plan* plan;
            int32_t path;
            uint32_t cullingMask;
        };
        std::vector<PathCamera> cameras;
        for (const auto& plan : m_Plans)
        {
            if (plan->file != fileIndex || plan->classInfo != Camera::GetClassInfoStatic())
                continue;
            const rapidjson::Value* path = member(*plan, "m_RenderingPath");
            // A path that is missing or is not a whole number is treated like a stored -1.
            int32_t value = path != nullptr && path->IsInt() ? path->GetInt() : -1;
            if (value == -1)
                value = tierPath;
            // A camera sees only the layers of its culling mask (all by
            // default).
            uint32_t mask = 0xFFFFFFFFu;
            if (const rapidjson::Value* culling = member(*plan, "m_CullingMask");
                culling != nullptr && culling->IsObject() && culling->HasMember("m_Bits") &&
                (*culling)["m_Bits"].IsInt64())
                mask = static_cast<uint32_t>((*culling)["m_Bits"].GetInt64());
            // Other paths are not recorded, so they lead to no warning.
            if (value == 0 || value == 1)
                cameras.push_back(PathCamera{plan.get(), value, mask});
        }
        // Without such a camera the file's renderers have nothing to be compared with.
        if (cameras.empty())
            continue;
        for (const auto& plan : m_Plans)
        {
            if (plan->file != fileIndex || plan->classInfo == nullptr ||
                !IsDerivedFrom(plan->classInfo->m_TypeIndex, Renderer::GetClassInfoStatic()))
                continue;
            const rapidjson::Value* materials = member(*plan, "m_Materials");
            if (materials == nullptr || !materials->IsArray())
                continue;
            // The layer belongs to the renderer's game object, and 0 is used when the source gives
            // none.
            int64_t layer = 0;
            if (plan->owner >= 0)
                if (const rapidjson::Value* value = member(*m_Plans[static_cast<size_t>(plan->owner)], "m_Layer");
                    value != nullptr && value->IsInt64())
                    layer = value->GetInt64();
            for (const rapidjson::Value& reference : materials->GetArray())
            {
                const Plan* material = findPlan(fileIndex, reference);
                const rapidjson::Value* shaderReference = material != nullptr ? member(*material, "m_Shader") : nullptr;
                // A short reference is relative to the file it stands in, so the shader is looked
                // up from the material's file, which may differ from the renderer's.
                const Plan* shader = shaderReference != nullptr ? findPlan(material->file, *shaderReference) : nullptr;
                // Passes are known only for shaders generated from a kind given as a string;
                // others are skipped.
                if (shader == nullptr || shader->generate == nullptr || !shader->generate->IsObject() ||
                    !shader->generate->HasMember("shader") || !(*shader->generate)["shader"].IsString())
                    continue;
                const std::string kind = (*shader->generate)["shader"].GetString();
                for (const auto& [camera, path, cullingMask] : cameras)
                {
                    // The range test comes first because shifting a 32-bit value by more than 31,
                    // or by a negative count, is undefined. Layer 5 tests bit 1 << 5 = 32 of the
                    // mask.
                    if (layer < 0 || layer > 31 || (cullingMask & (1u << layer)) == 0 ||
                        ShaderKindDrawsUnder(kind, path))
                        continue;
                    const std::string cameraName = m_Plans[static_cast<size_t>(camera->owner)]->name;
                    m_Warnings.push_back(plan->path + ": the material \"" + material->key + "\" has the \"" + kind +
                                         "\" shader, which has no pass for the " + RenderingPathName(path) +
                                         " rendering path of the camera \"" + cameraName +
                                         "\": the camera draws nothing of it (" +
                                         (path == 0 ? "\"m_RenderingPath\": 1 draws it forward"
                                                    : "\"m_RenderingPath\": 0 draws it vertex lit") +
                                         ")");
                }
            }
        }
    }
}

// Builds the output in memory, by file name: one serialized file per manifest entry, a resource
// file where a generator produced bytes, and the built-in resources.
bool ContentBuilder::Serialize(FileBytes& out)
{
    out.clear();
    for (size_t fileIndex = 0; fileIndex < m_FileNames.size(); ++fileIndex)
    {
        SerializedFileWriterSettings settings;
        SerializedFileWriter writer{settings};
        std::vector<dynamic_array<uint8_t>> data;
        // The buffers are handed to the writer by reference and must stay in place until Write, so
        // room for all of them is reserved up front.
        data.reserve(m_Objects.size());
        for (size_t i = 0; i < m_Objects.size(); ++i)
        {
            // m_Plans[i] and m_Objects[i] describe the same object; the plan knows its file.
            if (m_Plans[i]->file != fileIndex)
                continue;
            MadeObject& made = *m_Objects[i];
            data.emplace_back(kMemTempAlloc);
            data.back().Resize(made.data.size(), true);
            std::copy(made.data.begin(), made.data.end(), data.back().begin());
            if (!writer.AddObjectData(made.pathID, *made.object, data.back(), made.script))
                return Fail(m_FileNames[fileIndex] + ": path ID " + std::to_string(made.pathID) + " is used twice");
        }
        // Written in list order, because a stored file ID is the position in this list plus one.
        for (const std::string& external : m_Externals[fileIndex])
        {
            ExternalFileReference entry;
            entry.m_PathName = core::string(external.c_str());
            writer.AddExternal(entry);
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        if (!writer.Write(bytes))
            return Fail(m_FileNames[fileIndex] + ": the serialized-file writer refused the objects");
        out[m_FileNames[fileIndex]] = std::vector<uint8_t>(bytes.begin(), bytes.end());
        // A file whose objects stored no streams gets no resource file.
        if (!m_Resources[fileIndex].empty())
        {
            const std::string resourceName = m_FileNames[fileIndex] + ".resource";
            // A listed file of that name would be overwritten by it, or overwrite it.
            if (std::find(m_FileNames.begin(), m_FileNames.end(), resourceName) != m_FileNames.end())
                return Fail(std::string(kContentManifest) + ": files: \"" + resourceName +
                            "\" is the resource file of \"" + m_FileNames[fileIndex] + "\"");
            out[resourceName] = m_Resources[fileIndex];
        }
    }
    // The built-in resources, made the way the player's own data folder has
    // them, so the player needs nothing beside this folder.
    if (out.count(kBuiltinResourcesFileName) != 0)
        return Fail(std::string(kContentManifest) + ": files: \"" + kBuiltinResourcesFileName +
                    "\" is the built-in resources file");
    dynamic_array<uint8_t> builtins(kMemTempAlloc);
    if (!SerializeBuiltinResources(*PersistentManagerInstance(), kBuiltinResourcesFileName, nullptr, builtins))
        return Fail(std::string("the built-in resources (\"") + kBuiltinResourcesFileName + "\") could not be made");
    out[kBuiltinResourcesFileName] = std::vector<uint8_t>(builtins.begin(), builtins.end());
    return true;
}

// Makes all files in memory, writes them into a temporary folder beside the target and then swaps
// the folders, so an error while building or writing leaves the existing folder as it was.
bool ContentBuilder::WriteFolder(const std::string& folder, FileBytes* written)
{
    FileBytes files;
    if (!Serialize(files))
        return false;
    namespace fs = std::filesystem;
    std::error_code code;
    // "out/" names the folder "out": the temporary and old folders are its
    // siblings, never inside it.
    fs::path target = fs::path(folder).lexically_normal();
    if (!target.has_filename() && target.has_parent_path())
        target = target.parent_path();
    // The temporary and old folders are named by adding to the target's own name, so a target
    // without a real name has nothing to build on.
    if (target.empty() || target.filename() == "." || target.filename() == "..")
        return Fail("cannot write the content into \"" + folder + "\": name the folder itself");
    const fs::path temporary = target.string() + ".partial";
    // Removes what an interrupted earlier run may have left, so that no stale file ends up in the
    // new folder.
    fs::remove_all(temporary, code);
    // create_directories also returns false when the folder already exists, so only a set error
    // code counts as a failure.
    if (!fs::create_directories(temporary, code) && code)
        return Fail("cannot make the folder " + temporary.string() + ": " + code.message());
    for (const auto& file : files)
    {
        const fs::path path = temporary / file.first;
        std::FILE* stream = std::fopen(path.c_str(), "wb");
        if (stream == nullptr)
            return Fail("cannot write " + path.string());
        const bool ok = std::fwrite(file.second.data(), 1, file.second.size(), stream) == file.second.size();
        // Closing can fail too, when buffered bytes are written at that moment. It stands first in
        // the condition so that the stream is closed even after a short write. An empty file
        // passes, as 0 bytes written equals its size.
        if (std::fclose(stream) != 0 || !ok)
            return Fail("cannot write " + path.string());
    }
    // The old folder goes only once the new one is complete.
    const fs::path old = target.string() + ".old";
    fs::remove_all(old, code);
    if (fs::exists(target))
    {
        // The existing folder is moved aside first, because a folder cannot be renamed onto one
        // that has files in it.
        fs::rename(target, old, code);
        if (code)
            return Fail("cannot replace " + target.string() + ": " + code.message());
    }
    fs::rename(temporary, target, code);
    if (code)
        return Fail("cannot rename " + temporary.string() + " to " + target.string() + ": " + code.message());
    fs::remove_all(old, code);
    // The files are moved, not copied, to the caller. It gets them only after the swap has
    // succeeded.
    if (written != nullptr)
        *written = std::move(files);
    return true;
}

// Hashes names and contents together. Each file adds its name, a zero byte, its size in eight
// bytes and its bytes; the zero and the size mark the borders, so moving a byte from one part to
// the next changes the input.
std::string ContentBuilder::ContentHash(const FileBytes& files)
{
    std::vector<uint8_t> all;
    for (const auto& file : files)
    {
        all.insert(all.end(), file.first.begin(), file.first.end());
        all.push_back(0);
        const uint64_t size = file.second.size();
        all.insert(all.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 8);
        all.insert(all.end(), file.second.begin(), file.second.end());
    }
    uint64_t first = 0;
    uint64_t second = 0;
    SpookyHashV2(all.data(), all.size(), first, second);
    // Two 64-bit numbers of 16 hex digits each, padded with zeros, and the terminator: 33
    // characters.
    char text[33];
    std::snprintf(text, sizeof(text), "%016llx%016llx", static_cast<unsigned long long>(first),
                  static_cast<unsigned long long>(second));
    return text;
}

// Lists the engine classes first and the script classes after them, each group sorted and without
// repeats.
std::vector<std::string> ContentClassNames()
{
    dynamic_array<const RuntimeClassInfo*> classes(kMemTempAlloc);
    FindAllDerivedClasses(Object::GetClassInfoStatic(), classes, 1);
    std::vector<std::string> names;
    for (const RuntimeClassInfo* classInfo : classes)
    {
        // What a source names: an asset's or a component's class (game
        // objects, transforms and scripts are the builder's to make).
        if (classInfo == GameObject::GetClassInfoStatic() || classInfo == MonoScript::GetClassInfoStatic() ||
            classInfo == Transform::GetClassInfoStatic() || classInfo == UI::RectTransform::GetClassInfoStatic() ||
            classInfo == ::MonoBehaviour::GetClassInfoStatic() || classInfo->m_Factory == nullptr ||
            !HasRegisteredName(classInfo))
            continue;
        names.emplace_back(classInfo->GetName());
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Then the script classes a component may name ("script"): every
    // behaviour of the registered images that can be made, by full name.
    const ScriptingClassPtr behaviour = FindScriptClassSilent(kEngineAssembly, "VeltoEngine", "MonoBehaviour");
    std::vector<std::string> scripts;
    for (const core::string& imageName : RegisteredImageNames())
    {
        ambrel::Assembly* assembly = RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), imageName.c_str());
        const ambrel::Image* image = assembly != nullptr ? RuntimeApiAssemblyGetImage(assembly) : nullptr;
        if (image == nullptr || behaviour == nullptr)
            continue;
        for (const ambrel::Class* klass : image->m_Classes)
        {
            // A source names a class as "namespace.Name": nested, generic and
            // namespace-less classes cannot be named.
            if (klass == behaviour || klass->m_Namespace.empty() || klass->m_DeclaringClass != nullptr ||
                klass->m_IsGenericDefinition || klass->IsAbstract() || !ambrel::IsSubclassOf(klass, behaviour, false))
                continue;
            scripts.push_back(klass->m_Namespace + "." + klass->m_Name);
        }
    }
    std::sort(scripts.begin(), scripts.end());
    scripts.erase(std::unique(scripts.begin(), scripts.end()), scripts.end());
    names.insert(names.end(), scripts.begin(), scripts.end());
    return names;
}

namespace
{
// The script class a source names as "namespace.Name", or null.
const ambrel::Class* FindScriptClass(const std::string& scriptName)
{
    // Splits at the last dot, so a namespace may contain dots itself. A name without one gives
    // null, and if two images hold the class the first registered wins.
    const size_t dot = scriptName.rfind('.');
    if (dot == std::string::npos)
        return nullptr;
    const std::string nameSpace = scriptName.substr(0, dot);
    const std::string name = scriptName.substr(dot + 1);
    for (const core::string& imageName : RegisteredImageNames())
    {
        ambrel::Assembly* assembly = RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), imageName.c_str());
        const ambrel::Image* image = assembly != nullptr ? RuntimeApiAssemblyGetImage(assembly) : nullptr;
        if (image == nullptr)
            continue;
        for (const ambrel::Class* klass : image->m_Classes)
            if (klass->m_DeclaringClass == nullptr && klass->m_Namespace == nameSpace && klass->m_Name == name)
                return klass;
    }
    return nullptr;
}
} // namespace

std::string ContentClassMenuPath(const std::string& scriptName)
{
    return VeltoEngine::ComponentMenuPathOf(FindScriptClass(scriptName));
}

int32_t ContentClassMenuOrder(const std::string& scriptName)
{
    return VeltoEngine::ComponentMenuOrderOf(FindScriptClass(scriptName));
}

std::vector<std::pair<std::string, std::string>> ContentClassFieldTooltips(const std::string& scriptName)
{
    std::vector<std::pair<std::string, std::string>> tooltips;
    // The entries belong to a temporary list, so their strings can be moved out of it.
    for (VeltoEngine::FieldTooltipEntry& entry : VeltoEngine::FieldTooltipsOf(FindScriptClass(scriptName)))
        tooltips.emplace_back(std::move(entry.field), std::move(entry.tooltip));
    return tooltips;
}

namespace
{
// The fields of a class that FillObject sets itself and refuses from a
// source ("set by the builder"): a component's owner and script, and the
// build's version.
std::vector<std::string> FieldsTheBuilderSets(const RuntimeClassInfo* classInfo, bool script)
{
    // Has to agree with the setMember calls in FillObject that refuse a source's value; a field
    // added there needs an entry here to be marked in the descriptions.
    std::vector<std::string> fields;
    if (script || IsDerivedFrom(classInfo->m_TypeIndex, Velto::Component::GetClassInfoStatic()))
        fields.emplace_back("m_GameObject");
    if (script)
        fields.emplace_back("m_Script");
    if (classInfo == BuildSettings::GetClassInfoStatic())
        fields.emplace_back("m_Version");
    return fields;
}

// Writes the title and then one line per top-level field in stored order, such as "  m_Seconds
// (float) = 0.5", with the value as compact JSON. Fields in builderSet get a mark at the end of
// their line.
void DescribeFields(const std::string& title, const TypeTree& tree, const rapidjson::Document& defaults,
                    const std::vector<std::string>& builderSet, std::string& out)
{
    out = title + "\n";
    for (TypeTreeIterator field = tree.Root().FirstChild(); !field.IsNull(); field = field.NextSibling())
    {
        std::string value = "null";
        const auto member = defaults.FindMember(field.FieldName());
        if (member != defaults.MemberEnd())
        {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            member->value.Accept(writer);
            value.assign(buffer.GetString(), buffer.GetSize());
        }
        // References are named in a source, never by the stored numbers.
        if (IsReferenceTypeName(field.TypeName()))
            value = "null";
        out += std::string("  ") + field.FieldName() + " (" + field.TypeName() + ") = " + value;
        if (std::find(builderSet.begin(), builderSet.end(), field.FieldName()) != builderSet.end())
            out += "  [set by the builder]";
        out += "\n";
    }
}

// A script class ("tovanix.Wave") is described as the builder makes it: a
// component of a game object in a one-object source.
bool DescribeScriptClass(const std::string& className, std::string& out, std::string& error)
{
    std::error_code failed;
    const std::filesystem::path base = std::filesystem::temp_directory_path(failed);
    std::string folder = (base / "velto-content-describe-XXXXXX").string();
    // mkdtemp replaces the six X in the string itself with characters that make the name unique,
    // and creates the folder.
    if (failed || mkdtemp(folder.data()) == nullptr)
    {
        error = "no temporary folder for describing \"" + className + "\"";
        return false;
    }
    // The JSON writer adds the quotes and escapes special characters, so a class name with a quote
    // in it cannot change the structure of the source written below.
    rapidjson::StringBuffer name;
    {
        rapidjson::Writer<rapidjson::StringBuffer> writer(name);
        writer.String(className.c_str(), static_cast<rapidjson::SizeType>(className.size()));
    }
    bool written = true;
    // Both calls share one flag: once a write, an open or a close fails, written stays false. The
    // stream is closed even after a failed write.
    const auto write = [&](const char* file, const std::string& text)
    {
        FILE* stream = std::fopen((std::filesystem::path(folder) / file).c_str(), "wb");
        written = written && stream != nullptr && std::fwrite(text.data(), 1, text.size(), stream) == text.size();
        if (stream != nullptr)
            written = std::fclose(stream) == 0 && written;
    };
    write("content.json", R"({"files": [{"name": "describe", "source": "describe.json"}]})");
    // A script class is found in whichever of the registered images has it.
    write("describe.json",
          std::string(R"({"objects": [{"gameObject": "A", "components": [{"script": )") + name.GetString() + "}]}]}");
    bool described = false;
    if (!written)
        error = "no temporary folder for describing \"" + className + "\"";
    else
    {
        // The builder lives in this block, so it and its objects are gone before the folder is
        // removed.
        ContentBuilder builder(folder);
        const bool loaded = builder.Load();
        if (!loaded)
            error = builder.Error();
        for (const auto& made : builder.Objects())
        {
            if (!loaded)
                break;
            // The default key that PlanGameObject gives the component: the game object "A", a
            // slash and the class name.
            if (made->key != "A/" + className)
                continue;
            rapidjson::Document defaults;
            if (!DumpFieldData(made->tree, made->data.data(), made->data.size(), defaults) || !defaults.IsObject())
                break;
            DescribeFields(className, made->tree, defaults,
                           FieldsTheBuilderSets(::MonoBehaviour::GetClassInfoStatic(), true), out);
            described = true;
        }
        // An error from Load is kept; the general text is for the case where loading worked but no
        // description came out.
        if (!described && error.empty())
            error = "\"" + className + "\" could not be described";
    }
    // Reached whether or not the class was described. A failure to remove the folder does not
    // change the result.
    std::filesystem::remove_all(folder, failed);
    return described;
}
} // namespace

// Gives a text of a class's fields with their default values. A name with a dot is a script class,
// which goes through a small build of its own; an engine class is made directly and its stored
// form read back.
bool DescribeContentClass(const std::string& className, std::string& out, std::string& error)
{
    if (className.find('.') != std::string::npos)
        return DescribeScriptClass(className, out, error);
    const RuntimeClassInfo* classInfo = FindSourceClass(className);
    if (classInfo == nullptr || classInfo->IsAbstract() || classInfo->m_Factory == nullptr)
    {
        error = "unknown class \"" + className + "\" (--classes lists them)";
        return false;
    }
    // A global manager files itself in the manager table when made: the
    // running ones stay.
    GameManager* running[kManagerSlotCount];
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        running[slot] = GetManagerFromTable(slot);
    Object* object = Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault);
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        if (GetManagerFromTable(slot) != running[slot])
            SetManagerInTable(slot, running[slot]);
    if (object == nullptr)
    {
        error = "the class \"" + className + "\" cannot be made";
        return false;
    }
    object->Reset();
    // The default a build stores, not the clock-seeded one a new system draws.
    if (auto* particles = ObjectCast<ParticleSystem>(object))
        particles->GetMainSettings().randomSeed = 0;
    TypeTree tree;
    BuildObjectTypeTree(*object, tree, kTransferNoOptions);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    const bool written = WriteObjectToMemory(*object, data, kTransferNoOptions);
    // The tree and the bytes hold all that is needed from here on, so the object is destroyed
    // before the checks and the error return below does not leak it.
    DestroyObject(object);
    rapidjson::Document defaults;
    if (!written || tree.Root().IsNull() || !DumpFieldData(tree, data.data(), data.size(), defaults) ||
        !defaults.IsObject())
    {
        error = "the class \"" + className + "\" has no stored layout";
        return false;
    }
    DescribeFields(className, tree, defaults, FieldsTheBuilderSets(classInfo, false), out);
    return true;
}
