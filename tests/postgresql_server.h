// A PostgreSQL server of the tests' own, for loading ark_inspect's scripts
// into a real PostgreSQL: made with initdb in a scratch folder and started
// with pg_ctl on a socket there (no TCP port), as the user "postgres" where
// the tests run as root, which initdb refuses; stopped and removed when the
// test process ends.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run_program.h"

// Loads the SQL script file into the database (made on first use) with
// psql -v ON_ERROR_STOP=1, which stops at the first error; or, as a user
// may, without that option, so that only the script says whether psql goes
// on past an error.
ProgramRun load_into_postgresql(const std::string& database, const std::string& script,
                                bool stop_at_error = true);

// The rows of the query as JSON objects, one per row.
std::vector<nlohmann::json> postgresql_query(const std::string& database, const std::string& sql);
