/*
 * Shows the reservations of one branch on one day and lets the user change the day or branch and
 * add, edit or delete entries. The branch and the selected date form m_watchedDay, the key of a
 * stream over the local table; each change of that stream runs rebuild, which picks the page to
 * show and recreates the cards. Fetching and writing do not touch the widgets: they change the
 * table, and the stream brings the result back. After a change of day or branch the order is
 * watchDay, rebuild, then _fetchData, so local rows are shown while the server is asked.
 * Coroutines that use the screen after waiting first check that it still exists.
 */
#include "features/reservation/presentation/reservation_list_screen.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/cart/presentation/selling/sheet_parts.h"
#include "features/reservation/data/reservation_repository.h"
#include "features/reservation/presentation/add_edit_reservation_dialog.h"
#include "features/reservation/presentation/reservation_texts.h"

namespace {

// Built once on first use and shared by the header and the date picker, which therefore name days
// and months alike.
const QLocale& reservationLocale()
{
    static const QLocale locale(QLocale::Indonesian, QLocale::Indonesia);
    return locale;
}

// Both colours are 0xAARRGGBB values.
struct ReservationStatusColours {
    QRgb text;
    QRgb background;
};

// Gives the tag colours for a status word. The comparison ignores case, so "Confirmed" and
// "confirmed" look the same.
ReservationStatusColours reservationStatusColours(const QString& status)
{
    const QString word = status.toLower();
    if (word == QLatin1String("confirmed"))
        return {0xFF388E3C, 0xFFE8F5E9};
    if (word == QLatin1String("arrived"))
        return {0xFF1976D2, 0xFFE3F2FD};
    if (word == QLatin1String("cancelled"))
        return {0xFFD32F2F, 0xFFFFEBEE};
    // Orange covers "pending" and also any word not listed above, so an unknown status still gets
    // a readable tag.
    return {0xFFF57C00, 0xFFFFF3E0};
}

void showReservationAuthError()
{
    SnackBarOptions options;
    options.text = QStringLiteral("Authentication error. Please login again.");
    options.kind = SnackBarKind::Error;
    options.durationMs = 4000;
    showSnackBar(options);
}

// Small grey text, used by the cards and by the guide. The object name must be Latin-1.
QLabel* reservationSecondaryLabel(const QString& text, QWidget* parent, const char* objectName)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    return label;
}

// One reservation: its time, the guest with the status tag, guests and contact, the note, and
// the edit (and for owners the delete) button.
class ReservationCard : public QFrame {
public:
    // The card is a snapshot: everything is read from row here and nothing is updated later. A
    // changed reservation gets a new card from rebuildCards. With mayDelete false no delete button
    // is created at all.
    ReservationCard(const Reservation& row, bool mayDelete, QWidget* parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("reservationCard"));
        setProperty("reservationId", row.id());
        setAccessibleName(row.customerName());
        setStyleSheet(QStringLiteral("#reservationCard { background: #FFFFFF; border: 1px solid %1; border-radius: 12px; }")
                          .arg(AppTheme::colorName(AppColors::border)));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(14, 12, 10, 12);
        line->setSpacing(14);

        // The time is converted to local time, as in the dialog, so both show the same hour for
        // one reservation.
        auto* time = new QLabel(row.reservationTime().toLocalTime().toString(QStringLiteral("HH:mm")), this);
        time->setObjectName(QStringLiteral("timeBox"));
        time->setAlignment(Qt::AlignCenter);
        time->setFixedSize(64, 52);
        time->setStyleSheet(QStringLiteral("background: #F3F4F6; border-radius: 10px; font-size: 16px; font-weight: 700; color: %1;")
                                .arg(AppTheme::colorName(AppColors::textPrimary)));
        line->addWidget(time, 0, Qt::AlignTop);

