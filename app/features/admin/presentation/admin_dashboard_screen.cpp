/*
 * Builds the administrator's landing page: a fixed header above a scrolling body with key figures,
 * a revenue chart and a searchable, paged list of stores. Data arrives through two providers, one
 * for the statistics and one keyed by page number and search text, whose listeners call
 * rebuildStats() and rebuildStores() to throw away the old widgets and build new ones. The search
 * field and the pager change m_page and m_search first and then call watchStores(), which moves
 * the subscription to the new key. Changes go the other way: a card's switch calls _toggleStore(),
 * which asks for confirmation, writes to the server and invalidates the kept store pages so that
 * the listeners redraw the list.
 */
#include "features/admin/presentation/admin_dashboard_screen.h"

#include <QCheckBox>
#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>


#include <cmath>

#include "core/theme/app_theme.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/unreadable_label.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/presentation/admin_blog_screen.h"
#include "features/admin/presentation/admin_format.h"
#include "features/admin/presentation/admin_system_settings_screen.h"
#include "features/admin/presentation/admin_tax_report_screen.h"
#include "features/admin/presentation/admin_ui.h"
#include "features/dashboard/presentation/chart_module.h"
#include "features/admin/presentation/store_details_screen.h"
#include "l10n/app_localizations.h"

using namespace admin_ui;

namespace {

QLabel* dashSectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 700; letter-spacing: 1px;")
                             .arg(AppTheme::colorName(AppColors::textSecondary)));
    return label;
}

// One figure of the statistics grid.
class DashStatsCard : public QFrame {
public:
    DashStatsCard(const QString& title, const QString& value, AppIcon icon, QRgb color, QWidget* parent)
        : QFrame(parent)
    {
        // The name is what the "#StatsCard" selector below matches. A plain QFrame rule would also
        // reach the labels inside, since QLabel is a QFrame, and would draw the border around them
        // too.
        setObjectName(QStringLiteral("StatsCard"));
        setStyleSheet(QStringLiteral("#StatsCard { background: white; border: 1px solid %1; border-radius: 14px; }")
                          .arg(AppTheme::colorName(AppColors::border)));
        // Title and value are joined into one name, so a screen reader announces the figure
        // together with its meaning.
        setAccessibleName(title + QStringLiteral(": ") + value);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 12, 14, 12);
        auto* top = new QHBoxLayout;
        auto* badge = new QLabel(this);
        badge->setFixedSize(34, 34);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(appIconPixmap(icon, Qt::white, 18));
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 9px;").arg(AppTheme::colorName(color)));
        auto* trend = new QLabel(this);
        trend->setPixmap(appIconPixmap(AppIcon::Growth, QColor(0xD1, 0xD5, 0xDB), 18));
        top->addWidget(badge);
        top->addStretch();
        top->addWidget(trend, 0, Qt::AlignTop);
        layout->addLayout(top);
        layout->addStretch();
        valueLabel = new QLabel(value, this);
        valueLabel->setObjectName(QStringLiteral("statsValue"));
        valueLabel->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800; color: %1;")
                                      .arg(AppTheme::colorName(AppColors::textPrimary)));
        auto* titleLabel = new QLabel(title.toUpper(), this);
        titleLabel->setObjectName(QStringLiteral("statsTitle"));
        titleLabel->setStyleSheet(QStringLiteral("font-size: 10px; font-weight: 600; color: %1;")
                                      .arg(AppTheme::colorName(AppColors::textSecondary)));
        layout->addWidget(valueLabel);
        layout->addWidget(titleLabel);
    }
    QLabel* valueLabel = nullptr;
};

