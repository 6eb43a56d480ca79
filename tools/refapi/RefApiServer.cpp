/*
 * Serves one request handler over HTTP, HTTPS or both. start() binds each configured port and runs
 * its server in a thread of its own; stop() wakes delayed replies, stops the servers and joins the
 * threads. A request first takes a queued answer if there is one; otherwise its credentials, path,
 * method and JSON are checked in turn and the document is stored under a running number. Handlers
 * run on the HTTP library's worker threads, so mutex_ guards the answer queue, the list of
 * received requests, the stop flag and the number.
 */
#include "tools/refapi/RefApiServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <strings.h>

namespace refapi {
namespace {

using nlohmann::ordered_json;

std::string base64(const std::string& text) {
    // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
    // writes: 5 bytes need 4 * 2 + 1 = 9. The resize below drops the NUL again.
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<size_t>(std::max(n, 0)));
    return out;
}

// Returns an empty string for malformed input, which the caller cannot tell from an encoded empty
// text.
std::string unbase64(const std::string& text) {
    std::string out(3 * (text.size() / 4) + 3, '\0');
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return {};
    out.resize(static_cast<size_t>(n));
    // EVP_DecodeBlock counts the padding as zero bytes
    size_t pad = 0;
    // "YQ==" decodes to 3 bytes; the two padding signs take off 2 and leave "a". The std::min
    // below keeps the size from wrapping below zero.
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it)
        ++pad;
    out.resize(out.size() - std::min(pad, out.size()));
    return out;
}

// CRYPTO_memcmp reads the same number of bytes from both buffers, so the sizes must be compared
// first. Its running time does not depend on where the texts differ.
bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// An IPv4 client that reaches an IPv6 socket shows up in the mapped form, hence the ::ffff:
// prefix.
bool isLoopback(const std::string& address) {
    return address == "127.0.0.1" || address == "::1" || address.starts_with("::ffff:127.");
}

std::string reply(const std::string& status, const std::string& message) {
    return ordered_json{{"status", status}, {"message", message}}.dump();
}

// Turns text from the request into a part of a file name. Slashes and dots become underscores, so
// it cannot lead to another directory: "A/7" gives "A_7". It works byte by byte, so a UTF-8 letter
// of two bytes normally becomes two underscores.
std::string safeName(std::string text) {
    for (char& ch : text)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_')
            ch = '_';
    return text.substr(0, 60);
}

// Gives a string without its JSON quotes, an empty text for null, and the JSON form of other
// values, such as 123 for a number.
std::string textOf(const ordered_json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return "";
    return value.dump();
}

} // namespace

// The thread runs the server through a plain pointer, so it must be joined before this object is
// destroyed.
struct RefApiServer::Listener {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
};

namespace {

// Number of the last document in the store: numbering goes on from there, so a restarted server
// never writes over documents it received before.
unsigned long lastStoredNumber(const std::filesystem::path& dir) {
    unsigned long last = 0;
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec))
        return 0;
    // With the error code overload an unreadable directory yields no entries, and the result stays
    // 0. A name counts only with six digits and an underscore in front: "000042_x.json" gives 42.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 7 && name[6] == '_' &&
            std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= '0' && c <= '9'; }))
            last = std::max(last, std::stoul(name.substr(0, 6)));
    }
    return last;
}

} // namespace

// options_ is declared before sequence_ and so is filled first. The directory must be read from
// options_, because the parameter has been moved from by then.
RefApiServer::RefApiServer(Options options)
    : options_(std::move(options))
    , sequence_(lastStoredNumber(options_.storeDir)) {}

// Destroying a std::thread that is still joinable ends the process, so the listeners are stopped
// here. A stop() made earlier does no harm.
RefApiServer::~RefApiServer() {
    stop();
}

std::string RefApiServer::httpUrl() const {
    return "http://" + options_.host + ":" + std::to_string(boundHttp_);
}

std::string RefApiServer::httpsUrl() const {
    return "https://" + options_.host + ":" + std::to_string(boundHttps_);
}

// Must run before the server listens. The patterns match any path, which leaves the choice between
// 404, 405 and the other replies to handle().
void RefApiServer::configure(httplib::Server& server, bool tls) {
    auto handler = [this, tls](const httplib::Request& req, httplib::Response& res) {
        handle(req, res, tls);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.set_tcp_nodelay(true);
    server.set_keep_alive_timeout(2); // a stop waits for idle connections no longer than this
    // Catches what handle() throws, such as a failed write in storeDocument, and sends it as a
    // JSON reply without the exception text.
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(reply("Erro", "Falha interna do servidor de referência"), "application/json");
    });
    if (options_.logToStdout) {
        server.set_logger([tls](const httplib::Request& req, const httplib::Response& res) {
            std::cout << (tls ? "https " : "http  ") << req.remote_addr << ' ' << req.method << ' '
                      << req.path << " -> " << res.status << " (" << req.body.size() << " bytes in)"
                      << std::endl;
        });
    }
}

