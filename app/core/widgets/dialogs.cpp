/*
 * Shows dialogs and bottom sheets as coroutines that the caller awaits instead of blocking in a
 * nested event loop. The closing signal and the destruction of the widget both lead to a Settler,
 * which keeps the first outcome, so a wait ends even when the parent window takes the dialog with
 * it. The dialog functions build their widgets and go through showDialog; sheets are widgets laid
 * over their window, with a shared list of open sheets deciding which one holds the focus.
 */
#include "core/widgets/dialogs.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "core/theme/app_theme.h"
#include "core/widgets/form_field.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable kTable({
    {"widgets_ok", "OK", "OK"},
    {"widgets_cancel", "Cancel", "Batal"},
});

// Holds one outcome; the awaiting coroutine resumes from the event loop when it settles.
class Settler : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QVariant value;

    // The first outcome wins: a dialog that finishes and is then destroyed keeps its finish code.
    // The value is stored before the signal, so whoever wakes up reads it complete.
    void settle(QVariant v)
    {
        if (done)
            return;
        done = true;
        value = std::move(v);
        Q_EMIT settled();
    }

Q_SIGNALS:
    void settled();
};

// Checks done first, because a signal sent before the wait began would never come again and the
// coroutine would hang.
QCoro::Task<> waitFor(Settler& settler)
{
    if (!settler.done)
        co_await qCoro(&settler, &Settler::settled);
}

QString titleStyle()
{
    return QStringLiteral("font-size: 16px; font-weight: 600;");
}

} // namespace

// ---- dialogs

QCoro::Task<int> openDialog(QDialog* dialog)
{
    Settler settler;
    QObject::connect(dialog, &QDialog::finished, &settler, [&settler](int code) { settler.settle(code); });
    // A dialog deleted along with its parent sends no finished signal; without this the wait would
    // never end. The settler is the context of both connections, so they end with it.
    QObject::connect(dialog, &QObject::destroyed, &settler, [&settler] { settler.settle(int(QDialog::Rejected)); });
    // open() makes the dialog modal to its parent's window; with no parent there is no window to
    // block, so it blocks the whole application. Both calls return at once.
    if (dialog->parentWidget()) {
        dialog->open();
    } else {
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
    }
    co_await waitFor(settler);
    co_return settler.value.toInt();
}

QCoro::Task<int> showDialog(QDialog* dialog)
{
    // The dialog can be destroyed with its parent during the wait, so it is touched afterwards
    // only through this pointer. deleteLater leaves it alive until control is back in the event
    // loop.
    QPointer<QDialog> guard(dialog);
    const int code = co_await openDialog(dialog);
    if (guard)
        guard->deleteLater();
    co_return code;
}

