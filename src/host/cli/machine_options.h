// The virtual PC's machine as the host options describe it.
#pragma once

#include "host/cli/host_options.h"
#include "platform/machine.h"

namespace sonotrace::host {

// Processor, mouse, virtual DMA services, clock start, command tail and directory from the
// options; the time mode is the caller's (`kFile` by default).
platform::MachineConfig MachineConfigFromOptions(const HostOptions& options);

}  // namespace sonotrace::host