        auto* details = new QVBoxLayout();
        details->setSpacing(4);
        auto* top = new QHBoxLayout();
        top->setSpacing(8);
        // Cut with an ellipsis on a narrow card, whole in its tooltip and accessible name.
        auto* name = new ElidedLabel(this);
        name->setObjectName(QStringLiteral("customerName"));
        QFont f = name->font();
        f.setPixelSize(16);
        f.setBold(true);
        name->setFont(f);
        name->setMinimumWidth(40);
        // Ignored makes the layout disregard the length of the name, so a long one shrinks, down
        // to the 40 pixels set above, instead of pushing the tag and buttons out of the card.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setFullText(row.customerName());
        top->addWidget(name, 1);
        const ReservationStatusColours colours = reservationStatusColours(row.status());
        // The stored word itself is shown in capitals, without translation, so this also works for
        // words the colours do not know.
        auto* tag = new QLabel(row.status().toUpper(), this);
        tag->setObjectName(QStringLiteral("statusTag"));
        // name() leaves out the alpha part: 0xFF388E3C becomes "#388e3c", a form that a style
        // sheet takes. Nothing is lost, as all the colours are opaque.
        tag->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px; "
                                          "font-size: 11px; font-weight: 700;")
                               .arg(QColor(colours.text).name(), QColor(colours.background).name()));
        top->addWidget(tag, 0);
        details->addLayout(top);

        auto* facts = new QHBoxLayout();
        facts->setSpacing(6);
        auto* people = new QLabel(this);
        people->setPixmap(appIconPixmap(AppIcon::People, QColor(AppColors::textSecondary), 16));
        facts->addWidget(people);
        facts->addWidget(reservationSecondaryLabel(QStringLiteral("%1 %2").arg(row.pax()).arg(reservationText("resGuests")), this,
                                        "guestsLine"));
        const QString contact = row.contact().value_or(QString());
        // An absent and an empty contact are treated alike: neither the phone icon nor the text is
        // added.
        if (!contact.isEmpty()) {
            facts->addSpacing(10);
            auto* phone = new QLabel(this);
            phone->setPixmap(appIconPixmap(AppIcon::Phone, QColor(AppColors::textSecondary), 16));
            facts->addWidget(phone);
            auto* text = reservationSecondaryLabel(contact, this, "contactLine");
            text->setWordWrap(true);
            facts->addWidget(text, 1);
        } else {
            // Takes the room the contact would have filled, which keeps the guest count at the
            // left edge.
            facts->addStretch(1);
        }
        details->addLayout(facts);
        const QString note = row.note().value_or(QString());
        if (!note.isEmpty()) {
            auto* text = reservationSecondaryLabel(note, this, "noteLine");
            text->setWordWrap(true);
            QFont italic = text->font();
            italic.setItalic(true);
            italic.setPixelSize(12);
            text->setFont(italic);
            details->addWidget(text);
        }
        line->addLayout(details, 1);

        m_edit = iconButton(AppIcon::Pencil, reservationText("resEdit"), QColor(AppColors::primary), "editButton");
        line->addWidget(m_edit, 0, Qt::AlignTop);
        if (mayDelete) {
            m_delete = iconButton(AppIcon::Delete, reservationText("resDelete"), QColor(AppColors::error), "deleteButton");
            line->addWidget(m_delete, 0, Qt::AlignTop);
        }
    }

    QToolButton* editButton() const { return m_edit; }
    // Null when the card was made without the right to delete; callers must test it before
    // connecting.
    QToolButton* deleteButton() const { return m_delete; }

private:
    // The tip doubles as the accessible name, because a button with only an icon has no text to be
    // read out.
    QToolButton* iconButton(AppIcon icon, const QString& tip, const QColor& colour, const char* objectName)
    {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(objectName));
        button->setIcon(appIcon(icon, colour, 20));
        button->setIconSize(QSize(20, 20));
        button->setAutoRaise(true);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        return button;
    }

    QToolButton* m_edit = nullptr;
    QToolButton* m_delete = nullptr;
};

// A centred page: an icon in a grey circle and a line of text.
QWidget* reservationMessagePage(AppIcon icon, QLabel** line, const char* objectName)
{
    // The page has no parent yet: the caller adds it to the stacked widget, which takes ownership.
    // The text label is handed back through line and left empty, so the caller has to fill it.
    auto* page = new QWidget();
    page->setObjectName(QLatin1String(objectName));
    auto* column = new QVBoxLayout(page);
    // One share of free space above against two below places the content a little above the
    // middle.
    column->addStretch(1);
    auto* picture = new QLabel(page);
    picture->setPixmap(appIconPixmap(icon, QColor(AppColors::hint), 48));
    picture->setAlignment(Qt::AlignCenter);
    picture->setFixedSize(96, 96);
    // A radius of half the 96 pixel side turns the square label into a circle.
    picture->setStyleSheet(QStringLiteral("background: #F3F4F6; border-radius: 48px;"));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    *line = new QLabel(page);
    (*line)->setAlignment(Qt::AlignCenter);
    (*line)->setWordWrap(true);
    (*line)->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(AppTheme::colorName(AppColors::textSecondary)));
    column->addWidget(*line);
    column->addStretch(2);
    return page;
}

} // namespace

