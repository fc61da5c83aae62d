/*
 * Caches one lazily built value per provider and carries changes from value to value. A read finds
 * or creates the provider's element, which runs the creation function with a Ref; watch() on that
 * Ref records who depends on whom. Setting a value keeps the element built, while invalidation
 * drops the value until the next read. Either way the watchers are invalidated first, then the
 * listeners run, then changed() wakes waiting coroutines. Asynchronous results are matched against
 * a generation, so those of a dropped build are ignored. Nothing here is locked, so it belongs on
 * one thread.
 */
#pragma once

// The app's one state container: providers are global descriptions, the container holds their
// values. Reading a provider creates its value on first use; watching one from another provider's
// creation makes the watcher rebuild when it changes; listeners (screens) are told of changes.

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/utils/result.h"

class ProviderContainer;
class ProviderBase;
class Ref;

namespace providers_detail {

// Emits changed() whenever the element's value changes; lets coroutines await a change.
class ElementSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

class ElementBase {
public:
    ElementBase(ProviderContainer& container, const ProviderBase& provider)
        : m_container(container), m_provider(provider)
    {
    }
    virtual ~ElementBase();

    // Does nothing while a value is present. The Ref given to build() is a local of this call, so
    // a creation function must not store it, and a coroutine must take what it needs from it
    // before its first suspension.
    void ensureBuilt();
    // Does not rebuild; the next read does. The disposers run while the old value still exists,
    // then it is cleared. Listeners are told even if nothing was built.
    void invalidate();             // drop the value, tell listeners and dependents
    // Watchers are invalidated before this element's own listeners run, so a listener that reads a
    // watcher gets a value built from the new one. Silent once the container is being destroyed.
    void notifyListeners();        // value changed in place
    // Runs the disposers newest first, then takes this element out of the watcher sets of its
    // dependencies. The value itself stays until clearValue().
    void dispose();
    // Ends what the value has in flight for others (requests, statements) so that the steps
    // waiting on it resume now; true when something was ended.
    virtual bool endWorkInFlight() { return false; }

    int addListener(std::function<void()> fn);
    void removeListener(int id);

    ProviderContainer& container() const { return m_container; }
    const ProviderBase& provider() const { return m_provider; }

protected:
    friend class ::Ref;
    friend class ::ProviderContainer;
    virtual void build(Ref& ref) = 0;
    virtual void clearValue() = 0;

    // This and the provider are references, not owners: both must outlive the element.
    ProviderContainer& m_container;
    const ProviderBase& m_provider;
    bool m_built = false;
    bool m_building = false;
    std::vector<std::function<void()>> m_disposers;
    // Emptied when a change is told; a watcher comes back in with its next build. Two changes
    // without a read in between therefore invalidate it once.
    std::set<ElementBase*> m_dependents;
    std::set<ElementBase*> m_dependencies;
    // Called from a copy in the order of their ids, oldest first; one that an earlier listener
    // removed meanwhile is skipped.
    std::map<int, std::function<void()>> m_listeners;
    int m_nextListener = 1;
    // Bumps on every rebuild so late async completions of an old build are dropped.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);

public:
    ElementSignals emitter;
};

} // namespace providers_detail

// The container finds elements by the address of this object, hence no copies: a copy would be
// another provider with a value of its own. Two providers may share a name. The object must
// outlive the containers that use it.
class ProviderBase {
public:
    explicit ProviderBase(QString name) : m_name(std::move(name)) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    const QString& name() const { return m_name; }
    virtual std::unique_ptr<providers_detail::ElementBase> createElement(ProviderContainer& c) const = 0;

private:
    QString m_name;
};

// A replacement of one provider's creation, for tests and for start-up's one override.
struct Override {
    const ProviderBase* provider;
    std::function<std::unique_ptr<providers_detail::ElementBase>(ProviderContainer&)> make;
};

