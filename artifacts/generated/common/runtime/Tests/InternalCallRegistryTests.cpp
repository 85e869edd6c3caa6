// The registrar against the checked-in manifest: every registered name is
// listed, none twice, and each native binds from its script-side declaration
// (name with parameter list) under its signature.
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// The manifest is read into a list of names and compared with the natives the registrar reports,
// in both directions. Registered names must be listed, unique and bindable under their own
// signature, while listed names without a native are only counted and printed. The last test
// covers the refusals: a wrong signature and a name nobody serves both raise
// MissingMethodException.
std::vector<std::string> ReadIcallManifest()
{
    std::vector<std::string> names;
    std::ifstream file(VELTO_ICALL_MANIFEST);
    std::string line;
    while (std::getline(file, line))
    {
        // Blank lines and lines starting with # are skipped. A file that cannot be opened gives an
        // empty list, which the count check reports as 0 instead of 783.
        if (!line.empty() && line[0] != '#')
            names.push_back(line);
    }
    return names;
}

TEST(InternalCallRegistryTest, TheManifestListsEachOfTheNativesOnce)
{
    std::vector<std::string> names = ReadIcallManifest();
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(names.size(), 783u);
    // The set drops repeats, so equal sizes mean no name is listed twice.
    EXPECT_EQ(unique.size(), names.size());
}

TEST(InternalCallRegistryTest, RegisteredNamesAreListedOnceAndBindFromTheirDeclarations)
{
    EnsureIcallWorld();
    std::vector<std::string> manifest = ReadIcallManifest();
    std::set<std::string> listed(manifest.begin(), manifest.end());
    std::set<std::string> registered;
    const std::vector<RegisteredInternalCall>& calls = RegisteredEngineInternalCalls();
    ASSERT_FALSE(calls.empty());
    for (const RegisteredInternalCall& call : calls)
    {
        EXPECT_TRUE(listed.count(call.name)) << call.name << " is not in the manifest";
        // insert answers false in second when the name was already there.
        EXPECT_TRUE(registered.insert(call.name).second) << call.name << " is registered twice";
        const std::string declaration = std::string(call.name) + "(" + call.parameters + ")";
        EXPECT_NE(ambrel::ResolveTypedInternalCall(declaration.c_str(), *call.signature), nullptr) << declaration;
    }
    std::string missing;
    size_t missingCount = 0;
    for (const std::string& name : manifest)
    {
        // A listed name without a native is no failure; it only goes into the printed summary.
        if (!registered.count(name))
        {
            ++missingCount;
            missing += "  " + name + "\n";
        }
    }
    if (missingCount == 0)
        std::printf("%zu of %zu internal calls registered\n", registered.size(), manifest.size());
    else
        std::printf("%zu of %zu internal calls registered; not yet registered:\n%s", registered.size(), manifest.size(),
                    missing.c_str());
    // Holds only if registered names are all in the manifest: a stray one would push the sum above
    // the list's size.
    EXPECT_EQ(registered.size() + missingCount, manifest.size());
}

TEST(InternalCallRegistryTest, ADeclarationWithAnotherSignatureOrAnUnservedNameDoesNotBind)
{
    EnsureIcallWorld();
    // get_childCount answers an int; a declaration expecting a float must not
    // reach it.
    EXPECT_NE(
        RaisedMessage<System::MissingMethodException>(
            [] { ambrel::ResolveTypedInternalCall("VeltoEngine.Transform::get_childCount()", typeid(float(void*))); })
            .find("registered as"),
        std::string::npos);
    // Served by nobody: raises on every call, never answers.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_EQ(RaisedMessage<System::MissingMethodException>(
                      []
                      {
                          static InternalCall<void(void*)> s_Call("VeltoEngine.CullingGroup::Unserved()");
                          s_Call(nullptr);
                      }),
                  "VeltoEngine.CullingGroup::Unserved()");
    }
}
} // namespace
