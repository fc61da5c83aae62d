#include "core/session/user_choices.h"

#include <QObject>

#include <vector>

#include "core/session/session_access.h"

namespace {

struct Entry {
    const ProviderBase* provider;
    UserChoice::Reset reset;
};

// A function-local static: filled from the static initialisers of both libraries, in any order.
std::vector<Entry>& registry()
{
    static std::vector<Entry> entries;
    return entries;
}

// Who the session's choices belong to: the user and the store (none when signed out).
std::optional<std::pair<qint64, std::optional<qint64>>> ownerOf(const SessionAccess& session)
{
    const std::optional<qint64> user = session.currentUserId();
    if (!user)
        return std::nullopt;
    return std::make_pair(*user, session.currentStoreId());
}

} // namespace

UserChoice::UserChoice(const ProviderBase& provider, Reset reset)
{
    registry().push_back({&provider, std::move(reset)});
}

QStringList userChoiceNames()
{
    QStringList names;
    for (const Entry& e : registry())
        names << e.provider->name();
    return names;
}

void resetUserChoices(ProviderContainer& container)
{
    // A copy: a reset may create providers that register nothing, but never change the list.
    const std::vector<Entry> entries = registry();
    for (const Entry& e : entries) {
        if (!container.exists(*e.provider))
            continue;
        if (e.reset)
            e.reset(container);
        else
            container.invalidate(*e.provider);
    }
}

UserChoicesGuard::UserChoicesGuard(ProviderContainer& container)
    : m_container(container), m_context(std::make_unique<QObject>())
{
    const std::shared_ptr<SessionAccess> session = m_container.read(sessionAccessProvider);
    m_owner = ownerOf(*session);
    session->listen(m_context.get(), [this] { onSessionChanged(); });
}

UserChoicesGuard::~UserChoicesGuard() = default;

void UserChoicesGuard::onSessionChanged()
{
    if (m_container.isDestroying())
        return;
    const auto now = ownerOf(*m_container.read(sessionAccessProvider));
    // A renewed token or a refreshed profile keeps the owner. Reset again when the next owner
    // arrives: a screen still open at sign-out may have read a list again while nobody was signed in.
    if (now == m_owner)
        return;
    m_owner = now;
    resetUserChoices(m_container);
}

const Provider<std::shared_ptr<UserChoicesGuard>> userChoicesProvider("userChoicesProvider", [](Ref& ref) {
    return std::make_shared<UserChoicesGuard>(ref.container());
});
