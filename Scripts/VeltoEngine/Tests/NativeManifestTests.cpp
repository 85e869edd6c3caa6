// Every internal call the scripting interface declares must be one the engine
// knows: a name missing from the natives' manifest can never be registered, so
// the member would raise MissingMethodException for good.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace
{
std::string NativeManifestReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(NativeManifestTest, EveryDeclaredInternalCallIsInTheManifest)
{
    std::set<std::string> manifest;
    {
        std::istringstream lines(NativeManifestReadFile(VELTO_ICALL_MANIFEST));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != '#')
                manifest.insert(line);
    }
    ASSERT_FALSE(manifest.empty());

    // A declaration is a string literal "VeltoEngine.Class::member(...)"; the
    // manifest holds the name cut before "(".
    const std::regex declaration(R"re("(VeltoEngine\.[A-Za-z0-9_.]+::[A-Za-z0-9_.]+)\()re");
    std::set<std::string> declared;
    std::string missing;
    for (const auto& entry : std::filesystem::directory_iterator(VELTO_VELTOENGINE_SOURCE_DIR))
    {
        if (entry.path().extension() != ".cpp")
            continue;
        const std::string text = NativeManifestReadFile(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it)
        {
            const std::string name = (*it)[1].str();
            if (declared.insert(name).second && manifest.count(name) == 0)
                missing += "  " + name + " (" + entry.path().filename().string() + ")\n";
        }
    }
    EXPECT_GT(declared.size(), 100u);
    EXPECT_TRUE(declared.count("VeltoEngine.Transform::INTERNAL_get_position") == 1);
    EXPECT_TRUE(missing.empty()) << "declared but not in the natives' manifest:\n" << missing;
}
} // namespace
