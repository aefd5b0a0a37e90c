#include <GenTLProducerBase/DefaultInterfaceInfo.h>
#include <GenTLProducerBase/EnumerationInfoQuery.h>
#include <GenTLProducerBase/ModuleIndex.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A child module that only counts its Destroy calls.
class CountingInterface : public IInterface {
public:
    explicit CountingInterface(int* destroyed) : m_destroyed(destroyed) {}
    GC_ERROR GetNumPortURLs(uint32_t*) override { return 0; }
    GC_ERROR GetPortInfo(PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return 0; }
    GC_ERROR GetPortURL(char*, size_t*) override { return 0; }
    GC_ERROR GetPortURLInfo(uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return 0; }
    GC_ERROR WritePort(uint64_t, const void*, size_t*) override { return 0; }
    GC_ERROR ReadPort(uint64_t, void*, size_t*) override { return 0; }
    GC_ERROR Register(EVENT_TYPE, EVENT_HANDLE*) override { return 0; }
    GC_ERROR Unregister(EVENT_TYPE) override { return 0; }
    GenTLHandle_t GetParentModuleHandle() override { return nullptr; }
    GenTLHandle_t GetGenTLModuleHandle() override { return nullptr; }
    void SetGenTLModuleHandle(GenTLHandle_t) override {}
    GC_ERROR Initialize() override { return 0; }
    void Destroy() override {
        ++*m_destroyed;
        if (throwOnDestroy) throw std::runtime_error("destroy failed");
    }
    GC_ERROR IFUpdateDeviceList(bool8_t*, uint64_t) override { return 0; }
    GC_ERROR IFGetNumDevices(uint32_t*) override { return 0; }
    GC_ERROR IFGetDeviceID(uint32_t, char*, size_t*) override { return 0; }
    GC_ERROR IFGetDeviceInfo(const char*, DEVICE_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return 0; }
    GC_ERROR IFOpenDevice(const char*, DEVICE_ACCESS_FLAGS, DEV_HANDLE*) override { return 0; }
    GC_ERROR DevClose(const char*) override { return 0; }
    std::string GetIdentifier() override { return ""; }
    bool throwOnDestroy = false;

private:
    int* m_destroyed;
};

CDefaultInterfaceInfo Info(const std::string& id, const std::string& name = "n") {
    return CDefaultInterfaceInfo(id.c_str(), "T", name.c_str(), 0);
}

std::vector<std::string> Ids(const CModuleIndex<IInterface>& index) {
    std::vector<std::string> ids;
    for (size_t i = 0; i < index.GetModuleCount(); ++i) ids.push_back(index.GetEnumerationInfo(i)->GetIdentifier());
    return ids;
}

// One list update as the producers run it; returns the "changed" answer.
bool Update(CModuleIndex<IInterface>& index, const std::vector<std::string>& found) {
    index.PrepareUpdate();
    for (const auto& id : found) {
        CDefaultInterfaceInfo info = Info(id);
        index.AddInfo(info);
    }
    const bool changed = index.IsChanged();
    index.RemoveNotUpdatedInfos();
    return changed;
}

struct Cycle {
    std::vector<std::string> found;
    bool changed;
    std::vector<std::string> after;
};

struct CycleCase {
    const char* name;
    std::vector<std::string> initial;
    int openIndex;  // -1: none open
    std::vector<Cycle> cycles;
};

class ModuleIndexUpdateTest : public ::testing::TestWithParam<CycleCase> {};

TEST_P(ModuleIndexUpdateTest, Cycles) {
    const CycleCase& c = GetParam();
    CModuleIndex<IInterface> index;
    Update(index, c.initial);
    int destroyed = 0;
    if (c.openIndex >= 0) index.AddModule(c.openIndex, InterfacePtrT(new CountingInterface(&destroyed)));
    for (size_t i = 0; i < c.cycles.size(); ++i) {
        EXPECT_EQ(c.cycles[i].changed, Update(index, c.cycles[i].found)) << "cycle " << i;
        EXPECT_EQ(c.cycles[i].after, Ids(index)) << "cycle " << i;
    }
    EXPECT_EQ(0, destroyed) << "an open child is never destroyed by an update";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleIndexUpdateTest,
    ::testing::Values(CycleCase{"Unchanged", {"a", "b"}, -1, {{{"a", "b"}, false, {"a", "b"}}}},
                      CycleCase{"Added", {"a"}, -1, {{{"a", "b"}, true, {"a", "b"}}, {{"a", "b"}, false, {"a", "b"}}}},
                      CycleCase{"RemovedShiftsIndices", {"a", "b", "c"}, -1, {{{"c"}, true, {"c"}}}},
                      CycleCase{"GoneButOpenStays", {"a", "b"}, 0, {{{"b"}, false, {"a", "b"}}}},
                      CycleCase{"FromEmpty", {}, -1, {{{}, false, {}}, {{"x"}, true, {"x"}}}},
                      CycleCase{"ReorderKeepsOldOrder", {"a", "b"}, -1, {{{"b", "a", "c"}, true, {"a", "b", "c"}}}}),
    [](const ::testing::TestParamInfo<CycleCase>& info) { return std::string(info.param.name); });

