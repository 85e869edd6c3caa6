// Old stored scripts: data of version 1 names its assembly by an identifier.
#include "Runtime/Mono/MonoScript.h"

#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// The fields of a version-1 script as they were stored.
struct LegacyMonoScriptData
{
    // The members hold the values by type; the names they are stored under are the strings given
    // in TransferValue.
    core::string m_Name{kMemString};
    int32_t m_ExecutionOrder = 0;
    core::string m_ClassName{kMemString};
    core::string m_Namespace{kMemString};
    core::string m_AssemblyIdentifier{kMemString};
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(LegacyMonoScriptData, "MonoScript")

template <typename T>
void TransferValue(T& transfer, LegacyMonoScriptData& v)
{
    TransferField(transfer, "m_Name", v.m_Name);
    TransferField(transfer, "m_ExecutionOrder", v.m_ExecutionOrder);
    TransferField(transfer, "m_ClassName", v.m_ClassName);
    TransferField(transfer, "m_Namespace", v.m_Namespace);
    TransferField(transfer, "m_AssemblyIdentifier", v.m_AssemblyIdentifier);
}

namespace
{
struct LegacyReadResult
{
    std::string assembly;
    std::string nameSpace;
    int32_t executionOrder;
};

// Stores a script in the old layout and reads it back as a real MonoScript. The result shows what
// the script's own Transfer makes of the identifier under the given version.
LegacyReadResult ReadLegacyScript(const char* identifier, int16_t version)
{
    LegacyMonoScriptData stored;
    stored.m_Name = "Tower";
    stored.m_ExecutionOrder = 5;
    stored.m_ClassName = "Tower";
    stored.m_Namespace = "Towers";
    stored.m_AssemblyIdentifier = identifier;
    TypeTree tree;
    BuildValueTree(stored, tree);
    // Entry 0 is the root of the tree. Only the tree carries the version and the bytes are the
    // same for 1 and 2, so this number alone decides how the identifier is treated.
    tree.GetEntry(0u).m_Version = version;
    const ByteArray bytes = WriteValue(stored);

    auto* script = static_cast<MonoScript*>(
        Object::Produce(MonoScript::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    script->Reset();
    EXPECT_TRUE(
        ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { script->Transfer(transfer); }));
    // The strings are copied out here because the script is destroyed before the function returns.
    LegacyReadResult result{script->GetAssemblyName().c_str(), script->GetNamespace().c_str(),
                            script->GetExecutionOrder()};
    DestroyObject(script);
    return result;
}

TEST(MonoScriptLegacyReadTest, VersionOneAssemblyIdentifiersBecomeAssemblyNames)
{
    EnsureScriptComponentWorld();
    // An engine identifier also replaces the namespace: "Towers" was stored and "VeltoEngine"
    // comes back. The execution order 5 passes through unchanged.
    const LegacyReadResult engine = ReadLegacyScript("Velto Engine Special", 1);
    EXPECT_EQ(engine.assembly, "VeltoEngine.dll");
    EXPECT_EQ(engine.nameSpace, "VeltoEngine");
    EXPECT_EQ(engine.executionOrder, 5);
    // A game identifier changes the assembly name only, so the stored namespace "Towers" stays.
    const LegacyReadResult game = ReadLegacyScript("Game", 1);
    EXPECT_EQ(game.assembly, "Assembly - Game.dll");
    EXPECT_EQ(game.nameSpace, "Towers");
    // Newer data keeps whatever assembly name it stores (none here).
    EXPECT_EQ(ReadLegacyScript("Game", 2).assembly, "");
}
} // namespace
