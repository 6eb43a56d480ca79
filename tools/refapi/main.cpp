// vorna-refapi: the reference integration API, for the demo and for trying the integration by hand.
#include "tools/refapi/RefApiServer.h"
#include "tools/refapi/SelfSigned.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

namespace {

// Written by the signal handlers and polled by main. A handler may portably store to a volatile
// sig_atomic_t, and at namespace scope the captureless handler lambdas can reach it.
volatile std::sig_atomic_t stopRequested = 0;

void usage() {
    std::cerr
        << "usage: vorna-refapi [--host ADDR] [--http-port N] [--https-port N] [--cert FILE --key FILE]\n"
           "                    [--make-cert] --user NAME --password-env VAR [--store DIR]\n"
           "                    [--script FILE] [--script-endpoint]\n"
           "  --make-cert        create a self-signed certificate for ADDR and localhost in --cert/--key\n"
           "                     when those files do not exist yet\n"
           "  --script FILE      answers to give first, in order: a JSON object or array of\n"
           "                     {\"status\": 500, \"body\": \"...\", \"content_type\": \"...\", "
           "\"delay_ms\": 0}\n"
           "  --script-endpoint  accept more answers by POST /_refapi/answers (loopback, same credentials)\n";
}

} // namespace

// Runs in two stages with separate exit codes: 2 when the options or the certificate setup fail, 1
// when the server or its script fails, 0 after --help or a stop by signal.
int main(int argc, char** argv) {
    refapi::RefApiServer::Options options;
    options.logToStdout = true;
    std::string passwordEnv;
    std::string scriptFile;
    bool makeCert = false;

    try {
        for (int i = 1; i < argc; ++i) {
            std::string_view arg = argv[i];
            // Takes the argument after the current option and moves i onto it, so the loop's own
            // ++i lands on the next option. With "--http-port 8080 --user x", i is 1 at the
            // option, 2 after value(), and 3 on the next pass. An option at the very end throws
            // instead of reading past argc.
            auto value = [&]() -> std::string {
                if (i + 1 >= argc)
                    throw std::invalid_argument(std::string(arg) + " needs a value");
                return argv[++i];
            };
            if (arg == "--host")
                options.host = value();
            else if (arg == "--http-port")
                options.httpPort = std::stoi(value());
            else if (arg == "--https-port")
                options.httpsPort = std::stoi(value());
            else if (arg == "--cert")
                options.certFile = value();
            else if (arg == "--key")
                options.keyFile = value();
            else if (arg == "--make-cert")
                makeCert = true;
            else if (arg == "--user")
                options.user = value();
            else if (arg == "--password-env")
                passwordEnv = value();
            else if (arg == "--store")
                options.storeDir = value();
            else if (arg == "--script")
                scriptFile = value();
            else if (arg == "--script-endpoint")
                options.scriptEndpoint = true;
            else if (arg == "--help" || arg == "-h") {
                // Returns before the checks below, so help works without the required options.
                usage();
                return 0;
            } else
                throw std::invalid_argument("unknown option " + std::string(arg));
        }
        // These checks wait until the whole command line is read, so options may come in any
        // order.
        if (!options.httpPort && !options.httpsPort)
            throw std::invalid_argument("give --http-port, --https-port or both");
        if (options.user.empty() || passwordEnv.empty())
            throw std::invalid_argument("--user and --password-env are required");
        // The command line carries only the variable's name, which keeps the password itself out
        // of the process's argument list. Unset and empty are both refused.
        const char* password = std::getenv(passwordEnv.c_str());
        if (!password || !*password)
            throw std::invalid_argument("the environment variable " + passwordEnv + " is empty");
        options.password = password;
        if (options.httpsPort) {
            if (options.certFile.empty() || options.keyFile.empty())
                throw std::invalid_argument("--https-port needs --cert and --key");
            if (makeCert && !std::filesystem::exists(options.certFile)) {
                refapi::writePem(refapi::makeSelfSigned({options.host, "localhost"}, 365), options.certFile,
                                 options.keyFile);
                std::cout << "refapi: certificate created in " << options.certFile << std::endl;
            }
        }
    } catch (const std::exception& e) {
        // Also catches what std::stoi throws for a port that is not a number or does not fit an
        // int.
        std::cerr << "vorna-refapi: " << e.what() << "\n";
        usage();
        return 2;
    }

    try {
        refapi::RefApiServer server(options);
        if (!scriptFile.empty()) {
            std::ifstream in(scriptFile);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Queued before start(), in the order parseAnswers returns them, so the scripted
            // answers are in place before the first request.
            for (auto& answer : refapi::RefApiServer::parseAnswers(text))
                server.pushAnswer(std::move(answer));
        }
        // Installed before start(), so a signal that arrives during startup is remembered and ends
        // the wait loop at its first test.
        std::signal(SIGINT, [](int) { stopRequested = 1; });
        std::signal(SIGTERM, [](int) { stopRequested = 1; });
        server.start();
        if (options.httpPort)
            std::cout << "refapi: listening on " << server.httpUrl() << "/api/" << std::endl;
        if (options.httpsPort)
            std::cout << "refapi: listening on " << server.httpsUrl() << "/api/" << std::endl;
        if (!options.storeDir.empty())
            std::cout << "refapi: received documents go to " << options.storeDir << std::endl;
        // The handler only sets the flag, so shutdown can lag the signal by up to about 200 ms.
        while (!stopRequested)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Called here rather than in the handler, where only async-signal-safe work is allowed.
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << "vorna-refapi: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
