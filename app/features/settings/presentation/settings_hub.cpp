/*
 * Shows the settings start page: a profile card followed by titled groups of tiles. A free
 * function works out from the user's roles, the kind of store and the desktop flag which tiles
 * exist; the hub calls it once in its constructor and turns the result into cards on grids. The
 * grids compute their height from their width, so the page scrolls only vertically. A click hands
 * the tile's enum value to one switch, which pushes a screen, shows a notice or starts an action
 * such as opening the drawer or signing out.
 */
#include "features/settings/presentation/settings_hub.h"

#include <QDebug>
#include <QDialog>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

#include "core/theme/app_theme.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/accounting/presentation/accounting_screen.h"
#include "features/branch/presentation/branch_list_screen.h"
#include "features/commission/presentation/advance_management_screen.h"
#include "features/commission/presentation/advance_request_screen.h"
#include "features/commission/presentation/commission_settings_screen.h"
#include "features/commission/presentation/payroll_dashboard_screen.h"
#include "features/crm/presentation/customer_list_screen.h"
#include "features/dashboard/presentation/navigation_items.h"
#include "features/dashboard/presentation/screen_support.h"
#include "features/employee/presentation/attendance_history_screen.h"
#include "features/employee/presentation/attendance_screen.h"
#include "features/employee/presentation/employee_list_screen.h"
#include "features/employee/presentation/leave_permit_screen.h"
#include "features/employee/presentation/shift_assignment_screen.h"
#include "features/employee/presentation/shift_change_screen.h"
#include "features/employee/presentation/work_shift_management_screen.h"
#include "features/inventory/presentation/inventory_screen.h"
#include "features/auth/presentation/sign_out_question.h"
#include "features/auth/providers/auth_providers.h"
#include "features/order/presentation/order_display_screen.h"
#include "features/order/presentation/order_history_screen.h"
#include "features/payment/presentation/payment_method_list_screen.h"
#include "features/printer/services/receipt_printer_service.h"
#include "features/product/presentation/category_list_screen.h"
#include "features/profile/presentation/edit_profile_screen.h"
#include "features/profile/presentation/security_settings_screen.h"
#include "features/promotion/presentation/promotion_list_screen.h"
#include "features/reservation/presentation/reservation_list_screen.h"
#include "features/self_order/presentation/self_order_screen.h"
#include "features/settings/presentation/device_settings_screen.h"
#include "features/shift/presentation/shift_management_screen.h"
#include "features/store/presentation/store_settings_screen.h"
#include "features/support/presentation/support_chat_screen.h"
#include "l10n/app_localizations.h"

