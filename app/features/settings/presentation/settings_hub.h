#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "features/auth/models/user.h"
#include "core/widgets/app_icons.h"

class ProviderContainer;

// Every tile the hub can show.
enum class HubTile {
    StoreSettings, BranchSettings, Inventory, PaymentMethods, Promotions, Reservations,
    TransactionHistory, Accounting, ManageEmployees, CommissionSettings, ManageCategories, Crm,
    SelfOrderKiosk,
    PhotoAttendance, AttendanceHistory, AdvanceRequest, AdvanceManagement, WorkShiftMaster,
    ShiftAssignment, PayrollDashboard, LeavePermit, ChangeShift,
    OrderDisplay, CustomerDisplay, DeviceSettings, AppVersion, OpenCashDrawer, EditProfile,
    SecuritySettings, ShiftManagement,
    HelpSupport, Logout,
};

enum class HubGroupKind { Administration, Personnel, Account, Other };

struct HubTileSpec {
    HubTile tile;
    AppIcon icon;
    QColor color;
    QString title;
    bool isDestructive = false;
};

struct HubGroupSpec {
    HubGroupKind kind;
    AppIcon icon;
    QString title;
    QList<HubTileSpec> tiles;
};

// The groups and tiles a user sees at a width class; groups without tiles are left out.
QList<HubGroupSpec> settingsHubGroups(const std::optional<User>& user, bool isDesktop);

// The profile card's second line: "KASIR • Main".
QString hubRoleLine(const User& user);

// One tile: icon box, outward arrow (not on destructive tiles), title of at most two lines.
class HubTileCard : public QAbstractButton {
    Q_OBJECT
public:
    HubTileCard(const HubTileSpec& tileSpec, QWidget* parent = nullptr);
    HubTile tile() const { return m_spec.tile; }
    const HubTileSpec& tileSpec() const { return m_spec; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    HubTileSpec m_spec;
    bool m_hover = false;
};

// Lays its tiles out in rows of `columns`, each tile `aspect` times as wide as high, 16 px apart.
class HubTileGrid : public QWidget {
    Q_OBJECT
public:
    HubTileGrid(int columns, double aspect, QWidget* parent = nullptr);
    void addTile(HubTileCard* card);
    int columns() const { return m_columns; }
    const QList<HubTileCard*>& tiles() const { return m_tiles; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    int m_columns;
    double m_aspect;
    QList<HubTileCard*> m_tiles;
};

// The settings hub: the profile card and the groups of tiles; most tiles open another screen.
class SettingsHub : public QScrollArea {
    Q_OBJECT
public:
    SettingsHub(ProviderContainer& container, const std::optional<User>& user, bool isDesktop,
                QWidget* parent = nullptr);

    const QList<HubGroupSpec>& groups() const { return m_groups; }
    HubTileCard* tileCard(HubTile tile) const;
    QList<HubTileGrid*> grids() const;

private:
    QWidget* buildProfileCard();
    QWidget* buildSettingsGroup(const HubGroupSpec& group);
    void onTile(HubTile tile);
    void open(QWidget* screen);
    void showSelectBranch();
    void showRetailNotice();
    void checkForUpdates();
    QCoro::Task<> openCashDrawer();
    QCoro::Task<> confirmLogout();

    ProviderContainer& m_container;
    std::optional<User> m_user;
    bool m_isDesktop;
    QList<HubGroupSpec> m_groups;
    QList<HubTileCard*> m_cards;
};
