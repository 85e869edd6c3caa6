#pragma once
// The test world of script-field serialization: the object model, the script
// runtime, the real "VeltoEngine.dll" and a game image "Assembly - Fields.dll"
// with the script classes below, under a MonoManager that opened both. A
// recording back end registered as every kind's table turns a command list
// into the text of what it visits, so that a test reads which fields are
// transferred, in which order and with which operation.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Runtime/Mono/serialize/ManagedTransferTable.h"
#include "Runtime/objects/serialize/GUIStyle.h"
#include "Scripts/VeltoEngine/ISerializationCallbackReceiver.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/SerializableValues.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace FieldScripts
{
// Everything a callback or an operation does is appended here.
std::vector<std::string>& FieldLog();

class Rules : public VeltoEngine::MonoBehaviour
{
public:
    int32_t publicInt = 0;
    int32_t privateSerialized = 0;
    int32_t privatePlain = 0;
    static inline int32_t staticInt = 0;
    int32_t readonlyInt = 0;
    int32_t notSerialized = 0;
    Ref<System::Action<>> callback;
    Ref<System::Collections::Generic::Dictionary<int32_t, int32_t>> dictionary;
    int32_t dotted = 0;
    Ref<Rules> sameClass;
    Ref<System::String> text;
};

class PrivateVariables : public VeltoEngine::MonoBehaviour
{
public:
    int32_t hidden = 0;
};

// A serializable class holding a field of its own class.
class SelfLink : public System::Object
{
public:
    int32_t value = 0;
    Ref<SelfLink> next;
};
class SelfHolder : public VeltoEngine::MonoBehaviour
{
public:
    Ref<SelfLink> link;
    Ref<SelfHolder> peer; // its own class, but an engine object
};

class BaseScript : public VeltoEngine::MonoBehaviour
{
public:
    int32_t baseValue = 0;
};
class DerivedScript : public BaseScript
{
public:
    int32_t ownValue = 0;
};

enum class SmallEnum : int32_t
{
    A = 1,
};
enum class WideEnum : int64_t
{
    A = 1,
};
class Enums : public VeltoEngine::MonoBehaviour
{
public:
    SmallEnum small = SmallEnum::A;
    WideEnum wide = WideEnum::A;
    int32_t after = 0;
};

// Level<N>'s fields lie at depth N below DepthScript.root.
template <int N>
class Level : public System::Object
{
public:
    int32_t number = N;
    Ref<System::String> text;
    Ref<Level<N + 1>> next;
    Ref<Level<N + 1>> other;
};
template <>
class Level<9> : public System::Object
{
public:
    int32_t number = 9;
};
class DepthScript : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Level<1>> root;
};

class PlainNested : public System::Object
{
public:
    int32_t a = 0;
};
class ReceiverNested : public System::Object, public VeltoEngine::ISerializationCallbackReceiver
{
public:
    int32_t b = 0;
    void OnBeforeSerialize() override { FieldLog().push_back("ReceiverNested.OnBeforeSerialize"); }
    void OnAfterDeserialize() override { FieldLog().push_back("ReceiverNested.OnAfterDeserialize"); }
};
class References : public VeltoEngine::MonoBehaviour, public VeltoEngine::ISerializationCallbackReceiver
{
public:
    int32_t number = 0;
    Ref<VeltoEngine::Object> target;
    Ref<PlainNested> plain;
    Ref<ReceiverNested> receiver;
    Ref<Array<VeltoEngine::Object>> targets;
    Ref<Array<int32_t>> numbers;
    Ref<System::Collections::Generic::List<PlainNested>> plains;
    void OnBeforeSerialize() override { FieldLog().push_back("References.OnBeforeSerialize"); }
    void OnAfterDeserialize() override { FieldLog().push_back("References.OnAfterDeserialize"); }
};

// Write and type-tree fixtures.
class BoolInt : public VeltoEngine::MonoBehaviour
{
public:
    bool flag = false;
    int32_t number = 0;
};
class Texts : public VeltoEngine::MonoBehaviour
{
public:
    Ref<System::String> text;
    Ref<System::String> none;
};
class Arrays : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Array<int16_t>> shorts;
    Ref<Array<int32_t>> ints;
    Ref<Array<uint8_t>> bytes;
    Ref<Array<System::String>> strings;
};
class Values : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::LayerMask mask{};
    VeltoEngine::Matrix4x4 matrix{};
    Ref<System::Collections::Generic::List<PlainNested>> plains;
    Ref<PlainNested> plain;
    Ref<VeltoEngine::Object> target;
};

// Read fixtures.
class Lists : public VeltoEngine::MonoBehaviour
{
public:
    Ref<System::Collections::Generic::List<int32_t>> values;
};
class Refs : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::Object> anything;
    Ref<VeltoEngine::Transform> transform;
};

// A script class before and after a change, for the tolerant reader.
class TolerantOld : public VeltoEngine::MonoBehaviour
{
public:
    uint8_t number = 0;
    int32_t text = 0;
    int64_t single = 0;
    Ref<Array<int32_t>> values;
};
class TolerantNew : public VeltoEngine::MonoBehaviour
{
public:
    int32_t added = 0;
    int32_t number = 0;
    Ref<System::String> text;
    float single = 0.0f;
    Ref<Array<int32_t>> values;
};

