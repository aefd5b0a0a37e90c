// Decoding of the GVSP leader and trailer into the buffer record, and the chunk walk.
#include "StreamBufferGEV.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace GenTL;

namespace {

const GXSTATUS cIncomplete = 0xE1000014;
const size_t cBufferSize = 4096;

// A buffer with memory whose areas the test fills as the grabber would, in wire order.
struct Filled {
    Filled() : buffer(0, nullptr) { EXPECT_EQ(buffer.Initialize(cBufferSize, nullptr, nullptr), GC_ERR_SUCCESS); }

    void Leader(size_t offset, uint32_t value) { Put(buffer.LeaderArea(), offset, value); }
    void Leader16(size_t offset, uint16_t value) { Put16(buffer.LeaderArea(), offset, value); }
    void Trailer(size_t offset, uint32_t value) { Put(buffer.TrailerArea(), offset, value); }
    void Trailer16(size_t offset, uint16_t value) { Put16(buffer.TrailerArea(), offset, value); }

    // Without a separate count, every byte up to dataLength was stored.
    void Fill(uint16_t type, size_t leaderLength, size_t trailerLength, size_t dataLength, GXSTATUS status = 0,
              uint64_t blockId = 7, size_t dataFilled = ~size_t(0)) {
        Leader16(2, type);
        Trailer16(2, type);
        buffer.UpdateResult({status, leaderLength, dataLength, trailerLength, blockId,
                             dataFilled == ~size_t(0) ? dataLength : dataFilled});
    }

    template <class T>
    GC_ERROR Info(BUFFER_INFO_CMD cmd, T* value) {
        INFO_DATATYPE type = 0;
        size_t size = sizeof(T);
        return buffer.GetBufferInfo(cmd, &type, value, &size);
    }
    size_t SizeValue(BUFFER_INFO_CMD cmd) {
        size_t v = 0;
        EXPECT_EQ(Info(cmd, &v), GC_ERR_SUCCESS) << cmd;
        return v;
    }

    static void Put(uint8_t* area, size_t offset, uint32_t value) {
        const uint32_t big = htonl(value);
        std::memcpy(area + offset, &big, 4);
    }
    static void Put16(uint8_t* area, size_t offset, uint16_t value) {
        const uint16_t big = htons(value);
        std::memcpy(area + offset, &big, 2);
    }

    CStreamBufferGEV buffer;
};

void PutChunk(uint8_t* memory, size_t* end, uint32_t id, size_t length) {
    std::memset(memory + *end, int(id), length);
    *end += length;
    Filled::Put(memory, *end, id);
    Filled::Put(memory, *end + 4, uint32_t(length));
    *end += 8;
}

}  // namespace

