/*
 * Runs one game over the given devices and turns whatever ends it, a ProgramExit or another
 * standard exception, into a status and a message. The display is released before anything is
 * printed, and the demo session finishes last and has the final say on the status.
 */
#include "run_path.hpp"

#include <exception>
#include <string>

#include "game.hpp"

namespace slope {

int run_game(const platform::Devices& devices, ServicesOptions options, DemoSession& demo,
             std::FILE* out, std::FILE* err, const RunWatch& watch) {
  Services services(devices, options);
  demo.attach(services);
  if (watch.started) watch.started(services);
  // Stands if game::run returns without throwing; a status of 0 has to come from a ProgramExit.
  int status = 1;
  std::string message;
  try {
    game::run(services);
  } catch (const ProgramExit& e) {
    status = e.status();
    message = e.message();
  } catch (const std::exception& e) {
    status = 1;
    message = e.what();
  }
  try {
    services.release_display();
  } catch (const std::exception& e) {
    std::fprintf(err, "slope: %s\n", e.what());
    // A failed release spoils a success but does not hide an earlier failure's status.
    if (status == 0) status = 1;
  }
  // The game's own screen goes with the display; what it said last is repeated here.
  if (status == 130) std::fputs("*Break*\n", out);
  if (!message.empty()) std::fprintf(err, "slope: %s\n", message.c_str());
  status = demo.finish(services, status, err);
  if (watch.ended) watch.ended(services, status, message);
  return status;
}

}  // namespace slope
