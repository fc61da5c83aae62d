/*
 * Builds the widgets that purchasing screens and sheets share, and carries out the common steps
 * around a modal sheet. A screen awaits showChangeSheet; inside the sheet a finished save goes
 * through saveCameBack, and closeSheetSaying then closes the sheet with true, which the waiting
 * screen gets as "something changed". The line helpers edit a QJsonArray that the caller owns and
 * passes by reference, so it must outlive the widgets and tasks using it. ListPage switches one
 * area between loading, error, empty and list views.
 */
#include "features/purchasing/presentation/purchasing_widgets.h"

#include "core/widgets/busy_page.h"
#include "core/widgets/unreadable_label.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/page_header.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/purchasing/presentation/purchasing_texts.h"
#include "features/inventory/presentation/inventory_ui_utils.h"
#include "features/inventory/presentation/widgets/product_picker.h"
#include "features/purchasing/presentation/product_choice.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace purchasing_ui {

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#E0E0E0;"));
    return line;
}

// The colour goes into the style sheet through QColor::name(), which writes #rrggbb, so alpha is
// dropped: 0x80E53935 and 0xFFE53935 give the same button.
QPushButton* filledButton(const QString& text, QRgb color, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setMinimumHeight(44);
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;padding:10px;border-radius:10px;"
                                         "font-weight:bold;} QPushButton:disabled{background:#BDBDBD;}")
                              .arg(QColor::fromRgba(color).name()));
    // Set apart from the visible text so the button keeps its spoken name while setButtonBusy
    // shows "…".
    button->setAccessibleName(text);
    return button;
}

// The button does not remember its idle text, so the caller passes it again when busy ends; while
// busy is true the text is ignored. Disabling blocks a second click during the work, and the
// "busy" property lets other code tell this state from a button disabled for another reason.
void setButtonBusy(QPushButton* button, bool busy, const QString& text)
{
    button->setEnabled(!busy);
    button->setText(busy ? QStringLiteral("…") : text);
    button->setProperty("busy", busy);
}

// Neither widget is put in a layout here. The field is returned and its caption is handed over
// only through labelOut, which may be null.
QLineEdit* iconField(const QString& label, AppIcon icon, QWidget* parent, QLabel** labelOut)
{
    auto* edit = new QLineEdit(parent);
    edit->addAction(appIcon(icon, QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
    edit->setAccessibleName(label);
    auto* l = new QLabel(label, parent);
    l->setBuddy(edit);
    if (labelOut)
        *labelOut = l;
    return edit;
}

QLabel* centredText(QWidget* parent, bool error)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (error)
        label->setStyleSheet(QStringLiteral("color:#E53935;"));
    return label;
}

// With cut the text is shortened to the width available; otherwise the label asks for the full
// width of its text. Both kinds carry the same object name, so code that finds "infoText" need not
// know which was made.
QWidget* infoRow(AppIcon icon, const QString& text, QWidget* parent, bool cut)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* iconLabel = new QLabel(row);
    iconLabel->setPixmap(appIconPixmap(icon, QColor(0x9E, 0x9E, 0x9E), 16));
    layout->addWidget(iconLabel);
    QLabel* textLabel = nullptr;
    if (cut) {
        auto* elided = new ElidedLabel(row);
        elided->setFullText(text);
        textLabel = elided;
    } else {
        textLabel = new QLabel(text, row);
        // Without this QLabel guesses the format, and a value containing something like <b> would
        // be rendered as markup instead of shown as typed.
        textLabel->setTextFormat(Qt::PlainText);
    }
    textLabel->setObjectName(QStringLiteral("infoText"));
    textLabel->setStyleSheet(QStringLiteral("color:#424242;"));
    layout->addWidget(textLabel, 1);
    return row;
}

// A QFont is sized in points or in pixels, and the unit not in use reads as -1, so only the one in
// use is scaled. 10 pt becomes 12 pt; 14 px becomes 16.8, rounded to 17 px. The font is taken by
// value, so the caller's own stays unchanged.
QFont sheetTitleFont(QFont font)
{
    font.setBold(true);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.2);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * 1.2));
    return font;
}

QString boldStyle()
{
    return QStringLiteral("font-weight:bold;");
}

} // namespace purchasing_ui

