/*
 * Sends HTTP requests one at a time over a reusable libcurl handle and collects each reply in a
 * Response. Every send clears the handle's options, sets them again from the request and blocks
 * while libcurl runs the transfer. During it, callbacks write headers and body straight into the
 * response, and the body callback can stop the transfer at the size limit. Afterwards the libcurl
 * code and the system errno are reduced to a TransportError. Failures of the transfer are returned
 * in the response, while failures to set it up are thrown.
 */
#include "platform/http/Client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace http {
namespace {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// Clients may be made in several threads, so call_once lets one of them do the set-up while the
// others wait. If it throws, the flag stays unset and the next client tries again.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("http: libcurl could not be initialised");
    });
}

// Sizes are compared first because std::equal reads b as far as a goes. The casts are needed
// because std::tolower is undefined for negative char values.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // Header lines arrive with their closing CR LF, which is removed here along with the blanks.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Ties the body callback to the response being filled. The cut flag lets send tell a stop at the
// limit from other write errors.
struct BodySink {
    std::string* body;
    std::size_t limit; // 0: none
    bool cut = false;
};

// Keeps the body up to the limit; past it, keeps what fits and stops the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t n = size * count;
    // With a limit of 10, 8 bytes held and 5 arriving, 2 are kept and the transfer stops. A body
    // of exactly 10 bytes passes. The stored size does not exceed the limit, so the subtraction
    // cannot wrap.
    if (sink->limit && sink->body->size() + n > sink->limit) {
        sink->body->append(data, sink->limit - sink->body->size());
        sink->cut = true;
        return 0; // CURLE_WRITE_ERROR
    }
    sink->body->append(data, n);
    return n;
}

// libcurl calls this once per header line, including the status line and the closing blank line,
// which has no colon and is passed over.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* headers = static_cast<Headers*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // After redirects, this leaves just the headers of the last reply.
        headers->clear(); // a new reply (after a 100 Continue, for instance)
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // The split is at the first colon, so "X-Time: 10:30" keeps "10:30" whole as its value.
        headers->emplace_back(std::string(trim(line.substr(0, colon))),
                              std::string(trim(line.substr(colon + 1))));
    }
    // Any other count would make libcurl abort the transfer.
    return size * count;
}

// The errno matters for a failed connection alone, where it separates a refused port from an
// unreachable host.
TransportError classify(CURLcode code, long osErrno) {
    switch (code) {
    case CURLE_OK:
        return TransportError::None;
    case CURLE_COULDNT_CONNECT:
        return osErrno == ECONNREFUSED ? TransportError::ConnectionRefused : TransportError::CouldNotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TransportError::ResolveFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return TransportError::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
        return TransportError::Certificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return TransportError::Tls;
    default:
        return TransportError::Other;
    }
}

// Throws when libcurl refuses an option: that is a fault of this code, not of the peer.
template <typename T> void set(CURL* c, CURLoption option, T value) {
    // curl_easy_setopt is variadic and does not convert its argument, so T must be exactly the
    // type the option expects. Hence the 1L literals and the casts to long and curl_off_t at the
    // calls.
    if (CURLcode rc = curl_easy_setopt(c, option, value); rc != CURLE_OK)
        throw std::runtime_error(std::string("http: option not accepted: ") + curl_easy_strerror(rc));
}

} // namespace

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsNoCase(key, name))
            return value;
    return std::nullopt;
}

const char* toString(TransportError e) {
    switch (e) {
    case TransportError::None:
        return "none";
    case TransportError::ConnectionRefused:
        return "connection refused";
    case TransportError::CouldNotConnect:
        return "could not connect";
    case TransportError::ResolveFailed:
        return "host name not resolved";
    case TransportError::Timeout:
        return "timed out";
    case TransportError::Certificate:
        return "server certificate rejected";
    case TransportError::Tls:
        return "TLS failure";
    case TransportError::ReplyTooLarge:
        return "reply larger than the limit";
    case TransportError::Other:
        return "transfer failed";
    }
    // Reached by a value outside the enumeration; the switch has no default, so a compiler can
    // warn about an enumerator left out.
    return "transfer failed";
}

// Keeps libcurl's types out of the header.
struct Client::Handle {
    EasyPtr easy;
};