// Builds the fixed widgets first, then subscribes and draws. The first day is today in local time,
// by the application clock.
ReservationListScreen::ReservationListScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_selectedDate(appClock().now().toLocalTime())
{
    setObjectName(QStringLiteral("ReservationListScreen"));
    setWindowTitle(reservationText("resTitle"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    PageHeader* header = PageHeader::of(this);
    auto* refresh = makeHeaderIconButton(AppIcon::Refresh, reservationText("resRefresh"), header);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setToolTip(reservationText("resRefresh") + QStringLiteral(" (F5)"));
    connect(refresh, &QToolButton::clicked, this, [this] { _fetchData(); });
    header->addAction(refresh);
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, [this] { _fetchData(); });
    auto* help = makeHeaderIconButton(AppIcon::Help, reservationText("resHowItWorks"), header);
    help->setObjectName(QStringLiteral("helpButton"));
    connect(help, &QToolButton::clicked, this, [this] { showReservationGuide(this); });
    header->addAction(help);

    // The selected day and its control.
    auto* dayRow = new QHBoxLayout();
    dayRow->setContentsMargins(16, 12, 16, 4);
    // The page header above carries the title; the day stands under it.
    m_dateLabel = new QLabel(this);
    m_dateLabel->setObjectName(QStringLiteral("selectedDate"));
    dayRow->addWidget(m_dateLabel, 1);
    m_changeDate = new QPushButton(appIcon(AppIcon::Calendar, QColor(AppColors::textPrimary), 18),
                                   reservationText("resChangeDate"), this);
    m_changeDate->setObjectName(QStringLiteral("changeDateButton"));
    AppTheme::markSecondaryButton(m_changeDate);
    connect(m_changeDate, &QPushButton::clicked, this, [this] { _changeDate(); });
    dayRow->addWidget(m_changeDate, 0, Qt::AlignVCenter);
    // Two controls for the same action: refreshHeader shows the button with text on a wide screen
    // and this icon on a narrow one.
    m_changeDateIcon = new QToolButton(this);
    m_changeDateIcon->setObjectName(QStringLiteral("changeDateIcon"));
    m_changeDateIcon->setIcon(appIcon(AppIcon::Calendar, QColor(AppColors::textPrimary), 20));
    m_changeDateIcon->setToolTip(reservationText("resChangeDate"));
    m_changeDateIcon->setAccessibleName(reservationText("resChangeDate"));
    m_changeDateIcon->setAutoRaise(true);
    connect(m_changeDateIcon, &QToolButton::clicked, this, [this] { _changeDate(); });
    dayRow->addWidget(m_changeDateIcon, 0, Qt::AlignVCenter);
    page->addLayout(dayRow);

    // The branch, for users without one of their own.
    m_branchRow = new QWidget(this);
    auto* branchLine = new QHBoxLayout(m_branchRow);
    branchLine->setContentsMargins(16, 4, 16, 4);
    auto* branchLabel = new QLabel(reservationText("resBranch"), m_branchRow);
    AppTheme::markFieldLabel(branchLabel);
    branchLine->addWidget(branchLabel);
    m_branchBox = new QComboBox(m_branchRow);
    m_branchBox->setObjectName(QStringLiteral("branchBox"));
    m_branchBox->setPlaceholderText(reservationText("resChooseBranch"));
    m_branchBox->setMinimumWidth(220);
    branchLabel->setBuddy(m_branchBox);
    // activated is emitted only when the user chooses. pickBranch sets the index of this box
    // itself, and with currentIndexChanged that would call it again.
    connect(m_branchBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            pickBranch(m_branchBox->itemData(index).toLongLong());
    });
    branchLine->addWidget(m_branchBox);
    branchLine->addStretch(1);
    page->addWidget(m_branchRow);

    // The pages are added in the order choose branch, loading, error, empty, list. rebuild uses
    // the View value as the page index, so this order must match the enum; a new page needs its
    // place in both.
    m_body = new QStackedWidget(this);
    m_body->addWidget(reservationMessagePage(AppIcon::Store, &m_chooseLine, "chooseBranchView"));
    auto* loading = new QWidget();
    loading->setObjectName(QStringLiteral("loadingView"));
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    // A range from 0 to 0 makes the bar show activity without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinner->setAccessibleName(reservationText("resTitle"));
    loadingColumn->addStretch();
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    loadingColumn->addStretch();
    m_body->addWidget(loading);
    auto* errorPage = new QWidget();
    errorPage->setObjectName(QStringLiteral("errorView"));
    auto* errorColumn = new QVBoxLayout(errorPage);
    m_errorLabel = new QLabel(errorPage);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    // Lets the user select and copy the error text.
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorColumn->addWidget(m_errorLabel);
    m_body->addWidget(errorPage);
    QLabel* emptyLine = nullptr;
    m_body->addWidget(reservationMessagePage(AppIcon::CalendarBlank, &emptyLine, "emptyView"));
    // This text is set once; the line of the choose branch page is filled by rebuild, since it may
    // carry an error.
    emptyLine->setText(reservationText("resEmpty"));
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("listView"));
    // The host follows the width of the view, so the cards fill it and wrap their text instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cardsHost = new QWidget();
    m_cards = new QVBoxLayout(m_cardsHost);
    m_cards->setContentsMargins(16, 12, 16, 12);
    m_cards->setSpacing(16);
    scroll->setWidget(m_cardsHost);
    m_body->addWidget(scroll);
    page->addWidget(m_body, 1);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(16, 8, 16, 16);
    bottom->addStretch(1);
    m_addButton = new QPushButton(appIcon(AppIcon::Plus, Qt::white, 20), reservationText("resNew"), this);
    m_addButton->setObjectName(QStringLiteral("addReservationButton"));
    m_addButton->setShortcut(QKeySequence::New);
    connect(m_addButton, &QPushButton::clicked, this, [this] { _showAddEditDialog(std::nullopt); });
    bottom->addWidget(m_addButton);
    page->addLayout(bottom);

    // Another user may have another branch and other rights, so both the watched day and the
    // cards, with or without delete buttons, are worked out again.
    m_container.listen(currentUserProvider, this, [this] {
        watchDay();
        rebuild();
    });
    // Only a user without a branch of their own has to choose, so the list is not loaded for
    // others.
    const auto& user = m_container.read(currentUserProvider);
    if (!user || !user->branchId())
        _loadBranches();
    refreshHeader();
    // Must come before rebuild, which reads m_watchedDay to decide on the page.
    watchDay();
    rebuild();
    // Queued, so the first fetch runs from the event loop after the constructor has returned; if
    // the screen is destroyed before that, the call is dropped.
    QMetaObject::invokeMethod(this, [this] { _fetchData(); }, Qt::QueuedConnection);
}

