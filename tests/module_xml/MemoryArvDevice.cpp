#include "MemoryArvDevice.h"

struct _TestMemoryArvDevice {
    ArvDevice parent_instance;
    module_xml::RegisterIo* space;
};

G_DEFINE_TYPE(TestMemoryArvDevice, test_memory_arv_device, ARV_TYPE_DEVICE)

namespace {

gboolean ReadMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    module_xml::RegisterIo* space = TEST_MEMORY_ARV_DEVICE(device)->space;
    if (space->Read(address, buffer, size)) {
        return TRUE;
    }
    g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_PROTOCOL_ERROR, "%s", space->LastError().c_str());
    return FALSE;
}

gboolean WriteMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    module_xml::RegisterIo* space = TEST_MEMORY_ARV_DEVICE(device)->space;
    if (space->Write(address, buffer, size)) {
        return TRUE;
    }
    g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_PROTOCOL_ERROR, "%s", space->LastError().c_str());
    return FALSE;
}

gboolean ReadRegister(ArvDevice* device, guint64 address, guint32* value, GError** error) {
    return ReadMemory(device, address, sizeof(*value), value, error);
}

gboolean WriteRegister(ArvDevice* device, guint64 address, guint32 value, GError** error) {
    return WriteMemory(device, address, sizeof(value), &value, error);
}

}  // namespace

static void test_memory_arv_device_init(TestMemoryArvDevice* self) { self->space = nullptr; }

static void test_memory_arv_device_class_init(TestMemoryArvDeviceClass* klass) {
    ArvDeviceClass* device_class = ARV_DEVICE_CLASS(klass);
    device_class->read_memory = ReadMemory;
    device_class->write_memory = WriteMemory;
    device_class->read_register = ReadRegister;
    device_class->write_register = WriteRegister;
}

namespace module_xml {

ArvDevice* NewMemoryArvDevice(RegisterIo* space) {
    TestMemoryArvDevice* device = TEST_MEMORY_ARV_DEVICE(g_object_new(TEST_TYPE_MEMORY_ARV_DEVICE, nullptr));
    device->space = space;
    return ARV_DEVICE(device);
}

}  // namespace module_xml
