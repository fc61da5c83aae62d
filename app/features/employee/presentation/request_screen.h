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
#include "core/utils/record_list.h"
#include "core/utils/result.h"
#include "core/widgets/request_cards.h"
#include "features/auth/models/user.h"

class QLabel;
class QPushButton;
class QToolButton;
enum class AppIcon;

// What tells one request screen from another when it is built: the page, its empty view and its
// main action below the body.
struct RequestScreenPage {
    QString objectName;
    QString title;
    QString refreshText;
    // How the line over the cards counts the records a load could not read ("pengajuan cuti").
    QString recordNoun = QStringLiteral("data");
};
struct RequestScreenEmpty {
    AppIcon icon;
    QString text;
};
struct RequestScreenAction {
    AppIcon icon;
    QString text;
    QString objectName;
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
    // A list has come; one overtaken by a newer load applies nothing.
    void loaded();

protected:
    RequestScreen(ProviderContainer& container, const RequestScreenPage& page, const RequestScreenEmpty& empty,
                  const RequestScreenAction& action, QWidget* parent);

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
    // As above, then the first load; the last step of a constructor.
    void start();

    // Awaits a list into `into`; on success the loading ends and the body is drawn again. A list
    // that arrives after a newer load was started is dropped: that one shows what stands.
    // The records it could not read are named over the cards.
    template <class T>
    QCoro::Task<> loadList(QList<T>& into, QCoro::Task<Result<RecordList<T>>> loading)
    {
        const int generation = ++m_listGeneration;
        auto fetching = fetchRequestList(QPointer<QWidget>(this), m_container.aliveFlag(), std::move(loading));
        std::optional<RecordList<T>> list = co_await std::move(fetching);
        if (!list)
            co_return;
        if (generation != m_listGeneration) {
            Q_EMIT loaded();
            co_return;
        }
        showUnreadableRecords(list->unreadable);
        into = std::move(*list);
        m_loading = false;
        rebuild();
        Q_EMIT loaded();
    }
    // Names the records the last load could not read (none hides the line).
    void showUnreadableRecords(const UnreadableRecords& unreadable);

    // A decision button for request `id`: disabled while one is under way, `decide` on a click.
    void wireDecision(QPushButton* button, qint64 id, std::function<void()> decide);
    // Awaits a decision on request `id` that was marked busy; says how it went, and reloads after
    // a failure. True when it was taken and the screen is still there.
    QCoro::Task<bool> awaitDecision(qint64 id, QCoro::Task<VoidResult> sending, QString doneText);

    ProviderContainer& m_container;
    bool m_loading = true;
    int m_listGeneration = 0;
    // Requests with a decision under way.
    QSet<qint64> m_busy;
    RequestListBody* m_body = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QPushButton* m_addButton = nullptr;
    QLabel* m_unreadable = nullptr;
    QString m_recordNoun;
};

// A request screen over a list of `T` (each with an `id`): one framed card per request.
template <class T>
class RequestCardScreen : public RequestScreen {
public:
    const QList<T>& requests() const { return m_requests; }

protected:
    RequestCardScreen(ProviderContainer& container, QString cardName, const RequestScreenPage& page,
                      const RequestScreenEmpty& empty, const RequestScreenAction& action, QWidget* parent)
        : RequestScreen(container, page, empty, action, parent), m_cardName(std::move(cardName))
    {
    }

    // Fills the card of `request` (named, framed and carrying its id already).
    virtual void fillCard(const request_card::Card& card, const T& request, const std::optional<User>& signedIn) = 0;
    // Awaits the requests; on success they are shown.
    QCoro::Task<> loadRequests(QCoro::Task<Result<RecordList<T>>> loading) { return loadList(m_requests, std::move(loading)); }

    QList<T> m_requests;

private:
    int cardCount() const override { return int(m_requests.size()); }
    QWidget* newCard(int index, const std::optional<User>& signedIn) override
    {
        const T& request = m_requests.at(index);
        const request_card::Card card = request_card::create(m_body->cardsHost(), m_cardName, request.id);
        fillCard(card, request, signedIn);
        return card.frame;
    }

    QString m_cardName;
};