// The subscription of the watched day ends with the screen (it is its context).
ReservationListScreen::~ReservationListScreen() = default;

// The user's own branch takes precedence over a picked one. Empty when there is neither, and then
// nothing is watched, fetched or added.
std::optional<qint64> ReservationListScreen::branchId() const
{
    const auto& user = m_container.read(currentUserProvider);
    if (user && user->branchId())
        return *user->branchId();
    return m_pickedBranch;
}

bool ReservationListScreen::isOwner() const
{
    const auto& user = m_container.read(currentUserProvider);
    return user && user->isOwner();
}

// Derives the page from the current state and stores nothing. The missing day is tested first
// because the provider below needs a day as its key; value() is read only after loading and error
// are ruled out.
ReservationListScreen::View ReservationListScreen::view() const
{
    if (!m_watchedDay)
        return View::ChooseBranch;
    const auto& state = m_container.read(reservationStreamProvider(*m_watchedDay)).state();
    if (state.isLoading())
        return View::Loading;
    if (state.hasError())
        return View::Error;
    return state.value().isEmpty() ? View::Empty : View::List;
}

// Empty when no day is watched or the stream has no value, so rebuildCards needs no test of its
// own.
QList<Reservation> ReservationListScreen::rows() const
{
    if (!m_watchedDay)
        return {};
    const auto& state = m_container.read(reservationStreamProvider(*m_watchedDay)).state();
    return state.hasValue() ? state.value() : QList<Reservation>();
}

