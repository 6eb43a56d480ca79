#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace refapi {

// An answer chosen in advance (tests, demos): the next request gets it instead of the normal handling.
struct ScriptedAnswer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay{0};
};

// What the server saw of one request. The Authorization header itself is never kept.
struct ReceivedRequest {
    bool tls = false;
    std::string method;
    std::string path;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // without Authorization
    bool sentAuthorization = false;
    bool authorized = false;
    std::string user; // user name of the Basic credentials, when sent
    int answeredStatus = 0;
};

// The reference integration API: accepts JSON documents under /api/<service> with Basic credentials,
// keeps them, and answers {"status": ..., "message": ...}.
class RefApiServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        std::optional<int> httpPort;  // 0 = any free port; unset = no plain HTTP
        std::optional<int> httpsPort; // 0 = any free port; unset = no HTTPS
        std::filesystem::path certFile;
        std::filesystem::path keyFile;
        std::string user;
        std::string password;
        std::filesystem::path storeDir; // empty = documents are kept in memory only
        bool scriptEndpoint = false;    // POST /_refapi/answers from loopback queues answers
        bool logToStdout = false;
    };

    explicit RefApiServer(Options options);
    ~RefApiServer();
    RefApiServer(const RefApiServer&) = delete;
    RefApiServer& operator=(const RefApiServer&) = delete;

    // Binds the ports (throws when one cannot be bound) and starts serving.
    void start();
    void stop();

    int httpPort() const { return boundHttp_; }
    int httpsPort() const { return boundHttps_; }
    std::string httpUrl() const;  // http://host:port
    std::string httpsUrl() const; // https://host:port

    // Queued answers go to the next requests, one each, in order.
    void pushAnswer(ScriptedAnswer answer);
    void clearAnswers();
    std::vector<ReceivedRequest> received() const;
    void clearReceived();

    // Reads answers from JSON: one object or an array of {"status", "body", "content_type", "delay_ms"}.
    static std::vector<ScriptedAnswer> parseAnswers(const std::string& json);

private:
    struct Listener;
    void configure(httplib::Server& server, bool tls);
    void handle(const httplib::Request& request, httplib::Response& response, bool tls);
    void waitInterruptibly(std::chrono::milliseconds delay);
    std::string storeDocument(const std::string& service, const std::string& body, const std::string& method);

    Options options_;
    std::unique_ptr<Listener> http_;
    std::unique_ptr<Listener> https_;
    int boundHttp_ = 0;
    int boundHttps_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::deque<ScriptedAnswer> answers_;
    std::vector<ReceivedRequest> received_;
    unsigned long sequence_ = 0;
};

} // namespace refapi
