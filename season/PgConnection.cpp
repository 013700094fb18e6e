// libpq behind the season's own small interface: every failure becomes one PgError line that
// names the server and never its password.
#include "season/PgConnection.h"

#include <cerrno>
#include <cstdlib>

#include "season/LogCursor.h"

namespace {

// end_row compares the buffer with this after a whole row, so a batch ends at a row's end and can
// run past 65536 bytes by part of its last row.
constexpr std::size_t COPY_BATCH = 64 * 1024;

// libpq's multi-line messages ("FATAL:  ...\n\tIs the server running ...?") as one line.
std::string one_line(std::string_view text) {
  std::string line;
  // A blank is remembered and written just before the next visible character, so a run becomes one
  // space and blanks at either end vanish: "FATAL:  x\n" gives "FATAL: x".
  bool blank = false;
  for (const char c : text) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      blank = true;
      continue;
    }
    if (blank && !line.empty()) line += ' ';
    blank = false;
    line += c;
  }
  return line;
}

// Each part may be null or empty and then shows its fallback: with only a database "league" given,
// the text is "PostgreSQL server (default host):5432 (database league, user (default))".
std::string describe(const char* host, const char* port, const char* dbname, const char* user) {
  auto value = [](const char* v, const char* fallback) {
    return v != nullptr && *v != '\0' ? std::string(v) : std::string(fallback);
  };
  std::string where = value(host, "(default host)");
  where += ':';
  where += value(port, "5432");
  return "PostgreSQL server " + where + " (database " + value(dbname, "(default)") + ", user " +
         value(user, "(default)") + ")";
}

// The server as far as the URI (and libpq's environment) tells, before a connection exists.
struct Options {
  // Owned here, so the array is freed on each way out of the PgConnection constructor, a throw
  // included. The pointers get returns point into it and end with it.
  PQconninfoOption* options = nullptr;
  ~Options() {
    if (options != nullptr) libpq().PQconninfoFree(options);
  }
  const char* get(std::string_view key) const {
    // libpq marks the array's end with an entry whose keyword is null. A known key that was not
    // set gives a null value, the same answer as an unknown key.
    for (const PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
      if (key == o->keyword) return o->val;
    }
    return nullptr;
  }
};

// Memory that libpq allocated goes back through libpq's own PQfreemem, since the library may use
// another heap than the program.
struct Freed {
  void operator()(void* p) const { libpq().PQfreemem(p); }
};

const char* const PASSWORD_REFUSED =
    "the connection URI holds a password, which a command line shows to anyone who lists "
    "processes and a crontab keeps: put it in libpq's password file instead (~/.pgpass, or the "
    "file PGPASSFILE names) or in PGPASSWORD";

}  // namespace

PgParams& PgParams::text(std::string_view value) {
  // The refusal is stored rather than thrown, and both forms of run throw it before sending. The
  // first one is kept; its number is taken before the value is appended, so a NUL in the second
  // value reports $2.
  if (value.find('\0') != std::string_view::npos && refused_.empty()) {
    refused_ = "value $" + std::to_string(values_.size() + 1) +
               " holds a NUL byte, which PostgreSQL's text cannot hold";
  }
  // The four vectors grow together in each adding method: index i in all of them describes $i+1,
  // and run relies on their equal lengths.
  values_.emplace_back(value);
  lengths_.push_back(static_cast<int>(value.size()));
  formats_.push_back(0);
  nulls_.push_back(false);
  return *this;
}

PgParams& PgParams::bytes(std::string_view value) {
  values_.emplace_back(value);
  lengths_.push_back(static_cast<int>(value.size()));
  // libpq needs the length for a binary value, which may hold NUL bytes; for a text value it
  // ignores the length and reads up to the NUL.
  formats_.push_back(1);
  nulls_.push_back(false);
  return *this;
}

PgParams& PgParams::integer(long long value) { return text(std::to_string(value)); }

