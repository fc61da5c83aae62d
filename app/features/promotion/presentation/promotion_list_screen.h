#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/providers/provider_container.h"
#include "features/promotion/models/promotion.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

// The store's promotions as cards with their status, type, dates, code and usage; opens the
// editor to add or change one and reloads the list after a save.
class PromotionListScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, Empty, List };
    // How a promotion reads on its card.
    enum class Status { Active, Expired, NotYetValid, Inactive };

    explicit PromotionListScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~PromotionListScreen() override;

    View view() const { return m_view; }
    // A promotion is active through the whole of its end date, like the till applies it.
    static Status statusOf(const promotion::Promotion& promotion, const QDateTime& now);
    static QString statusText(Status status);

    // Reloads promotionsProvider (the refresh action, F5 and the retry button).
    void refresh();
    // Opens the editor for `promotion`, or for a new one; the list reloads after a save.
    QCoro::Task<> openEditor(std::optional<promotion::Promotion> promotion);

private:
    void rebuild();

    ProviderContainer& m_container;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    View m_view = View::Loading;
    QStackedWidget* m_body = nullptr;
    QLabel* m_errorDetail = nullptr;
    QWidget* m_cardsHost = nullptr;
    QVBoxLayout* m_cards = nullptr;
};
