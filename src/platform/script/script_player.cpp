#include "platform/script/script_player.h"

namespace sonotrace::platform {

void PlayEventScript(std::span<const ScriptEvent> events, EventQueue& queue, HostInput& input) {
  // Scheduled in script order: events at the same time keep it (the queue orders ties by
  // scheduling order).
  for (const ScriptEvent& event : events) {
    queue.Schedule(event.at, [&input, event] {
      switch (event.kind) {
        case ScriptEvent::Kind::kKey:
          input.KeyPressed(event.key);
          break;
        case ScriptEvent::Kind::kMouse:
          input.MouseState(event.x, event.y, event.buttons);
          break;
        case ScriptEvent::Kind::kQuit:
          input.RequestQuit();
          break;
      }
    });
  }
}

}  // namespace sonotrace::platform
