// Form POSTs over libcurl's multi interface. The transfers run on one worker thread, because a TLS
// handshake (OpenSSL context and CA store) is done inside curl_multi_perform and costs tens of
// milliseconds; pollHttp() only hands finished transfers to their callbacks on the main thread.
// libcurl is opened by that thread on the first request, not linked: with its TLS, HTTP/2, LDAP and
// Kerberos libraries it was a third of the shared objects loaded at start, and ~9 ms of every start.
#include "engine/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/form_encoding.h"

namespace engine {

namespace {

// The part of libcurl's API the transfers use, resolved from the library once.
struct CurlApi {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    void (*easy_cleanup)(CURL*);
    CURLM* (*multi_init)();
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*);
    CURLMcode (*multi_wakeup)(CURLM*);
    CURLMcode (*multi_cleanup)(CURLM*);
};

template <typename F>
bool resolve(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

// Null when libcurl cannot be opened; `error` then says why. Never closed: its handles live until exit.
const CurlApi* loadCurl(std::string& error) {
    static std::once_flag once;
    static CurlApi api;
    static bool loaded = false;
    static std::string why;
    std::call_once(once, [] {
        void* lib = nullptr;
        for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4"})
            if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
        if (!lib) {
            const char* e = dlerror();
            why = std::string("libcurl not found: ") + (e ? e : "libcurl.so.4");
            return;
        }
        loaded = resolve(lib, "curl_global_init", api.global_init) &&
                 resolve(lib, "curl_easy_init", api.easy_init) &&
                 resolve(lib, "curl_easy_setopt", api.easy_setopt) &&
                 resolve(lib, "curl_easy_getinfo", api.easy_getinfo) &&
                 resolve(lib, "curl_easy_strerror", api.easy_strerror) &&
                 resolve(lib, "curl_easy_cleanup", api.easy_cleanup) &&
                 resolve(lib, "curl_multi_init", api.multi_init) &&
                 resolve(lib, "curl_multi_add_handle", api.multi_add_handle) &&
                 resolve(lib, "curl_multi_remove_handle", api.multi_remove_handle) &&
                 resolve(lib, "curl_multi_perform", api.multi_perform) &&
                 resolve(lib, "curl_multi_info_read", api.multi_info_read) &&
                 resolve(lib, "curl_multi_poll", api.multi_poll) &&
                 resolve(lib, "curl_multi_wakeup", api.multi_wakeup) &&
                 resolve(lib, "curl_multi_cleanup", api.multi_cleanup);
        if (!loaded) {
            why = "libcurl too old (needs curl_multi_poll and curl_multi_wakeup)";
            return;
        }
        api.global_init(CURL_GLOBAL_DEFAULT);
    });
    error = why;
    return loaded ? &api : nullptr;
}

struct Request {
    const CurlApi* curl = nullptr;  // set with easy
    CURL* easy = nullptr;
    std::string url;
    std::string body;  // must outlive the transfer (CURLOPT_POSTFIELDS does not copy)
    HttpSettings settings;
    std::string reply;
    ReplyLimit limit;
    size_t received = 0;
    bool tooLong = false;
    char error[CURL_ERROR_SIZE] = {};
    std::function<void(const HttpResult&)> done;
    HttpResult result;
    ~Request() {
        if (easy) curl->easy_cleanup(easy);
    }
};

HttpSettings g_settings;
std::atomic<int> g_inFlight{0};

size_t onData(char* data, size_t size, size_t count, void* user) {
    Request& r = *static_cast<Request*>(user);
    const size_t n = size * count;
    r.received += n;
    if (r.received > r.limit.maxBytes) {
        r.tooLong = true;
        return 0;  // curl ends the transfer with a write error
    }
    if (r.limit.keepBody) r.reply.append(data, n);
    return n;
}

// The transfer's handle with every option set; false when libcurl could not make one.
bool prepare(const CurlApi& curl, Request& r) {
    r.easy = curl.easy_init();
    if (!r.easy) return false;
    r.curl = &curl;
    CURL* e = r.easy;
    curl.easy_setopt(e, CURLOPT_URL, r.url.c_str());
    curl.easy_setopt(e, CURLOPT_POST, 1L);
    curl.easy_setopt(e, CURLOPT_POSTFIELDS, r.body.c_str());
    curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
    curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, onData);
    curl.easy_setopt(e, CURLOPT_WRITEDATA, &r);
    // A stated length above the limit is refused before any of the body comes.
    curl.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.limit.maxBytes));
    curl.easy_setopt(e, CURLOPT_ERRORBUFFER, r.error);
    curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, r.settings.connectTimeoutMs);
    curl.easy_setopt(e, CURLOPT_TIMEOUT_MS, r.settings.timeoutMs);
    // The extra bundle replaces the default file; the system CA directory stays in use.
    if (!r.settings.extraCaFile.empty()) curl.easy_setopt(e, CURLOPT_CAINFO, r.settings.extraCaFile.c_str());
    return true;
}

