// A connection to a PostgreSQL server through libpq, for a season kept on a shared server:
// statements with every value bound, owned results, transactions, rows sent with COPY,
// session-level advisory locks and the program's own schema with its version table. Uses libpq
// and the log cursor's hash; knows nothing of the season's tables.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "season/Libpq.h"

// What went wrong, and with which server. Never holds a password.
struct PgError {
  // The server as host:port (or the socket's folder and port), database and user:
  // "PostgreSQL server /run/pg:5432 (database league, user stats)".
  std::string server;
  // One line: "ERROR: relation \"x\" does not exist", "the connection was lost (...)".
  std::string problem;
  // The connection is gone: nothing more can be done with it.
  bool connection_lost = false;
  // The connection was lost during a COMMIT: the server may or may not have applied it.
  bool commit_in_doubt = false;

  // "server: problem".
  std::string what() const { return server + ": " + problem; }
};

// The values of one statement's run, $1, $2, ... in order. Text goes in text format (a text with
// a NUL is refused when the statement would run: PostgreSQL's text cannot hold one); bytes go in
// binary format, for bytea, any byte.
class PgParams {
 public:
  PgParams& text(std::string_view value);
  PgParams& bytes(std::string_view value);
  PgParams& integer(long long value);
  PgParams& null();

  int size() const { return static_cast<int>(values_.size()); }

 private:
  friend class PgConnection;
  std::vector<std::string> values_;
  std::vector<int> lengths_;
  std::vector<int> formats_;  // 0 text, 1 binary
  std::vector<bool> nulls_;
  std::string refused_;  // why these values cannot be sent; empty when they can
};

// A statement's result, owned; its values are read in text format.
class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result) {}

  int rows() const { return libpq().PQntuples(result_.get()); }
  int columns() const { return libpq().PQnfields(result_.get()); }
  bool is_null(int row, int column) const {
    return libpq().PQgetisnull(result_.get(), row, column) != 0;
  }
  // The value's text, valid while the result lives.
  std::string_view text(int row, int column) const;
  // The value as a whole number; throws PgError when it is not one.
  long long integer(int row, int column) const;
  // A bytea value's bytes.
  std::string bytes(int row, int column) const;
  // How many rows the statement changed ("INSERT 0 5" gives 5).
  long long affected() const;

 private:
  struct Clear {
    void operator()(PGresult* result) const { libpq().PQclear(result); }
  };
  std::unique_ptr<PGresult, Clear> result_;
};

// A statement prepared on one connection, run by name with PgConnection::run.
struct PgStatement {
  std::string name;
  int parameters = 0;
};

// One session with a server. Every failure throws PgError.
class PgConnection {
 public:
  // Connects with a libpq connection URI ("postgresql://host/db?...", or key=value pairs). A
  // password written in it is refused, before any connection is tried: a command line shows it to
  // anyone who lists processes and a crontab keeps it; libpq takes one from the password file
  // (~/.pgpass, or the file PGPASSFILE names) or PGPASSWORD instead.
  // The server shows the session under application (unless the URI names one): the league's
  // sites tell their sessions apart by it.
  explicit PgConnection(std::string_view uri, std::string_view application = "vextrom");
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;
  ~PgConnection();

  // "PostgreSQL server HOST:PORT (database D, user U)".
  const std::string& server() const { return server_; }
  // The connection is gone: libpq says so, or a statement failed in a way only a lost connection
  // does (an error of libpq's own, a FATAL one of the server's, a connection exception).
  bool lost() const { return lost_ || libpq().PQstatus(conn_) != CONNECTION_OK; }
  // The server process serving this session (for pg_stat_activity and pg_terminate_backend).
  int backend_pid() const { return libpq().PQbackendPID(conn_); }

  // Runs one statement, values bound: sql holds $1, $2, ... and never a value. A text of more than
  // one statement is refused by the server.
  PgResult run(std::string_view sql, const PgParams& params = {});
  // Prepares sql for the session (the statement lives as long as the connection).
  PgStatement prepare(std::string_view sql, int parameters);
  PgResult run(const PgStatement& statement, const PgParams& params);

