// The ALSA library prints its own errors on standard error ("ALSA lib confmisc.c:855: cannot
// find card '0'", a dozen lines) when SDL looks for a device on a host without a sound card.
// The host says in one line of its own what that means for the run, so these are silenced.
#pragma once

namespace sonotrace::host {

// Installs a silent error handler in the ALSA library, where the host has that library
// (loaded here the way SDL loads it, by name); nothing otherwise. Safe to call again.
void SilenceAlsaMessages();

}  // namespace sonotrace::host
