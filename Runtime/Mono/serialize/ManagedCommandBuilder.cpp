// Compiling a script class's fields into a command list: which fields are
// saved, in which order, and with which of the table's operations.
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Mono/serialize/ManagedTransferTable.h"
#include "Runtime/core/EngineLog.h"

namespace
{
// Bits of the runtime's metadata flags. Field and type flags are separate sets, which is why 0x80
// appears in both with different meanings.
constexpr uint32_t kManagedBuilderFieldStatic = 0x10;
constexpr uint32_t kManagedBuilderFieldInitOnly = 0x20;
constexpr uint32_t kManagedBuilderFieldNotSerialized = 0x80;
// Access is a number in the low three bits, not a set of flags. It has to be masked and compared
// as a whole, since level 4 shares a bit with public, 6.
constexpr uint32_t kManagedBuilderFieldAccessMask = 7;
constexpr uint32_t kManagedBuilderFieldPublic = 6;
constexpr uint32_t kManagedBuilderTypeSerializable = 0x2000;
constexpr uint32_t kManagedBuilderTypeAbstract = 0x80;

bool ManagedBuilderIsCorlibGeneric(ScriptingClassPtr klass, const char* name)
{
    // The image is compared as well as the name, so a script's own class of the same name is not
    // taken for the library's. In such names the part after the backquote is the number of type
    // parameters.
    return klass != nullptr && ClassImage(klass) == CorlibImage() && std::strcmp(ClassName(klass), name) == 0;
}

bool ManagedBuilderIsDictionary(ScriptingClassPtr klass)
{
    return ManagedBuilderIsCorlibGeneric(klass, "Dictionary`2");
}

const ScriptingClassCache* ManagedBuilderCoreClasses()
{
    // Null until the cache has been built, so every user of this result checks it first.
    return ScriptingClassCacheIfBuilt();
}

bool ManagedBuilderDerivesFromEngineObject(ScriptingClassPtr klass)
{
    const ScriptingClassCache* core = ManagedBuilderCoreClasses();
    // Answers false while the class cache is missing, which treats every class as an ordinary one.
    return core != nullptr && core->object != nullptr && klass != nullptr && IsSubclassOf(klass, core->object);
}

bool ManagedBuilderIsSerializableNestedClass(ScriptingClassPtr klass)
{
    // Enumerations are turned away here because they transfer as integers through a row, not as
    // nested objects.
    if (klass == nullptr || ClassIsEnum(klass))
        return false;
    uint32_t flags = ClassFlags(klass);
    // The type must be marked serializable and be neither abstract nor an interface, as the
    // transfers may have to create an instance. Flags of 0x2080 carry the mark but also the
    // abstract bit, so they are refused.
    if ((flags & kManagedBuilderTypeSerializable) == 0 || (flags & kManagedBuilderTypeAbstract) != 0 ||
        ClassIsInterface(klass))
        return false;
    ScriptingImagePtr image = ClassImage(klass);
    // Types of the core library stay out even when marked serializable; they are transferred only
    // if the table has a row for them.
    if (image == CorlibImage())
        return false;
    MonoManager* manager = MonoManagerInstance();
    // The class must come from an assembly that the manager has an index for.
    return manager != nullptr && manager->GetAssemblyIndex(image) >= 0;
}

ScriptingClassPtr ManagedBuilderTypeClass(ScriptingTypePtr type)
{
    return type != nullptr ? ClassFromType(type) : nullptr;
}

int32_t ManagedBuilderClassKind(ScriptingClassPtr klass)
{
    return klass != nullptr ? TypeKindOf(ClassType(klass)) : 0;
}

bool ManagedBuilderIsArrayOrList(const ManagedFieldInfo& info)
{
    return info.typeKind == kManagedKindArray || IsScriptListClass(info.klass);
}

ManagedFieldInfo DescribeManagedField(ScriptingFieldPtr field)
{
    ManagedFieldInfo info;
    info.field = field;
    info.name = FieldName(field);
    ScriptingTypePtr type = FieldType(field);
    info.typeKind = type != nullptr ? TypeKindOf(type) : 0;
    info.klass = ManagedBuilderTypeClass(type);
    // An empty string rather than null, so that the name can be used without a check.
    info.className = info.klass != nullptr ? ClassName(info.klass) : "";
    info.offset = FieldOffset(field);
    info.metaFlags = 0;
    // Until an array or list is recognised, the element is the field's own class.
    // AddManagedArrayCommands replaces both element values.
    info.elementClass = info.klass;
    info.elementTypeKind = info.typeKind;
    info.isValueType = info.klass != nullptr && ClassIsValueType(info.klass);
    return info;
}

void LogManagedDepthLimit(const ManagedFieldInfo& refused, int32_t depth, const ManagedEnclosingField* enclosing)
{
    std::string hierarchy;
    char line[1100];
    int32_t number = depth;
    // snprintf cuts a longer name to the buffer and still terminates it.
    std::snprintf(line, sizeof(line), "%i: %s\n", number--, FormatManagedFieldName(refused.field).c_str());
    hierarchy += line;
    for (const ManagedEnclosingField* outer = enclosing; outer != nullptr; outer = outer->outer)
    {
        std::snprintf(line, sizeof(line), "%i: %s\n", number--, FormatManagedFieldName(outer->info->field).c_str());
        hierarchy += line;
    }
    // The message gives the limit less one because a field at the limit itself is already refused,
    // so that is the deepest level accepted.
    std::string message = "Serialization depth limit " + std::to_string(kManagedSerializationDepthLimit - 1) +
                          " exceeded at '" + FormatManagedFieldName(refused.field).c_str() +
                          "'. There may be an object composition cycle in one or more of your serialized "
                          "classes.\n\nSerialization hierarchy:\n" +
                          hierarchy;
    EngineLog(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, 0);
}

void AppendManagedCallback(const ManagedWalkState& walk, ManagedCommandList& list, const char* methodName, bool before)
{
    // Looks for an instance method without parameters; if the class has none by this name, no
    // command is added.
    ScriptingMethodPtr method = FindMethod(walk.klass, methodName, 0, kFindMethodRejectStatic);
    if (method == nullptr)
        return;
    ManagedFieldCommand command;
    command.operation = walk.table->callback;
    command.info.klass = walk.klass;
    command.info.className = ClassName(walk.klass);
    command.info.elementClass = walk.klass;
    command.callbackMethod = method;
    // Exactly one of the two flags is set, which tells the transfers in which direction the
    // callback belongs.
    command.beforeSerialize = before;
    command.afterDeserialize = !before;
    list.commands.PushBack(command);
}

// Builds the sub-list of a nested class into a fresh list that starts with
// the outer list's depth flag.
void BuildManagedSubList(const ManagedWalkState& walk, ScriptingClassPtr klass, int32_t depth,
                         ManagedCommandList& outer, ManagedCommandList& sub, const ManagedFieldInfo& info,
                         const ManagedEnclosingField* enclosing)
{
    // The flag goes in here and comes back after the build, so a cycle met along several nested
    // fields is reported once for the whole list.
    sub.depthLimitReported = outer.depthLimitReported;
    // Lives on the stack and points at the caller's field info, so the chain is valid only during
    // the build below.
    ManagedEnclosingField link{&info, klass, enclosing};
    ManagedWalkState subWalk;
    subWalk.klass = klass;
    subWalk.key = walk.key;
    subWalk.table = walk.table;
    subWalk.depth = depth;
    // A nested object is an instance in its own right, so its class gets its own callbacks and the
    // walk of its base classes starts afresh.
    subWalk.baseClassWalk = false;
    BuildManagedCommandList(subWalk, sub, &link);
    outer.depthLimitReported = outer.depthLimitReported || sub.depthLimitReported;
}

void AppendManagedSubList(ManagedCommandList& list, const ManagedCommandList& sub)
{
    // Sub-commands are copied flat behind their parent command; the parent's count is what marks
    // where they end.
    for (const ManagedFieldCommand& command : sub.commands)
        list.commands.PushBack(command);
}

bool ManagedKeyIsReferencesOnly(uint16_t key)
{
    // Just the high byte decides; the low byte of the key has no say here.
    return (key & 0xff00u) == kManagedKeyReferencesOnly;
}

void AddManagedNestedCommands(const ManagedWalkState& walk, ManagedCommandList& list, ManagedFieldInfo& info,
                              const ManagedEnclosingField* enclosing)
{
    // A field whose class does not qualify is left out without a message.
    if (!ManagedBuilderIsSerializableNestedClass(info.klass))
        return;
    ManagedCommandList sub;
    // Built before the parent command is added, because that command must carry the number of
    // sub-commands following it.
    BuildManagedSubList(walk, info.klass, walk.depth + 1, list, sub, info, enclosing);
    // When only references are wanted, a class without any adds nothing. In the other modes an
    // empty class still gets its command.
    if (ManagedKeyIsReferencesOnly(walk.key) && sub.commands.empty())
        return;
    ManagedFieldCommand command;
    command.operation = walk.table->nested;
    command.info = info;
    // Counts the commands of deeper levels too. For a class with an integer and a nested class of
    // two floats the list is integer, nested, float, float: the outer count is 4 and the inner one
    // 2.
    command.subCommandCount = static_cast<int32_t>(sub.commands.size());
    list.commands.PushBack(command);
    AppendManagedSubList(list, sub);
}

void AddManagedArrayCommands(const ManagedWalkState& walk, ManagedCommandList& list, ManagedFieldInfo& info,
                             const ManagedEnclosingField* enclosing)
{
    // An array names its element class directly. A list is resolved through the array field that
    // holds its items, so both end up with the same element class and the same operations.
    ScriptingClassPtr elementClass = nullptr;
    if (info.typeKind == kManagedKindArray)
        elementClass = ClassElementClass(info.klass);
    else if (ScriptingFieldPtr items = GenericListItemsField(info.klass))
        elementClass = ClassElementClass(ManagedBuilderTypeClass(FieldType(items)));
    if (elementClass == nullptr)
        return;
    // Set before info is copied into the command, as the element operations create arrays from
    // this class.
    info.elementClass = elementClass;
    info.elementTypeKind = ManagedBuilderClassKind(elementClass);

    ManagedFieldCommand command;
    command.operation = walk.table->array;
    command.info = info;
    bool referencesOnly = ManagedKeyIsReferencesOnly(walk.key);
    if (const ManagedTransferRow* row = FindTransferRow(*walk.table, elementClass, info))
    {
        command.info.metaFlags |= row->metaFlags;
        info.metaFlags = command.info.metaFlags;
        // A row without an element operation falls through to the nested case below.
        if (row->element != nullptr)
        {
            // When collecting references, arrays whose elements cannot hold any are dropped.
            if (referencesOnly && row->mayHoldReferences == 0)
                return;
            command.elementOperation = row->element;
            list.commands.PushBack(command);
            return;
        }
    }
    if ((info.elementTypeKind != kManagedKindValueType && info.elementTypeKind != kManagedKindClass) ||
        !ManagedBuilderIsSerializableNestedClass(elementClass))
        return; // arrays of arrays, of lists, multi-dimensional arrays
    ManagedCommandList sub;
    // The element's fields are one level deeper than the array field; the array does not add a
    // level of its own.
    BuildManagedSubList(walk, elementClass, walk.depth + 1, list, sub, info, enclosing);
    if (referencesOnly && sub.commands.empty())
        return;
    // The command's own operation stays the array one, which prepares the slot and then calls this
    // for the elements. The sub-commands are stored once and run again for each element.
    command.elementOperation = walk.table->nestedArray;
    command.subCommandCount = static_cast<int32_t>(sub.commands.size());
    command.elementClassName = ClassName(elementClass);
    list.commands.PushBack(command);
    AppendManagedSubList(list, sub);
}

bool ManagedBuilderIsExposedReference(ScriptingClassPtr klass)
{
    const ScriptingClassCache* core = ManagedBuilderCoreClasses();
    // Compared by name because each instantiation of a generic type is a class of its own, so
    // comparing class pointers would miss them.
    return core != nullptr && core->exposedReference != nullptr && klass != nullptr &&
           std::strcmp(ClassName(klass), ClassName(core->exposedReference)) == 0;
}

void AddManagedFieldCommands(const ManagedWalkState& walk, ManagedCommandList& list, ManagedFieldInfo& info,
                             const ManagedEnclosingField* enclosing)
{
    // Comes first because a list is itself a class and must not reach the nested-object case.
    if (ManagedBuilderIsArrayOrList(info))
    {
        AddManagedArrayCommands(walk, list, info, enclosing);
        return;
    }
    if (info.klass != nullptr && ClassIsEnum(info.klass))
    {
        // An enumeration transfers as its integer, or not at all.
        const ManagedTransferRow* row = FindTransferRow(*walk.table, info.klass, info);
        // For an enumeration of an unsupported width FindTransferRow has already logged the error,
        // so the field is dropped here without another.
        if (row == nullptr || row->single == nullptr)
            return;
        info.metaFlags |= row->metaFlags;
        if (ManagedKeyIsReferencesOnly(walk.key) && row->mayHoldReferences == 0)
            return;
        ManagedFieldCommand command;
        command.operation = row->single;
        command.info = info;
        list.commands.PushBack(command);
        return;
    }
    if (const ManagedTransferRow* row = FindTransferRow(*walk.table, info.klass, info))
    {
        info.metaFlags |= row->metaFlags;
        // A row that offers no single operation only contributes its flags; the field may still be
        // transferred as a nested object.
        if (row->single != nullptr)
        {
            if (ManagedKeyIsReferencesOnly(walk.key) && row->mayHoldReferences == 0)
                return;
            ManagedFieldCommand command;
            command.operation = row->single;
            command.info = info;
            list.commands.PushBack(command);
            return;
        }
    }
    // Reached by fields without a usable row. Of the generic instances only exposed references go
    // on as nested objects; the rest get no command.
    if (info.typeKind == kManagedKindValueType || info.typeKind == kManagedKindClass)
        AddManagedNestedCommands(walk, list, info, enclosing);
    else if (info.typeKind == kManagedKindGenericInstance && ManagedBuilderIsExposedReference(info.klass))
        AddManagedNestedCommands(walk, list, info, enclosing);
}
} // namespace

