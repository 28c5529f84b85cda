// HTTPS with a certificate made at test time: a client that trusts it gets through, others do not.
#include <cstdlib>

#include "harness.h"

namespace rtest {
namespace {

// One server with a self-signed certificate faces three clients: one that trusts it, one that
// knows only the system CAs, and one that speaks plain HTTP.
TEST(Tls, ServesHttpsToAClientThatTrustsTheCertificate) {
    TempDir keys;
    const std::string cert = keys.file("cert.pem"), key = keys.file("key.pem");
    const std::string cmd =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + cert + " 2>/dev/null";
    // Needs the openssl tool on the PATH; without a certificate nothing below can run, so the test
    // stops here.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    records::Settings st = test_settings();
    st.tls_cert = cert;
    st.tls_key = key;
    Server s(st);

    httplib::SSLClient trusting("127.0.0.1", s.port());
    trusting.set_ca_cert_path(cert.c_str());
    trusting.enable_server_certificate_verification(true);
    auto set = trusting.Post(
        "/setrec.php",
        httplib::Params{{"cod", sent(write_code(1))}, {"uid", "3"}, {"val", "77"}, {"txt", "Tess;2"}});
    ASSERT_TRUE(set) << httplib::to_string(set.error());
    EXPECT_EQ(set->status, 200);
    auto get = trusting.Post("/getrec.php",
                             httplib::Params{{"cod", sent(read_code(1))}, {"qty", "5"}, {"typ", "a"}});
    ASSERT_TRUE(get);
    EXPECT_EQ(get->body, "ok\na,1\n77,Tess;2\n");

    httplib::SSLClient doubting("127.0.0.1", s.port());  // system CAs only
    doubting.enable_server_certificate_verification(true);
    EXPECT_FALSE(doubting.Get("/health"));
    httplib::Client plain("127.0.0.1", s.port());
    // Limits the wait to two seconds if the TLS port never answers plain HTTP. No reply or a
    // non-200 one both pass.
    plain.set_read_timeout(2);
    auto r = plain.Get("/health");
    EXPECT_TRUE(!r || r->status != 200);
}

}  // namespace
}  // namespace rtest
