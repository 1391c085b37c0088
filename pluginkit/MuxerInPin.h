#pragma once
// An input pin of a muxer filter; the RealMedia pins derive from it.

#include "pluginkit/MMBaseInPin.h"

class CMuxerInPin : public CMMBaseInPin
{
public:
    using CMMBaseInPin::CMMBaseInPin;
};
