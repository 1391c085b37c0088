#pragma once
// Everything a filter plug-in is built against.
#include "IMMAVParameter.h"
#include "MMInterfaces.h"
#include "MMListeners.h"
#include "MMTypes.h"
