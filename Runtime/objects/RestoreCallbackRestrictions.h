#pragma once
// Puts the callback-restriction word back when a block that tightened it ends,
// on every path out of the block:
//
//     const uint32_t current = GetCallbackRestrictions();
//     const uint32_t saved = SetCallbackRestrictions(current | kCallbackRestrictionNoImmediateDestroy);
//     RestoreCallbackRestrictions restore(&saved);
//
// Main thread only, like the word itself.
#include <cstdint>

#include "Runtime/objects/BaseObject.h"

class RestoreCallbackRestrictions
{
public:
    // Expects the saved word to outlive the guard.
    explicit RestoreCallbackRestrictions(const uint32_t* savedWord)
        : m_SavedWord(savedWord)
    {
    }
    ~RestoreCallbackRestrictions() { SetCallbackRestrictions(*m_SavedWord); }
    RestoreCallbackRestrictions(const RestoreCallbackRestrictions&) = delete;
    RestoreCallbackRestrictions& operator=(const RestoreCallbackRestrictions&) = delete;

private:
    const uint32_t* m_SavedWord;
};
