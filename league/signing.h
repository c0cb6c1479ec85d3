// Ed25519 signatures through libsodium, and the hex form keys take in the
// league's text files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vinylorn::league {

inline constexpr std::size_t publicKeySize = 32;
inline constexpr std::size_t secretKeySize = 64;
inline constexpr std::size_t signatureSize = 64;

struct KeyPair {
  std::string publicKey;  // publicKeySize bytes
  std::string secretKey;  // secretKeySize bytes
};

KeyPair makeKeyPair();
// signatureSize bytes; secretKey must hold secretKeySize bytes.
std::string signBytes(std::string_view message, std::string_view secretKey);
bool signatureHolds(std::string_view message, std::string_view signature, std::string_view publicKey);
// The public half of a secret key.
std::string publicKeyOf(std::string_view secretKey);

// A digest of 32 bytes (BLAKE2b).
std::string digestOf(std::string_view bytes);

std::string hexText(std::string_view bytes);
// The key a key file holds: its first line without blanks around it.
std::string keyLine(std::string_view text);
// The bytes of exactly size * 2 hex digits; nullopt for anything else.
std::optional<std::string> bytesOfHex(std::string_view text, std::size_t size);

}  // namespace vinylorn::league
