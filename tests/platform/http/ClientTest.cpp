#include "platform/http/Client.h"
#include "tools/refapi/SelfSigned.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/support/Network.h"

#include <gtest/gtest.h>


#include <atomic>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A scratch folder removed at the end of the test.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "vorna-http-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

// A local server answering a few fixed routes, over HTTP or HTTPS.
class LocalServer {
public:
    explicit LocalServer(std::unique_ptr<httplib::Server> server)
        : server_(std::move(server)) {
        auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            json headers = json::object();
            for (const auto& [k, v] : req.headers)
                headers[k] = v;
            res.set_content(json{{"method", req.method}, {"body", req.body}, {"headers", headers}}.dump(),
                            "application/json");
            res.set_header("X-Reply", "yes");
        };
        server_->Get("/echo", echo);
        server_->Post("/echo", echo);
        server_->Put("/echo", echo);
        server_->Delete("/echo", echo);
        server_->Post(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            res.status = std::stoi(req.matches[1]);
            if (res.status != 204) // a 204 has no body
                res.set_content("body of " + req.matches[1].str(), "text/plain");
        });
        server_->Post("/redirect", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_redirect("/echo");
        });
        server_->Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        server_->set_keep_alive_timeout(1);
        port = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    ~LocalServer() {
        while (!server_->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server_->stop();
        thread_.join();
    }

    int port = 0;
    std::atomic<int> hits{0};

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

class HttpClientTest : public ::testing::Test {
protected:
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(plain.port) + path;
    }

    LocalServer plain{std::make_unique<httplib::Server>()};
    http::Client client;
};

TEST_F(HttpClientTest, PostCarriesBodyHeadersAndBasicCredentialsOnTheFirstRequest) {
    http::Request req;
    req.method = "POST";
    req.url = url("/echo");
    req.body = R"({"a":"ção"})";
    req.headers = {{"Content-Type", "application/json; charset=UTF-8"}, {"Accept", "text/html"}};
    req.basicAuth = http::BasicAuth{"integracao", "s3cret"};

    http::Response res = client.send(req);

    ASSERT_TRUE(res.received()) << res.errorText;
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(plain.hits, 1); // no challenge round trip
    auto seen = json::parse(res.body);
    EXPECT_EQ(seen["method"], "POST");
    EXPECT_EQ(seen["body"], R"({"a":"ção"})");
    EXPECT_EQ(seen["headers"]["Authorization"], "Basic aW50ZWdyYWNhbzpzM2NyZXQ=");
    EXPECT_EQ(seen["headers"]["Content-Type"], "application/json; charset=UTF-8");
    EXPECT_EQ(seen["headers"]["Accept"], "text/html");
    EXPECT_FALSE(seen["headers"].contains("Expect"));
    EXPECT_EQ(res.header("x-reply"), "yes");
}

TEST_F(HttpClientTest, PutAndDeleteSendTheBodyWithTheirMethod) {
    for (std::string method : {"PUT", "DELETE"}) {
        http::Request req;
        req.method = method;
        req.url = url("/echo");
        req.body = "{\"k\":1}";
        http::Response res = client.send(req);
        ASSERT_TRUE(res.received()) << res.errorText;
        auto seen = json::parse(res.body);
        EXPECT_EQ(seen["method"], method);
        EXPECT_EQ(seen["body"], "{\"k\":1}");
    }
}

TEST_F(HttpClientTest, ErrorStatusesArriveAsResponsesWithTheirBody) {
    for (int status : {204, 401, 403, 404, 422, 500, 512}) {
        http::Request req;
        req.method = "POST";
        req.url = url("/status/" + std::to_string(status));
        req.body = "";
        http::Response res = client.send(req);
        ASSERT_TRUE(res.received()) << res.errorText;
        EXPECT_EQ(res.status, status);
        EXPECT_EQ(res.body, status == 204 ? "" : "body of " + std::to_string(status));
    }
}

TEST_F(HttpClientTest, RedirectsAreNotFollowed) {
    http::Request req;
    req.method = "POST";
    req.url = url("/redirect");
    req.body = "x";
    http::Response res = client.send(req);
    ASSERT_TRUE(res.received());
    EXPECT_EQ(res.status, 302);
    EXPECT_EQ(plain.hits, 1);
}

TEST_F(HttpClientTest, RefusedConnectionIsATransportError) {
    http::Request req;
    req.method = "POST";
    req.url = "http://127.0.0.1:" + std::to_string(testing_support::freeLoopbackPort()) + "/echo";
    req.body = "x";
    http::Response res = client.send(req);
    EXPECT_FALSE(res.received());
    EXPECT_EQ(res.error, http::TransportError::ConnectionRefused);
    EXPECT_EQ(res.status, 0);
    EXPECT_FALSE(res.errorText.empty());
}

TEST_F(HttpClientTest, SlowAnswerEndsWithTimeout) {
    http::Request req;
    req.method = "POST";
    req.url = url("/slow");
    req.body = "x";
    req.timeouts.total = std::chrono::milliseconds(300);
    http::Response res = client.send(req);
    EXPECT_EQ(res.error, http::TransportError::Timeout);
}

class HttpsClientTest : public ::testing::Test {
protected:
    static std::unique_ptr<httplib::Server> tlsServer(const fs::path& cert, const fs::path& key) {
        auto server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        EXPECT_TRUE(server->is_valid());
        return server;
    }
    void SetUp() override {
        refapi::writePem(refapi::makeSelfSigned({"127.0.0.1", "localhost"}), dir.path / "server.pem",
                         dir.path / "server.key");
        refapi::writePem(refapi::makeSelfSigned({"127.0.0.1"}), dir.path / "other.pem",
                         dir.path / "other.key");
        refapi::writePem(refapi::makeSelfSigned({"localhost"}), dir.path / "named.pem",
                         dir.path / "named.key");
    }
    http::Response post(int port, const std::string& caFile) {
        http::Request req;
        req.method = "POST";
        req.url = "https://127.0.0.1:" + std::to_string(port) + "/echo";
        req.body = "{}";
        req.tls.caFile = caFile;
        return client.send(req);
    }

    TempDir dir;
    http::Client client;
};

TEST_F(HttpsClientTest, TrustedCertificateIsAccepted) {
    LocalServer server(tlsServer(dir.path / "server.pem", dir.path / "server.key"));
    http::Response res = post(server.port, dir.path / "server.pem");
    ASSERT_TRUE(res.received()) << res.errorText;
    EXPECT_EQ(res.status, 200);
}

TEST_F(HttpsClientTest, UnknownCertificateIsRejectedBeforeAnythingIsSent) {
    LocalServer server(tlsServer(dir.path / "server.pem", dir.path / "server.key"));
    struct Case {
        const char* name;
        fs::path ca;
    } cases[] = {{"another authority", dir.path / "other.pem"}, {"system store", ""}};
    for (const auto& c : cases) {
        http::Response res = post(server.port, c.ca);
        EXPECT_FALSE(res.received()) << c.name;
        EXPECT_EQ(res.error, http::TransportError::Certificate) << c.name << ": " << res.errorText;
    }
    EXPECT_EQ(server.hits, 0);
}

TEST_F(HttpsClientTest, CertificateForAnotherHostIsRejected) {
    LocalServer server(tlsServer(dir.path / "named.pem", dir.path / "named.key"));
    http::Response res = post(server.port, dir.path / "named.pem"); // trusted, but not issued for 127.0.0.1
    EXPECT_EQ(res.error, http::TransportError::Certificate) << res.errorText;
    EXPECT_EQ(server.hits, 0);
}

} // namespace
