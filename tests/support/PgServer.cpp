// The test PostgreSQL server's URIs, unique names and scoped environment variables.
#include "support/PgServer.h"

#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

// Reads the test server's address from the environment and derives what single tests need from it:
// a connection string for another user, unique names and temporary variables. An empty variable
// counts as unset. ScopedEnv saves the old value when made and puts it back when destroyed, so
// nested ones must end in reverse order.
std::optional<std::string> test_pg_uri() {
  const char* uri = std::getenv("VEXTROM_TEST_PG");
  if (uri == nullptr || *uri == '\0') return std::nullopt;
  return std::string(uri);
}

// Only host, port and database are carried over; the URI's own user, password and other settings
// are dropped.
std::string test_pg_uri_as(const std::string& user) {
  const auto uri = test_pg_uri();
  if (!uri) throw std::runtime_error("VEXTROM_TEST_PG is not set");
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri->c_str(), &error);
  if (options == nullptr) {
    PQfreemem(error);
    throw std::runtime_error("VEXTROM_TEST_PG is not a connection URI");
  }
  std::string host, port, dbname;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    const std::string key = o->keyword;
    if (key == "host") host = o->val;
    if (key == "port") port = o->val;
    if (key == "dbname") dbname = o->val;
  }
  PQconninfoFree(options);
  // Key and value pairs, quoted: the socket's folder may hold anything.
  auto quoted = [](const std::string& value) {
    // Quotes and backslashes get a backslash: it's becomes 'it\'s'.
    std::string out = "'";
    for (const char c : value) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    return out + "'";
  };
  std::string conninfo = "user=" + quoted(user);
  if (!host.empty()) conninfo += " host=" + quoted(host);
  if (!port.empty()) conninfo += " port=" + quoted(port);
  if (!dbname.empty()) conninfo += " dbname=" + quoted(dbname);
  return conninfo;
}

// The process id separates parallel test programs and the counter separates calls within one, as
// in prefix_412_1.
std::string unique_pg_name(const std::string& prefix) {
  static int counter = 0;
  return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}
