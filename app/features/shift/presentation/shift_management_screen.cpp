/*
 * Shows a cashier's shift as one of three stacked pages (loading, start form, active shift) and
 * drives its opening and closing through the shift repository. The page follows from m_loading and
 * m_answer, the last answer object, so refreshView() has to run after they change. Loading,
 * starting and ending are coroutines that look at the shared alive flag after a wait, before they
 * touch the widget again. Sales still on this device are counted into the shown figures after a
 * load, and are uploaded before a close. After a start or an end the known outcome is put into
 * m_answer first and then reloaded.
 */
#include "features/shift/presentation/shift_management_screen.h"

#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include <qcoro/qcorosignal.h>

#include "core/utils/iso_dates.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/models/user.h"
#include "features/order/data/unsent_sales.h"
#include "features/sync/services/auto_sync_service.h"
#include "features/auth/providers/auth_providers.h"
#include "features/shift/data/shift_repository.h"
#include "features/shift/providers/shift_providers.h"
#include "l10n/app_localizations.h"

namespace {

// Each row is a key, the English text and the Indonesian text. Both wordings must hold the same
// %1, %2 and %3, because the same arg() calls fill whichever language is current.
const L10nTable shiftTexts({
    {"shift_title", "Shift Management", "Manajemen Shift"},
    {"shift_start_title", "Start New Shift", "Mulai Shift Baru"},
    {"shift_start_text", "Open a new session to begin recording transactions.", "Buka sesi baru untuk mulai mencatat transaksi."},
    {"shift_starting_cash", "Starting Cash", "Modal Awal"},
    {"shift_enter_amount", "Enter amount", "Masukkan jumlah"},
    {"shift_count_drawer", "Count cash currently in drawer", "Hitung tunai yang ada di laci saat ini"},
    {"shift_note", "Shift Note (Optional)", "Catatan Shift (Opsional)"},
    {"shift_note_hint", "E.g. Morning Shift - Cashier A", "misal: Shift Pagi - Kasir A"},
    {"shift_open", "Open Shift", "Buka Shift"},
    {"shift_active", "Shift is Active", "Shift Sedang Aktif"},
    {"shift_opened_by", "Opened by %1 on %2", "Dibuka oleh %1 pada %2"},
    {"shift_unknown", "Unknown", "Tidak Diketahui"},
    {"shift_total_sales", "Total Sales", "Total Penjualan"},
    {"shift_expected_cash", "Expected Cash", "Tunai yang Diharapkan"},
    {"shift_actions", "Actions", "Aksi"},
    {"shift_end", "End Shift", "Akhiri Shift"},
    {"shift_end_text", "Close current session and reconcile cash drawer", "Tutup sesi saat ini dan rekonsiliasi laci kasir"},
    {"shift_local_note", "Offline: shown from this device. Sales and expected cash follow when the server answers.",
     "Offline: ditampilkan dari perangkat ini. Penjualan dan tunai yang diharapkan menyusul saat server menjawab."},
    {"shift_close_title", "End Shift & Close Register", "Akhiri Shift & Tutup Kasir"},
    {"shift_close_text", "Please count the cash in drawer and verify against expected amount.",
     "Silakan hitung uang tunai di laci dan verifikasi dengan jumlah yang diharapkan."},
    {"shift_shortage", "Shortage", "Kekurangan"},
    {"shift_match", "Perfect Match", "Sesuai"},
    {"shift_surplus", "Surplus", "Kelebihan"},
    {"shift_actual_cash", "Actual Cash in Drawer", "Tunai Aktual di Laci"},
    {"shift_notes", "Notes", "Catatan"},
    {"shift_notes_hint", "Reason for discrepancy...", "Alasan selisih..."},
    {"shift_cancel", "Cancel", "Batal"},
    {"shift_close_confirm", "Close Shift & Register", "Tutup Shift & Kasir"},
    {"shift_closed", "Shift Closed. Difference: ", "Shift Ditutup. Selisih: "},
    {"shift_closed_plain", "Shift Closed.", "Shift Ditutup."},
    {"shift_unsent_note", "Counts %1 sale(s) of this device not yet uploaded (%2, cash %3).",
     "Termasuk %1 penjualan di perangkat ini yang belum terkirim (%2, tunai %3)."},
    {"shift_unsent_title", "Sales not yet uploaded", "Penjualan belum terkirim"},
    {"shift_unsent_text",
     "%1 sale(s) of this shift (%2, cash %3) could not be uploaded, so the server does not count them yet. Close the shift anyway?",
     "%1 penjualan shift ini (%2, tunai %3) belum dapat dikirim, jadi server belum menghitungnya. Tetap tutup shift?"},
    {"shift_unsent_confirm", "Close Anyway", "Tetap Tutup"},
});

// The language is looked up at the call, so a label keeps the wording that was current when it was
// built.
QString st(const char* key)
{
    return AppLocalizations::current().text(key);
}

const QColor kGreen(0x16A34A);
const QColor kBlue(0x2563EB);

// The font `by` points larger, whether it is sized in points or pixels.
QFont grown(QFont font, qreal by)
{
    // Qt reports -1 for the size a font was not given, so only one of the two branches fits. The
    // floors of 6 points and 8 pixels keep a negative step from making the text unreadable.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(std::max(6.0, font.pointSizeF() + by));
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(8, font.pixelSize() + qRound(by * 4 / 3)));
    return font;
}

