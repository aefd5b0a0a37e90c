// Source of the GenTL remote-device events of a GigE Vision camera: the camera's
// message channel, received by a message listener and pointed at it through the
// device's control channel while EVENT_REMOTE_DEVICE is registered.
#ifndef INTERFACEGEV_CAMERAEVENTSTREAMGEV_H
#define INTERFACEGEV_CAMERAEVENTSTREAMGEV_H

#include <GenTLProducerBase/EventFeatureDevEvent.h>
#include <GenTLProducerBase/ModuleInterfaces.h>

#include "gxapi/ControlChannel.h"
#include "gxapi/GxTypes.h"
#include "gxapi/MessageListener.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include <cstdint>

#include <sys/socket.h>

class CCameraEventStreamGEV : public ICameraEventStream, public boost::enable_shared_from_this<CCameraEventStreamGEV> {
public:
    static constexpr uint32_t cEventSizeMax = 576;
    static constexpr uint32_t cEventInfoDataSizeMax = 568;
    static constexpr uint32_t cMessageBufferCount = 100;
    static constexpr uint32_t cMessageTimeout_ms = 3000;
    static constexpr uint16_t cMessageRetryCount = 1;
    // Header and one event item: the shortest message that carries an event.
    static constexpr size_t cMinMessageSize = 24;

    CCameraEventStreamGEV();
    ~CCameraEventStreamGEV() override;
    CCameraEventStreamGEV(const CCameraEventStreamGEV&) = delete;
    CCameraEventStreamGEV& operator=(const CCameraEventStreamGEV&) = delete;

    // Creates the listener on the interface address, accepting only the camera.
    GC_ERROR Initialize(Gx::ControlChannel* pControlChannel, const sockaddr* pCameraAddr,
                        const sockaddr* pInterfaceAddr);
    void Destroy();

    GC_ERROR Register(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent);
    GC_ERROR Unregister(EVENT_TYPE iEventID);

    GC_ERROR GetDeviceEvent(void* pBuffer, size_t* piSize) override;
    GC_ERROR FlushEvents() override;
    uint32_t GetEventNumInQueue() override;
    uint32_t GetEventMaxSize(EVENT_INFO_CMD iInfoCmd) override;
    uint64_t GetEventData(EVENT_DATA_INFO_CMD iInfoCmd, const void* pEventData, size_t iDataSize) override;

    void AttachControlChannel(Gx::ControlChannel* pControlChannel);
    void DetachControlChannel();

    // True while EVENT_REMOTE_DEVICE is registered.
    bool IsRegistered();

private:
    GXSTATUS Open();
    GXSTATUS Close();
    // Stores "Error 0x<status>: <text>" as the last error and returns cLastErrorAlreadySet.
    GC_ERROR StoreTransportError(GXSTATUS status);

    boost::recursive_mutex m_lock;
    Gx::MessageListener* m_pMessageListener;
    Gx::ControlChannel* m_pControlChannel;
    boost::shared_ptr<CEventFeatureDevEvent> m_psNewCameraEventEvent;
    WaitObject_t m_lowLevelOutputQueueFilled;
};

#endif
