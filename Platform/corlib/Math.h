#pragma once
// System.Math: the class library's scalar functions that script code needs
// beyond the C library.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/ManagedObject.h"

namespace System
{
class Math : public Object
{
public:
    static double Log(double value);
    // The logarithm of value to the base: not-a-number for base 1, for a base
    // of 0 or +infinity (unless value is 1) and for a not-a-number argument.
    static double Log(double value, double newBase);
};
} // namespace System

namespace corlib
{
void DescribeMath(ambrel::ClassBuilder<System::Math>& c);
} // namespace corlib