QLabel* textLabel(const QString& text, QWidget* parent, qreal growBy = 0, bool bold = false, QRgb color = AppColors::textPrimary)
{
    auto* l = new QLabel(text, parent);
    QFont f = grown(l->font(), growBy);
    f.setBold(bold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(color)));
    return l;
}

QColor verdictColor(ShiftManagementScreen::Verdict v)
{
    switch (v) {
    case ShiftManagementScreen::Verdict::Shortage: return QColor::fromRgba(AppColors::error);
    case ShiftManagementScreen::Verdict::Match: return kGreen;
    case ShiftManagementScreen::Verdict::Surplus: return kBlue;
    }
    // The switch returns for every named verdict; this line gives the function a value on the
    // remaining path. verdictKey() below falls back to the match in the same way, so text and
    // colour agree.
    return kGreen;
}

const char* verdictKey(ShiftManagementScreen::Verdict v)
{
    switch (v) {
    case ShiftManagementScreen::Verdict::Shortage: return "shift_shortage";
    case ShiftManagementScreen::Verdict::Match: return "shift_match";
    case ShiftManagementScreen::Verdict::Surplus: return "shift_surplus";
    }
    return "shift_match";
}

// A missing key, a null or a text gives none instead of 0, so that callers can tell an unknown
// figure from a real zero: the summary shows "-" for the one and an amount for the other.
std::optional<double> numberIn(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

// The closing question: the expected cash, the count with its verdict as it is typed, a note.
class EndShiftDialog : public QDialog {
public:
    // The expected cash is fixed when the dialog is built; only the count changes afterwards, and
    // refresh() works the verdict out again at every change. The dialog sends nothing itself:
    // _endShift() reads the two texts once it has been accepted.
    EndShiftDialog(double expected, QWidget* parent) : QDialog(parent), m_expected(expected)
    {
        setObjectName(QStringLiteral("endShiftDialog"));
        setWindowTitle(st("shift_close_title"));
        setFixedWidth(450);
        auto* column = new QVBoxLayout(this);
        column->setSpacing(10);
        auto* head = new QHBoxLayout;
        auto* icon = new QLabel(this);
        icon->setPixmap(appIconPixmap(AppIcon::OutwardArrow, QColor::fromRgba(AppColors::error), 28));
        head->addWidget(icon);
        head->addWidget(textLabel(st("shift_close_title"), this, 3, true), 1);
        column->addLayout(head);
        QLabel* text = textLabel(st("shift_close_text"), this, 0, false, AppColors::textSecondary);
        text->setWordWrap(true);
        column->addWidget(text);

        auto* box = new QFrame(this);
        box->setObjectName(QStringLiteral("expectedBox"));
        box->setStyleSheet(QStringLiteral("#expectedBox { background: #F3F4F6; border-radius: 8px; }"));
        auto* grid = new QFormLayout(box);
        QLabel* expectedValue = textLabel(CurrencyFormatter::format(expected), box, 1, true);
        expectedValue->setObjectName(QStringLiteral("dialogExpectedCash"));
        grid->addRow(st("shift_expected_cash"), expectedValue);
        m_verdict = textLabel(QString(), box, 0, true);
        m_verdict->setObjectName(QStringLiteral("differenceVerdict"));
        m_amount = textLabel(QString(), box, 1, true);
        m_amount->setObjectName(QStringLiteral("differenceAmount"));
        grid->addRow(m_verdict, m_amount);
        column->addWidget(box);

        auto* form = new QFormLayout;
        m_counted = new QLineEdit(this);
        m_counted->setObjectName(QStringLiteral("countedCashField"));
        m_counted->setAlignment(Qt::AlignCenter);
        m_counted->setFont(grown(m_counted->font(), 6));
        form->addRow(st("shift_actual_cash"), m_counted);
        m_notes = new QLineEdit(this);
        m_notes->setObjectName(QStringLiteral("closeNotesField"));
        m_notes->setPlaceholderText(st("shift_notes_hint"));
        form->addRow(st("shift_notes"), m_notes);
        column->addLayout(form);
        AmountInputFormatter().attachWithReason(m_counted);

        auto* buttons = new QHBoxLayout;
        auto* cancel = new QPushButton(st("shift_cancel"), this);
        cancel->setObjectName(QStringLiteral("closeCancelButton"));
        AppTheme::markSecondaryButton(cancel);
        // "&&": a lone "&" would make a shortcut of the space after it and hide itself.
        auto* confirm = m_confirm = new QPushButton(st("shift_close_confirm").replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        confirm->setObjectName(QStringLiteral("closeConfirmButton"));
        AppTheme::markDangerButton(confirm);
        buttons->addWidget(cancel, 1);
        buttons->addWidget(confirm, 2);
        column->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
        connect(m_counted, &QLineEdit::textChanged, this, [this] { refresh(); });
        // Connecting a signal does not fire it, so the first run is made by hand. It sets the
        // button and the verdict for the field as it stands before any typing.
        refresh();
        m_counted->setFocus();
    }

    // Handed over as typed; _endShift() turns the text into a number and decides what a blank one
    // means.
    QString counted() const { return m_counted->text(); }
    QString notes() const { return m_notes->text(); }

private:
    void refresh()
    {
        // A count that does not read closes nothing; its reason shows under the field.
        const bool reads = AmountInputFormatter::refusal(m_counted->text()).isEmpty();
        m_confirm->setEnabled(reads);
        // The verdict of the previous, readable count must go, or it would stand beside a text it
        // does not belong to.
        if (!reads) {
            m_verdict->clear();
            m_amount->clear();
            return;
        }
        // Expected 150000 and a count of 140000 give -10000: a shortage in the error colour, shown
        // as "-" and the formatted 10000. The verdict is for display; the back office works out
        // the difference that is reported after the close.
        const double d = ShiftManagementScreen::calculateDifference(m_counted->text(), m_expected);
        const ShiftManagementScreen::Verdict v = ShiftManagementScreen::verdictOf(d);
        const QString color = QStringLiteral("color: %1;").arg(verdictColor(v).name());
        m_verdict->setText(st(verdictKey(v)));
        m_verdict->setStyleSheet(color);
        m_amount->setText(ShiftManagementScreen::signedDifference(d));
        m_amount->setStyleSheet(color);
    }

    double m_expected;
    QLineEdit* m_counted = nullptr;
    QLineEdit* m_notes = nullptr;
    QLabel* m_verdict = nullptr;
    QLabel* m_amount = nullptr;
    QPushButton* m_confirm = nullptr;
};

} // namespace

ShiftManagementScreen::ShiftManagementScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("ShiftManagementScreen"));
    setWindowTitle(st("shift_title"));
    auto* column = new QVBoxLayout(this);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);

    auto* loading = new QWidget(m_stack);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    // A range from 0 to 0 makes QProgressBar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(200);
    spinner->setAccessibleName(st("shift_title"));
    loadingLayout->addStretch();
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    // The order of the addWidget() calls sets the page numbers that refreshView() and shownView()
    // use: 0 loading, 1 start form, 2 active shift. A page added in between would shift them.
    m_stack->addWidget(loading);
    m_stack->addWidget(_buildStartShiftForm());
    m_active = _buildActiveShiftView();
    m_stack->addWidget(m_active);
    // refreshView() needs all three pages and m_activeLayout, so it comes after the building, and
    // the load comes last because it calls refreshView() itself.
    refreshView();
    // The returned task is not awaited, as a constructor cannot wait. The coroutine runs up to its
    // first real wait here and carries on from the event loop.
    _loadCurrentShift();
}