Client::Client()
    : handle_(std::make_unique<Handle>()) {
    // Must come before curl_easy_init, which relies on the global set-up.
    globalInit();
    handle_->easy.reset(curl_easy_init());
    if (!handle_->easy)
        throw std::runtime_error("http: cannot create a libcurl handle");
}

// Defaulted here and not in the header, because unique_ptr needs the complete Handle to delete it.
Client::~Client() = default;
// A moved-from client has no handle, so send must not be called on it until another client is
// assigned to it.
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

// An HTTP status such as 404 is not a transport failure: error stays None and the caller has to
// look at status.
Response Client::send(const Request& request) {
    CURL* c = handle_->easy.get();
    curl_easy_reset(c); // keeps the connection cache, drops every option of the previous request

    Response response;
    // libcurl keeps a pointer to this buffer, so it has to outlive the transfer.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    set(c, CURLOPT_ERRORBUFFER, errorBuffer);
    set(c, CURLOPT_VERBOSE, 0L);
    set(c, CURLOPT_NOSIGNAL, 1L);
    set(c, CURLOPT_PROTOCOLS_STR, "http,https");
    set(c, CURLOPT_URL, request.url.c_str());
    set(c, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    // The first URL may be http or https, but a redirect is followed to https alone.
    if (request.followRedirects)
        set(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    if (request.http11)
        set(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeouts.connect.count()));
    set(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeouts.total.count()));

    set(c, CURLOPT_SSL_VERIFYPEER, request.tls.verifyPeer ? 1L : 0L);
    set(c, CURLOPT_SSL_VERIFYHOST, request.tls.verifyHost ? 2L : 0L);
    if (!request.tls.caFile.empty())
        set(c, CURLOPT_CAINFO, request.tls.caFile.c_str());

    if (request.basicAuth) {
        set(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        set(c, CURLOPT_USERNAME, request.basicAuth->user.c_str());
        set(c, CURLOPT_PASSWORD, request.basicAuth->password.c_str());
    }

    const std::string& method = request.method;
    // libcurl does not copy the body, so the request must stay unchanged until the transfer ends.
    // The explicit size lets the body contain zero bytes.
    if (request.body) {
        set(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        set(c, CURLOPT_POSTFIELDS, request.body->data());
        // Setting the post fields already makes the request a POST; for PUT and others just the
        // method name is replaced.
        if (method != "POST")
            set(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "HEAD") {
        set(c, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
        set(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    SlistPtr headers;
    auto addHeader = [&headers](const std::string& line) {
        // A failed append returns null and leaves the old list intact, still owned by headers. On
        // success the old pointer is released before the reset, which would otherwise free nodes
        // that the new list still uses.
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next)
            throw std::runtime_error("http: out of memory");
        (void)headers.release();
        headers.reset(next);
    };
    // A header with an empty value is not sent: libcurl reads "Name:" with nothing after it as an
    // order to leave that header out.
    for (const auto& [name, value] : request.headers)
        addHeader(name + ": " + value);
    addHeader("Expect:"); // no 100-continue round trip for larger bodies
    set(c, CURLOPT_HTTPHEADER, headers.get());

    BodySink sink{&response.body, request.maxReplyBytes};
    set(c, CURLOPT_WRITEFUNCTION, &onBody);
    set(c, CURLOPT_WRITEDATA, &sink);
    set(c, CURLOPT_HEADERFUNCTION, &onHeader);
    set(c, CURLOPT_HEADERDATA, &response.headers);

    CURLcode rc = curl_easy_perform(c);
    long osErrno = 0;
    curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);

    response.curlCode = static_cast<int>(rc);
    // The cut flag is tested first, because libcurl reports the stop as CURLE_WRITE_ERROR, which
    // classify would turn into Other.
    response.error = sink.cut ? TransportError::ReplyTooLarge : classify(rc, osErrno);
    if (sink.cut)
        response.errorText = "reply larger than " + std::to_string(request.maxReplyBytes) + " bytes";
    else if (rc != CURLE_OK)
        response.errorText = errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(rc));
    // The handle outlives this call, while the error buffer and the header list end with it, so
    // both are detached.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    return response;
}

} // namespace http