class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    // Passes on what the element's get() returns, usually a reference into the cached value. A
    // later change or invalidation replaces that value, so copy it before anything that may
    // trigger one, such as an await.
    template <class P>
    decltype(auto) read(const P& provider)
    {
        auto& e = elementFor<P>(provider);
        e.ensureBuilt();
        return e.get();
    }

    // Calls fn whenever the provider's value changes, until the subscription or context ends.
    template <class P>
    int listen(const P& provider, QObject* context, std::function<void()> fn)
    {
        auto& e = element(provider);
        // Built now because a provider hooks onto those it watches while it builds; unbuilt, it
        // would hear of none of their changes. fn is not called for the present value.
        e.ensureBuilt();
        return subscribe(e, context, std::move(fn));
    }
    // Ids count from 1 within each provider, so the id must be given with the provider it came
    // from. An unknown id is ignored.
    void unlisten(const ProviderBase& provider, int id);

    void invalidate(const ProviderBase& provider);
    // False once the container is being destroyed; coroutines that outlive it check it after
    // every await before touching the container again.
    std::shared_ptr<const bool> aliveFlag() const { return m_alive; }
    // True from the element's creation, even if its value was never built or has been dropped.
    // Asking creates nothing.
    bool exists(const ProviderBase& provider) const { return m_elements.count(&provider) != 0; }
    bool isDestroying() const { return m_destroying; }

    template <class P>
    typename P::ElementType& elementFor(const P& provider)
    {
        // Holds because createElement() and the override helpers of a provider make its own
        // ElementType. An Override filled in by hand must do the same, as nothing checks it at run
        // time.
        return static_cast<typename P::ElementType&>(element(provider));
    }

    providers_detail::ElementBase& element(const ProviderBase& provider);

private:
    int subscribe(providers_detail::ElementBase& e, QObject* context, std::function<void()> fn);
    // Looked at when an element is first created; the last override given for a provider wins.
    std::map<const ProviderBase*, std::function<std::unique_ptr<providers_detail::ElementBase>(ProviderContainer&)>> m_overrides;
    std::map<const ProviderBase*, std::unique_ptr<providers_detail::ElementBase>> m_elements;
    // An element enters when it is created, before its value is built: if A is read first and its
    // build reads B, the order is A, B. The destructor walks it backwards.
    std::vector<const ProviderBase*> m_creationOrder;
    bool m_destroying = false;
    // Receiver of the destroyed() connections of listening contexts, as the container is no
    // QObject itself. When it goes, Qt drops these connections, so a context that outlives the
    // container does not call into it. While the destructor still runs, m_destroying holds such
    // calls back.
    std::unique_ptr<QObject> m_guard = std::make_unique<QObject>();
    // Shared, so that a coroutine can still read the flag after the container is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// True while both an object and the container it works in still exist; `*guard` reads it.
struct LifetimeGuard {
    std::shared_ptr<const bool> object;
    std::shared_ptr<const bool> container;
    // Reads both flags without a null check, so both pointers must be set.
    bool operator*() const { return *object && *container; }
};

// What a provider's creation function sees.
class Ref {
public:
    Ref(ProviderContainer& container, providers_detail::ElementBase* self) : m_container(container), m_self(self) {}

    ProviderContainer& container() const { return m_container; }

    template <class P>
    decltype(auto) read(const P& provider)
    {
        return m_container.read(provider);
    }

    // Read and rebuild this provider when the watched one changes.
    template <class P>
    decltype(auto) watch(const P& provider)
    {
        auto& e = m_container.elementFor(provider);
        e.ensureBuilt();
        // Without an owning element this is a plain read. Otherwise the link is kept on both
        // sides: the watched one needs it to invalidate this element, and this one to withdraw
        // when it is disposed.
        if (m_self && &e != m_self) {
            e.m_dependents.insert(m_self);
            m_self->m_dependencies.insert(&e);
        }
        return e.get();
    }

    template <class P>
    void listen(const P& provider, std::function<void()> fn)
    {
        // Unlike watch(), a change calls fn and leaves this provider's value in place. The
        // listener is tied to the present build: it is removed on disposal, so a rebuild that
        // listens again does not add a second one.
        auto& e = m_container.elementFor(provider);
        e.ensureBuilt();
        const int id = e.addListener(std::move(fn));
        auto* target = &e;
        auto* container = &m_container;
        const ProviderBase* key = &provider;
        onDispose([container, target, id, key] {
            if (container->exists(*key))
                target->removeListener(id);
        });
    }

    void invalidate(const ProviderBase& provider) { m_container.invalidate(provider); }
    void invalidateSelf()
    {
        if (m_self)
            m_self->invalidate();
    }
    // Runs before each rebuild and when the container ends, in reverse order of registration.
    // Without an owning element fn is dropped.
    void onDispose(std::function<void()> fn)
    {
        if (m_self)
            m_self->m_disposers.push_back(std::move(fn));
    }

private:
    ProviderContainer& m_container;
    providers_detail::ElementBase* m_self;
};