// A coroutine that is still waiting holds its own shared pointer to this flag. It can therefore
// read false after the widget is gone and stop before it uses a member.
ShiftManagementScreen::~ShiftManagementScreen()
{
    *m_alive = false;
}

// The result is rounded to whole currency units, so a count of 100 against an expected 100.4 gives
// 0 and not a shortage of 0.4. Text that does not read counts as 0, which makes the whole expected
// sum the shortage.
double ShiftManagementScreen::calculateDifference(const QString& counted, double expected)
{
    return std::round(AmountInputFormatter::read(counted).value_or(0) - expected);
}

// Negative means that less was counted than expected: -250 is a shortage, 250 a surplus. The
// margin of 0.01 spares an exact comparison of doubles with zero.
ShiftManagementScreen::Verdict ShiftManagementScreen::verdictOf(double d)
{
    if (d < -0.01)
        return Verdict::Shortage;
    if (std::abs(d) < 0.01)
        return Verdict::Match;
    return Verdict::Surplus;
}

QString ShiftManagementScreen::signedDifference(double d)
{
    // The sign is set by hand in front of the absolute amount: -250 gives "-" and the formatted
    // 250. A match takes the "+" too, in front of a zero amount.
    return (verdictOf(d) == Verdict::Shortage ? QStringLiteral("-") : QStringLiteral("+")) + CurrencyFormatter::format(std::abs(d));
}

// Any object counts, even an empty one. _startShift() relies on this when the shift was opened but
// its record could not be read. No answer at all and {"shift": null} both give false.
bool ShiftManagementScreen::hasShift() const
{
    return m_answer && m_answer->value(QStringLiteral("shift")).isObject();
}

