// Form POSTs over libcurl's multi interface. The transfers run on one worker thread, because a TLS
// handshake (OpenSSL context and CA store) is done inside curl_multi_perform and costs tens of
// milliseconds; pollHttp() only hands finished transfers to their callbacks on the main thread.
#include "engine/http.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/form_encoding.h"

namespace engine {

namespace {

struct Request {
    CURL* easy = nullptr;
    std::string body;  // must outlive the transfer (CURLOPT_POSTFIELDS does not copy)
    std::string reply;
    ReplyLimit limit;
    size_t received = 0;
    bool tooLong = false;
    char error[CURL_ERROR_SIZE] = {};
    std::function<void(const HttpResult&)> done;
    HttpResult result;
    ~Request() {
        if (easy) curl_easy_cleanup(easy);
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

// Owns the multi handle; everything between the two queues happens on its thread.
class Worker {
  public:
    static Worker& get() {
        static Worker w;
        return w;
    }

    void submit(std::unique_ptr<Request> r) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            incoming_.push_back(std::move(r));
            if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
        }
        if (multi_) curl_multi_wakeup(multi_);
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

    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        if (multi_) curl_multi_wakeup(multi_);
        if (thread_.joinable()) thread_.join();
        if (multi_) curl_multi_cleanup(multi_);
    }

  private:
    Worker() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
    }

    void loop() {
        std::vector<std::unique_ptr<Request>> active;
        for (;;) {
            std::vector<std::unique_ptr<Request>> fresh;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_) break;
                fresh.swap(incoming_);
            }
            for (auto& r : fresh) {
                if (!multi_ || curl_multi_add_handle(multi_, r->easy) != CURLM_OK) {
                    r->result.error = "could not start the request";
                    complete(std::move(r));
                    continue;
                }
                active.push_back(std::move(r));
            }
            int running = 0;
            if (multi_) curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = multi_ ? curl_multi_info_read(multi_, &left) : nullptr) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* e = msg->easy_handle;
                const CURLcode code = msg->data.result;
                curl_multi_remove_handle(multi_, e);
                for (auto it = active.begin(); it != active.end(); ++it) {
                    if ((*it)->easy != e) continue;
                    std::unique_ptr<Request> r = std::move(*it);
                    active.erase(it);
                    HttpResult& res = r->result;
                    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &res.status);
                    res.body = std::move(r->reply);
                    res.success = code == CURLE_OK && res.status >= 200 && res.status < 300;
                    if (r->tooLong || code == CURLE_FILESIZE_EXCEEDED) {
                        res.success = false;
                        res.body.clear();
                        res.error = "reply longer than " + std::to_string(r->limit.maxBytes) + " bytes";
                    } else if (code != CURLE_OK)
                        res.error = r->error[0] ? r->error : curl_easy_strerror(code);
                    else if (!res.success)
                        res.error = "HTTP status " + std::to_string(res.status);
                    complete(std::move(r));
                    break;
                }
            }
            // Sleeps until a socket is ready, a new request arrives (wakeup) or curl's own timeout.
            if (multi_) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        for (auto& r : active) curl_multi_remove_handle(multi_, r->easy);
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Request>> incoming_, finished_;
    bool stop_ = false;
    CURLM* multi_ = nullptr;
    std::thread thread_;
};

}  // namespace

void setHttpSettings(const HttpSettings& s) {
    g_settings = s;
}

void postForm(const std::string& url, const FormFields& fields, std::function<void(const HttpResult&)> done,
              ReplyLimit limit) {
    Worker& worker = Worker::get();  // initialises libcurl before the first handle
    auto r = std::make_unique<Request>();
    r->done = std::move(done);
    r->limit = limit;
    r->easy = curl_easy_init();
    ++g_inFlight;
    if (!r->easy) {
        // Reported in the next poll, never from inside the caller.
        r->result.error = "could not start the request";
        worker.complete(std::move(r));
        return;
    }
    r->body = encodeForm(fields);
    CURL* e = r->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r->body.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(r->body.size()));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, r.get());
    // A stated length above the limit is refused before any of the body comes.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit.maxBytes));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r->error);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, g_settings.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, g_settings.timeoutMs);
    // The extra bundle replaces the default file; the system CA directory stays in use.
    if (!g_settings.extraCaFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, g_settings.extraCaFile.c_str());
    worker.submit(std::move(r));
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
