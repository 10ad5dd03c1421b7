#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace brantel::test {

// llama.cpp's llama-server from the setup's cache build on a free 127.0.0.1 port, serving one
// model (a tiny model of tools/TinyGguf suits). Every wait has a deadline; the server is stopped
// with the object.
class LlamaServer {
public:
    LlamaServer() = default;
    ~LlamaServer();
    LlamaServer(const LlamaServer&) = delete;
    LlamaServer& operator=(const LlamaServer&) = delete;

    // Starts the server on the model with further arguments ("--grammar", "--api-key", ...) and
    // waits until /health answers 200. False with the reason (and the server's output).
    bool start(const QString& modelPath, const QStringList& extraArguments, QString* error);
    void stop();

    int port() const { return tcpPort; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

private:
    std::unique_ptr<QProcess> server;
    int tcpPort = 0;
};

// An OpenAI Responses request body with a short "input" and "instructions" in place of the
// client's: a tiny model reads about a token a byte, so a client's real context of tens of
// thousands of tokens takes the server longer than a client's wait on a busy machine. For a server
// whose grammar fixes the answer, behind HttpFake::routePassThrough.
QByteArray withShortPrompt(const QByteArray& responsesBody);

} // namespace brantel::test
