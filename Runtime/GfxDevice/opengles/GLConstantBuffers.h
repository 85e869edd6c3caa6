#pragma once
// GLConstantBuffers: the uniform buffers of the GL device. Each has a CPU
// shadow that parameter code writes into, a dirty flag set only when the
// written bytes differ, the pooled GL buffer that receives the shadow when it
// changed, and the binding slot the current program wants it at. A buffer the
// GPU may still read is replaced by a fresh one instead of being overwritten.
#include <cstddef>
#include <cstdint>
#include <vector>

class DataBufferGLES;
class GLApi;

class GLConstantBuffers
{
public:
    explicit GLConstantBuffers(GLApi& api)
        : m_Api(api)
    {
    }
    ~GLConstantBuffers() { Clear(); }
    GLConstantBuffers(const GLConstantBuffers&) = delete;
    GLConstantBuffers& operator=(const GLConstantBuffers&) = delete;

    // Buffers are keyed by name identifier OR (size << 16). With data, an
    // existing entry takes it and becomes dirty.
    int32_t FindOrCreate(int32_t name, int32_t size, const void* data);
    int32_t Find(int32_t name, int32_t size) const;
    int32_t SetBindSlot(int32_t name, int32_t slot, int32_t size);
    void ResetBindSlots();
    // Out-of-range indices are ignored; unchanged bytes leave the buffer clean.
    void Write(int32_t index, size_t offset, const void* data, size_t size);
    // Uploads dirty buffers and binds every buffer that has a slot.
    void Commit();
    void MarkUsed();
    void Clear();

    size_t Count() const { return m_Entries.size(); }
    bool IsDirty(int32_t index) const { return m_Entries[index].dirty; }
    const std::vector<uint8_t>& Shadow(int32_t index) const { return m_Entries[index].shadow; }
    DataBufferGLES* Buffer(int32_t index) const { return m_Entries[index].buffer; }

private:
    struct Entry
    {
        std::vector<uint8_t> shadow;
        DataBufferGLES* buffer = nullptr;
        int16_t slot = -1;
        bool dirty = false;
    };

    GLApi& m_Api;
    std::vector<uint32_t> m_Keys;
    std::vector<Entry> m_Entries;
};
