/*
 * Hands over the game object classes for registration at static initialisation and owns the
 * process-wide call log.
 */
#include "Runtime/objects/Tests/GameObjectTestSupport.h"

#include "Runtime/objects/GameObjectClasses.h"

namespace
{
const TestClassRegistration s_RegisterGameObjectClasses(&RegisterGameObjectClasses);
} // namespace

std::vector<std::string>& TestCallLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}
