/*
 * Builds the shared pieces of the settings pages (cards, info boxes, dividers, a centred column)
 * and checks their number inputs. The input helpers share state through dynamic properties on the
 * QLineEdit: the mark functions set its kind, and addFieldMessage stores its error label there.
 * fieldNumber reads the text according to the marks, and validateNumberFields uses it to fill the
 * labels and focus the first refused input. Marks and labels therefore have to be in place before
 * validation, and an input must already be in its layout when addFieldMessage is called.
 */
#include "features/store/presentation/settings_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/navigator.h"
#include "core/widgets/responsive_layout.h"
#include "core/widgets/snack_bar.h"
#include "features/branch/presentation/decimal_text.h"
#include "l10n/app_localizations.h"

namespace settings_ui {

namespace {
// Gives "#rrggbb" without alpha, the form a style sheet takes: qRgb(255, 0, 16) becomes "#ff0010".
QString hex(QRgb rgb)
{
    return QColor(rgb).name();
}

} // namespace

Card::Card(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsCard"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // sheet selects by object name, so the border stays off the child widgets, and renaming the
    // card would drop its look.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#settingsCard { background: #FFFFFF; border: 1px solid %1; border-radius: 12px; }")
                      .arg(AppTheme::colorName(AppColors::border)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(4);
    m_title = new QLabel(title, this);
    QFont f = m_title->font();
    f.setPixelSize(17);
    f.setBold(true);
    m_title->setFont(f);
    column->addWidget(m_title);
    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setWordWrap(true);
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    // Hidden when empty, so that the layout keeps no line for it.
    m_subtitle->setVisible(!subtitle.isEmpty());
    column->addWidget(m_subtitle);
    column->addSpacing(12);
    m_content = new QVBoxLayout();
    m_content->setSpacing(12);
    column->addLayout(m_content);
    setAccessibleName(title);
}

QFrame* makeInfoBox(const QString& title, const QStringList& lines, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("infoBox"));
    // Styled by property, so callers may rename the box.
    box->setProperty("infoBox", true);
    // QLabel is itself a QFrame, so the property in the selector also keeps the box's border off
    // the labels inside. Set the property before the sheet: Qt does not restyle by itself when a
    // property changes later.
    box->setStyleSheet(QStringLiteral("QFrame[infoBox=\"true\"] { background: #EEF8F4; border: 1px solid #BFE6D8; "
                                      "border-radius: 8px; } QLabel { background: transparent; color: %1; }")
                           .arg(AppTheme::colorName(AppColors::textPrimary)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    auto* headingRow = new QHBoxLayout();
    headingRow->setSpacing(8);
    auto* symbol = new QLabel(box);
    symbol->setPixmap(appIconPixmap(AppIcon::Info, QColor(AppColors::primaryDark), 18));
    headingRow->addWidget(symbol);
    auto* heading = new QLabel(title, box);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    headingRow->addWidget(heading, 1);
    column->addLayout(headingRow);
    for (const QString& line : lines) {
        auto* label = new QLabel(QStringLiteral("• ") + line, box);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    box->setAccessibleName(title);
    return box;
}

QFrame* makeDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(AppTheme::colorName(AppColors::border)));
    return line;
}

CentredColumn::CentredColumn(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), m_child(child), m_maxWidth(maxWidth)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(child, 1);
}

void CentredColumn::resizeEvent(QResizeEvent* event)
{
    const int width = event->size().width();
    // Both sides get half of the spare width: at 1300 wide with a maximum of 900 the margins are
    // 200 each, provided 1300 reaches the desktop breakpoint. Below either limit they go back to 0
    // and the child fills the row.
    const int side = width >= ResponsiveLayout::desktopBreakpoint && width > m_maxWidth ? (width - m_maxWidth) / 2 : 0;
    layout()->setContentsMargins(side, 0, side, 0);
    QWidget::resizeEvent(event);
}

namespace {

const L10nTable fieldTexts({
    {"settingsUiEnterNumber", "Enter a number, e.g. 11 or 11.5", "Masukkan angka, misal 11 atau 11,5"},
    {"settingsUiPercentRange", "Enter a percentage from 0 to 100", "Masukkan persentase dari 0 sampai 100"},
});

// Property under which addFieldMessage stores the label and messageOf finds it again.
constexpr char kMessageProperty[] = "fieldMessage";

// The box layout that holds `target` (a widget or a layout) and its place there.
std::pair<QBoxLayout*, int> holderOf(QLayout* layout, const QObject* target)
{
    if (!layout)
        return {nullptr, -1};
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // If a grid or form layout holds the target, the cast gives null beside a valid index, so
        // callers have to test the pointer, not the index.
        if (item->widget() == target || item->layout() == target)
            return {qobject_cast<QBoxLayout*>(layout), i};
        if (item->layout())
            if (auto found = holderOf(item->layout(), target); found.first)
                return found;
    }
    return {nullptr, -1};
}

// Shown, or on a tab that is not the current one: a field the user can reach.
bool isReachable(const QWidget* edit)
{
    for (const QWidget* w = edit; w && !w->isWindow(); w = w->parentWidget()) {
        // isHidden() tells whether the widget itself was hidden, so fields of a window not yet
        // shown still count. QStackedWidget hides its pages that are not current, and QTabWidget
        // keeps its pages in one, hence the exception.
        if (w->isHidden() && !qobject_cast<const QStackedWidget*>(w->parentWidget()))
            return false;
    }
    return true;
}

// Brings the tab holding `edit` forward.
void revealTab(QWidget* edit)
{
    for (QWidget* w = edit; w && !w->isWindow(); w = w->parentWidget()) {
        // A tab page's parent is the tab widget's inner stack, so the QTabWidget is two levels up.
        // The walk goes on to the window, which also brings outer tabs forward when tabs are
        // nested.
        auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
        if (tabs && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
    }
}

QLabel* messageOf(const QLineEdit* edit)
{
    // Null for an input that never got a message; validateNumberFields allows for that.
    return qobject_cast<QLabel*>(edit->property(kMessageProperty).value<QObject*>());
}

} // namespace

QLabel* addFieldMessage(QLineEdit* edit)
{
    auto* message = new QLabel();
    // Taken from the input's name at this moment, so name the input first: "taxRate" gives
    // "taxRateMessage".
    message->setObjectName(edit->objectName() + QStringLiteral("Message"));
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(hex(AppColors::error)));
    message->hide();
    edit->setProperty(kMessageProperty, QVariant::fromValue<QObject*>(message));
    // Under the input: the first column up from it, also when the input sits in a row with its
    // unit (a row layout, or a row widget of its own).
    QObject* target = edit;
    for (QWidget* owner = edit->parentWidget(); owner; owner = owner->parentWidget()) {
        auto [holder, index] = holderOf(owner->layout(), target);
        // For an input and its "%" sign in a row inside a column, the first holder is the row. The
        // row then becomes the target, the column is found as its holder, and the message goes
        // below the whole row.
        while (holder && holder->direction() != QBoxLayout::TopToBottom) {
            target = holder;
            std::tie(holder, index) = holderOf(owner->layout(), target);
        }
        if (holder) {
            message->setParent(owner);
            holder->insertWidget(index + 1, message);
            return message;
        }
        // No column in this widget holds the target, so the widget itself is looked for in its
        // parent's layout next.
        target = owner;
    }
    // No column was found up to the top: the label gets a parent but no place in a layout.
    message->setParent(edit->parentWidget());
    return message;
}

