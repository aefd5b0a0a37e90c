#include "CStreamParamHelper.h"

#include <new>

namespace GxImp {
// One row per grabber type and item; only the socket grabber exists.
const CStreamParamHelper::PropertyTableItem CStreamParamHelper::m_sPropertyTable[3][NumberOfStreamProperties] = {
    {},
    {},
    {
        {5, 4},
        {6, 4},
        {7, 4},
        {8, 4},
        {9, 4},
        {10, 4},
        {11, 4},
        {0, 4},
        {2, 4},
        {1, 4},
        {0, 0},
        {0, 0},
        {0, 0},
        {0, 0},
        {0, 0},
        {3, 4},
    },
};

GXSTATUS CStreamParamHelper::Destroy() {
    delete this;
    return GX_STATUS_SUCCESS;
}

GXSTATUS CStreamParamHelper::Lookup(EStreamPropertyItem Item, const PropertyTableItem** ppRow) {
    if (!m_pStreamGrabber || Item >= NumberOfStreamProperties) return GX_E_INVALID_PARAMETER;
    Gx::StreamGrabber::Types type = Gx::StreamGrabber::Socket;
    const GXSTATUS status = m_pStreamGrabber->GetType(&type);
    if (status != GX_STATUS_SUCCESS) return status;
    if (type > Gx::StreamGrabber::Socket) return GX_E_INVALID_PARAMETER;
    *ppRow = &m_sPropertyTable[type][Item];
    return GX_STATUS_SUCCESS;
}

GXSTATUS CStreamParamHelper::GetStreamProperty(EStreamPropertyItem Item, uint32_t* pValue) {
    if (!pValue) return GX_E_INVALID_PARAMETER;
    const PropertyTableItem* row = nullptr;
    const GXSTATUS status = Lookup(Item, &row);
    if (status != GX_STATUS_SUCCESS) return status;
    if (row->size != 4) return GX_E_GEV_NOT_IMPLEMENTED;
    return m_pStreamGrabber->GetProperty(row->propertyItem, pValue, 4, nullptr);
}

GXSTATUS CStreamParamHelper::GetStreamProperty(EStreamPropertyItem Item, uint64_t* pValue) {
    if (!pValue) return GX_E_INVALID_PARAMETER;
    const PropertyTableItem* row = nullptr;
    const GXSTATUS status = Lookup(Item, &row);
    if (status != GX_STATUS_SUCCESS) return status;
    if (row->size == 8) return m_pStreamGrabber->GetProperty(row->propertyItem, pValue, 8, nullptr);
    if (row->size != 4) return GX_E_GEV_NOT_IMPLEMENTED;
    uint32_t value = 0;
    const GXSTATUS result = m_pStreamGrabber->GetProperty(row->propertyItem, &value, 4, nullptr);
    if (result == GX_STATUS_SUCCESS) *pValue = value;
    return result;
}

GXSTATUS CStreamParamHelper::SetStreamProperty(EStreamPropertyItem Item, uint32_t Value) {
    const PropertyTableItem* row = nullptr;
    const GXSTATUS status = Lookup(Item, &row);
    if (status != GX_STATUS_SUCCESS) return status;
    if (row->size != 4) return GX_E_GEV_NOT_IMPLEMENTED;
    return m_pStreamGrabber->SetProperty(row->propertyItem, &Value, 4);
}

GXSTATUS CStreamParamHelper::SetStream(Gx::StreamGrabber* pStreamGrabber) {
    m_pStreamGrabber = pStreamGrabber;
    return GX_STATUS_SUCCESS;
}
}  // namespace GxImp

GXSTATUS Gx::StreamParamHelper::Create(StreamGrabber* pStreamGrabber, StreamParamHelper** ppHelper) {
    if (!ppHelper) return GX_E_INVALID_PARAMETER;
    *ppHelper = nullptr;
    if (!pStreamGrabber) return GX_E_GEV_INVALID_PARAMETER;
    *ppHelper = new (std::nothrow) GxImp::CStreamParamHelper(pStreamGrabber);
    return *ppHelper ? GX_STATUS_SUCCESS : GX_E_NO_RESOURCES;
}