TEST(StreamBufferGEVDecode, PayloadTypesCompletenessAndShortAreas) {
    const size_t kUnset = CStreamBufferGEV::cUnset;
    const struct {
        const char* name;
        uint16_t type;
        size_t leader, trailer;
        GXSTATUS status;
        bool incomplete;
        GC_ERROR payloadRc;
        size_t payloadType;
        GC_ERROR widthRc;
        bool image;
        bool chunks;
    } rows[] = {
        {"image", 1, 36, 8, 0, false, GC_ERR_SUCCESS, PAYLOAD_TYPE_IMAGE, GC_ERR_SUCCESS, true, false},
        {"image with extended chunks", 0x4001, 36, 8, 0, false, GC_ERR_SUCCESS, PAYLOAD_TYPE_IMAGE, GC_ERR_SUCCESS,
         true, true},
        {"raw data", 2, 12, 4, 0, false, GC_ERR_SUCCESS, PAYLOAD_TYPE_RAW_DATA, GC_ERR_NOT_AVAILABLE, false, false},
        {"file", 3, 20, 4, 0, false, GC_ERR_SUCCESS, PAYLOAD_TYPE_FILE, GC_ERR_NOT_AVAILABLE, false, false},
        {"chunk data", 4, 12, 4, 0, false, GC_ERR_SUCCESS, PAYLOAD_TYPE_CHUNK_DATA, GC_ERR_NOT_AVAILABLE, false, true},
        {"unknown type", 0x0077, 12, 4, 0, false, GC_ERR_SUCCESS, PAYLOAD_TYPE_UNKNOWN, GC_ERR_NOT_AVAILABLE, false,
         false},
        // Incomplete fills report what arrived: the leader's fields when it came.
        {"incomplete status", 1, 36, 8, cIncomplete, true, GC_ERR_SUCCESS, PAYLOAD_TYPE_IMAGE, GC_ERR_SUCCESS, true,
         false},
        {"cancelled status", 1, 0, 0, 0xE1000017, true, GC_ERR_NOT_AVAILABLE, kUnset, GC_ERR_NOT_AVAILABLE, false,
         false},
        {"leader of 8 bytes", 1, 8, 8, 0, true, GC_ERR_NOT_AVAILABLE, kUnset, GC_ERR_NOT_AVAILABLE, false, false},
        {"image leader without paddings", 1, 32, 8, 0, true, GC_ERR_SUCCESS, PAYLOAD_TYPE_IMAGE, GC_ERR_NOT_AVAILABLE,
         false, false},
        {"image trailer without size y", 1, 36, 4, 0, true, GC_ERR_SUCCESS, PAYLOAD_TYPE_IMAGE, GC_ERR_SUCCESS, true,
         false},
        {"raw trailer of 3 bytes", 2, 12, 3, 0, true, GC_ERR_SUCCESS, PAYLOAD_TYPE_RAW_DATA, GC_ERR_NOT_AVAILABLE,
         false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Filled f;
        f.Leader(16, 640);
        f.Leader(20, 480);
        f.Fill(row.type, row.leader, row.trailer, 640 * 4, row.status);
        bool8_t incomplete = 2;
        EXPECT_EQ(f.Info(BUFFER_INFO_IS_INCOMPLETE, &incomplete), GC_ERR_SUCCESS);
        EXPECT_EQ(incomplete != 0, row.incomplete);
        size_t payload = 0;
        EXPECT_EQ(f.Info(BUFFER_INFO_PAYLOADTYPE, &payload), row.payloadRc);
        EXPECT_EQ(payload, row.payloadType);
        size_t width = 0;
        EXPECT_EQ(f.Info(BUFFER_INFO_WIDTH, &width), row.widthRc);
        EXPECT_EQ(width, row.widthRc == GC_ERR_SUCCESS ? size_t(640) : kUnset);
        bool8_t image = 2;
        EXPECT_EQ(f.Info(BUFFER_INFO_IMAGEPRESENT, &image), row.image ? GC_ERR_SUCCESS : GC_ERR_NOT_AVAILABLE);
        EXPECT_EQ(image != 0, row.image);
        bool8_t chunks = 2;
        EXPECT_EQ(f.Info(BUFFER_INFO_CONTAINS_CHUNKDATA, &chunks), GC_ERR_SUCCESS);
        EXPECT_EQ(chunks != 0, row.chunks);
        // Every row's buffer took block 7, so its frame id is known.
        uint64_t frame = 0;
        EXPECT_EQ(f.Info(BUFFER_INFO_FRAMEID, &frame), GC_ERR_SUCCESS);
        EXPECT_EQ(frame, 7u);
    }
}

// An incomplete frame answers from what was received: frame id whenever a block took the
// buffer, time stamp and geometry when the leader came, delivered lines when the trailer
// came, and the payload bytes actually stored (holes left by lost packets not counted).
TEST(StreamBufferGEVDecode, IncompleteFrameReportsWhatWasReceived) {
    const struct {
        const char* name;
        GXSTATUS status;
        size_t leader, trailer, dataLength, dataFilled;
        uint64_t blockId;
        bool frameId, timestamp, geometry, deliveredLines;
        size_t sizeFilled;  // cUnset: not available
    } rows[] = {
        {"packets lost in the middle", cIncomplete, 36, 8, 2000, 1500, 9, true, true, true, true, 1500},
        {"tail lost, no trailer", cIncomplete, 36, 0, 1200, 1200, 9, true, true, true, false, 1200},
        {"leader lost", cIncomplete, 0, 8, 2000, 2000, 9, true, false, false, true, 2000},
        {"short leader on a complete status", 0, 8, 8, 2000, 2000, 9, true, false, false, true, 2000},
        {"cancelled mid-frame", 0xE1000017, 36, 0, 700, 700, 9, true, true, true, false, 700},
        {"cancelled before any packet", 0xE1000017, 0, 0, 0, 0, 0, false, false, false, false,
         CStreamBufferGEV::cUnset},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Filled f;
        f.Leader(4, 0x00000003);  // time stamp high
        f.Leader(8, 0x00000004);  // time stamp low
        f.Leader(12, 0x01080001);
        f.Leader(16, 640);
        f.Leader(20, 480);
        f.Trailer(4, 2);
        f.buffer.SetTimestampFrequency(1000000000);
        f.Fill(1, row.leader, row.trailer, row.dataLength, row.status, row.blockId, row.dataFilled);
        bool8_t incomplete = 0;
        EXPECT_EQ(f.Info(BUFFER_INFO_IS_INCOMPLETE, &incomplete), GC_ERR_SUCCESS);
        EXPECT_TRUE(incomplete);
        uint64_t v = 0;
        EXPECT_EQ(f.Info(BUFFER_INFO_FRAMEID, &v), row.frameId ? GC_ERR_SUCCESS : GC_ERR_NOT_AVAILABLE);
        if (row.frameId) {
            EXPECT_EQ(v, row.blockId);
        }
        v = 0;
        EXPECT_EQ(f.Info(BUFFER_INFO_TIMESTAMP, &v), row.timestamp ? GC_ERR_SUCCESS : GC_ERR_NOT_AVAILABLE);
        if (row.timestamp) {
            EXPECT_EQ(v, 0x300000004ull);
        }
        EXPECT_EQ(f.Info(BUFFER_INFO_TIMESTAMP_NS, &v), row.timestamp ? GC_ERR_SUCCESS : GC_ERR_NOT_AVAILABLE);
        size_t width = 0, height = 0;
        EXPECT_EQ(f.Info(BUFFER_INFO_WIDTH, &width), row.geometry ? GC_ERR_SUCCESS : GC_ERR_NOT_AVAILABLE);
        EXPECT_EQ(f.Info(BUFFER_INFO_HEIGHT, &height), row.geometry ? GC_ERR_SUCCESS : GC_ERR_NOT_AVAILABLE);
        if (row.geometry) {
            EXPECT_EQ(width, 640u);
            EXPECT_EQ(height, 480u);
            EXPECT_EQ(f.Info(BUFFER_INFO_PIXELFORMAT, &v), GC_ERR_SUCCESS);
            EXPECT_EQ(v, 0x01080001u);
        }
        size_t lines = 0;
        EXPECT_EQ(f.Info(BUFFER_INFO_DELIVERED_IMAGEHEIGHT, &lines),
                  row.deliveredLines && row.geometry ? GC_ERR_SUCCESS : GC_ERR_NOT_AVAILABLE);
        size_t filled = 0;
        EXPECT_EQ(f.Info(BUFFER_INFO_SIZE_FILLED, &filled),
                  row.sizeFilled == CStreamBufferGEV::cUnset ? GC_ERR_NOT_AVAILABLE : GC_ERR_SUCCESS);
        EXPECT_EQ(filled, row.sizeFilled);
        // Partial data never counts as a chunk layout.
        size_t count = 0;
        if (row.sizeFilled != CStreamBufferGEV::cUnset && row.sizeFilled >= 8) {
            EXPECT_EQ(f.buffer.GetBufferChunkData(nullptr, &count), GC_ERR_INVALID_HANDLE);
        }
    }
}

TEST(StreamBufferGEVDecode, ImageLeaderAndTrailerFields) {
    Filled f;
    f.Leader(4, 0x00000001);   // time stamp high
    f.Leader(8, 0x00000002);   // time stamp low
    f.Leader(12, 0x01080001);  // Mono8
    f.Leader(16, 640);
    f.Leader(20, 480);
    f.Leader(24, 16);
    f.Leader(28, 8);
    f.Leader16(32, 3);
    f.Leader16(34, 5);
    f.Trailer(4, 479);
    f.buffer.SetTimestampFrequency(125000000);
    f.Fill(1, 36, 8, 640 * 480, 0, 0x1234);
    EXPECT_EQ(f.SizeValue(BUFFER_INFO_WIDTH), 640u);
    EXPECT_EQ(f.SizeValue(BUFFER_INFO_HEIGHT), 480u);
    EXPECT_EQ(f.SizeValue(BUFFER_INFO_XOFFSET), 16u);
    EXPECT_EQ(f.SizeValue(BUFFER_INFO_YOFFSET), 8u);
    EXPECT_EQ(f.SizeValue(BUFFER_INFO_XPADDING), 3u);
    EXPECT_EQ(f.SizeValue(BUFFER_INFO_YPADDING), 5u);
    EXPECT_EQ(f.SizeValue(BUFFER_INFO_DELIVERED_IMAGEHEIGHT), 479u);
    // The grabber reports the payload bytes it stored, capped at the buffer size.
    EXPECT_EQ(f.SizeValue(BUFFER_INFO_SIZE_FILLED), cBufferSize);
    uint64_t v = 0;
    EXPECT_EQ(f.Info(BUFFER_INFO_PIXELFORMAT, &v), GC_ERR_SUCCESS);
    EXPECT_EQ(v, 0x01080001u);
    EXPECT_EQ(f.Info(BUFFER_INFO_PIXELFORMAT_NAMESPACE, &v), GC_ERR_SUCCESS);
    EXPECT_EQ(v, uint64_t(PIXELFORMAT_NAMESPACE_GEV));
    EXPECT_EQ(f.Info(BUFFER_INFO_FRAMEID, &v), GC_ERR_SUCCESS);
    EXPECT_EQ(v, 0x1234u);
    EXPECT_EQ(f.Info(BUFFER_INFO_TIMESTAMP, &v), GC_ERR_SUCCESS);
    EXPECT_EQ(v, 0x100000002ull);
    EXPECT_EQ(f.Info(BUFFER_INFO_TIMESTAMP_NS, &v), GC_ERR_SUCCESS);
    EXPECT_EQ(v, 0x100000002ull * 8);  // 8 ns per tick at 125 MHz
    int32_t endianness = 0;
    EXPECT_EQ(f.Info(BUFFER_INFO_PIXEL_ENDIANNESS, &endianness), GC_ERR_SUCCESS);
    EXPECT_EQ(endianness, PIXELENDIANNESS_LITTLE);
}

TEST(StreamBufferGEVDecode, TimestampInNanosecondsNeedsTheFrequencyAndNeverOverflows) {
    Filled f;
    f.Leader(4, 0xFFFFFFFF);
    f.Leader(8, 0xFFFFFFFF);
    f.Fill(1, 36, 8, 16);
    uint64_t ns = 0;
    EXPECT_EQ(f.Info(BUFFER_INFO_TIMESTAMP_NS, &ns), GC_ERR_NOT_AVAILABLE);
    f.buffer.SetTimestampFrequency(2000000000);  // 0.5 ns per tick
    EXPECT_EQ(f.Info(BUFFER_INFO_TIMESTAMP_NS, &ns), GC_ERR_SUCCESS);
    EXPECT_EQ(ns, ~uint64_t(0) / 2);
    uint64_t out = 0;
    EXPECT_TRUE(CStreamBufferGEV::TicksToNanoseconds(uint64_t(1) << 62, 1000, &out));
    EXPECT_EQ(out, ~uint64_t(0));  // saturates instead of wrapping
    EXPECT_TRUE(CStreamBufferGEV::TicksToNanoseconds(3, 3, &out));
    EXPECT_EQ(out, 1000000000u);
}

TEST(StreamBufferGEVDecode, NeverFilledAnswersNothing) {
    Filled f;
    size_t width = 0;
    EXPECT_EQ(f.Info(BUFFER_INFO_WIDTH, &width), GC_ERR_NOT_AVAILABLE);
    EXPECT_EQ(width, CStreamBufferGEV::cUnset);
    size_t filled = 0;
    EXPECT_EQ(f.Info(BUFFER_INFO_SIZE_FILLED, &filled), GC_ERR_NOT_AVAILABLE);
    uint64_t frame = 0;
    EXPECT_EQ(f.Info(BUFFER_INFO_FRAMEID, &frame), GC_ERR_NOT_AVAILABLE);
    bool8_t image = 1;
    EXPECT_EQ(f.Info(BUFFER_INFO_IMAGEPRESENT, &image), GC_ERR_NOT_AVAILABLE);
    size_t count = 5;
    EXPECT_EQ(f.buffer.GetBufferChunkData(nullptr, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 0u);
    // A size query is not an answer and stays a size query.
    INFO_DATATYPE type = 0;
    size_t size = 0;
    EXPECT_EQ(f.buffer.GetBufferInfo(BUFFER_INFO_WIDTH, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 8u);
}

TEST(StreamBufferGEVDecode, TransportErrorAndMessageAreClearedWhenQueuedAgain) {
    Filled f;
    f.Fill(1, 36, 8, 64, cIncomplete);
    uint32_t code = 0;
    EXPECT_EQ(f.Info(BUFFER_INFO_KVL_XAPI_ERROR_CODE, &code), GC_ERR_SUCCESS);
    EXPECT_EQ(code, cIncomplete);
    INFO_DATATYPE type = 0;
    size_t size = 0;
    EXPECT_EQ(f.buffer.GetBufferInfo(BUFFER_INFO_KVL_XAPI_ERROR_MSG, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_GT(size, 1u);

    f.buffer.ResetData();  // the stream does this before every hand-over to the grabber
    f.Leader(16, 4);
    f.Leader(20, 4);
    f.Fill(1, 36, 8, 16);
    EXPECT_EQ(f.Info(BUFFER_INFO_KVL_XAPI_ERROR_CODE, &code), GC_ERR_SUCCESS);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(f.buffer.GetBufferInfo(BUFFER_INFO_KVL_XAPI_ERROR_MSG, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 1u);
    bool8_t incomplete = 1;
    EXPECT_EQ(f.Info(BUFFER_INFO_IS_INCOMPLETE, &incomplete), GC_ERR_SUCCESS);
    EXPECT_FALSE(incomplete);
}

TEST(StreamBufferGEVDecode, FileNameOnlyForFilePayloads) {
    Filled f;
    const char name[] = "abc.txt";
    std::memcpy(f.buffer.LeaderArea() + 20, name, 7);  // NUL bytes follow
    f.Fill(3, 40, 4, 100);
    INFO_DATATYPE type = 0;
    size_t size = 0;
    EXPECT_EQ(f.buffer.GetBufferInfo(BUFFER_INFO_FILENAME, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(type, INFO_DATATYPE_STRING);
    char text[16] = {0};
    size = 4;
    EXPECT_EQ(f.buffer.GetBufferInfo(BUFFER_INFO_FILENAME, &type, text, &size), GC_ERR_BUFFER_TOO_SMALL);
    size = sizeof(text);
    EXPECT_EQ(f.buffer.GetBufferInfo(BUFFER_INFO_FILENAME, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "abc.txt");

    f.buffer.ResetData();
    f.Fill(1, 36, 8, 16);
    type = 9;
    size = sizeof(text);
    EXPECT_EQ(f.buffer.GetBufferInfo(BUFFER_INFO_FILENAME, &type, text, &size), GC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(size, 0u);

    Filled shortLeader;
    shortLeader.Fill(3, 20, 4, 10);
    size = 0;
    EXPECT_EQ(shortLeader.buffer.GetBufferInfo(BUFFER_INFO_FILENAME, &type, nullptr, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(size, 1u);
}

TEST(StreamBufferGEVChunks, WalkedFromTheBack) {
    Filled f;
    uint8_t* memory = static_cast<uint8_t*>(f.buffer.GetBuffer());
    size_t end = 0;
    PutChunk(memory, &end, 0x11, 16);
    PutChunk(memory, &end, 0x22, 4);
    PutChunk(memory, &end, 0x33, 12);
    f.Fill(4, 12, 4, end);

    size_t count = 0;
    EXPECT_EQ(f.buffer.GetBufferChunkData(nullptr, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 3u);

    SINGLE_CHUNK_DATA list[2];
    count = 2;
    EXPECT_EQ(f.buffer.GetBufferChunkData(list, &count), GC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(list[0].ChunkID, 0x33u);
    EXPECT_EQ(list[0].ChunkOffset, 16 + 8 + 4 + 8);
    EXPECT_EQ(list[0].ChunkLength, 12u);
    EXPECT_EQ(list[1].ChunkID, 0x22u);
    EXPECT_EQ(list[1].ChunkOffset, 16 + 8);
    EXPECT_EQ(list[1].ChunkLength, 4u);

    SINGLE_CHUNK_DATA all[4];
    count = 4;
    EXPECT_EQ(f.buffer.GetBufferChunkData(all, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(all[2].ChunkID, 0x11u);
    EXPECT_EQ(all[2].ChunkOffset, 0);
    EXPECT_EQ(all[2].ChunkLength, 16u);
}

TEST(StreamBufferGEVChunks, OneChunkFillingTheWholePayloadIsFound) {
    Filled f;
    size_t end = 0;
    PutChunk(static_cast<uint8_t*>(f.buffer.GetBuffer()), &end, 0x44, 24);
    f.Fill(4, 12, 4, end);
    SINGLE_CHUNK_DATA list[1];
    size_t count = 1;
    EXPECT_EQ(f.buffer.GetBufferChunkData(list, &count), GC_ERR_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0].ChunkID, 0x44u);
    EXPECT_EQ(list[0].ChunkOffset, 0);
    EXPECT_EQ(list[0].ChunkLength, 24u);
}

TEST(StreamBufferGEVChunks, OversizedTagEndsTheWalkAndKeepsWhatWasFound) {
    Filled f;
    uint8_t* memory = static_cast<uint8_t*>(f.buffer.GetBuffer());
    size_t end = 0;
    PutChunk(memory, &end, 0x11, 8);
    // This tag claims more data than lies before it.
    Filled::Put(memory, end - 4, 0xFFFFFFF0u);
    PutChunk(memory, &end, 0x22, 4);
    f.Fill(4, 12, 4, end);
    SINGLE_CHUNK_DATA list[4];
    size_t count = 4;
    EXPECT_EQ(f.buffer.GetBufferChunkData(list, &count), GC_ERR_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0].ChunkID, 0x22u);
}

TEST(StreamBufferGEVChunks, PayloadsWithoutChunksAreNotWalked) {
    const struct {
        uint16_t type;
        size_t leader;
        size_t trailer;
    } rows[] = {{1, 36, 8}, {2, 12, 4}, {3, 24, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        Filled f;
        uint8_t* memory = static_cast<uint8_t*>(f.buffer.GetBuffer());
        size_t end = 0;
        // Payload bytes that happen to look like a chunk tag.
        PutChunk(memory, &end, 0x55, 8);
        f.Fill(row.type, row.leader, row.trailer, end);
        size_t count = 9;
        EXPECT_EQ(f.buffer.GetBufferChunkData(nullptr, &count), GC_ERR_NO_DATA);
        EXPECT_EQ(count, 0u);
    }
}

TEST(StreamBufferGEVChunks, IncompleteBufferAndMissingCount) {
    Filled f;
    f.Fill(4, 12, 4, 64, cIncomplete, 7, 0);
    size_t count = 0;
    EXPECT_EQ(f.buffer.GetBufferChunkData(nullptr, nullptr), GC_ERR_INVALID_PARAMETER);
    // Nothing was filled: no tag can be read.
    EXPECT_EQ(f.buffer.GetBufferChunkData(nullptr, &count), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 0u);

    Filled g;
    g.Fill(4, 12, 4, 64);
    g.buffer.m_bIncomplete = true;
    EXPECT_EQ(g.buffer.GetBufferChunkData(nullptr, &count), GC_ERR_INVALID_HANDLE);

    // Partial data of an incomplete frame is never walked as chunks.
    Filled h;
    h.Fill(4, 12, 4, 64, cIncomplete, 7, 40);
    EXPECT_EQ(h.buffer.GetBufferChunkData(nullptr, &count), GC_ERR_INVALID_HANDLE);
}
