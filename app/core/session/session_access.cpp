/*
 * Supplies the session that the core reads through sessionAccessProvider. The provider calls the
 * factory stored by setSessionAccessFactory(), or falls back to a session that is permanently
 * signed out, so readers need no separate case for a program without sign-in.
 */
#include "core/session/session_access.h"

#include <QDebug>

SessionAccess::~SessionAccess() = default;

namespace {

// What a program that never named the session's source sees: nobody is signed in.
class SignedOutSession final : public SessionAccess {
public:
    std::optional<QString> accessToken() const override { return std::nullopt; }
    bool sessionEnded() const override { return false; }
    bool hasRefreshToken() const override { return false; }
    QCoro::Task<Result<QString>> refreshAccessToken() override
    {
        // Callers get an ordinary error result, the same kind a failed renewal can give.
        co_return Err(QStringLiteral("No session to renew"));
    }
    QCoro::Task<> signOut() override { co_return; }
    std::optional<qint64> currentBranchId() const override { return std::nullopt; }
    std::optional<qint64> currentUserId() const override { return std::nullopt; }
    std::optional<qint64> currentStoreId() const override { return std::nullopt; }
    void markStoreInactive() override {}
    // The callback is dropped because this session never changes.
    void listen(QObject*, std::function<void()>) override {}
};

// A function-local static: set from other libraries' static initialisers, whatever their order.
SessionAccessFactory& sessionAccessFactory()
{
    static SessionAccessFactory factory;
    return factory;
}

} // namespace

void setSessionAccessFactory(SessionAccessFactory factory)
{
    sessionAccessFactory() = std::move(factory);
}

const Provider<std::shared_ptr<SessionAccess>> sessionAccessProvider("sessionAccessProvider", [](Ref& ref) {
    // Looked up when the provider builds its value, so a factory set after that does not replace a
    // session already built.
    const SessionAccessFactory& factory = sessionAccessFactory();
    if (factory)
        return factory(ref);
    qWarning() << "No session source was registered; requests go out without a session";
    return std::static_pointer_cast<SessionAccess>(std::make_shared<SignedOutSession>());
});
