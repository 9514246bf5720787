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