int ShiftManagementScreen::shownView() const
{
    return m_stack->currentIndex();
}

void ShiftManagementScreen::refreshView()
{
    // Loading comes before the answer: while a request runs, neither the start button nor the end
    // button is on the visible page, whatever m_answer still holds.
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    // An answer without a shift ({"shift": null}) means none is open: the start form.
    if (!hasShift()) {
        m_stack->setCurrentIndex(1);
        return;
    }
    // The page is filled before it is brought to the front, and anew each time, so it follows the
    // current m_answer.
    fillActiveView();
    m_stack->setCurrentIndex(2);
}

QWidget* ShiftManagementScreen::_buildStartShiftForm()
{
    auto* page = new QWidget(m_stack);
    auto* outer = new QVBoxLayout(page);
    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("startShiftCard"));
    card->setMaximumWidth(500);
    card->setMinimumWidth(420);
    card->setStyleSheet(QStringLiteral("#startShiftCard { background: white; border: 1px solid %1; border-radius: 12px; }")
                            .arg(AppTheme::colorName(AppColors::border)));
    auto* c = new QVBoxLayout(card);
    c->setContentsMargins(24, 24, 24, 24);
    c->setSpacing(10);
    auto* icon = new QLabel(card);
    icon->setPixmap(appIconBadge(AppIcon::Store, QColor::fromRgba(AppColors::primary), 56));
    icon->setAlignment(Qt::AlignCenter);
    c->addWidget(icon);
    QLabel* title = textLabel(st("shift_start_title"), card, 5, true);
    title->setAlignment(Qt::AlignCenter);
    c->addWidget(title);
    QLabel* text = textLabel(st("shift_start_text"), card, 0, false, AppColors::textSecondary);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    c->addWidget(text);

    auto* cashLabel = textLabel(st("shift_starting_cash"), card, 0, true);
    m_startCash = new QLineEdit(card);
    m_startCash->setObjectName(QStringLiteral("startCashField"));
    m_startCash->setPlaceholderText(st("shift_enter_amount"));
    // The buddy ties the label to its field, which gives assistive tools a name for an input that
    // has no text of its own.
    cashLabel->setBuddy(m_startCash);
    c->addWidget(cashLabel);
    c->addWidget(m_startCash);
    AmountInputFormatter().attachWithReason(m_startCash);
    c->addWidget(textLabel(st("shift_count_drawer"), card, -1, false, AppColors::textSecondary));

    auto* noteLabel = textLabel(st("shift_note"), card, 0, true);
    m_note = new QPlainTextEdit(card);
    m_note->setObjectName(QStringLiteral("shiftNoteField"));
    m_note->setPlaceholderText(st("shift_note_hint"));
    m_note->setAccessibleName(st("shift_note"));
    // Tab moves on to the button; by default a QPlainTextEdit would insert a tab character and
    // hold the keyboard focus.
    m_note->setTabChangesFocus(true);
    // Two lines of the field's own font, with 32 pixels on top for frame and margins, so the
    // height follows the font size.
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 2 + 32);
    noteLabel->setBuddy(m_note);
    c->addWidget(noteLabel);
    c->addWidget(m_note);

    auto* open = new QPushButton(st("shift_open"), card);
    open->setObjectName(QStringLiteral("openShiftButton"));
    open->setDefault(true);
    c->addSpacing(6);
    c->addWidget(open);
    connect(open, &QPushButton::clicked, this, [this] { _startShift(); });
    // Enter in the cash field and the button take the same path; the m_loading check at the top of
    // _startShift() stops a second trigger while the first is under way.
    connect(m_startCash, &QLineEdit::returnPressed, this, [this] { _startShift(); });

    outer->addStretch();
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch();
    return page;
}

QWidget* ShiftManagementScreen::_buildSummaryItem(const QString& label, const QString& amount, const QString& objectName,
                                                 bool isBold)
{
    // Created without a parent: the card's layout takes it over when the item is added, and the
    // card then deletes it. An item that is never added to a layout would have to be deleted by
    // the caller.
    auto* item = new QWidget;
    auto* v = new QVBoxLayout(item);
    v->setContentsMargins(8, 0, 8, 0);
    QLabel* name = textLabel(label, item, -1, false, AppColors::textSecondary);
    name->setAlignment(Qt::AlignCenter);
    QLabel* value = textLabel(amount, item, 2, isBold);
    value->setObjectName(objectName);
    value->setAlignment(Qt::AlignCenter);
    v->addWidget(name);
    v->addWidget(value);
    return item;
}

