/*
 * Ties a stored script, known by assembly, namespace and class name, to the shared cache of its
 * managed class. The names arrive through Init or TransferFields, and OnLoaded or PostReadHook
 * then calls RebuildScriptCache, which looks the class up by them; the names therefore have to be
 * set first. The script holds one reference on its cache and gives it back on cleanup, destruction
 * or the next rebuild. The free functions at the end create scripts for a class and find them in a
 * list of instance ids.
 */
#include "Runtime/Mono/MonoScript.h"

#include <cstring>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(MonoScript, "MonoScript", "", 115, kClassFlagsNone)

namespace
{
constexpr FieldMetaFlags kMonoScriptFieldFlags = 16;
constexpr int16_t kMonoScriptVersion = 4;
} // namespace

MonoScript::MonoScript(MemoryLabel label, ObjectCreationMode mode)
    : TextAsset(label, mode)
    , m_ExecutionOrder(0)
    , m_ScriptCache(nullptr)
    , m_ClassName(kMemString)
    , m_Namespace(kMemString)
    , m_AssemblyName(kMemString)
    , m_IsEditorScript(false)
{
}

MonoScript::~MonoScript()
{
    ::ReleaseScriptCache(m_ScriptCache);
}

// ReleaseScriptCache leaves m_ScriptCache null, so the destructor that runs later does not give
// the same reference back twice.
void MonoScript::CleanupBeforeDestroy()
{
    ReleaseScriptCache();
    TextAsset::CleanupBeforeDestroy();
}

void MonoScript::OnLoaded(int32_t loadMode)
{
    TextAsset::OnLoaded(loadMode);
    // Bit 1 of the mode suppresses the rebuild. Mode 4, used by CreateMonoScriptForClass, has it
    // clear (4 & 2 is 0), so the cache is built.
    if ((loadMode & 2) == 0)
        RebuildScriptCache();
}

void MonoScript::PostReadHook()
{
    RebuildScriptCache();
}

// Null names become empty strings. The cache is not touched here: a script whose names change
// keeps the old one until RebuildScriptCache runs.
void MonoScript::Init(const core::string& scriptText, const char* className, const char* nameSpace,
                      const char* assemblyName, bool isEditorScript)
{
    SetScript(scriptText);
    m_ClassName = className != nullptr ? className : "";
    m_Namespace = nameSpace != nullptr ? nameSpace : "";
    m_AssemblyName = assemblyName != nullptr ? assemblyName : "";
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128();
    if (MonoManager* manager = MonoManagerInstance())
        manager->InsertScript(GetInstanceID());
}

void MonoScript::RebuildScriptCache()
{
    ScriptingClassPtr klass =
        FindScriptClassSilent(m_AssemblyName.c_str(), m_Namespace.c_str(), GetScriptClassName().c_str());
    MonoScriptCache* previous = m_ScriptCache;
    // The member is cleared before the release, so it never points to a cache that may just have
    // been freed. The old reference goes before the new cache is fetched, which lets a cache
    // without other holders be built anew.
    m_ScriptCache = nullptr;
    ::ReleaseScriptCache(previous);
    m_ScriptCache = GetOrBuildScriptCache(klass, GetInstanceID(), m_ExecutionOrder);
    // A new cache comes with the reference the scripting manager's table
    // keeps. Without a manager (a script read before the managers exist, or
    // by a tool) no table takes it: the script holds that one reference
    // alone, so its release frees the cache.
    if (MonoManagerInstance() != nullptr)
        RetainScriptCache(m_ScriptCache);
}

void MonoScript::ReleaseScriptCache()
{
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    ::ReleaseScriptCache(cache);
}

core::string MonoScript::GetScriptFullClassName() const
{
    core::string name(kMemString);
    if (!m_Namespace.empty())
    {
        name = m_Namespace;
        name += ".";
    }
    name += m_ClassName;
    return name;
}

// The two special identifiers replace the namespace as well; any other value leaves it as it was
// read. "CSharp", for example, gives "Assembly - CSharp.dll".
void MonoScript::ApplyLegacyAssemblyIdentifier(const core::string& identifier)
{
    if (std::strcmp(identifier.c_str(), "Velto Engine Special") == 0)
    {
        m_AssemblyName = "VeltoEngine.dll";
        m_Namespace = "VeltoEngine";
    }
    else if (std::strcmp(identifier.c_str(), "Velto Editor Special") == 0)
    {
        m_AssemblyName = "VeltoEditor.dll";
        m_Namespace = "VeltoEditor";
    }
    else
    {
        m_AssemblyName = "Assembly - ";
        m_AssemblyName += identifier;
        m_AssemblyName += ".dll";
    }
}

