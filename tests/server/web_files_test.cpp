// --web DIR: the browser build served beside the protocol: files only from inside DIR, MIME types, gzip
// bodies (the build's own .gz or compressed here), cache headers and validators, and the codes file.
#include <unistd.h>
#include <zlib.h>

#include <fstream>

#include "harness.h"

namespace rtest {
namespace {

namespace fs = std::filesystem;

std::string gunzip(const std::string& in) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

struct WebServer {
    TempDir site;
    std::unique_ptr<Server> server;
    std::string wasm = std::string(5000, 'w');
    std::string js = "var x = 1;\n" + std::string(3000, ' ') + "// end\n";

    WebServer() {
        write(site.path / "web" / "index.html", "<!doctype html><title>V</title>");
        write(site.path / "web" / "vomble.wasm", wasm);
        write(site.path / "web" / "vomble.js", js);
        write(site.path / "web" / "assets" / "fonts" / "a.ttf", std::string(2000, 'f'));
        write(site.path / "secret.txt", "outside");
        fs::create_symlink(site.path / "secret.txt", site.path / "web" / "link.txt");
        fs::create_symlink(site.path, site.path / "web" / "up");
        write(site.path / "web" / ".hidden", "dot");
        auto s = test_settings();
        s.web_dir = (site.path / "web").string();
        server = std::make_unique<Server>(s);
    }
};

TEST(WebFiles, ServesOnlyRegularFilesInsideTheDirectory) {
    WebServer w;
    auto c = w.server->client();
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/", 200},
        {"/index.html", 200},
        {"/vomble.wasm", 200},
        {"/assets/fonts/a.ttf", 200},
        {"/assets", 404},  // a directory without index.html
        {"/missing.js", 404},
        {"/../secret.txt", 404},
        {"/%2e%2e/secret.txt", 404},
        {"/assets/../../secret.txt", 404},
        {"/link.txt", 404},       // a symlink that leads out of the directory
        {"/up/secret.txt", 404},  // through a linked directory
        {"/.hidden", 404},
        {"/assets/fonts/a.ttf%00.html", 404},
    };
    for (const auto& k : cases) {
        auto r = c->Get(k.path);
        ASSERT_TRUE(r) << k.path;
        EXPECT_EQ(r->status, k.status) << k.path;
        EXPECT_EQ(r->body.find("outside"), std::string::npos) << k.path;
    }
    // The protocol still answers beside the files.
    EXPECT_EQ(w.server->setrec(1, 7, 5, "Ann;2"), 200);
    EXPECT_NE(w.server->getrec(1).find("5,Ann;2"), std::string::npos);
    EXPECT_EQ(c->Get("/health")->status, 200);
}

TEST(WebFiles, TypesCompressionCachingAndTheCodesFile) {
    WebServer w;
    auto c = w.server->client();
    c->set_decompress(false);  // the bytes as they travel
    const httplib::Headers gzip{{"Accept-Encoding", "gzip, deflate"}};

    auto page = c->Get("/");
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(page->get_header_value("Cross-Origin-Opener-Policy"), "same-origin");
    EXPECT_EQ(page->get_header_value("Cross-Origin-Embedder-Policy"), "require-corp");

    // No .gz beside it: compressed by the server, and only for a client that takes gzip.
    auto wasm = c->Get("/vomble.wasm?v=abc", gzip);
    EXPECT_EQ(wasm->get_header_value("Content-Type"), "application/wasm");
    EXPECT_EQ(wasm->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(wasm->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(wasm->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
    EXPECT_LT(wasm->body.size(), w.wasm.size());
    EXPECT_EQ(gunzip(wasm->body), w.wasm);
    auto plain = c->Get("/vomble.wasm", {{"Accept-Encoding", "gzip;q=0"}});
    EXPECT_TRUE(plain->get_header_value("Content-Encoding").empty());
    EXPECT_EQ(plain->body, w.wasm);

    // The build's own .gz wins while it is not older than the file.
    const std::string marker = "precompressed";
    {
        std::string gz(256, '\0');
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(marker.data()));
        z.avail_in = static_cast<uInt>(marker.size());
        z.next_out = reinterpret_cast<Bytef*>(gz.data());
        z.avail_out = static_cast<uInt>(gz.size());
        deflate(&z, Z_FINISH);
        gz.resize(z.total_out);
        deflateEnd(&z);
        write(w.site.path / "web" / "vomble.wasm.gz", gz);
    }
    EXPECT_EQ(gunzip(c->Get("/vomble.wasm", gzip)->body), marker);
    // Text is gzipped once, whoever does it.
    auto js = c->Get("/vomble.js", gzip);
    EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(js->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(gunzip(js->body), w.js);
    // Fonts compress too (a CJK fallback font to about half).
    auto font = c->Get("/assets/fonts/a.ttf", gzip);
    EXPECT_EQ(font->get_header_value("Content-Type"), "font/ttf");
    EXPECT_EQ(font->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(gunzip(font->body), std::string(2000, 'f'));

    // A validator that matches costs a 304 with no body; a changed file gets a new one.
    const std::string etag = plain->get_header_value("ETag");
    ASSERT_FALSE(etag.empty());
    auto again = c->Get("/vomble.wasm", {{"If-None-Match", etag}});
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    write(w.site.path / "web" / "vomble.wasm", w.wasm + "x");
    auto changed = c->Get("/vomble.wasm", {{"If-None-Match", etag}});
    EXPECT_EQ(changed->status, 200);
    EXPECT_NE(changed->get_header_value("ETag"), etag);

    // The page reads the access codes as the game's --records-config file holds them.
    auto codes = c->Get("/records-config.txt");
    EXPECT_EQ(codes->status, 200);
    EXPECT_NE(codes->body.find("1 " + read_code(1) + " " + write_code(1) + "\n"), std::string::npos);
}

TEST(WebFiles, WithoutWebNothingButTheProtocolIsServed) {
    Server s;
    auto c = s.client();
    EXPECT_EQ(c->Get("/")->status, 404);
    EXPECT_EQ(c->Get("/records-config.txt")->status, 404);
}

}  // namespace
}  // namespace rtest
