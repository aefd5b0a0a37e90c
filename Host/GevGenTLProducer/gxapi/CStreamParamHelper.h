#pragma once

#include "StreamParamHelper.h"

namespace GxImp {
class CStreamParamHelper : public Gx::StreamParamHelper {
public:
    struct PropertyTableItem {
        uint32_t propertyItem;  // grabber parameter id
        uint32_t size;          // 0: not supported by the grabber type
    };

    explicit CStreamParamHelper(Gx::StreamGrabber* pStreamGrabber) : m_pStreamGrabber(pStreamGrabber) {}
    virtual ~CStreamParamHelper() = default;

    GXSTATUS Destroy() override;
    GXSTATUS GetStreamProperty(EStreamPropertyItem Item, uint32_t* pValue) override;
    GXSTATUS GetStreamProperty(EStreamPropertyItem Item, uint64_t* pValue) override;
    GXSTATUS SetStreamProperty(EStreamPropertyItem Item, uint32_t Value) override;
    GXSTATUS SetStream(Gx::StreamGrabber* pStreamGrabber) override;

private:
    GXSTATUS Lookup(EStreamPropertyItem Item, const PropertyTableItem** ppRow);

    static const PropertyTableItem m_sPropertyTable[3][NumberOfStreamProperties];
    Gx::StreamGrabber* m_pStreamGrabber;
};
}  // namespace GxImp