PgParams& PgParams::null() {
  // An empty value holds the place so that later values keep their numbers; run sends a null
  // pointer for it, which is how libpq takes an SQL NULL.
  values_.emplace_back();
  lengths_.push_back(0);
  formats_.push_back(0);
  nulls_.push_back(true);
  return *this;
}

// An SQL NULL reads as empty text here, like an empty string; is_null tells the two apart.
std::string_view PgResult::text(int row, int column) const {
  return {libpq().PQgetvalue(result_.get(), row, column),
          static_cast<std::size_t>(libpq().PQgetlength(result_.get(), row, column))};
}

long long PgResult::integer(int row, int column) const {
  const std::string value(text(row, column));
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older error must be
  // wiped first.
  errno = 0;
  const long long number = std::strtoll(value.c_str(), &end, 10);
  // Three separate cases: empty text (an SQL NULL too) would otherwise read as 0, "12x" stops at
  // the x, and 9223372036854775808 overflows. The error's server is left empty because a result
  // does not know its connection.
  if (value.empty() || *end != '\0' || errno != 0) {
    throw PgError{"", "the value \"" + value + "\" is not a whole number"};
  }
  return number;
}

std::string PgResult::bytes(int row, int column) const {
  std::size_t length = 0;
  // Relies on results being asked for in text format, where bytea arrives escaped. The decoded
  // length is passed on because the bytes may include NULs.
  const std::unique_ptr<unsigned char, Freed> decoded(libpq().PQunescapeBytea(
      reinterpret_cast<const unsigned char*>(libpq().PQgetvalue(result_.get(), row, column)),
      &length));
  if (decoded == nullptr) throw PgError{"", "out of memory decoding a bytea value"};
  return {reinterpret_cast<const char*>(decoded.get()), length};
}

long long PgResult::affected() const {
  const char* tuples = libpq().PQcmdTuples(result_.get());
  // Commands without a row count, such as BEGIN, give an empty string, counted as 0.
  return tuples == nullptr || *tuples == '\0' ? 0 : std::atoll(tuples);
}

PgConnection::PgConnection(std::string_view uri, std::string_view application) {
  // Copies, because a string_view need not end in a NUL. Both must live until PQconnectdbParams
  // returns, as the values array points into them.
  const std::string text(uri);
  const std::string application_name(application);
  Options parsed;
  char* parse_error = nullptr;
  // This fills in just what the URI itself says, without libpq's environment or defaults, so a
  // password from PGPASSWORD or the password file does not show up in the check below.
  parsed.options = libpq().PQconninfoParse(text.c_str(), &parse_error);
  if (parsed.options == nullptr) {
    // A failed parse without a message means that memory ran out. one_line copies the message, so
    // it can be freed right after.
    std::string detail = parse_error != nullptr ? one_line(parse_error) : "out of memory";
    libpq().PQfreemem(parse_error);
    // libpq's complaint may quote the faulty part, which may be a password's.
    if (text.find('@') != std::string::npos || text.find("password") != std::string::npos) {
      detail = "libpq cannot read it";
    }
    throw PgError{"PostgreSQL server", "the connection URI is not valid (" + detail + ")"};
  }
  const char* password = parsed.get("password");
  if (password != nullptr) {
    throw PgError{
        describe(parsed.get("host"), parsed.get("port"), parsed.get("dbname"), parsed.get("user")),
        PASSWORD_REFUSED};
  }

  // A server that never answers is given up on after a while, unless the URI or the environment
  // says how long to wait; the URI's own values come after ours and win.
  std::vector<const char*> keys;
  // Runs parallel to keys: each push to one needs its push to the other, and both lists end with a
  // null.
  std::vector<const char*> values;
  if (std::getenv("PGCONNECT_TIMEOUT") == nullptr) {
    keys.push_back("connect_timeout");
    values.push_back("10");
  }
  keys.push_back("dbname");
  values.push_back(text.c_str());
  // A fallback: libpq uses it when neither the URI nor PGAPPNAME names the application.
  keys.push_back("fallback_application_name");
  values.push_back(application_name.c_str());
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The last argument, 1, lets libpq expand dbname as a whole connection string; with 0 the URI
  // would be taken for a plain database name.
  conn_ = libpq().PQconnectdbParams(keys.data(), values.data(), 1);
  if (conn_ == nullptr) throw PgError{"PostgreSQL server", "out of memory"};
  // Described again from the connection, which knows the values libpq settled on, and before the
  // status check so that a failed connect names them too.
  server_ = describe(libpq().PQhost(conn_), libpq().PQport(conn_), libpq().PQdb(conn_),
                     libpq().PQuser(conn_));
  if (libpq().PQstatus(conn_) != CONNECTION_OK) {
    // The error is built first because PQerrorMessage's text belongs to the connection. The
    // connection must be closed here: a constructor that throws gets no destructor call.
    PgError error{server_, "cannot connect: " + one_line(libpq().PQerrorMessage(conn_)), true};
    libpq().PQfinish(conn_);
    conn_ = nullptr;
    throw error;
  }
  // libpq would write the server's notices to the console error stream. A warning is kept: the
  // server warns a session it is about to end ("terminating connection due to ...").
  libpq().PQsetNoticeReceiver(
      conn_,
      [](void* self, const PGresult* notice) {
        // The nonlocalized severity stays "WARNING" whatever language the server writes its
        // messages in.
        const char* severity = libpq().PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
        const char* message = libpq().PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
        if (severity != nullptr && message != nullptr && std::string_view(severity) == "WARNING") {
          // The receiver holds a plain pointer to this object, which stays valid because the class
          // can be neither copied nor moved.
          static_cast<PgConnection*>(self)->last_notice_ = one_line(message);
        }
      },
      this);
}