// The five cards in 5 columns above 800 pixels of width, else 2; cells 1.4 times as wide as high.
// The grid takes the height its width needs.
class DashStatsGrid : public QWidget {
public:
    explicit DashStatsGrid(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("statsGrid"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // Cards take the grid's cells in the order they are added. They are placed for the present
    // width at once, and become visible together with the grid when it is shown; a card added to a
    // grid already on screen would need its own show().
    void addCard(QWidget* card)
    {
        m_cards.append(card);
        card->setParent(this);
        relayout(width());
    }
    int columns() const { return admin_format::statsColumns(width()); }
    // Height for a given width, without touching any widget. At 412 pixels there are 2 columns, so
    // a cell is (412 - 12) / 2 = 200 wide and 200 / 1.4 = 143 high; five cards need (5 + 1) / 2 =
    // 3 rows, which gives 3 * 143 + 2 * 12 = 453.
    int heightFor(int w) const
    {
        const int cols = admin_format::statsColumns(w);
        const int rows = (int(m_cards.size()) + cols - 1) / cols;
        // Without cards the formula below would give -12, one negative gap.
        if (rows == 0)
            return 0;
        return rows * cellHeight(w, cols) + (rows - 1) * kGap;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The width comes from the event. Setting the height in relayout() causes a second resize
        // event with the same width, which then finds the height already right and ends there.
        relayout(event->size().width());
    }

private:
    static constexpr int kGap = 12;
    // The lower bound of 1 matters before the first real layout: at width 0 with 2 columns the
    // division gives -6, which is no usable size.
    static int cellWidth(int w, int cols) { return std::max(1, (w - (cols - 1) * kGap) / cols); }
    static int cellHeight(int w, int cols) { return int(std::lround(cellWidth(w, cols) / 1.4)); }
    // Places the cards row by row. With 2 columns at 412 pixels the fourth card has index 3, so it
    // is in column 1 and row 1, at x = 212 and y = 155.
    void relayout(int w)
    {
        const int cols = admin_format::statsColumns(w);
        const int cw = cellWidth(w, cols);
        const int ch = cellHeight(w, cols);
        for (int i = 0; i < m_cards.size(); ++i)
            m_cards[i]->setGeometry((i % cols) * (cw + kGap), (i / cols) * (ch + kGap), cw, ch);
        const int h = heightFor(w);
        // The height depends on the width alone, so this test is what stops the chain of resize
        // events that setFixedHeight() starts.
        if (h != height())
            setFixedHeight(h);
    }
    // Held for their order and position; the cards belong to the grid as child widgets and are
    // deleted with it.
    QList<QWidget*> m_cards;
};

// The revenue trend: one point per day in the order received.
QWidget* dashRevenueChart(const QList<DailyRevenue>& points, QWidget* parent)
{
    // Returns a card of fixed height holding either a line plot or, when no chart module is
    // present, a plain list with the same texts as the plot's tooltips.
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("revenueChart"));
    card->setFixedHeight(220);
    card->setStyleSheet(QStringLiteral("#revenueChart { background: white; border: 1px solid %1; border-radius: 14px; }")
                            .arg(AppTheme::colorName(AppColors::border)));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 6);
    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(card);
    icon->setPixmap(appIconPixmap(AppIcon::Analytics, QColor(kIndigo), 18));
    auto* title = new QLabel(admTr()("admRevenueTrend"), card);
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    titleRow->addWidget(icon);
    titleRow->addWidget(title);
    titleRow->addStretch();
    layout->addLayout(titleRow);

    // The hover callback outlives this call, while the argument is a reference into the provider's
    // value, which a refresh can replace. The callback therefore captures its own list; QList
    // shares its data, so the copy is cheap.
    const QList<DailyRevenue> copy = points;
    if (ChartModule* charts = chartModule()) {
        LinePlotOptions options;
        options.accessibleName = admTr()("admRevenueTrend");
        // Values and labels are filled in step, so the index handed to the hover callback also
        // finds the matching day in the copied list.
        for (const DailyRevenue& point : points) {
            options.values.append(point.amount);
            options.labels.append(admin_format::weekdayLabel(point.date));
        }
        options.maximum = admin_format::revenueTop(points);
        options.color = QColor(kIndigo);
        // The callback has to be part of the options before the plot exists, yet it needs the plot
        // as the tooltip's widget. This shared holder is empty at first and filled after creation;
        // the QPointer inside turns null when the plot is destroyed.
        auto shownOn = std::make_shared<QPointer<QWidget>>();
        options.hovered = [copy, shownOn](bool state, int index) {
            // Leaving a point, or an index outside the list, hides the tooltip; the range test
            // also protects the list access below.
            if (!state || index < 0 || index >= copy.size()) {
                QToolTip::hideText();
                return;
            }
            QToolTip::showText(QCursor::pos(), admin_format::revenueTooltip(copy[index]), *shownOn);
        };
        QWidget* plot = charts->createLinePlot(options, card);
        *shownOn = plot;
        layout->addWidget(plot, 1);
        return card;
    }
    // Without the chart plug-in each day is a line of a plain list.
    auto* list = new QListWidget(card);
    list->setObjectName(QStringLiteral("revenueChartList"));
    list->setAccessibleName(admTr()("admRevenueTrend"));
    for (const DailyRevenue& point : points)
        list->addItem(admin_format::revenueTooltip(point));
    layout->addWidget(list, 1);
    return card;
}

