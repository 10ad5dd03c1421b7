/*
 * Checks RSA encryption and decryption from key files, using the openssl command-line tool as an
 * independent second party. The fixture makes one set of key files before its first test and the
 * tests only add files beside them, so every test reads the same keys. Messages travel as Str
 * values and are compared as byte arrays, because ciphertext may hold any byte, NUL included. The
 * tests cover round trips up to the size limit, refusals and what they print or log, exchange with
 * the tool in both directions, and seeded damage to keys and ciphertexts.
 */
#include "OpenSslHelpers.h"

#include "../../engine/LogCapture.h"
#include "SeededDamage.h"

#include <gtest/gtest.h>

#include <openssl/opensslv.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

using brantel::publish::openssl_version;
using brantel::publish::rsa_decrypt;
using brantel::publish::rsa_encrypt;
using Vantorel::Str;
using Vantorel::Testing::LogCapture;

namespace {

// Copies by length and not up to the first NUL, so binary ciphertext and messages with NUL bytes
// arrive whole. A null c_str() is read as an empty string.
QByteArray bytesOf(const Str& text) {
    return QByteArray(text.c_str() ? text.c_str() : "", text.length());
}

// Hands over pointer and count, which keeps NUL bytes; the constructor from a C string would stop
// at the first one, as the cut ciphertext in the failure test shows.
Str strOf(const QByteArray& bytes) {
    Str text;
    text.assign(bytes.constData(), int(bytes.size()));
    return text;
}

Str pathOf(const QString& path) {
    return Str(path.toUtf8().constData());
}

// The openssl tool, with its standard input from `input`; its standard output, or a failed
// expectation.
QByteArray openssl(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess tool;
    tool.start(QStringLiteral("openssl"), arguments);
    // EXPECT is used here because the ASSERT macros return without a value and so do not compile
    // in a function that returns one. After a failure the code runs on and hands back whatever
    // output there is.
    EXPECT_TRUE(tool.waitForStarted(10000)) << "openssl does not start";
    tool.write(input);
    // Gives the tool end of file on its standard input. A command that reads it would otherwise
    // wait for more until the timeout below.
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(60000)) << arguments.join(' ').toStdString();
    EXPECT_EQ(tool.exitCode(), 0) << arguments.join(' ').toStdString() << ": "
                                  << tool.readAllStandardError().toStdString();
    return tool.readAllStandardOutput();
}

// A failed ASSERT leaves only this function, so the calling test goes on with the file missing or
// short. Truncation matters for damaged.pem, which is rewritten each round and may get shorter.
// The QFile destructor closes the file, so the bytes are on disk before a helper or the tool opens
// it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// If the file does not open, the expectation fails and the caller gets an empty array.
QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// One 2048-bit key made by the openssl tool for the whole program: the private key as genpkey
// writes it (PKCS #8) and in the traditional PKCS #1 form, its PKCS #1 public key, the same key
// as SubjectPublicKeyInfo, and keys the helpers must refuse.
class RsaKeys : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The folder must exist before file() is called,
    // and private.pem must be written first, because the next four commands derive their files
    // from it.
    static void SetUpTestSuite() {
        folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(folder->isValid());
        openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", file("private.pem")});
        openssl({"rsa", "-in", file("private.pem"), "-traditional", "-out", file("private-pkcs1.pem")});
        openssl({"rsa", "-in", file("private.pem"), "-RSAPublicKey_out", "-out", file("public.pem")});
        openssl({"rsa", "-in", file("private.pem"), "-pubout", "-out", file("public-spki.pem")});
        // The same key under a passphrase. The helpers are never given the passphrase, so this
        // file has to be refused.
        openssl({"rsa", "-in", file("private.pem"), "-aes256", "-passout", "pass:secret", "-out", file("private-encrypted.pem")});
        openssl({"genpkey", "-algorithm", "ED25519", "-out", file("private-ed25519.pem")});
    }
    // Deletes the folder with all keys and test output as soon as the last test is done, not at
    // program exit.
    static void TearDownTestSuite() { folder.reset(); }

    // Only builds the path, so it also serves for files that do not exist yet or never will, such
    // as missing.pem. It dereferences the folder and is valid only between suite set-up and
    // tear-down.
    static QString file(const char* name) { return folder->filePath(QString::fromLatin1(name)); }

    // Static because googletest makes a new fixture object for each test, while the keys are
    // shared by all of them.
    static std::unique_ptr<QTemporaryDir> folder;
};
std::unique_ptr<QTemporaryDir> RsaKeys::folder;