// A script component referring to another component of its game object.
class SiblingRef : public VeltoEngine::MonoBehaviour
{
public:
    int32_t value = 0;
    Ref<VeltoEngine::Object> sibling;
};

// A script of a scene file, before and after it gains a field ("added"
// between the old ones, with an initial value the stored data lacks).
class SceneNested : public System::Object
{
public:
    int32_t level = 0;
    Ref<System::String> label;
};
class SceneScript : public VeltoEngine::MonoBehaviour
{
public:
    int32_t count = 0;
    float speed = 0.0f;
    Ref<System::String> title;
    Ref<System::Collections::Generic::List<VeltoEngine::Vector3>> path;
    Ref<SceneNested> nested;
    Ref<VeltoEngine::Object> target;
};
class SceneScriptGrown : public VeltoEngine::MonoBehaviour
{
public:
    int32_t count = 0;
    int32_t added = 7;
    float speed = 0.0f;
    Ref<System::String> title;
    Ref<System::Collections::Generic::List<VeltoEngine::Vector3>> path;
    Ref<SceneNested> nested;
    Ref<VeltoEngine::Object> target;
};

// JSON fixtures: a field of every plain kind, strings, arrays, a struct, a
// nested class, lists and references.
struct JsonPoint
{
    int32_t x;
    float y;
};
class JsonValues : public VeltoEngine::MonoBehaviour, public VeltoEngine::ISerializationCallbackReceiver
{
public:
    bool flag = false;
    int8_t tiny = 0;
    uint8_t small = 0;
    int16_t shortValue = 0;
    uint16_t ushortValue = 0;
    char16_t letter = 0;
    uint32_t unsignedValue = 0;
    int64_t wide = 0;
    uint64_t unsignedWide = 0;
    float single = 0.0f;
    double precise = 0.0;
    VeltoEngine::Vector2 v2{};
    VeltoEngine::Vector3 v3{};
    VeltoEngine::Vector4 v4{};
    VeltoEngine::Quaternion rotation{};
    VeltoEngine::Color color{};
    VeltoEngine::Color32 color32{};
    VeltoEngine::Rect rect{};
    VeltoEngine::Bounds bounds{};
    VeltoEngine::Matrix4x4 matrix{};
    VeltoEngine::LayerMask mask{};
    VeltoEngine::PropertyName property{};
    Ref<System::String> text;
    Ref<Array<System::String>> texts;
    Ref<Array<VeltoEngine::Vector3>> points;
    JsonPoint point{};
    Ref<Array<JsonPoint>> structs;
    Ref<PlainNested> plain;
    Ref<System::Collections::Generic::List<PlainNested>> plains;
    Ref<VeltoEngine::Object> target;
    Ref<Array<VeltoEngine::Object>> targets;
    void OnBeforeSerialize() override { FieldLog().push_back("JsonValues.OnBeforeSerialize"); }
    void OnAfterDeserialize() override { FieldLog().push_back("JsonValues.OnAfterDeserialize"); }
};
class JsonBasics : public VeltoEngine::MonoBehaviour
{
public:
    int32_t number = 0;
    Ref<System::String> text;
    Ref<Array<int32_t>> values;
    Ref<PlainNested> plain;
};

// A scriptable object that reports the messages of its loaded notification.
class LoadedAsset : public VeltoEngine::ScriptableObject
{
public:
    int32_t value = 0;
    // Made by the test's own engine object, without the engine's creation call.
    void Ctor() { VeltoEngine::Object::Ctor(); }
    void Awake() { FieldLog().push_back("LoadedAsset.Awake"); }
    void OnEnable() { FieldLog().push_back("LoadedAsset.OnEnable"); }
};

// A script component that names itself as its one required component, so the
// engine helper's answer for its type object holds that type object.
class RequiresItself : public VeltoEngine::MonoBehaviour
{
};

// The GUI module's script style, as the test GUI module hands it out: its
// native style right after the object header.
class TestGUIStyle : public System::Object
{
public:
    ::GUIStyle* m_Ptr = nullptr;
    void Ctor() { m_Ptr = new ::GUIStyle(); }
    void Finalize()
    {
        delete m_Ptr;
        m_Ptr = nullptr;
    }
    void InternalOnAfterDeserialize() { FieldLog().push_back("GUIStyle.InternalOnAfterDeserialize"); }
};
class Styles : public VeltoEngine::MonoBehaviour
{
public:
    int32_t number = 0;
    Ref<TestGUIStyle> style;
    Ref<Array<TestGUIStyle>> styles;
};

void RegisterFieldsImage();
} // namespace FieldScripts

// The default style the test GUI module gives: font size 13.
constexpr int32_t kTestDefaultStyleFontSize = 13;

// Brings the world up once, with a GUI module whose style class is
// TestGUIStyle (the manager's start registers the real tables)
// and registers the recording table for the built-in kinds that have none
// (its rows: Int32, String and engine objects, which may hold references).
void EnsureManagedTestWorld();
ManagedTransferTable& RecordingTable();

// The command list of the class for the key, as "name:operation" items
// ("callback:before", "nested:field(n)", "array:field", ...).
std::vector<std::string> DescribeCommands(ScriptingClassPtr klass, uint16_t key);
// The text of a script string ("" for null).
std::string Utf8OfScriptString(System::String* string);
// Runs the list of the key against the instance with the recording back end;
// answers what it visited.
std::vector<std::string> RecordTransfer(ScriptingObjectPtr instance, uint16_t key);
