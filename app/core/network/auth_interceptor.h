#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/network/http_client.h"

class ProviderContainer;
class SessionAccess;

// Puts the bearer token on every request, renews it once on a 401 while later 401s wait and are
// replayed, ends the session when renewal fails, and raises the deactivated-store gate.
class AuthInterceptor : public Interceptor {
public:
    explicit AuthInterceptor(ProviderContainer& container);
    ~AuthInterceptor() override;

    QCoro::Task<std::optional<HttpResult>> onRequest(RequestOptions& options) override;
    QCoro::Task<HttpResult> onError(HttpError error) override;

    bool isRefreshing() const { return _isRefreshing; }
    int pendingCount() const { return static_cast<int>(_pendingRequests.size()); }
    // Told of every replay as it starts (queued replays run side by side, so the order in which
    // they reach the server says nothing about the order in which they were started).
    void setReplayObserver(std::function<void(const RequestOptions&)> observer) { m_replayObserver = std::move(observer); }

private:
    void _processPendingRequests(std::optional<QString> token);
    QCoro::Task<HttpResult> replay(RequestOptions request, QString token);
    QCoro::Task<> endSession(SessionAccess& session, std::optional<QString> token);
    // Whether `current` came from `sent` through renewals made here.
    bool renewedInto(const QString& sent, const QString& current) const;

    ProviderContainer& m_container;
    bool _isRefreshing = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Taken at construction: the container may be gone by the time a late answer arrives.
    std::shared_ptr<const bool> m_containerAlive;
    std::vector<std::function<void(std::optional<QString>)>> _pendingRequests;
    // The token of the session a sign-out is ending, until that sign-out is done.
    std::optional<QString> m_endingToken;
    // Renewals made here, old token to new: a late 401 of the old token is replayed with the new.
    QHash<QString, QString> m_renewals;
    std::function<void(const RequestOptions&)> m_replayObserver;
};

// A 403 whose "error" text contains "Store is inactive": the store is switched off for now, which
// says nothing about the request itself.
bool isStoreInactive(const HttpError& error);