TEST(OpensslVersion, NamesTheReleaseBuild) {
    // The expected text comes from the macros of the OpenSSL headers this test is compiled with,
    // the number in lower-case hexadecimal without padding.
    const std::string expected = std::string("OpenSSL version ") + OPENSSL_VERSION_TEXT + ", numeric version 0x" +
                                 QByteArray::number(qulonglong(OPENSSL_VERSION_NUMBER), 16).toStdString();
    EXPECT_EQ(std::string(openssl_version().c_str()), expected);
    // A second call must give the same text, so nothing may pile up between calls.
    EXPECT_EQ(std::string(openssl_version().c_str()), expected);
}

TEST_F(RsaKeys, MessagesUpToTheOaepLimitComeBackByteForByte) {
    // The count 19 in the second row is the 18 characters written plus the literal's own closing
    // NUL, so that message ends in a NUL byte. The limit in the third row follows from OAEP with
    // SHA-1: 256 key bytes - 2 * 20 hash bytes - 2 = 214.
    const struct {
        const char* name;
        QByteArray message;
    } rows[] = {
        {"empty", QByteArray()},
        {"trailing spaces and NUL bytes", QByteArray("keep  \0 these \0\0  ", 19)},
        {"214 bytes, the limit of a 2048-bit key", QByteArray(214, 'x')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Str message = strOf(row.message);
        // Googletest allows one capture of standard output at a time, so each capture has to be
        // fetched before the next one starts.
        testing::internal::CaptureStdout();
        Str ciphertext = rsa_encrypt(pathOf(file("public.pem")), message);
        const std::string encryptOut = testing::internal::GetCapturedStdout();
        EXPECT_EQ(encryptOut, "success on load public key\nsuccess on encrypt : length = 256\n");
        // RSA ciphertext is as long as the modulus, 2048 / 8 = 256 bytes, even for the empty
        // message. Decryption below makes no sense without it, hence ASSERT.
        ASSERT_EQ(ciphertext.length(), 256);
        // Both private key encodings hold the same key and must give the same plaintext.
        for (const char* key : {"private.pem", "private-pkcs1.pem"}) {
            testing::internal::CaptureStdout();
            Str plain = rsa_decrypt(pathOf(file(key)), ciphertext);
            const std::string decryptOut = testing::internal::GetCapturedStdout();
            EXPECT_EQ(bytesOf(plain), row.message) << key;
            // The success line tells an empty plaintext from a failure, and never holds the text.
            EXPECT_EQ(decryptOut, "success on load private key\nsuccess on decrypt : length = " +
                                      std::to_string(row.message.size()) + "\n");
        }
    }
}

TEST_F(RsaKeys, FailuresGiveEmptyResultsAndTheirMessages) {
    // Stays active for the whole test; clear() between the cases keeps each check to the lines of
    // its own call.
    LogCapture log({Vantorel::Log::Error});
    // One byte over the 214 that fit into a 2048-bit key with OAEP.
    Str tooLong = strOf(QByteArray(215, 'x'));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(rsa_encrypt(pathOf(file("public.pem")), tooLong).isEmpty());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(log.errors().size(), 1u);
    // rfind from position 0 tests for a prefix. What follows is OpenSSL's own error text, which
    // the test leaves open.
    EXPECT_EQ(log.errors()[0].rfind("Error encrypting message: error:", 0), 0u) << log.errors()[0];

    LogCapture::clear();
    Str message("hello");
    // The same key in the wrong wrapping: its PEM label is PUBLIC KEY, while the helper reads the
    // PKCS #1 form labelled RSA PUBLIC KEY.
    const Str spki = pathOf(file("public-spki.pem"));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(rsa_encrypt(spki, message).isEmpty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to load public key\n");
    EXPECT_EQ(log.errors(), std::vector<std::string>{"Failed to load public key " + std::string(spki.c_str()) + "\n"});

    // A private key given as the public key is not read either.
    LogCapture::clear();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(rsa_encrypt(pathOf(file("private-pkcs1.pem")), message).isEmpty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to load public key\n");

    LogCapture::clear();
    EXPECT_TRUE(rsa_encrypt(pathOf(file("missing.pem")), message).isEmpty());
    // For a missing file the log line is the bare system message, without the path or the line
    // feed that the load failure above carries.
    EXPECT_EQ(log.errors(), std::vector<std::string>{"No such file or directory"});

    testing::internal::CaptureStdout();
    // A valid ciphertext, so that the refusals below can come only from the key file.
    Str ciphertext = rsa_encrypt(pathOf(file("public.pem")), message);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ciphertext.length(), 256);
    // Private keys that are encrypted, of another kind, missing or public are refused without a
    // prompt and without a line in the engine log.
    LogCapture::clear();
    for (const char* key : {"private-encrypted.pem", "private-ed25519.pem", "public.pem"}) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(rsa_decrypt(pathOf(file(key)), ciphertext).isEmpty()) << key;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to load private key\n") << key;
    }
    EXPECT_TRUE(log.errors().empty());

    // Built as a C string, a ciphertext ends at its first NUL byte and is too short.
    QByteArray withNul = bytesOf(ciphertext);
    // Forces a NUL at index 17, so the C string holds at most 17 bytes. The random ciphertext may
    // contain an earlier NUL, which is why the length is only checked to be below 256.
    withNul[17] = '\0';
    Str cut(withNul.constData());
    ASSERT_LT(cut.length(), 256);
    testing::internal::CaptureStdout();
    // A failed decryption reports on standard error, unlike a failed encryption, whose message was
    // found in the engine log above.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(rsa_decrypt(pathOf(file("private.pem")), cut).isEmpty());
    testing::internal::GetCapturedStdout();
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.rfind("Error decrypting message: error:", 0), 0u) << error;
}

