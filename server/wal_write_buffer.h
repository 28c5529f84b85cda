// A SQLite VFS over the system's own that gathers the frames a commit appends to a WAL and writes them
// with one call when SQLite syncs the WAL. SQLite writes each frame as two writes (its header, then the
// page), so a commit of a few hundred pages costs a thousand system calls without it.
//
// Nothing is held back past a sync, a read, a truncation or a close of the WAL, and what other
// connections read of a WAL is only ever frames of synced commits. So it is only for a connection
// that syncs its WAL at every commit (synchronous = FULL): with less, a commit's frames would wait in
// the buffer until the next one while readers already see that commit.
#pragma once

namespace records {

// The VFS's name for sqlite3_open_v2, registered on first use (not as the default).
const char* wal_write_buffer_vfs();

}  // namespace records
