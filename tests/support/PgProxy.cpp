/*
 * Relays bytes between libpq clients and the test server over Unix sockets, and can cut a
 * connection at a chosen COMMIT. One thread accepts clients and starts a forwarding thread for
 * each, which opens its own connection to the server and copies both ways. The arming state is
 * shared by all connections through atomics, so whichever one sends the awaited COMMIT is the one
 * lost. The threads wait in 50 ms polls, so that they notice the stop flag set on destruction.
 */
#include "tests/support/PgProxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int conecta(const std::string& caminho) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    std::strncpy(endereco.sun_path, caminho.c_str(), sizeof(endereco.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a closed peer into a false
// return instead of a SIGPIPE that would end the test process.
bool enviaTudo(int fd, const char* dados, ssize_t n) {
    while (n > 0) {
        const ssize_t enviados = ::send(fd, dados, size_t(n), MSG_NOSIGNAL);
        if (enviados <= 0)
            return false;
        dados += enviados;
        n -= enviados;
    }
    return true;
}

// A query or parse message carrying exactly COMMIT.
bool contemCommit(const char* dados, ssize_t n) {
    // The explicit length keeps the terminating zero in the marker, so "COMMIT" followed by more
    // text does not match.
    static const std::string marca("COMMIT\0", 7);
    return std::search(dados, dados + n, marca.begin(), marca.end()) != dados + n;
}

} // namespace

PgProxy::PgProxy() {
    const char* host = std::getenv("PGHOST");
    const char* porta = std::getenv("PGPORT");
    if (!host || !porta)
        throw std::runtime_error("PgProxy: PGHOST and PGPORT must name the test server's socket");
    porta_ = porta;
    // libpq derives the socket's name from folder and port: host /tmp and port 5432 give
    // /tmp/.s.PGSQL.5432. The proxy's own socket follows the same pattern in its folder.
    destino_ = std::string(host) + "/.s.PGSQL." + porta_;
    std::string modelo = (fs::temp_directory_path() / "vorna-proxy-XXXXXX").string();
    if (!mkdtemp(modelo.data()))
        throw std::runtime_error("PgProxy: no temporary folder");
    pasta_ = modelo;
    escuta_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    const std::string caminho = (pasta_ / (".s.PGSQL." + porta_)).string();
    std::strncpy(endereco.sun_path, caminho.c_str(), sizeof(endereco.sun_path) - 1);
    if (::bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof(endereco)) != 0 ||
        ::listen(escuta_, 16) != 0)
        throw std::runtime_error("PgProxy: cannot listen on " + caminho);
    // Started last, since the thread uses the listening socket and the paths set above.
    aceitador_ = std::thread([this] { aceita(); });
}

PgProxy::~PgProxy() {
    parar_ = true;
    // The acceptor ends first, so no connection thread can be added while the others are joined.
    aceitador_.join();
    ::close(escuta_);
    std::lock_guard lock(mutex_);
    for (std::thread& t : conexoes_)
        t.join();
    std::error_code ignorado;
    fs::remove_all(pasta_, ignorado);
}

std::string PgProxy::conninfo(const std::string& dbname) const {
    return "host=" + pasta_.string() + " port=" + porta_ + " dbname=" + dbname;
}

void PgProxy::aceita() {
    while (!parar_) {
        pollfd p{escuta_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int cliente = ::accept(escuta_, nullptr, nullptr);
        if (cliente < 0)
            continue;
        if (recusaNovas_) {
            ::close(cliente);
            continue;
        }
        std::lock_guard lock(mutex_);
        conexoes_.emplace_back([this, cliente] { encaminha(cliente); });
    }
}

void PgProxy::encaminha(int cliente) {
    const int servidor = conecta(destino_);
    if (servidor < 0) {
        ::close(cliente);
        return;
    }
    char buffer[65536];
    bool aberto = true;
    while (aberto && !parar_) {
        pollfd p[2] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}};
        if (::poll(p, 2, 50) <= 0)
            continue;
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(cliente, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            const Perda perda = perda_;
            // The counter drops only on a COMMIT seen while armed. With ignorar 1, the first reads
            // 1 and passes, the second reads 0 and triggers the loss.
            if (perda != Perda::Nenhuma && contemCommit(buffer, n) && ignorar_-- <= 0) {
                perda_ = Perda::Nenhuma;
                if (perda == Perda::DepoisDoCommit) {
                    // The server commits and answers; the answer is dropped with the connection.
                    enviaTudo(servidor, buffer, n);
                    std::string resposta;
                    // Replies accumulate so that a COMMIT tag split between reads is still found;
                    // 100 polls of 50 ms bound a silent wait to about 5 seconds.
                    for (int i = 0; i < 100 && resposta.find("COMMIT") == std::string::npos; ++i) {
                        pollfd s{servidor, POLLIN, 0};
                        if (::poll(&s, 1, 50) > 0) {
                            const ssize_t m = ::recv(servidor, buffer, sizeof(buffer), 0);
                            if (m <= 0)
                                break;
                            resposta.append(buffer, size_t(m));
                        }
                    }
                }
                // Set before disparou_, so a test that sees the loss finds new connections already
                // refused.
                if (recusarAoDisparar_)
                    recusaNovas_ = true;
                disparou_ = true;
                break;
            }
            aberto = enviaTudo(servidor, buffer, n);
        }
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(servidor, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            aberto = enviaTudo(cliente, buffer, n);
        }
    }
    ::shutdown(cliente, SHUT_RDWR);
    ::close(cliente);
    ::close(servidor);
}

} // namespace testing_support
