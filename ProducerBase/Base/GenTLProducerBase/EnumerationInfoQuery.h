// Reading one value of an information record for a register table; every failed
// query gives the empty text or 0.
#ifndef GENTLPRODUCERBASE_ENUMERATIONINFOQUERY_H
#define GENTLPRODUCERBASE_ENUMERATIONINFOQUERY_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <string>

// Texts of 1024 characters or more come back empty.
std::string GetStringFromEnumerationInfo(const EnumerationInfoPtr& psInfo, int32_t iInfoCmd, bool privateInfo);
int32_t GetIntFromEnumerationInfo(const EnumerationInfoPtr& psInfo, int32_t iInfoCmd, bool privateInfo);

#endif
