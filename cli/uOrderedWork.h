// The command line's parallel work: the platform's ordered pool under the names the commands use.
#pragma once

#include "platform/uOrderedWork.h"

namespace tessaly {

using platform::ProcessorCount;
using platform::RunInOrder;

} // namespace tessaly
