#pragma once
// The server's side of PostgreSQL: one connection, and queries whose values
// always travel as parameters, never inside the SQL text.
#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A query's failure, or the connection's; what the server's log says.
struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One parameter: text, or bytes (sent in binary, so a replay's bytes need
// no escaping), or SQL's NULL.
struct Param {
  enum class Kind { text, bytes, null } kind = Kind::null;
  std::string value;
  static Param text(std::string s) { return {Kind::text, std::move(s)}; }
  static Param bytes(const std::uint8_t *data, std::size_t size) {
    return {Kind::bytes, std::string(reinterpret_cast<const char *>(data), size)};
  }
  static Param number(long long n) { return {Kind::text, std::to_string(n)}; }
  static Param null() { return {}; }
};

// The rows of a query, in text, except bytea columns asked for in binary by
// the query itself (see Db::query_binary).
class Rows {
public:
  explicit Rows(PGresult *result) : result_(result, PQclear) {}
  int size() const { return PQntuples(result_.get()); }
  bool is_null(int row, int column) const { return PQgetisnull(result_.get(), row, column); }
  std::string text(int row, int column) const;
  long long number(int row, int column) const;
  // The rows an UPDATE or DELETE changed.
  long long changed() const;

private:
  std::unique_ptr<PGresult, void (*)(PGresult *)> result_;
};

class Db {
public:
  // Connects with a libpq connection string; throws DbError when it cannot.
  explicit Db(const std::string &conninfo);
  Db(const Db &) = delete;
  Db &operator=(const Db &) = delete;

  // Runs one statement with its parameters ($1, $2, ...); results in text.
  Rows query(const std::string &sql, const std::vector<Param> &params = {});
  // The same, with every result column in binary: for reading bytea whole.
  Rows query_binary(const std::string &sql, const std::vector<Param> &params = {});
  // Statements without parameters: BEGIN, COMMIT, a step of the schema.
  void run(const std::string &sql);

  // Waits up to `ms` milliseconds for a notification on a channel this
  // connection listens on (LISTEN): true when one came, here or since the
  // last wait; false when the time ran out first, or a signal came.
  // DbError when the connection went away meanwhile.
  bool wait_for_notification(int ms);

  // The connection is gone (the server restarted, the network failed).
  bool broken() const { return PQstatus(conn_.get()) != CONNECTION_OK; }

private:
  Rows exec(const std::string &sql, const std::vector<Param> &params, int result_format);
  // The rows, or DbError with the server's message.
  Rows checked(PGresult *result);
  std::unique_ptr<PGconn, void (*)(PGconn *)> conn_;
};

// Undoes an open transaction unless it was committed: a query that throws
// leaves the connection ready for the next.
class Transaction {
public:
  explicit Transaction(Db &db) : db_(db) { db_.run("BEGIN"); }
  ~Transaction();
  void commit() {
    db_.run("COMMIT");
    open_ = false;
  }

private:
  Db &db_;
  bool open_ = true;
};
