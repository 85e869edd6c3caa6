/*
 * Encodes images as PNG or JPEG and streams the bytes to a caller's write function. The
 * image-level calls bring the picture into a format the encoder accepts, then pass a vector as the
 * sink and cut it back to its old length on failure. The pointer-level calls allocate the library
 * objects, run the library inside a helper that holds the jump point, and free the objects on
 * success and failure alike. Rows go out last to first, since the images are stored bottom-up and
 * both file formats start at the top.
 */
#include "Runtime/graphics/ImageEncoders.h"

#include "Runtime/files/vfs/FileUtilities.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

// libpng and libjpeg report errors by longjmp back to a set jump point. The
// functions that set one hold only trivially destructible locals, so a jump
// never skips a destructor; C++ containers are touched only through the sink.

namespace
{
struct EncoderSink
{
    void* sink;
    ImageWriteFunction write;
};

void EncoderPngWrite(png_structp png, png_bytep bytes, size_t count)
{
    EncoderSink* sink = static_cast<EncoderSink*>(png_get_io_ptr(png));
    sink->write(sink->sink, bytes, count);
}

// The sink has nothing to flush, but a null pointer would make libpng use its default flush, which
// treats the io pointer as a FILE.
void EncoderPngFlush(png_structp) {}

// The manager must stay the first member: libjpeg hands back only a pointer to it, which the error
// exit casts to the whole struct.
struct EncoderJpegError
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that this never returns; its default version ends the process.
void EncoderJpegErrorExit(j_common_ptr info)
{
    longjmp(reinterpret_cast<EncoderJpegError*>(info->err)->jump, 1);
}

void EncoderJpegSilence(j_common_ptr) {}

constexpr size_t kEncoderJpegBufferSize = 65535;

// As with the error struct, the callbacks cast info->dest back to this type, so the manager stays
// first.
struct EncoderJpegDestination
{
    jpeg_destination_mgr manager;
    JOCTET* buffer;
    size_t size;
    EncoderSink sink;
    size_t pending;
};

void EncoderJpegInit(j_compress_ptr info)
{
    EncoderJpegDestination* destination = reinterpret_cast<EncoderJpegDestination*>(info->dest);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = destination->size;
}

// Called when the buffer is full. libjpeg does not keep free_in_buffer current at this point, so
// the whole size is written whatever the counter says. Returning TRUE lets compression go on;
// FALSE would suspend it.
boolean EncoderJpegEmpty(j_compress_ptr info)
{
    EncoderJpegDestination* destination = reinterpret_cast<EncoderJpegDestination*>(info->dest);
    destination->sink.write(destination->sink.sink, destination->buffer, destination->size);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = destination->size;
    return TRUE;
}

// Runs inside jpeg_finish_compress and only records the length of the tail: with 65000 of 65535
// bytes free, 535 are pending. EncoderRunJpeg writes them.
void EncoderJpegTerm(j_compress_ptr info)
{
    EncoderJpegDestination* destination = reinterpret_cast<EncoderJpegDestination*>(info->dest);
    destination->pending = destination->size - destination->manager.free_in_buffer;
}

// Runs the JPEG library over the rows; false when it reported an error.
bool EncoderRunJpeg(jpeg_compress_struct* info, EncoderJpegError* error, JOCTET* buffer, const uint8_t* pixels,
                    int32_t width, int32_t height, int32_t rowBytes, int32_t quality, EncoderSink sink)
{
    // The error handler and the jump point are set before jpeg_CreateCompress, because that call
    // can already report an error.
    info->err = jpeg_std_error(&error->manager);
    error->manager.error_exit = EncoderJpegErrorExit;
    error->manager.output_message = EncoderJpegSilence;
    if (setjmp(error->jump))
    {
        jpeg_destroy_compress(info);
        return false;
    }
    jpeg_CreateCompress(info, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    // The permanent pool lasts until jpeg_destroy_compress, so pending can still be read after
    // jpeg_finish_compress has released the per-image memory. The pool does not zero its blocks,
    // hence the assignment of each field below.
    EncoderJpegDestination* destination = static_cast<EncoderJpegDestination*>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(EncoderJpegDestination)));
    destination->manager.init_destination = EncoderJpegInit;
    destination->manager.empty_output_buffer = EncoderJpegEmpty;
    destination->manager.term_destination = EncoderJpegTerm;
    destination->buffer = buffer;
    destination->size = kEncoderJpegBufferSize;
    destination->sink = sink;
    destination->pending = 0;
    info->dest = &destination->manager;
    info->image_width = static_cast<JDIMENSION>(width);
    info->image_height = static_cast<JDIMENSION>(height);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    // Needs in_color_space set before it, and resets the quality, so jpeg_set_quality has to
    // follow.
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, FALSE);
    jpeg_start_compress(info, TRUE);
    for (int32_t row = height - 1; row >= 0; --row)
    {
        // Widening before the multiplication matters for big images: 65536 bytes times row 40000
        // is 2621440000, beyond int32_t. The cast drops const only to suit libjpeg's signature;
        // the compressor just reads the row.
        JSAMPROW line = const_cast<JSAMPROW>(pixels + static_cast<ptrdiff_t>(rowBytes) * row);
        jpeg_write_scanlines(info, &line, 1);
    }
    jpeg_finish_compress(info);
    if (destination->pending != 0)
        sink.write(sink.sink, buffer, destination->pending);
    jpeg_destroy_compress(info);
    return true;
}

