#pragma once
// Generic stream properties mapped onto the grabber parameters of its type.

#include "StreamGrabber.h"

namespace Gx {
class StreamParamHelper {
public:
    enum EStreamPropertyItem : uint32_t {
        StreamProperty_StatisticTotalBufferCount = 0,
        StreamProperty_StatisticFailedBufferCount = 1,
        StreamProperty_StatisticBufferUnderrunCount = 2,
        StreamProperty_StatisticTotalPacketCount = 3,
        StreamProperty_StatisticFailedPacketCount = 4,
        StreamProperty_StatisticResendRequestCount = 5,
        StreamProperty_StatisticResendPacketCount = 6,
        StreamProperty_EnableResend = 7,
        StreamProperty_FrameRetentionMs = 8,
        StreamProperty_PacketTimeoutMs = 9,
        StreamProperty_ResendThresholdAsPercentageOfHardwareWindow = 10,
        StreamProperty_AdditionalResendBatchingForThresholdResendsAspercentageOfThreshold = 11,
        StreamProperty_MissingPacketResendTimeoutInMilliseconds = 12,
        StreamProperty_ResendResponseTimeoutInMilliseconds = 13,
        StreamProperty_MaximumNumberResendRequestsPerPacket = 14,
        StreamProperty_SocketBufferSize = 15,
        NumberOfStreamProperties = 16,
    };

    // A new helper over the grabber; the helper holds no reference on it.
    static GXSTATUS Create(StreamGrabber* pStreamGrabber, StreamParamHelper** ppHelper);

    virtual GXSTATUS Destroy() = 0;
    virtual GXSTATUS GetStreamProperty(EStreamPropertyItem Item, uint32_t* pValue) = 0;
    virtual GXSTATUS GetStreamProperty(EStreamPropertyItem Item, uint64_t* pValue) = 0;
    virtual GXSTATUS SetStreamProperty(EStreamPropertyItem Item, uint32_t Value) = 0;
    virtual GXSTATUS SetStream(StreamGrabber* pStreamGrabber) = 0;

protected:
    ~StreamParamHelper() = default;
};
}  // namespace Gx
