// An aravis device whose register I/O goes to a RegisterIo (memory or a module
// port), so that aravis' GenApi node map can evaluate a module description over it.
#pragma once

#include "RegisterIo.h"

#include <arv.h>

G_BEGIN_DECLS
#define TEST_TYPE_MEMORY_ARV_DEVICE (test_memory_arv_device_get_type())
G_DECLARE_FINAL_TYPE(TestMemoryArvDevice, test_memory_arv_device, TEST, MEMORY_ARV_DEVICE, ArvDevice)
G_END_DECLS

namespace module_xml {

// New device over `space`, which must outlive it; release with g_object_unref.
ArvDevice* NewMemoryArvDevice(RegisterIo* space);

}  // namespace module_xml