bool EncoderRunPng(png_structp png, png_infop info, const uint8_t* pixels, int32_t width, int32_t height,
                   int32_t rowBytes, TextureFormat format, EncoderSink* sink)
{
    // Must come before the other libpng calls here, which may raise errors. A later error returns
    // to the setjmp below and yields false; WritePNG then destroys the structs.
    jmp_buf* jump = png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf));
    if (jump == nullptr || setjmp(*jump))
        return false;
    png_set_write_fn(png, sink, EncoderPngWrite, EncoderPngFlush);
    // Level 1 is zlib's fastest, at the price of larger files.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 format == TextureFormat::RGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t row = height - 1; row >= 0; --row)
        png_write_row(png, pixels + static_cast<ptrdiff_t>(rowBytes) * row);
    png_write_end(png, nullptr);
    return true;
}

void EncoderAppendToVector(void* array, const void* bytes, size_t count)
{
    AppendToByteArray(array, bytes, count);
}

// The image itself when it has the format, else a converted copy in buffer.
const ImageView& EncoderImageIn(const ImageView& image, TextureFormat format, ImageBuffer& buffer)
{
    if (image.GetFormat() == format)
        return image;
    // The result refers to either image or buffer, so the caller keeps both alive until the encode
    // ends.
    buffer.Reformat(image.GetWidth(), image.GetHeight(), format, true);
    BlitImage(buffer, image, BlitMode::Copy);
    return buffer;
}
} // namespace

void AppendToByteArray(void* array, const void* bytes, size_t count)
{
    std::vector<uint8_t>& output = *static_cast<std::vector<uint8_t>*>(array);
    const size_t needed = output.size() + count;
    // Growing by at least half keeps many small appends from reallocating each time. With capacity
    // 4096, size 4090 and count 100, needed is 4190 but 6144 is reserved.
    if (output.capacity() < needed)
        output.reserve(std::max(needed, output.capacity() + output.capacity() / 2));
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    output.insert(output.end(), begin, begin + count);
}

bool WritePNG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* sink,
              ImageWriteFunction write)
{
    if (pixels == nullptr || width <= 0 || height <= 0 ||
        (format != TextureFormat::RGB24 && format != TextureFormat::RGBA32))
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng keeps only a pointer to this, so it has to outlive the EncoderRunPng call.
    EncoderSink target{sink, write};
    const bool written = EncoderRunPng(png, info, pixels, width, height, rowBytes, format, &target);
    png_destroy_write_struct(&png, &info);
    return written;
}

bool WriteJPG(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, int32_t quality, void* sink,
              ImageWriteFunction write)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    jpeg_compress_struct* info = static_cast<jpeg_compress_struct*>(std::calloc(1, sizeof(jpeg_compress_struct)));
    EncoderJpegError* error = static_cast<EncoderJpegError*>(std::calloc(1, sizeof(EncoderJpegError)));
    // aligned_alloc wants a size that is a multiple of the alignment: 65535 + 1 = 65536 = 16 *
    // 4096. The encoder is told of 65535 bytes only.
    JOCTET* buffer = static_cast<JOCTET*>(std::aligned_alloc(16, kEncoderJpegBufferSize + 1));
    bool written = false;
    if (info != nullptr && error != nullptr && buffer != nullptr)
        written = EncoderRunJpeg(info, error, buffer, pixels, width, height, rowBytes, quality, {sink, write});
    // free accepts null, so this also covers the case where just some of the allocations
    // succeeded.
    std::free(buffer);
    std::free(error);
    std::free(info);
    return written;
}

bool EncodeImageToPNG(const ImageView& image, std::vector<uint8_t>& output)
{
    if (image.GetData() == nullptr)
        return false;
    const TextureFormat format = HasAlphaChannel(image.GetFormat()) ? TextureFormat::RGBA32 : TextureFormat::RGB24;
    ImageBuffer converted;
    const ImageView& source = EncoderImageIn(image, format, converted);
    output.reserve(output.size() + 4096);
    const size_t before = output.size();
    if (!WritePNG(source.GetData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), format, &output,
                  EncoderAppendToVector))
        output.resize(before); // a failed encode adds nothing
    return !output.empty();
}

bool EncodeImageToJPG(const ImageView& image, std::vector<uint8_t>& output, int32_t quality)
{
    if (image.GetData() == nullptr)
        return false;
    ImageBuffer converted;
    // JPEG stores no alpha, and EncoderRunJpeg reads three bytes per pixel, so other formats
    // become RGB24 first.
    const ImageView& source = EncoderImageIn(image, TextureFormat::RGB24, converted);
    const size_t before = output.size();
    if (!WriteJPG(source.GetData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), quality, &output,
                  EncoderAppendToVector))
        output.resize(before);
    return !output.empty();
}

bool EncodeImageToPNGFile(const ImageView& image, const core::string& path)
{
    // The picture is encoded completely in memory first, so an encode that returns false leaves
    // the file at path untouched.
    std::vector<uint8_t> bytes;
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}
