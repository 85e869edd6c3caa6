#pragma once
// The content builder: reads the JSON sources of the player's data folder,
// makes every object in memory through the class registry (engine classes)
// and the script runtime's field tables (script components), fills its
// fields by their serialized names and writes the files with the
// serialized-file writer, type trees included.
//
// Sources. "<data>/content.json" lists the files to write, each with the
// source that describes it:
//   {"files": [{"name": "level0", "source": "level0.json"}, ...],
//    "stages": [{"scene": "level0", "stage": "Stage_11"}]}
// A source holds "objects": assets ({"class": ..., "name": ..., "fields":
// {...}}) and game objects ({"gameObject": "Name", "transform": {...},
// "components": [{"class": "Camera", "fields": {...}}, {"script":
// "tovanix.Level", "fields": {...}}], "children": [...]}); a script component
// may give its script's "executionOrder" (the same for every component of one
// script in a file; 0 when none gives it). Every object has a
// key, by which references name it: its "key", else its name; a component's
// key is its game object's key, "/" and its class (script class for a script
// component) unless it gives its own; a reference into another file is that
// file's name, "#" and the key. Path IDs follow source order (game object,
// transform, components, children), an asset may give its own "pathID", and
// the scripts the file uses follow, one MonoScript per class in name order.
// The built-in resources ("velto default resources": textures, the font, the
// shaders) are written beside the listed files; a reference to one of them is
// "Library/velto default resources#" and its path ID or its name
// ("Library/velto default resources#Hidden/Internal-Text").
// "stages" names the scene files that are battle stages with their stage
// keys, which must be ones the game's level catalogue knows; the build's scene
// list must name scene file "levelN" after its stage, since a level opened
// alone takes its scene's name as its stage key.
//
// Output is deterministic: ascending path IDs, no timestamps, the engine's
// fixed version text. The folder is written under a temporary name and
// renamed when complete, so an interrupted build leaves no half folder.
//
// Errors name the source file and the JSON path ("level0.json:
// objects[2].components[0].fields.count: expected a whole number (int),
// found a string"). One builder at a time, on the main thread, after
// StartContentRuntime.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/files/serialized/SerializedFile.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/serialize/TypeTree.h"

class Object;
struct ContentReference;
struct ContentSkeletonNode;

// Starts the engine without graphics and the script runtime with the script
// images the program registered before (the engine's at least), once per
// process. False when the engine's image is not registered. A game's own tool
// registers its images and calls RunContentTool (ContentTool.h), which starts
// it.
bool StartContentRuntime();
// Stops the script runtime StartContentRuntime started, once every builder is
// gone: the script objects nothing holds are finalised, so the engine records
// they own are freed. The runtime does not start again in this process.
void StopContentRuntime();

// The classes a source may name (assets' and components'), sorted.
std::vector<std::string> ContentClassNames();
// The editor's component-menu path a script class (by full name) declares,
// or empty; --classes prints it after the name, separated by a tab, and the
// fields' tooltips on the lines below, indented.
std::string ContentClassMenuPath(const std::string& scriptName);
// The order within its menu a script class declares with its path, 0 when
// it gives none; --classes prints it after the path, separated by a tab.
int32_t ContentClassMenuOrder(const std::string& scriptName);
// The fields of a script class that carry an editor tooltip, in declaration
// order: (field name, tooltip).
std::vector<std::pair<std::string, std::string>> ContentClassFieldTooltips(const std::string& scriptName);
// A class's stored fields, one a line: "  <name> (<type>) = <default as
// JSON>" under the class's name (a reference's default is null). False with
// error set for a class no source can name. After StartContentRuntime.
bool DescribeContentClass(const std::string& className, std::string& out, std::string& error);

// Limits on outside data: a source's bytes and the objects of all sources.
inline constexpr size_t kMaxContentSourceBytes = 16u << 20;
inline constexpr size_t kMaxContentObjects = 65536;

class ContentBuilder
{
public:
    struct MadeObject
    {
        std::string file;
        std::string key;
        // Where the source describes it: "<source file>: <JSON path>".
        std::string path;
        int64_t pathID = 0;
        Object* object = nullptr;
        SerializedScriptType script{-1, 0};
        TypeTree tree;
        std::vector<uint8_t> data;
    };
    using FileBytes = std::map<std::string, std::vector<uint8_t>>;
    struct Stage
    {
        std::string scene;
        std::string stage;
    };

