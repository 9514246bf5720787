#pragma once
// The database's tables, made and brought up to date in numbered steps.
#include "db.h"

// The newest step this build knows.
int newest_schema_step();
// Applies every step not yet applied, in order, each in a transaction of its
// own and recorded in schema_migrations, so that each runs once however
// many servers start at the same time (they wait on one lock). Gives the
// number of steps it applied.
int migrate(Db &db);

// The channel a verifier listens on (LISTEN) to be told of a submission at
// once, rather than finding it when it next looks: notified by the database
// itself on every new replay, whichever front end stored it.
constexpr const char *QUEUE_CHANNEL = "replays_queued";
