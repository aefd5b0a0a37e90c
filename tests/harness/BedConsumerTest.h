// Fixture for end-to-end tests inside the network test bed: ProducerGigE.cti loaded,
// initialised, its system open and its one interface open. Outside a bed it skips, so a
// test can never discover on the machine's real interfaces.
#ifndef TESTS_HARNESS_BEDCONSUMERTEST_H
#define TESTS_HARNESS_BEDCONSUMERTEST_H

#include "ConsumerHarness.h"

#include <gtest/gtest.h>

#include <string>

// A variable of the bed's environment (NETBED_CAM0_IP, ...), empty when unset.
std::string BedEnv(const std::string& name);

class CBedConsumerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CConsumerHarness gentl{"ProducerGigE"};
    GenTL::TL_HANDLE hTL = nullptr;
    GenTL::IF_HANDLE hIF = nullptr;
};

#endif