// Moves the subscription to the current branch and day. It may be called at any time, as it does
// nothing when the pair is unchanged. It does not redraw: each caller runs rebuild afterwards.
void ReservationListScreen::watchDay()
{
    std::optional<ReservationDay> day;
    if (const auto branch = branchId())
        day = ReservationDay(*branch, m_selectedDate.date());
    // Two empty values are equal as well, so staying without a branch ends here too.
    if (day == m_watchedDay)
        return;
    // The old subscription has to be released before m_watchedDay is overwritten, because the old
    // day is the key under which it was made.
    if (m_watchedDay)
        m_container.unlisten(reservationStreamProvider(*m_watchedDay), m_subscription);
    m_watchedDay = day;
    // Zero stands for no subscription, which remains the state when no branch is known.
    m_subscription = 0;
    if (m_watchedDay)
        m_subscription = m_container.listen(reservationStreamProvider(*m_watchedDay), this, [this] { rebuild(); });
}

// Applies m_narrow and the selected day to the header: a smaller font, a shorter date without the
// weekday and the icon in place of the button when narrow.
void ReservationListScreen::refreshHeader()
{
    QFont f = m_dateLabel->font();
    f.setPixelSize(m_narrow ? 16 : 20);
    f.setBold(true);
    m_dateLabel->setFont(f);
    // Day and month names are Indonesian in both languages.
    m_dateLabel->setText(reservationLocale().toString(m_selectedDate.date(), m_narrow ? QStringLiteral("d MMM yyyy")
                                                                               : QStringLiteral("dddd, d MMMM yyyy")));
    m_changeDate->setVisible(!m_narrow);
    m_changeDateIcon->setVisible(m_narrow);
}

void ReservationListScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // 599 pixels count as narrow, 600 as wide.
    const bool narrow = event->size().width() < 600;
    // The header is redone only when the limit is crossed, not at each step while the window is
    // dragged.
    if (narrow != m_narrow) {
        m_narrow = narrow;
        refreshHeader();
    }
}

// Brings all variable widgets in line with the user, the branch and the stream. It works from the
// current state alone, so an extra call does no harm.
void ReservationListScreen::rebuild()
{
    const auto& user = m_container.read(currentUserProvider);
    const bool ownBranch = user && user->branchId();
    // Also visible while nobody is signed in, since there is no branch of their own then either.
    m_branchRow->setVisible(!ownBranch);
    // A failed loading of the branches is told in the same line that otherwise asks for a choice.
    m_chooseLine->setText(m_branchError.isEmpty() ? reservationText("resChooseBranchLine") : m_branchError);
    // A new reservation needs a branch; _showAddEditDialog refuses without one as well.
    m_addButton->setEnabled(branchId().has_value());
    const View shown = view();
    m_body->setCurrentIndex(int(shown));
    // m_watchedDay can be dereferenced here: view() gives Error only for a watched day.
    if (shown == View::Error)
        m_errorLabel->setText(QStringLiteral("Error: ")
                              + m_container.read(reservationStreamProvider(*m_watchedDay)).state().error());
    rebuildCards();
}

// Throws all cards away and makes new ones from rows(), in the order the stream gives them. In the
// states without rows this just empties the list.
void ReservationListScreen::rebuildCards()
{
    // Runs until the layout is empty and so also removes the stretch added at the end of the last
    // run.
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // A rebuild can come while a button of the card is still handling its click, so the
            // card is hidden now and destroyed later by the event loop.
            w->deleteLater();
        }
        // takeAt hands over the layout item, which does not own its widget; the two are released
        // separately.
        delete item;
    }
    const bool owner = isOwner();
    for (const Reservation& row : rows()) {
        auto* card = new ReservationCard(row, owner, m_cardsHost);
        // The row is captured by value: the list it comes from is gone after the loop. The dialog
        // compares the user's input with this copy.
        connect(card->editButton(), &QToolButton::clicked, this, [this, row] { _showAddEditDialog(row); });
        if (QToolButton* remove = card->deleteButton()) {
            // Only the two keys are needed for a deletion. The client id goes along because the
            // row may get another id from the server while its card is on screen.
            const qint64 id = row.id();
            const QString clientId = row.clientId().value_or(QString());
            connect(remove, &QToolButton::clicked, this, [this, id, clientId] { _deleteReservation(id, clientId); });
        }
        m_cards->addWidget(card);
    }
    // Keeps a few cards at the top instead of spreading them over the height.
    m_cards->addStretch(1);
}

