// The platform libraries that the setup program takes through delay-load imports
// (cmake/delayload.cmake): the version, Internet, image and common-controls libraries, none of
// them among the platform's known libraries, which it always takes from the system folder. A
// library imported the ordinary way would be looked for beside the program, before the program
// runs; delay-loaded, each is loaded from the system folder only, whenever that happens.
#pragma once

namespace instalio {

// Loads every delay-loaded library from the system folder, so that one that cannot be loaded
// shows at start-up, before anything is written. That failure, or a library's entry that the
// program calls and that the library lacks, shows the error box naming the library, and the
// program ends (exit code 1).
void LoadDelayedLibraries();

} // namespace instalio