// A small rounded label whose background is the text colour at an alpha of 30 out of 255, about 12
// percent, so one colour argument serves for both.
QLabel* dashStatusTag(const QString& text, QRgb color, QWidget* parent)
{
    auto* tag = new QLabel(text, parent);
    tag->setObjectName(QStringLiteral("statusTag"));
    QColor tint(color);
    tint.setAlpha(30);
    tag->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2,%3,%4,%5); border-radius: 6px; padding: 2px 6px;"
                                      " font-size: 10px; font-weight: 700;")
                           .arg(AppTheme::colorName(color))
                           .arg(tint.red())
                           .arg(tint.green())
                           .arg(tint.blue())
                           .arg(tint.alpha()));
    // The maximum policy keeps the tag from being stretched beyond its text.
    tag->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return tag;
}

// One store of the list: tapping opens its details, the switch suspends or activates it.
class DashStoreCard : public QFrame {
public:
    // The card keeps its own copy of the store and builds its widgets from it once; a changed
    // store is shown by a new card when the list is rebuilt.
    DashStoreCard(const auth::Store& store, AdminDashboardScreen* screen, QWidget* parent)
        : QFrame(parent), m_store(store), m_screen(screen)
    {
        setObjectName(QStringLiteral("StoreCard_%1").arg(store.id()));
        // Object names differ from card to card because they carry the store's id, so the style
        // rule selects by this property instead. It is set before the style sheet, since Qt does
        // not re-evaluate property selectors by itself when a property changes later. The labels
        // inside lack the property and stay without a border.
        setProperty("storeCard", true);
        setCursor(Qt::PointingHandCursor);
        // Lets the card take the keyboard focus by tab or click, without which keyPressEvent()
        // would not get the Return key.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(store.name());
        setStyleSheet(QStringLiteral("QFrame[storeCard=\"true\"] { background: white; border: 1px solid %1;"
                                     " border-radius: 12px; }")
                          .arg(AppTheme::colorName(AppColors::border)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        auto* tile = new QLabel(this);
        tile->setPixmap(appIconBadge(AppIcon::Store, QColor(kIndigo), 36));
        row->addWidget(tile);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // A long name is cut with "…", so the switch stays in view.
        auto* name = new ElidedLabel(this);
        name->setFullText(store.name());
        name->setObjectName(QStringLiteral("storeName"));
        name->setStyleSheet(QStringLiteral("font-weight: 700;"));
        texts->addWidget(name);
        if (!store.isActive())
            // Aligned, so its own narrow width does not narrow the name's column.
            texts->addWidget(dashStatusTag(admTr()("admSuspended"), kRed, this), 0, Qt::AlignLeft);
        row->addLayout(texts, 1);
        m_switch = new QCheckBox(this);
        m_switch->setObjectName(QStringLiteral("storeSwitch"));
        m_switch->setAccessibleName(admTr()("admStoreActive") + QStringLiteral(": ") + store.name());
        m_switch->setChecked(store.isActive());
        // The switch shows the list's state; a change goes to the server and the list reloads.
        QObject::connect(m_switch, &QCheckBox::clicked, this, [this](bool checked) {
            // Qt has already flipped the box when clicked arrives, so it is turned back first. For
            // an active store the click brings checked = false, the box returns to on, and
            // _toggleStore() is asked for false. A cancelled dialog then leaves nothing to undo.
            // setChecked() does not emit clicked, so this does not call itself again.
            m_switch->setChecked(!checked);
            if (m_screen)
                m_screen->_toggleStore(m_store, checked);
        });
        row->addWidget(m_switch);
        auto* chevron = new QLabel(this);
        chevron->setPixmap(appIconPixmap(AppIcon::Forward, QColor(AppColors::hint), 18));
        row->addWidget(chevron);
    }
    QCheckBox* toggle() const { return m_switch; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acting on the release, and only inside the card, lets the user cancel by dragging away
        // before letting go. Clicks on the labels arrive here too, because a plain QLabel passes
        // mouse events on to its parent, while the switch handles the clicks that hit it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_screen)
            m_screen->openStore(m_store);
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Keyboard counterpart of the click. The return keeps the key from travelling on to the
        // parent widgets; other keys go to the base class.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_screen) {
            m_screen->openStore(m_store);
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    auth::Store m_store;
    // Guarded, so a card whose screen has already been destroyed does nothing on a click or key
    // press.
    QPointer<AdminDashboardScreen> m_screen;
    QCheckBox* m_switch = nullptr;
};

} // namespace

// Builds the whole widget tree first and subscribes to the providers last, because the rebuild
// methods use the widgets and layouts created here.
AdminDashboardScreen::AdminDashboardScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("AdminDashboardScreen"));
    setWindowTitle(admTr()("admDashboardTitle"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header, fixed above the scrolling area.
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("adminHeader"));
    header->setStyleSheet(QStringLiteral("#adminHeader { background: white; border-bottom: 1px solid %1; }")
                              .arg(AppTheme::colorName(AppColors::border)));
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(20, 14, 20, 10);
    auto* titleRow = new QHBoxLayout;
    auto* adminIcon = new QLabel(header);
    adminIcon->setPixmap(appIconBadge(AppIcon::AdminPanel, QColor(kIndigo), 40));
    titleRow->addWidget(adminIcon);
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(admTr()("admDashboardTitle"), header);
    title->setObjectName(QStringLiteral("adminTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 800;"));
    auto* subtitle = new QLabel(admTr()("admDashboardSubtitle"), header);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    titleRow->addLayout(titles, 1);
    // The desktop's stand-in for pulling the page down (also F5).
    auto* refresh = new QToolButton(header);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setIcon(appIcon(AppIcon::Refresh, QColor(AppColors::textSecondary)));
    refresh->setToolTip(admTr()("admRefresh"));
    refresh->setAccessibleName(admTr()("admRefresh"));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, &AdminDashboardScreen::_refresh);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Limits F5 to the time when the focus is within this screen, so other pages in the same
    // window do not trigger its refresh or compete for the key.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, &AdminDashboardScreen::_refresh);
    titleRow->addWidget(refresh, 0, Qt::AlignTop);
    headerLayout->addLayout(titleRow);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addWidget(_buildHeaderAction(int(AppIcon::Payment), admTr()("admTaxReports"), kIndigo, "taxReportsAction"));
    actions->addWidget(_buildHeaderAction(int(AppIcon::EventNote), admTr()("admBlogStudio"), kPurple, "blogStudioAction"));
    actions->addWidget(_buildHeaderAction(int(AppIcon::Settings), admTr()("admSystem"), kBlueGrey, "systemAction"));
    actions->addStretch();
    headerLayout->addLayout(actions);
    root->addWidget(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("adminScroll"));
    // The body follows the viewport's width, and this is how the statistics grid learns the width
    // from which it picks its columns.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("adminBody"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(20, 16, 20, 20);
    bodyLayout->setSpacing(12);
    bodyLayout->addWidget(dashSectionLabel(admTr()("admOverview"), body));

