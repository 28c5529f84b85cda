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

// The usage lines of the commands, for --help.
extern const char* const kAdminUsage;

}  // namespace records
