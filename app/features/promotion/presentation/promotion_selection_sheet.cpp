/*
 * Shows a bottom sheet on which the cashier picks a promotion for a given subtotal, by clicking a
 * card or by typing a code. The opening coroutine and the view share one outcome object: the view
 * writes the choice there and closes the sheet, and the coroutine reads it once the sheet has
 * ended. The list request and the code check are coroutines of their own, which test a lifetime
 * flag after waiting because the view may be gone by then. A busy flag keeps a card pick and a
 * second code check from running while a code is being checked.
 */
#include "features/promotion/presentation/promotion_selection_sheet.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "features/auth/providers/auth_providers.h"
#include "features/promotion/data/promotion_repository.h"

using promotion::Promotion;

namespace {

// Both values carry alpha in the top byte. The accent equals rgb(43,179,144), which the card's
// translucent background spells out by hand, so the two have to change together.
constexpr QRgb kPromoSheetAccent = 0xFF2BB390;
constexpr QRgb kPromoSheetOrange = 0xFFEA580C;

// One promotion of the sheet; eligible cards act on a click, Enter or Space.
class PromoSheetCard : public QFrame {
public:
    // The callback is kept only for an eligible card; otherwise an empty function is stored, which
    // the event handlers test as false. Eligibility is fixed at construction, so a different
    // subtotal needs new cards.
    PromoSheetCard(const Promotion& p, bool eligible, std::function<void()> onPick, QWidget* parent)
        : QFrame(parent), m_onPick(eligible ? std::move(onPick) : std::function<void()>())
    {
        // The style sheet below selects on this object name; renaming one without the other drops
        // the card's border and background.
        setObjectName(QStringLiteral("promotionCard"));
        setProperty("promotionId", p.id);
        setProperty("eligible", eligible);
        setAttribute(Qt::WA_StyledBackground);
        const QColor accent(kPromoSheetAccent);
        setStyleSheet(eligible ? QStringLiteral("#promotionCard { background: rgba(43,179,144,20); border: 1px solid %1;"
                                                " border-radius: 12px; } #promotionCard:focus { border: 2px solid %1; }")
                                     .arg(accent.name())
                               : QStringLiteral("#promotionCard { background: #F3F4F6; border: 1px solid #D1D5DB;"
                                                " border-radius: 12px; }"));
        // The effect fades the card together with its child labels. An ineligible card also gets
        // no focus policy, so Tab passes it by.
        if (!eligible) {
            auto* faded = new QGraphicsOpacityEffect(this);
            faded->setOpacity(0.5);
            setGraphicsEffect(faded);
        } else {
            setFocusPolicy(Qt::StrongFocus);
            setCursor(Qt::PointingHandCursor);
        }
        setAccessibleName(p.name);

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(4);
        auto* top = new QHBoxLayout();
        // A long name is cut with "…" (whole in the tooltip) so the value stays on the card.
        auto* name = new ElidedLabel(this);
        name->setFullText(p.name);
        name->setObjectName(QStringLiteral("promotionName"));
        name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
        top->addWidget(name, 1);
        // A percentage loses its fraction instead of being rounded: 12.9 shows as "12% OFF". Any
        // other type has its value shown as a money amount.
        if (p.type == QLatin1String("percentage")) {
            auto* badge = new QLabel(QString::number(static_cast<qint64>(std::trunc(p.value))) + QStringLiteral("% OFF"), this);
            badge->setObjectName(QStringLiteral("promotionValue"));
            badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 6px; padding: 2px 6px;"
                                                " font-weight: 700; font-size: 11px;")
                                     .arg(QColor(kPromoSheetOrange).name()));
            top->addWidget(badge);
        } else {
            auto* amount = new QLabel(CurrencyFormatter::format(p.value), this);
            amount->setObjectName(QStringLiteral("promotionValue"));
            amount->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(QColor(kPromoSheetOrange).name()));
            top->addWidget(amount);
        }
        column->addLayout(top);
        if (!p.description.isEmpty()) {
            auto* description = new QLabel(p.description, this);
            description->setObjectName(QStringLiteral("promotionDescription"));
            // Without this QLabel would guess the format, and a description that looks like HTML
            // would be rendered as markup.
            description->setTextFormat(Qt::PlainText);
            description->setWordWrap(true);
            description->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12px;"));
            column->addWidget(description);
        }
        auto* bottom = new QHBoxLayout();
        bottom->setSpacing(4);
        auto* info = new QLabel(this);
        info->setPixmap(appIconPixmap(AppIcon::Info, QColor(AppColors::textSecondary), 14));
        bottom->addWidget(info);
        auto* minimum = new QLabel(QStringLiteral("Min. Belanja ") + CurrencyFormatter::format(p.minSubtotal), this);
        minimum->setObjectName(QStringLiteral("promotionMinimum"));
        minimum->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12px;"));
        bottom->addWidget(minimum);
        bottom->addStretch(1);
        if (p.hasCode()) {
            // The code itself is not shown: the cashier types what the customer hands over.
            auto* needsCode = new QLabel(QStringLiteral("Pakai kode"), this);
            needsCode->setObjectName(QStringLiteral("promotionNeedsCode"));
            needsCode->setStyleSheet(QStringLiteral("color: #2563EB; font-size: 11px; font-weight: 600;"));
            bottom->addWidget(needsCode);
        }
        column->addLayout(bottom);
    }

