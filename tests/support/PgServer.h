// Test helpers for the tests against a PostgreSQL server: the test server's URI (from
// VEXTROM_TEST_PG, which ctest sets when it starts scripts/pg-test-server.sh), URIs for other
// users of it, names no other test uses, environment variables set for one test.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The test server's URI; none when VEXTROM_TEST_PG is unset.
std::optional<std::string> test_pg_uri();
// A connection string (key=value pairs) for the test server's socket, port and database, as user.
std::string test_pg_uri_as(const std::string& user);
// The role of the test server that must give its password, and that password.
inline constexpr std::string_view TEST_PG_PASSWORD_ROLE = "vextrom_password";
inline constexpr std::string_view TEST_PG_PASSWORD = "vextrom-test-password";
// prefix plus this process's id and a counter: a schema, table or lock name of this test alone.
std::string unique_pg_name(const std::string& prefix);

// Sets an environment variable (or unsets it, value none) until destroyed.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Skips the test when no server is set.
#define REQUIRE_TEST_PG()                                                             \
  do {                                                                                \
    if (!test_pg_uri()) GTEST_SKIP() << "VEXTROM_TEST_PG is not set: no test server"; \
  } while (false)
