/*
 * Wraps libsodium's signing and hashing for byte strings, and converts keys and signatures to and
 * from hex. The functions that call libsodium start it first through requireSodium, so callers
 * need no set-up of their own. Sizes are checked here because libsodium gets bare pointers.
 */
#include "league/signing.h"

#include <sodium.h>

#include <stdexcept>

namespace vinylorn::league {
namespace {

// sodium_init may be called any number of times; it only fails when the
// system has no source of randomness.
void requireSodium() {
  // sodium_init returns 1 when it has already run, so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start: no source of randomness");
}

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytesOf(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

}  // namespace

KeyPair makeKeyPair() {
  requireSodium();
  // Both strings get their full size first, as libsodium writes into them in place.
  KeyPair pair{std::string(publicKeySize, '\0'), std::string(secretKeySize, '\0')};
  crypto_sign_keypair(bytesOf(pair.publicKey), bytesOf(pair.secretKey));
  return pair;
}

std::string signBytes(std::string_view message, std::string_view secretKey) {
  requireSodium();
  if (secretKey.size() != secretKeySize) throw std::invalid_argument("a secret key has 64 bytes");
  std::string signature(signatureSize, '\0');
  crypto_sign_detached(bytesOf(signature), nullptr, bytesOf(message), message.size(), bytesOf(secretKey));
  return signature;
}

bool signatureHolds(std::string_view message, std::string_view signature, std::string_view publicKey) {
  requireSodium();
  // A wrong size is an answer of false here, not an exception as in signBytes: signatures and
  // public keys come from outside.
  if (signature.size() != signatureSize || publicKey.size() != publicKeySize) return false;
  return crypto_sign_verify_detached(bytesOf(signature), bytesOf(message), message.size(), bytesOf(publicKey)) == 0;
}

std::string publicKeyOf(std::string_view secretKey) {
  requireSodium();
  if (secretKey.size() != secretKeySize) throw std::invalid_argument("a secret key has 64 bytes");
  std::string publicKey(publicKeySize, '\0');
  // A libsodium secret key carries its public key in its second half, so this copies 32 bytes and
  // computes nothing.
  crypto_sign_ed25519_sk_to_pk(bytesOf(publicKey), bytesOf(secretKey));
  return publicKey;
}

std::string digestOf(std::string_view bytes) {
  requireSodium();
  std::string digest(32, '\0');
  crypto_generichash(bytesOf(digest), digest.size(), bytesOf(bytes), bytes.size(), nullptr, 0);
  return digest;
}

std::string hexText(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // char may be signed, and a negative value would shift to an index outside digits. Byte 175
    // gives 175 >> 4 = 10, "a", and 175 & 15 = 15, "f".
    const auto byte = static_cast<unsigned char>(c);
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// "  ab12 \r\nnote" gives "ab12". Only spaces are trimmed, so a tab stays and makes bytesOfHex
// refuse the key.
std::string keyLine(std::string_view text) {
  const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string()
                                         : std::string(line.substr(first, line.find_last_not_of(' ') - first + 1));
}

std::optional<std::string> bytesOfHex(std::string_view text, std::size_t size) {
  // Keeps 2 * i + 1 within the text below, and refuses odd lengths too.
  if (text.size() != size * 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "4F" gives 4 * 16 + 15 = 79; upper and lower case digits count alike.
    bytes[i] = static_cast<char>(high * 16 + low);
  }
  return bytes;
}

}  // namespace vinylorn::league
