/*
 * Tests get a local HTTPS endpoint whose answers they choose and whose traffic they can inspect
 * afterwards. TestPki runs openssl in a temporary directory to make a CA and server certificates,
 * and hands a FakeUpdateServer its TLS configuration. The server stores each request head, then
 * answers with whatever ServerReply its reply field holds at that moment, either at once or as a
 * paced stream. Everything is driven by Qt signals, so a test has to keep the event loop turning,
 * which waitUntil does while it polls a condition.
 */
#pragma once

// A scripted HTTPS update server on 127.0.0.1 for the update-check tests,
// with a throw-away certificate authority made by `openssl` at test time.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace tavlo::test {

// A certificate authority and two server certificates signed by it: one for
// "localhost" and 127.0.0.1, one for another name.
class TestPki {
public:
    // Null when `openssl` or Qt's TLS support is missing (the reason is kept).
    static std::unique_ptr<TestPki> make(QString& missing)
    {
        if (!QSslSocket::supportsSsl()) {
            missing = QStringLiteral("Qt has no TLS support here");
            return nullptr;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
            missing = QStringLiteral("the openssl command is missing");
            return nullptr;
        }
        auto pki = std::unique_ptr<TestPki>(new TestPki);
        if (!pki->dir.isValid() || !pki->create(missing))
            return nullptr;
        return pki;
    }

    QString caFile() const { return dir.filePath(QStringLiteral("ca.pem")); }

    // The TLS configuration of a server presenting the named certificate.
    QSslConfiguration serverConfiguration(const QString& name) const
    {
        // Key and certificate are loaded into memory here, so the returned configuration no longer
        // needs the temporary directory. A file that can't be read is skipped without an error,
        // and the server then has no usable identity for the handshake.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        QFile key(dir.filePath(name + QStringLiteral(".key")));
        if (key.open(QIODevice::ReadOnly))
            tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
        const QList<QSslCertificate> chain = QSslCertificate::fromPath(dir.filePath(name + QStringLiteral(".pem")));
        if (!chain.isEmpty())
            tls.setLocalCertificate(chain.first());
        // The server side asks the client for no certificate; checking the server's certificate
        // stays the client's job.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        return tls;
    }

private:
    TestPki() = default;

    bool run(const QStringList& arguments, QString& missing)
    {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral("openssl"), arguments);
        // waitForFinished also returns false when openssl couldn't be started or runs longer than
        // 30 seconds, so those cases count as failures too.
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            missing = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
            return false;
        }
        return true;
    }

    bool writeText(const QString& name, const QByteArray& text)
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }

    bool serverCertificate(const QString& name, const QByteArray& altNames, QString& missing)
    {
        // The key type has to stay EC because serverConfiguration reads the key as QSsl::Ec. With
        // -nodes the key is written unencrypted, so it loads without a passphrase.
        const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        // Each step needs the file made by the one before: the extension file, then key and
        // signing request, then the certificate signed by the CA. The extensions are passed at
        // signing because the request doesn't carry them, and subjectAltName is what ties the
        // certificate to a host name or address.
        return writeText(name + QStringLiteral(".ext"),
                         "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                         "extendedKeyUsage=serverAuth\nsubjectAltName=" +
                             altNames + "\n") &&
               run(QStringList{QStringLiteral("req")} + ec +
                       QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                                   name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                                   QStringLiteral("/CN=") + QString::fromLatin1(altNames)},
                   missing) &&
               run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                    QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"),
                    QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-out"), name + QStringLiteral(".pem"),
                    QStringLiteral("-extfile"), name + QStringLiteral(".ext")},
                   missing);
    }

    bool create(QString& missing)
    {
        // The CA comes first, since signing the server certificates reads ca.pem and ca.key. The
        // chain stops at the first failure, so a later command can't overwrite its message in
        // missing.
        return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                    QStringLiteral("-out"), QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=Tavlo Test CA"), QStringLiteral("-addext"),
                    QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                    QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                   missing) &&
               serverCertificate(QStringLiteral("localhost"), "DNS:localhost,IP:127.0.0.1", missing) &&
               serverCertificate(QStringLiteral("other"), "DNS:other.invalid", missing);
    }

    // Removed together with this object, so the path from caFile is only good while the TestPki
    // lives.
    QTemporaryDir dir;
};

// What the server answers to each request.
struct ServerReply {
    // A complete answer with a Content-Length.
    static ServerReply status(int code, const QByteArray& reason, const QByteArray& body = {},
                              const QByteArray& headers = {})
    {
        // The head is left open, without the blank line, because answer appends Content-Length and
        // Connection to it. Extra headers must therefore each end in "\r\n".
        ServerReply reply;
        reply.head = "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason + "\r\n" + headers;
        reply.body = body;
        return reply;
    }
    static ServerReply ok(const QByteArray& body) { return status(200, "OK", body); }
    // Reads the request and never answers.
    static ServerReply silent() { return {}; }
    // A 200 answer of `bytes` bytes, "1.6.0" followed by spaces, written only
    // as fast as the client takes it.
    static ServerReply paced(qint64 bytes)
    {
        ServerReply reply = status(200, "OK");
        reply.pacedBytes = bytes;
        return reply;
    }