// The openssl tool is the other end both ways, with the same PKCS #1 public key file.
TEST_F(RsaKeys, TheOpensslToolReadsWhatTheyWriteAndTheOtherWayRound) {
    // Quotes, a backslash, a line feed and trailing blanks would show any escaping or trimming on
    // the way.
    const QByteArray message = "a commit's proof \"quoted\" \\ and\nnew lines  ";
    Str text = strOf(message);
    testing::internal::CaptureStdout();
    Str ciphertext = rsa_encrypt(pathOf(file("public.pem")), text);
    testing::internal::GetCapturedStdout();
    writeFile(file("ours.bin"), bytesOf(ciphertext));
    // The options name the padding but no digest, so this works only while the helpers and the
    // tool agree on the OAEP digest.
    EXPECT_EQ(openssl({"pkeyutl", "-decrypt", "-inkey", file("private.pem"), "-pkeyopt", "rsa_padding_mode:oaep",
                       "-in", file("ours.bin")}),
              message);

    writeFile(file("message.txt"), message);
    openssl({"pkeyutl", "-encrypt", "-pubin", "-inkey", file("public.pem"), "-pkeyopt", "rsa_padding_mode:oaep",
             "-in", file("message.txt"), "-out", file("theirs.bin")});
    Str theirs = strOf(readFile(file("theirs.bin")));
    testing::internal::CaptureStdout();
    EXPECT_EQ(bytesOf(rsa_decrypt(pathOf(file("private.pem")), theirs)), message);
    testing::internal::GetCapturedStdout();
}

// Damaged key files and ciphertexts: every result is empty or, for damage the PEM reader skips,
// the right one; the sanitizer build runs this too.
TEST_F(RsaKeys, DamagedKeyFilesAndCiphertextsFailCleanly) {
    LogCapture log({Vantorel::Log::Error});
    const QByteArray message = "the proof";
    Str text = strOf(message);
    testing::internal::CaptureStdout();
    Str ciphertext = rsa_encrypt(pathOf(file("public.pem")), text);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ciphertext.length(), 256);
    // The order matters: index 0 is the public key and goes to encryption, 1 and 2 are private
    // keys and go to decryption.
    const QByteArray keys[] = {readFile(file("public.pem")), readFile(file("private.pem")),
                               readFile(file("private-pkcs1.pem"))};
    // The fixed seed repeats the sequence of damage, but keys and ciphertext are new in each run,
    // so a round number alone does not bring back the same bytes.
    QRandomGenerator random(58113);
    const Str damagedPath = pathOf(file("damaged.pem"));
    // One capture of each stream spans the whole loop and is thrown away after it; no other
    // capture may start in between.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int round = 0; round < 120; ++round) {
        // The 120 rounds give each key 40 variants, numbered 0 to 39. Round 7, for example, takes
        // key 7 % 3 = 1 with variant 7 / 3 = 2.
        writeFile(file("damaged.pem"), brantel::test::damaged(random, keys[round % 3], round / 3));
        if (round % 3 == 0) {
            Str result = rsa_encrypt(damagedPath, text);
            // OAEP is randomized, so a ciphertext cannot be compared with a known one; only its
            // length can be checked.
            EXPECT_TRUE(result.isEmpty() || result.length() == 256) << round;
        } else {
            QByteArray result = bytesOf(rsa_decrypt(damagedPath, ciphertext));
            EXPECT_TRUE(result.isEmpty() || result == message) << round;
        }
        const QByteArray damagedBytes = brantel::test::damaged(random, bytesOf(ciphertext), round);
        Str damagedText = strOf(damagedBytes);
        // Damage may leave the bytes as they were, and such a ciphertext rightly decrypts. Any
        // real change has to fail the OAEP check.
        if (damagedBytes != bytesOf(ciphertext)) {
            EXPECT_TRUE(rsa_decrypt(pathOf(file("private.pem")), damagedText).isEmpty()) << round;
        }
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

} // namespace
