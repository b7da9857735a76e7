// The built-ins of every subsystem, registered into the language's registry.
#pragma once

namespace fw {

// Registers them all (the first call does; later calls return at once). Every Session does it when it is
// made; a program that checks scripts without a Session calls it first.
void RegisterSessionBuiltins();

} // namespace fw