namespace purchasing_ui {

QWidget* card(QWidget* child, int padding, QWidget* parent)
{
    return new InventoryCard(child, padding, {}, std::nullopt, parent);
}

QWidget* statusPill(const QString& text, const QColor& color, AppIcon icon, QWidget* parent)
{
    return new StatusPill(text, color, icon, parent);
}

QWidget* sectionHeader(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent)
{
    return new SectionHeader(title, subtitle, trailing, parent);
}

QWidget* sheetHandle(QWidget* parent)
{
    return new StandardSheetHandle(parent);
}

} // namespace purchasing_ui

// The returned function keeps only the container's address, so the container must outlive the
// chooser and its copies.
PurchasingProductChooser catalogueProductChooser(ProviderContainer& container)
{
    ProviderContainer* c = &container;
    // Every branch's catalogue, any product type: the form decides what it accepts.
    return [c](QWidget* from) { return showProductPicker(*c, from); };
}

namespace purchasing_ui {

// Unlike iconField, this adds the caption and the field to the column itself, so the caller must
// not add them again.
QPlainTextEdit* textArea(const QString& label, const QString& hint, const QString& objectName, QVBoxLayout* column,
                         QWidget* parent)
{
    auto* caption = new QLabel(label, parent);
    auto* field = new QPlainTextEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setAccessibleName(label);
    // Tab moves on to the next field instead of typing a tab character, so the form can be walked
    // by keyboard.
    field->setTabChangesFocus(true);
    // Room for about three lines: a line spacing of 17 gives 17 * 3 + 16 = 67 pixels. It is
    // measured once, so a font set later does not change the height.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 16);
    caption->setBuddy(field);
    column->addWidget(caption);
    column->addWidget(field);
    return field;
}

// The surrounding sheet is looked up on the click, not here, so the button can be made before its
// content is placed in a sheet. With no sheet around it, the click does nothing.
QToolButton* sheetCloseButton(QWidget* sheet, const QString& objectName, const QString& name)
{
    auto* close = new QToolButton(sheet);
    close->setObjectName(objectName);
    close->setIcon(appIcon(AppIcon::Close, QColor(0x61, 0x61, 0x61)));
    close->setAccessibleName(name);
    close->setToolTip(name);
    QObject::connect(close, &QToolButton::clicked, sheet, [sheet] {
        if (auto* bottomSheet = ModalBottomSheet::of(sheet))
            bottomSheet->dismiss();
    });
    return close;
}

// When no messenger is found for the anchor, the message is dropped silently.
void snack(QWidget* anchor, const QString& text, SnackBarKind kind)
{
    if (auto* messenger = ScaffoldMessenger::of(anchor))
        messenger->showSnackBar(SnackBarOptions{.text = text, .kind = kind});
}

// PageHeader::of(screen) must yield a header, since its result is used at once. The screen is the
// connection's context, so onClick is no longer called once the screen is destroyed.
QToolButton* addHeaderAction(QWidget* screen, AppIcon icon, const QString& name, const QString& objectName,
                             std::function<void()> onClick)
{
    QToolButton* button = makeHeaderIconButton(icon, name, screen);
    button->setObjectName(objectName);
    button->setToolTip(name);
    QObject::connect(button, &QToolButton::clicked, screen, std::move(onClick));
    PageHeader::of(screen)->addAction(button);
    return button;
}

// Returns true only when a line was appended, which tells the caller to redraw. The flag and
// nameKey are taken by value so that they survive the wait, while lines is a reference into the
// caller's data. Picking a product already listed adds a second entry; quantities are not merged.
QCoro::Task<bool> addChosenProduct(QWidget* sheet, std::shared_ptr<const bool> alive, const PurchasingProductChooser& chooser,
                                   QJsonArray& lines, QString nameKey)
{
    QPointer<QWidget> self(sheet);
    auto task = chooser(sheet);
    const std::optional<product::Product> picked = co_await std::move(task);
    // Must come before lines is touched: the sheet or the owner of the array may have gone while
    // the picker was open. An empty pick ends here too.
    if (!*alive || !self || !picked)
        co_return false;
    // With nameKey "name", picking product 7 called "Cable" appends product_id 7, name "Cable" and
    // quantity 1.
    lines.append(QJsonObject{{QStringLiteral("product_id"), picked->id()},
                             {nameKey, picked->name()},
                             {QStringLiteral("quantity"), 1.0}});
    co_return true;
}

// The index is fixed when the button is made, so removing a line leaves the later buttons with
// outdated positions. rebuild must therefore recreate all the rows, not just drop the one removed.
QPushButton* removeLineButton(QJsonArray& lines, qsizetype index, const QString& objectName, QWidget* sheet,
                              std::function<void()> rebuild, QWidget* parent)
{
    auto* remove = new QPushButton(appIcon(AppIcon::Delete, QColor::fromRgba(kRed)), QString(), parent);
    remove->setObjectName(objectName);
    remove->setFlat(true);
    remove->setAccessibleName(purchasingText("purchaseRemoveLine"));
    remove->setToolTip(purchasingText("purchaseRemoveLine"));
    QObject::connect(remove, &QPushButton::clicked, sheet, [&lines, index, sheet, rebuild = std::move(rebuild)] {
        // An outdated button may point past the end: with three lines, after index 0 is removed
        // the old button for index 2 meets a size of 2 and does nothing.
        if (index < lines.size()) {
            lines.removeAt(index);
            // Rebuilt after this click has finished: the button is one of those replaced.
            QMetaObject::invokeMethod(sheet, rebuild, Qt::QueuedConnection);
        }
    });
    return remove;
}

// Content that is in no sheet counts as not closed. A finished sheet can still exist as an object,
// so a live pointer alone does not show that it is open.
bool sheetClosed(const QWidget* content)
{
    auto* around = ModalBottomSheet::of(content);
    return around && around->isFinished();
}

// Called when a save has returned; true means the caller may go on to close the sheet. In that
// case busy stays set and the button stays disabled, so nothing can be sent again before the
// closing. On an error both are restored for another try. The sheet must still exist when this is
// called.
bool saveCameBack(QWidget* sheet, const std::optional<QString>& error, QPushButton* button, const QString& buttonText,
                  bool& busy)
{
    // Checked first: if the user closed the sheet during the save, neither the button nor a
    // message is touched, even when there was an error.
    if (sheetClosed(sheet))
        return false;
    if (error) {
        busy = false;
        setButtonBusy(button, false, buttonText);
        snack(sheet, *error, SnackBarKind::Error);
        return false;
    }
    return true;
}

// Gives true only if the sheet closed with a true value and the screen still exists, so a caller
// that gets true may reload the screen. A result without a value reads as false.
QCoro::Task<bool> showChangeSheet(QWidget* screen, QWidget* content, int maxWidth)
{
    QPointer<QWidget> self(screen);
    BottomSheetOptions options;
    options.maxWidth = maxWidth;
    auto task = showModalBottomSheet(screen, content, options);
    const QVariant changed = co_await std::move(task);
    co_return self && changed.toBool();
}

// Closes with true whatever the kind of message, so the waiting screen treats even an error
// message as a change. Content outside a sheet closes nothing and shows nothing.
void closeSheetSaying(QWidget* sheet, const QString& text, SnackBarKind kind)
{
    auto* around = ModalBottomSheet::of(sheet);
    // Taken before closing, because the message has to hang on a widget that stays when the sheet
    // goes.
    QWidget* anchor = around ? around->parentWidget() : nullptr;
    if (around)
        around->closeWith(true);
    if (anchor)
        snack(anchor, text, kind);
}

// Made without a parent, since it is built before the ListPage base exists; addWidget in the other
// constructor then takes ownership.
static QLabel* listEmptyFace(const QString& name, const QString& text)
{
    QLabel* face = centredText(nullptr);
    face->setObjectName(name);
    face->setText(text);
    return face;
}

ListPage::ListPage(const QString& loadingText, const QString& errorName, const QString& emptyName, const QString& emptyText,
                   QMargins listMargins, QWidget* parent)
    : ListPage(loadingText, errorName, listEmptyFace(emptyName, emptyText), listMargins, parent)
{
}

ListPage::ListPage(const QString& loadingText, const QString& errorName, QWidget* empty, QMargins listMargins,
                   QWidget* parent)
    : QStackedWidget(parent)
{
    // The order of the addWidget calls is the page number: loading 0, error 1, empty 2, list 3.
    // showView casts View straight to that index, so the enum and these calls must change
    // together. The first page added becomes the current one, so the view opens on loading.
    addWidget(makeBusyPage(loadingText));
    m_error = centredText(this, true);
    m_error->setObjectName(errorName);
    addWidget(m_error);
    addWidget(empty);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_listPage = new QWidget(m_scroll);
    m_listColumn = new QVBoxLayout(m_listPage);
    m_listColumn->setContentsMargins(listMargins);
    m_listColumn->setSpacing(12);
    m_unreadable = makeUnreadableLabel(QStringLiteral("unreadableRecords"), m_listPage);
    m_listColumn->addWidget(m_unreadable);
    // Keeps the cards packed at the top when they do not fill the height. It must stay the last
    // item, because addCard counts back from it.
    m_listColumn->addStretch(1);
    m_scroll->setWidget(m_listPage);
    addWidget(m_scroll);
}

// The label keeps its last message after the view moves on, so the view is checked first to avoid
// returning an old error.
QString ListPage::errorText() const
{
    return m_view == View::Error ? m_error->text() : QString();
}

// Change pages through this rather than setCurrentIndex, or m_view falls out of step and errorText
// answers for the wrong page.
void ListPage::showView(View view)
{
    m_view = view;
    setCurrentIndex(int(view));
}

void ListPage::showError(const QString& text)
{
    m_error->setText(text);
    showView(View::Error);
}

// The leading :: is needed: without it the name would resolve to this one-argument member and the
// call would not compile.
void ListPage::showUnreadable(const UnreadableRecords& unreadable)
{
    ::showUnreadable(m_unreadable, m_noun, unreadable);
}

// The cards are deleted at once, which also takes them out of the layout, so do not call this
// directly from a signal of a widget inside a card. The list is emptied so that the next call does
// not delete them again. The unreadable label is not in m_cards and stays.
void ListPage::clearCards()
{
    qDeleteAll(m_cards);
    m_cards.clear();
}

void ListPage::addCard(QWidget* card)
{
    // Inserts just above the closing stretch. At first the column holds the label and the stretch,
    // so count is 2 and the card goes to 1; the next goes to 2, keeping the order of the calls.
    m_listColumn->insertWidget(m_listColumn->count() - 1, card);
    m_cards.append(card);
}

} // namespace purchasing_ui

