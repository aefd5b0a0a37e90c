// Announced buffer of a GigE Vision data stream: besides the consumer's memory it holds
// the areas into which the stream grabber writes the GVSP data leader and trailer of a
// block, the grabber's handle of the attached buffer and the result of the last fill.
// The leader and trailer are decoded into the buffer record when the stream retrieves
// the buffer. Also the raw frame buffer of the ToF producer.
#ifndef INTERFACEGEV_STREAMBUFFERGEV_H
#define INTERFACEGEV_STREAMBUFFERGEV_H

#include <GenTLProducerBase/DefaultStreamBuffer.h>

#include "gxapi/StreamGrabber.h"

#include <cstddef>
#include <cstdint>
#include <string>

class CStreamBufferGEV : public CDefaultStreamBuffer {
public:
    // The largest leader or trailer the grabber is told it may store.
    static constexpr size_t cAreaSize = 568;
    // Every size and offset field holds this until a fill decodes it.
    static constexpr size_t cUnset = ~size_t(0);

    CStreamBufferGEV(size_t contextIndex, GenTLHandle_t hParent);
    ~CStreamBufferGEV() override;

    GC_ERROR GetBufferInfo(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetBufferChunkData(SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) override;
    // Clears everything a fill leaves behind, the transport's code and message included,
    // before the buffer is handed to the grabber again.
    void ResetData() override;

    // Decodes a completed fill; called once per fill, on a buffer reset since its last fill.
    void UpdateResult(const Gx::StreamGrabber::AcquisitionResult& result);
    // Converts both areas from network to host order, once per fill.
    void ConvertDataToHost();

    // Ticks per second of the camera's time stamp; 0 when unknown.
    void SetTimestampFrequency(uint64_t ticksPerSecond) { m_timestampFrequency = ticksPerSecond; }
    // ticks * 10^9 / frequency without overflow; false when the frequency is unknown.
    static bool TicksToNanoseconds(uint64_t ticks, uint64_t ticksPerSecond, uint64_t* pNanoseconds);

    uint8_t* LeaderArea() { return reinterpret_cast<uint8_t*>(m_leaderBuffer); }
    uint8_t* TrailerArea() { return reinterpret_cast<uint8_t*>(m_trailerBuffer); }
    const Gx::StreamGrabber::AcquisitionResult& GetAcquisitionResult() const { return m_acquisitionResult; }
    const std::string& GetFileName() const { return m_filename; }

    // Words, so the areas can be converted in place as 32-bit values.
    uint32_t m_leaderBuffer[cAreaSize / 4];
    uint32_t m_trailerBuffer[cAreaSize / 4];
    Gx::StreamGrabber::AcquisitionResult m_acquisitionResult;
    Gx::StreamGrabber::AttachedBuffer* m_pAttachedBuffer;
    bool m_isHostEndianess;
    std::string m_filename;

private:
    void SetUnsetMarker();
    uint32_t LeaderWord(size_t offset) const { return m_leaderBuffer[offset / 4]; }
    uint32_t TrailerWord(size_t offset) const { return m_trailerBuffer[offset / 4]; }

    uint64_t m_timestampFrequency;
    // Set by a fill that arrived without the packet carrying the value (an incomplete
    // frame whose leader or trailer was lost).
    bool m_timestampUnknown;
    bool m_deliveredLinesUnknown;
};

#endif
