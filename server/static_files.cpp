// Static file lookup: safe resolution, MIME types, precompressed or compressed bodies, caching headers.
#include "static_files.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace records {
namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxFile = 64u << 20;      // larger files are not served (nothing here is)
constexpr std::uintmax_t kCompressFrom = 1024;      // smaller bodies gain nothing from gzip
constexpr std::size_t kMaxCompressedEntries = 256;  // bound of the in-memory gzip cache

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7f can be.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The rfind(..., 0) == 0 tests are prefix tests, so "text/css; charset=utf-8" passes despite its
// parameter. The == tests need the exact string mime_type returns. Unknown extensions count as
// compressible too, through application/octet-stream.
bool compressible(const std::string& type) {
    return type.rfind("text/", 0) == 0 || type.rfind("application/javascript", 0) == 0 ||
           type == "application/wasm" || type == "application/json" || type == "application/octet-stream" ||
           type == "image/svg+xml" || type == "font/ttf" || type == "font/otf";
}

bool read_file(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    // For an empty file this sets failbit on ss and not on in, so the result is still true with an
    // empty out.
    ss << in.rdbuf();
    out = ss.str();
    return static_cast<bool>(in) || in.eof();
}

std::string gzip(const std::string& data) {
    z_stream z{};
    // windowBits 15 + 16: a gzip wrapper rather than zlib's.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound is asked after deflateInit2, so it accounts for the chosen settings and the
    // gzip wrapper. With that much room a single deflate call with Z_FINISH can complete, and no
    // output loop is needed.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    // The narrowing to uInt relies on get turning away files above kMaxFile, 67,108,864 bytes,
    // before they are read.
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    // The count is taken while the stream is still set up, and deflateEnd then frees zlib's state
    // before the check below can throw.
    const auto n = z.total_out;
    deflateEnd(&z);
    if (r != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(n);
    return out;
}

// Produces the fixed 29-character HTTP form, such as "Sun, 06 Nov 1994 08:49:37 GMT". gmtime_r
// fills a local tm, so concurrent requests share no buffer. The day and month names are English
// only while the process stays in the C locale.
std::string http_date(fs::file_time_type t) {
    const auto sys = std::chrono::file_clock::to_sys(t);
    const std::time_t tt = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

// A validator from size and modification time: changes whenever the build writes the file again.
std::string etag_of(std::uintmax_t size, fs::file_time_type t) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    std::ostringstream s;
    // std::hex stays in force for both numbers: a size of 1024 begins the tag with "400-. The
    // quotes are part of the value, and etag_matches compares them too.
    s << '"' << std::hex << size << '-' << ns << '"';
    return s.str();
}

// Walks the comma-separated If-None-Match list. A leading W/ is dropped, so weak and strong forms
// of one tag compare equal, and "*" matches whatever the file's tag is.
bool etag_matches(const std::string& header, const std::string& etag) {
    if (header.empty()) return false;
    std::istringstream in(header);
    for (std::string tag; std::getline(in, tag, ',');) {
        // For an all-blank item find_first_not_of gives npos, so the whole item is erased. The
        // next line then computes npos + 1 = 0 and leaves it empty, which matches nothing.
        tag.erase(0, tag.find_first_not_of(" \t"));
        tag.erase(tag.find_last_not_of(" \t") + 1);
        if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
        if (tag == "*" || tag == etag) return true;
    }
    return false;
}

}  // namespace

std::string mime_type(const std::string& name) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".webmanifest", "application/manifest+json"},
        {".ogg", "audio/ogg"},
        {".wav", "audio/wav"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".woff2", "font/woff2"},
    };
    // Only the last extension counts: "LOGO.PNG" is looked up as ".png", and "a.tar.gz" as ".gz",
    // which is not in the table.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return "application/octet-stream";
    const auto it = types.find(lower(name.substr(dot)));
    return it == types.end() ? "application/octet-stream" : it->second;
}

bool accepts_gzip(const std::string& accept_encoding) {
    std::istringstream in(lower(accept_encoding));
    for (std::string item; std::getline(in, item, ',');) {
        const auto semi = item.find(';');
        // Without parameters semi is npos and substr takes the whole item. In "br, gzip;q=0.5" the
        // br item is skipped, then gzip is reached with q read as 0.5 and accepted; "gzip;q=0"
        // reads 0 and is refused.
        std::string coding = item.substr(0, semi);
        coding.erase(0, coding.find_first_not_of(" \t"));
        coding.erase(coding.find_last_not_of(" \t") + 1);
        if (coding != "gzip" && coding != "*") continue;
        if (semi == std::string::npos) return true;
        const auto q = item.find("q=", semi);
        if (q == std::string::npos) return true;
        return std::strtod(item.c_str() + q + 2, nullptr) > 0;
    }
    return false;
}

StaticFiles::StaticFiles(const std::string& root) {
    std::error_code ec;
    // The canonical form has its symlinks resolved, which the prefix comparisons in resolve and
    // get depend on, since they compare it with other canonical paths.
    root_ = fs::canonical(root, ec);
    if (ec || !fs::is_directory(root_, ec))
        throw std::runtime_error("--web: '" + root + "' is not a directory");
}

