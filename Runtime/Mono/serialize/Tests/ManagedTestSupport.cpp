/*
 * Sets up a script world for serialization tests and makes the field walk visible as text. It
 * describes a set of script classes to the runtime, then starts the runtime with that image
 * loaded. A recording transfer table stands in for a real back end: its operations append strings
 * such as "value:number" to one shared list instead of moving data. A command list built against
 * that table can be turned into text without an instance, or run against a live object to see
 * which fields were reached and in what order. The table needs the script manager, so the world
 * has to be set up before the table is first asked for.
 */
#include "Runtime/Mono/serialize/Tests/ManagedTestSupport.h"

#include "Runtime/Mono/IIMGUI.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/TestSupport/AfterTheLastTest.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/objects/serialize/BasicTypeConverters.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/SerializeField.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace
{
// These objects are constructed during static initialization, so the registrations are in place
// before a test body can call EnsureManagedTestWorld.
const TestClassRegistration s_RegisterFieldsMonoManager(&MonoManager::RegisterClass);
const TestClassRegistration s_RegisterFieldsMonoScript(&MonoScript::RegisterClass);
// The leading :: picks the engine class, as distinct from VeltoEngine::MonoBehaviour, which the
// script classes below use as their parent.
const TestClassRegistration s_RegisterFieldsMonoBehaviour(&::MonoBehaviour::RegisterClass);
} // namespace

