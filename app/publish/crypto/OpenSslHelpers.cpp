#include "OpenSslHelpers.h"

#include "File.h"
#include "Log.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace brantel::publish {

using Vantorel::File;
using Vantorel::Log;
using Vantorel::Str;

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
struct DecoderFree {
    void operator()(OSSL_DECODER_CTX* context) const { OSSL_DECODER_CTX_free(context); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;

// A byte buffer that is wiped before it is freed: key file text and plaintexts pass through it.
class CleansedBytes {
public:
    explicit CleansedBytes(size_t size = 0) : bytes(size) {}
    ~CleansedBytes() { wipe(); }
    CleansedBytes(const CleansedBytes&) = delete;
    CleansedBytes& operator=(const CleansedBytes&) = delete;

    void wipe() {
        if (!bytes.empty())
            OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    // Appends, wiping the block a growth leaves behind.
    void append(const unsigned char* data, size_t n) {
        if (bytes.size() + n > bytes.capacity()) {
            std::vector<unsigned char> larger;
            larger.reserve((bytes.size() + n) * 2);
            larger.assign(bytes.begin(), bytes.end());
            wipe();
            bytes.swap(larger);
        }
        bytes.insert(bytes.end(), data, data + n);
    }
    unsigned char* data() { return bytes.data(); }
    size_t size() const { return bytes.size(); }

private:
    std::vector<unsigned char> bytes;
};

void printOut(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// The whole key file, read without a stdio buffer so that no copy of a private key is left
// behind. False when it cannot be opened; the open logs the system's error text.
bool readKeyFile(const Str& path, CleansedBytes& contents) {
    FILE* stream = File::openRead(path);
    if (!stream)
        return false;
    std::setvbuf(stream, nullptr, _IONBF, 0);
    unsigned char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        contents.append(chunk, n);
    OPENSSL_cleanse(chunk, sizeof chunk);
    std::fclose(stream);
    return true;
}

// The text of the first queued OpenSSL error; the queue is emptied for the next call.
Str firstErrorText() {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    ERR_clear_error();
    return Str(text);
}

// Only a PKCS #1 RSAPublicKey ("RSA PUBLIC KEY"): a SubjectPublicKeyInfo file ("PUBLIC KEY") is
// not read. The PEM block is found by its label, as OpenSSL's own reader of that structure does,
// and its DER decoded as that structure alone.
Pkey readPublicKey(CleansedBytes& contents) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(contents.data(), int(contents.size())));
    unsigned char* der = nullptr;
    long derLength = 0;
    if (!bio || !PEM_bytes_read_bio(&der, &derLength, nullptr, PEM_STRING_RSA_PUBLIC, bio.get(), nullptr, nullptr))
        return nullptr;
    EVP_PKEY* key = nullptr;
    std::unique_ptr<OSSL_DECODER_CTX, DecoderFree> decoder(OSSL_DECODER_CTX_new_for_pkey(
        &key, "DER", "type-specific", "RSA", OSSL_KEYMGMT_SELECT_PUBLIC_KEY, nullptr, nullptr));
    const unsigned char* data = der;
    size_t left = size_t(derLength);
    const bool decoded = decoder && OSSL_DECODER_from_data(decoder.get(), &data, &left);
    OPENSSL_free(der);
    if (!decoded) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return Pkey(key);
}

// No pass phrase is given: an encrypted key is refused rather than asked for on the terminal.
int noPassPhrase(char*, int, int, void*) { return -1; }

Pkey readPrivateKey(CleansedBytes& contents) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(contents.data(), int(contents.size())));
    if (!bio)
        return nullptr;
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassPhrase, nullptr));
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        key.reset();
    return key;
}

// An encryption or decryption context with OAEP padding over SHA-1 and MGF1-SHA-1.
PkeyContext oaepContext(EVP_PKEY* key, bool encrypt) {
    PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!context)
        return nullptr;
    if ((encrypt ? EVP_PKEY_encrypt_init(context.get()) : EVP_PKEY_decrypt_init(context.get())) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha1()) <= 0)
        return nullptr;
    return context;
}

const unsigned char* bytesOf(const Str& text) {
    static const unsigned char none = 0;
    return text.c_str() ? reinterpret_cast<const unsigned char*>(text.c_str()) : &none;
}

} // namespace

Str openssl_version() {
    Str text;
    text.format("OpenSSL version %s, numeric version 0x%lx", OPENSSL_VERSION_TEXT,
                static_cast<unsigned long>(OPENSSL_VERSION_NUMBER));
    return text;
}

Str rsa_encrypt(Str publicKeyPath, Str& message) {
    ERR_clear_error();
    CleansedBytes contents;
    if (!readKeyFile(publicKeyPath, contents))
        return Str();
    Pkey key = readPublicKey(contents);
    if (!key) {
        ERR_clear_error();
        Log::errorf("Failed to load public key %s\n", Vantorel::orEmpty(publicKeyPath));
        printOut("failed to load public key\n");
        return Str();
    }
    printOut("success on load public key\n");

    size_t length = size_t(EVP_PKEY_get_size(key.get()));
    std::vector<unsigned char> ciphertext(length);
    PkeyContext context = oaepContext(key.get(), true);
    if (!context || EVP_PKEY_encrypt(context.get(), ciphertext.data(), &length, bytesOf(message),
                                     size_t(message.length())) <= 0) {
        Log::errorf("Error encrypting message: %s\n", firstErrorText().c_str());
        return Str();
    }
    std::printf("success on encrypt : length = %d\n", int(length));
    std::fflush(stdout);
    Str result;
    result.assign(reinterpret_cast<const char*>(ciphertext.data()), int(length));
    return result;
}

Str rsa_decrypt(Str privateKeyPath, Str& ciphertext) {
    ERR_clear_error();
    Pkey key;
    {
        CleansedBytes contents;
        if (!readKeyFile(privateKeyPath, contents))
            return Str();
        key = readPrivateKey(contents);
    }
    if (!key) {
        ERR_clear_error();
        printOut("failed to load private key\n");
        return Str();
    }
    printOut("success on load private key\n");

    size_t length = size_t(EVP_PKEY_get_size(key.get()));
    CleansedBytes plaintext(length);
    PkeyContext context = oaepContext(key.get(), false);
    if (!context || EVP_PKEY_decrypt(context.get(), plaintext.data(), &length, bytesOf(ciphertext),
                                     size_t(ciphertext.length())) <= 0) {
        std::fprintf(stderr, "Error decrypting message: %s\n", firstErrorText().c_str());
        return Str();
    }
    std::printf("success on decrypt : length = %d\n", int(length));
    std::fflush(stdout);
    Str result;
    result.assign(reinterpret_cast<const char*>(plaintext.data()), int(length));
    return result;
}

} // namespace brantel::publish