// ---- Provider<T>: a value created on first read and cached.

template <class T>
class Provider : public ProviderBase {
public:
    using Create = std::function<T(Ref&)>;
    class Element final : public providers_detail::ElementBase {
    public:
        Element(ProviderContainer& c, const ProviderBase& p, Create create)
            : ElementBase(c, p), m_create(std::move(create))
        {
        }
        // Valid after ensureBuilt(); before it, or after clearValue(), the optional is empty.
        const T& get() const { return *m_value; }
        bool endWorkInFlight() override
        {
            // Chosen at compile time: pointer-like values whose target has endWorkInFlight() are
            // asked, for instance a shared_ptr to such a class; for other types the answer is
            // false.
            if constexpr (requires(const T& v) { bool(v); v->endWorkInFlight(); }) {
                // Two tests: the optional is empty before the build, and the pointer in it may be
                // null.
                if (m_value && *m_value)
                    return (*m_value)->endWorkInFlight();
            }
            return false;
        }

    protected:
        void build(Ref& ref) override { m_value.emplace(m_create(ref)); }
        void clearValue() override { m_value.reset(); }

    private:
        Create m_create;
        std::optional<T> m_value;
    };
    using ElementType = Element;

    Provider(QString name, Create create) : ProviderBase(std::move(name)), m_create(std::move(create)) {}

    std::unique_ptr<providers_detail::ElementBase> createElement(ProviderContainer& c) const override
    {
        return std::make_unique<Element>(c, *this, m_create);
    }
    Override overrideWith(Create create) const
    {
        // Captures the provider's address and makes the same Element type, so the override keeps
        // the provider's key and elementFor() can cast it.
        return {this, [this, create](ProviderContainer& c) { return std::make_unique<Element>(c, *this, create); }};
    }
    Override overrideWithValue(T value) const
    {
        return overrideWith([value](Ref&) { return value; });
    }

private:
    Create m_create;
};

// ---- StateProvider<T>: a cell that can be set; listeners hear every change.

template <class T>
class StateProvider : public ProviderBase {
public:
    using Create = std::function<T(Ref&)>;
    class Element final : public providers_detail::ElementBase {
    public:
        Element(ProviderContainer& c, const ProviderBase& p, Create create)
            : ElementBase(c, p), m_create(std::move(create))
        {
        }
        const T& get() const { return *m_value; }
        void set(T value)
        {
            // Without this, the first read after a set would build and overwrite it: with the
            // initial value 0, set(5) on an unbuilt cell would read back as 0. The comparison
            // below needs a value too.
            ensureBuilt();
            // Setting 3 over 3 tells nobody. A type without == cannot be compared, so each set of
            // it counts as a change.
            if constexpr (requires(const T& a, const T& b) { a == b; }) {
                if (*m_value == value)
                    return;
            }
            m_value = std::move(value);
            notifyListeners();
        }

    protected:
        void build(Ref& ref) override { m_value.emplace(m_create(ref)); }
        // Invalidating a cell loses what was set: the next read runs the creation function again
        // and gives the initial value.
        void clearValue() override { m_value.reset(); }

    private:
        Create m_create;
        std::optional<T> m_value;
    };
    using ElementType = Element;

    StateProvider(QString name, Create create) : ProviderBase(std::move(name)), m_create(std::move(create)) {}
    StateProvider(QString name, T initial)
        : ProviderBase(std::move(name)), m_create([initial](Ref&) { return initial; })
    {
    }

    std::unique_ptr<providers_detail::ElementBase> createElement(ProviderContainer& c) const override
    {
        return std::make_unique<Element>(c, *this, m_create);
    }
    Override overrideWithValue(T value) const
    {
        return {this, [this, value](ProviderContainer& c) {
                    return std::make_unique<Element>(c, *this, [value](Ref&) { return value; });
                }};
    }

private:
    Create m_create;
};

// Writes a state provider's cell.
template <class T>
void setState(ProviderContainer& container, const StateProvider<T>& provider, T value)
{
    // T is deduced from the provider and from the value, so both must agree exactly: a string
    // literal for a StateProvider<QString> does not compile.
    container.elementFor(provider).set(std::move(value));
}

// ---- AsyncValue<T> and FutureProvider<T>.