    // Only the shown state takes room (a stacked widget would be as tall as its tallest page).
    m_statsBox = new QWidget(body);
    m_statsBox->setObjectName(QStringLiteral("statsBox"));
    auto* statsLayout = new QVBoxLayout(m_statsBox);
    statsLayout->setContentsMargins(0, 0, 0, 0);
    // The busy page and the message label stay for the life of the screen and are merely shown or
    // hidden, while the grid beside them is built anew. The rebuildStats() call at the end of the
    // constructor decides which of them is seen first.
    m_statsBusy = makeBusyPage(admTr()("admOverview"));
    m_statsBusy->setMaximumHeight(60);
    statsLayout->addWidget(m_statsBusy);
    m_statsMessage = new QLabel(body);
    m_statsMessage->setObjectName(QStringLiteral("statsError"));
    m_statsMessage->setWordWrap(true);
    m_statsMessage->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
    statsLayout->addWidget(m_statsMessage);
    bodyLayout->addWidget(m_statsBox);
    // rebuildStats() deletes the direct child widgets of this host on each run, so nothing lasting
    // may be placed in it.
    m_chartHost = new QWidget(body);
    m_chartHost->setObjectName(QStringLiteral("chartHost"));
    auto* chartLayout = new QVBoxLayout(m_chartHost);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(m_chartHost);

