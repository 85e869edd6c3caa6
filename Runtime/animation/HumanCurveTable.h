#pragma once
// The 161 human and root curve slots: the fixed attribute names that clips
// bind to the Animator (motion and root transforms, the four IK goals, the
// muscles, the finger muscles and the translation degrees of freedom), each
// with its slot number, looked up by the CRC-32 of the name. Built once at
// animation module start-up; the look-up is read-only afterwards.
#include <cstdint>

class HumanCurveTable
{
public:
    static constexpr int kSlotCount = 161;
    // Slots 0-13 are motion and root; above 13 a curve animates the body.
    static constexpr uint32_t kLastRootSlot = 13;

    static void Build();
    static void Release();
    static bool IsBuilt();
    // The name of a slot while the names are kept (null otherwise or out of range).
    static const char* GetName(int slot);
};

// The slot whose name has this CRC-32, or 0xffffffff (-1) when none.
uint32_t HumanCurveIndexFromHash(uint32_t hash);
// The CRC-32 of a name, as clips and the table hash it.
uint32_t HumanCurveNameHash(const char* name);