template <class T>
class AsyncValue {
public:
    enum class Kind { Loading, Data, Error };
    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_kind = Kind::Data;
        v.m_value = std::move(value);
        return v;
    }
    static AsyncValue error(QString message)
    {
        AsyncValue v;
        v.m_kind = Kind::Error;
        v.m_error = std::move(message);
        return v;
    }
    Kind kind() const { return m_kind; }
    bool isLoading() const { return m_kind == Kind::Loading; }
    bool hasValue() const { return m_kind == Kind::Data; }
    bool hasError() const { return m_kind == Kind::Error; }
    // For the Data state alone; while loading or after an error the optional is empty.
    // valueOrNull() can be called in each state.
    const T& value() const { return *m_value; }
    const T* valueOrNull() const { return m_value ? &*m_value : nullptr; }
    const QString& error() const { return m_error; }

    template <class OnData, class OnLoading, class OnError>
    auto when(OnData&& onData, OnLoading&& onLoading, OnError&& onError) const
    {
        // The return type is deduced from three return statements, so the callbacks must return
        // exactly the same type; an int beside a double does not compile.
        switch (m_kind) {
        case Kind::Data: return onData(*m_value);
        case Kind::Error: return onError(m_error);
        case Kind::Loading: break;
        }
        return onLoading();
    }

private:
    Kind m_kind = Kind::Loading;
    std::optional<T> m_value;
    QString m_error;
};

template <class T>
class FutureProvider : public ProviderBase {
public:
    using Create = std::function<QCoro::Task<Result<T>>(Ref&)>;
    class Element final : public providers_detail::ElementBase {
    public:
        Element(ProviderContainer& c, const ProviderBase& p, Create create)
            : ElementBase(c, p), m_create(std::move(create))
        {
        }
        const AsyncValue<T>& get() const { return m_value; }
        void setValue(AsyncValue<T> v)
        {
            m_value = std::move(v);
            notifyListeners();
        }
        // Resolves once the current build has finished.
        QCoro::Task<AsyncValue<T>> future();

    protected:
        void build(Ref& ref) override
        {
            // Must come before run(): QCoro tasks start at once, and one that never suspends sets
            // its result inside the next line. In the other order that result would be overwritten
            // with loading.
            m_value = AsyncValue<T>::loading();
            run(m_create(ref), std::weak_ptr<int>(m_generation), *m_generation);
        }
        void clearValue() override { m_value = AsyncValue<T>::loading(); }

    private:
        static QCoro::Task<> runImpl(Element* self, QCoro::Task<Result<T>> task, std::weak_ptr<int> alive, int gen)
        {
            AsyncValue<T> out;
            try {
                Result<T> r = co_await std::move(task);
                out = r ? AsyncValue<T>::data(std::move(*r)) : AsyncValue<T>::error(r.error());
            } catch (const std::exception& e) {
                // A thrown exception ends as an error value like a failed Result, so the provider
                // does not stay in loading.
                out = AsyncValue<T>::error(QString::fromUtf8(e.what()));
            }
            // The element may be gone or rebuilt by now, so self must not be touched before this
            // check. A build started at generation 0 holds gen 0; invalidate() raises that counter
            // to 1 and replaces it, so the lock fails or the numbers differ. Destroying the
            // element lets the counter go as well.
            auto token = alive.lock();
            if (!token || *token != gen)
                co_return;
            self->setValue(std::move(out));
        }
        void run(QCoro::Task<Result<T>> task, std::weak_ptr<int> alive, int gen)
        {
            // The returned task is dropped on purpose: the coroutine runs on by itself and reports
            // through setValue().
            runImpl(this, std::move(task), std::move(alive), gen);
        }
        Create m_create;
        AsyncValue<T> m_value;
    };
    using ElementType = Element;

    FutureProvider(QString name, Create create) : ProviderBase(std::move(name)), m_create(std::move(create)) {}
    std::unique_ptr<providers_detail::ElementBase> createElement(ProviderContainer& c) const override
    {
        return std::make_unique<Element>(c, *this, m_create);
    }
    Override overrideWith(Create create) const
    {
        return {this, [this, create](ProviderContainer& c) { return std::make_unique<Element>(c, *this, create); }};
    }
    Override overrideWithValue(T value) const
    {
        return overrideWith([value](Ref&) -> QCoro::Task<Result<T>> {
            // The captured value serves later rebuilds too, so a copy is handed out. With no await
            // inside, the provider has its value as soon as it is built.
            Result<T> copy = value;
            co_return copy;
        });
    }

private:
    Create m_create;
};

// ---- Notifiers: a QObject holding state, whose changed() reaches the container's listeners.

