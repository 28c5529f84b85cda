/*
 * Registers an SQLite VFS that gathers adjoining WAL writes in memory and passes them to the
 * system's VFS in larger pieces. vfs_open wraps only WAL files; others are opened directly by the
 * system's VFS. Writes collect in one contiguous run per open file, and flush empties it before an
 * operation whose result depends on those bytes: an overlapping read, a truncate, a sync, a size
 * query or the close. Because the run belongs to one open handle, other handles see its bytes only
 * after a flush.
 */
#include "wal_write_buffer.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace records {
namespace {

constexpr int kBufferBytes = 1 << 20;  // a commit of about a thousand 1 KiB pages
constexpr int kWriteBytes = 1 << 16;   // the system VFS writes at most 128 KiB - 1 per call

// A WAL opened through this VFS: the system's own file follows this header in the same allocation.
struct WalFile {
    // Must stay the first member: SQLite hands back a sqlite3_file pointer, and the methods cast
    // it to WalFile.
    sqlite3_file base;
    sqlite3_file* real;
    char* data;  // the writes not yet passed on, which follow each other from start
    sqlite3_int64 start;
    int len;
};

const sqlite3_vfs* system_vfs;

sqlite3_file* real_of(sqlite3_file* f) {
    return reinterpret_cast<WalFile*>(f)->real;
}

// Writes the run in pieces of at most 64 KiB: a len of 150,000 goes out as 65,536, 65,536 and
// 18,928 bytes. The first error stops the loop and is returned to whichever operation caused the
// flush.
int flush(WalFile* w) {
    int rc = SQLITE_OK;
    for (int done = 0; done < w->len && rc == SQLITE_OK; done += kWriteBytes)
        rc = w->real->pMethods->xWrite(w->real, w->data + done, std::min(kWriteBytes, w->len - done),
                                       w->start + done);
    w->len = 0;  // on failure the commit fails and SQLite ignores the frames past the last good one
    return rc;
}

// Both ranges are half-open. With start 1000 and len 500, a read at 1500 only touches the end and
// needs no flush.
bool overlaps(const WalFile* w, sqlite3_int64 offset, int amount) {
    return w->len > 0 && offset < w->start + w->len && w->start < offset + amount;
}

int wal_close(sqlite3_file* f) {
    auto* w = reinterpret_cast<WalFile*>(f);
    // Flushing must come before xClose, while the file can still be written. The buffer is freed
    // and the file closed even if it fails, and the flush error is then the one reported.
    const int flushed = flush(w);
    sqlite3_free(w->data);
    w->data = nullptr;
    const int rc = w->real->pMethods->xClose(w->real);
    return flushed != SQLITE_OK ? flushed : rc;
}

int wal_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    auto* w = reinterpret_cast<WalFile*>(f);
    // The newest bytes may exist only in the buffer, so an overlapping read would otherwise return
    // old content. Reads elsewhere leave the run growing.
    if (overlaps(w, offset, amount))
        if (const int rc = flush(w); rc != SQLITE_OK) return rc;
    return w->real->pMethods->xRead(w->real, out, amount, offset);
}

int wal_write(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
    auto* w = reinterpret_cast<WalFile*>(f);
    // A frame written again in place (its checksums redone) stays in the buffer.
    if (w->len > 0 && offset >= w->start && offset + amount <= w->start + w->len) {
        std::memcpy(w->data + (offset - w->start), in, static_cast<std::size_t>(amount));
        return SQLITE_OK;
    }
    // The buffer describes one unbroken range, so a write is appended only where the run ends.
    // After 32 bytes at 0 and 24 at 32, the run has len 56 and only a write at 56 follows. A gap,
    // a partial overlap or a total above 1 MiB flushes first.
    const bool follows = w->len > 0 && offset == w->start + w->len;
    if (!follows || w->len + amount > kBufferBytes)
        if (const int rc = flush(w); rc != SQLITE_OK) return rc;
    // Nothing held overlaps this write by now: the run was flushed, or it ends exactly at offset.
    // Writing past the buffer therefore cannot be undone by a later flush.
    if (amount > kWriteBytes) return w->real->pMethods->xWrite(w->real, in, amount, offset);
    // Allocated on the first write that needs it and kept until close. If memory is short the
    // write goes straight through, with nothing held back since no buffer has existed yet.
    if (!w->data) {
        w->data = static_cast<char*>(sqlite3_malloc(kBufferBytes));
        if (!w->data) return w->real->pMethods->xWrite(w->real, in, amount, offset);
    }
    if (w->len == 0) w->start = offset;
    std::memcpy(w->data + w->len, in, static_cast<std::size_t>(amount));
    w->len += amount;
    return SQLITE_OK;
}

int wal_truncate(sqlite3_file* f, sqlite3_int64 size) {
    auto* w = reinterpret_cast<WalFile*>(f);
    // Bytes still held would otherwise be written after the truncation and could make the file
    // grow again.
    if (const int rc = flush(w); rc != SQLITE_OK) return rc;
    return w->real->pMethods->xTruncate(w->real, size);
}

int wal_sync(sqlite3_file* f, int flags) {
    auto* w = reinterpret_cast<WalFile*>(f);
    // Without this the system would sync a file lacking the held bytes, and a commit could be
    // reported durable while part of it was only in memory.
    if (const int rc = flush(w); rc != SQLITE_OK) return rc;
    return w->real->pMethods->xSync(w->real, flags);
}

int wal_file_size(sqlite3_file* f, sqlite3_int64* size) {
    auto* w = reinterpret_cast<WalFile*>(f);
    // The run may reach past the end of the file on disk, so the size is right only once it is
    // written.
    if (const int rc = flush(w); rc != SQLITE_OK) return rc;
    return w->real->pMethods->xFileSize(w->real, size);
}