namespace FieldScripts
{
namespace
{
// One template serves several classes because each Level<N> instantiation has the same four member
// names. The function matches the callback shape that image.Add expects, so AddLevels can pass
// &DescribeLevel<N + 1> directly.
template <int N>
void DescribeLevel(ambrel::ClassBuilder<Level<N>>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("number", &Level<N>::number)
        .Field("text", &Level<N>::text)
        .Field("next", &Level<N>::next)
        .Field("other", &Level<N>::other);
}

// The fold expression over the comma operator calls image.Add once per sequence element, from left
// to right. The + 1 turns the zero-based sequence into level numbers: N = 0 adds Level<1> as
// "Level1" and N = 7 adds Level<8> as "Level8".
template <int... N>
void AddLevels(ambrel::ImageBuilder& image, std::integer_sequence<int, N...>)
{
    // The array index equals the level number, so kNames[3] is "Level3". The highest valid index
    // is 8, which limits the sequence to eight elements; a longer one needs more names here first.
    static const char* const kNames[] = {"Level0", "Level1", "Level2", "Level3", "Level4",
                                         "Level5", "Level6", "Level7", "Level8"};
    (image.Add<Level<N + 1>>("", kNames[N + 1], &DescribeLevel<N + 1>), ...);
}

// The strings given here are the names the recorder prints, so renaming one changes the text a
// test sees even if the C++ member keeps its name. Classes that derive from a script base carry no
// type flags, while the plain data classes meant to be nested, such as PlainNested and JsonPoint,
// are marked kTypeAttrSerializable. Fields are listed in a deliberate order in several classes, so
// insert new ones with care.
void DescribeFieldsImage(ambrel::ImageBuilder& image)
{
    // Each field varies one property: access, static, init-only, not-serialized, or field type.
    // FieldAttribute applies to the field added just before it, so SerializeField lands on
    // privateSerialized and has to stay directly behind it. Where flags are passed, kFieldPublic
    // is spelled out together with the extra flag. The member dotted is registered as "a.dotted",
    // so its script name contains a dot that no C++ identifier could have.
    image.Add<Rules>("", "Rules",
                     [](ambrel::ClassBuilder<Rules>& c)
                     {
                         c.Parent<VeltoEngine::MonoBehaviour>()
                             .Field("publicInt", &Rules::publicInt)
                             .Field("privateSerialized", &Rules::privateSerialized, ambrel::kFieldPrivate)
                             .FieldAttribute<VeltoEngine::SerializeField>()
                             .Field("privatePlain", &Rules::privatePlain, ambrel::kFieldPrivate)
                             .StaticField("staticInt", &Rules::staticInt)
                             .Field("readonlyInt", &Rules::readonlyInt, ambrel::kFieldPublic | ambrel::kFieldInitOnly)
                             .Field("notSerialized", &Rules::notSerialized,
                                    ambrel::kFieldPublic | ambrel::kFieldNotSerialized)
                             .Field("callback", &Rules::callback)
                             .Field("dictionary", &Rules::dictionary)
                             .Field("a.dotted", &Rules::dotted)
                             .Field("sameClass", &Rules::sameClass)
                             .Field("text", &Rules::text);
                     });
    image.Add<PrivateVariables>(
        "", "PrivateVariables",
        [](ambrel::ClassBuilder<PrivateVariables>& c)
        {
            // The attribute sits on the class, not on the field; hidden itself is registered as
            // private with no field attribute, in contrast to privateSerialized in Rules.
            c.Parent<VeltoEngine::MonoBehaviour>().Attribute<VeltoEngine::SerializePrivateVariables>().Field(
                "hidden", &PrivateVariables::hidden, ambrel::kFieldPrivate);
        });
    image.Add<SelfLink>(
        "", "SelfLink",
        [](ambrel::ClassBuilder<SelfLink>& c)
        { c.Flags(ambrel::kTypeAttrSerializable).Field("value", &SelfLink::value).Field("next", &SelfLink::next); });
    image.Add<SelfHolder>(
        "", "SelfHolder",
        [](ambrel::ClassBuilder<SelfHolder>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Field("link", &SelfHolder::link).Field("peer", &SelfHolder::peer); });
    image.Add<BaseScript>("", "BaseScript",
                          [](ambrel::ClassBuilder<BaseScript>& c)
                          { c.Parent<VeltoEngine::MonoBehaviour>().Field("baseValue", &BaseScript::baseValue); });
    image.Add<DerivedScript>("", "DerivedScript",
                             [](ambrel::ClassBuilder<DerivedScript>& c)
                             { c.Parent<BaseScript>().Field("ownValue", &DerivedScript::ownValue); });
    image.Add<SmallEnum>("", "SmallEnum", [](ambrel::ClassBuilder<SmallEnum>& c) { c.EnumValue("A", SmallEnum::A); });
    image.Add<WideEnum>("", "WideEnum", [](ambrel::ClassBuilder<WideEnum>& c) { c.EnumValue("A", WideEnum::A); });
    image.Add<Enums>("", "Enums",
                     [](ambrel::ClassBuilder<Enums>& c)
                     {
                         c.Parent<VeltoEngine::MonoBehaviour>()
                             .Field("small", &Enums::small)
                             .Field("wide", &Enums::wide)
                             .Field("after", &Enums::after);
                     });
    // The sequence 0 to 7 covers Level1 to Level8. Level9 is added separately below because it has
    // a number field only, without the text, next and other fields that DescribeLevel would
    // register.
    AddLevels(image, std::make_integer_sequence<int, 8>{});
    image.Add<Level<9>>("", "Level9",
                        [](ambrel::ClassBuilder<Level<9>>& c)
                        { c.Flags(ambrel::kTypeAttrSerializable).Field("number", &Level<9>::number); });
    image.Add<DepthScript>("", "DepthScript",
                           [](ambrel::ClassBuilder<DepthScript>& c)
                           { c.Parent<VeltoEngine::MonoBehaviour>().Field("root", &DepthScript::root); });
    image.Add<PlainNested>("", "PlainNested",
                           [](ambrel::ClassBuilder<PlainNested>& c)
                           { c.Flags(ambrel::kTypeAttrSerializable).Field("a", &PlainNested::a); });
    image.Add<ReceiverNested>("", "ReceiverNested",
                              [](ambrel::ClassBuilder<ReceiverNested>& c)
                              {
                                  c.Flags(ambrel::kTypeAttrSerializable)
                                      .Implements<VeltoEngine::ISerializationCallbackReceiver>()
                                      .Field("b", &ReceiverNested::b)
                                      .Method<&ReceiverNested::OnBeforeSerialize>("OnBeforeSerialize")
                                      .Method<&ReceiverNested::OnAfterDeserialize>("OnAfterDeserialize");
                              });
    // This class implements the callback interface itself and also has a field named receiver, so
    // callbacks can come from more than one class in a single walk. RecordCallback prints the
    // class name, which keeps such entries apart.
    image.Add<References>("", "References",
                          [](ambrel::ClassBuilder<References>& c)
                          {
                              c.Parent<VeltoEngine::MonoBehaviour>()
                                  .Implements<VeltoEngine::ISerializationCallbackReceiver>()
                                  .Field("number", &References::number)
                                  .Field("target", &References::target)
                                  .Field("plain", &References::plain)
                                  .Field("receiver", &References::receiver)
                                  .Field("targets", &References::targets)
                                  .Field("numbers", &References::numbers)
                                  .Field("plains", &References::plains)
                                  .Method<&References::OnBeforeSerialize>("OnBeforeSerialize")
                                  .Method<&References::OnAfterDeserialize>("OnAfterDeserialize");
                          });
    image.Add<BoolInt>(
        "", "BoolInt",
        [](ambrel::ClassBuilder<BoolInt>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Field("flag", &BoolInt::flag).Field("number", &BoolInt::number); });
    image.Add<RequiresItself>(
        "", "RequiresItself",
        [](ambrel::ClassBuilder<RequiresItself>& c)
        {
            // The attribute is supplied through a factory lambda, so this call creates no managed
            // object; that happens when the factory is invoked. The attribute names RequiresItself
            // as its first type and leaves the other two as empty references. The cast gives the
            // lambda the return type System::Object*, which would otherwise be deduced as the
            // attribute's own pointer type.
            c.Parent<VeltoEngine::MonoBehaviour>().AttributeWith<VeltoEngine::RequiresComponentsAttribute>(
                []
                {
                    return static_cast<System::Object*>(
                        New<VeltoEngine::RequiresComponentsAttribute>(TypeOf<RequiresItself>(), Ref<System::Type>(),
                                                                      Ref<System::Type>())
                            .Get());
                });
        });
    image.Add<Texts>("", "Texts",
                     [](ambrel::ClassBuilder<Texts>& c) {
                         c.Parent<VeltoEngine::MonoBehaviour>().Field("text", &Texts::text).Field("none", &Texts::none);
                     });
    image.Add<Arrays>("", "Arrays",
                      [](ambrel::ClassBuilder<Arrays>& c)
                      {
                          c.Parent<VeltoEngine::MonoBehaviour>()
                              .Field("shorts", &Arrays::shorts)
                              .Field("ints", &Arrays::ints)
                              .Field("bytes", &Arrays::bytes)
                              .Field("strings", &Arrays::strings);
                      });
    image.Add<Values>("", "Values",
                      [](ambrel::ClassBuilder<Values>& c)
                      {
                          c.Parent<VeltoEngine::MonoBehaviour>()
                              .Field("mask", &Values::mask)
                              .Field("matrix", &Values::matrix)
                              .Field("plains", &Values::plains)
                              .Field("plain", &Values::plain)
                              .Field("target", &Values::target);
                      });
    image.Add<Lists>("", "Lists",
                     [](ambrel::ClassBuilder<Lists>& c)
                     { c.Parent<VeltoEngine::MonoBehaviour>().Field("values", &Lists::values); });
    image.Add<TolerantOld>("", "TolerantOld",
                           [](ambrel::ClassBuilder<TolerantOld>& c)
                           {
                               c.Parent<VeltoEngine::MonoBehaviour>()
                                   .Field("number", &TolerantOld::number)
                                   .Field("text", &TolerantOld::text)
                                   .Field("single", &TolerantOld::single)
                                   .Field("values", &TolerantOld::values);
                           });
    // Has the same four field names as TolerantOld, in the same order, but with added in front.
    // Each shared field therefore sits one position later than in the old class, so data matched
    // by position would not line up while data matched by name does.
    image.Add<TolerantNew>("", "TolerantNew",
                           [](ambrel::ClassBuilder<TolerantNew>& c)
                           {
                               c.Parent<VeltoEngine::MonoBehaviour>()
                                   .Field("added", &TolerantNew::added)
                                   .Field("number", &TolerantNew::number)
                                   .Field("text", &TolerantNew::text)
                                   .Field("single", &TolerantNew::single)
                                   .Field("values", &TolerantNew::values);
                           });
    image.Add<SiblingRef>("", "SiblingRef",
                          [](ambrel::ClassBuilder<SiblingRef>& c) {
                              c.Parent<VeltoEngine::MonoBehaviour>()
                                  .Field("value", &SiblingRef::value)
                                  .Field("sibling", &SiblingRef::sibling);
                          });
    image.Add<Refs>("", "Refs",
                    [](ambrel::ClassBuilder<Refs>& c) {
                        c.Parent<VeltoEngine::MonoBehaviour>()
                            .Field("anything", &Refs::anything)
                            .Field("transform", &Refs::transform);
                    });
    image.Add<SceneNested>("", "SceneNested",
                           [](ambrel::ClassBuilder<SceneNested>& c) {
                               c.Flags(ambrel::kTypeAttrSerializable)
                                   .Field("level", &SceneNested::level)
                                   .Field("label", &SceneNested::label);
                           });
    image.Add<SceneScript>("", "SceneScript",
                           [](ambrel::ClassBuilder<SceneScript>& c)
                           {
                               c.Parent<VeltoEngine::MonoBehaviour>()
                                   .Field("count", &SceneScript::count)
                                   .Field("speed", &SceneScript::speed)
                                   .Field("title", &SceneScript::title)
                                   .Field("path", &SceneScript::path)
                                   .Field("nested", &SceneScript::nested)
                                   .Field("target", &SceneScript::target);
                           });
    // Repeats the fields of SceneScript in the same order with added inserted between count and
    // speed. Only count keeps its position; keep the shared names identical in both classes so
    // that the two layouts differ by that one field.
    image.Add<SceneScriptGrown>("", "SceneScriptGrown",
                                [](ambrel::ClassBuilder<SceneScriptGrown>& c)
                                {
                                    c.Parent<VeltoEngine::MonoBehaviour>()
                                        .Field("count", &SceneScriptGrown::count)
                                        .Field("added", &SceneScriptGrown::added)
                                        .Field("speed", &SceneScriptGrown::speed)
                                        .Field("title", &SceneScriptGrown::title)
                                        .Field("path", &SceneScriptGrown::path)
                                        .Field("nested", &SceneScriptGrown::nested)
                                        .Field("target", &SceneScriptGrown::target);
                                });
    image.Add<JsonPoint>("", "JsonPoint",
                         [](ambrel::ClassBuilder<JsonPoint>& c) {
                             c.Flags(ambrel::kTypeAttrSerializable).Field("x", &JsonPoint::x).Field("y", &JsonPoint::y);
                         });
    image.Add<JsonValues>("", "JsonValues",
                          [](ambrel::ClassBuilder<JsonValues>& c)
                          {
                              c.Parent<VeltoEngine::MonoBehaviour>()
                                  .Implements<VeltoEngine::ISerializationCallbackReceiver>()
                                  .Field("flag", &JsonValues::flag)
                                  .Field("tiny", &JsonValues::tiny)
                                  .Field("small", &JsonValues::small)
                                  .Field("shortValue", &JsonValues::shortValue)
                                  .Field("ushortValue", &JsonValues::ushortValue)
                                  .Field("letter", &JsonValues::letter)
                                  .Field("unsignedValue", &JsonValues::unsignedValue)
                                  .Field("wide", &JsonValues::wide)
                                  .Field("unsignedWide", &JsonValues::unsignedWide)
                                  .Field("single", &JsonValues::single)
                                  .Field("precise", &JsonValues::precise)
                                  .Field("v2", &JsonValues::v2)
                                  .Field("v3", &JsonValues::v3)
                                  .Field("v4", &JsonValues::v4)
                                  .Field("rotation", &JsonValues::rotation)
                                  .Field("color", &JsonValues::color)
                                  .Field("color32", &JsonValues::color32)
                                  .Field("rect", &JsonValues::rect)
                                  .Field("bounds", &JsonValues::bounds)
                                  .Field("matrix", &JsonValues::matrix)
                                  .Field("mask", &JsonValues::mask)
                                  .Field("property", &JsonValues::property)
                                  .Field("text", &JsonValues::text)
                                  .Field("texts", &JsonValues::texts)
                                  .Field("points", &JsonValues::points)
                                  .Field("point", &JsonValues::point)
                                  .Field("structs", &JsonValues::structs)
                                  .Field("plain", &JsonValues::plain)
                                  .Field("plains", &JsonValues::plains)
                                  .Field("target", &JsonValues::target)
                                  .Field("targets", &JsonValues::targets)
                                  .Method<&JsonValues::OnBeforeSerialize>("OnBeforeSerialize")
                                  .Method<&JsonValues::OnAfterDeserialize>("OnAfterDeserialize");
                          });
    // The one class in this image whose parent is ScriptableObject; the other script classes reach
    // MonoBehaviour, directly or through BaseScript. The constructor, Awake and OnEnable are
    // registered as well as the field, with the last two marked private.
    image.Add<LoadedAsset>("", "LoadedAsset",
                           [](ambrel::ClassBuilder<LoadedAsset>& c)
                           {
                               c.Parent<VeltoEngine::ScriptableObject>()
                                   .Field("value", &LoadedAsset::value)
                                   .Constructor<&LoadedAsset::Ctor>()
                                   .Method<&LoadedAsset::Awake>("Awake", ambrel::kMethodPrivate)
                                   .Method<&LoadedAsset::OnEnable>("OnEnable", ambrel::kMethodPrivate);
                           });
    // The script-side name differs from the C++ type: it is registered as GUIStyle in the
    // VeltoEngine namespace, whereas the other classes here use an empty namespace.
    // ManagedTestIMGUI::GetGUIStyleClass returns this same class, so style fields and the GUI
    // interface agree on one type.
    image.Add<TestGUIStyle>("VeltoEngine", "GUIStyle",
                            [](ambrel::ClassBuilder<TestGUIStyle>& c)
                            {
                                c.Constructor<&TestGUIStyle::Ctor>()
                                    .Finalizer<&TestGUIStyle::Finalize>()
                                    .Method<&TestGUIStyle::InternalOnAfterDeserialize>("InternalOnAfterDeserialize",
                                                                                       ambrel::kMethodPrivate);
                            });
    image.Add<Styles>("", "Styles",
                      [](ambrel::ClassBuilder<Styles>& c)
                      {
                          c.Parent<VeltoEngine::MonoBehaviour>()
                              .Field("number", &Styles::number)
                              .Field("style", &Styles::style)
                              .Field("styles", &Styles::styles);
                      });
    image.Add<JsonBasics>("", "JsonBasics",
                          [](ambrel::ClassBuilder<JsonBasics>& c)
                          {
                              c.Parent<VeltoEngine::MonoBehaviour>()
                                  .Field("number", &JsonBasics::number)
                                  .Field("text", &JsonBasics::text)
                                  .Field("values", &JsonBasics::values)
                                  .Field("plain", &JsonBasics::plain);
                          });
}
} // namespace

// Returns a reference to one list shared by the whole program, so a caller can both append and
// clear. The list is constructed on the first call, which makes it usable regardless of static
// initialization order. Entries stay until a caller removes them.
std::vector<std::string>& FieldLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

void RegisterFieldsImage()
{
    // The initializer of a function-local static runs once, so repeated calls register the image a
    // single time. The image name must match the one EnsureManagedTestWorld puts in the assembly
    // list.
    static const bool s_Registered = RuntimeRegisterImage("Assembly - Fields.dll", &DescribeFieldsImage);
    (void)s_Registered;
}
} // namespace FieldScripts

