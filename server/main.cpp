// gyrovel-server: the world table. Its verifier plays every submitted
// replay again with the game's own rules, headless, and writes the verdict
// into the one database every front end and verifier shares.
#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "db.h"
#include "limits.h"
#include "schema.h"
#include "verifier.h"

namespace {

volatile std::sig_atomic_t stop_asked = 0;
void ask_to_stop(int) { stop_asked = 1; }

void usage(std::FILE *out) {
  std::fprintf(out,
               "usage: gyrovel-server --database CONNINFO [--migrate | --verify-queued | "
               "--verifier]\n"
               "  --database CONNINFO  libpq's connection string (or GYROVEL_DATABASE)\n"
               "  --migrate            create or migrate the schema, then exit\n"
               "  --verify-queued      verify every queued replay, then exit\n"
               "  --verifier           verify replays as they come, until stopped\n");
}

}  // namespace

int main(int argc, char **argv) {
  const char *env = std::getenv("GYROVEL_DATABASE");
  std::string conninfo = env ? env : "";
  enum class Mode { none, migrate, verify_queued, verifier } mode = Mode::none;
  const option options[] = {
      {"database", required_argument, nullptr, 'd'}, {"migrate", no_argument, nullptr, 'm'},
      {"verify-queued", no_argument, nullptr, 'q'},  {"verifier", no_argument, nullptr, 'v'},
      {"help", no_argument, nullptr, 'h'},           {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    switch (c) {
      case 'd': conninfo = optarg; break;
      case 'm': mode = Mode::migrate; break;
      case 'q': mode = Mode::verify_queued; break;
      case 'v': mode = Mode::verifier; break;
      case 'h': usage(stdout); return 0;
      default: usage(stderr); return 2;
    }
  }
  if (optind != argc || mode == Mode::none || conninfo.empty()) {
    usage(stderr);
    return 2;
  }
  std::signal(SIGINT, ask_to_stop);
  std::signal(SIGTERM, ask_to_stop);
  try {
    Db db(conninfo);
    const int applied = migrate(db);
    if (applied) std::fprintf(stderr, "gyrovel-server: schema: %d step(s) applied\n", applied);
    if (mode == Mode::migrate) return 0;
    // The rules read the datafile: loaded once, as --verify-replay does.
    if (!start_headless()) return 1;
    const std::string owner = verifier_name();
    int status = 0;
    if (mode == Mode::verify_queued) {
      std::printf("%d verified or rejected\n", verify_queued(db, owner, LEASE_SECONDS));
    } else {
      std::fprintf(stderr, "gyrovel-server: verifier %s started\n", owner.c_str());
      // Polls while idle; a job is taken within a second of its coming.
      while (!stop_asked) {
        if (verify_queued(db, owner, LEASE_SECONDS) == 0) usleep(250 * 1000);
      }
    }
    shut_down_headless();
    return status;
  } catch (const DbError &e) {
    std::fprintf(stderr, "gyrovel-server: %s\n", e.what());
    return 1;
  }
}