    // Given without the closing blank line, which answer adds.
    QByteArray head;  // status line and headers; empty: no answer
    QByteArray body;
    qint64 pacedBytes = 0;
};

// HTTPS on 127.0.0.1 with a random port. Counts requests and keeps each
// request's line and headers.
class FakeUpdateServer {
public:
    FakeUpdateServer(const TestPki& pki, const QString& certificate = QStringLiteral("localhost"))
    {
        server.setSslConfiguration(pki.serverConfiguration(certificate));
        // QSslServer queues a connection once its TLS handshake is done, so serve deals with
        // decrypted bytes. The loop empties the queue in case several connections are waiting.
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system pick a free port, so the real number can only be read after
        // listen.
        listening = server.listen(QHostAddress::LocalHost, 0);
        port = server.serverPort();
    }

    // Request heads received so far (request line and headers, no body).
    int requests() const { return int(heads.size()); }
    // The value of one header of request `index`, without surrounding space.
    QByteArray header(int index, const QByteArray& name) const
    {
        // An index out of range yields an empty head, and so an empty result. Splitting at the
        // first colon keeps later ones: "Host: localhost:4433" gives "localhost:4433". Trimming
        // also drops the "\r" left by splitting at "\n".
        const QList<QByteArray> lines = heads.value(index).split('\n');
        for (const QByteArray& line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
    QByteArray requestLine(int index) const { return heads.value(index).split('\n').value(0).trimmed(); }

    QSslServer server;
    bool listening = false;
    quint16 port = 0;
    // Copied when a request is answered, so a test may change it between requests.
    ServerReply reply = ServerReply::ok("1.5.12");
    QList<QByteArray> heads;
    // The paced body: bytes written, whether all were written, and whether
    // the client closed the connection before that.
    qint64 pacedSent = 0;
    bool pacedComplete = false;
    bool closedBeforeComplete = false;

private:
    static constexpr qint64 pacedChunk = 64 * 1024;
    static constexpr qint64 pacedQueue = 256 * 1024;

    void serve(QTcpSocket* socket)
    {
        // A request head may arrive in several pieces, so the bytes are gathered per connection
        // until the blank line shows up. The handler shares ownership of the buffer, which lives
        // as long as the connection to the socket does.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // For "GET / HTTP/1.1\r\nHost: x\r\n\r\n" end is 23: 23 bytes are stored, and 27 leave
            // the buffer with the blank line.
            heads << buffer->left(end);
            buffer->remove(0, end + 4);
            answer(socket);
        });
    }

    void answer(QTcpSocket* socket)
    {
        const ServerReply r = reply;
        // Nothing is written and the socket stays open, so the client is left waiting.
        if (r.head.isEmpty())
            return;
        const qint64 length = r.pacedBytes > 0 ? r.pacedBytes : r.body.size();
        socket->write(r.head + "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n");
        if (r.pacedBytes <= 0) {
            socket->write(r.body);
            // disconnectFromHost waits for pending data to be written before it closes, so the
            // body isn't cut off.
            socket->disconnectFromHost();
            return;
        }
        // These fields are shared by all connections, so they describe the latest paced answer
        // only.
        pacedSent = 0;
        pacedComplete = false;
        closedBeforeComplete = false;
        auto* tls = qobject_cast<QSslSocket*>(socket);
        // Bytes handed over but not yet taken by the kernel, before and after encryption.
        auto queued = [socket, tls] { return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0); };
        auto more = [this, socket, queued, total = r.pacedBytes] {
            // Tops the queue up to about 256 KiB, then returns until a write signal calls it
            // again. With nothing drained meanwhile, that is four chunks of 64 KiB.
            while (pacedSent < total && queued() < pacedQueue) {
                // The last chunk is cut to fit: a total of 100000 is sent as 65536 and then 34464
                // bytes.
                QByteArray chunk(std::min(pacedChunk, total - pacedSent), ' ');
                // Five characters replace five spaces, so with a total of at least 5 the chunk
                // keeps its size and the body matches Content-Length.
                if (pacedSent == 0)
                    chunk.replace(0, 5, "1.6.0");
                socket->write(chunk);
                pacedSent += chunk.size();
            }
            // Write signals go on arriving while the queue drains, so the flag makes sure the
            // close is requested once.
            if (pacedSent >= total && !pacedComplete) {
                pacedComplete = true;
                socket->disconnectFromHost();
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        if (tls)
            QObject::connect(tls, &QSslSocket::encryptedBytesWritten, socket, more);
        // This also runs after a normal end, hence the comparison. pacedSent counts bytes handed
        // to the socket, not bytes received, so an early close is noticed only if the body is well
        // beyond what the queue and the system's buffers hold.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, total = r.pacedBytes] {
            if (pacedSent < total)
                closedBeforeComplete = true;
        });
        more();
    }
};

// Runs the event loop until `done` holds or `timeoutMs` passed; true when done.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Running a short event loop instead of sleeping lets sockets and timers in this thread
        // make progress; the timer ends it after 10 ms so the condition is tested again.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace tavlo::test