// The time part is set to midnight; only the day matters for the watch and the header.
void ReservationListScreen::pickDay(const QDate& day)
{
    m_selectedDate = QDateTime(day, QTime(0, 0));
    refreshHeader();
    watchDay();
    rebuild();
    _fetchData();
}

void ReservationListScreen::pickBranch(qint64 id)
{
    m_pickedBranch = id;
    const int index = m_branchBox->findData(id);
    // Needed when the branch was not picked in the box, as when _loadBranches takes the single
    // one. An id that the box does not hold leaves the selection as it is.
    if (index >= 0 && m_branchBox->currentIndex() != index)
        m_branchBox->setCurrentIndex(index);
    watchDay();
    rebuild();
    _fetchData();
}

// Starts a fetch and does not wait for it. Without a token or a branch it returns silently; the
// page shown then depends on the local state alone.
void ReservationListScreen::_fetchData()
{
    const std::optional<QString> token = m_container.read(authTokenProvider);
    const std::optional<qint64> branch = branchId();
    if (!token || !branch)
        return;
    auto repository = m_container.read(reservationRepositoryProvider);
    repository->fetchReservations(*token, *branch, m_selectedDate);
}

// Fills the branch box. The screen can be closed while the request runs, so everything needed to
// detect that is copied into locals before the wait.
QCoro::Task<> ReservationListScreen::_loadBranches()
{
    auto repository = m_container.read(branchRepositoryProvider);
    QPointer<ReservationListScreen> self(this);
    // The container can end apart from the screen, so its flag is checked along with the pointer
    // before any member is used.
    const auto alive = m_container.aliveFlag();
    QCoro::Task<Result<QList<Branch>>> loading = repository->getBranches();
    const Result<QList<Branch>> branches = co_await std::move(loading);
    if (!self || !*alive)
        co_return;
    if (!branches) {
        // The text is kept in m_branchError and not written to the label, since each rebuild sets
        // that label anew.
        m_branchError = reservationText("resBranchesFailed") + QLatin1Char(' ') + branches.error();
        rebuild();
        co_return;
    }
    m_branchError.clear();
    m_branches = *branches;
    // Emptied first, so a second load does not list the branches twice.
    m_branchBox->clear();
    for (const Branch& branch : *m_branches)
        m_branchBox->addItem(branch.name(), branch.id());
    // A combo box selects the first entry added to it; -1 undoes that and lets the placeholder
    // show, so no branch seems chosen that is not being watched.
    m_branchBox->setCurrentIndex(-1);
    // A store with one branch has nothing to choose.
    if (m_branches->size() == 1 && !m_pickedBranch)
        pickBranch(m_branches->first().id());
    else if (m_pickedBranch)
        m_branchBox->setCurrentIndex(m_branchBox->findData(*m_pickedBranch));
    rebuild();
}

// Asks for a day in a calendar dialog and continues in pickDay. Cancelling leaves the selected day
// and its list as they are.
QCoro::Task<> ReservationListScreen::_changeDate()
{
    QPointer<ReservationListScreen> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("datePickerDialog"));
    dialog->setWindowTitle(reservationText("resPickDate"));
    auto* layout = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("datePicker"));
    calendar->setLocale(reservationLocale());
    const QDate today = appClock().now().toLocalTime().date();
    // The same span of 365 days either way as the date field of the reservation dialog.
    calendar->setDateRange(today.addDays(-365), today.addDays(365));
    calendar->setSelectedDate(m_selectedDate.date());
    layout->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(dialog);
    AppTheme::markSecondaryButton(buttons->addButton(reservationText("resCancel"), QDialogButtonBox::RejectRole));
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // A double click on a day, or Enter, accepts at once without the OK button.
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    // The function reads the calendar on acceptance; the value has to be taken through it, as the
    // code after the wait does not touch the dialog.
    auto picking = showDialog(dialog, [calendar](QDialog&) { return calendar->selectedDate(); });
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!self || !picked || !picked->isValid())
        co_return;
    pickDay(*picked);
}

