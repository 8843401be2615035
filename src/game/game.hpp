#pragma once

#include "services.hpp"

namespace slope::game {

// The program: start-up, the control question, then games until the player quits. Returns only
// by the ProgramExit that end_program() throws.
[[noreturn]] void run(Services& services);

}  // namespace slope::game