namespace purchasing_ui {

// The layout comes back without an owner. The caller may add further lines to it and then passes
// it to lineSheetBody, which places it beside the close button.
QVBoxLayout* lineSheetTitles(const QString& reference, QWidget* sheet)
{
    auto* titles = new QVBoxLayout();
    auto* label = new QLabel(reference, sheet);
    label->setStyleSheet(QStringLiteral("font-weight:bold;font-size:20px;"));
    titles->addWidget(label);
    return titles;
}

// Returns the inner column, which the caller fills with the lines. Only that part scrolls and
// takes the spare height, so titles, close button and heading stay in view. count feeds just the
// heading and is not compared with the rows added. A prefix of "transfer" gives the names
// "transferDetailClose" and "transferDetailHeading".
QVBoxLayout* lineSheetBody(QWidget* sheet, QVBoxLayout* column, QVBoxLayout* titles, const QString& prefix, qsizetype count,
                           int spacing)
{
    auto* top = new QHBoxLayout();
    top->addLayout(titles, 1);
    QToolButton* close = sheetCloseButton(sheet, prefix + QStringLiteral("DetailClose"), purchasingText("supplierClose"));
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(divider(sheet));
    auto* heading = new QLabel(purchasingText("transferItemsHeading").arg(count), sheet);
    heading->setObjectName(prefix + QStringLiteral("DetailHeading"));
    heading->setStyleSheet(boldStyle());
    column->addWidget(heading);
    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setSpacing(spacing);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return listColumn;
}

// The card is returned, not added to a layout; the caller places it in the column from
// lineSheetBody. The name takes the stretch, so the badge and quantity keep their own width.
QWidget* productLine(const QString& name, qint64 productId, double quantity, QRgb badge, const QString& nameStyle,
                     const QString& prefix, QWidget* list)
{
    auto* row = new QWidget();
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    icon->setPixmap(appIconBadge(AppIcon::Cube, QColor::fromRgba(badge), 36));
    rowLayout->addWidget(icon);
    auto* texts = new QVBoxLayout();
    // One line cut with "…": a long name must not push the quantity out of the sheet.
    auto* nameLabel = new ElidedLabel(row);
    nameLabel->setObjectName(prefix + QStringLiteral("LineName"));
    nameLabel->setStyleSheet(nameStyle);
    nameLabel->setFullText(name);
    texts->addWidget(nameLabel);
    auto* id = new QLabel(purchasingText("productIdLine").arg(productId), row);
    id->setStyleSheet(QStringLiteral("color:#757575;font-size:11px;"));
    texts->addWidget(id);
    rowLayout->addLayout(texts, 1);
    auto* qty = new QLabel(purchasingText("transferQty").arg(decimalTextWithPoint(quantity)), row);
    qty->setObjectName(prefix + QStringLiteral("LineQty"));
    qty->setStyleSheet(QStringLiteral("background:#EEEEEE;border-radius:8px;padding:4px 8px;"));
    rowLayout->addWidget(qty);
    return card(row, 12, list);
}

} // namespace purchasing_ui