namespace {

// Each row is a key followed by its English and its Indonesian text; tr_() finds it by the key.
// Some rows repeat one text in both languages, so equal columns do not mean that a row is
// unfinished.
const L10nTable hubTexts({
    {"hubGroupAdministration", "ADMINISTRATION", "ADMINISTRASI"},
    {"hubGroupPersonnel", "Personnel & Payroll", "Personalia & Gaji"},
    {"hubGroupAccount", "ACCOUNT", "AKUN"},
    {"hubGroupOther", "Other", "Lainnya"},
    {"hubStoreSettings", "Store Settings", "Pengaturan Toko"},
    {"hubBranchSettings", "Branch Settings", "Pengaturan Cabang"},
    {"hubInventory", "Inventory", "Inventaris"},
    {"hubPaymentMethods", "Payment Methods", "Metode Pembayaran"},
    {"hubPromotions", "Promotions", "Promosi"},
    {"hubReservations", "Reservations", "Reservasi"},
    {"hubTransactionHistory", "Transaction History", "Riwayat Transaksi"},
    {"hubAccounting", "Accounting", "Akuntansi"},
    {"hubManageEmployees", "Manage Employees", "Kelola Karyawan"},
    {"hubCommissionSettings", "Commission Settings", "Pengaturan Komisi"},
    {"hubManageCategories", "Manage Categories", "Kelola Kategori"},
    {"hubCrm", "CRM & Customers", "CRM & Pelanggan"},
    {"hubSelfOrderKiosk", "Self Order Kiosk", "Kiosk Mandiri"},
    {"hubPhotoAttendance", "Photo Attendance", "Absensi Foto"},
    {"hubAttendanceHistory", "Attendance History", "Riwayat Absensi"},
    {"hubAdvanceRequest", "Advance Request", "Pengajuan Kasbon"},
    {"hubAdvanceManagement", "Advance Management", "Kelola Kasbon"},
    {"hubWorkShiftMaster", "Work Shift Master", "Master Shift Kerja"},
    {"hubShiftAssignment", "Shift Assignment", "Penjadwalan Shift"},
    {"hubPayrollDashboard", "Payroll Dashboard", "Dashboard Payroll"},
    {"hubLeavePermit", "Leave & Permit", "Cuti & Izin"},
    {"hubChangeShift", "Change Shift", "Tukar Shift"},
    {"hubOrderDisplay", "Order Display", "Layar Pesanan"},
    {"hubCustomerDisplay", "Customer Facing Display", "Customer Facing Display"},
    {"hubDeviceSettings", "Device Settings", "Pengaturan Perangkat"},
    {"hubAppVersion", "App Version", "Versi Aplikasi"},
    {"hubOpenCashDrawer", "Open Cash Drawer", "Buka Laci Kasir"},
    {"hubEditProfile", "Edit Profile", "Edit Profil"},
    {"hubSecuritySettings", "Security Settings", "Pengaturan Keamanan"},
    {"hubShiftManagement", "Shift Management", "Manajemen Shift"},
    {"hubHelpSupport", "Help & Support", "Bantuan & Dukungan"},
    {"hubLogout", "Logout", "Logout"},
    {"hubUser", "User", "Pengguna"},
    {"hubSelectBranchFirst", "Select a branch first", "Pilih cabang terlebih dahulu"},
    {"hubRetailNotice", "Not available for Retail stores. Switch to Foodcourt mode to enable.",
     "Tidak tersedia untuk toko Retail. Ganti ke mode Pujasera untuk mengaktifkan."},
    {"hubOk", "OK", "OKE"},
    {"hubCheckingUpdates", "Checking for updates...", "Memeriksa pembaruan..."},
    {"hubDrawerOpened", "Drawer opened successfully", "Laci berhasil dibuka"},
    {"hubDrawerFailed",
     "Failed to open drawer. Note: 'System (Driver)' printers may not support direct drawer commands. Try using "
     "USB/Network/Bluetooth instead.",
     "Gagal membuka laci. Catatan: Printer 'System (Driver)' mungkin tidak mendukung perintah laci langsung. Coba "
     "gunakan USB/Jaringan/Bluetooth."},
});

// Asks for the current language at each call instead of keeping a table, so texts fetched later,
// such as those of messages, follow a change of language.
QString tr_(const char* key)
{
    return AppLocalizations::current().text(key);
}

// Colours are written as alpha, red, green, blue. The leading FF makes them opaque; the pale box
// behind an icon gets its transparency later, in paintEvent().
constexpr QRgb kHubBlue = 0xFF3B82F6;
constexpr QRgb kIndigo = 0xFF6366F1;
constexpr QRgb kHubGreen = 0xFF10B981;
constexpr QRgb kHubAmber = 0xFFF59E0B;
constexpr QRgb kPink = 0xFFEC4899;
constexpr QRgb kPurple = 0xFF8B5CF6;
constexpr QRgb kTeal = 0xFF14B8A6;
constexpr QRgb kCyan = 0xFF0891B2;
constexpr QRgb kHubOrange = 0xFFEA580C;
constexpr QRgb kSlate = 0xFF475569;
constexpr QRgb kGrey = 0xFF9CA3AF;
constexpr QRgb kDarkBlue = 0xFF1E3A8A;
constexpr QRgb kRed = AppColors::error;

// The title is translated here, when the list is built, so a spec carries finished text. Tiles
// already on screen keep their wording until a new hub is made.
HubTileSpec tile(HubTile t, AppIcon icon, QRgb color, const char* titleKey, bool destructive = false)
{
    return HubTileSpec{t, icon, QColor::fromRgba(color), tr_(titleKey), destructive};
}

} // namespace

