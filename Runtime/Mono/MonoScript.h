#pragma once
// MonoScript (class ID 115): names a script class (class name, namespace,
// assembly file) and holds the class's MonoScriptCache. It builds the cache
// after its data was read and when it is loaded, and releases it when it is
// destroyed.
//
// Serialized form (version 4; the TextAsset fields are not part of it): the
// NamedObject fields, "m_ExecutionOrder" (int), "m_PropertiesHash" (Hash128),
// "m_ClassName", "m_Namespace", "m_AssemblyName" (strings padded to 4),
// "m_IsEditorScript" (bool). Data of version 1 or lower may carry
// "m_AssemblyIdentifier" instead of the assembly name; it is read into the
// assembly name and rewritten (ApplyLegacyAssemblyIdentifier).
// Main thread only.
#include <cstdint>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/core/Hashing/Hash128.h"

class MonoScript : public TextAsset
{
    VELTO_DECLARE_OBJECT_CLASS(MonoScript, TextAsset)
    VELTO_DECLARE_TRANSFERS()

    MonoScript(MemoryLabel label, ObjectCreationMode mode);
    ~MonoScript() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void PostReadHook() override;
    const core::string& GetScriptClassName() const override { return m_ClassName; }

    // Sets the text and the names, zeroes the properties hash and files the
    // script in the scripting manager's list.
    void Init(const core::string& scriptText, const char* className, const char* nameSpace, const char* assemblyName,
              bool isEditorScript);
    // Finds the class by (assembly, namespace, class name) and takes its cache.
    void RebuildScriptCache();
    void ReleaseScriptCache();
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingClassPtr GetScriptClass() const { return ScriptCacheClass(m_ScriptCache); }

    // "Namespace.Class", or "Class" for an empty namespace.
    core::string GetScriptFullClassName() const;
    const core::string& GetNamespace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    // Rewrites an assembly identifier of old data: "Velto Engine Special" and
    // "Velto Editor Special" name the engine's and the editor's assemblies
    // (and namespaces); any other value v becomes "Assembly - " v ".dll".
    void ApplyLegacyAssemblyIdentifier(const core::string& identifier);

private:
    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
    bool m_IsEditorScript;
};

// The object as a MonoScript, or null.
MonoScript* AsMonoScript(Object* object);
// A new MonoScript for a script class without one (the add-component path),
// loaded with mode 4, which builds its cache.
MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass);
// The first script of the list whose cache's class is the class, or null.
MonoScript* FindScriptByClass(const dynamic_array<int32_t>& scripts, ScriptingClassPtr klass);
// By class name; "Namespace.Class" splits at its last dot and matches both.
MonoScript* FindScriptByClassName(const dynamic_array<int32_t>& scripts, const char* name);