QWidget* ShiftManagementScreen::_buildActiveShiftView()
{
    auto* page = new QWidget(m_stack);
    auto* outer = new QVBoxLayout(page);
    auto* holder = new QWidget(page);
    holder->setMaximumWidth(800);
    // Only the frame of the page is built here. fillActiveView() empties and refills this layout,
    // while the holder around it stays and keeps the width limit.
    m_activeLayout = new QVBoxLayout(holder);
    outer->addWidget(holder, 0, Qt::AlignHCenter);
    outer->addStretch();
    return page;
}

void ShiftManagementScreen::fillActiveView()
{
    // takeAt() hands over the layout item but not its widget, so both have to be disposed of. The
    // widget goes through deleteLater() because the End Shift button is one of them and may still
    // be handling the click that led here. A spacing item has no widget. The card's inner layouts
    // go with the card.
    while (QLayoutItem* item = m_activeLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    QWidget* holder = m_activeLayout->parentWidget();
    // refreshView() calls this only after hasShift() held, so m_answer is set and its "shift" is
    // an object; any other caller has to check that first.
    const QJsonObject answer = *m_answer;
    const QJsonObject shift = answer.value(QStringLiteral("shift")).toObject();
    const std::optional<User> user = m_container.read(currentUserProvider);
    // The name is that of the signed-in user and is not read from the shift record. A missing or
    // empty full name shows as "Unknown".
    const QString name = user && user->fullName() && !user->fullName()->isEmpty() ? *user->fullName() : st("shift_unknown");
    QString time;
    const QJsonValue start = shift.value(QStringLiteral("start_time"));
    if (start.isString()) {
        // The time is shown in the device's zone: 01:30 UTC reads 08:30 at UTC+7. A text that does
        // not parse is shown as it came, and a start that is missing or no text leaves the time
        // empty.
        const QDateTime t = readIsoDateTime(start).value_or(QDateTime());
        time = t.isValid() ? AppLocalizations::dateFormatterLocale().toString(t.toLocalTime(), QStringLiteral("ddd, dd MMM yyyy HH:mm"))
                           : start.toString();
    }

    auto* card = new QFrame(holder);
    card->setObjectName(QStringLiteral("activeShiftCard"));
    card->setStyleSheet(QStringLiteral("#activeShiftCard { background: #ECFDF5; border: 1px solid #A7F3D0; border-radius: 12px; }"));
    auto* c = new QVBoxLayout(card);
    c->setContentsMargins(20, 20, 20, 20);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(card);
    icon->setPixmap(appIconPixmap(AppIcon::Store, kGreen, 36));
    head->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->addWidget(textLabel(st("shift_active"), card, 4, true, kGreen.rgba()));
    // A cashier's long name is cut with "…" (whole in the tooltip) instead of running off the card.
    auto* opened = new ElidedLabel(card);
    opened->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    opened->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    // Both values go into one arg() call, which replaces them in a single pass. With two chained
    // calls a "%2" inside the name would be taken for the place of the time.
    opened->setFullText(st("shift_opened_by").arg(name, time));
    opened->setObjectName(QStringLiteral("openedByLabel"));
    titles->addWidget(opened);
    head->addLayout(titles, 1);
    c->addLayout(head);

    // An answer given from the local table holds only "shift", so sales and expected cash show "-"
    // there and no misleading zero.
    const auto money = [](std::optional<double> v) { return v ? CurrencyFormatter::format(*v) : QStringLiteral("-"); };
    const QJsonValue startCash = shift.value(QStringLiteral("start_cash"));
    auto* summary = new QHBoxLayout;
    summary->addWidget(_buildSummaryItem(st("shift_starting_cash"),
                                         money(startCash.isDouble() ? std::optional<double>(startCash.toDouble()) : std::nullopt),
                                         QStringLiteral("startCashValue")), 1);
    auto separator = [card] {
        auto* line = new QFrame(card);
        line->setFrameShape(QFrame::VLine);
        line->setStyleSheet(QStringLiteral("color: #A7F3D0;"));
        return line;
    };
    summary->addWidget(separator());
    summary->addWidget(_buildSummaryItem(st("shift_total_sales"), money(numberIn(answer, "current_sales")), QStringLiteral("currentSalesValue")), 1);
    summary->addWidget(separator());
    summary->addWidget(_buildSummaryItem(st("shift_expected_cash"), money(numberIn(answer, "expected_cash")),
                                         QStringLiteral("expectedCashValue"), true), 1);
    c->addSpacing(10);
    c->addLayout(summary);
    if (m_unsentSales > 0) {
        // arg() fills the lowest placeholder left: the count takes %1, then the two-text call
        // takes %2 for the total and %3 for the cash. Swapping the calls would put the money where
        // the count belongs.
        QLabel* unsent = textLabel(st("shift_unsent_note")
                                       .arg(m_unsentSales)
                                       .arg(CurrencyFormatter::format(m_unsentTotal), CurrencyFormatter::format(m_unsentCash)),
                                   card, -1, false, AppColors::textSecondary);
        unsent->setObjectName(QStringLiteral("unsentShiftNote"));
        unsent->setWordWrap(true);
        c->addWidget(unsent);
    }
    // The missing key marks an answer without server figures: the repository's local fallback, or
    // the object _startShift() puts together itself. The test is for the key and not for a number,
    // so a null figure does not bring up the offline note.
    if (!answer.contains(QStringLiteral("current_sales"))) {
        QLabel* note = textLabel(st("shift_local_note"), card, -1, false, AppColors::textSecondary);
        note->setObjectName(QStringLiteral("localShiftNote"));
        note->setWordWrap(true);
        c->addWidget(note);
    }
    m_activeLayout->addWidget(card);

    m_activeLayout->addSpacing(16);
    m_activeLayout->addWidget(textLabel(st("shift_actions"), holder, 2, true));
    auto* end = new QPushButton(holder);
    end->setObjectName(QStringLiteral("endShiftButton"));
    // The button has no text of its own, only labels laid out inside it, so its name for assistive
    // tools is set by hand.
    end->setAccessibleName(st("shift_end"));
    end->setCursor(Qt::PointingHandCursor);
    end->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid %1; border-radius: 10px; padding: 12px; text-align: left; }")
                           .arg(AppTheme::colorName(AppColors::border)));
    auto* row = new QHBoxLayout(end);
    auto* endIcon = new QLabel(end);
    endIcon->setPixmap(appIconPixmap(AppIcon::Logout, QColor::fromRgba(AppColors::error), 24));
    row->addWidget(endIcon);
    auto* texts = new QVBoxLayout;
    texts->addWidget(textLabel(st("shift_end"), end, 1, true));
    texts->addWidget(textLabel(st("shift_end_text"), end, -1, false, AppColors::textSecondary));
    row->addLayout(texts, 1);
    auto* arrow = new QLabel(end);
    arrow->setPixmap(appIconPixmap(AppIcon::Forward, QColor::fromRgba(AppColors::textSecondary), 18));
    row->addWidget(arrow);
    // QPushButton works out its size hint from its own text and icon and ignores a layout inside
    // it; without this minimum the two lines of text would be squeezed.
    end->setMinimumHeight(72);
    // The button is new after every refill, so the connection is made here and disappears with the
    // old button.
    connect(end, &QPushButton::clicked, this, [this] { _endShift(); });
    m_activeLayout->addWidget(end);
}

