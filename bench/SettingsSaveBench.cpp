// Times the settings window's per-keystroke save of a credentials file holding ten protected
// secrets (the document's codec protects each one, then the file is replaced atomically) against
// a plain write of the same bytes to the same folder.
// Usage: brantel_settings_save_bench [RUNS]

#include "BenchSupport.h"
#include "DicVar.h"
#include "SecretFields.h"
#include "SettingsWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace brantel::bench;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir home;
    // HOME and XDG_DATA_HOME are redirected before the document is set up, so whatever is looked
    // up through them resolves inside the temporary folder, which is deleted when home goes out of
    // scope.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    const QString path = home.filePath("credentials.json");
    Vantorel::DicDocument document;
    document.setOwnerOnly(true);
    brantel::useCredentialsProtection(document);
    // The temporary folder is new, so there is no file to read yet. The call still matters: it is
    // the one place the document is given its path, and the later save(document) calls pass none.
    document.load(Vantorel::Str(path.toUtf8().constData()));
    for (const char* key : {"openai_key", "claude_key"})
        document.getVar("AI")->get(key)->setString("sk-bench-secret-value-0123456789");
    document.getVar("Credentials")->get("http_pass")->setString("bench-password");
    document.getVar("Blockchain")->get("key")->setString("bench-blockchain-key");
    document.getVar("AgenticAI")->get("server_token")->setString("bench-token");
    // These five account keys join the two AI keys and the three single secrets above, which gives
    // 2 + 3 + 5 = 10.
    for (int i = 0; i < 5; ++i) {
        Vantorel::DicVar* account = document.getVar("OpenAIAccounts")->get(QStringLiteral("account%1").arg(i).toUtf8().constData());
        account->get("key")->setString("sk-bench-account-key-0123456789");
    }
    brantel::settings::SettingsWriter writer;
    // The counter is never reset between runs, so no save writes the same address as the one
    // before it.
    int keystroke = 0;
    const double save = warmedMedianMs(runs, [&] {
        for (int i = 0; i < 20; ++i) {
            // The edited value is an ordinary address, not one of the ten secrets. The secrets
            // stay unchanged while the file around them is saved again, as when a user types in an
            // unrelated field.
            document.getVar("AI")->get("local_llm_address")->setString(
                QStringLiteral("http://127.0.0.1:8080/%1").arg(++keystroke).toUtf8().constData());
            writer.save(document);
        }
    });
    // Read only after the timed saves, so the plain write below gets exactly the bytes that the
    // last save left on disk.
    QFile written(path);
    written.open(QIODevice::ReadOnly);
    const QByteArray bytes = written.readAll();
    written.close();
    const QString plainPath = home.filePath("plain.json");
    // The same count of 20 writes as above, so the two medians divide directly. Each one truncates
    // and rewrites the file in place, with no temporary file and no rename.
    const double plain = warmedMedianMs(runs, [&] {
        for (int i = 0; i < 20; ++i) {
            QFile file(plainPath);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(bytes);
            file.close();
        }
    });
    // Counting the prefix in the stored bytes shows how many values really went through the codec:
    // 10 when each secret set above was protected.
    std::printf("file: %lld bytes, %d protected values\n", static_cast<long long>(bytes.size()),
                static_cast<int>(bytes.count("protected:v1:")));
    std::printf("20 keystroke saves (protect, write, replace): %8.2f ms\n", save);
    std::printf("20 plain writes of the same bytes:            %8.2f ms\n", plain);
    std::printf("ratio, save / plain write:                    %8.2f\n", plain > 0 ? save / plain : 0);
    return 0;
}