// Once set, lost_ stays set: each later call answers true whatever its result. Otherwise the
// result's fields decide: an ERROR with code 42P01 (no such table) leaves the connection usable,
// while 57P01 marks it lost.
bool PgConnection::gone(const PGresult* result) const {
  if (libpq().PQstatus(conn_) != CONNECTION_OK) lost_ = true;
  if (result == nullptr || lost_) return lost_ = true;
  const char* state = libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE);
  const char* severity = libpq().PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED);
  const std::string_view code = state != nullptr ? state : "";
  const std::string_view level = severity != nullptr ? severity : "";
  // No SQLSTATE: libpq's own failure to talk to the server. Class 08 and 57P01-57P03: the
  // connection or the server ended.
  if (state == nullptr || level == "FATAL" || level == "PANIC" || code.substr(0, 2) == "08" ||
      code == "57P01" || code == "57P02" || code == "57P03") {
    lost_ = true;
  }
  return lost_;
}

PgConnection::~PgConnection() {
  if (conn_ != nullptr) libpq().PQfinish(conn_);
}

// Takes the first text it finds: the result's primary message with its detail, the result's whole
// message, the connection's message, then "unknown failure". The strings are copied into the
// error, so the caller's result may be freed as the throw unwinds.
void PgConnection::fail(const PGresult* result, std::string_view doing) const {
  PgError error{server_, ""};
  // With a null result gone answers true, so each fail without a result reports a lost connection
  // and marks it so.
  error.connection_lost = gone(result);
  const char* severity = result != nullptr
                             ? libpq().PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED)
                             : nullptr;
  const char* primary =
      result != nullptr ? libpq().PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (primary != nullptr) {
    error.problem = std::string(severity != nullptr ? severity : "ERROR") + ": " + primary;
    if (const char* detail = libpq().PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) {
      error.problem += std::string(" (") + detail + ")";
    }
    error.problem = one_line(error.problem);
  } else {
    const char* message = result != nullptr ? libpq().PQresultErrorMessage(result) : "";
    if (message == nullptr || *message == '\0') message = libpq().PQerrorMessage(conn_);
    error.problem = one_line(message);
    if (error.problem.empty()) error.problem = "unknown failure";
  }
  if (error.connection_lost) {
    // The server's last warning often says why the session ended, where libpq just reports a
    // closed connection; it goes in front unless the problem already contains it.
    if (!last_notice_.empty() && error.problem.find(last_notice_) == std::string::npos) {
      error.problem = last_notice_ + "; " + error.problem;
    }
    error.problem = "the connection was lost (" + error.problem + ")";
  }
  if (!doing.empty()) error.problem = std::string(doing) + ": " + error.problem;
  throw error;
}