QCoro::Task<> ShiftManagementScreen::_loadCurrentShift(LoadErrors errors)
{
    // The copy lives in the coroutine's own frame. Reading m_alive through the object after a wait
    // would touch memory that may be gone.
    std::shared_ptr<bool> alive = m_alive;
    m_loading = true;
    refreshView();
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    // With the user's id the open shift known on this device answers while the server is away,
    // as it does for the main screen's gate.
    const std::optional<User> user = m_container.read(currentUserProvider);
    std::optional<qint64> userId;
    if (user)
        userId = user->id();
    // The local shared pointer keeps the repository in existence during the wait, even if the
    // container lets go of it.
    std::shared_ptr<ShiftRepository> repository = m_container.read(shiftRepositoryProvider);
    QCoro::Task<Result<std::optional<QJsonObject>>> loading = repository->getCurrentShift(*token, userId);
    const Result<std::optional<QJsonObject>> result = co_await std::move(loading);
    // The flag is tested first, since isPageStillShown() is given this widget and may only be
    // called while it exists.
    if (!*alive || !isPageStillShown(this))
        co_return;
    // A failed load leaves m_answer as it was. _startShift() and _endShift() count on this: the
    // outcome they stored before reloading is then what the page shows.
    if (!result) {
        if (auto* messenger = ScaffoldMessenger::of(this); messenger && errors == LoadErrors::Shown)
            messenger->showSnackBar(result.error(), SnackBarKind::Error);
    } else {
        // The whole object is replaced, so unsent sums added to the earlier answer go with it and
        // the count below adds to fresh server figures. An answer without a body becomes none and
        // leads to the start form.
        m_answer = *result;
        QCoro::Task<> counting = countUnsentOfShift();
        co_await std::move(counting);
        if (!*alive || !isPageStillShown(this))
            co_return;
    }
    // _startShift() and _endShift() set m_loading but do not reset it themselves; they end in a
    // reload and rely on this line to bring the page back.
    m_loading = false;
    refreshView();
}

