// Form POSTs through the browser's fetch (emscripten's Fetch API), with the desktop's contract: fields
// URL-encoded in their order, success only for a 2xx reply, the same total timeout and reply limit, and
// the result handed to its callback in a later frame on the main thread. Unlike curl, the browser reads
// a reply past the limit to its end (this fetch cannot be cancelled midway without the browser writing
// into a freed request); the game still gets a failure and none of its bytes.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/form_encoding.h"
#include "engine/http.h"

namespace engine {

namespace {

struct Request {
    std::string body;  // must outlive the fetch (requestData is not copied)
    std::function<void(const HttpResult&)> done;
    ReplyLimit limit;
    HttpResult result;
};

HttpSettings g_settings;
int g_inFlight = 0;
std::vector<std::unique_ptr<Request>> g_finished;
void (*g_networkBack)() = nullptr;
bool g_online = false;  // the browser said so since the last HTTP pass

void finish(emscripten_fetch_t* f, bool transferred) {
    std::unique_ptr<Request> r(static_cast<Request*>(f->userData));
    HttpResult& res = r->result;
    res.status = f->status;
    const auto received = static_cast<size_t>(f->numBytes);
    const bool tooLong = received > r->limit.maxBytes;
    if (f->data && received > 0 && r->limit.keepBody && !tooLong) res.body.assign(f->data, received);
    res.success = transferred && !tooLong && res.status >= 200 && res.status < 300;
    if (!transferred && res.status == 0)
        res.error = "no reply (network error, timeout or refused by the browser)";
    else if (tooLong)
        res.error = "reply longer than " + std::to_string(r->limit.maxBytes) + " bytes";
    else if (!res.success)
        res.error = "HTTP status " + std::to_string(res.status);
    emscripten_fetch_close(f);
    g_finished.push_back(std::move(r));
}

void onSuccess(emscripten_fetch_t* f) {
    finish(f, true);
}
void onError(emscripten_fetch_t* f) {
    // A reply with a 4xx or 5xx status arrives here too, with its body.
    finish(f, f->status != 0);
}

}  // namespace

}  // namespace engine

extern "C" EMSCRIPTEN_KEEPALIVE void vomble_web_online() {
    engine::g_online = true;
}

// clang-format off
EM_JS(void, vomble_web_watch_online, (), {
    addEventListener("online", function() { Module._vomble_web_online(); });
});
// clang-format on

namespace engine {

void setNetworkBackHandler(void (*handler)()) {
    static bool watching = false;
    if (!watching) vomble_web_watch_online();
    watching = true;
    g_networkBack = handler;
}

void setHttpSettings(const HttpSettings& s) {
    g_settings = s;
}

void postForm(const std::string& url, const FormFields& fields, std::function<void(const HttpResult&)> done,
              ReplyLimit limit) {
    auto r = std::make_unique<Request>();
    r->done = std::move(done);
    r->limit = limit;
    r->body = encodeForm(fields);
    ++g_inFlight;
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "POST");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    // The browser has no separate connect timeout; the total one bounds both.
    attr.timeoutMSecs = static_cast<unsigned long>(g_settings.timeoutMs);
    static const char* const headers[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
    attr.requestHeaders = headers;
    attr.requestData = r->body.data();
    attr.requestDataSize = r->body.size();
    attr.onsuccess = onSuccess;
    attr.onerror = onError;
    attr.userData = r.release();
    // Callbacks come from the browser's event loop between frames; the result waits for pollHttp().
    if (!emscripten_fetch(&attr, url.c_str())) {
        std::unique_ptr<Request> failed(static_cast<Request*>(attr.userData));
        failed->result.error = "could not start the request";
        g_finished.push_back(std::move(failed));
    }
}

void pollHttp() {
    if (g_online) {
        g_online = false;
        if (g_networkBack) g_networkBack();
    }
    if (g_finished.empty()) return;
    std::vector<std::unique_ptr<Request>> ready;
    ready.swap(g_finished);
    for (auto& r : ready) {
        --g_inFlight;
        if (r->done) r->done(r->result);
    }
}

int httpInFlight() {
    return g_inFlight;
}

}  // namespace engine