namespace
{
// The recording back end: every operation appends what it reached.
std::vector<std::string>& RecordingOutput()
{
    // Shared by all the Record functions below. RecordTransfer clears it before each run, so
    // entries from two transfers do not mix as long as they go through that function.
    static std::vector<std::string> s_Output;
    return s_Output;
}

void RecordValue(const ManagedFieldCommand& command, ManagedFieldContext&)
{
    RecordingOutput().push_back(std::string("value:") + command.info.name);
}

// Handles a whole array in one call, for element types that have their own row in the table. An
// array field named numbers with three elements gives "elements:numbers:3". A count of -1 means
// that the context carried no array slot, which is distinct from 0 for an empty array.
void RecordElements(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    RecordingOutput().push_back(std::string("elements:") + command.info.name + ":" +
                                std::to_string(context.arraySlot != nullptr ? context.arraySlot->count : -1));
}

// Prints the class name rather than a field name, since a callback belongs to an object and not to
// one of its fields.
void RecordCallback(const ManagedFieldCommand& command, ManagedFieldContext&)
{
    RecordingOutput().push_back(std::string("callback:") + (command.beforeSerialize ? "before:" : "after:") +
                                command.info.className);
}

// Logs the field before descending, so a parent's entry precedes those of its members. The inner
// context points at the nested data, while the outer context keeps the position in the command
// list.
void RecordNested(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    RecordingOutput().push_back(std::string("nested:") + command.info.name);
    // A struct is stored inside its owner, so its context is derived from the owner's. A class
    // field is a separate object and goes through GetOrCreateFieldObject; no null check follows,
    // unlike for the array elements in RecordNestedArray.
    ManagedFieldContext inner = command.info.isValueType ? ManagedStructFieldContext(context, command.info)
                                                         : GetOrCreateFieldObject(command.info, context, true);
    RunManagedSubCommands(command, context, inner);
    // The sub commands have already run against the inner context. The outer cursor still has to
    // move past them, or the outer walk would treat them as fields of the enclosing object.
    SkipManagedSubCommands(command, context);
}

// Runs the same sub commands once for each non-null element. The logged count includes null
// elements: an array named plains with three slots, the middle one null, gives
// "nestedArray:plains:3" followed by two rounds of member entries.
void RecordNestedArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    // The slot is dereferenced without a check, so this operation must be reached with arraySlot
    // set, as RecordArray does before it calls the element operation.
    ManagedArrayHolder& slot = *context.arraySlot;
    RecordingOutput().push_back(std::string("nestedArray:") + command.info.name + ":" + std::to_string(slot.count));
    for (int32_t i = 0; i < slot.count; ++i)
    {
        // Each slot is read as an object reference with an element size of 8 bytes, and the object
        // it refers to becomes the base of the inner context.
        auto* element = static_cast<ScriptingObjectPtr*>(ArrayElementAddress(slot.array, static_cast<uintptr_t>(i), 8));
        ManagedFieldContext inner;
        inner.isObject = true;
        inner.base = *element;
        inner.klass = command.info.elementClass;
        if (inner.base != nullptr)
            RunManagedSubCommands(command, context, inner);
    }
    // Skipping happens once, after the loop, because every element reuses the same sub commands.
    // It also has to happen when the array is empty or holds only nulls, since the commands are in
    // the list either way.
    SkipManagedSubCommands(command, context);
}

