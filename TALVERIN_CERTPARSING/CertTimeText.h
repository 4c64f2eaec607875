// The fixed 25-character text of a certificate time.
#pragma once

#include <string>

#include "ORQTalverin5_Parsingva.h"

// "Wed Jan 05 08:30:00 2011\n": weekday, month, two-digit day with a leading
// zero, time, four-digit year and a line feed. A field outside its range is
// shown as question marks of the field's width, so the text keeps its 25
// characters and no name table is indexed outside its bounds.
std::string CertTimeText(const CertTimeStruct& time);
