#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

#include "core/providers/provider_container.h"
#include "core/utils/result.h"
#include "core/widgets/request_cards.h"
#include "features/auth/models/user.h"

class QPushButton;
class QToolButton;
enum class AppIcon;

// What tells one request screen from another when it is built.
struct RequestScreenLook {
    QString objectName;
    QString title;
    QString refreshText;
    AppIcon emptyIcon;
    QString emptyText;
    AppIcon addIcon;
    QString addText;
    QString addObjectName;
};

// The frame the employee request screens share: a refresh action (F5), a body showing a spinner,
// an empty view or the cards, and a main action below; redrawn when the signed-in user changes.
// Who may decide what stays with each screen.
class RequestScreen : public QWidget {
    Q_OBJECT
public:
    ~RequestScreen() override;

    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    void loaded();

protected:
    RequestScreen(ProviderContainer& container, const RequestScreenLook& look, QWidget* parent);

    // Draws the body from the state held: the spinner, the empty view or a card per item.
    virtual void rebuild();
    virtual int cardCount() const = 0;
    // The card of item `index`, on the body's cards host.
    virtual QWidget* newCard(int index, const std::optional<User>& signedIn) = 0;
    // The refresh action and the main action.
    virtual void reload() = 0;
    virtual void add() = 0;

    // Draws now and again whenever the signed-in user changes; the last step of a constructor.
    void watchSignedInUser();

    // Awaits a list into `into`; on success the loading ends and the body is drawn again.
    template <class T>
    QCoro::Task<> loadList(QList<T>& into, QCoro::Task<Result<QList<T>>> loading)
    {
        auto fetching = fetchRequestList(QPointer<QWidget>(this), m_container.aliveFlag(), std::move(loading));
        std::optional<QList<T>> list = co_await std::move(fetching);
        if (!list)
            co_return;
        into = std::move(*list);
        m_loading = false;
        rebuild();
        Q_EMIT loaded();
    }

    // A decision button for request `id`: disabled while one is under way, `decide` on a click.
    void wireDecision(QPushButton* button, qint64 id, std::function<void()> decide);
    // Awaits a decision on request `id` that was marked busy; says how it went. True when it
    // was taken and the screen is still there.
    QCoro::Task<bool> awaitDecision(qint64 id, QCoro::Task<VoidResult> sending, QString doneText);

    ProviderContainer& m_container;
    bool m_loading = true;
    // Requests with a decision under way.
    QSet<qint64> m_busy;
    RequestListBody* m_body = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QPushButton* m_addButton = nullptr;
};
