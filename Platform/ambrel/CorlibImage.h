#pragma once
// The class library's image ("mscorlib.dll"). The runtime loads it at start-up;
// the class library (Platform/corlib) defines it.
namespace ambrel
{
class ImageBuilder;
void DescribeCorlibImage(ImageBuilder& image);
} // namespace ambrel
