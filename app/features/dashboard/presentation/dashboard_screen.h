#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "features/dashboard/presentation/navigation_items.h"

class ProviderContainer;
class QAbstractButton;
class QStackedWidget;
class User;

// The signed-in main screen: the destinations of the user's role in a side rail (wide windows)
// or a bottom bar (below 1,100 px), the terms gate, the cashier's shift gate, the connection chip,
// the first-run wizard and the update check after the first frame.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Terms, ForcedLogout, Main };

    explicit DashboardScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~DashboardScreen() override;

    View view() const { return m_view; }
    int selectedIndex() const { return m_selectedIndex; }
    const QList<NavigationItem>& navigationItems() const { return m_items; }
    bool isDesktopLayout() const { return m_desktop; }
    // The selected destination's page as shown (its screen, or the shift gate's view).
    QWidget* currentContent() const;
    // The rail or the bottom bar; null with a single destination or outside the main view.
    QWidget* navigationBar() const { return m_nav; }
    QList<QAbstractButton*> navigationButtons() const { return m_navButtons; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class DestinationPage;

    void rebuild();
    void showView(View view);
    QList<NavigationItem> _getNavigationItems(const std::optional<User>& user, bool isDesktop) const;
    void _onItemTapped(int index);
    void _buildDesktopLayout(const QList<NavigationItem>& items);
    void _buildMobileLayout(const QList<NavigationItem>& items);
    void buildNavigation(const QList<NavigationItem>& items, bool rail);
    QWidget* _buildStatusIndicator();
    QWidget* _buildShiftRequiredView();
    QWidget* _buildForceLogoutView();
    QWidget* _buildSettingsTab();
    QWidget* createScreen(const NavigationItem& item, const User& user);
    void syncPages(const User& user);
    void updateShiftGates();
    void updateBadges();
    void updateStatusChip();
    void subscribeShift(bool wanted);
    void subscribeBadge(bool wanted);
    void onOnboardingChanged();
    QCoro::Task<> openSetupWizard();
    void watchUploadRefusals();
    QCoro::Task<> showStoredUploadRefusals();
    QCoro::Task<> checkServerStatus();
    QCoro::Task<> forcedLogout();

    ProviderContainer& m_container;
    View m_view = View::Main;
    bool m_viewBuilt = false;
    int m_selectedIndex = 0;
    bool m_desktop = false;
    QList<NavigationItem> m_items;

    QStackedWidget* m_views = nullptr;
    QPointer<QWidget> m_termsView;
    QPointer<QWidget> m_forcedLogoutView;
    QWidget* m_main = nullptr;
    QWidget* m_chip = nullptr;
    QWidget* m_railHost = nullptr;
    QWidget* m_bottomHost = nullptr;
    QWidget* m_divider = nullptr;
    QStackedWidget* m_contentStack = nullptr;
    QWidget* m_nav = nullptr;
    QList<QAbstractButton*> m_navButtons;
    QMap<Destination, QPointer<DestinationPage>> m_pages;

    std::optional<int> m_shiftListen;
    std::optional<int> m_badgeListen;
    bool m_updateCheckScheduled = false;
    bool m_watchingRefusals = false;
    QPointer<QWidget> m_wizard;
};