    auto* managementRow = new QHBoxLayout;
    managementRow->addWidget(dashSectionLabel(admTr()("admManagement"), body));
    auto* filter = new QLabel(body);
    filter->setPixmap(appIconPixmap(AppIcon::Filter, QColor(AppColors::hint), 16));
    filter->setAccessibleName(admTr()("admFilter"));
    managementRow->addWidget(filter);
    managementRow->addStretch();
    bodyLayout->addLayout(managementRow);

    m_searchField = new QLineEdit(body);
    m_searchField->setObjectName(QStringLiteral("storeSearch"));
    m_searchField->setPlaceholderText(admTr()("admSearchStores"));
    m_searchField->setAccessibleName(admTr()("admSearchStores"));
    m_searchField->addAction(appIcon(AppIcon::Search, QColor(AppColors::hint)), QLineEdit::LeadingPosition);
    m_searchField->setClearButtonEnabled(true);
    // Runs on each change of the text, including the clear button. The page goes back to 1 before
    // watchStores() is called, as the old page number belongs to the old search: typing "a" on
    // page 4 must ask for page 1 of "a", not page 4.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_search = text;
        m_page = 1;
        watchStores();
    });
    bodyLayout->addWidget(m_searchField);

    m_storesHost = new QWidget(body);
    m_storesHost->setObjectName(QStringLiteral("storesHost"));
    m_storesLayout = new QVBoxLayout(m_storesHost);
    m_storesLayout->setContentsMargins(0, 0, 0, 0);
    m_storesLayout->setSpacing(8);
    bodyLayout->addWidget(m_storesHost);

    auto* pager = new QHBoxLayout;
    m_previous = new QToolButton(body);
    m_previous->setObjectName(QStringLiteral("previousPage"));
    m_previous->setIcon(appIcon(AppIcon::Back, QColor(AppColors::textPrimary)));
    m_previous->setAccessibleName(admTr()("admPreviousPage"));
    m_previous->setToolTip(admTr()("admPreviousPage"));
    m_next = new QToolButton(body);
    m_next->setObjectName(QStringLiteral("nextPage"));
    m_next->setIcon(appIcon(AppIcon::Forward, QColor(AppColors::textPrimary)));
    m_next->setAccessibleName(admTr()("admNextPage"));
    m_next->setToolTip(admTr()("admNextPage"));
    m_pageLabel = new QLabel(body);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    // The target page is worked out at the moment of the click from m_page, so these connections
    // stay valid when the list is rebuilt.
    connect(m_previous, &QToolButton::clicked, this, [this] { _goToPage(m_page - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { _goToPage(m_page + 1); });
    pager->addStretch();
    pager->addWidget(m_previous);
    pager->addWidget(m_pageLabel);
    pager->addWidget(m_next);
    pager->addStretch();
    bodyLayout->addLayout(pager);
    // Takes up the spare height, so a short list stays at the top instead of being spread over the
    // view.
    bodyLayout->addStretch();
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    // The listener covers later changes; the direct call after it draws the state the provider
    // holds now.
    m_container.listen(adminStatsProvider, this, [this] { rebuildStats(); });
    rebuildStats();
    // No key is watched yet, so this call subscribes to page 1 with an empty search unless m_page
    // or m_search start out otherwise, and draws the list.
    watchStores();
}

// Gives up the subscription to the store page being watched. This is skipped while the container
// itself is being destroyed, since it must not be called into at that point.
AdminDashboardScreen::~AdminDashboardScreen()
{
    if (m_watchedKey && !m_container.isDestroying())
        m_container.unlisten(adminStoresProvider(*m_watchedKey), m_storesListener);
}

// Makes one header button. The icon is an AppIcon value passed as int and cast back here. The name
// serves both as the object name and as the key that picks the destination, so renaming an action
// means changing the comparison below as well.
QWidget* AdminDashboardScreen::_buildHeaderAction(int icon, const QString& label, QRgb color, const char* name)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(appIcon(AppIcon(icon), QColor(color), 24));
    button->setIconSize(QSize(24, 24));
    button->setText(label);
    button->setAccessibleName(label);
    button->setAutoRaise(true);
    button->setMinimumWidth(88);
    button->setStyleSheet(QStringLiteral("QToolButton { font-size: 12px; font-weight: 600; padding: 6px; border-radius: 10px; }"
                                         " QToolButton:hover { background: %1; }")
                              .arg(AppTheme::colorName(AppColors::scaffoldBackground)));
    // The lambda captures this QString by value, so it does not depend on how long the caller's
    // character pointer stays valid.
    const QString key = QLatin1String(name);
    connect(button, &QToolButton::clicked, this, [this, key] {
        // A name that matches neither comparison opens the system settings, so a new action needs
        // its own branch.
        if (key == QLatin1String("taxReportsAction"))
            openTaxReports();
        else if (key == QLatin1String("blogStudioAction"))
            openBlogStudio();
        else
            openSystemSettings();
    });
    return button;
}