// Fetches the array, logs the field, then hands the elements to the command's element operation. A
// plain array therefore gives two entries, for example "array:numbers" and then
// "elements:numbers:3". With no element operation only the first entry appears.
void RecordArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    ManagedArrayField field(context, command.info);
    ManagedArrayHolder slot = field.GetArray();
    RecordingOutput().push_back(std::string("array:") + command.info.name);
    ManagedFieldContext elementContext = context;
    // The pointer refers to a local variable, so it is valid only during the element operation.
    // Setting it on a copy leaves the caller's own arraySlot untouched.
    elementContext.arraySlot = &slot;
    if (command.elementOperation != nullptr)
        command.elementOperation(command, elementContext);
    // The element operation works on a copy of the context, and RecordNestedArray advances the
    // cursor of that copy. Both cursor fields are copied back so the outer walk continues behind
    // the sub commands instead of running them a second time.
    context.cursor.next = elementContext.cursor.next;
    context.cursor.remaining = elementContext.cursor.remaining;
}

// Reads classes from the script manager and the class cache through unchecked pointers, so both
// must exist by the time this runs. Type rows are added for int32 and string, and engine objects
// have a row of their own. The same two functions fill the value and element slots of all three
// rows.
ManagedTransferTable* MakeRecordingTable()
{
    auto* table = new ManagedTransferTable();
    MonoManager* manager = MonoManagerInstance();
    const CommonScriptClasses& common = manager->GetCommonClasses();
    table->rows.PushBack({common.int32, &RecordValue, &RecordElements, 0, 0});
    table->rows.PushBack({common.string, &RecordValue, &RecordElements, 0, 0});
    table->callback = &RecordCallback;
    table->array = &RecordArray;
    table->nested = &RecordNested;
    table->nestedArray = &RecordNestedArray;
    table->engineObjectRow = {ScriptingClassCacheInstance()->object, &RecordValue, &RecordElements, 0, 1};
    return table;
}

