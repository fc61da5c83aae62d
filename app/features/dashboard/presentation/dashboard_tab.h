#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ProviderContainer;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// The sales statistics of a chosen period: period chips, offline and role badges, the owner's
// gateway balance, two totals, the sales chart and the latest transactions.
class DashboardTab : public QWidget {
    Q_OBJECT
public:
    explicit DashboardTab(ProviderContainer& container, QWidget* parent = nullptr);
    ~DashboardTab() override;

    // Asks for the figures again; the shown ones stay until the new ones arrive.
    void refresh();
    // What a chip press does (a press on the selected chip does nothing).
    QCoro::Task<> choosePeriod(QString periodLabel);

    QString _getFilterDescription() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* _buildHeader();
    QPushButton* _buildFilterChip(const QString& periodLabel, bool isCustom = false);
    QWidget* _buildContent(const QJsonObject& stats);
    QWidget* _buildMetricCard(const QString& objectName, const QString& caption, const QString& value, int icon,
                              unsigned color);
    QWidget* _buildBalanceCard();
    QWidget* _buildOrderTile(const QJsonObject& order);

    void render();
    void refreshChips();

    ProviderContainer& m_container;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QLabel* m_description = nullptr;
    QList<QPushButton*> m_chips;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_errorView = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_contentHolder = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_content = nullptr;
    bool m_refreshing = false;
    bool m_left = false;
    bool m_picking = false;
};
