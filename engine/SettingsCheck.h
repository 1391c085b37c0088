#pragma once
// Why a filter may have refused a parameter set: the first picture or sound value outside the
// range the filters take (MMLimits.h), said for a person.

#include "engine/interfaces/MMContract.h"

#include <string>

// The text for the first value out of range; empty when every value is within its range.
std::wstring DescribeSettingOutOfRange(IMMAVParameter& params);