// Recognizes a command's kind by comparing its function pointers with those in the table, so it
// must be given the table the list was built with. The number in parentheses is the sub command
// count: a nested field named receiver with two sub commands reads "nested:receiver(2)". This
// differs from RecordNestedArray, whose number is the element count of a live array.
std::string DescribeCommand(const ManagedTransferTable& table, const ManagedFieldCommand& command)
{
    if (command.operation == table.callback)
        return std::string("callback:") + (command.beforeSerialize ? "before:" : "after:") + command.info.className;
    if (command.operation == table.nested)
        return std::string("nested:") + command.info.name + "(" + std::to_string(command.subCommandCount) + ")";
    if (command.operation == table.array)
    {
        std::string text = std::string("array:") + command.info.name;
        // Only arrays of nested objects have sub commands, so arrays of simple values are printed
        // without a count.
        if (command.elementOperation == table.nestedArray)
            text += "(" + std::to_string(command.subCommandCount) + ")";
        return text;
    }
    return std::string("value:") + command.info.name;
}
} // namespace

ManagedTransferTable& RecordingTable()
{
    // Built on the first call, which must come after the script manager has been initialized. The
    // table is held by pointer and has no destructor run at exit, so references to it, including
    // its registrations for transfer kinds, stay valid until the program ends.
    static ManagedTransferTable* s_Table = MakeRecordingTable();
    return *s_Table;
}

