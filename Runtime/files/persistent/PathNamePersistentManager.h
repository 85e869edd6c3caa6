#pragma once
// The persistent manager that names files by path: lookups fold ASCII case,
// while each path keeps the spelling in which it was first given.
#include <map>
#include <vector>

#include "Runtime/files/persistent/PersistentManager.h"

class PathNamePersistentManager : public PersistentManager
{
public:
    PathNamePersistentManager() = default;
    ~PathNamePersistentManager() override = default;

    int32_t IndexForFileIdentifier(const core::string& pathName, bool create) override;
    int32_t IndexForPath(const core::string& path, bool create) override;
    core::string PathForIndex(int32_t index) const override;
    core::string PathStringForIndex(int32_t index) const override;

private:
    std::map<core::string, int32_t> m_IndexByLowerPath;
    std::vector<core::string> m_Paths;
};