void RefApiServer::start() {
    {
        // Without this reset, a server started again after stop() would cut every scripted delay
        // short.
        std::lock_guard lock(mutex_);
        stopped_ = false;
    }
    auto bindAndRun = [this](std::unique_ptr<httplib::Server> server, int port, const char* what) {
        // bind_to_any_port returns the port it got, bind_to_port only success or failure. Both
        // become one number: 8080 gives 8080 or -1, and 0 gives the port that was found.
        int bound = port == 0                                   ? server->bind_to_any_port(options_.host)
                    : server->bind_to_port(options_.host, port) ? port
                                                                : -1;
        if (bound <= 0)
            throw std::runtime_error(std::string("refapi: cannot listen for ") + what + " on " +
                                     options_.host + ":" + std::to_string(port));
        auto listener = std::make_unique<Listener>();
        listener->server = std::move(server);
        // Binding is done before the thread starts, so a port in use is reported to the caller of
        // start(). The captured pointer stays valid when the listener is moved, since the server
        // lives on the heap.
        listener->thread = std::thread([s = listener->server.get()] { s->listen_after_bind(); });
        return std::pair{std::move(listener), bound};
    };

    if (options_.httpPort) {
        auto server = std::make_unique<httplib::Server>();
        configure(*server, false);
        std::tie(http_, boundHttp_) = bindAndRun(std::move(server), *options_.httpPort, "HTTP");
    }
    if (options_.httpsPort) {
        auto server =
            std::make_unique<httplib::SSLServer>(options_.certFile.c_str(), options_.keyFile.c_str());
        // HTTP may already be running at this point, so it is stopped before the exception leaves
        // start().
        if (!server->is_valid()) {
            stop();
            throw std::runtime_error("refapi: cannot load the certificate " + options_.certFile.string() +
                                     " and key " + options_.keyFile.string());
        }
        configure(*server, true);
        try {
            std::tie(https_, boundHttps_) = bindAndRun(std::move(server), *options_.httpsPort, "HTTPS");
        } catch (...) {
            stop();
            throw;
        }
    }
}

