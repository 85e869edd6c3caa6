#pragma once
// The global manager that finds shaders by name (manager table slot 4): script
// lookups, the builtin materials and, in projects whose shaders are not baked,
// fallback and UsePass resolution. It keeps the build's shader-to-name table
// and a name index rebuilt after every read; older builtin shader names map to
// their current names through a fixed table. Main thread only.
#include <cstdint>
#include <map>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/GameManager.h"

class Shader;

class ScriptMapper : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 94;

    ScriptMapper(MemoryLabel label, ObjectCreationMode mode);
    ~ScriptMapper() override;

    // The shader of that exact name; when none, the shader of its alternative
    // name. Null without a manager or match.
    static Shader* FindShader(const char* name);
    // Among the shaders of that exact name the last that resolves, except that
    // one with all of hide flags 61 never replaces an earlier one.
    Shader* FindInNameIndex(const core::string& name) const;
    // The current name of an older builtin shader name, or null.
    static const char* LookupAlternativeShaderName(const char* name);

    void AddShader(Shader* shader, const core::string& name);
    void RebuildNameIndex();

    bool m_PreloadShaders = false;
    std::map<InstanceID, core::string> m_ObjectToName;

private:
    std::multimap<core::string, InstanceID> m_NameIndex;
};

ScriptMapper* GetScriptMapper();