// Decides which tiles a user sees and in which order. It depends only on its arguments, the user's
// data and the current language. Without a user all role tests are false, which leaves one
// administration tile (CRM), four personnel tiles, five account tiles, and Help and Logout.
QList<HubGroupSpec> settingsHubGroups(const std::optional<User>& user, bool isDesktop)
{
    // Each flag is false without a user, and the short circuit keeps the empty optional from being
    // read. The flags are tested independently below, so a user for whom two of them hold gets the
    // tiles of both.
    const bool owner = user && user->isOwner();
    const bool manager = user && user->isManager();
    const bool cashier = user && user->isCashier();
    const bool hr = user && user->isHr();
    const bool finance = user && user->isFinance();
    const bool accounting = user && user->isAccounting();
    const bool kitchen = user && user->isKitchen();
    const bool superAdmin = user && user->isSuperAdmin();
    // A user without a store counts as neither food court nor laundry and so gets the tiles of an
    // ordinary shop.
    const bool foodCourt = user && user->store() && user->store()->isFoodcourt();
    const bool laundry = user && user->store() && user->store()->isLaundry();
    const bool shiftsOn = user && shiftSwitchOn(*user);

    QList<HubGroupSpec> groups;
    // Skips an empty group so that no heading stands alone. Each list below receives at least one
    // tile without a role test, so this matters only once those tiles become conditional.
    auto addGroup = [&groups](HubGroupKind kind, AppIcon icon, const char* titleKey, QList<HubTileSpec> tiles) {
        if (!tiles.isEmpty())
            groups.append({kind, icon, tr_(titleKey), std::move(tiles)});
    };

    // A super admin gets neither the administration nor the personnel group, only parts of the
    // last two. The conditions inside this block therefore need no test for that role, unlike
    // those further down.
    if (!superAdmin) {
        // Tiles appear in the order they are appended, filling each row from left to right, so
        // moving a line here moves the tile on the screen.
        QList<HubTileSpec> admin;
        if (owner || manager) {
            admin << tile(HubTile::StoreSettings, AppIcon::Store, kHubBlue, "hubStoreSettings");
            admin << tile(HubTile::BranchSettings, AppIcon::Mall, kIndigo, "hubBranchSettings");
        }
        if (owner || manager || cashier || kitchen)
            admin << tile(HubTile::Inventory, AppIcon::Inventory, kHubAmber, "hubInventory");
        if (owner || manager) {
            admin << tile(HubTile::PaymentMethods, AppIcon::Payment, kHubGreen, "hubPaymentMethods");
            admin << tile(HubTile::Promotions, AppIcon::Offer, kPink, "hubPromotions");
        }
        // Laundries have no reservations. The kiosk, order display and customer display tiles are
        // left out for them in the same way.
        if ((owner || manager || cashier) && !laundry)
            admin << tile(HubTile::Reservations, AppIcon::Calendar, kPurple, "hubReservations");
        if (owner || manager || finance || accounting)
            admin << tile(HubTile::TransactionHistory, AppIcon::History, kSlate, "hubTransactionHistory");
        if (owner || finance || accounting)
            admin << tile(HubTile::Accounting, AppIcon::Bank, kTeal, "hubAccounting");
        if (owner || hr || manager) {
            admin << tile(HubTile::ManageEmployees, AppIcon::People, kCyan, "hubManageEmployees");
            // Outside a food court the tile is grey but still present and clickable. onTile()
            // makes the same test and shows a notice instead of the screen, so the two conditions
            // have to stay in step.
            admin << tile(HubTile::CommissionSettings, AppIcon::Growth, foodCourt ? kDarkBlue : kGrey,
                          "hubCommissionSettings");
            // A food court gets no category tile, although the same roles see the two tiles above
            // it.
            if (!foodCourt)
                admin << tile(HubTile::ManageCategories, AppIcon::Category, kHubOrange, "hubManageCategories");
        }
        // Has no role condition: each user who is not a super admin sees it, so this group is
        // never empty.
        admin << tile(HubTile::Crm, AppIcon::People, kIndigo, "hubCrm");
        if ((owner || manager) && !laundry)
            admin << tile(HubTile::SelfOrderKiosk, AppIcon::Touch, kHubGreen, "hubSelfOrderKiosk");
        addGroup(HubGroupKind::Administration, AppIcon::AdminPanel, "hubGroupAdministration", admin);

        // Attendance, advance request, leave and shift change are there for all staff. The tiles
        // between them manage other people's records and depend on the role.
        QList<HubTileSpec> personnel;
        personnel << tile(HubTile::PhotoAttendance, AppIcon::Camera, kHubBlue, "hubPhotoAttendance");
        if (owner || hr || manager)
            personnel << tile(HubTile::AttendanceHistory, AppIcon::History, kSlate, "hubAttendanceHistory");
        personnel << tile(HubTile::AdvanceRequest, AppIcon::Money, kHubGreen, "hubAdvanceRequest");
        if (owner || hr || finance)
            personnel << tile(HubTile::AdvanceManagement, AppIcon::Approval, kTeal, "hubAdvanceManagement");
        if (owner || hr)
            personnel << tile(HubTile::WorkShiftMaster, AppIcon::Clock, kPurple, "hubWorkShiftMaster");
        if (owner || manager)
            personnel << tile(HubTile::ShiftAssignment, AppIcon::MonthCalendar, kIndigo, "hubShiftAssignment");
        if (owner || manager || finance || accounting)
            personnel << tile(HubTile::PayrollDashboard, AppIcon::Payment, kHubAmber, "hubPayrollDashboard");
        personnel << tile(HubTile::LeavePermit, AppIcon::EventNote, kPink, "hubLeavePermit");
        personnel << tile(HubTile::ChangeShift, AppIcon::Swap, kCyan, "hubChangeShift");
        addGroup(HubGroupKind::Personnel, AppIcon::People, "hubGroupPersonnel", personnel);
    }

    QList<HubTileSpec> account;
    // Super admins reach this part too, so they have to be excluded by name here.
    if ((owner || manager || cashier) && !superAdmin && !laundry)
        account << tile(HubTile::OrderDisplay, AppIcon::Monitor, kHubBlue, "hubOrderDisplay");
    if (!laundry)
        account << tile(HubTile::CustomerDisplay, AppIcon::VideoScreen, kPurple, "hubCustomerDisplay");
    if (!superAdmin)
        account << tile(HubTile::DeviceSettings, AppIcon::Devices, kSlate, "hubDeviceSettings");
    account << tile(HubTile::AppVersion, AppIcon::Info, kCyan, "hubAppVersion");
    // Needs a desktop as well as the role; elsewhere the tile is left out rather than disabled.
    if ((owner || manager) && !superAdmin && isDesktop)
        account << tile(HubTile::OpenCashDrawer, AppIcon::Store, kHubGreen, "hubOpenCashDrawer");
    account << tile(HubTile::EditProfile, AppIcon::Person, kIndigo, "hubEditProfile");
    account << tile(HubTile::SecuritySettings, AppIcon::ShieldCheck, kTeal, "hubSecuritySettings");
    // Depends on the user's shift switch, read once above. A cashier without it gets no tile, and
    // neither do the owner and the manager.
    if (cashier && !superAdmin && shiftsOn)
        account << tile(HubTile::ShiftManagement, AppIcon::Clock, kHubOrange, "hubShiftManagement");
    addGroup(HubGroupKind::Account, AppIcon::Account, "hubGroupAccount", account);

    QList<HubTileSpec> other;
    if (!superAdmin)
        other << tile(HubTile::HelpSupport, AppIcon::Help, kHubBlue, "hubHelpSupport");
    // The last argument marks the tile as destructive: paintEvent() then draws the title in the
    // error colour and leaves out the arrow.
    other << tile(HubTile::Logout, AppIcon::Logout, kRed, "hubLogout", true);
    addGroup(HubGroupKind::Other, AppIcon::More, "hubGroupOther", other);
    return groups;
}