void RefApiServer::stop() {
    {
        // The flag changes under the mutex so that a waiter between its test and its sleep cannot
        // miss the notification. Waking the waiters first lets the joins below finish without
        // sitting out long scripted delays.
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    for (auto* listener : {&http_, &https_}) {
        // Empty for a port that was not configured or is already stopped, which makes a second
        // call harmless.
        if (!*listener)
            continue;
        // The polling below lasts at most 500 * 2 ms, about one second for each listener.
        auto& server = *(*listener)->server;
        // listen_after_bind may not have started yet; stop() only acts on a running server
        for (int i = 0; i < 500 && !server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        server.stop();
        if ((*listener)->thread.joinable())
            (*listener)->thread.join();
        listener->reset();
    }
}

void RefApiServer::pushAnswer(ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

void RefApiServer::clearAnswers() {
    std::lock_guard lock(mutex_);
    answers_.clear();
}

// Returns a copy made under the lock, so the caller can go through it while new requests arrive.
std::vector<ReceivedRequest> RefApiServer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void RefApiServer::clearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

// Throws on malformed JSON or on a member of the wrong type. {"status": 503, "delay_ms": 200}
// gives one answer with status 503, an empty body and a delay of 200 ms.
std::vector<ScriptedAnswer> RefApiServer::parseAnswers(const std::string& json) {
    auto doc = ordered_json::parse(json);
    if (!doc.is_array())
        doc = ordered_json::array({doc});
    std::vector<ScriptedAnswer> answers;
    for (const auto& item : doc) {
        ScriptedAnswer a;
        a.status = item.value("status", 200);
        // A string is sent as its plain text; any other JSON value is sent in its compact JSON
        // form.
        if (item.contains("body"))
            a.body =
                item.at("body").is_string() ? item.at("body").get<std::string>() : item.at("body").dump();
        a.contentType = item.value("content_type", std::string("application/json"));
        a.delay = std::chrono::milliseconds(item.value("delay_ms", 0));
        answers.push_back(std::move(a));
    }
    return answers;
}

// The wait releases mutex_, so other requests go on meanwhile. The caller must not hold the mutex
// already.
void RefApiServer::waitInterruptibly(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    stopping_.wait_for(lock, delay, [this] { return stopped_; });
}

// Expects a body that handle() has found to be a JSON object. The name is returned even when no
// store directory is set and no file is written.
std::string RefApiServer::storeDocument(const std::string& service, const std::string& body,
                                        const std::string& method) {
    auto doc = ordered_json::parse(body);
    unsigned long seq;
    {
        // Only the number is taken under the lock. It makes the names of concurrent requests
        // differ, so the files can be written outside it.
        std::lock_guard lock(mutex_);
        seq = ++sequence_;
    }
    std::ostringstream name;
    // The width applies to the number alone. Number 42, service estoque, method POST, documento
    // 123 and id_integracao "A/7" give 000042_estoque_POST_123_A_7.json.
    name << std::setw(6) << std::setfill('0') << seq << '_' << safeName(service) << '_' << safeName(method);
    if (doc.contains("documento"))
        name << '_' << safeName(textOf(doc.at("documento")));
    if (doc.contains("id_integracao"))
        name << '_' << safeName(textOf(doc.at("id_integracao")));
    name << ".json";
    if (!options_.storeDir.empty()) {
        std::filesystem::create_directories(options_.storeDir);
        std::ofstream out(options_.storeDir / name.str(), std::ios::binary | std::ios::trunc);
        out << doc.dump(2) << '\n';
        // Flushing here turns a failed write into an exception before the success reply goes out.
        if (!out.flush())
            throw std::runtime_error("refapi: cannot write to the store");
    }
    return name.str();
}

// The order of the checks matters: a queued answer goes out before the credentials are looked at,
// so a script can also answer requests that would get 401.
void RefApiServer::handle(const httplib::Request& req, httplib::Response& res, bool tls) {
    ReceivedRequest seen;
    seen.tls = tls;
    seen.method = req.method;
    seen.path = req.path;
    seen.body = req.body;
    for (const auto& [key, value] : req.headers) {
        if (strcasecmp(key.c_str(), "Authorization") == 0)
            continue;
        seen.headers.emplace_back(key, value);
    }
    std::string authorization = req.get_header_value("Authorization");
    seen.sentAuthorization = !authorization.empty();
    if (authorization.starts_with("Basic ")) {
        std::string decoded = unbase64(authorization.substr(6));
        // The name is kept even when the password is wrong. Without a colon find() gives npos and
        // the whole decoded text counts as the name.
        seen.user = decoded.substr(0, decoded.find(':'));
        seen.authorized = sameText(authorization, "Basic " + base64(options_.user + ":" + options_.password));
    }

    // Each path that replies calls this once and then returns, because it moves seen into the
    // list. It locks mutex_ itself, so it must be called without the lock.
    auto finish = [&](int status, const std::string& body, const std::string& type = "application/json") {
        res.status = status;
        if (status != 204 && status != 304) // replies that never carry a body
            res.set_content(body, type);
        seen.answeredStatus = status;
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(seen));
    };

    std::optional<ScriptedAnswer> scripted;
    {
        std::lock_guard lock(mutex_);
        // Test and removal share one lock, so two requests cannot get the same answer. Requests to
        // the script path are left out, or queuing more answers would use up one.
        if (!answers_.empty() && req.path != "/_refapi/answers") {
            scripted = std::move(answers_.front());
            answers_.pop_front();
        }
    }
    if (scripted) {
        if (scripted->delay.count() > 0)
            waitInterruptibly(scripted->delay);
        finish(scripted->status, scripted->body, scripted->contentType);
        return;
    }

    if (!seen.authorized) {
        res.set_header("WWW-Authenticate", "Basic realm=\"vorna-refapi\"");
        finish(401, reply("Erro", "Usuário ou senha inválidos"));
        return;
    }

    if (req.path == "/_refapi/answers") {
        // A disabled endpoint, a remote caller and a wrong method get the same 404 as an unknown
        // path.
        if (!options_.scriptEndpoint || !isLoopback(req.remote_addr) || req.method != "POST") {
            finish(404, reply("Erro", "Serviço não encontrado"));
            return;
        }
        try {
            // The whole text is parsed before the first answer is queued, so a bad entry leaves
            // the queue as it was.
            auto answers = parseAnswers(req.body);
            for (auto& a : answers)
                pushAnswer(std::move(a));
            finish(200, reply("OK", std::to_string(answers.size()) + " resposta(s) programada(s)"));
        } catch (const std::exception& e) {
            finish(400, reply("Erro", std::string("Respostas inválidas: ") + e.what()));
        }
        return;
    }

    // Exactly one name may follow /api/: "/api/estoque/" gives "estoque", while "/api/a/b" gets
    // 404.
    static const std::regex servicePath(R"(^/api/([A-Za-z0-9_.-]+)/?$)");
    std::smatch match;
    if (!std::regex_match(req.path, match, servicePath)) {
        finish(404, reply("Erro", "Serviço não encontrado"));
        return;
    }
    if (req.method != "POST" && req.method != "PUT" && req.method != "DELETE") {
        res.set_header("Allow", "POST, PUT, DELETE");
        finish(405, reply("Erro", "Método não aceito"));
        return;
    }
    // With exceptions turned off, bad JSON gives a discarded value and so a 400; a throw would end
    // as a 500.
    ordered_json doc = ordered_json::parse(req.body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        finish(400, reply("Erro", "JSON inválido"));
        return;
    }
    std::string stored = storeDocument(match[1].str(), req.body, req.method);
    finish(200, reply("OK", "Documento recebido (" + stored + ")"));
}

} // namespace refapi
