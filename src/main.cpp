#include <cstdio>

#include "game.hpp"
#include "headless/headless_machine.hpp"
#include "services.hpp"

int main() {
  slope::platform::headless::HeadlessMachine machine;
  slope::Services services(machine.devices(), {});
  try {
    slope::game::run(services);
  } catch (const slope::ProgramExit& e) {
    if (!e.message().empty()) std::fprintf(stderr, "slope: %s\n", e.message().c_str());
    return e.status();
  }
}