// Joins the role in capitals and the branch, if there is one. A role labelled Cashier in a branch
// named Main gives "CASHIER • Main"; without a branch the bullet is left out too.
QString hubRoleLine(const User& user)
{
    // The role in the app's language, as the staff list names it.
    QString line = EmployeeListScreen::roleLabel(user.role()).toUpper() + QLatin1Char(' ');
    if (user.branch())
        line += QStringLiteral("• ") + user.branch()->name();
    return line;
}

// ---- HubTileCard

HubTileCard::HubTileCard(const HubTileSpec& tileSpec, QWidget* parent) : QAbstractButton(parent), m_spec(tileSpec)
{
    // The painting code draws the title from m_spec, not this text. The tooltip shows the whole
    // title where the card has to cut it.
    setText(tileSpec.title);
    setAccessibleName(tileSpec.title);
    setToolTip(tileSpec.title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("hubTile"));
}

// 180 by 120 has the 1.5 proportion of the desktop grid. Inside a HubTileGrid the hint is not
// consulted, because the grid sets the geometry of its cards directly.
QSize HubTileCard::sizeHint() const
{
    return {180, 120};
}

// Makes Return and Enter work like a click on a focused tile. Other keys, among them Space, go to
// the base class.
void HubTileCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        click();
    else
        QAbstractButton::keyPressEvent(event);
}

