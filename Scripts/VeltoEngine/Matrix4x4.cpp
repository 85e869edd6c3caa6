/*
 * Implements the 4x4 matrix value type: element access, products, point transforms, transposition,
 * hashing, equality and text. Indexed work goes through Elements, which copies the sixteen named
 * fields into an array in column order, and the single-element accessors hold the range check the
 * row and column forms rely on. Transposition is handed to the engine, while the products are
 * computed here.
 */
#include "Scripts/VeltoEngine/Matrix4x4.h"

#include <bit>

#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/EngineValues.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace VeltoEngine
{
// Returns a copy, so changing the array does not change the matrix. The bit_cast depends on the
// fields being declared column by column with no padding; reordering them would silently change
// what each index means.
std::array<float, 16> Matrix4x4::Elements() const
{
    return std::bit_cast<std::array<float, 16>>(*this);
}

float Matrix4x4::GetElementAt(int32_t index) const
{
    if (index < 0 || index > 15)
        Raise<System::IndexOutOfRangeException>("Invalid Matrix4x4 element index.");
    return Elements()[static_cast<size_t>(index)];
}

void Matrix4x4::SetElementAt(int32_t index, float value)
{
    if (index < 0 || index > 15)
        Raise<System::IndexOutOfRangeException>("Invalid Matrix4x4 element index.");
    // Elements gives a copy, so the changed array has to be cast back and assigned as a whole.
    std::array<float, 16> elements = Elements();
    elements[static_cast<size_t>(index)] = value;
    *this = std::bit_cast<Matrix4x4>(elements);
}

// Row 2, column 3 gives 2 + 3 * 4 = 14, which is m23.
float Matrix4x4::GetElementRowColumn(int32_t row, int32_t column) const
{
    // Wrapping arithmetic: a huge row or column gives a bad index, never overflow.
    return GetElementAt(static_cast<int32_t>(static_cast<uint32_t>(row) + static_cast<uint32_t>(column) * 4u));
}

void Matrix4x4::SetElementRowColumn(int32_t row, int32_t column, float value)
{
    SetElementAt(static_cast<int32_t>(static_cast<uint32_t>(row) + static_cast<uint32_t>(column) * 4u), value);
}

Vector4 Matrix4x4::GetColumnVector(int32_t column) const
{
    int32_t first = static_cast<int32_t>(static_cast<uint32_t>(column) * 4u);
    // first is a multiple of 4, so once this read passes the range check it is at most 12 and the
    // three additions stay in range. Column 4 gives 16 and raises here.
    float x = GetElementAt(first);
    float y = GetElementAt(first + 1);
    float z = GetElementAt(first + 2);
    float w = GetElementAt(first + 3);
    return Vector4(x, y, z, w);
}

void Matrix4x4::SetRowValues(int32_t row, Vector4 v)
{
    // Elements of one row lie four apart. Row 4 shows the partial write: 4, 8 and 12 are stored,
    // then 16 raises.
    SetElementAt(row, v.x);
    SetElementAt(static_cast<int32_t>(static_cast<uint32_t>(row) + 4u), v.y);
    SetElementAt(static_cast<int32_t>(static_cast<uint32_t>(row) + 8u), v.z);
    SetElementAt(static_cast<int32_t>(static_cast<uint32_t>(row) + 12u), v.w);
}

Matrix4x4 Matrix4x4::Multiply(const Matrix4x4& a, const Matrix4x4& b)
{
    const std::array<float, 16> ea = a.Elements();
    const std::array<float, 16> eb = b.Elements();
    std::array<float, 16> result{};
    for (size_t r = 0; r < 4; ++r)
    {
        for (size_t c = 0; c < 4; ++c)
        {
            // Row r of a times column c of b. For r = 1, c = 2 it fills element 9 from a's
            // elements 1, 5, 9, 13 and b's 8, 9, 10, 11. The brackets fix the order of the
            // additions, and regrouping them can change the last bits of the result.
            result[r + 4 * c] = ((ea[r] * eb[4 * c] + ea[r + 4] * eb[1 + 4 * c]) + ea[r + 8] * eb[2 + 4 * c]) +
                                ea[r + 12] * eb[3 + 4 * c];
        }
    }
    return std::bit_cast<Matrix4x4>(result);
}

Vector4 Matrix4x4::MultiplyVector4(const Matrix4x4& m, Vector4 v)
{
    const std::array<float, 16> e = m.Elements();
    float out[4];
    for (size_t r = 0; r < 4; ++r)
        out[r] = ((e[r] * v.x + e[r + 4] * v.y) + e[r + 8] * v.z) + e[r + 12] * v.w;
    return Vector4(out[0], out[1], out[2], out[3]);
}

// Treats the point as having w = 1, so the translation in elements 12 to 14 is added in full, and
// no perspective division takes place.
Vector3 Matrix4x4::TransformPointAffine(Vector3 p) const
{
    const std::array<float, 16> e = Elements();
    float out[3];
    for (size_t r = 0; r < 3; ++r)
        out[r] = e[r + 12] + ((e[r] * p.x + e[r + 4] * p.y) + e[r + 8] * p.z);
    return Vector3(out[0], out[1], out[2]);
}

Matrix4x4 Matrix4x4::TransposeOf(const Matrix4x4& m)
{
    static InternalCall<void(Matrix4x4f*, Matrix4x4f*)> s_Call(
        "VeltoEngine.Matrix4x4::INTERNAL_CALL_Transpose(VeltoEngine.Matrix4x4&,VeltoEngine.Matrix4x4&)");
    Matrix4x4f source = ToEngineValue(m);
    // Starts as a zero matrix for the native to overwrite; the source is passed as a separate
    // copy, so m is not touched.
    Matrix4x4f result = ToEngineValue(Matrix4x4{});
    s_Call(&source, &result);
    return FromEngineValue<Matrix4x4>(result);
}

Matrix4x4 Matrix4x4::Transposed() const
{
    return TransposeOf(*this);
}

int32_t Matrix4x4::GetHashCode() const
{
    // Each column's hash is shifted differently before the XOR, so swapping two columns normally
    // changes the result. Without the shifts, two equal columns would cancel out.
    return GetColumnVector(0).GetHashCode() ^ ValueHashShiftLeft(GetColumnVector(1).GetHashCode(), 2) ^
           ValueHashShiftRight(GetColumnVector(2).GetHashCode(), 2) ^
           ValueHashShiftRight(GetColumnVector(3).GetHashCode(), 1);
}

bool Matrix4x4::Equals(Ref<System::Object> other) const
{
    const Matrix4x4* that = UnboxExactValue<Matrix4x4>(other);
    if (that == nullptr)
        return false;
    for (int32_t column = 0; column < 4; ++column)
    {
        // Equality is whatever Vector4::Equals decides for each column, and that takes an object,
        // so every column compared is boxed. The loop stops at the first difference.
        if (!GetColumnVector(column).Equals(BoxValueOf(that->GetColumnVector(column))))
            return false;
    }
    return true;
}

Ref<System::String> Matrix4x4::ToString() const
{
    // The text lists rows while storage runs by columns, so the fields are named one by one: the
    // second value printed is m01, which is linear index 4.
    return FormatBoxedValues("[{0:F5} {1:F5} {2:F5} {3:F5}]\n[{4:F5} {5:F5} {6:F5} {7:F5}]\n"
                             "[{8:F5} {9:F5} {10:F5} {11:F5}]\n[{12:F5} {13:F5} {14:F5} {15:F5}]\n",
                             m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
}
} // namespace VeltoEngine