TEST(ModuleIndex, ClosedChildIsRemovedByTheNextUpdate) {
    CModuleIndex<IInterface> index;
    Update(index, {"a", "b"});
    int destroyed = 0;
    index.AddModule(0, InterfacePtrT(new CountingInterface(&destroyed)));
    EXPECT_FALSE(Update(index, {"b"}));
    EXPECT_TRUE(index.DestroyModuleAtIndex(0));
    EXPECT_EQ(1, destroyed);
    EXPECT_FALSE(index.DestroyModuleAtIndex(0));
    EXPECT_TRUE(Update(index, {"b"}));
    EXPECT_EQ(std::vector<std::string>{"b"}, Ids(index));
}

TEST(ModuleIndex, KnownIdentifierKeepsTheEarlierRecord) {
    CModuleIndex<IInterface> index;
    CDefaultInterfaceInfo first = Info("a", "first");
    index.AddInfo(first);
    CDefaultInterfaceInfo second = Info("a", "second");
    index.AddInfo(second);
    ASSERT_EQ(1u, index.GetModuleCount());
    EXPECT_EQ("first", GetStringFromEnumerationInfo(index.GetEnumerationInfoPtr(0), INTERFACE_INFO_DISPLAYNAME, false));
    EXPECT_NE(&first, index.GetEnumerationInfo(0)) << "a new entry holds a copy";
    EnumerationInfoPtr shared(new CDefaultInterfaceInfo("b", "T", "n", 0));
    index.AddInfo(shared);
    EXPECT_EQ(shared.get(), index.GetEnumerationInfo(1)) << "the shared form keeps the record itself";
}

TEST(ModuleIndex, GetIdCodes) {
    CModuleIndex<IInterface> index;
    char buffer[16];
    size_t size = sizeof(buffer);
    EXPECT_EQ(GC_ERR_INVALID_INDEX, index.GetID(0, buffer, &size));
    Update(index, {"first", "second"});
    size = 0;
    EXPECT_EQ(GC_ERR_SUCCESS, index.GetID(1, nullptr, &size));
    EXPECT_EQ(7u, size);
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, index.GetID(1, buffer, nullptr));
    size = 6;
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, index.GetID(1, buffer, &size));
    EXPECT_EQ(6u, size);
    size = 7;
    EXPECT_EQ(GC_ERR_SUCCESS, index.GetID(1, buffer, &size));
    EXPECT_STREQ("second", buffer);
    EXPECT_EQ(GC_ERR_INVALID_INDEX, index.GetID(2, buffer, &size));
    EXPECT_EQ(1u, index.GetMaxIndex());
}

TEST(ModuleIndex, PositionalAccessOutOfRangeThrows) {
    CModuleIndex<IInterface> index;
    EXPECT_EQ(0u, index.GetMaxIndex());
    EXPECT_THROW(index.GetEnumerationInfo(0), std::out_of_range);
    EXPECT_THROW(index.GetModule(3), std::out_of_range);
    EXPECT_THROW(index.AddModule(0, InterfacePtrT()), std::out_of_range);
    size_t i = 9;
    EXPECT_FALSE(index.GetEnumerationInfoIndexByIdentifier("x", &i));
    EXPECT_FALSE(index.GetEnumerationInfoIndexByIdentifier(nullptr, &i));
}

TEST(ModuleIndex, ClearDestroysOpenChildrenEvenWhenOneThrows) {
    int destroyed = 0;
    {
        CModuleIndex<IInterface> index;
        Update(index, {"a", "b", "c"});
        boost::shared_ptr<CountingInterface> throwing(new CountingInterface(&destroyed));
        throwing->throwOnDestroy = true;
        index.AddModule(0, throwing);
        index.AddModule(2, InterfacePtrT(new CountingInterface(&destroyed)));
        index.Clear();
        EXPECT_TRUE(index.Empty());
        EXPECT_EQ(2, destroyed);
    }
}

}  // namespace