void HubTileCard::enterEvent(QEnterEvent* event)
{
    // The flag only chooses the fill colour in paintEvent(), so a repaint has to be requested each
    // time it changes.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HubTileCard::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Draws the whole card by hand from m_spec, the size and the button state. It works from the
// widget's current width and height, so it fits whatever cell the grid assigns.
void HubTileCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moves the outline in by half a pixel, so a 1 px line falls on whole pixels instead of being
    // smeared over two, and its outer half is not clipped.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor border = hasFocus() ? QColor::fromRgba(AppColors::primary) : QColor::fromRgba(AppColors::border);
    p.setPen(QPen(border, hasFocus() ? 2 : 1));
    // Pressed wins over hover, and hover over plain white, because the pointer is normally over
    // the card while it is being pressed.
    p.setBrush(isDown() ? QColor::fromRgba(0xFFF3F4F6) : (m_hover ? QColor::fromRgba(0xFFFAFAFB) : Qt::white));
    p.drawRoundedRect(card, 12, 12);

    // Cards narrower than 150 px get smaller margins, which leaves more room for the title.
    const int pad = width() < 150 ? 12 : 16;
    const int box = 40;
    QColor tint = m_spec.color;
    tint.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(pad, pad, box, box), 10, 10);
    // The offset of 9 centres the 22 px icon in the 40 px box: (40 - 22) / 2. The pixel ratio is
    // passed on so that the icon stays sharp on scaled displays.
    p.drawPixmap(pad + 9, pad + 9, appIconPixmap(m_spec.icon, m_spec.color, 22, devicePixelRatioF()));
    if (!m_spec.isDestructive)
        p.drawPixmap(width() - pad - 18, pad,
                     appIconPixmap(AppIcon::OutwardArrow, QColor::fromRgba(AppColors::hint), 18, devicePixelRatioF()));

    // The title at the bottom: at most two lines, the second cut with an ellipsis.
    QFont font = AppTypography::bodyMedium().font;
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(m_spec.isDestructive ? QColor::fromRgba(AppColors::error) : QColor::fromRgba(AppColors::textPrimary));
    const QFontMetrics fm(font);
    // The same width is used for breaking the title and for drawing it; if they differed, a line
    // that was judged to fit could be clipped.
    const int textWidth = width() - 2 * pad;
    const QStringList lines = twoLinesElided(m_spec.title, font, textWidth).split(QLatin1Char('\n'));
    // The text is anchored to the bottom and grows upwards. With a height of 120, a margin of 16
    // and lines of 17 px, two lines start at 120 - 16 - 34 = 70 and end at 104, while a single
    // line starts at 87.
    int y = height() - pad - fm.height() * int(lines.size());
    for (const QString& line : lines) {
        p.drawText(QRect(pad, y, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.height();
    }
}

// ---- HubTileGrid

namespace {
constexpr int kGridSpacing = 16;
}

// Both columns and aspect are used as divisors, so neither may be zero. The aspect is width
// divided by height: 1.5 makes a tile wider than it is tall.
HubTileGrid::HubTileGrid(int columns, double aspect, QWidget* parent)
    : QWidget(parent), m_columns(columns), m_aspect(aspect)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and the grid would keep a
    // fixed height while its tiles grow and shrink with the window.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Takes the card over as a child, so it is deleted with the grid. A further tile can start a new
// row, so the surrounding layout is told to ask for the height again.
void HubTileGrid::addTile(HubTileCard* card)
{
    card->setParent(this);
    m_tiles.append(card);
    relayout();
    updateGeometry();
}

int HubTileGrid::heightForWidth(int width) const
{
    // Without this test an empty grid would give minus one gap, because rows would be 0 in the
    // last line.
    if (m_tiles.isEmpty())
        return 0;
    // Division rounded up: five tiles in four columns give (5 + 3) / 4 = 2 rows. At a width of
    // 1088 a tile is (1088 - 48) / 4 = 260 wide and, at an aspect of 1.5, 173 high, so the result
    // is 2 * 173 + 16 = 362.
    const int rows = (int(m_tiles.size()) + m_columns - 1) / m_columns;
    const double tileWidth = double(width - kGridSpacing * (m_columns - 1)) / m_columns;
    const int tileHeight = int(std::floor(tileWidth / m_aspect));
    return rows * tileHeight + (rows - 1) * kGridSpacing;
}

QSize HubTileGrid::sizeHint() const
{
    // Starts from tiles of 180 px: four columns give 720 + 48 = 768. The height comes from the
    // same formula as in real use, so hint and layout agree.
    const int w = m_columns * 180 + (m_columns - 1) * kGridSpacing;
    return {w, heightForWidth(w)};
}

QSize HubTileGrid::minimumSizeHint() const
{
    // Tiles may shrink to 100 px before the grid asks for more room, which is 448 px for four
    // columns.
    const int w = m_columns * 100 + (m_columns - 1) * kGridSpacing;
    return {w, heightForWidth(w)};
}

void HubTileGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Places the cards by hand. The tile size must be computed exactly as in heightForWidth();
// otherwise the last row would be cut off or leave a gap below it.
void HubTileGrid::relayout()
{
    const double tileWidth = double(width() - kGridSpacing * (m_columns - 1)) / m_columns;
    const int tileHeight = int(std::floor(tileWidth / m_aspect));
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / m_columns;
        const int col = i % m_columns;
        // Both edges are rounded, not the width, so rounding errors do not add up across a row.
        // With 501 px and four columns a tile is 113.25 wide: the cards start at 0, 129, 259 and
        // 388, the second is 114 wide and the others 113, and the last ends exactly at 501.
        const int x = int(std::round(col * (tileWidth + kGridSpacing)));
        const int x2 = int(std::round(col * (tileWidth + kGridSpacing) + tileWidth));
        m_tiles[i]->setGeometry(x, row * (tileHeight + kGridSpacing), x2 - x, tileHeight);
    }
}

