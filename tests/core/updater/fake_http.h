#pragma once

#include "core/updater/https_transport.h"

#include <QByteArray>
#include <QUrl>

#include <memory>
#include <optional>

namespace vantorelle::testing {

// An in-memory response: exactly the status, address, headers and body a
// test wants, including ones a real HTTP stack would never pass on (a body
// longer than its Content-Length, a lying length).
struct FakeReply {
    std::optional<int> status = 200;
    QUrl url; // empty: the requested address
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool fail_on_read = false; // a network error in the middle of the body
};

struct FakeLog {
    int opened = 0;
    int closed = 0;
    qint64 largest_read = 0;
    HttpRequest last_request;
    double last_timeout = 0;
};

class FakeResponse : public HttpResponse {
public:
    FakeResponse(FakeReply reply, const QUrl& requested, std::shared_ptr<FakeLog> log)
        : m_reply(std::move(reply)), m_log(std::move(log))
    {
        if (m_reply.url.isEmpty())
            m_reply.url = requested;
    }
    std::optional<int> status() const override { return m_reply.status; }
    QUrl url() const override { return m_reply.url; }
    std::optional<QByteArray> header(const QByteArray& name) const override
    {
        for (const auto& [key, value] : m_reply.headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return std::nullopt;
    }
    QByteArray read(qint64 max_bytes) override
    {
        m_log->largest_read = std::max(m_log->largest_read, max_bytes);
        if (m_reply.fail_on_read && m_position > 0)
            throw TransportError(QStringLiteral("connection reset"));
        const QByteArray piece = m_reply.body.mid(m_position, max_bytes);
        m_position += piece.size();
        return piece;
    }
    void close() override { ++m_log->closed; }

private:
    FakeReply m_reply;
    std::shared_ptr<FakeLog> m_log;
    qint64 m_position = 0;
};

inline HttpOpener fake_opener(const FakeReply& reply, std::shared_ptr<FakeLog> log = std::make_shared<FakeLog>())
{
    return [reply, log](const HttpRequest& request, double timeout) -> std::unique_ptr<HttpResponse> {
        ++log->opened;
        log->last_request = request;
        log->last_timeout = timeout;
        return std::make_unique<FakeResponse>(reply, request.url, log);
    };
}

inline HttpOpener failing_opener()
{
    return [](const HttpRequest&, double) -> std::unique_ptr<HttpResponse> {
        throw TransportError(QStringLiteral("connection refused"));
    };
}

} // namespace vantorelle::testing