namespace {

// The result of a statement that returns rows or nothing; anything else is a failure.
PgResult checked(const PgConnection& connection, PGresult* raw, std::string_view doing) {
  // Takes ownership before the status is looked at, so the result is freed when fail throws; fail
  // reads it while it is still held.
  PgResult result(raw);
  const ExecStatusType status = raw != nullptr ? libpq().PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) connection.fail(raw, doing);
  return result;
}

}  // namespace

PgResult PgConnection::run(std::string_view sql, const PgParams& params) {
  // Refused before anything is sent, so an open transaction is not put into the failed state a
  // server error would cause.
  if (!params.refused_.empty()) throw PgError{server_, params.refused_};
  const std::string text(sql);
  std::vector<const char*> values;
  for (std::size_t i = 0; i < params.values_.size(); ++i) {
    // The pointers lead into params, which outlives the call. A std::string's data ends in a NUL,
    // as libpq needs for text values.
    values.push_back(params.nulls_[i] ? nullptr : params.values_[i].data());
  }
  // The null type list leaves the parameter types to the server, hence casts such as $1::bigint in
  // the SQL. The final 0 asks for text results, which PgResult's readers depend on.
  return checked(*this,
                 libpq().PQexecParams(conn_, text.c_str(), params.size(), nullptr, values.data(),
                                      params.lengths_.data(), params.formats_.data(), 0),
                 "");
}

// False also while a statement is running and when the connection is bad, since libpq then reports
// another state.
bool PgConnection::idle() const { return libpq().PQtransactionStatus(conn_) == PQTRANS_IDLE; }

PgStatement PgConnection::prepare(std::string_view sql, int parameters) {
  // The counter makes names unique within the session: vextrom_1, vextrom_2 and so on. A failed
  // preparation uses up its number.
  PgStatement statement{"vextrom_" + std::to_string(++prepared_), parameters};
  const std::string text(sql);
  checked(*this,
          libpq().PQprepare(conn_, statement.name.c_str(), text.c_str(), parameters, nullptr),
          "preparing a statement");
  return statement;
}

PgResult PgConnection::run(const PgStatement& statement, const PgParams& params) {
  // Caught here, a wrong count leaves an open transaction intact; the server's own error would
  // abort it.
  if (params.size() != statement.parameters) {
    throw PgError{server_, "a statement of " + std::to_string(statement.parameters) +
                               " values was given " + std::to_string(params.size())};
  }
  if (!params.refused_.empty()) throw PgError{server_, params.refused_};
  std::vector<const char*> values;
  for (std::size_t i = 0; i < params.values_.size(); ++i) {
    values.push_back(params.nulls_[i] ? nullptr : params.values_[i].data());
  }
  return checked(*this,
                 libpq().PQexecPrepared(conn_, statement.name.c_str(), params.size(), values.data(),
                                        params.lengths_.data(), params.formats_.data(), 0),
                 "");
}

std::string PgConnection::identifier(std::string_view name) const {
  // libpq adds the double quotes and doubles those inside: a"b becomes "a""b". The result can go
  // into SQL as it is and must not be quoted again.
  const std::unique_ptr<char, Freed> quoted(
      libpq().PQescapeIdentifier(conn_, name.data(), name.size()));
  if (quoted == nullptr) fail(nullptr, "quoting a name");
  return quoted.get();
}