// Without a reservation the dialog makes a new one, for which a branch is required. Editing works
// without a branch here, because the reservation has its own.
QCoro::Task<> ReservationListScreen::_showAddEditDialog(std::optional<Reservation> reservation)
{
    const std::optional<qint64> branch = branchId();
    if (!reservation && !branch)
        co_return;
    // The fallback 0 is reached only when editing, and there the dialog uses the branch of the
    // reservation instead.
    auto* dialog = new AddEditReservationDialog(m_container, std::move(reservation), m_selectedDate, branch.value_or(0), this);
    // The list follows the local table: nothing to do once it closes.
    QCoro::Task<int> shown = showDialog(dialog);
    // No member is used after this wait, so the screen may be gone by then without a check.
    co_await std::move(shown);
}

// Asks, then starts the deletion. The arguments are taken by value because the card that was
// clicked may be replaced while the question is open.
QCoro::Task<> ReservationListScreen::_deleteReservation(qint64 id, QString clientId)
{
    QPointer<ReservationListScreen> self(this);
    const auto alive = m_container.aliveFlag();
    QCoro::Task<bool> asking = showConfirmDialog(this, reservationText("resDeleteTitle"), reservationText("resDeleteMessage"),
                                                 reservationText("resDelete"), reservationText("resCancel"), true);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self || !*alive)
        co_return;
    // Read after the confirmation, not before, because the session may have ended while the
    // question stood.
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token) {
        showReservationAuthError();
        co_return;
    }
    auto repository = m_container.read(reservationRepositoryProvider);
    // The card is not removed here: it goes when the local row does, through the stream. If the
    // deletion is refused, the card stays and the message bar gives the reason.
    startReservationWrite(repository->deleteReservation(*token, id, clientId));
}

// Builds a short guide as a column of steps and shows it in a bottom sheet. It keeps no state and
// needs only a widget to open over.
QCoro::Task<> showReservationGuide(QWidget* context)
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("ReservationGuide"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(0);
    addSheetHeader(column, content, reservationText("resGuideTitle"));
    column->addSpacing(12);
    struct Step {
        AppIcon icon;
        QRgb colour;
        const char* title;
        const char* line;
    };
    // The layout below follows the length of this table; a further step needs just a row here and
    // its two texts.
    const Step steps[] = {
        {AppIcon::EventNote, 0xFF1976D2, "resGuideCreate", "resGuideCreateLine"},
        {AppIcon::CheckCircle, 0xFF388E3C, "resGuideStatus", "resGuideStatusLine"},
        {AppIcon::Pencil, 0xFFF57C00, "resGuideEdit", "resGuideEditLine"},
    };
    const int count = int(std::size(steps));
    for (int i = 0; i < count; ++i) {
        const Step& step = steps[i];
        auto* row = new QHBoxLayout();
        row->setSpacing(14);
        auto* rail = new QVBoxLayout();
        rail->setSpacing(0);
        auto* badge = new QLabel(content);
        badge->setPixmap(appIconPixmap(step.icon, QColor(step.colour), 20));
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(40, 40);
        QColor tint(step.colour);
        // An alpha of 30 out of 255 gives a pale tint of the icon's colour. HexArgb keeps it in
        // the name: 0xFF1976D2 becomes "#1e1976d2", where 1e is 30.
        tint.setAlpha(30);
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(tint.name(QColor::HexArgb)));
        rail->addWidget(badge, 0, Qt::AlignHCenter);
        // A line joins each badge to the next, so the last step gets none: three steps have two
        // lines.
        if (i + 1 < count) {
            auto* joint = new QFrame(content);
            joint->setFixedWidth(2);
            joint->setMinimumHeight(24);
            joint->setStyleSheet(QStringLiteral("background: %1;").arg(AppTheme::colorName(AppColors::border)));
            // The stretch lets the line grow with the text beside it, so it reaches the next badge
            // when a description wraps.
            rail->addWidget(joint, 1, Qt::AlignHCenter);
        }
        row->addLayout(rail);
        auto* text = new QVBoxLayout();
        text->setSpacing(2);
        auto* title = new QLabel(reservationText(step.title), content);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        text->addWidget(title);
        auto* line = reservationSecondaryLabel(reservationText(step.line), content, "guideLine");
        line->setWordWrap(true);
        text->addWidget(line);
        text->addStretch(1);
        row->addLayout(text, 1);
        column->addLayout(row);
    }
    BottomSheetOptions options;
    options.title = reservationText("resGuideTitle");
    QCoro::Task<QVariant> shown = showModalBottomSheet(context, content, options);
    co_await std::move(shown);
}