void markAmountField(QLineEdit* edit)
{
    edit->setProperty("amountField", true);
}

void markPercentField(QLineEdit* edit)
{
    edit->setProperty("percentField", true);
}

std::optional<double> fieldNumber(const QLineEdit* edit)
{
    const QString text = edit->text().trimmed();
    // The amount mark is tested first, so it wins if an input carries both marks.
    if (edit->property("amountField").toBool())
        return AmountInputFormatter::read(text);
    const std::optional<double> value = parseDecimalText(text);
    // 0 and 100 are accepted, 100.5 is not. Out of range and unreadable both give nullopt;
    // validateNumberFields tells them apart by parsing again.
    if (value && edit->property("percentField").toBool() && (*value < 0 || *value > 100))
        return std::nullopt;
    return value;
}

bool validateNumberFields(const QList<QLineEdit*>& edits)
{
    QLineEdit* first = nullptr;
    for (QLineEdit* edit : edits) {
        QLabel* message = messageOf(edit);
        const QString text = edit->text().trimmed();
        // Empty inputs and those the user cannot reach pass, so a true result does not mean that
        // every input holds a number.
        const bool refused = isReachable(edit) && !text.isEmpty() && !fieldNumber(edit);
        // An amount says why it does not read (negative, too large); any other number asks for one.
        QString why = refused && edit->property("amountField").toBool() ? AmountInputFormatter::refusal(text) : QString();
        // In a percent input "150" reads as a number and gets the range text, while "abc" gets the
        // text asking for a number.
        if (refused && why.isEmpty())
            why = AppLocalizations::current().text(edit->property("percentField").toBool() && parseDecimalText(text)
                                                        ? "settingsUiPercentRange"
                                                        : "settingsUiEnterNumber");
        if (message) {
            // Runs for accepted inputs too, which clears and hides a message left from an earlier
            // check.
            message->setText(why);
            message->setVisible(refused);
        }
        edit->setAccessibleDescription(why);
        if (refused && !first)
            first = edit;
    }
    if (first) {
        // The tab comes forward before the focus is set, so that the focused input is one the user
        // can see. "First" follows the order of the list passed in.
        revealTab(first);
        first->setFocus(Qt::OtherFocusReason);
    }
    return !first;
}

void showMessage(const QWidget* page, const QString& text, bool error)
{
    // When no messenger is found for the page, the text is dropped.
    if (auto* messenger = ScaffoldMessenger::of(page))
        messenger->showSnackBar(text, error ? SnackBarKind::Error : SnackBarKind::Info);
}

} // namespace settings_ui