// ---- SettingsHub

SettingsHub::SettingsHub(ProviderContainer& container, const std::optional<User>& user, bool isDesktop,
                         QWidget* parent)
    : QScrollArea(parent), m_container(container), m_user(user), m_isDesktop(isDesktop),
      m_groups(settingsHubGroups(user, isDesktop))
{
    setObjectName(QStringLiteral("SettingsHub"));
    setAccessibleName(tr_("dashboardNavSettings"));
    // Lets the holder follow the width of the viewport. With the horizontal bar switched off
    // below, content wider than the window could not be reached.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Tiles stay a comfortable size on large windows: the hub is a centred column at most
    // four tiles of 260 px (two of 220 px on narrow windows) wide.
    const int margin = isDesktop ? 24 : 16;
    const int columns = isDesktop ? 4 : 2;
    const int maxTile = isDesktop ? 260 : 220;
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("settingsHubHolder"));
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(holder);
    content->setObjectName(QStringLiteral("settingsHubContent"));
    // Tiles, gaps and both margins together: 4 * 260 + 3 * 16 + 2 * 24 = 1136 px on a desktop, 2 *
    // 220 + 16 + 2 * 16 = 488 px otherwise. The 16 is the gap of HubTileGrid and has to change
    // along with it.
    content->setMaximumWidth(columns * maxTile + (columns - 1) * 16 + 2 * margin);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(24);
    layout->addWidget(buildProfileCard());
    // Building a group also appends its cards to m_cards, in the order of m_groups.
    for (const auto& group : m_groups)
        layout->addWidget(buildSettingsGroup(group));
    layout->addStretch();
    // The content has the only stretch factor, so it takes all the width up to its maximum. What
    // is left beyond that is shared by the two spacers, which centres it.
    row->addStretch();
    row->addWidget(content, 1);
    row->addStretch();
    setWidget(holder);
}

// Returns null when the tile is not offered to this user, so callers have to test the result.
HubTileCard* SettingsHub::tileCard(HubTile tile) const
{
    for (auto* card : m_cards)
        if (card->tile() == tile)
            return card;
    return nullptr;
}

// Searches the widget tree below the holder, so the grids need no list of their own.
QList<HubTileGrid*> SettingsHub::grids() const
{
    return widget()->findChildren<HubTileGrid*>();
}

QWidget* SettingsHub::buildProfileCard()
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("hubProfileCard"));
    card->setStyleSheet(QStringLiteral("QFrame#hubProfileCard { background: white; border: 1px solid %1;"
                                       " border-radius: 12px; }")
                            .arg(QColor::fromRgba(AppColors::border).name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);

    const QString username = m_user ? m_user->username() : QString();
    // The initial comes from the user name, even when the full name is shown beside it. U stands
    // in when there is no user name.
    auto* avatar = new QLabel(username.isEmpty() ? QStringLiteral("U") : username.left(1).toUpper(), card);
    avatar->setObjectName(QStringLiteral("hubAvatar"));
    avatar->setAlignment(Qt::AlignCenter);
    // The corner radius of 28 in the style below is half of this size, which makes the square a
    // circle. Both have to change together.
    avatar->setFixedSize(56, 56);
    avatar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 28px;"
                                         " font-size: 22px; font-weight: 700; border: none; }")
                              .arg(QColor::fromRgba(AppColors::primary).name()));
    row->addWidget(avatar);

    QString name;
    // The full name comes first if it is there and not empty, then the user name, then the
    // translated word for a user, so the line is never blank for lack of data.
    if (m_user && m_user->fullName() && !m_user->fullName()->isEmpty())
        name = *m_user->fullName();
    else if (!username.isEmpty())
        name = username;
    else
        name = tr_("hubUser");
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    // A long name or branch is cut with "…" (whole in the tooltip): the card is no wider than
    // the hub's column.
    auto* nameLabel = new ElidedLabel(card);
    nameLabel->setObjectName(QStringLiteral("hubProfileName"));
    nameLabel->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700; border: none;"));
    nameLabel->setFullText(name);
    // Empty without a user; the label is still added.
    const QString roleLine = m_user ? hubRoleLine(*m_user) : QString();
    auto* roleLabel = new ElidedLabel(card);
    roleLabel->setObjectName(QStringLiteral("hubProfileRole"));
    roleLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600; border: none;")
                                 .arg(QColor::fromRgba(AppColors::textSecondary).name()));
    roleLabel->setFullText(roleLine);
    column->addWidget(nameLabel);
    column->addWidget(roleLabel);
    row->addLayout(column, 1);
    card->setAccessibleName(name + QLatin1Char(' ') + roleLine);
    return card;
}