void PgConnection::set_client_encoding(const std::string& encoding) {
  // libpq answers 0 for success here.
  if (libpq().PQsetClientEncoding(conn_, encoding.c_str()) != 0) {
    fail(nullptr, "setting the client encoding to " + encoding);
  }
}

std::int64_t advisory_key(std::string_view name) {
  // The cast keeps the bits, so a hash of 2^63 or more becomes a negative key. Processes meet on a
  // lock only if they compute the same key, so a changed hash would let old and new builds hold
  // one name at once.
  return static_cast<std::int64_t>(fnv1a64(name));
}

bool PgConnection::try_lock(std::string_view name) {
  // Answers at once instead of waiting. The server counts session locks: a name locked twice by
  // one session needs two unlocks.
  const PgResult result =
      run("SELECT pg_try_advisory_lock($1::bigint)", PgParams().integer(advisory_key(name)));
  return result.text(0, 0) == "t";
}

void PgConnection::unlock(std::string_view name) {
  run("SELECT pg_advisory_unlock($1::bigint)", PgParams().integer(advisory_key(name)));
}

// If BEGIN fails, the constructor throws and the destructor does not run, so no ROLLBACK follows.
PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection) {
  connection_.run("BEGIN");
}

PgTransaction::~PgTransaction() {
  if (!open_ || connection_.lost()) return;
  // An exception leaving a destructor would end the program, so a failed ROLLBACK stops here.
  try {
    connection_.run("ROLLBACK");
  } catch (const PgError&) {
    // The server ends a transaction whose session ends; nothing is left to undo here.
  }
}

void PgTransaction::commit() {
  // Cleared before anything can throw: whatever becomes of the COMMIT, the destructor must not
  // send a ROLLBACK after it.
  open_ = false;
  if (connection_.lost()) {
    throw PgError{connection_.server(),
                  "the connection was lost before the commit: nothing was applied", true};
  }
  // Sent directly rather than through run, because the raw result is needed to tell a connection
  // lost during the COMMIT from a refusal by the server.
  PGresult* raw = libpq().PQexec(connection_.handle(), "COMMIT");
  const PgResult owned(raw);
  const bool failed = raw == nullptr || libpq().PQresultStatus(raw) != PGRES_COMMAND_OK;
  if (failed && connection_.gone(raw)) {
    throw PgError{connection_.server(),
                  "the connection was lost during the commit, which the server may or may not "
                  "have applied (" +
                      one_line(libpq().PQerrorMessage(connection_.handle())) + ")",
                  true, true};
  }
  // The connection still works and the server refused, for example over a deferred constraint
  // checked at commit.
  if (failed) connection_.fail(raw, "committing");
  // A transaction in which a statement failed ends with "ROLLBACK" at its COMMIT.
  if (std::string_view(libpq().PQcmdStatus(raw)) != "COMMIT") {
    throw PgError{connection_.server(),
                  "committing: the transaction had failed and was rolled back"};
  }
}

void PgTransaction::rollback() {
  // Cleared first, so that a ROLLBACK that throws is not tried again by the destructor.
  open_ = false;
  connection_.run("ROLLBACK");
}

PgCopy::PgCopy(PgConnection& connection, std::string_view sql) : connection_(connection) {
  const std::string text(sql);
  PGresult* raw = libpq().PQexec(connection_.handle(), text.c_str());
  const PgResult owned(raw);
  if (raw == nullptr || libpq().PQresultStatus(raw) != PGRES_COPY_IN) {
    open_ = false;
    connection_.fail(raw, "starting a COPY");
  }
  // Room for a full batch and 4096 bytes of its last row; a longer row makes the buffer grow.
  buffer_.reserve(COPY_BATCH + 4096);
}