// The path with its %XX escapes decoded; empty when an escape is broken.
static std::string percent_decoded(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out += raw[i];
            continue;
        }
        // Both digits must exist: "/%4" has i = 1 and size 3, so i + 2 reaches the end and the
        // path is rejected. "%41" becomes "A". Decoding happens once, so "%252e" yields the
        // literal text "%2e".
        if (i + 2 >= raw.size() || !std::isxdigit(static_cast<unsigned char>(raw[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(raw[i + 2])))
            return {};
        out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

fs::path StaticFiles::resolve(const std::string& raw) const {
    // Decoding comes before the segment checks so that an escaped dot or slash is judged like a
    // plain one. The 1024 limit applies to the decoded length.
    const std::string path = percent_decoded(raw);
    if (path.empty() || path.front() != '/' || path.size() > 1024) return {};
    fs::path rel;
    std::size_t i = 1;
    // The bound is <= because i may equal the size after a trailing slash, where substr gives an
    // empty segment. "/" yields one empty segment and leaves rel empty, so the root's index.html
    // is chosen; "/a//b" yields a and b.
    while (i <= path.size()) {
        const std::size_t slash = std::min(path.find('/', i), path.size());
        const std::string seg = path.substr(i, slash - i);
        i = slash + 1;
        if (seg.empty()) continue;
        // No parent or hidden segments, and no bytes a file name here never holds.
        if (seg.front() == '.') return {};
        for (unsigned char c : seg)
            if (c < 0x20 || c == 0x7f || c == '\\' || c == ':') return {};
        rel /= seg;
    }
    std::error_code ec;
    fs::path p = root_ / rel;
    if (fs::is_directory(p, ec)) p /= "index.html";
    // Symlinks may point anywhere: what counts is where the file really is.
    const fs::path real = fs::canonical(p, ec);
    if (ec) return {};
    // The slash ends the prefix at a directory boundary: with root /srv/web, a file in /srv/web2
    // does not match.
    const std::string r = real.string(), base = root_.string() + "/";
    if (r.compare(0, base.size(), base) != 0) return {};
    if (!fs::is_regular_file(real, ec)) return {};
    return real;
}

StaticReply StaticFiles::get(const std::string& path, bool versioned, const std::string& accept_encoding,
                             const std::string& if_none_match) const {
    StaticReply reply;
    const fs::path file = resolve(path);
    if (file.empty()) return reply;
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    const auto mtime = fs::last_write_time(file, ec);
    // A failed file_size returns the largest uintmax_t, so the size test catches it even though
    // last_write_time may have cleared ec since.
    if (ec || size > kMaxFile) return reply;

    // The type comes from the resolved file, so "/" is typed by index.html, and a symlink by its
    // target's extension.
    reply.content_type = mime_type(file.filename().string());
    reply.etag = etag_of(size, mtime);
    reply.last_modified = http_date(mtime);
    // A versioned URL names one build's file for good; a plain one (the page itself) is checked again on
    // every load, which costs a 304 when nothing changed.
    reply.cache_control = versioned ? "public, max-age=31536000, immutable" : "no-cache";
    const bool zip = compressible(reply.content_type) && size >= kCompressFrom;
    // Set before the validator check so that a 304 carries the same flag as the full reply. It is
    // set even when this client takes no gzip, since the body would differ for another.
    reply.vary_accept_encoding = zip;
    if (etag_matches(if_none_match, reply.etag)) {
        reply.status = 304;
        return reply;
    }

    if (zip && accepts_gzip(accept_encoding)) {
        // The build's own .gz when it is at least as new as the file; otherwise compressed here once.
        fs::path gz = file;
        gz += ".gz";
        // The .gz may itself be a symlink, so its real location is held to the same root prefix.
        // If it fails any test or cannot be read, control falls through to the in-memory cache.
        const fs::path gz_real = fs::canonical(gz, ec);
        const bool have_gz = !ec && fs::is_regular_file(gz_real, ec) &&
                             fs::last_write_time(gz_real, ec) >= mtime &&
                             gz_real.string().rfind(root_.string() + "/", 0) == 0;
        if (have_gz && read_file(gz_real, reply.body)) {
            reply.content_encoding = "gzip";
            reply.status = 200;
            return reply;
        }
        std::shared_ptr<const std::string> cached;
        {
            // The lock covers only the lookup. Two requests may therefore compress the same file
            // at once, and the later one simply stores an equal entry. Comparing the stored tag
            // makes a rewritten file miss.
            std::lock_guard lock(mu_);
            auto it = gzipped_.find(file.string());
            if (it != gzipped_.end() && it->second.first == reply.etag) cached = it->second.second;
        }
        if (!cached) {
            std::string raw;
            // A fresh reply is returned so that the 404 does not carry the caching headers already
            // filled in for the file.
            if (!read_file(file, raw)) return StaticReply{};
            cached = std::make_shared<const std::string>(gzip(raw));
            std::lock_guard lock(mu_);
            // Reaching 256 entries empties the whole cache. Replies being built stay valid,
            // because each holds its own shared_ptr to the bytes.
            if (gzipped_.size() >= kMaxCompressedEntries) gzipped_.clear();
            gzipped_[file.string()] = {reply.etag, cached};
        }
        reply.body = *cached;
        reply.content_encoding = "gzip";
        reply.status = 200;
        return reply;
    }
    if (!read_file(file, reply.body)) return StaticReply{};
    reply.status = 200;
    return reply;
}

}  // namespace records
