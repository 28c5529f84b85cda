// Static files under one directory (the browser build of the game), independent of the HTTP library:
// a request path becomes a file safely inside the directory, with its MIME type, a gzip body where the
// client takes one, cache headers and a validator.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace records {

struct StaticReply {
    int status = 404;  // 200, 304 or 404
    std::string body;  // the bytes to send (already gzip-compressed when content_encoding says so)
    std::string content_type;
    std::string content_encoding;  // "gzip" or empty
    std::string cache_control;
    std::string etag;
    std::string last_modified;
    bool vary_accept_encoding = false;
};

class StaticFiles {
  public:
    // Throws std::runtime_error when root is not a readable directory.
    explicit StaticFiles(const std::string& root);

    // path is the URL path as sent ("/", "/vomble.wasm", %XX escapes allowed); versioned is true when the URL
    // names a build
    // ("?v=..."), which makes the reply cacheable for good. A HEAD request gets the same reply with the
    // body left for the caller to drop.
    StaticReply get(const std::string& path, bool versioned, const std::string& accept_encoding,
                    const std::string& if_none_match) const;

    const std::filesystem::path& root() const { return root_; }

  private:
    // The file under root that path names, or empty: no "..", no hidden segments, no symlink that leads
    // outside root, regular files only (a directory means its index.html).
    std::filesystem::path resolve(const std::string& path) const;

    std::filesystem::path root_;  // canonical
    // Files compressed here because no .gz sits beside them, keyed by path and validator.
    mutable std::mutex mu_;
    mutable std::map<std::string, std::pair<std::string, std::shared_ptr<const std::string>>> gzipped_;
};

// The MIME type of a file name by its extension; application/octet-stream when unknown.
std::string mime_type(const std::string& name);
// Whether an Accept-Encoding header value accepts gzip (a q of 0 refuses it).
bool accepts_gzip(const std::string& accept_encoding);

}  // namespace records
