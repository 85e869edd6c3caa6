#include "Runtime/graphics/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>

// libjpeg reports errors through error_exit, which here jumps back to the set
// jump point. The functions that set one hold only trivially destructible
// locals, so a jump never skips a destructor.

struct JpegDecoderError
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

namespace
{
constexpr size_t kJpegDecoderBufferSize = 65536;
// The library's own working memory (progressive coefficient buffers and the
// like) stops here; past it the decode fails instead of growing further.
constexpr long kJpegDecoderMaxWorkingMemory = 256L * 1024 * 1024;

struct JpegDecoderSource
{
    jpeg_source_mgr manager;
    ImageReadFunction read;
    void* userData;
    JOCTET* buffer;
};

void JpegDecoderErrorExit(j_common_ptr info)
{
    JpegDecoderError* error = reinterpret_cast<JpegDecoderError*>(info->err);
    longjmp(error->jump, 1);
}

void JpegDecoderSilence(j_common_ptr) {}

void JpegDecoderInitSource(j_decompress_ptr) {}

void JpegDecoderTermSource(j_decompress_ptr) {}

boolean FillJPEGInputBuffer(j_decompress_ptr info)
{
    JpegDecoderSource* source = reinterpret_cast<JpegDecoderSource*>(info->src);
    size_t count = source->read(source->userData, source->buffer, kJpegDecoderBufferSize - 2);
    if (count < kJpegDecoderBufferSize - 2)
    {
        // Input cut short ends as if the image ended here.
        source->buffer[count] = 0xFF;
        source->buffer[count + 1] = JPEG_EOI;
        count += 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

void SkipJPEGInput(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer))
    {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillJPEGInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}
} // namespace

JpegDecoder::~JpegDecoder()
{
    DestroyLibraryState();
}

void JpegDecoder::DestroyLibraryState()
{
    if (m_Decompress != nullptr)
    {
        jpeg_destroy_decompress(m_Decompress);
        std::free(m_Decompress);
    }
    std::free(m_ErrorRecord);
    std::free(m_Buffer);
    m_Decompress = nullptr;
    m_ErrorRecord = nullptr;
    m_Buffer = nullptr;
}

bool JpegDecoder::ReadHeader()
{
    if (m_Error)
        return false;
    m_Decompress = static_cast<jpeg_decompress_struct*>(std::calloc(1, sizeof(jpeg_decompress_struct)));
    m_ErrorRecord = static_cast<JpegDecoderError*>(std::calloc(1, sizeof(JpegDecoderError)));
    // The input buffer holds two more bytes than a read asks for, for the
    // end-of-image marker appended to short input.
    m_Buffer = static_cast<uint8_t*>(std::malloc(kJpegDecoderBufferSize));
    if (m_Decompress == nullptr || m_ErrorRecord == nullptr || m_Buffer == nullptr)
    {
        Fail();
        return false;
    }
    m_Decompress->err = jpeg_std_error(&m_ErrorRecord->manager);
    m_ErrorRecord->manager.error_exit = JpegDecoderErrorExit;
    m_ErrorRecord->manager.output_message = JpegDecoderSilence;
    if (setjmp(m_ErrorRecord->jump))
    {
        Fail();
        return false;
    }
    jpeg_CreateDecompress(m_Decompress, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    m_Decompress->mem->max_memory_to_use = kJpegDecoderMaxWorkingMemory;
    JpegDecoderSource* source = static_cast<JpegDecoderSource*>((*m_Decompress->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(m_Decompress), JPOOL_PERMANENT, sizeof(JpegDecoderSource)));
    source->manager.init_source = JpegDecoderInitSource;
    source->manager.fill_input_buffer = FillJPEGInputBuffer;
    source->manager.skip_input_data = SkipJPEGInput;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = JpegDecoderTermSource;
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
    source->read = m_ReadFunction;
    source->userData = m_ReadUserData;
    source->buffer = m_Buffer;
    m_Decompress->src = &source->manager;
    const uint32_t limit = GetMaxDecodedImageSize();
    if (jpeg_read_header(m_Decompress, TRUE) != JPEG_HEADER_OK || m_Decompress->image_height < 1 ||
        m_Decompress->image_width > limit || m_Decompress->image_height > limit)
    {
        Fail();
        return false;
    }
    // Every 8 x 8 block of every component codes its DC coefficient in at
    // least one bit, so the blocks bound the input from below; a header
    // declaring more is refused before the caller sizes a store from it.
    uint64_t blocks = 0;
    for (int component = 0; component < m_Decompress->num_components; ++component)
    {
        const jpeg_component_info& info = m_Decompress->comp_info[component];
        blocks += static_cast<uint64_t>(info.width_in_blocks) * info.height_in_blocks;
    }
    if (!SourceCanHoldBits(blocks))
    {
        Fail();
        return false;
    }
    m_Width = m_Decompress->image_width;
    m_Height = m_Decompress->image_height;
    return true;
}

bool JpegDecoder::Decode(uint8_t* destination, int32_t rowBytes, bool flipVertically, TextureFormat format)
{
    if (m_Error || m_Decompress == nullptr || destination == nullptr)
    {
        if (!m_Error)
            Fail();
        return false;
    }
    J_COLOR_SPACE space;
    switch (format)
    {
    case TextureFormat::RGB24:
        space = JCS_RGB;
        break;
    case TextureFormat::RGBA32:
        space = JCS_EXT_RGBA;
        break;
    case TextureFormat::ARGB32:
        space = JCS_EXT_ARGB;
        break;
    case TextureFormat::BGR24:
        space = JCS_EXT_BGR;
        break;
    case TextureFormat::BGRA32:
        space = JCS_EXT_BGRA;
        break;
    default:
        Fail();
        return false;
    }
    if (setjmp(m_ErrorRecord->jump))
    {
        Fail();
        return false;
    }
    m_Decompress->out_color_space = space;
    jpeg_start_decompress(m_Decompress);
    // The output size is the header's (no scaling is requested); refuse a
    // mismatch rather than write past the caller's rows.
    if (m_Decompress->output_width != m_Width || m_Decompress->output_height != m_Height)
    {
        Fail();
        return false;
    }
    const uint32_t height = m_Decompress->output_height;
    while (m_Decompress->output_scanline < height)
    {
        const uint32_t row = m_Decompress->output_scanline;
        JSAMPROW target = destination + static_cast<ptrdiff_t>(rowBytes) * (flipVertically ? height - 1 - row : row);
        jpeg_read_scanlines(m_Decompress, &target, 1);
    }
    jpeg_finish_decompress(m_Decompress);
    DestroyLibraryState();
    return true;
}
