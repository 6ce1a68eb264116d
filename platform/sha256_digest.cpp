/*
 * Computes SHA-256 through the OpenSSL EVP interface, with `Context` owning the EVP context. The
 * constructor starts a digest and `Update` feeds it bytes. `Final` returns the value and starts
 * the digest again, so one object can hash several messages in turn; `Of` hashes one message at
 * once.
 */
#include "platform/sha256_digest.h"

#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace platform {

struct Sha256Digest::Context {
    Context() : md(EVP_MD_CTX_new()) {}
    ~Context() { EVP_MD_CTX_free(md); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    EVP_MD_CTX* md;
};

namespace {

void Start(EVP_MD_CTX* md) {
    if (EVP_DigestInit_ex(md, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 cannot be started");
    }
}

}  // namespace

Sha256Digest::Sha256Digest() : context_(std::make_unique<Context>()) {
    // EVP_MD_CTX_new gives null when it cannot allocate, and that is reported like a failed new.
    if (!context_->md) throw std::bad_alloc();
    Start(context_->md);
}

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::Update(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
}

Sha256Digest::Value Sha256Digest::Final() {
    Value value{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->md, value.data(), &length) != 1 || length != kSize) {
        throw std::runtime_error("SHA-256 failed");
    }
    // The restart leaves the object ready for the next message's `Update`.
    Start(context_->md);
    return value;
}

Sha256Digest::Value Sha256Digest::Of(std::span<const std::uint8_t> bytes) {
    Sha256Digest digest;
    digest.Update(bytes);
    return digest.Final();
}

}  // namespace platform
