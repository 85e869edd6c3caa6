#pragma once
// What the content builder's tests share: a scratch folder removed with its
// contents at the end of its scope, whole-file reads and writes, and the
// builder started with the test program's script images.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The test program's own image, beside the Tovanix player's: "Extra.dll" with
// the script component "extra.Spinner" (a float "degreesPerSecond", 90 by
// default, and a renderer reference "target"), as a game of its own brings.
inline constexpr const char* kExtraImageName = "Extra.dll";

// Registers the engine's, the UI library's, the game's and the extra image
// (once), then starts the builder's runtime.
bool StartTestContentRuntime();

class ContentTempFolder
{
public:
    ContentTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velto-content-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
    }
    ~ContentTempFolder()
    {
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
    }
    ContentTempFolder(const ContentTempFolder&) = delete;
    ContentTempFolder& operator=(const ContentTempFolder&) = delete;
    std::string Join(const std::string& name) const { return m_Path + "/" + name; }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    const std::string text = ReadText(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