  // The names as a quoted identifier, for the schema and table names that cannot be bound.
  std::string identifier(std::string_view name) const;
  // Sets the encoding the session's text is sent and read in ("UTF8", "LATIN1": in LATIN1 every
  // byte but NUL is a character of its own, so raw bytes keep as they are in a text column).
  void set_client_encoding(const std::string& encoding);

  // The advisory lock on name, held by the session until unlock or the connection ends: false
  // when another session holds it. Its key is advisory_key(name).
  bool try_lock(std::string_view name);
  void unlock(std::string_view name);

  // Raw access for PgTransaction and PgCopy.
  PGconn* handle() const { return conn_; }
  // Whether no transaction is open on the connection (and none failed unended).
  bool idle() const;
  // Throws the PgError of a failed result (or of the connection when there is no result).
  [[noreturn]] void fail(const PGresult* result, std::string_view doing) const;
  // Whether the failed result (none: the connection's failure) means the connection is gone;
  // remembers it when so.
  bool gone(const PGresult* result) const;

 private:
  PGconn* conn_ = nullptr;
  std::string server_;
  int prepared_ = 0;
  mutable bool lost_ = false;
  // The server's last warning ("terminating connection due to immediate shutdown command"): kept
  // for the message of a lost connection rather than written to the console, as are its notices.
  std::string last_notice_;
};

// The 64-bit advisory lock key of a name: FNV-1a 64 of its bytes, as the signed number
// PostgreSQL's bigint holds (pg_locks shows its upper half as classid, its lower half as objid).
std::int64_t advisory_key(std::string_view name);

// BEGIN on construction; ROLLBACK on destruction unless committed (errors then are swallowed: a
// lost connection has undone the transaction already).
class PgTransaction {
 public:
  explicit PgTransaction(PgConnection& connection);
  PgTransaction(const PgTransaction&) = delete;
  PgTransaction& operator=(const PgTransaction&) = delete;
  ~PgTransaction();

  // Throws PgError when the transaction was not committed: commit_in_doubt tells a connection
  // lost during the COMMIT (applied or not, the server alone knows) from a refusal or an earlier
  // failure (nothing applied).
  void commit();
  void rollback();

 private:
  PgConnection& connection_;
  bool open_ = true;
};

// Rows sent with COPY ... FROM STDIN in text format, in batches of about 64 KB: the fields of a
// row in order, then end_row; finish when all are sent. Destroyed unfinished, the COPY is
// abandoned and its rows are not kept.
class PgCopy {
 public:
  // sql: "COPY table (columns) FROM STDIN", the program's own text.
  PgCopy(PgConnection& connection, std::string_view sql);
  PgCopy(const PgCopy&) = delete;
  PgCopy& operator=(const PgCopy&) = delete;
  ~PgCopy();

  // Text as it is, in the session's client encoding (a NUL is refused, as text cannot hold one).
  PgCopy& text(std::string_view value);
  // A bytea value: any bytes.
  PgCopy& bytes(std::string_view value);
  PgCopy& integer(long long value);
  PgCopy& null();
  void end_row();
  // Sends what is left and ends the COPY; the number of rows the server took.
  long long finish();

 private:
  void field_start();
  void flush();

  PgConnection& connection_;
  std::string buffer_;
  bool row_started_ = false;
  bool open_ = true;
};

// The program's objects live in a schema of their own, made when missing with a version table
// (schema_version, one row, 0 when new). The session's search_path is set to it.
inline constexpr std::string_view DEFAULT_SCHEMA = "vextrom";
struct PgSchema {
  std::string name;
  int version = 0;
  bool created = false;  // this call made the schema
};
PgSchema open_schema(PgConnection& connection, std::string_view name = DEFAULT_SCHEMA);
// Records the schema's version; run it in the transaction that changes the schema.
void set_schema_version(PgConnection& connection, std::string_view name, int version);