core::string FormatManagedFieldName(ScriptingFieldPtr field)
{
    std::string text;
    if (field != nullptr)
    {
        // The declaring class is used, so an inherited field is shown under the base class that
        // holds it, for example Game::Unit.speed, or Unit.speed without a namespace. A null field
        // gives an empty text.
        ScriptingClassPtr declaring = FieldDeclaringClass(field);
        const char* nameSpace = declaring != nullptr ? ClassNamespace(declaring) : "";
        const char* className = declaring != nullptr ? ClassName(declaring) : "";
        if (nameSpace != nullptr && nameSpace[0] != '\0')
            text = std::string(nameSpace) + "::" + className + "." + FieldName(field);
        else
            text = std::string(className) + "." + FieldName(field);
    }
    core::string result(kMemString);
    result.Assign(text.c_str(), text.size());
    return result;
}

// The exclusions are tested first, so neither public access nor an attribute can bring an excluded
// field back.
bool IsFieldSerializable(ManagedCommandList& list, ScriptingClassPtr walkedClass, int32_t depth,
                         const ManagedFieldInfo& info, const ManagedEnclosingField* enclosing)
{
    uint32_t flags = FieldFlags(info.field);
    if ((flags & (kManagedBuilderFieldStatic | kManagedBuilderFieldInitOnly | kManagedBuilderFieldNotSerialized)) != 0)
        return false;
    if (ManagedBuilderIsDictionary(info.klass))
        return false;
    if (info.typeKind == kManagedKindClass)
    {
        MonoManager* manager = MonoManagerInstance();
        ScriptingClassPtr multicast = manager != nullptr ? manager->GetCommonClasses().multicastDelegate : nullptr;
        if (multicast != nullptr && info.klass != nullptr && IsSubclassOf(info.klass, multicast))
            return false;
        // A class holding a field of its own type would nest without end. Engine objects are
        // exempt because they are stored as references. Only the direct case is caught here;
        // longer cycles, and arrays of the class itself, run into the depth limit.
        if (info.klass == walkedClass && !ManagedBuilderDerivesFromEngineObject(walkedClass))
            return false;
    }
    // Only classes, arrays and lists are cut off, since they can lead back to an enclosing type.
    // Other fields at this depth, such as plain numbers, are still accepted.
    if (depth >= kManagedSerializationDepthLimit &&
        (info.typeKind == kManagedKindClass || ManagedBuilderIsArrayOrList(info)))
    {
        if (!list.depthLimitReported)
        {
            LogManagedDepthLimit(info, depth, enclosing);
            list.depthLimitReported = true;
        }
        return false;
    }
    // Stands before the access test, so a name containing a dot is refused even for a public
    // field.
    if (std::strchr(info.name, '.') != nullptr)
        return false;
    if ((flags & kManagedBuilderFieldAccessMask) == kManagedBuilderFieldPublic)
        return true;
    const ScriptingClassCache* core = ManagedBuilderCoreClasses();
    if (core == nullptr)
        return false;
    // The attribute is looked up on the class being walked. During a base walk that is the base
    // class, so marking a derived class does not expose the private fields it inherits.
    if (core->serializePrivateVariables != nullptr && ClassHasAttribute(walkedClass, core->serializePrivateVariables))
        return true;
    return core->serializeField != nullptr && FieldHasAttribute(info.field, core->serializeField);
}