// Builds a heading and a grid for one group and wires each card to onTile(). The box is returned
// without a parent and gets one when the constructor adds it to the layout.
QWidget* SettingsHub::buildSettingsGroup(const HubGroupSpec& group)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("hubGroup"));
    box->setAccessibleName(group.title);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(box);
    icon->setPixmap(appIconPixmap(group.icon, QColor::fromRgba(AppColors::textSecondary), 20));
    auto* title = new QLabel(group.title, box);
    title->setObjectName(QStringLiteral("hubGroupTitle"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: 700; letter-spacing: 0.5px;")
                             .arg(QColor::fromRgba(AppColors::textSecondary).name()));
    header->addWidget(icon);
    header->addWidget(title);
    header->addStretch();
    layout->addLayout(header);

    // The column counts repeat those in the constructor, where they determine the maximum width of
    // the page. Tiles are nearly square on narrow windows to leave room for two lines of title.
    auto* grid = m_isDesktop ? new HubTileGrid(4, 1.5, box) : new HubTileGrid(2, 1.1, box);
    for (const auto& tileSpec : group.tiles) {
        // Created without a parent; addTile() makes the grid its owner, and m_cards only keeps a
        // pointer for lookups.
        auto* card = new HubTileCard(tileSpec);
        grid->addTile(card);
        m_cards.append(card);
        // The handler captures just the enum value, so the decision about what to open is taken at
        // the click and not when the card is built.
        const HubTile t = tileSpec.tile;
        connect(card, &QAbstractButton::clicked, this, [this, t] { onTile(t); });
    }
    layout->addWidget(grid);
    return box;
}

// Takes ownership of the screen: the navigator receives it, or it is deleted when there is none
// above the hub. Callers can therefore pass a new object without keeping it.
void SettingsHub::open(QWidget* screen)
{
    if (auto* nav = Navigator::of(this))
        nav->push(screen);
    else
        delete screen;
}

void SettingsHub::showSelectBranch()
{
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(tr_("hubSelectBranchFirst"));
}

// The single place where a tile becomes an action. The switch has no default, so a compiler that
// checks enum switches can point out a tile added without a case here.
void SettingsHub::onTile(HubTile tile)
{
    ProviderContainer& c = m_container;
    // Copied at the top because several cases need it. It is the branch of the user given at
    // construction, and it is empty without a user or a branch.
    const std::optional<Branch> branch = m_user ? m_user->branch() : std::nullopt;
    const bool foodCourt = m_user && m_user->store() && m_user->store()->isFoodcourt();
    switch (tile) {
    case HubTile::StoreSettings: open(new StoreSettingsScreen(c)); break;
    case HubTile::BranchSettings: open(new BranchListScreen(c)); break;
    case HubTile::Inventory: open(new InventoryScreen(c)); break;
    case HubTile::PaymentMethods: open(new PaymentMethodListScreen(c)); break;
    case HubTile::Promotions: open(new PromotionListScreen(c)); break;
    case HubTile::Reservations: open(new ReservationListScreen(c)); break;
    case HubTile::TransactionHistory: open(new OrderHistoryScreen(c)); break;
    case HubTile::Accounting: open(new AccountingScreen(c)); break;
    case HubTile::ManageEmployees: open(new EmployeeListScreen(c)); break;
    case HubTile::CommissionSettings:
        // Counterpart of the grey tile in settingsHubGroups(): the tile stays clickable for other
        // stores and explains why it is not available.
        if (foodCourt)
            open(new CommissionSettingsScreen(c));
        else
            showRetailNotice();
        break;
    case HubTile::ManageCategories: open(new CategoryListScreen(c)); break;
    case HubTile::Crm: open(new CustomerListScreen(c)); break;
    case HubTile::SelfOrderKiosk:
        // This screen and the order display are built for one particular branch, so without one
        // the user is asked to select it and no screen is made.
        if (branch)
            open(new SelfOrderScreen(c, branch->id(), branch->name()));
        else
            showSelectBranch();
        break;
    case HubTile::PhotoAttendance: open(new AttendanceScreen(c)); break;
    case HubTile::AttendanceHistory: open(new AttendanceHistoryScreen(c)); break;
    case HubTile::AdvanceRequest: open(new AdvanceRequestScreen(c)); break;
    case HubTile::AdvanceManagement: open(new AdvanceManagementScreen(c)); break;
    case HubTile::WorkShiftMaster: open(new WorkShiftManagementScreen(c)); break;
    case HubTile::ShiftAssignment: open(new ShiftAssignmentScreen(c)); break;
    case HubTile::PayrollDashboard: open(new PayrollDashboardScreen(c)); break;
    case HubTile::LeavePermit: open(new LeavePermitScreen(c)); break;
    case HubTile::ChangeShift: open(new ShiftChangeScreen(c)); break;
    case HubTile::OrderDisplay:
        if (branch)
            open(new OrderDisplayScreen(c, branch->id(), branch->name()));
        else
            showSelectBranch();
        break;
    case HubTile::CustomerDisplay:
        // Opened by its route name, so the page is not created here, unlike the screens passed to
        // open().
        if (auto* nav = Navigator::of(this))
            nav->pushNamed(QStringLiteral("/cfd"));
        break;
    case HubTile::DeviceSettings: open(new DeviceSettingsScreen(c)); break;
    case HubTile::AppVersion: checkForUpdates(); break;
    case HubTile::OpenCashDrawer: openCashDrawer(); break;
    case HubTile::EditProfile: open(new EditProfileScreen(c)); break;
    case HubTile::SecuritySettings: open(new SecuritySettingsScreen(c)); break;
    case HubTile::ShiftManagement: open(new ShiftManagementScreen(c)); break;
    case HubTile::HelpSupport: open(new SupportChatScreen(c)); break;
    case HubTile::Logout: confirmLogout(); break;
    }
}

