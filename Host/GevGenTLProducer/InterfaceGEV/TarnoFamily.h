// The model names of the tarno family of time-of-flight cameras. ProducerTarno lists these
// cameras and ProducerGigE leaves them to it, so that a host with both producers installed
// lists each camera once; one rule for both keeps the two lists from drifting apart.
#ifndef INTERFACEGEV_TARNOFAMILY_H
#define INTERFACEGEV_TARNOFAMILY_H

#include "gxapi/GvcpTypes.h"

class CTarnoFamily {
public:
    // True for a model name that starts with "tarno", in that case. The field need not be
    // terminated: nothing past its end is read.
    static bool IsFamilyModel(const char (&modelName)[sizeof(GV_DEVICE_DESCRIPTION::ModelName)]);
};

#endif