QCoro::Task<> ShiftManagementScreen::countUnsentOfShift()
{
    std::shared_ptr<bool> alive = m_alive;
    // Reset before anything can return early, so a missing user, a missing shift or a failed
    // reading leaves zeros and not the counts of an earlier run.
    m_unsentSales = 0;
    m_unsentTotal = 0;
    m_unsentCash = 0;
    const std::optional<User> user = m_container.read(currentUserProvider);
    if (!hasShift() || !user)
        co_return;
    const QString startText = m_answer->value(QStringLiteral("shift")).toObject().value(QStringLiteral("start_time")).toString();
    const QDateTime start = readIsoDateTime(startText).value_or(QDateTime());
    // The start time marks where the shift's sales begin; without a readable one there is nothing
    // to count from. An empty shift record ends here too.
    if (!start.isValid())
        co_return;
    QCoro::Task<Result<UnsentSales::ShiftWork>> reading = m_container.read(unsentSalesProvider)->shiftWork(user->id(), start);
    const Result<UnsentSales::ShiftWork> work = co_await std::move(reading);
    // m_answer is tested again because another load may have replaced it with none during the
    // wait, and it is written to below.
    if (!*alive || !m_answer)
        co_return;
    // A failed count is only logged: the shift stays usable, with the server's figures unchanged
    // and no unsent note.
    if (!work) {
        qWarning().noquote() << "Counting the shift's unsent sales failed: " + work.error();
        co_return;
    }
    m_unsentSales = work->sales;
    m_unsentTotal = work->total;
    m_unsentCash = work->cash;
    // The back office's figures do not hold them yet.
    for (const auto& [key, add] : {std::pair{"current_sales", work->total}, std::pair{"expected_cash", work->cash}}) {
        // Sales of 500000 from the server and 50000 unsent show as 550000. A figure that the
        // answer lacks stays missing, since the unsent part alone would look like the total.
        // Expected cash grows by the cash part only.
        if (const std::optional<double> figure = numberIn(*m_answer, key))
            m_answer->insert(QString::fromLatin1(key), *figure + add);
    }
}

QCoro::Task<> ShiftManagementScreen::uploadUnsentOfShift()
{
    std::shared_ptr<bool> alive = m_alive;
    std::shared_ptr<AutoSyncService> sync = m_container.read(autoSyncServiceProvider);
    // A sync already under way may be sending these very sales. It is waited for and the rest
    // counted again, and a run of our own starts only if something is left.
    if (sync->isSyncing()) {
        co_await qCoro(sync.get(), &AutoSyncService::syncFinished);
        if (!*alive)
            co_return;
        QCoro::Task<> counting = countUnsentOfShift();
        co_await std::move(counting);
        if (!*alive || m_unsentSales == 0)
            co_return;
    }
    QCoro::Task<bool> syncing = sync->triggerManualSync();
    // The outcome of the sync is not used: _endShift() reloads and counts again, and what is still
    // on the device then decides how it goes on.
    co_await std::move(syncing);
}

QCoro::Task<> ShiftManagementScreen::_startShift()
{
    // There is no wait between this check and setting m_loading below, so a second click or Enter
    // cannot get through and open another shift.
    if (m_loading)
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    // Nothing is sent for a refused amount; the focus goes back to the field that has to be
    // corrected.
    if (!AmountInputFormatter::refusal(m_startCash->text()).isEmpty()) {
        m_startCash->setFocus();
        co_return;
    }
    const double startCash = AmountInputFormatter::read(m_startCash->text()).value_or(0);
    m_loading = true;
    refreshView();
    std::shared_ptr<ShiftRepository> repository = m_container.read(shiftRepositoryProvider);
    QCoro::Task<Result<std::optional<ShiftModel>>> starting =
        repository->startShift(*token, startCash, m_note->toPlainText());
    const Result<std::optional<ShiftModel>> result = co_await std::move(starting);
    if (!*alive || !isPageStillShown(this))
        co_return;
    if (!result) {
        // The messenger is tested because of() may find none; the error is then not shown, but the
        // reload below still runs.
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(result.error(), SnackBarKind::Error);
        // The back office may have opened it all the same (a lost or unreadable answer).
        m_container.invalidate(currentShiftProvider);
        // Quiet, because the error of the opening itself has just been shown and a second one
        // would compete with it.
        QCoro::Task<> reloading = _loadCurrentShift(LoadErrors::Quiet);
        co_await std::move(reloading);
        // It did open: the typed cash and note belong to that shift, not to the next one.
        if (*alive && hasShift()) {
            m_startCash->clear();
            m_note->clear();
        }
        // If the reload found no shift, the typed cash and note are still in the form for another
        // try.
        co_return;
    }
    m_startCash->clear();
    m_note->clear();
    // The shift is open whatever the reload brings: a failed one must not offer the start form
    // again (a second opening). Without a readable record the figures come with the reload.
    m_answer = QJsonObject{{QStringLiteral("shift"), *result ? (*result)->toJson() : QJsonObject()}};
    m_container.invalidate(currentShiftProvider);
    // Should this load fail, the card is drawn from the object above: "-" for sales and expected
    // cash, and the offline note, as "current_sales" is missing.
    QCoro::Task<> reloading = _loadCurrentShift();
    co_await std::move(reloading);
}