const ManagedTransferRow* FindTransferRow(const ManagedTransferTable& table, ScriptingClassPtr klass,
                                          const ManagedFieldInfo& info)
{
    if (klass == nullptr)
        return nullptr;
    if (ClassIsEnum(klass))
    {
        ScriptingClassPtr underlying = ClassElementClass(klass);
        int32_t kind = ManagedBuilderClassKind(underlying);
        // An enumeration is matched by its underlying integer, so one based on a byte finds the
        // byte row. Those based on 64-bit integers are refused with an error instead.
        if (underlying == nullptr || kind == kManagedKindInt64 || kind == kManagedKindUInt64)
        {
            ScriptingClassPtr declaring = info.field != nullptr ? FieldDeclaringClass(info.field) : nullptr;
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Unsupported enum type '%s' used for field '%s' in class '%s'",
                            underlying != nullptr ? ClassName(underlying) : "", info.name,
                            declaring != nullptr ? ClassName(declaring) : "");
            return nullptr;
        }
        klass = underlying;
    }
    // Compares exact classes, so a derived class does not match the row of its base.
    for (const ManagedTransferRow& row : table.rows)
        if (row.klass == klass)
            return &row;
    // Tried after the exact rows, so an engine class with a row of its own keeps it; the others
    // share the reference row.
    if (!ClassIsValueType(klass) && ManagedBuilderCoreClasses() != nullptr &&
        ManagedBuilderDerivesFromEngineObject(klass))
        return &table.engineObjectRow;
    return nullptr;
}

