// What a run leaves behind, to compare before and after: every file of a folder, and the rows a
// query gives on an SQLite database.
#pragma once

#include <filesystem>
#include <map>
#include <string>

// Every regular file under folder, by its path relative to it, with its bytes; empty when the
// folder is missing.
std::map<std::string, std::string> tree_of(const std::filesystem::path& folder);

// The rows of a query, one line each, columns joined by "|" (as the sqlite3 shell shows them);
// NULL shows as "NULL". Throws when the database cannot be opened or the query fails.
std::string rows_of(const std::filesystem::path& database, const std::string& sql);
