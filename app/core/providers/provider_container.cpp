#include "core/providers/provider_container.h"

#include <QDebug>

namespace providers_detail {

ElementBase::~ElementBase() = default;

void ElementBase::ensureBuilt()
{
    if (m_built || m_building)
        return;
    m_building = true;
    Ref ref(m_container, this);
    build(ref);
    m_building = false;
    m_built = true;
}

void ElementBase::dispose()
{
    auto disposers = std::move(m_disposers);
    m_disposers.clear();
    for (auto it = disposers.rbegin(); it != disposers.rend(); ++it)
        (*it)();
    for (auto* dep : m_dependencies)
        dep->m_dependents.erase(this);
    m_dependencies.clear();
}

void ElementBase::invalidate()
{
    ++*m_generation;
    m_generation = std::make_shared<int>(*m_generation);
    if (m_built) {
        dispose();
        clearValue();
        m_built = false;
    }
    notifyListeners();
}

void ElementBase::notifyListeners()
{
    // Steps ended while the container goes tell nobody: the screens are going too.
    if (m_container.isDestroying())
        return;
    // Dependents rebuild lazily; their own listeners hear of it now.
    auto dependents = m_dependents;
    m_dependents.clear();
    for (auto* d : dependents)
        d->invalidate();
    auto listeners = m_listeners;
    for (auto& [id, fn] : listeners)
        if (m_listeners.count(id))
            fn();
    Q_EMIT emitter.changed();
}

int ElementBase::addListener(std::function<void()> fn)
{
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(fn));
    return id;
}

void ElementBase::removeListener(int id)
{
    m_listeners.erase(id);
}

} // namespace providers_detail

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
{
    for (auto& o : overrides)
        m_overrides[o.provider] = std::move(o.make);
}

ProviderContainer::~ProviderContainer()
{
    *m_alive = false;
    m_destroying = true;
    // Requests and statements still in flight end first, while every provider is still there:
    // the steps waiting on them resume now (and find the container gone) instead of holding the
    // client or the database, and themselves, for ever. A resumed step may start another one,
    // hence the rounds.
    for (int round = 0; round < 10; ++round) {
        bool ended = false;
        const std::vector<const ProviderBase*> order = m_creationOrder;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            auto found = m_elements.find(*it);
            if (found != m_elements.end() && found->second->endWorkInFlight())
                ended = true;
        }
        if (!ended)
            break;
    }
    // Dispose in reverse creation order so later providers can still use earlier ones.
    for (auto it = m_creationOrder.rbegin(); it != m_creationOrder.rend(); ++it) {
        auto found = m_elements.find(*it);
        if (found != m_elements.end())
            found->second->dispose();
    }
    for (auto it = m_creationOrder.rbegin(); it != m_creationOrder.rend(); ++it)
        m_elements.erase(*it);
}

providers_detail::ElementBase& ProviderContainer::element(const ProviderBase& provider)
{
    auto it = m_elements.find(&provider);
    if (it != m_elements.end())
        return *it->second;
    auto o = m_overrides.find(&provider);
    auto element = o != m_overrides.end() ? o->second(*this) : provider.createElement(*this);
    auto& ref = *element;
    m_elements.emplace(&provider, std::move(element));
    m_creationOrder.push_back(&provider);
    return ref;
}

int ProviderContainer::subscribe(providers_detail::ElementBase& e, QObject* context, std::function<void()> fn)
{
    if (!context)
        return e.addListener(std::move(fn));
    QPointer<QObject> guard(context);
    const int id = e.addListener([guard, fn = std::move(fn)] {
        if (guard)
            fn();
    });
    const ProviderBase* key = &e.provider();
    QObject::connect(context, &QObject::destroyed, m_guard.get(), [this, key, id] {
        if (!m_destroying)
            unlisten(*key, id);
    });
    return id;
}

void ProviderContainer::unlisten(const ProviderBase& provider, int id)
{
    auto it = m_elements.find(&provider);
    if (it != m_elements.end())
        it->second->removeListener(id);
}

void ProviderContainer::invalidate(const ProviderBase& provider)
{
    auto it = m_elements.find(&provider);
    if (it != m_elements.end())
        it->second->invalidate();
}
