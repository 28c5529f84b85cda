// The record server client; comes with the rankings. Until then nothing is sent or asked.
#include "app/Basic.h"

void Basic::sendRecord(int32_t, int32_t) {}
void Basic::askRecords(int32_t) {}
void Basic::getRecords(const std::string&) {}
void Basic::callURL(const std::string&, const std::string&, const Form&) {}
Basic::Form Basic::ConvertToWWWForm(const Form& parameters) { return parameters; }
