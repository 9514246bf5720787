#include "db.h"

#include <poll.h>

#include <cstdlib>

std::string Rows::text(int row, int column) const {
  const char *value = PQgetvalue(result_.get(), row, column);
  return std::string(value, static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

long long Rows::number(int row, int column) const {
  return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

long long Rows::changed() const { return std::strtoll(PQcmdTuples(result_.get()), nullptr, 10); }

Db::Db(const std::string &conninfo) : conn_(PQconnectdb(conninfo.c_str()), PQfinish) {
  if (!conn_) throw DbError("cannot connect to the database: out of memory");
  if (PQstatus(conn_.get()) != CONNECTION_OK)
    throw DbError(std::string("cannot connect to the database: ") + PQerrorMessage(conn_.get()));
  // Nothing the server says to the database depends on the client's locale.
  PQsetClientEncoding(conn_.get(), "UTF8");
  // The schema's "already there" notices are no news for the log.
  PQclear(PQexec(conn_.get(), "SET client_min_messages TO warning"));
}

Rows Db::exec(const std::string &sql, const std::vector<Param> &params, int result_format) {
  std::vector<const char *> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const Param &p : params) {
    values.push_back(p.kind == Param::Kind::null ? nullptr : p.value.data());
    lengths.push_back(static_cast<int>(p.value.size()));
    formats.push_back(p.kind == Param::Kind::bytes ? 1 : 0);
  }
  return checked(PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(params.size()), nullptr,
                              values.data(), lengths.data(), formats.data(), result_format));
}

Rows Db::checked(PGresult *result) {
  Rows rows(result);
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw DbError(std::string("query failed: ") + PQerrorMessage(conn_.get()));
  return rows;
}

Rows Db::query(const std::string &sql, const std::vector<Param> &params) {
  return exec(sql, params, 0);
}

Rows Db::query_binary(const std::string &sql, const std::vector<Param> &params) {
  return exec(sql, params, 1);
}

void Db::run(const std::string &sql) {
  // PQexec, since a step of the schema is several statements; nothing from
  // outside ever reaches it.
  checked(PQexec(conn_.get(), sql.c_str()));
}

bool Db::wait_for_notification(int ms) {
  PGconn *c = conn_.get();
  // Every notification that came is taken: one wakes the waiter, however
  // many submissions sent them.
  const auto take = [c] {
    bool any = false;
    while (PGnotify *n = PQnotifies(c)) {
      PQfreemem(n);
      any = true;
    }
    return any;
  };
  if (!PQconsumeInput(c))
    throw DbError(std::string("the database went away: ") + PQerrorMessage(c));
  if (take()) return true;
  pollfd socket{PQsocket(c), POLLIN, 0};
  if (socket.fd < 0) throw DbError("the database went away");
  if (poll(&socket, 1, ms) <= 0) return false;
  if (!PQconsumeInput(c))
    throw DbError(std::string("the database went away: ") + PQerrorMessage(c));
  return take();
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    db_.run("ROLLBACK");
  } catch (const DbError &) {
    // The connection is gone, and the transaction with it.
  }
}
