#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A Unix-socket proxy in front of the test server (PGHOST, PGPORT): libpq reaches it with the
// proxy's folder as host. Armed, it loses the connection that sends COMMIT once: before the server
// gets it, or after the server answered it (the reply never reaches the client).
class PgProxy {
public:
    enum class Perda { Nenhuma, AntesDoCommit, DepoisDoCommit };

    PgProxy();
    ~PgProxy();
    PgProxy(const PgProxy&) = delete;
    PgProxy& operator=(const PgProxy&) = delete;

    // Connection string of database `dbname` through the proxy.
    std::string conninfo(const std::string& dbname) const;
    // Loses the connection at the COMMIT after the next `ignorar` ones.
    // With `semVolta`, new connections are refused from the loss on (until recusaNovas(false)).
    void arma(Perda perda, int ignorar = 0, bool semVolta = false) {
        ignorar_ = ignorar;
        recusarAoDisparar_ = semVolta;
        disparou_ = false;
        perda_ = perda;
    }
    // The armed loss happened.
    bool disparou() const { return disparou_; }
    // While set, new connections are closed at once (the server looks unreachable).
    void recusaNovas(bool recusa) { recusaNovas_ = recusa; }

private:
    void aceita();
    void encaminha(int cliente);

    std::filesystem::path pasta_;
    std::string destino_;
    std::string porta_;
    int escuta_ = -1;
    std::atomic<bool> parar_{false};
    std::atomic<Perda> perda_{Perda::Nenhuma};
    std::atomic<bool> disparou_{false};
    std::atomic<int> ignorar_{0};
    std::atomic<bool> recusaNovas_{false};
    std::atomic<bool> recusarAoDisparar_{false};
    std::thread aceitador_;
    std::mutex mutex_;
    std::vector<std::thread> conexoes_;
};

} // namespace testing_support
