#pragma once
// VeltoEngine.Matrix4x4: sixteen singles stored column by column (element
// (row r, column c) at linear index r + 4c, the engine's own order), named
// after their row and column (m10 is row 1, column 0) as stored data names them.
#include <array>
#include <cstdint>

#include "Platform/ambrel/ManagedObject.h"
#include "Scripts/VeltoEngine/Vector3.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace VeltoEngine
{
struct Matrix4x4
{
    float m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33;

    // Index 0 to 15; any other raises IndexOutOfRangeException and changes nothing.
    float GetElementAt(int32_t index) const;
    void SetElementAt(int32_t index, float value);
    // Only the linear index row + 4 * column is range-checked: (4, 0) is element 4.
    float GetElementRowColumn(int32_t row, int32_t column) const;
    void SetElementRowColumn(int32_t row, int32_t column, float value);
    Vector4 GetColumnVector(int32_t column) const;
    // Writes the four elements of the row one by one, so a bad row leaves the
    // elements before the failing one written.
    void SetRowValues(int32_t row, Vector4 v);
    static Matrix4x4 Multiply(const Matrix4x4& a, const Matrix4x4& b);
    static Vector4 MultiplyVector4(const Matrix4x4& m, Vector4 v);
    // The fourth row is ignored.
    Vector3 TransformPointAffine(Vector3 p) const;
    // Internal call; raises MissingMethodException while no native is registered.
    static Matrix4x4 TransposeOf(const Matrix4x4& m);
    Matrix4x4 Transposed() const;

    int32_t GetHashCode() const;
    bool Equals(Ref<System::Object> other) const;
    Ref<System::String> ToString() const;

private:
    std::array<float, 16> Elements() const;
};
static_assert(sizeof(Matrix4x4) == 64);
} // namespace VeltoEngine
