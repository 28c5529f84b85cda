// Atomic file writes on POSIX (temporary file, fsync, rename, directory fsync), one writer thread that
// takes them off the main thread, and random bytes from the kernel.
#include "engine/storage.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/device.h"

namespace engine {

namespace {

// Saves whole files so that a crash leaves either the old or the new contents, and supplies random
// bytes. writeFileAtomically does the disk work on the calling thread, with writeAll and
// directoryOf as its helpers. writeFileLater hands the bytes to a single Writer, whose thread
// passes them to that same function one file at a time. The queue and the busy and stopping flags
// are shared between threads and guarded by one mutex, which is released during disk work.
bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write may take fewer bytes than asked, so the loop resumes at done; a zero result
        // counts as failure, or the loop could spin forever.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// "a/b.txt" gives "a", "/b.txt" gives "/", and a bare "b.txt" gives ".".
std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// ---- background writer ----

struct PendingWrite {
    std::string path;
    std::vector<uint8_t> bytes;
};

class Writer {
  public:
    ~Writer() {
        {
            std::unique_lock lock(mutex_);
            // Set under the mutex so that the thread cannot miss the wake-up between testing its
            // condition and going to sleep.
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();  // the thread drains the queue before it stops
    }

    void enqueue(const std::string& path, std::vector<uint8_t> bytes) {
        {
            std::unique_lock lock(mutex_);
            bool replaced = false;
            for (PendingWrite& w : queue_)
                if (w.path == path) {
                    // The newer bytes keep the old entry's place in the queue. A write already
                    // under way has left the queue, so a newer one for its path is queued behind
                    // it.
                    w.bytes = std::move(bytes);
                    replaced = true;
                    break;
                }
            if (!replaced) queue_.push_back({path, std::move(bytes)});
            // The thread starts with the first write and blocks on the mutex until this scope
            // ends.
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
    }

    void finish() {
        std::unique_lock lock(mutex_);
        // An empty queue is not enough, because the entry being written has already been popped;
        // busy_ covers that gap.
        done_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, nothing left
            PendingWrite w = std::move(queue_.front());
            queue_.pop_front();
            // Set before the unlock, so finish cannot see an empty queue while this write is still
            // pending.
            busy_ = true;
            lock.unlock();
            const bool ok = writeFileAtomically(w.path, w.bytes);
            // Copied at once, since building the message or logging may change errno.
            const int err = errno;
            if (!ok) log("could not save " + w.path + ": " + std::strerror(err));
            lock.lock();
            busy_ = false;
            if (queue_.empty()) done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<PendingWrite> queue_;
    bool busy_ = false, stopping_ = false;
    std::thread thread_;
};

// Built on first use, so it is destroyed (and drained) before the statics it may log through.
Writer& writer() {
    static Writer w;
    return w;
}

}  // namespace

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary name sits beside the target, which keeps the rename within one directory;
    // mkstemp fills in the X's in place.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    // The data is synced before the rename, otherwise a crash could leave the new name pointing at
    // incomplete contents.
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(tmp.c_str(), path.c_str()) != 0) {
        // unlink may overwrite errno, and the writer thread reports the original cause from it.
        const int err = errno;
        ::unlink(tmp.c_str());
        errno = err;
        return false;
    }
    // The rename itself reaches the disk with the directory.
    const int dfd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void writeFileLater(const std::string& path, std::vector<uint8_t> bytes) {
    writer().enqueue(path, std::move(bytes));
}

void finishWrites() {
    writer().finish();
}

bool randomBytes(void* out, size_t n) {
    auto* p = static_cast<uint8_t*>(out);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::getrandom(p + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    // For n = 0 the loop is skipped and this succeeds. Otherwise the fallback below fills just the
    // bytes from got onwards.
    if (got == n) return true;
    // Kernels without getrandom.
    std::FILE* f = std::fopen("/dev/urandom", "rb");
    if (!f) return false;
    const bool ok = std::fread(p + got, 1, n - got, f) == n - got;
    std::fclose(f);
    return ok;
}

}  // namespace engine
