// gyrovel-server: the world table. Its verifier plays every submitted
// replay again with the game's own rules, headless, and writes the verdict
// into the one database every front end and verifier shares.
#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/startup.h"
#include "db.h"
#include "http_server.h"
#include "schema.h"
#include "server_limits.h"
#include "verifier.h"

namespace {

volatile std::sig_atomic_t stop_asked = 0;
void ask_to_stop(int) { stop_asked = 1; }

void usage(std::FILE *out) {
  std::fprintf(out,
               "usage: gyrovel-server --database CONNINFO [--migrate | --verify-queued | "
               "--verifier | --serve PORT]\n"
               "  --database CONNINFO  libpq's connection string (or GYROVEL_DATABASE)\n"
               "  --migrate            create or migrate the schema, then exit\n"
               "  --verify-queued      verify every queued replay, then exit\n"
               "  --verifier           verify replays as they come, until stopped\n"
               "  --serve PORT         serve the API on 127.0.0.1:PORT (0: any free port)\n"
               "  --threads N          the front end's threads (4)\n"
               "  --trust-proxy        count a request against the address that the proxy\n"
               "                       on loopback names (X-Real-IP, X-Forwarded-For)\n");
}

// A whole decimal number, or -1.
long number(const char *text) {
  char *end = nullptr;
  const long n = std::strtol(text, &end, 10);
  return *text && !*end && n >= 0 && n < 100000 ? n : -1;
}

}  // namespace

int main(int argc, char **argv) {
  const char *env = std::getenv("GYROVEL_DATABASE");
  std::string conninfo = env ? env : "";
  enum class Mode { none, migrate, verify_queued, verifier, serve } mode = Mode::none;
  long port = 0;
  int threads = 4;
  bool trust_proxy = false;
  const option options[] = {{"database", required_argument, nullptr, 'd'},
                            {"migrate", no_argument, nullptr, 'm'},
                            {"verify-queued", no_argument, nullptr, 'q'},
                            {"verifier", no_argument, nullptr, 'v'},
                            {"serve", required_argument, nullptr, 's'},
                            {"threads", required_argument, nullptr, 't'},
                            {"help", no_argument, nullptr, 'h'},
                            {"trust-proxy", no_argument, nullptr, 'p'},
                            {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    switch (c) {
      case 'd': conninfo = optarg; break;
      case 'm': mode = Mode::migrate; break;
      case 'q': mode = Mode::verify_queued; break;
      case 'v': mode = Mode::verifier; break;
      case 's':
        mode = Mode::serve;
        port = number(optarg);
        if (port < 0 || port > 65535) {
          std::fprintf(stderr, "gyrovel-server: --serve takes a port from 0 to 65535\n");
          return 2;
        }
        break;
      case 't':
        threads = static_cast<int>(number(optarg));
        if (threads < 1 || threads > 256) {
          std::fprintf(stderr, "gyrovel-server: --threads takes 1 to 256\n");
          return 2;
        }
        break;
      case 'p': trust_proxy = true; break;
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
    // The rules read the datafile: loaded once, as --verify-replay does
    // (the front end reads replays' headers, which name theirs).
    if (!start_headless()) return 1;
    if (mode == Mode::serve) {
      const bool served = serve(conninfo, static_cast<unsigned short>(port), threads, trust_proxy);
      shut_down_headless();
      return served ? 0 : 1;
    }
    const std::string owner = verifier_name();
    int status = 0;
    if (mode == Mode::verify_queued) {
      std::printf("%d verified or rejected\n", verify_queued(db, owner, LEASE_SECONDS));
    } else {
      std::fprintf(stderr, "gyrovel-server: verifier %s started\n", owner.c_str());
      // Polls while idle; a job is taken within a second of its coming.
      // The database may go away (restarted, its machine rebooted): the
      // verifier says so once and connects again when it is back. A job it
      // held meanwhile is anyone's when its lease runs out.
      std::unique_ptr<Db> connection;
      bool reported = false;
      while (!stop_asked) {
        try {
          if (!connection || connection->broken()) connection = std::make_unique<Db>(conninfo);
          if (reported) std::fprintf(stderr, "gyrovel-server: the database answers again\n");
          reported = false;
          if (verify_queued(*connection, owner, LEASE_SECONDS) == 0) usleep(250 * 1000);
        } catch (const DbError &e) {
          if (!reported) std::fprintf(stderr, "gyrovel-server: %s\n", e.what());
          reported = true;
          connection.reset();
          usleep(500 * 1000);
        }
      }
    }
    shut_down_headless();
    return status;
  } catch (const DbError &e) {
    std::fprintf(stderr, "gyrovel-server: %s\n", e.what());
    return 1;
  }
}