// Brings the subscription in line with m_page and m_search; callers set those first. One store
// page is watched at a time, and m_watchedKey and m_storesListener together describe it.
void AdminDashboardScreen::watchStores()
{
    const AdminStoresKey key{m_page, m_search};
    // An unchanged key leaves both subscription and widgets as they are, so this call does not
    // serve to force a reload; _refresh() does that.
    if (m_watchedKey && *m_watchedKey == key)
        return;
    // The old key and the old listener are both needed to unsubscribe, so this must come before
    // they are overwritten. Otherwise a late answer for the old search would still trigger a
    // rebuild.
    if (m_watchedKey)
        m_container.unlisten(adminStoresProvider(*m_watchedKey), m_storesListener);
    // Set before listening, because the callback reads the page through m_watchedKey.
    m_watchedKey = key;
    m_storesListener = m_container.listen(adminStoresProvider(key), this, [this] { rebuildStores(); });
    rebuildStores();
}

// Redraws the figures and the chart from the provider's current state. The old grid and chart go
// first, then exactly one of busy page, message or new grid is left showing.
void AdminDashboardScreen::rebuildStats()
{
    const AsyncValue<AdminStats>& stats = m_container.read(adminStatsProvider);
    // deleteLater() waits for the event loop, so the old grid is hidden at once to keep it from
    // being seen beside its successor. Clearing the pointer keeps the next run from treating it as
    // still present after a loading or error state.
    if (m_statsGrid) {
        m_statsGrid->hide();
        m_statsGrid->deleteLater();
        m_statsGrid = nullptr;
    }
    // Direct children are enough, since deeper widgets are deleted with their parents. The host's
    // layout is not a widget and stays for the next chart.
    for (QWidget* old : m_chartHost->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    // Loading and error are ruled out in turn before value() is read, so a reload shows the busy
    // page in place of the earlier figures.
    if (stats.isLoading()) {
        m_statsBusy->show();
        m_statsMessage->hide();
        return;
    }
    if (stats.hasError()) {
        m_statsMessage->setText(admTr()("admFailed") + QStringLiteral(": ") + stats.error());
        m_statsBusy->hide();
        m_statsMessage->show();
        return;
    }
    const AdminStats& s = stats.value();
    const QString language = admTr().localeName();
    m_statsBusy->hide();
    m_statsMessage->hide();
    auto* grid = new DashStatsGrid(m_statsBox);
    grid->addCard(new DashStatsCard(admTr()("admTotalStores"), QString::number(s.totalStores), AppIcon::Store, kIndigo, grid));
    grid->addCard(new DashStatsCard(admTr()("admActiveStores"), QString::number(s.activeStores), AppIcon::CheckCircle, kGreen, grid));
    grid->addCard(new DashStatsCard(admTr()("admSuspendedStores"), QString::number(s.suspendedStores), AppIcon::Warning, kRed, grid));
    grid->addCard(new DashStatsCard(admTr()("admTotalRevenue"), admin_format::formatCurrency(s.totalRevenue, language),
                                AppIcon::Wallet, kBlue, grid));
    grid->addCard(new DashStatsCard(admTr()("admPending"), admin_format::formatCurrency(s.totalPending, language),
                                AppIcon::Clock, kOrange, grid));
    m_statsGrid = grid;
    m_statsBox->layout()->addWidget(grid);
    grid->show();
    // Without daily figures the chart host stays empty, and no chart frame is drawn.
    if (!s.dailyRevenue.isEmpty())
        m_chartHost->layout()->addWidget(dashRevenueChart(s.dailyRevenue, m_chartHost));
}

// Empties the list and fills it from the watched page: a busy page, an error, or the note on
// unreadable stores, the empty text and the cards. The pager's text and buttons are updated at the
// end, so loading and error states leave them as last set.
void AdminDashboardScreen::rebuildStores()
{
    if (!m_watchedKey)
        return;
    const AsyncValue<StoreResponse>& stores = m_container.read(adminStoresProvider(*m_watchedKey));
    // Deleting a layout item does not delete its widget, so the two are released separately. The
    // widgets go through deleteLater(), which lets a card finish handling its own event should the
    // rebuild be reached from there.
    while (QLayoutItem* item = m_storesLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The pager depends on whether a value is there, not on which state is drawn below, so it is
    // set before the early returns.
    const bool hasData = stores.hasValue();
    m_previous->setVisible(hasData);
    m_next->setVisible(hasData);
    m_pageLabel->setVisible(hasData);
    if (stores.isLoading()) {
        QWidget* busy = makeBusyPage(admTr()("admManagement"));
        busy->setMaximumHeight(80);
        m_storesLayout->addWidget(busy);
        busy->show();
        return;
    }
    if (stores.hasError()) {
        auto* error = new QLabel(admTr()("admFailed") + QStringLiteral(": ") + stores.error(), m_storesHost);
        error->setObjectName(QStringLiteral("storesError"));
        error->setAlignment(Qt::AlignCenter);
        error->setWordWrap(true);
        m_storesLayout->addWidget(error);
        error->show();
        return;
    }
    const StoreResponse& page = stores.value();
    if (!page.data.unreadable.isEmpty()) {
        QLabel* note = makeUnreadableLabel(QStringLiteral("unreadableStores"), m_storesHost);
        showUnreadable(note, QStringLiteral("toko"), page.data.unreadable);
        m_storesLayout->addWidget(note);
    }
    // Stores that could not be read are still stores, so the "none found" text needs both lists to
    // be empty.
    if (page.data.isEmpty() && page.data.unreadable.isEmpty()) {
        auto* empty = new QLabel(admTr()("admNoStores"), m_storesHost);
        empty->setObjectName(QStringLiteral("noStores"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color: %1; padding: 16px;").arg(AppTheme::colorName(AppColors::textSecondary)));
        m_storesLayout->addWidget(empty);
        empty->show();
    }
    for (const auth::Store& store : page.data) {
        auto* card = new DashStoreCard(store, this, m_storesHost);
        m_storesLayout->addWidget(card);
        // Shown now, not on the layout's queued show, so the list is whole as soon as it is built.
        card->show();
    }
    const int pages = admin_format::pageCount(page.total, page.limit);
    m_pageLabel->setText(admTr()("admPageOf").arg(m_page).arg(pages));
    m_previous->setEnabled(m_page > 1);
    // A full page leads on, unless its total says it was the last. A total short of the stores
    // already listed (absent, so 0) says nothing, and must not hide the stores past this page.
    // Stores that could not be read still took their place on the page.
    const qsizetype onPage = page.data.size() + page.data.unreadable.size();
    // Without the limit test an empty page with a limit of 0 would count as full. With a limit of
    // 20, a page of 18 readable and 2 unreadable stores is full.
    const bool full = page.limit > 0 && onPage == page.limit;
    // The number of stores up to and including this page. For page 3 with a limit of 20 and 20
    // stores on it that is 2 * 20 + 20 = 60. A total of 0 is below 60 and is disregarded, so the
    // next page stays open; with a total of 60 the page count decides. The cast makes the product
    // 64 bits wide.
    const qint64 listed = qint64(m_page - 1) * page.limit + onPage;
    m_next->setEnabled(full && (m_page < pages || page.total < listed));
}

// Pages count from 1, and lower numbers are ignored. The upper end is not checked here;
// rebuildStores() decides whether the next button can be pressed.
void AdminDashboardScreen::_goToPage(int page)
{
    if (page < 1)
        return;
    m_page = page;
    watchStores();
}

// Marks the statistics and the store page now watched as stale; the listeners then redraw them.
// Store pages kept for other keys are left alone, unlike after a toggle.
void AdminDashboardScreen::_refresh()
{
    m_container.invalidate(adminStatsProvider);
    if (m_watchedKey)
        m_container.invalidate(adminStoresProvider(*m_watchedKey));
}

// Asks, writes, refreshes the cached pages, then reports. The store is taken by value because the
// card that owns the original may be deleted while this coroutine is suspended, and a reference
// would then dangle.
QCoro::Task<> AdminDashboardScreen::_toggleStore(auth::Store store, bool isActive)
{
    // These guards are taken before the first suspension. After a co_await the screen may be gone,
    // and then even reading m_container through it would be invalid, hence the local reference and
    // the separate flag for the container's life.
    QPointer<AdminDashboardScreen> self(this);
    ProviderContainer& container = m_container;
    const std::shared_ptr<const bool> containerAlive = container.aliveFlag();
    const QString name = store.name();
    auto confirm = showConfirmDialog(this, isActive ? admTr()("admActivateQuestion") : admTr()("admSuspendQuestion"),
                                     (isActive ? admTr()("admActivateText") : admTr()("admSuspendText")).arg(name),
                                     isActive ? admTr()("admActivate") : admTr()("admSuspend"), admTr()("admCancel"),
                                     !isActive);
    const bool confirmed = co_await std::move(confirm);
    // On a cancelled dialog nothing has been sent and storeToggleFinished is not emitted; the
    // switch already shows the old state.
    if (!confirmed || !self)
        co_return;
    // The local shared pointer keeps the repository alive until the request has been answered,
    // even if the screen closes meanwhile.
    std::shared_ptr<AdminRepository> repository = container.read(adminRepositoryProvider);
    // Kept in the coroutine's frame across the request, because it is asked afterwards whether the
    // outcome is unknown.
    const KeyedWrite write;
    auto task = repository->toggleStoreStatus(store.id(), isActive, write);
    const VoidResult result = co_await std::move(task);
    // The container is tested before the screen: refreshing the cached pages needs the container
    // but not the screen, so it still happens when the user has left the page during the request.
    if (!*containerAlive)
        co_return;
    // The server's state changed, or may have when the answer was lost: every kept page is
    // stale, whether or not this screen is shown.
    if (result || write.outcomeUnknown())
        adminStoresProvider.invalidateAll(container);
    // From here on the screen itself is used, for the message and the signal, so it must still
    // exist.
    if (!self)
        co_return;
    // When the answer was lost, both happen: the pages are reloaded above and the error is shown
    // here.
    if (!result) {
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(result.error(), SnackBarKind::Error);
    }
    // Emitted for success and failure alike, after the cache has been invalidated and an error
    // message requested.
    Q_EMIT storeToggleFinished(store.id(), bool(result));
}

// The details screen is created only once a navigator has been found, because it has no parent and
// would otherwise have no owner. Without a navigator the click does nothing.
void AdminDashboardScreen::openStore(const auth::Store& store)
{
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new StoreDetailsScreen(m_container, store));
}

void AdminDashboardScreen::openTaxReports()
{
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new AdminTaxReportScreen(m_container));
}

// Hands over the same container, so the blog screen works with the same provider state as this
// dashboard.
void AdminDashboardScreen::openBlogStudio()
{
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new AdminBlogScreen(m_container));
}

void AdminDashboardScreen::openSystemSettings()
{
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new AdminSystemSettingsScreen(m_container));
}