PgCopy::~PgCopy() {
  // After finish, or after a failed flush, the COPY has ended already and must not be ended twice.
  if (!open_) return;
  // Ends the COPY with an error, so that none of its rows are kept, and takes the outcome.
  if (libpq().PQputCopyEnd(connection_.handle(), "the rows were abandoned") == 1) {
    while (PGresult* raw = libpq().PQgetResult(connection_.handle())) libpq().PQclear(raw);
  }
}

void PgCopy::field_start() {
  // The tab goes before each field but the row's first, so the row needs no trimming at its end.
  if (row_started_) buffer_ += '\t';
  row_started_ = true;
}

PgCopy& PgCopy::text(std::string_view value) {
  field_start();
  // Tab, newline and backslash have a meaning in COPY's text format, so they are escaped. The text
  // \N is written as \\N and thus cannot be taken for the NULL mark.
  for (const char c : value) {
    switch (c) {
      case '\0':
        throw PgError{connection_.server(),
                      "a text value holds a NUL byte, which PostgreSQL's text cannot hold"};
      case '\\':
        buffer_ += "\\\\";
        break;
      case '\t':
        buffer_ += "\\t";
        break;
      case '\n':
        buffer_ += "\\n";
        break;
      case '\r':
        buffer_ += "\\r";
        break;
      default:
        buffer_ += c;
    }
  }
  return *this;
}

PgCopy& PgCopy::bytes(std::string_view value) {
  static constexpr char HEX[] = "0123456789abcdef";
  field_start();
  // bytea's hex form, its backslash doubled for COPY's text format.
  buffer_ += "\\\\x";
  for (const char c : value) {
    // char may be signed: without the cast a byte such as 0xff would give a negative index into
    // HEX. The bytes 00 ff come out as 00ff.
    const auto byte = static_cast<unsigned char>(c);
    buffer_ += HEX[byte >> 4];
    buffer_ += HEX[byte & 15];
  }
  return *this;
}

PgCopy& PgCopy::integer(long long value) {
  field_start();
  buffer_ += std::to_string(value);
  return *this;
}

PgCopy& PgCopy::null() {
  field_start();
  // A single backslash, unlike in text: this is COPY's mark for NULL. An empty text writes nothing
  // between the tabs and stays an empty string.
  buffer_ += "\\N";
  return *this;
}

void PgCopy::end_row() {
  buffer_ += '\n';
  row_started_ = false;
  if (buffer_.size() >= COPY_BATCH) flush();
}

void PgCopy::flush() {
  if (buffer_.empty()) return;
  if (libpq().PQputCopyData(connection_.handle(), buffer_.data(),
                            static_cast<int>(buffer_.size())) != 1) {
    // Set before the throw so that the destructor leaves the COPY alone; the results are then read
    // to their end.
    open_ = false;
    while (PGresult* raw = libpq().PQgetResult(connection_.handle())) libpq().PQclear(raw);
    connection_.fail(nullptr, "sending rows");
  }
  buffer_.clear();
}

long long PgCopy::finish() {
  // The last row may lack its end_row; it is closed here so that the server gets a whole line.
  if (row_started_) end_row();
  flush();
  // From here on this method ends the COPY itself, so the destructor must not, even when a call
  // below throws.
  open_ = false;
  PGconn* const conn = connection_.handle();
  if (libpq().PQputCopyEnd(conn, nullptr) != 1) {
    while (PGresult* raw = libpq().PQgetResult(conn)) libpq().PQclear(raw);
    connection_.fail(nullptr, "ending a COPY");
  }
  // The COPY's outcome: its first failure, or else its result.
  PGresult* kept = nullptr;
  bool failed = false;
  // Read until null, or the connection would not take its next statement. The first result is kept
  // until a failure replaces it, and the first failure then stays; the others are cleared.
  while (PGresult* raw = libpq().PQgetResult(conn)) {
    const bool bad = libpq().PQresultStatus(raw) != PGRES_COMMAND_OK;
    if (kept == nullptr || (bad && !failed)) {
      if (kept != nullptr) libpq().PQclear(kept);
      kept = raw;
      failed = bad;
    } else {
      libpq().PQclear(raw);
    }
  }
  const PgResult owned(kept);
  if (kept == nullptr || failed) connection_.fail(kept, "sending rows");
  return owned.affected();
}

