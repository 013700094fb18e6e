// Queries and scripts on an SQLite database outside the program: to compare a database before and
// after a run, and to set one up as another tool would.
#pragma once

#include <filesystem>
#include <string>

// The rows of a query, one line each, columns joined by "|" (as the sqlite3 shell shows them);
// NULL shows as "NULL". Opened for writing, as a run opens it, so what a killed run left half done
// is rolled back first. Throws when the database cannot be opened or the query fails.
std::string rows_of(const std::filesystem::path& database, const std::string& sql);

// Runs an SQL script (statements separated by ";") on the database, made when absent, as another
// tool would. Throws, with SQLite's message, when it cannot be opened or a statement fails.
void run_sql(const std::filesystem::path& database, const std::string& script);
