#include "game.hpp"

namespace slope::game {

void run(Services& services) {
  services.set_up_text_screen();
  services.end_program();
}

}  // namespace slope::game
