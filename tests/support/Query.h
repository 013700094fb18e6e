// The rows a query gives on an SQLite database, to compare a database before and after a run.
#pragma once

#include <filesystem>
#include <string>

// The rows of a query, one line each, columns joined by "|" (as the sqlite3 shell shows them);
// NULL shows as "NULL". Opened for writing, as a run opens it, so what a killed run left half done
// is rolled back first. Throws when the database cannot be opened or the query fails.
std::string rows_of(const std::filesystem::path& database, const std::string& sql);
