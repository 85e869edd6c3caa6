#pragma once
// kit::Bundle: the application's folder and its Info file ("Info.txt" in the
// folder: one "Key = value" per line; true/false are booleans, whole numbers
// integers, "[a, b]" a list of texts, anything else a text; '#' starts a comment
// line). Values can also be set in code (tests, the test host). Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace kit
{
using InfoValue = std::variant<bool, int64_t, std::string, std::vector<std::string>>;

class Bundle
{
public:
    static Bundle& Main();

    const std::string& Path() const { return m_Path; }
    // Sets the folder and reads its Info file (a missing file leaves the
    // dictionary empty).
    void Load(const std::string& path);
    void SetPath(const std::string& path) { m_Path = path; }

    const InfoValue* Find(const std::string& key) const;
    void Set(const std::string& key, InfoValue value) { m_Info[key] = std::move(value); }
    void Clear() { m_Info.clear(); }

    // Full path of a resource in the folder, or empty when there is no such file.
    std::string PathForResource(const std::string& name, const std::string& type) const;

private:
    std::string m_Path;
    std::map<std::string, InfoValue> m_Info;
};
} // namespace kit
