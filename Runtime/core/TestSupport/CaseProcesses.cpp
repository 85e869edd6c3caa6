/*
 * Gives the weakly declared function a definition that answers true.
 */
#include "Runtime/core/TestSupport/CaseProcesses.h"

bool RunsEachCaseInAProcessOfItsOwn()
{
    return true;
}
