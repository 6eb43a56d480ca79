#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A small synchronous HTTP(S) client over libcurl. Requests and responses are plain values.
namespace http {

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

struct BasicAuth {
    std::string user;
    std::string password;
};

// How the server certificate is checked. Verification is on unless a caller turns it off explicitly.
struct Tls {
    std::string caFile; // PEM bundle of trusted authorities; empty = the system's store
    bool verifyPeer = true;
    bool verifyHost = true;
};

struct Timeouts {
    std::chrono::milliseconds connect{std::chrono::seconds(10)};
    std::chrono::milliseconds total{std::chrono::seconds(60)};
};

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::optional<std::string> body;    // sent whenever present, whatever the method
    std::optional<BasicAuth> basicAuth; // sent with the first request, not after a challenge
    Timeouts timeouts;
    Tls tls;
    bool followRedirects = false;
    bool http11 = true;
    // At most this many bytes of the reply body are read and kept; past them the transfer stops
    // (TransportError::ReplyTooLarge, the first maxReplyBytes in body). 0: no limit.
    std::size_t maxReplyBytes = std::size_t(8) << 20;
};

enum class TransportError {
    None,
    ConnectionRefused,
    CouldNotConnect, // host unreachable, no route...
    ResolveFailed,
    Timeout,
    Certificate,   // peer certificate or host name rejected
    Tls,           // any other TLS failure
    ReplyTooLarge, // the reply body passed Request::maxReplyBytes: status and headers known, body cut
    Other,
};

struct Response {
    long status = 0; // 0 when no reply arrived
    std::string body;
    Headers headers; // of the final reply, names as sent by the server
    TransportError error = TransportError::None;
    int curlCode = 0;      // CURLcode of the transfer (0 = CURLE_OK)
    std::string errorText; // libcurl's description of the failure, empty on success

    // True when a complete reply arrived (of any status).
    bool received() const { return error == TransportError::None; }
    // First header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

const char* toString(TransportError e);

// One client, reusable for several requests (sequentially, from one thread).
class Client {
public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;

    Response send(const Request& request);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

} // namespace http