// Explains the grey commission tile. Title, text and button are also given to the dialog's
// accessible fields or set as default, so it can be read and closed without a mouse.
void SettingsHub::showRetailNotice()
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("hubRetailNotice"));
    const QString title = tr_("hubCommissionSettings");
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto* heading = new QLabel(title, dialog);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    auto* text = new QLabel(tr_("hubRetailNotice"), dialog);
    text->setObjectName(QStringLiteral("hubRetailNoticeText"));
    text->setWordWrap(true);
    dialog->setAccessibleDescription(text->text());
    auto* ok = new QPushButton(tr_("hubOk"), dialog);
    ok->setObjectName(QStringLiteral("hubRetailNoticeOk"));
    // Return closes the notice wherever the focus is, since this is the only button.
    ok->setDefault(true);
    AppTheme::markTextButton(ok);
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(heading);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    dialog->setMaximumWidth(440);
    showDialog(dialog);
}

// Announces the check first, so the user sees a reaction to the click before the check itself
// starts.
void SettingsHub::checkForUpdates()
{
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(tr_("hubCheckingUpdates"));
    const AppUpdateCheck check = m_container.read(appUpdateCheckProvider);
    // The provider may hand back an empty function; the test keeps it from being called.
    if (check)
        check(this, true);
}

// Started by a click and not awaited by onTile(), so it reports its outcome itself in a message.
QCoro::Task<> SettingsHub::openCashDrawer()
{
    // The hub can be closed while the printer is working. The guarded pointer is used after the
    // wait because the plain this could no longer be checked.
    QPointer<QWidget> self(this);
    auto printer = m_container.read(receiptPrinterProvider);
    const bool opened = co_await printer->openDrawer();
    if (!self || !isPageStillShown(self))
        co_return;
    SnackBarOptions options;
    // One flag picks both the text and the colour. The failure text also tells the user that
    // driver printers may not accept drawer commands.
    options.text = AppLocalizations::current().text(opened ? "hubDrawerOpened" : "hubDrawerFailed");
    options.kind = opened ? SnackBarKind::Success : SnackBarKind::Error;
    // Five seconds, for the success and for the longer failure text alike.
    options.durationMs = 5000;
    if (auto* messenger = ScaffoldMessenger::of(self))
        messenger->showSnackBar(options);
}

// Asks first and signs out only after a yes. If the hub disappears while the question is open, the
// answer is dropped.
QCoro::Task<> SettingsHub::confirmLogout()
{
    QPointer<QWidget> self(this);
    const bool leave = co_await askToSignOut(m_container, this);
    if (!leave || !self)
        co_return;
    // The last step on purpose of order: signing out leads to the login screen and may remove the
    // hub, so nothing of it is used once this call returns.
    co_await logoutToLoginScreen(m_container, self);
}
