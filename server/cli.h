// The command line of vomble-records. Kept in the library so tests run the very same entry point.
#pragma once

#include <string>
#include <vector>

namespace records {

// args excludes the program name. Returns the process exit code: 0 after a clean stop, 1 when the server
// cannot start (database, certificate, address), 2 for a bad command line or codes file.
int records_main(const std::vector<std::string>& args);

}  // namespace records