int wal_lock(sqlite3_file* f, int level) {
    return real_of(f)->pMethods->xLock(real_of(f), level);
}
int wal_unlock(sqlite3_file* f, int level) {
    return real_of(f)->pMethods->xUnlock(real_of(f), level);
}
int wal_check_reserved_lock(sqlite3_file* f, int* out) {
    return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int wal_file_control(sqlite3_file* f, int op, void* arg) {
    return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int wal_sector_size(sqlite3_file* f) {
    return real_of(f)->pMethods->xSectorSize(real_of(f));
}
int wal_device_characteristics(sqlite3_file* f) {
    return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f));
}

// A WAL has no shared memory or map of its own (those belong to the database file); the calls are
// passed on should SQLite ever make them.
int wal_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    const sqlite3_io_methods* m = real_of(f)->pMethods;
    // The shared-memory members exist only from iVersion 2 on, so the version is tested before the
    // pointer is read.
    return m->iVersion >= 2 && m->xShmMap ? m->xShmMap(real_of(f), region, size, extend, out) : SQLITE_IOERR;
}
int wal_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    const sqlite3_io_methods* m = real_of(f)->pMethods;
    return m->iVersion >= 2 && m->xShmLock ? m->xShmLock(real_of(f), offset, n, flags) : SQLITE_IOERR;
}
void wal_shm_barrier(sqlite3_file* f) {
    const sqlite3_io_methods* m = real_of(f)->pMethods;
    if (m->iVersion >= 2 && m->xShmBarrier) m->xShmBarrier(real_of(f));
}
int wal_shm_unmap(sqlite3_file* f, int remove) {
    const sqlite3_io_methods* m = real_of(f)->pMethods;
    // Without the method nothing can have been mapped, so there is nothing to undo and the answer
    // is success.
    return m->iVersion >= 2 && m->xShmUnmap ? m->xShmUnmap(real_of(f), remove) : SQLITE_OK;
}
int wal_fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;  // no map: SQLite reads instead, through wal_read
    return SQLITE_OK;
}
// wal_fetch gives out no pages, so there is none to release.
int wal_unfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

// Version 3 tells SQLite that the table reaches as far as xFetch and xUnfetch. The entries are
// positional and must keep the order of sqlite3_io_methods.
constexpr sqlite3_io_methods kWalMethods = {
    3,
    wal_close,
    wal_read,
    wal_write,
    wal_truncate,
    wal_sync,
    wal_file_size,
    wal_lock,
    wal_unlock,
    wal_check_reserved_lock,
    wal_file_control,
    wal_sector_size,
    wal_device_characteristics,
    wal_shm_map,
    wal_shm_lock,
    wal_shm_barrier,
    wal_shm_unmap,
    wal_fetch,
    wal_unfetch,
};

int vfs_open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    (void)vfs;
    auto* real_vfs = const_cast<sqlite3_vfs*>(system_vfs);
    // Every other file is the system's own, laid out from the start of the allocation.
    if (!(flags & SQLITE_OPEN_WAL)) return real_vfs->xOpen(real_vfs, name, file, flags, out_flags);
    auto* w = reinterpret_cast<WalFile*>(file);
    // The system's file object starts right behind the header, in the extra space that szOsFile
    // asks SQLite to allocate.
    w->real = reinterpret_cast<sqlite3_file*>(w + 1);
    w->data = nullptr;
    w->start = 0;
    w->len = 0;
    w->base.pMethods = nullptr;
    const int rc = real_vfs->xOpen(real_vfs, name, w->real, flags, out_flags);
    if (w->real->pMethods) w->base.pMethods = &kWalMethods;  // SQLite closes only what has methods
    return rc;
}

int vfs_delete(sqlite3_vfs*, const char* name, int sync_dir) {
    auto* real_vfs = const_cast<sqlite3_vfs*>(system_vfs);
    return real_vfs->xDelete(real_vfs, name, sync_dir);
}
int vfs_access(sqlite3_vfs*, const char* name, int flags, int* out) {
    auto* real_vfs = const_cast<sqlite3_vfs*>(system_vfs);
    return real_vfs->xAccess(real_vfs, name, flags, out);
}
int vfs_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
    auto* real_vfs = const_cast<sqlite3_vfs*>(system_vfs);
    return real_vfs->xFullPathname(real_vfs, name, n, out);
}

}  // namespace

// Returns the VFS name to open a database with, or null when there is no default VFS or
// registration fails. The initializer runs once, even with concurrent first calls, and its result,
// null included, is kept for the life of the process.
const char* wal_write_buffer_vfs() {
    static const char* const name = [] {
        // Static because SQLite keeps the pointer after registration.
        static sqlite3_vfs vfs;
        system_vfs = sqlite3_vfs_find(nullptr);
        if (!system_vfs) return static_cast<const char*>(nullptr);
        vfs = *system_vfs;  // time, randomness and the like as the system's
        vfs.pNext = nullptr;
        vfs.zName = "vomble-wal-write-buffer";
        // Room for the header plus the system's own file object: with a 40-byte WalFile and a
        // system size of 120, SQLite allocates 160 bytes for each file.
        vfs.szOsFile =
            std::max(system_vfs->szOsFile, static_cast<int>(sizeof(WalFile)) + system_vfs->szOsFile);
        vfs.xOpen = vfs_open;
        vfs.xDelete = vfs_delete;
        vfs.xAccess = vfs_access;
        vfs.xFullPathname = vfs_full_pathname;
        // The 0 leaves the default VFS unchanged, so only connections that ask for this name use
        // the buffer.
        if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) return static_cast<const char*>(nullptr);
        return vfs.zName;
    }();
    return name;
}

}  // namespace records