class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    // Declared in this plain class because moc does not support Q_OBJECT in templates, and
    // StateNotifier is one.
    void changed();
};

template <class S>
class StateNotifier : public Notifier {
public:
    explicit StateNotifier(S initial = S{}) : m_state(std::move(initial)) {}
    const S& state() const { return m_state; }

protected:
    void setState(S state)
    {
        // No comparison with the old state, unlike StateProvider: setting an equal state is
        // announced too. The state is stored first, so whoever hears changed() reads the new one.
        m_state = std::move(state);
        Q_EMIT changed();
    }

private:
    S m_state;
};

template <class N>
class NotifierProvider : public ProviderBase {
public:
    using Create = std::function<std::shared_ptr<N>(Ref&)>;
    class Element final : public providers_detail::ElementBase {
    public:
        Element(ProviderContainer& c, const ProviderBase& p, Create create)
            : ElementBase(c, p), m_create(std::move(create))
        {
        }
        N& get() const { return *m_value; }

    protected:
        void build(Ref& ref) override
        {
            m_value = m_create(ref);
            // Needs a non-null notifier from the creation function. A change of state keeps the
            // notifier and tells listeners; providers that watch it are rebuilt.
            QObject::connect(m_value.get(), &Notifier::changed, m_value.get(), [this] { notifyListeners(); });
        }
        void clearValue() override
        {
            // Others may share the notifier and keep it alive after the element lets go; its later
            // signals must not reach this element as if they came from the current value. The null
            // receiver cuts all connections to changed(), including those made elsewhere.
            if (m_value)
                QObject::disconnect(m_value.get(), &Notifier::changed, nullptr, nullptr);
            m_value.reset();
        }

    private:
        Create m_create;
        std::shared_ptr<N> m_value;
    };
    using ElementType = Element;

    NotifierProvider(QString name, Create create) : ProviderBase(std::move(name)), m_create(std::move(create)) {}
    std::unique_ptr<providers_detail::ElementBase> createElement(ProviderContainer& c) const override
    {
        return std::make_unique<Element>(c, *this, m_create);
    }
    Override overrideWith(Create create) const
    {
        return {this, [this, create](ProviderContainer& c) { return std::make_unique<Element>(c, *this, create); }};
    }

private:
    Create m_create;
};

// ---- Families: one provider per argument value, created on first use and kept.

template <class P, class Arg>
class Family {
public:
    using Make = std::function<std::unique_ptr<P>(const Arg&)>;
    Family(QString name, Make make) : m_name(std::move(name)), m_make(std::move(make)) {}
    const P& operator()(const Arg& arg) const
    {
        // The same argument gives the same provider object, and so the same cached value in a
        // container. The map holds pointers and nothing is erased, so the returned reference lasts
        // as long as the family. Arg needs an operator<, by which the map orders its keys.
        auto it = m_members.find(arg);
        if (it == m_members.end())
            it = m_members.emplace(arg, m_make(arg)).first;
        return *it->second;
    }
    const QString& name() const { return m_name; }

private:
    QString m_name;
    Make m_make;
    mutable std::map<Arg, std::unique_ptr<P>> m_members;
};

template <class P, class Arg, class F>
Family<P, Arg> makeFamily(QString name, F create)
{
    return Family<P, Arg>(name, [name, create](const Arg& arg) {
        // The argument is copied into the creation function, which runs later and again on each
        // rebuild, when the caller's own may be gone. The members of a family share its name.
        return std::make_unique<P>(name, [create, arg](Ref& ref) { return create(ref, arg); });
    });
}

// ---- FutureProvider's future(): wait for the current build.

#include <qcoro/qcorosignal.h>

template <class T>
QCoro::Task<AsyncValue<T>> FutureProvider<T>::Element::future()
{
    // Starts the build if there is none, then checks again after each changed(), since a signal
    // can also announce a loading value. An error ends the wait just as data does.
    ensureBuilt();
    while (m_value.isLoading())
        co_await qCoro(&emitter, &providers_detail::ElementSignals::changed);
    // A copy: QCoro's return_value moves from an lvalue it is given, which would empty the element.
    AsyncValue<T> value = m_value;
    co_return value;
}

// Awaits a future provider's current value.
template <class T>
QCoro::Task<AsyncValue<T>> readFuture(ProviderContainer& container, const FutureProvider<T>& provider)
{
    return container.elementFor(provider).future();
}