    explicit ContentBuilder(std::string sourceFolder);
    ~ContentBuilder();
    ContentBuilder(const ContentBuilder&) = delete;
    ContentBuilder& operator=(const ContentBuilder&) = delete;

    // Reads every source and makes every object; false with Error() set.
    bool Load();
    // Reads only the manifest and checks its stages' names (each scene listed,
    // each stage in the level catalogue): what seeding a run's preferences
    // needs, without making the objects. Use it instead of Load and Check.
    bool LoadStages();
    // The content rules beyond the types: the stages (see above), then the
    // game's own (ContentChecks.h).
    bool Check();
    // Every file's bytes, by file name.
    bool Serialize(FileBytes& out);
    // Serialize, then the files into folder (replaced as a whole).
    bool WriteFolder(const std::string& folder, FileBytes* written = nullptr);

    // A digest of every file's name and bytes, 32 hexadecimal digits.
    static std::string ContentHash(const FileBytes& files);

    const std::string& Error() const { return m_Error; }
    // What Check found that builds but is likely not what the sources mean:
    // a renderer whose material's shader (one the builder generates) has no
    // pass for the rendering path of a camera of its scene, so that camera
    // draws nothing of it. Each names the file and the JSON path.
    const std::vector<std::string>& Warnings() const { return m_Warnings; }
    const std::vector<std::unique_ptr<MadeObject>>& Objects() const { return m_Objects; }
    const std::vector<std::string>& FileNames() const { return m_FileNames; }
    const std::vector<Stage>& Stages() const { return m_Stages; }

private:
    struct SourceFile;
    struct Plan;

    bool Fail(const std::string& message);
    // The manifest's files (their names in FileNames(), their sources in
    // sources) and stages.
    bool ReadManifest(std::vector<std::string>& sources);
    bool CheckStageNames();
    void CollectRenderingPathWarnings();
    bool LoadSource(size_t fileIndex, const std::string& sourceName);
    // The global managers of the plans from firstPlan on at their table
    // slots' path IDs; false when one the player starts with is missing.
    bool PlaceGlobalManagers(size_t fileIndex, size_t firstPlan, const std::string& sourceName);
    bool PlanObject(size_t fileIndex, const void* json, const std::string& path);
    // A script object: script data as an asset, without a game object.
    bool PlanScriptObject(size_t fileIndex, const void* json, const std::string& path);
    bool PlanGameObject(size_t fileIndex, const void* json, const std::string& path, int64_t parent,
                        std::vector<int64_t>& siblings);
    // The script images the data names (its script manager's assembly
    // names) and each script class's image.
    bool ChooseScriptImages();
    bool MakeObjects();
    bool FillObject(size_t planIndex);
    bool CheckStoredListeners(size_t planIndex);
    // The world positions of the child transforms of the same-file game
    // object named name (its key), which must carry a tovanix.RNS.
    bool PathPoints(size_t fileIndex, const std::string& name, std::vector<Vector3f>& points, std::string& error) const;
    // The transforms of the same-file game object named name and below it.
    bool SkeletonNodes(size_t fileIndex, const std::string& name, std::vector<ContentSkeletonNode>& nodes,
                       std::string& error) const;
    // Whether the object suits a field referring to targetClass (the text
    // inside the field type's "PPtr<...>").
    static bool ReferenceFitsField(const Plan& target, const std::string& targetClass);
    static std::string PlanClassName(const Plan& target);
    // A reference into the built-in resources file by path ID or by name
    // (of an object the field's class takes).
    bool ResolveBuiltinReference(size_t fileIndex, const std::string& key, const std::string& targetClass,
                                 ContentReference& out, std::string& error);

    std::string m_SourceFolder;
    std::string m_Error;
    std::vector<std::string> m_Warnings;
    std::vector<std::string> m_FileNames;
    std::vector<Stage> m_Stages;
    std::vector<std::unique_ptr<SourceFile>> m_Sources;
    std::vector<std::unique_ptr<Plan>> m_Plans;
    std::vector<std::unique_ptr<MadeObject>> m_Objects;
    // Per file: the external files its references reach, in order of first use.
    std::vector<std::vector<std::string>> m_Externals;
    // Per file: its resource file's bytes (generated sounds).
    std::vector<std::vector<uint8_t>> m_Resources;
};