namespace
{
class ManagedTestIMGUI : public IIMGUI
{
public:
    ScriptingClassPtr GetGUIStyleClass() override { return ambrel::ClassOf<FieldScripts::TestGUIStyle>(); }
    GUIStyle GetDefaultGUIStyle() override
    {
        // Only the font size is set; the remaining members keep what the default constructor gives
        // them. A style filled from this default can be recognized by kTestDefaultStyleFontSize.
        GUIStyle style;
        style.m_FontSize = kTestDefaultStyleFontSize;
        return style;
    }
};
} // namespace

// Call this before touching script objects; after the first call it returns at once. Images are
// registered before the runtime starts, and the manager is created and given its assemblies after
// that. The final loop fills in only those transfer kinds that have no table yet, so an existing
// back end is kept. It comes last because RecordingTable needs the initialized manager.
void EnsureManagedTestWorld()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    // Set before the work begins, so a call made from within the setup returns instead of starting
    // it again. It also means that the setup is not repeated if a step fails.
    s_Ready = true;
    EnsureTransformTestEnvironment();
    SetScriptExceptionsAreFatalForTests(false);
    VeltoEngine::RegisterVeltoEngineImage();
    FieldScripts::RegisterFieldsImage();
    // The shutdown is scheduled only when initialization reports success, so a runtime that did
    // not start is not shut down.
    if (InitializeScriptRuntime(0, nullptr, "Data"))
        RunAfterTheLastTestOfAProgram(&ShutdownScriptRuntime);
    // Static because SetIMGUI receives its address, and the object has to outlive this function.
    static ManagedTestIMGUI s_IMGUI;
    ModuleRegistry::SetIMGUI(&s_IMGUI);
    auto* manager = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    // These names select the images to load; the second must be spelled exactly as in
    // RegisterFieldsImage.
    for (const char* name : {"VeltoEngine.dll", "Assembly - Fields.dll"})
        names.PushBack(core::string(name, kMemString));
    manager->SetAssemblyNames(names);
    manager->InitializeAfterLoad();
    // The result is dropped here. MakeRecordingTable later reads the object class through this
    // same instance.
    ScriptingClassCacheInstance();
    // The persistent manager's creation registers them in the player.
    BasicTypeConverters::RegisterAll();
    // Kinds whose back end this build does not register yet record instead.
    for (int32_t kind : {1, 2, 3, 5, 6, 7})
        if (ManagedTransferTableFor(static_cast<uint16_t>(kind)) == nullptr)
            RegisterManagedTransferTable(kind, &RecordingTable());
}

