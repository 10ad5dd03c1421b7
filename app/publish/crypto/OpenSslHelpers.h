#pragma once

#include "Str.h"

namespace brantel::publish {

// "OpenSSL version %s, numeric version 0x%lx" with the version text and number of the OpenSSL
// headers the program was built with, not the library found at run time.
Vantorel::Str openssl_version();

// The message encrypted with RSA-OAEP (SHA-1, MGF1) under the PKCS #1 "RSA PUBLIC KEY" PEM file at
// publicKeyPath: raw bytes, exactly the key size long. Empty on any failure, which is logged.
Vantorel::Str rsa_encrypt(Vantorel::Str publicKeyPath, Vantorel::Str& message);

// The plaintext of an RSA-OAEP ciphertext under the RSA private key PEM file (PKCS #1 or
// PKCS #8, no pass phrase) at privateKeyPath. Empty on any failure.
Vantorel::Str rsa_decrypt(Vantorel::Str privateKeyPath, Vantorel::Str& ciphertext);

} // namespace brantel::publish
