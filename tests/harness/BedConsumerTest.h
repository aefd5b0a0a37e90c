// Fixture for end-to-end tests inside the network test bed: a producer module (by default
// ProducerGigE.cti) loaded, initialised, its system open and its one interface open.
// Outside a bed it skips, so a test can never discover on the machine's real interfaces.
#ifndef TESTS_HARNESS_BEDCONSUMERTEST_H
#define TESTS_HARNESS_BEDCONSUMERTEST_H

#include "ConsumerHarness.h"

#include <gtest/gtest.h>

#include <string>

// A variable of the bed's environment (NETBED_CAM0_IP, ...), empty when unset.
std::string BedEnv(const std::string& name);

class CBedConsumerTest : public ::testing::Test {
protected:
    CBedConsumerTest() : CBedConsumerTest("ProducerGigE", "Korvel GEV GenTL Interface Module") {}
    // The producer built as target, opened up to the interface with this identifier.
    CBedConsumerTest(const std::string& target, const std::string& interfaceId);

    void SetUp() override;
    void TearDown() override;

    // The identifier of the listed camera with this serial number, after a list update;
    // empty when three updates do not list it.
    std::string FindDevice(const std::string& serial);

    CConsumerHarness gentl;
    GenTL::TL_HANDLE hTL = nullptr;
    GenTL::IF_HANDLE hIF = nullptr;

private:
    std::string m_interfaceId;
};

#endif
