#pragma once
// A function a later module installs through a plain setter instead of an
// owner service: a call made per renderer or per fixed step, or a reader the
// lowest modules query, where an interface object would only add an
// indirection. The report joins the owner services' start-up list, so the
// player names it ("Services not present: …") while nothing is installed,
// exactly as it names a slot still on its null object.
//
// Define one at namespace scope beside the setter, with a presence query that
// reads the installed pointer. Rules as for owner services: the report runs
// on the main thread.
#include "Runtime/core/Utilities/OwnerService.h"

class InstalledFunctionReport final : public OwnerServiceSlotBase
{
public:
    using PresenceQuery = bool (*)();
    InstalledFunctionReport(const char* name, PresenceQuery present)
        : OwnerServiceSlotBase(name)
        , m_Present(present)
    {
    }
    bool IsPresent() const override { return m_Present(); }

private:
    PresenceQuery m_Present;
};