protected:
    // Acts on release, and only while the pointer is still over the card, so dragging off before
    // letting go cancels the click. Nothing follows the callback because it may close the sheet
    // the card sits on.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPick) {
            m_onPick();
            return;
        }
        QFrame::mouseReleaseEvent(event);
    }
    // Key_Return is the main key and Key_Enter the keypad one. Other keys, and every key on an
    // ineligible card, go to the base class so that parent widgets can still handle them.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_onPick && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
            m_onPick();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> m_onPick;
};

} // namespace

// Waits for the sheet to end and returns the chosen promotion. The outcome starts out empty, so a
// sheet that ends without finish() having stored a choice yields none.
QCoro::Task<std::optional<Promotion>> PromotionSelectionSheet::show(ProviderContainer& container, QWidget* parent,
                                                                    double subtotal)
{
    auto outcome = std::make_shared<std::optional<Promotion>>();
    auto* content = new PromotionSelectionSheetView(container, subtotal, outcome);
    // Multiplying before dividing keeps the integer arithmetic right: a window 800 high gives 560,
    // whereas 7 / 10 on its own would be 0.
    if (parent && parent->window())
        content->setMinimumHeight(parent->window()->height() * 7 / 10);
    auto task = showModalBottomSheet(parent, content, BottomSheetOptions{});
    co_await std::move(task);
    // The outcome is held by this coroutine too, so it can be read here even if the view has
    // already been destroyed.
    std::optional<Promotion> chosen = *outcome;
    co_return chosen;
}