// True only for the confirm button; Escape, the window's close button and destruction of the
// dialog all come back as false.
QCoro::Task<bool> showConfirmDialog(QWidget* parent, QString title, QString message, QString confirmText,
                                    QString cancelText, bool destructive)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    dialog->setMinimumWidth(360);

    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    heading->setStyleSheet(titleStyle());
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    auto* body = new QLabel(message, dialog);
    body->setObjectName(QStringLiteral("confirmMessage"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    dialog->setAccessibleDescription(message);
    layout->addWidget(heading);
    layout->addWidget(body);

    auto* buttons = new QDialogButtonBox(dialog);
    auto* cancel = buttons->addButton(cancelText, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markSecondaryButton(cancel);
    auto* confirm = buttons->addButton(confirmText, QDialogButtonBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    if (destructive) {
        AppTheme::markDangerButton(confirm);
        // Enter must not destroy anything by accident.
        confirm->setAutoDefault(false);
        // A focused auto-default button takes over Enter from the default one, which is why
        // confirm gives up that role as well.
        cancel->setDefault(true);
    } else {
        confirm->setDefault(true);
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);

    const int code = co_await showDialog(dialog);
    co_return code == QDialog::Accepted;
}

QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* parent, QString title, QDate first, QDate last, QDate selected,
                                           QString calendarName)
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    if (!calendarName.isEmpty())
        calendar->setObjectName(calendarName);
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(selected);
    column->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Double-clicking a day or pressing Enter on it confirms at once, without the OK button.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    column->addWidget(buttons);
    auto shown = showDialog(dialog, [calendar](QDialog&) { return calendar->selectedDate(); });
    std::optional<QDate> picked = co_await std::move(shown);
    co_return picked;
}

namespace {

// A dialog around one FormField. Confirming runs submit instead of accept, so input that fails
// validateFields keeps the dialog open; showTextInputDialog reads the public field after
// acceptance.
class TextInputDialog : public QDialog {
public:
    TextInputDialog(QWidget* parent, const QString& title, const TextInputOptions& options) : QDialog(parent)
    {
        setObjectName(QStringLiteral("textInputDialog"));
        setWindowTitle(title);
        setAccessibleName(title);
        setMinimumWidth(360);
        auto* layout = new QVBoxLayout(this);
        auto* heading = new QLabel(title, this);
        heading->setStyleSheet(titleStyle());
        heading->setTextFormat(Qt::PlainText);
        layout->addWidget(heading);

        field = new FormField(options.label.isEmpty() ? title : options.label, this);
        field->setText(options.text);
        field->setPlaceholder(options.placeholder);
        field->setPassword(options.password);
        for (const auto& v : options.validators)
            field->addValidator(v);
        layout->addWidget(field);

        auto* buttons = new QDialogButtonBox(this);
        const auto& tr = AppLocalizations::current();
        auto* cancel = buttons->addButton(options.cancelText.isEmpty() ? tr.text("widgets_cancel") : options.cancelText,
                                          QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        AppTheme::markSecondaryButton(cancel);
        auto* confirm = buttons->addButton(options.confirmText.isEmpty() ? tr.text("widgets_ok") : options.confirmText,
                                           QDialogButtonBox::AcceptRole);
        confirm->setObjectName(QStringLiteral("confirmButton"));
        confirm->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, this, &TextInputDialog::submit);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        field->lineEdit()->selectAll();
        field->setFocus();
    }

    void submit()
    {
        if (validateFields({field}))
            accept();
    }

    FormField* field = nullptr;
};

} // namespace

QCoro::Task<std::optional<QString>> showTextInputDialog(QWidget* parent, QString title, TextInputOptions options)
{
    auto* dialog = new TextInputDialog(parent, title, options);
    co_return co_await showDialog(dialog, [](TextInputDialog& d) { return d.field->text(); });
}

// ---- bottom sheet

namespace {

// Open sheets in the order they were opened, the last being on top. The list does not own them: a
// destroyed sheet leaves a null entry, which isTopSheet drops.
QList<QPointer<ModalBottomSheet>>& openSheets()
{
    static QList<QPointer<ModalBottomSheet>> sheets;
    return sheets;
}

bool isTopSheet(const ModalBottomSheet* sheet)
{
    auto& sheets = openSheets();
    sheets.removeAll(nullptr);
    return !sheets.isEmpty() && sheets.last() == sheet;
}

} // namespace

// Stays hidden until open(). The window must not be null, and a content widget, if given, is
// reparented to the panel and so is deleted with the sheet.
ModalBottomSheet::ModalBottomSheet(QWidget* window, QWidget* content, const BottomSheetOptions& options)
    : QWidget(window), m_window(window), m_content(content), m_options(options)
{
    setObjectName(QStringLiteral("modalBottomSheet"));
    setAccessibleName(options.title);
    setFocusPolicy(Qt::StrongFocus);
    hide();

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("bottomSheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setAccessibleName(options.title);
    m_panel->setStyleSheet(QStringLiteral("QFrame#bottomSheetPanel { background-color: white;"
                                          " border-top-left-radius: 16px; border-top-right-radius: 16px; }"));
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(16, 16, 16, 16);
    if (!options.title.isEmpty()) {
        auto* heading = new QLabel(options.title, m_panel);
        heading->setStyleSheet(titleStyle());
        heading->setTextFormat(Qt::PlainText);
        layout->addWidget(heading);
    }
    if (content)
        layout->addWidget(content, 1);

    window->installEventFilter(this);
}

ModalBottomSheet::~ModalBottomSheet()
{
    qApp->removeEventFilter(this);
}

// Climbs the parents from the widget itself to the nearest sheet, crossing window boundaries, so a
// dialog parented to a sheet's content counts as in that sheet.
ModalBottomSheet* ModalBottomSheet::of(const QWidget* widget)
{
    for (auto* w = widget; w; w = w->parentWidget())
        if (auto* sheet = qobject_cast<ModalBottomSheet*>(const_cast<QWidget*>(w)))
            return sheet;
    return nullptr;
}

void ModalBottomSheet::open()
{
    // Taken before focusContent moves the focus, for closeWith to give it back.
    m_previousFocus = QApplication::focusWidget();
    openSheets().append(this);
    // Focus moving outside the sheet (Tab, a click through) is sent back into it.
    qApp->installEventFilter(this);
    setGeometry(m_window ? m_window->rect() : QRect());
    layoutPanel();
    // A scroll area fills itself and its content with the window colour; in a sheet they sit on its white.
    for (QScrollArea* scroll : m_panel->findChildren<QScrollArea*>()) {
        scroll->viewport()->setAutoFillBackground(false);
        if (QWidget* content = scroll->widget())
            content->setAutoFillBackground(false);
    }
    show();
    raise();
    focusContent();
}

void ModalBottomSheet::closeWith(QVariant result)
{
    if (m_finished)
        return;
    // Set before hiding: hiding and restoring the focus move it outside the sheet, and eventFilter
    // must no longer pull it back.
    m_finished = true;
    qApp->removeEventFilter(this);
    openSheets().removeAll(this);
    hide();
    if (m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    Q_EMIT finished(result);
}

// Centres the panel on the bottom edge, at most nine tenths of the sheet high. In a sheet of 1000
// by 800 with maxWidth 600 and content wanting 900, the panel is 600 by 720 at x 200, y 80.
void ModalBottomSheet::layoutPanel()
{
    const int width = std::min(this->width(), m_options.maxWidth);
    const int wanted = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(width) : m_panel->sizeHint().height();
    const int height = std::min(wanted, this->height() * 9 / 10);
    m_panel->setGeometry((this->width() - width) / 2, this->height() - height, width, height);
}

void ModalBottomSheet::focusContent()
{
    // Follows the Tab order from the panel and stops at the first widget outside it; with nothing
    // to focus inside, the sheet itself takes the focus, so Escape still reaches keyPressEvent.
    for (QWidget* w = m_panel->nextInFocusChain(); w && w != m_panel; w = w->nextInFocusChain()) {
        if (!m_panel->isAncestorOf(w))
            break;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

void ModalBottomSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 138));
}

void ModalBottomSheet::mousePressEvent(QMouseEvent* event)
{
    // Accepted in any case, or the press would pass on to the window beneath, the sheet's parent.
    event->accept();
    if (m_options.dismissible && !m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

void ModalBottomSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Taken even when the sheet is not dismissible, so that Escape does not go on to close a
        // dialog the sheet lies in.
        event->accept();
        if (m_options.dismissible)
            dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ModalBottomSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        layoutPanel();
    } else if (event->type() == QEvent::FocusIn && !m_finished && isVisible() && isTopSheet(this)) {
        // Only the top sheet gets here; with two open, each would otherwise pull the focus from
        // the other.
        auto* w = qobject_cast<QWidget*>(watched);
        // Other windows, such as a dialog opened over the sheet, keep their focus. The call is
        // queued because the focus change is still being delivered at this point.
        if (w && w != this && w->window() == window() && !isAncestorOf(w))
            QMetaObject::invokeMethod(this, &ModalBottomSheet::focusContent, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<QVariant> showModalBottomSheet(QWidget* parent, QWidget* content, BottomSheetOptions options)
{
    Q_ASSERT(parent);
    auto* sheet = new ModalBottomSheet(parent->window(), content, options);
    QPointer<ModalBottomSheet> guard(sheet);
    Settler settler;
    QObject::connect(sheet, &ModalBottomSheet::finished, &settler, [&settler](const QVariant& v) { settler.settle(v); });
    // A sheet destroyed with its window gives an empty result.
    QObject::connect(sheet, &QObject::destroyed, &settler, [&settler] { settler.settle({}); });
    sheet->open();
    co_await waitFor(settler);
    if (guard)
        guard->deleteLater();
    co_return settler.value;
}

#include "dialogs.moc"