// Owns libcurl and the multi handle; everything between the two queues happens on its thread.
class Worker {
  public:
    static Worker& get() {
        static Worker w;
        return w;
    }

    void submit(std::unique_ptr<Request> r) {
        CURLM* multi = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            incoming_.push_back(std::move(r));
            if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
            multi = multi_;
        }
        wake_.notify_one();
        if (multi) curl_->multi_wakeup(multi);
    }

    // Finished requests, for the main thread.
    std::vector<std::unique_ptr<Request>> takeFinished() {
        std::vector<std::unique_ptr<Request>> out;
        std::lock_guard<std::mutex> lock(mutex_);
        out.swap(finished_);
        return out;
    }

    void complete(std::unique_ptr<Request> r) {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.push_back(std::move(r));
    }

    ~Worker() { stop(); }

    // Ends the thread; the requests still under way are dropped.
    void stop() {
        CURLM* multi = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            multi = multi_;
        }
        wake_.notify_one();
        if (multi) curl_->multi_wakeup(multi);
        if (thread_.joinable()) thread_.join();
        if (multi_) curl_->multi_cleanup(multi_);
        multi_ = nullptr;
    }

  private:
    Worker() = default;

    // Opens libcurl and makes the multi handle; false (with the reason in loadError) when it cannot.
    bool start(std::string& loadError) {
        const CurlApi* curl = loadCurl(loadError);
        CURLM* multi = curl ? curl->multi_init() : nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        curl_ = curl;
        multi_ = multi;
        return multi != nullptr;
    }

    void loop() {
        std::string loadError;
        const bool started = start(loadError);
        // Handlers run in reverse order: this one, registered after libcurl's TLS library registered its
        // own, ends the thread while that library still knows it, so its per-thread state is freed.
        if (started) std::atexit([] { Worker::get().stop(); });
        const CurlApi* curl = curl_;
        CURLM* multi = multi_;
        std::vector<std::unique_ptr<Request>> active;
        for (;;) {
            std::vector<std::unique_ptr<Request>> fresh;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_) break;
                fresh.swap(incoming_);
            }
            for (auto& r : fresh) {
                if (!started || !prepare(*curl, *r) || curl->multi_add_handle(multi, r->easy) != CURLM_OK) {
                    r->result.error = loadError.empty() ? "could not start the request" : loadError;
                    complete(std::move(r));
                    continue;
                }
                active.push_back(std::move(r));
            }
            if (!started) {
                // No libcurl: each request that comes later is failed as it arrives.
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !incoming_.empty(); });
                continue;
            }
            int running = 0;
            curl->multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl->multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* e = msg->easy_handle;
                const CURLcode code = msg->data.result;
                curl->multi_remove_handle(multi, e);
                for (auto it = active.begin(); it != active.end(); ++it) {
                    if ((*it)->easy != e) continue;
                    std::unique_ptr<Request> r = std::move(*it);
                    active.erase(it);
                    HttpResult& res = r->result;
                    curl->easy_getinfo(e, CURLINFO_RESPONSE_CODE, &res.status);
                    res.body = std::move(r->reply);
                    res.success = code == CURLE_OK && res.status >= 200 && res.status < 300;
                    if (r->tooLong || code == CURLE_FILESIZE_EXCEEDED) {
                        res.success = false;
                        res.body.clear();
                        res.error = "reply longer than " + std::to_string(r->limit.maxBytes) + " bytes";
                    } else if (code != CURLE_OK)
                        res.error = r->error[0] ? r->error : curl->easy_strerror(code);
                    else if (!res.success)
                        res.error = "HTTP status " + std::to_string(res.status);
                    complete(std::move(r));
                    break;
                }
            }
            // Sleeps until a socket is ready, a new request arrives (wakeup) or curl's own timeout.
            curl->multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (auto& r : active) curl->multi_remove_handle(multi, r->easy);
    }

    std::mutex mutex_;
    std::condition_variable wake_;  // for a worker without libcurl, which has no multi handle to wake
    std::vector<std::unique_ptr<Request>> incoming_, finished_;
    bool stop_ = false;
    const CurlApi* curl_ = nullptr;
    CURLM* multi_ = nullptr;
    std::thread thread_;
};

}  // namespace

void setHttpSettings(const HttpSettings& s) {
    g_settings = s;
}

void postForm(const std::string& url, const FormFields& fields, std::function<void(const HttpResult&)> done,
              ReplyLimit limit) {
    auto r = std::make_unique<Request>();
    r->done = std::move(done);
    r->limit = limit;
    r->url = url;
    r->body = encodeForm(fields);
    r->settings = g_settings;
    ++g_inFlight;
    // The worker makes the handle (and opens libcurl first); a failure is reported in a later poll.
    Worker::get().submit(std::move(r));
}

void pollHttp() {
    if (g_inFlight.load() == 0) return;
    for (auto& r : Worker::get().takeFinished()) {
        --g_inFlight;
        if (r->done) r->done(r->result);
    }
}

int httpInFlight() {
    return g_inFlight.load();
}

void setNetworkBackHandler(void (*)()) {}

}  // namespace engine