// Builds the header, code row and list area, then fills the list as the last step, since both
// showMessage() and loadList() need m_list to exist.
PromotionSelectionSheetView::PromotionSelectionSheetView(ProviderContainer& container, double subtotal,
                                                         Outcome outcome, QWidget* parent)
    : QWidget(parent), m_container(container), m_containerAlive(container.aliveFlag()), m_subtotal(subtotal),
      m_outcome(std::move(outcome))
{
    setObjectName(QStringLiteral("PromotionSelectionSheet"));
    setAccessibleName(QStringLiteral("Pilih Promo"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* handle = new QFrame(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: #D1D5DB; border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Pilih Promo"), this);
    title->setObjectName(QStringLiteral("promotionSheetTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 18px;"));
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("promotionSheetClose"));
    close->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textPrimary), 20));
    close->setAutoRaise(true);
    close->setAccessibleName(QStringLiteral("Tutup"));
    close->setToolTip(QStringLiteral("Tutup"));
    connect(close, &QToolButton::clicked, this, [this] { finish(std::nullopt); });
    header->addWidget(close);
    column->addLayout(header);

    auto* codeRow = new QHBoxLayout();
    codeRow->setSpacing(8);
    auto* codeColumn = new QVBoxLayout();
    codeColumn->setSpacing(2);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("promoCodeField"));
    m_code->setPlaceholderText(QStringLiteral("Punya kode promo?"));
    m_code->setAccessibleName(QStringLiteral("Punya kode promo?"));
    m_code->setInputMethodHints(Qt::ImhPreferUppercase);
    m_code->setMinimumHeight(38);
    // Enter in the field can arrive during a check, as only the button is disabled then; hence the
    // busy test here.
    connect(m_code, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            _validateCode();
    });
    codeColumn->addWidget(m_code);
    m_codeError = new QLabel(this);
    m_codeError->setObjectName(QStringLiteral("promoCodeError"));
    m_codeError->setWordWrap(true);
    m_codeError->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QColor(AppColors::error).name()));
    m_codeError->hide();
    codeColumn->addWidget(m_codeError);
    codeRow->addLayout(codeColumn, 1);
    m_applyStack = new QStackedWidget(this);
    m_apply = new QPushButton(QStringLiteral("Terapkan"), m_applyStack);
    m_apply->setObjectName(QStringLiteral("promoCodeApply"));
    m_apply->setMinimumHeight(38);
    m_apply->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px;"
                                          " padding: 0 16px; font-weight: 700; }")
                               .arg(QColor(kPromoSheetAccent).name()));
    connect(m_apply, &QPushButton::clicked, this, [this] { _validateCode(); });
    auto* spinner = new QProgressBar(m_applyStack);
    spinner->setObjectName(QStringLiteral("promoCodeBusy"));
    // An empty range makes the bar a moving busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumHeight(6);
    spinner->setAccessibleName(QStringLiteral("Memeriksa kode"));
    // The order of these two calls sets the page numbers setBusy() relies on: 0 is the button, 1
    // the spinner.
    m_applyStack->addWidget(m_apply);
    m_applyStack->addWidget(spinner);
    m_applyStack->setFixedWidth(110);
    codeRow->addWidget(m_applyStack, 0, Qt::AlignTop);
    column->addLayout(codeRow);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E5E7EB;"));
    column->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("promotionSheetList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listHost = new QWidget(scroll);
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(12);
    scroll->setWidget(m_listHost);
    column->addWidget(scroll, 1);

    // The token is read once, at construction. Without one no request is made and the list area
    // holds only the login message.
    if (!m_container.read(authTokenProvider)) {
        showMessage(QStringLiteral("Please login first"), "promotionSheetLogin");
    } else {
        // The task runs at once up to its first wait, so the spinner is already in the list when
        // the constructor returns. Dropping the task object does not stop the coroutine.
        auto loading = loadList();
        Q_UNUSED(loading);
    }
}

// Clears the flag from which the coroutines built their guards, so one that resumes after this
// point leaves without touching members.
PromotionSelectionSheetView::~PromotionSelectionSheetView()
{
    *m_alive = false;
}

// Comes down to the label's text. The text is tested as well because isVisible() is false while a
// parent is hidden, and a message set by then must still be reported.
QString PromotionSelectionSheetView::codeError() const
{
    return m_codeError->isVisible() || !m_codeError->text().isEmpty() ? m_codeError->text() : QString();
}

