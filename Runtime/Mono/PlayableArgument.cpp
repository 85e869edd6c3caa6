/*
 * Vets a playable handle by its version first, then its node, and either answers true or raises a
 * script exception.
 */
#include "Runtime/Mono/PlayableArgument.h"

#include "Runtime/Mono/ScriptExceptions.h"

bool CheckPlayableArgument(const PlayableHandle& handle, bool acceptNull)
{
    // Tested before acceptNull is looked at, so a default handle (no node, version 0) raises even
    // when null is accepted; acceptNull only admits a null node with a nonzero version.
    if (handle.version == 0)
        RaiseArgumentException(
            "%s",
            "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate "
            "Create method");
    if (handle.node != nullptr)
    {
        if (handle.node->version == handle.version)
            return true;
        RaiseInvalidOperationException("%s",
                                       "The playable passed as an argument is invalid. It may have been deleted.");
    }
    if (acceptNull)
        return true;
    RaiseArgumentNullException("The playable passed as an argument is null. Call IsValid() on playables to verify that "
                               "they are valid before you use them.");
}
