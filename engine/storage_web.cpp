// The browser's side of the storage API: files live in the page's memory file system, whose data
// directory the page mirrors to IndexedDB. A write is made whole at once (there is no disk to wait for)
// and then handed to IndexedDB without waiting; a page whose storage is blocked keeps playing with the
// files in memory. Random bytes come from crypto.getRandomValues.
#include <emscripten.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "engine/device.h"
#include "engine/storage.h"

// clang-format off
EM_JS(void, vomble_web_persist, (), { if (Module.vomble) Module.vomble.persist(); });
// clang-format on

namespace engine {

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        errno = err;
        return false;
    }
    return true;
}

void writeFileLater(const std::string& path, std::vector<uint8_t> bytes) {
    if (!writeFileAtomically(path, bytes)) {
        log("cannot save " + path);
        return;
    }
    vomble_web_persist();  // copies the data directory to IndexedDB in the background
}

void finishWrites() {}

bool randomBytes(void* out, size_t n) {
    auto* p = static_cast<uint8_t*>(out);
    for (size_t done = 0; done < n;) {
        const size_t k = n - done < 256 ? n - done : 256;  // getentropy's most per call
        if (getentropy(p + done, k) != 0) return false;
        done += k;
    }
    return true;
}

}  // namespace engine
