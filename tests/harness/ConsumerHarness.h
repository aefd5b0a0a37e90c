// Test-side consumer: loads a built producer module through the dynamic loader and drives
// it only through its exported functions.
#ifndef TESTS_HARNESS_CONSUMERHARNESS_H
#define TESTS_HARNESS_CONSUMERHARNESS_H

#include "GenTLLoader/GenTLLoader.h"

#include <string>

// Paths of the producer modules in this build tree, by target name ("ProducerGigE").
std::string ProducerPath(const std::string& target);

class CConsumerHarness : public CGenTLLoader {
public:
    // Loads the producer built as target; fails the calling test when it cannot.
    explicit CConsumerHarness(const std::string& target);

    // The calling thread's last error as "code text".
    GenTL::GC_ERROR LastErrorCode();
    std::string LastErrorText();

    // A string information value of the library; empty on failure.
    std::string InfoString(GenTL::TL_INFO_CMD cmd);
};

#endif
