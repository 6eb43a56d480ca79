#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace refapi {

// A key and a self-signed certificate, both PEM.
struct CertificatePem {
    std::string certificate;
    std::string privateKey;
};

// Makes a fresh P-256 key and a self-signed certificate for the given host names and IP addresses
// (each entry goes into subjectAltName as IP when it parses as one, else as DNS), valid for `days`.
CertificatePem makeSelfSigned(const std::vector<std::string>& hosts, int days = 30);

// Writes both files (the key readable by the owner only).
void writePem(const CertificatePem& pem, const std::filesystem::path& certFile,
              const std::filesystem::path& keyFile);

} // namespace refapi
