// Form POSTs over libcurl's multi interface. pollHttp() advances every transfer without waiting and
// delivers finished ones on the main thread.
#include "engine/http.h"

#include <curl/curl.h>

#include <memory>
#include <vector>

namespace engine {

namespace {

struct Request {
    CURL* easy = nullptr;
    std::string body;  // must outlive the transfer (CURLOPT_POSTFIELDS does not copy)
    std::string reply;
    char error[CURL_ERROR_SIZE] = {};
    std::function<void(const HttpResult&)> done;
    ~Request() {
        if (easy) curl_easy_cleanup(easy);
    }
};

HttpSettings g_settings;
CURLM* g_multi = nullptr;
std::vector<std::unique_ptr<Request>> g_requests;

CURLM* multi() {
    if (!g_multi) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        g_multi = curl_multi_init();
    }
    return g_multi;
}

size_t onData(char* data, size_t size, size_t count, void* user) {
    static_cast<Request*>(user)->reply.append(data, size * count);
    return size * count;
}

void finish(std::unique_ptr<Request> r, HttpResult result) {
    if (r->done) r->done(result);
}

}  // namespace

void setHttpSettings(const HttpSettings& s) {
    g_settings = s;
}

void postForm(const std::string& url, const FormFields& fields, std::function<void(const HttpResult&)> done) {
    auto r = std::make_unique<Request>();
    r->done = std::move(done);
    r->easy = curl_easy_init();
    if (!r->easy || !multi()) {
        // Reported in the next poll, never from inside the caller.
        g_requests.push_back(std::move(r));
        return;
    }
    for (const auto& [name, value] : fields) {
        char* n = curl_easy_escape(r->easy, name.data(), static_cast<int>(name.size()));
        char* v = curl_easy_escape(r->easy, value.data(), static_cast<int>(value.size()));
        if (!r->body.empty()) r->body += '&';
        r->body += n ? n : "";
        r->body += '=';
        r->body += v ? v : "";
        curl_free(n);
        curl_free(v);
    }
    CURL* e = r->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r->body.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(r->body.size()));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r->error);
    curl_easy_setopt(e, CURLOPT_PRIVATE, r.get());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, g_settings.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, g_settings.timeoutMs);
    // The extra bundle replaces the default file; the system CA directory stays in use.
    if (!g_settings.extraCaFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, g_settings.extraCaFile.c_str());
    if (curl_multi_add_handle(g_multi, e) != CURLM_OK) {
        curl_easy_cleanup(e);
        r->easy = nullptr;
    }
    g_requests.push_back(std::move(r));
}

void pollHttp() {
    if (g_requests.empty()) return;
    // Requests that never started fail now.
    for (size_t i = 0; i < g_requests.size();) {
        if (g_requests[i]->easy) {
            ++i;
            continue;
        }
        auto r = std::move(g_requests[i]);
        g_requests.erase(g_requests.begin() + static_cast<long>(i));
        HttpResult res;
        res.error = "could not start the request";
        finish(std::move(r), res);
    }
    if (!g_multi) return;
    int running = 0;
    curl_multi_perform(g_multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(g_multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* e = msg->easy_handle;
        const CURLcode code = msg->data.result;
        curl_multi_remove_handle(g_multi, e);
        Request* raw = nullptr;
        curl_easy_getinfo(e, CURLINFO_PRIVATE, &raw);
        std::unique_ptr<Request> r;
        for (auto it = g_requests.begin(); it != g_requests.end(); ++it) {
            if (it->get() == raw) {
                r = std::move(*it);
                g_requests.erase(it);
                break;
            }
        }
        if (!r) continue;
        HttpResult res;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &res.status);
        res.body = std::move(r->reply);
        res.success = code == CURLE_OK && res.status >= 200 && res.status < 300;
        if (code != CURLE_OK) {
            res.error = r->error[0] ? r->error : curl_easy_strerror(code);
        } else if (!res.success) {
            res.error = "HTTP status " + std::to_string(res.status);
        }
        finish(std::move(r), res);
    }
}

int httpInFlight() {
    return static_cast<int>(g_requests.size());
}

}  // namespace engine
