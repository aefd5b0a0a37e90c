#include "HostTableArvDevice.h"

#include "HostTable.h"

G_BEGIN_DECLS
#define TEST_TYPE_HOST_TABLE_ARV_DEVICE (test_host_table_arv_device_get_type())
G_DECLARE_FINAL_TYPE(TestHostTableArvDevice, test_host_table_arv_device, TEST, HOST_TABLE_ARV_DEVICE, ArvDevice)
G_END_DECLS

struct _TestHostTableArvDevice {
    ArvDevice parent_instance;
    ProducerHost::TarnoRegisters* table;
};

G_DEFINE_TYPE(TestHostTableArvDevice, test_host_table_arv_device, ARV_TYPE_DEVICE)

namespace {

gboolean Fail(GError** error) {
    g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_PROTOCOL_ERROR, "%s",
                host_registers::LastError().second.c_str());
    return FALSE;
}

gboolean ReadMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    return TEST_HOST_TABLE_ARV_DEVICE(device)->table->read(address, buffer, size) ? TRUE : Fail(error);
}

gboolean WriteMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    return TEST_HOST_TABLE_ARV_DEVICE(device)->table->write(address, buffer, size) ? TRUE : Fail(error);
}

gboolean ReadRegister(ArvDevice* device, guint64 address, guint32* value, GError** error) {
    return ReadMemory(device, address, sizeof(*value), value, error);
}

gboolean WriteRegister(ArvDevice* device, guint64 address, guint32 value, GError** error) {
    return WriteMemory(device, address, sizeof(value), &value, error);
}

}  // namespace

static void test_host_table_arv_device_init(TestHostTableArvDevice* self) { self->table = nullptr; }

static void test_host_table_arv_device_class_init(TestHostTableArvDeviceClass* klass) {
    ArvDeviceClass* device_class = ARV_DEVICE_CLASS(klass);
    device_class->read_memory = ReadMemory;
    device_class->write_memory = WriteMemory;
    device_class->read_register = ReadRegister;
    device_class->write_register = WriteRegister;
}

namespace host_registers {

ArvDevice* NewHostTableArvDevice(ProducerHost::TarnoRegisters* table) {
    TestHostTableArvDevice* device = TEST_HOST_TABLE_ARV_DEVICE(g_object_new(TEST_TYPE_HOST_TABLE_ARV_DEVICE, nullptr));
    device->table = table;
    return ARV_DEVICE(device);
}

}  // namespace host_registers