// Puts a spinner in the list, asks for the promotions active at this subtotal, then replaces the
// spinner with cards, an empty notice or the error text.
QCoro::Task<> PromotionSelectionSheetView::loadList()
{
    const LifetimeGuard alive{m_alive, m_containerAlive};
    m_loading = true;
    auto* spinner = new QProgressBar(m_listHost);
    spinner->setObjectName(QStringLiteral("promotionSheetLoading"));
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumHeight(6);
    spinner->setAccessibleName(QStringLiteral("Memuat promo"));
    m_list->addWidget(spinner);
    m_list->addStretch(1);
    // The local shared pointer keeps the repository alive for as long as the request is waited
    // for.
    std::shared_ptr<PromotionRepository> repository = m_container.read(promotionRepositoryProvider);
    Result<QList<Promotion>> result;
    try {
        QCoro::Task<Result<QList<Promotion>>> request = repository->getActivePromotions(m_subtotal);
        result = co_await std::move(request);
    } catch (const std::exception& e) {
        // An exception is turned into a failed result, so it reaches the user by the same path as
        // an error the repository returns.
        result = Err(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    }
    // Has to come before any member is used: the sheet may have been closed while the request was
    // running.
    if (!*alive)
        co_return;
    m_loading = false;
    // The error case goes first because the result holds a list to look into only on success.
    if (!result)
        showMessage(result.error(), "promotionSheetError");
    else if (result->isEmpty())
        showMessage(QStringLiteral("Tidak ada promo tersedia"), "promotionSheetEmpty");
    else
        showList(*result);
}

void PromotionSelectionSheetView::showMessage(const QString& text, const char* objectName)
{
    // takeAt() hands over the layout item but not its widget, so both are deleted. The stretch has
    // no widget, and deleting null does nothing. Deletion is immediate, so this must not be called
    // from a handler of a widget in the list.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* label = new QLabel(text, m_listHost);
    label->setObjectName(QLatin1String(objectName));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #6B7280; padding: 24px;"));
    m_list->addWidget(label);
    m_list->addStretch(1);
}

void PromotionSelectionSheetView::showList(const QList<Promotion>& promotions)
{
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Cards carry only their index, so this copy must keep the same order as the cards built below
    // and be replaced together with them.
    m_listed = promotions;
    for (int i = 0; i < promotions.size(); ++i) {
        const Promotion& p = promotions.at(i);
        const bool eligible = promotion::reachesMinimum(m_subtotal, p.minSubtotal);
        m_list->addWidget(new PromoSheetCard(p, eligible, [this, i] { pick(i); }, m_listHost));
    }
    m_list->addStretch(1);
}

// Handles a card's click or key. It does nothing during a code check, so the sheet cannot be
// finished by a card while the check may still finish it.
void PromotionSelectionSheetView::pick(int index)
{
    if (m_busy || index < 0 || index >= m_listed.size())
        return;
    const Promotion& p = m_listed.at(index);
    if (p.hasCode()) {
        // A code promotion is the customer's to hand over: it is applied only by its code.
        setCodeError(QStringLiteral("Promo ini memerlukan kode. Masukkan kodenya di atas."));
        // Moves the cursor to the code field so that the cashier can type straight away.
        m_code->setFocus(Qt::OtherFocusReason);
        return;
    }
    finish(p);
}

// Checks the typed code with the repository and finishes the sheet when the promotion's minimum is
// reached. Each failing exit after setBusy(true) has to release the busy state, or the button and
// cards would stay dead; success leaves it set because the sheet is closing.
QCoro::Task<> PromotionSelectionSheetView::_validateCode()
{
    // Sent exactly as typed: the field's uppercase setting is only a hint to input methods and
    // does not convert the text.
    const QString code = m_code->text();
    if (code.isEmpty() || m_busy)
        co_return;
    const LifetimeGuard alive{m_alive, m_containerAlive};
    setBusy(true);
    setCodeError(QString());
    if (!m_container.read(authTokenProvider)) {
        setCodeError(QStringLiteral("Please login first"));
        setBusy(false);
        co_return;
    }
    std::shared_ptr<PromotionRepository> repository = m_container.read(promotionRepositoryProvider);
    QCoro::Task<Result<Promotion>> checking = repository->validatePromoCode(code);
    const Result<Promotion> result = co_await std::move(checking);
    if (!*alive)
        co_return;
    if (!result) {
        setCodeError(result.error());
        setBusy(false);
        co_return;
    }
    // A valid code can still fall short: with a subtotal of 40000 and a minimum of 50000 the sheet
    // stays open and names the minimum, and the cashier can try another code.
    if (promotion::reachesMinimum(m_subtotal, result->minSubtotal)) {
        finish(*result);
        co_return;
    }
    setCodeError(QStringLiteral("Minimal pembelanjaan ") + CurrencyFormatter::format(result->minSubtotal));
    setBusy(false);
}

// Keeps the flag, the visible page and the button in step; changing m_busy directly would leave
// the spinner or the button behind.
void PromotionSelectionSheetView::setBusy(bool busy)
{
    m_busy = busy;
    m_applyStack->setCurrentIndex(busy ? 1 : 0);
    m_apply->setEnabled(!busy);
}

// An empty text hides the label, so it takes no room under the field.
void PromotionSelectionSheetView::setCodeError(const QString& text)
{
    m_codeError->setText(text);
    m_codeError->setVisible(!text.isEmpty());
}

// The outcome is stored before closing because show() reads it once the sheet ends. The value
// given to closeWith() only says whether something was chosen; show() does not use it. Outside a
// sheet only the outcome is set.
void PromotionSelectionSheetView::finish(std::optional<Promotion> promotion)
{
    *m_outcome = std::move(promotion);
    if (ModalBottomSheet* sheet = ModalBottomSheet::of(this))
        sheet->closeWith(QVariant(m_outcome->has_value()));
}
