// Plays a parsed event script into the host input at the scripted machine times, through
// the machine's event queue, so that the program meets each event exactly when a user at
// that moment would have caused it (and, with file input, at the same point of every run).
#pragma once

#include <span>

#include "platform/core/event_queue.h"
#include "platform/host_input.h"
#include "platform/script/event_script.h"

namespace sonotrace::platform {

// Schedules every event; `input` must outlive the queue's running of them.
void PlayEventScript(std::span<const ScriptEvent> events, EventQueue& queue, HostInput& input);

}  // namespace sonotrace::platform
