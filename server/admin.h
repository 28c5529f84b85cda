// The operator's commands (vomble-records admin …), on either store while servers run on it.
#pragma once

#include <string>
#include <vector>

namespace records {

// Tables the operator's commands keep beside the boards, made by servers and commands alike if missing:
// banned players, entries taken off the boards (hidden) and the log of every action.
extern const char* const kSqliteOperatorTables;
extern const char* const kPgOperatorTables;

// args: what follows "admin". Returns the exit code: 0 done, 1 the database refused, 2 a bad command.
int admin_main(const std::vector<std::string>& args);

// Copies every board of a SQLite file into an empty PostgreSQL database (vomble-records --db FILE
// --copy-to URI), `batch` players a transaction; stops after `max_batches` (0: none) with exit code 3,
// and a second run goes on from there. 0 done, 1 failed (what committed stays, and is resumed), 2 bad use.
int copy_to_postgres(const std::string& path, const std::string& uri, int batch, int max_batches);

// The usage lines of the commands, for --help.
extern const char* const kAdminUsage;

}  // namespace records
