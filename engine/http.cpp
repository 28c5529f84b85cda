// Form POSTs (first version: not yet connected; every request fails on the next poll).
#include "engine/http.h"

#include <vector>

namespace engine {
namespace {
HttpSettings g_settings;
std::vector<std::function<void(const HttpResult&)>> g_pending;
}  // namespace
void setHttpSettings(const HttpSettings& s) {
    g_settings = s;
}
void postForm(const std::string&, const FormFields&, std::function<void(const HttpResult&)> done) {
    g_pending.push_back(std::move(done));
}
void pollHttp() {
    auto p = std::move(g_pending);
    g_pending.clear();
    for (auto& d : p) {
        HttpResult r;
        r.error = "not yet";
        if (d) d(r);
    }
}
int httpInFlight() {
    return static_cast<int>(g_pending.size());
}
}  // namespace engine