QCoro::Task<> ShiftManagementScreen::_endShift()
{
    if (m_loading)
        co_return;
    std::shared_ptr<bool> alive = m_alive;
    // This user's sales of the shift still on this device go up first, so that the back office
    // closes the shift with them; what cannot go is named before the close goes on.
    QCoro::Task<> counting = countUnsentOfShift();
    co_await std::move(counting);
    if (!*alive)
        co_return;
    // With nothing unsent the close goes straight to the dialog, without an upload or a further
    // load.
    if (m_unsentSales > 0) {
        m_loading = true;
        refreshView();
        QCoro::Task<> uploading = uploadUnsentOfShift();
        co_await std::move(uploading);
        if (!*alive || !isPageStillShown(this))
            co_return;
        // Fetches the server's figures after the upload and counts what stayed behind: with 3
        // sales unsent and 2 of them taken, the question below names 1.
        QCoro::Task<> reloading = _loadCurrentShift(LoadErrors::Quiet);
        co_await std::move(reloading);
        // The reload may show that the shift has been closed elsewhere meanwhile. There is nothing
        // left to close then, and the start form is already on screen.
        if (!*alive || !hasShift())
            co_return;
        if (m_unsentSales > 0) {
            // The reload has set m_loading back, so the shift card stands behind the question and
            // a "no" can simply return with nothing to undo.
            QCoro::Task<bool> asking = showConfirmDialog(
                this, st("shift_unsent_title"),
                st("shift_unsent_text")
                    .arg(m_unsentSales)
                    .arg(CurrencyFormatter::format(m_unsentTotal), CurrencyFormatter::format(m_unsentCash)),
                st("shift_unsent_confirm"), st("shift_cancel"));
            const bool goOn = co_await std::move(asking);
            if (!*alive || !goOn)
                co_return;
        }
    }
    // Cash of unsent sales is already part of this figure, since countUnsentOfShift() writes its
    // sums into m_answer. Without a figure, as in an offline answer, the dialog compares with 0.
    const double expected = m_answer ? numberIn(*m_answer, "expected_cash").value_or(0) : 0;
    auto* dialog = new EndShiftDialog(expected, this);
    // The lambda takes both texts out of the dialog as strings, so the rest of the method works on
    // its own copies. No answer means the dialog was cancelled.
    QCoro::Task<std::optional<std::pair<QString, QString>>> asking =
        showDialog(dialog, [](EndShiftDialog& d) { return std::make_pair(d.counted(), d.notes()); });
    const std::optional<std::pair<QString, QString>> answer = co_await std::move(asking);
    if (!*alive || !answer)
        co_return;
    // Read only now because the dialog may have stood open for a long time; a token taken at the
    // start could be out of date, and after a sign-out there is none.
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    const std::optional<double> counted = AmountInputFormatter::read(answer->first);
    // A blank field goes through as a count of 0, but a text that is not blank and does not read
    // stops the close, so that a typing slip is not recorded as an empty drawer.
    if (!counted && !answer->first.trimmed().isEmpty())
        co_return;
    m_loading = true;
    refreshView();
    std::shared_ptr<ShiftRepository> repository = m_container.read(shiftRepositoryProvider);
    // Only the count and the note are sent. The expected cash shown in the dialog stays here, as
    // the server closes the shift with its own figures.
    QCoro::Task<Result<std::optional<ShiftModel>>> ending = repository->endShift(*token, counted.value_or(0), answer->second);
    const Result<std::optional<ShiftModel>> result = co_await std::move(ending);
    if (!*alive || !isPageStillShown(this))
        co_return;
    // Looked up after the wait and the check above, when the page is known to be still on screen.
    auto* messenger = ScaffoldMessenger::of(this);
    if (!result) {
        if (messenger)
            messenger->showSnackBar(result.error(), SnackBarKind::Error);
        // The back office may have closed it all the same (a lost or unreadable answer): the
        // screen shows the shift as it now stands rather than offer a close that can only fail.
        m_container.invalidate(currentShiftProvider);
        QCoro::Task<> reloading = _loadCurrentShift(LoadErrors::Quiet);
        co_await std::move(reloading);
        co_return;
    }
    // The difference shown is the one in the back office's closed record, not the dialog's rounded
    // one. When the record could not be read, the plain text says only that the shift is closed.
    if (messenger)
        messenger->showSnackBar(*result ? st("shift_closed") + CurrencyFormatter::format((*result)->difference())
                                        : st("shift_closed_plain"));
    // The shift is closed whatever the reload brings: a failed one must not leave it on screen as
    // active with a close that can only fail. The difference stays in the bar.
    m_answer = QJsonObject{{QStringLiteral("shift"), QJsonValue()}};
    m_container.invalidate(currentShiftProvider);
    // A good answer replaces the null shift set above; a failed one leaves it in place. Either way
    // m_loading is set back, and without an open shift the start form follows.
    QCoro::Task<> reloading = _loadCurrentShift(LoadErrors::Quiet);
    co_await std::move(reloading);
}