// Looks twice: first without a lock, which is enough for a schema with its version row, then again
// under a lock before making anything. A throw on the way rolls the transaction back, which also
// undoes a schema just created.
PgSchema open_schema(PgConnection& connection, std::string_view name) {
  PgSchema schema{std::string(name), 0, false};
  const std::string quoted = connection.identifier(name);
  PgTransaction transaction(connection);
  // Gives no row when the schema is missing; otherwise its oid, whether it has schema_version, and
  // whether it holds any relation, function or type.
  const auto look = [&] {
    return connection.run(
        "SELECT n.oid, "
        "  EXISTS (SELECT 1 FROM pg_class c WHERE c.relnamespace = n.oid "
        "          AND c.relname = 'schema_version'), "
        "  EXISTS (SELECT 1 FROM pg_class c WHERE c.relnamespace = n.oid) "
        "    OR EXISTS (SELECT 1 FROM pg_proc p WHERE p.pronamespace = n.oid) "
        "    OR EXISTS (SELECT 1 FROM pg_type t WHERE t.typnamespace = n.oid) "
        "FROM pg_namespace n WHERE n.nspname = $1",
        PgParams().text(name));
  };
  // A schema already made is only read: the sites of a league start their runs at the same
  // time every night, and none waits for another's look at it.
  if (const PgResult made = look(); made.rows() == 1 && made.text(0, 1) == "t") {
    const PgResult version = connection.run("SELECT version FROM " + quoted + ".schema_version");
    if (version.rows() == 1) {
      schema.version = static_cast<int>(version.integer(0, 0));
      // The commit comes before search_path is set: a session setting made inside a transaction
      // would be undone if that transaction rolled back.
      transaction.commit();
      connection.run("SELECT set_config('search_path', $1, false)", PgParams().text(quoted));
      return schema;
    }
  }
  // Two runs making the schema at once would both try to create it: the second waits here.
  connection.run("SELECT pg_advisory_xact_lock($1::bigint)",
                 PgParams().integer(advisory_key("schema " + schema.name)));
  // Another run may have made the schema while this one waited for the lock, so the first look no
  // longer counts.
  const PgResult found = look();
  if (found.rows() == 0) {
    connection.run("CREATE SCHEMA " + quoted);
    schema.created = true;
  } else if (found.text(0, 1) != "t" && found.text(0, 2) == "t") {
    throw PgError{connection.server(), "the schema " + quoted +
                                           " is not this program's (it holds other objects and "
                                           "no schema_version table)"};
  }
  connection.run("CREATE TABLE IF NOT EXISTS " + quoted +
                 ".schema_version (only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row), "
                 "version integer NOT NULL)");
  const PgResult version = connection.run("SELECT version FROM " + quoted + ".schema_version");
  // A table just made has no row, so the version stays 0 until set_schema_version writes one.
  if (version.rows() == 1) schema.version = static_cast<int>(version.integer(0, 0));
  // Committing also releases the transaction's advisory lock, so a waiting run goes on when the
  // schema is there to be seen.
  transaction.commit();
  connection.run("SELECT set_config('search_path', $1, false)", PgParams().text(quoted));
  return schema;
}

// only_row defaults to true and is the primary key, so the first call inserts the row and later
// ones update it. The table is named with its schema and does not depend on search_path.
void set_schema_version(PgConnection& connection, std::string_view name, int version) {
  connection.run("INSERT INTO " + connection.identifier(name) +
                     ".schema_version (version) VALUES ($1) "
                     "ON CONFLICT (only_row) DO UPDATE SET version = excluded.version",
                 PgParams().integer(version));
}
