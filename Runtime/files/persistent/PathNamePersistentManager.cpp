/*
 * Assigns file indices in order of first use: the lower-cased path finds the index, and the index
 * finds the original spelling.
 */
#include "Runtime/files/persistent/PathNamePersistentManager.h"

int32_t PathNamePersistentManager::IndexForFileIdentifier(const core::string& pathName, bool create)
{
    return IndexForPath(pathName, create);
}

int32_t PathNamePersistentManager::IndexForPath(const core::string& path, bool create)
{
    RecursiveLockScope lock(GetManagerLock());
    core::string key = ToLowerCopy(path);
    auto found = m_IndexByLowerPath.find(key);
    if (found != m_IndexByLowerPath.end())
        return found->second;
    if (!create)
        return -1;
    // The new index is the current path count, so the path list and the base class's per-file
    // entries must grow together, by one each.
    const int32_t index = static_cast<int32_t>(m_Paths.size());
    m_IndexByLowerPath.emplace(key, index);
    m_Paths.push_back(path);
    AppendFileEntries();
    return index;
}

core::string PathNamePersistentManager::PathForIndex(int32_t index) const
{
    // An index outside the list gives an empty string.
    if (index < 0 || static_cast<size_t>(index) >= m_Paths.size())
        return core::string();
    return m_Paths[static_cast<size_t>(index)];
}

core::string PathNamePersistentManager::PathStringForIndex(int32_t index) const
{
    return core::string(PathForIndex(index).c_str());
}