// Shows what the walk decides for a class, without needing an instance: the list is built but not
// run. The result has one string per command in list order, so the sub commands of a nested field
// appear as entries of their own.
std::vector<std::string> DescribeCommands(ScriptingClassPtr klass, uint16_t key)
{
    EnsureManagedTestWorld();
    ManagedCommandList list;
    ManagedWalkState walk;
    walk.klass = klass;
    walk.key = key;
    // The recording table is set directly instead of being looked up by key, so the key can be one
    // for which another table is registered.
    walk.table = &RecordingTable();
    BuildManagedCommandList(walk, list, nullptr);
    std::vector<std::string> result;
    for (const ManagedFieldCommand& command : list.commands)
        result.push_back(DescribeCommand(RecordingTable(), command));
    return result;
}

// Builds the list for the object's actual class and runs it, so the result shows the operations
// reached at run time. Unlike DescribeCommands, it depends on the object's contents, such as array
// lengths and null elements.
std::vector<std::string> RecordTransfer(ScriptingObjectPtr instance, uint16_t key)
{
    EnsureManagedTestWorld();
    RecordingOutput().clear();
    ManagedCommandList list;
    ManagedWalkState walk;
    walk.klass = scripting::ClassOf(instance);
    walk.key = key;
    walk.table = &RecordingTable();
    BuildManagedCommandList(walk, list, nullptr);
    ManagedFieldContext context;
    context.base = instance;
    context.klass = walk.klass;
    RunManagedCommands(list, context);
    // The return type is a value, so the caller gets a copy that the next transfer's clear does
    // not affect.
    return RecordingOutput();
}

std::string Utf8OfScriptString(System::String* string)
{
    core::string text = ScriptStringToEngineString(string);
    // Passing the size explicitly keeps characters after an embedded null, which construction from
    // the pointer alone would cut off.
    return std::string(text.c_str(), text.size());
}
