/*
 * Describes the engine's plain value structs to the scripting runtime, so that their fields can be
 * found by name. One call registers them all in the given image, each through a lambda that marks
 * the struct serializable and lists its fields. The order of the Field calls matters, since it
 * follows the stored data. Nothing is kept between calls; the function works only on the image it
 * is given.
 */
#include "Scripts/VeltoEngine/SerializableValues.h"

namespace VeltoEngine
{
void DescribeSerializableValues(ambrel::ImageBuilder& image)
{
    // Being constexpr, it can be read inside the lambdas without a capture; a value known only at
    // run time would have to be captured by each of them.
    constexpr uint32_t kSerializable = ambrel::kTypeAttrSerializable;
    // Each name is paired with a member pointer by hand. Swapping two members of the same type
    // would still compile and would silently exchange their values, so check both halves when
    // editing.
    image.Add<Vector2>("VeltoEngine", "Vector2",
                       [](ambrel::ClassBuilder<Vector2>& c)
                       { c.Flags(kSerializable).Field("x", &Vector2::x).Field("y", &Vector2::y); });
    image.Add<Vector3>(
        "VeltoEngine", "Vector3",
        [](ambrel::ClassBuilder<Vector3>& c)
        { c.Flags(kSerializable).Field("x", &Vector3::x).Field("y", &Vector3::y).Field("z", &Vector3::z); });
    image.Add<Vector4>("VeltoEngine", "Vector4",
                       [](ambrel::ClassBuilder<Vector4>& c)
                       {
                           c.Flags(kSerializable)
                               .Field("x", &Vector4::x)
                               .Field("y", &Vector4::y)
                               .Field("z", &Vector4::z)
                               .Field("w", &Vector4::w);
                       });
    // The scalar part w comes last, so the rotation that turns nothing reads 0, 0, 0, 1.
    image.Add<Quaternion>("VeltoEngine", "Quaternion",
                          [](ambrel::ClassBuilder<Quaternion>& c)
                          {
                              c.Flags(kSerializable)
                                  .Field("x", &Quaternion::x)
                                  .Field("y", &Quaternion::y)
                                  .Field("z", &Quaternion::z)
                                  .Field("w", &Quaternion::w);
                          });
    image.Add<Color>("VeltoEngine", "Color",
                     [](ambrel::ClassBuilder<Color>& c) {
                         c.Flags(kSerializable)
                             .Field("r", &Color::r)
                             .Field("g", &Color::g)
                             .Field("b", &Color::b)
                             .Field("a", &Color::a);
                     });
    // Uses the same four names as Color; the member pointers and the class name are what tell the
    // two apart, so neither block can stand in for the other.
    image.Add<Color32>("VeltoEngine", "Color32",
                       [](ambrel::ClassBuilder<Color32>& c)
                       {
                           c.Flags(kSerializable)
                               .Field("r", &Color32::r)
                               .Field("g", &Color32::g)
                               .Field("b", &Color32::b)
                               .Field("a", &Color32::a);
                       });
    // A corner and a size, not two corners: the right edge is m_XMin + m_Width, so 10 and 100
    // describe a span from 10 to 110. The fields are registered as private, unlike those of the
    // vectors.
    image.Add<Rect>("VeltoEngine", "Rect",
                    [](ambrel::ClassBuilder<Rect>& c)
                    {
                        c.Flags(kSerializable)
                            .Field("m_XMin", &Rect::m_XMin, ambrel::kFieldPrivate)
                            .Field("m_YMin", &Rect::m_YMin, ambrel::kFieldPrivate)
                            .Field("m_Width", &Rect::m_Width, ambrel::kFieldPrivate)
                            .Field("m_Height", &Rect::m_Height, ambrel::kFieldPrivate);
                    });
    image.Add<Bounds>("VeltoEngine", "Bounds",
                      [](ambrel::ClassBuilder<Bounds>& c)
                      {
                          // The centre goes before the extents, and both are registered as
                          // private.
                          c.Flags(kSerializable)
                              .Field("m_Center", &Bounds::m_Center, ambrel::kFieldPrivate)
                              .Field("m_Extents", &Bounds::m_Extents, ambrel::kFieldPrivate);
                      });
    image.Add<Matrix4x4>("VeltoEngine", "Matrix4x4",
                         [](ambrel::ClassBuilder<Matrix4x4>& c)
                         {
                             // The first digit is the row and the second the column, and the row
                             // runs fastest: m10 is the second field and m01 the fifth. Counting
                             // from zero, a field's place is row + 4 * column, so m23 is at 2 + 4
                             // * 3 = 14. Listing the fields row by row would transpose the matrix
                             // in stored data.
                             c.Flags(kSerializable)
                                 .Field("m00", &Matrix4x4::m00)
                                 .Field("m10", &Matrix4x4::m10)
                                 .Field("m20", &Matrix4x4::m20)
                                 .Field("m30", &Matrix4x4::m30)
                                 .Field("m01", &Matrix4x4::m01)
                                 .Field("m11", &Matrix4x4::m11)
                                 .Field("m21", &Matrix4x4::m21)
                                 .Field("m31", &Matrix4x4::m31)
                                 .Field("m02", &Matrix4x4::m02)
                                 .Field("m12", &Matrix4x4::m12)
                                 .Field("m22", &Matrix4x4::m22)
                                 .Field("m32", &Matrix4x4::m32)
                                 .Field("m03", &Matrix4x4::m03)
                                 .Field("m13", &Matrix4x4::m13)
                                 .Field("m23", &Matrix4x4::m23)
                                 .Field("m33", &Matrix4x4::m33);
                         });
    image.Add<LayerMask>("VeltoEngine", "LayerMask",
                         [](ambrel::ClassBuilder<LayerMask>& c)
                         {
                             constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
                             // Both conversions carry the name op_Implicit, which .NET gives to
                             // implicit conversion operators; only their parameter and return
                             // types tell them apart. They are static, so the static ToInt is
                             // registered rather than the C++ conversion operator, which is a
                             // member. A mask of 5, layers 0 and 2, comes back as 5.
                             c.Flags(kSerializable)
                                 .Field("m_Mask", &LayerMask::m_Mask, ambrel::kFieldPrivate)
                                 .Method<&LayerMask::ToInt>("op_Implicit", kStatic)
                                 .Method<&LayerMask::FromInt>("op_Implicit", kStatic);
                         });
    // Only the number is registered; there is no text field and no conversion method.
    image.Add<PropertyName>("VeltoEngine", "PropertyName",
                            [](ambrel::ClassBuilder<PropertyName>& c)
                            { c.Flags(kSerializable).Field("id", &PropertyName::id, ambrel::kFieldPrivate); });
}
} // namespace VeltoEngine