template <typename TransferFunction>
void MonoScript::TransferFields(TransferFunction& transfer)
{
    // The text asset's own fields are not stored with a script.
    NamedObject::TransferFields(transfer);
    TransferSetVersion(transfer, kMonoScriptVersion);
    TransferField(transfer, "m_ExecutionOrder", m_ExecutionOrder, kMonoScriptFieldFlags);
    TransferField(transfer, "m_PropertiesHash", m_PropertiesHash, kMonoScriptFieldFlags);
    TransferField(transfer, "m_ClassName", m_ClassName, kMonoScriptFieldFlags);
    TransferField(transfer, "m_Namespace", m_Namespace, kMonoScriptFieldFlags);
    TransferField(transfer, "m_AssemblyName", m_AssemblyName, kMonoScriptFieldFlags);
    TransferField(transfer, "m_IsEditorScript", m_IsEditorScript, 1);
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        // Runs after the regular fields, so what the old identifier yields replaces the assembly
        // name, and for the special values the namespace, read above.
        if (transfer.IsVersionAtMost(1))
        {
            BasicTypeConverter converter = nullptr;
            core::string identifier(kMemString);
            const int32_t found = transfer.BeginField("m_AssemblyIdentifier", SerializeTraits<core::string>::TypeName(),
                                                      &converter, SerializeTraits<core::string>::kTolerantFlags);
            // A nonzero result means the field was begun and must be ended. The value is read for
            // a positive result only; a negative one closes the field unread.
            if (found > 0)
            {
                TransferValue(transfer, identifier);
                transfer.EndField();
                ApplyLegacyAssemblyIdentifier(identifier);
            }
            else if (found < 0)
                transfer.EndField();
        }
    }
}

VELTO_IMPLEMENT_TRANSFERS(MonoScript)

MonoScript* AsMonoScript(Object* object)
{
    return IsDerivedFrom<MonoScript>(object) ? static_cast<MonoScript*>(object) : nullptr;
}

MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoScript* script = static_cast<MonoScript*>(
        Object::Produce(MonoScript::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (script == nullptr)
        return nullptr;
    script->Reset();
    ScriptingImagePtr image = ClassImage(klass);
    // Init has to come before OnLoaded, whose rebuild finds the class by the names set here. A
    // class without an image gets an empty assembly name.
    script->Init(core::string(kMemString), ClassName(klass), ClassNamespace(klass),
                 image != nullptr ? RuntimeApiImageGetAssemblyName(image) : "", false);
    script->OnLoaded(4);
    return script;
}

MonoScript* FindScriptByClass(const dynamic_array<int32_t>& scripts, ScriptingClassPtr klass)
{
    for (int32_t id : scripts)
    {
        MonoScript* script = AsMonoScript(ResolveInstanceID(id));
        if (script != nullptr && script->GetScriptClass() == klass)
            return script;
    }
    return nullptr;
}

// Without a dot the namespace is ignored and the first script in list order with that class name
// wins. "A.B.C" looks for class "C" in namespace "A.B", with a namespace length of 3.
MonoScript* FindScriptByClassName(const dynamic_array<int32_t>& scripts, const char* name)
{
    if (name == nullptr)
        return nullptr;
    const char* dot = std::strrchr(name, '.');
    for (int32_t id : scripts)
    {
        MonoScript* script = AsMonoScript(ResolveInstanceID(id));
        if (script == nullptr)
            continue;
        if (dot == nullptr)
        {
            if (std::strcmp(script->GetScriptClassName().c_str(), name) == 0)
                return script;
            continue;
        }
        const size_t namespaceLength = static_cast<size_t>(dot - name);
        const core::string& nameSpace = script->GetNamespace();
        // The sizes are compared before the bytes, so memcmp stays within the namespace string and
        // a namespace that merely begins alike does not match.
        if (std::strcmp(script->GetScriptClassName().c_str(), dot + 1) == 0 && nameSpace.size() == namespaceLength &&
            std::memcmp(nameSpace.c_str(), name, namespaceLength) == 0)
            return script;
    }
    return nullptr;
}
