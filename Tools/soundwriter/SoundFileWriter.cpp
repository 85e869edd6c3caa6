/*
 * Builds complete WAV and Ogg Vorbis files in memory and returns their bytes. The 16-bit WAV
 * writer turns its samples into little-endian bytes and leaves the headers to the general one. The
 * Ogg writer runs libvorbis and libogg from start to end: header packets first, then all samples
 * in one go, then blocks into packets and packets into pages.
 */
#include "Tools/soundwriter/SoundFileWriter.h"

#include <vorbis/vorbisenc.h>

namespace
{
// Shifts the low byte out first, so the result doesn't depend on the machine: 0x0102 in 4 bytes
// gives 02 01 00 00.
void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The page points into memory of the ogg stream, so its bytes are copied before the stream is
// asked for another page.
void AppendOggPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}
} // namespace

std::vector<uint8_t> WriteWavFile(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bitsPerSample,
                                  const std::vector<uint8_t>& sampleBytes)
{
    // Bytes of one sample for all channels: 2 channels of 16 bits give 2 * 2 = 4.
    const uint32_t frameBytes = channels * (bitsPerSample / 8u);
    const uint32_t dataBytes = static_cast<uint32_t>(sampleBytes.size());
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    // The size of what follows this field: 4 for "WAVE", 8 + 16 for the format chunk and 8 for the
    // data chunk's header make 36.
    PutLittleEndian(file, 36 + dataBytes, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLittleEndian(file, 16, 4);
    PutLittleEndian(file, formatTag, 2);
    PutLittleEndian(file, channels, 2);
    PutLittleEndian(file, rate, 4);
    PutLittleEndian(file, rate * frameBytes, 4);
    PutLittleEndian(file, frameBytes, 2);
    PutLittleEndian(file, bitsPerSample, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    PutLittleEndian(file, dataBytes, 4);
    file.insert(file.end(), sampleBytes.begin(), sampleBytes.end());
    return file;
}

std::vector<uint8_t> WriteWavFile16(const std::vector<int16_t>& interleaved, uint16_t channels, uint32_t rate)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(interleaved.size() * 2);
    for (int16_t sample : interleaved)
        PutLittleEndian(bytes, static_cast<uint16_t>(sample), 2);
    // Format tag 1 is integer PCM.
    return WriteWavFile(1, channels, rate, 16, bytes);
}

std::vector<uint8_t> EncodeOggVorbisFile(int channels, int rate, float quality, int frames,
                                         float (*sample)(int channel, int frame))
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, channels, rate, quality);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    std::vector<uint8_t> out;
    ogg_page page;

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    // The headers get pages of their own, as every reader expects.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendOggPage(out, page);

    float** buffer = vorbis_analysis_buffer(&dsp, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer[c][i] = sample(c, i);
    vorbis_analysis_wrote(&dsp, frames);
    // A count of zero marks the end of the stream; without it the encoder would keep waiting for
    // samples and hold back the last blocks.
    vorbis_analysis_wrote(&dsp, 0);
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1)
    {
        // No packet is taken here, because the bitrate engine hands the packets out below.
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
        {
            ogg_stream_packetin(&stream, &packet);
            while (ogg_stream_pageout(&stream, &page) != 0)
                AppendOggPage(out, page);
        }
    }
    // Writes out the packets that didn't fill a page.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendOggPage(out, page);
    // Cleared in the reverse order of setup: the block uses the dsp state, which uses the info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}
