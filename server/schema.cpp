#include "schema.h"

#include <iterator>

namespace {

// Each step once, in this order; a step is never changed after it has been
// released: a change to the tables is a new step at the end.
const char *const STEPS[] = {
    // 1: players, and the replays they sent with their state and verdict.
    R"sql(
CREATE TABLE players (
  id bigserial PRIMARY KEY,
  name text NOT NULL,
  -- SHA-256 of the player's token: the token itself is never kept.
  token_hash bytea NOT NULL UNIQUE,
  created_at timestamptz NOT NULL DEFAULT now()
);
-- Names are one whatever their case.
CREATE UNIQUE INDEX players_name_key ON players (lower(name));

CREATE TABLE replays (
  id bigserial PRIMARY KEY,
  -- The same bytes sent twice are one game.
  sha256 bytea NOT NULL UNIQUE,
  bytes bytea NOT NULL,
  player_id bigint NOT NULL REFERENCES players (id),
  received_at timestamptz NOT NULL DEFAULT now(),
  -- What its header says; the verdict says what playing it again gave.
  rules integer NOT NULL,
  version text NOT NULL,
  recorded_score integer NOT NULL,
  recorded_level integer NOT NULL,
  recorded_frames bigint NOT NULL,
  cut boolean NOT NULL,
  state text NOT NULL DEFAULT 'queued' CHECK (state IN ('queued', 'verified', 'rejected')),
  score integer,
  level integer,
  frames bigint,
  length_ms bigint,
  reason text,
  decided_at timestamptz,
  -- A verifier's claim: whose, and until when; past it, the job is anyone's.
  lease_owner text,
  lease_until timestamptz,
  attempts integer NOT NULL DEFAULT 0,
  CHECK ((state = 'verified') = (score IS NOT NULL)),
  CHECK ((state = 'rejected') = (reason IS NOT NULL))
);
CREATE INDEX replays_queue ON replays (id) WHERE state = 'queued';
CREATE INDEX replays_player ON replays (player_id, received_at);
)sql",
    // 2: the table, best first and ties to the earlier submission.
    R"sql(
CREATE INDEX replays_table ON replays (score DESC, received_at, id) WHERE state = 'verified';
)sql",
    // 3: submissions counted a minute at a time, by player and by address,
    // in the database so that every front end counts the same.
    R"sql(
CREATE TABLE submission_counts (
  key text NOT NULL,
  minute timestamptz NOT NULL,
  count integer NOT NULL,
  PRIMARY KEY (key, minute)
);
)sql",
    // 4: a new replay notifies the verifiers that wait for work (schema.h's
    // QUEUE_CHANNEL); told when the transaction that stored it commits.
    R"sql(
CREATE FUNCTION notify_replay_queued() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('replays_queued', '');
  RETURN NULL;
END
$$;
CREATE TRIGGER replay_queued AFTER INSERT ON replays
  FOR EACH ROW EXECUTE FUNCTION notify_replay_queued();
)sql",
    // 5: each player's best verified game, kept by the database as verdicts
    // are written, so that a page of the table of one row a player reads
    // its own rows, not every game ever verified.
    R"sql(
CREATE TABLE player_best (
  player_id bigint PRIMARY KEY REFERENCES players (id),
  replay_id bigint NOT NULL REFERENCES replays (id) ON DELETE CASCADE,
  score integer NOT NULL,
  received_at timestamptz NOT NULL
);
-- The table's order: best first, ties to the earlier submission.
CREATE INDEX player_best_table ON player_best (score DESC, received_at, replay_id);
CREATE FUNCTION keep_player_best() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO player_best AS best VALUES (NEW.player_id, NEW.id, NEW.score, NEW.received_at)
  ON CONFLICT (player_id) DO UPDATE
    SET replay_id = excluded.replay_id, score = excluded.score, received_at = excluded.received_at
    WHERE excluded.score > best.score
       OR (excluded.score = best.score
           AND (excluded.received_at, excluded.replay_id) < (best.received_at, best.replay_id));
  RETURN NULL;
END
$$;
CREATE TRIGGER replay_verified AFTER UPDATE OF state ON replays
  FOR EACH ROW WHEN (NEW.state = 'verified' AND OLD.state <> 'verified')
  EXECUTE FUNCTION keep_player_best();
-- A row that arrives already proven (restored, imported) counts as well.
CREATE TRIGGER replay_stored_verified AFTER INSERT ON replays
  FOR EACH ROW WHEN (NEW.state = 'verified')
  EXECUTE FUNCTION keep_player_best();
-- Games may go (the operator prunes, a cheat is removed): a player whose
-- best went keeps the best of what is left.
CREATE FUNCTION forget_player_best() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM player_best WHERE replay_id = OLD.id;
  INSERT INTO player_best
    SELECT player_id, id, score, received_at FROM replays
    WHERE player_id = OLD.player_id AND state = 'verified'
    ORDER BY score DESC, received_at, id LIMIT 1
  ON CONFLICT (player_id) DO NOTHING;
  RETURN NULL;
END
$$;
CREATE TRIGGER replay_deleted AFTER DELETE ON replays
  FOR EACH ROW WHEN (OLD.state = 'verified')
  EXECUTE FUNCTION forget_player_best();
INSERT INTO player_best
  SELECT DISTINCT ON (player_id) player_id, id, score, received_at FROM replays
  WHERE state = 'verified' ORDER BY player_id, score DESC, received_at, id;
)sql",
};

}  // namespace

int newest_schema_step() { return static_cast<int>(std::size(STEPS)); }

int migrate(Db &db) {
  // One server at a time, from before the table of steps exists.
  db.run("SELECT pg_advisory_lock(20610001)");
  db.run(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      "step integer PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now())");
  int applied = 0;
  for (int step = 1; step <= newest_schema_step(); ++step) {
    Transaction t(db);
    const Rows done =
        db.query("SELECT 1 FROM schema_migrations WHERE step = $1", {Param::number(step)});
    if (done.size() == 0) {
      db.run(STEPS[step - 1]);
      db.query("INSERT INTO schema_migrations (step) VALUES ($1)", {Param::number(step)});
      ++applied;
    }
    t.commit();
  }
  db.run("SELECT pg_advisory_unlock(20610001)");
  return applied;
}