void BuildManagedCommandList(const ManagedWalkState& walk, ManagedCommandList& list,
                             const ManagedEnclosingField* enclosing)
{
    if (walk.klass == nullptr || walk.table == nullptr)
        return;
    const ScriptingClassCache* core = ManagedBuilderCoreClasses();
    bool receiver = core != nullptr && core->iSerializationCallbackReceiver != nullptr &&
                    IsSubclassOf(walk.klass, core->iSerializationCallbackReceiver);
    // Added at the level of the actual class only. The base walks below describe the same object
    // and would otherwise call its methods again for each level.
    if (!walk.baseClassWalk && receiver)
        AppendManagedCallback(walk, list, "OnBeforeSerialize", true);

    ScriptingClassPtr parent = ClassParent(walk.klass);
    // The climb ends at the engine's own base classes, whose fields are not script data, or when
    // there is no parent.
    if (parent != nullptr && !ManagedBuilderIsDictionary(parent) &&
        (core == nullptr ||
         (parent != core->monoBehaviour && parent != core->scriptableObject && parent != core->object)))
    {
        ManagedWalkState baseWalk = walk;
        baseWalk.klass = parent;
        baseWalk.baseClassWalk = true;
        // Base fields go into the same list ahead of the class's own: with a in the base and b in
        // the derived class the order is OnBeforeSerialize, a, b, OnAfterDeserialize. This order
        // is also the stored layout, so changing it would change the data. Depth stays the same,
        // as a base is not a nested object, and a depth warning from a base field lists no
        // enclosing fields.
        BuildManagedCommandList(baseWalk, list, nullptr);
    }

    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ClassFields(walk.klass, fields);
    for (ScriptingFieldPtr field : fields)
    {
        // A fresh description per field, which the command functions may then change without
        // affecting the next one.
        ManagedFieldInfo info = DescribeManagedField(field);
        if (!IsFieldSerializable(list, walk.klass, walk.depth, info, enclosing))
            continue;
        AddManagedFieldCommands(walk, list, info, enclosing);
    }

    // Last in the list, so that the method runs after all fields of the object, inherited ones
    // included, have been transferred.
    if (!walk.baseClassWalk && receiver)
        AppendManagedCallback(walk, list, "OnAfterDeserialize", false);
}
