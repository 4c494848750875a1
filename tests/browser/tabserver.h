/*
 * Plays the server side for a client under test and keeps a record of what it asked. On each
 * connection, serve gathers bytes up to the blank line, parses the request head and passes it to
 * route, and answer sends what route chose. An integer shared by the connection's callbacks moves
 * from 0 to 1 to 2, so a request leaves the in-flight count at most once, by an answer or by the
 * client closing. There are no locks: it relies on the Qt event loop running in the server's
 * thread.
 */
#pragma once

// A fake tab service on 127.0.0.1: one HTTPS server (HTTP/1.1) for both
// hosts, with the throw-away certificate authority of the update-check
// tests. It records every request, counts the requests in flight and
// answers through a routing function: from fixtures, held until released,
// with a status, a redirect, a body of a given size, or not at all.

#include "../mainwindow/updateserver.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>

namespace tavlo::test {

// The path and the query are kept as sent, still percent-encoded, and the question mark belongs to
// neither.
struct TabRequest {
    QByteArray path;
    QByteArray rawQuery;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& name) const
    {
        // The first match wins. A missing header and one with an empty value look the same to the
        // caller.
        for (const auto& [key, value] : headers)
            if (key.toLower() == name.toLower())
                return value;
        return {};
    }
    // The query value of `name`, decoded as servers do ("+" is a space).
    QString queryValue(const QByteArray& name) const
    {
        for (const QByteArray& item : rawQuery.split('&')) {
            const qsizetype eq = item.indexOf('=');
            if (eq > 0 && item.left(eq) == name) {
                QByteArray value = item.mid(eq + 1);
                // The plus signs have to go before the percent decoding: a%2Bb+c becomes a+b c,
                // while the other order would turn the encoded plus into a space too.
                value.replace('+', ' ');
                return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
            }
        }
        return {};
    }
};

// silent is looked at first, then holdUntil, then delayMs, so a held answer ignores its delay.
struct TabAnswer {
    int status = 200;
    QByteArray body;
    QByteArray headers;  // extra header lines, each ending in CRLF
    bool silent = false;
    int delayMs = 0;
    std::function<bool()> holdUntil;  // answered once it returns true

    static TabAnswer ok(QByteArray body)
    {
        TabAnswer a;
        a.body = std::move(body);
        return a;
    }
    static TabAnswer withStatus(int status, QByteArray body = {}, QByteArray headers = {})
    {
        TabAnswer a;
        a.status = status;
        a.body = std::move(body);
        a.headers = std::move(headers);
        return a;
    }
};

class FakeTabServer {
public:
    explicit FakeTabServer(const TestPki& pki, const QString& certificate = QStringLiteral("localhost"))
    {
        server.setSslConfiguration(pki.serverConfiguration(certificate));
        // QSslServer emits this signal once the handshake is done and the socket is queued;
        // newConnection would come too early.
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system pick a free port, so the number is known only after listen.
        listening = server.listen(QHostAddress::LocalHost, 0);
        port = server.serverPort();
    }

    // Requests whose path starts with `prefix`.
    int count(const QByteArray& prefix) const
    {
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const TabRequest& r) { return r.path.startsWith(prefix); }));
    }

    // Called once per request, after the request has been recorded and counted, so a route may
    // look at both.
    std::function<TabAnswer(const TabRequest&)> route = [](const TabRequest&) {
        return TabAnswer::withStatus(404, "not found");
    };
    QSslServer server;
    bool listening = false;
    quint16 port = 0;
    QList<TabRequest> requests;
    // A silent request stays counted until its connection closes.
    int inFlight = 0;
    int maxInFlight = 0;
    // Requests whose connection the client closed before the answer.
    int closedUnanswered = 0;

private:
    void serve(QTcpSocket* socket)
    {
        // Shared pointers, because the callbacks run after serve has returned.
        auto buffer = std::make_shared<QByteArray>();
        auto state = std::make_shared<int>(0);  // 0 reading, 1 waiting, 2 answered
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, state] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // The head may arrive in pieces. Once it is complete, later bytes are ignored, so a
            // connection carries one request and a request body is not read.
            if (*state != 0 || end < 0)
                return;
            *state = 1;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            TabRequest request;
            const QList<QByteArray> words = lines.value(0).trimmed().split(' ');
            const QByteArray target = words.value(1);
            const qsizetype q = target.indexOf('?');
            request.path = q < 0 ? target : target.left(q);
            request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // The first colon splits the line, so a Host value keeps its port. Trimming also
                // removes the carriage return left by the split.
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
            requests.append(request);
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            // Comes after the counting, because answer may reply at once and lower inFlight inside
            // this call.
            answer(socket, route(request), state);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, state] {
            // The signal also follows a normal answer; the state is then 2 and just the deletion
            // is left.
            if (*state == 1) {
                *state = 2;
                --inFlight;
                ++closedUnanswered;
            }
            socket->deleteLater();
        });
    }

    void answer(QTcpSocket* socket, TabAnswer a, std::shared_ptr<int> state)
    {
        if (a.silent)
            return;
        QPointer<QTcpSocket> guard(socket);
        auto send = [this, guard, a, state] {
            // A held or delayed answer may come due after the client has gone, when the socket is
            // deleted or the state is already 2.
            if (!guard || *state != 1)
                return;
            *state = 2;
            --inFlight;
            guard->write("HTTP/1.1 " + QByteArray::number(a.status) + " Status\r\n" + a.headers +
                         "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(a.body.size()) +
                         "\r\nConnection: close\r\n\r\n");
            guard->write(a.body);
            // Closes after the written bytes have gone out, whereas abort would discard them.
            guard->disconnectFromHost();
        };
        if (a.holdUntil) {
            // The timer belongs to the socket, so polling ends with the connection.
            auto* timer = new QTimer(socket);
            timer->setInterval(5);
            QObject::connect(timer, &QTimer::timeout, socket, [timer, hold = a.holdUntil, send] {
                if (hold()) {
                    timer->stop();
                    send();
                }
            });
            timer->start();
        } else if (a.delayMs > 0) {
            // With the socket as context, the call is dropped if the socket is deleted first.
            QTimer::singleShot(a.delayMs, socket, send);
        } else {
            send();
        }
    }
};

}  // namespace tavlo::test
