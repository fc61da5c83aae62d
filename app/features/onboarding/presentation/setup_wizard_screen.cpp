/*
 * Walks a store owner through three pages, the store profile, cash payments and a first product,
 * and writes the answers to the back office at the end. The constructor builds the pages and fills
 * them from the signed-in user; _nextStep and _previousStep move m_currentStep, and updateStep
 * brings page, pill, progress bar and buttons in line with it. Nothing is sent before the last
 * page. _finishSetup then runs as a coroutine that may outlive the dialog. It saves the store
 * first, since a failure there stops the rest, while later failures are collected and shown once
 * the wizard has closed.
 */
#include "features/onboarding/presentation/setup_wizard_screen.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <exception>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/form_field.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "core/widgets/app_icons.h"
#include "features/onboarding/data/onboarding_provider.h"
#include "features/payment/data/payment_repository.h"
#include "features/product/data/category_repository.h"
#include "features/product/data/product_repository.h"
#include "features/store/data/store_repository.h"

namespace {

QColor c(QRgb rgb)
{
    // fromRgba keeps the alpha of the colour constant, which the QColor(QRgb) constructor drops.
    return QColor::fromRgba(rgb);
}

// A selectable card of the system type choice.
class ChoiceCard : public QAbstractButton {
public:
    ChoiceCard(const QString& title, const QString& line, QWidget* parent)
        : QAbstractButton(parent), m_line(line)
    {
        setText(title);
        setAccessibleName(title);
        setAccessibleDescription(line);
        // Checkable but in no exclusive group: a click first flips this card's own mark, and
        // selectSystemType, run by the clicked signal, then sets both cards. A click on the card
        // already chosen is thereby marked again instead of leaving none chosen.
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(76);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, 76}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const QColor accent = c(AppColors::primary);
        p.setPen(QPen(on ? accent : (hasFocus() ? accent : c(AppColors::border)), hasFocus() ? 2 : 1));
        p.setBrush(on ? accent : QColor(Qt::white));
        // Drawn one pixel inside the widget, so that the 2 pixel focus border is not cut off at
        // the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        QFont title = font();
        title.setPixelSize(16);
        title.setWeight(QFont::Bold);
        p.setFont(title);
        p.setPen(on ? QColor(Qt::white) : c(AppColors::textPrimary));
        p.drawText(QRect(16, 12, width() - 32, 26), Qt::AlignLeft | Qt::AlignVCenter, text());
        QFont small = font();
        small.setPixelSize(13);
        p.setFont(small);
        p.setPen(on ? QColor(255, 255, 255, 220) : c(AppColors::textSecondary));
        p.drawText(QRect(16, 40, width() - 32, 22), Qt::AlignLeft | Qt::AlignVCenter, m_line);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Enter chooses the card that has the focus, and being handled here it does not go on to
        // the dialog.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            click();
        else
            QAbstractButton::keyPressEvent(event);
    }

private:
    QString m_line;
};

// The second press of a double click comes as a double-click event, which a button takes as
// another press: on the forward button that is a second step, or "Finish Setup" right after the
// payments step. Dropping it makes a double click one press.
class SinglePress : public QObject {
public:
    using QObject::QObject;

protected:
    // True means the event goes no further. The first press and release still reach the button as
    // usual.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::MouseButtonDblClick; }
};

// The small progress circle shown in place of the forward button while setup is written.
class WizardSpinner : public QWidget {
public:
    explicit WizardSpinner(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(28, 28);
        setAccessibleName(QStringLiteral("Saving"));
        // A step of 8 degrees every 16 ms makes a full turn in 45 ticks, about 0.72 s.
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 8) % 360;
            update();
        });
    }

protected:
    // The timer runs while the spinner is shown, so a hidden one costs no repaints.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c(AppColors::primary), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise; the minus sign makes the
        // three-quarter circle turn clockwise.
        p.drawArc(QRectF(4, 4, 20, 20), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

QLabel* plain(const QString& text, QWidget* parent, const QString& style)
{
    auto* label = new QLabel(text, parent);
    // Shows the text as it is, so that angle brackets in it are not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

FormField* field(const QString& label, const QString& hint, AppIcon icon, QWidget* parent)
{
    auto* f = new FormField(label, parent);
    f->setPlaceholder(hint);
    f->lineEdit()->addAction(appIcon(icon, c(AppColors::textSecondary), 20), QLineEdit::LeadingPosition);
    return f;
}

} // namespace

SetupWizardScreen::SetupWizardScreen(ProviderContainer& container, QWidget* parent)
    : QDialog(parent), m_container(container)
{
    setObjectName(QStringLiteral("SetupWizardScreen"));
    setWindowTitle(QStringLiteral("Store Setup"));
    setAccessibleName(QStringLiteral("Store Setup"));
    setModal(true);
    // No close button: the wizard ends by finishing setup.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Covers the parent's window at the size it has at this moment; later changes of that window
    // are not followed.
    if (parent && parent->window())
        resize(parent->window()->size());
    else
        resize(900, 680);
    m_messenger = new ScaffoldMessenger(this);

    // Filled from the signed-in user once; everything stays empty without one.
    if (const auto& user = m_container.read(currentUserProvider)) {
        if (user->store()) {
            // A store without a type counts as retail. Another stored type, even one with no card
            // here, is kept and sent back unchanged unless a card is clicked.
            m_systemType = user->store()->systemType().isEmpty() ? QStringLiteral("retail") : user->store()->systemType();
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    // The order in which the pages are added gives the step numbers used below: 0 store, 1
    // payment, 2 product.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildStoreStep());
    m_pages->addWidget(buildPaymentStep());
    m_pages->addWidget(buildProductStep());
    layout->addWidget(m_pages, 1);
    layout->addWidget(buildFooter());

    if (const auto& user = m_container.read(currentUserProvider)) {
        // Possible from here on, as the fields exist once buildStoreStep has run. The name comes
        // from the store, address and phone from the branch, and a missing address or phone leaves
        // its field empty.
        if (user->store())
            m_storeName->setText(user->store()->name());
        if (user->branch()) {
            m_storeAddress->setText(user->branch()->address().value_or(QString()));
            m_phone->setText(user->branch()->phone().value_or(QString()));
        }
    }
    // These two come last because they touch widgets of the header, the pages and the footer,
    // which must all exist.
    selectSystemType(m_systemType);
    updateStep();
}

SetupWizardScreen::~SetupWizardScreen() = default;

// Escape in a QDialog ends in reject(), so the empty body keeps the wizard open.
void SetupWizardScreen::reject()
{
    // Setup cannot be skipped; it closes by accept() once written.
}

QString SetupWizardScreen::generateSku()
{
    // The milliseconds alone repeat across devices and within a millisecond. The tag starts at a
    // random value in each run, so devices differ, and counts up, so two SKUs of one run never
    // share it (random tags alone met within fifty draws about once in fifty runs).
    static std::atomic<quint32> nextTag = QRandomGenerator::global()->bounded(0x10000u);
    // The mask keeps four hex digits: after FFFF comes 0000, so a tag returns after 65536 SKUs of
    // a run. Tag 255 gives an SKU ending in -00FF.
    const quint32 tag = nextTag.fetch_add(1) & 0xFFFFu;
    return QStringLiteral("PROD-%1-%2")
        .arg(appClock().msSinceEpoch())
        .arg(tag, 4, 16, QLatin1Char('0'))
        .toUpper();
}

QWidget* SetupWizardScreen::buildHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("wizardHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(32, 20, 32, 12);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    auto* brand = plain(QStringLiteral("QUORVEL"), header,
                        QStringLiteral("font-family: '%1'; font-size: 22px; font-weight: 800; letter-spacing: 2px;"
                                       " color: %2;")
                            .arg(AppTheme::brandFontFamily(), c(AppColors::primary).name()));
    m_stepPill = plain(QString(), header,
                       QStringLiteral("background: %1; color: %2; border-radius: 12px; padding: 4px 12px;"
                                      " font-size: 13px; font-weight: 700;")
                           .arg(QStringLiteral("rgba(43,179,144,0.14)"), c(AppColors::primaryDark).name()));
    m_stepPill->setObjectName(QStringLiteral("wizardStepPill"));
    m_stepPill->setWordWrap(false);
    row->addWidget(brand);
    row->addStretch();
    row->addWidget(m_stepPill);
    column->addLayout(row);
    m_progress = new QProgressBar(header);
    m_progress->setObjectName(QStringLiteral("wizardProgress"));
    // The bar shows the step's number counted from one, so the first page already fills a third
    // and the last fills it whole.
    m_progress->setRange(0, 3);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setAccessibleName(QStringLiteral("Setup progress"));
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                             " QProgressBar::chunk { background: %2; border-radius: 3px; }")
                                  .arg(c(AppColors::border).name(), c(AppColors::primary).name()));
    column->addWidget(m_progress);
    return header;
}

QWidget* SetupWizardScreen::stepHeading(AppIcon icon, const QString& title, const QString& line)
{
    // Made without a parent; the layout it is added to gives it one, and with it an owner.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(6);
    auto* symbol = new QLabel(box);
    symbol->setPixmap(appIconPixmap(icon, c(AppColors::primary), 48));
    column->addWidget(symbol);
    column->addWidget(plain(title, box, QStringLiteral("font-size: 24px; font-weight: 700; color: %1;")
                                            .arg(c(AppColors::textPrimary).name())));
    column->addWidget(plain(line, box, QStringLiteral("font-size: 14px; color: %1;").arg(c(AppColors::textSecondary).name())));
    return box;
}

namespace {

// A step page: its content in a scroll area, at most 640 px wide and centred.
QWidget* stepPage(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the holder follow the view's width; without it the page would keep its own preferred
    // size and the centring would have no effect.
    scroll->setWidgetResizable(true);
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(32, 12, 32, 12);
    row->addStretch();
    content->setMaximumWidth(640);
    content->setMinimumWidth(280);
    // The content takes the width first, up to its 640 pixels; what is left goes to the stretches
    // on both sides in equal parts. A view 1000 wide leaves 936 inside the margins, so about 148
    // on each side.
    row->addWidget(content, 10);
    row->addStretch();
    scroll->setWidget(holder);
    return scroll;
}

} // namespace

QWidget* SetupWizardScreen::buildStoreStep()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(14);
    column->addWidget(stepHeading(AppIcon::Store, QStringLiteral("Complete Your Store Profile"),
                                  QStringLiteral("This information will appear on your printed receipts.")));
    m_storeName = field(QStringLiteral("Store Name"), QStringLiteral("e.g. My Awesome Shop"), AppIcon::Store, content);
    m_storeName->setObjectName(QStringLiteral("wizardStoreName"));
    m_storeAddress = field(QStringLiteral("Store Address"), QStringLiteral("e.g. 123 Business Way, Jakarta"),
                           AppIcon::Mall, content);
    m_storeAddress->setObjectName(QStringLiteral("wizardStoreAddress"));
    m_phone = field(QStringLiteral("Phone Number"), QStringLiteral("e.g. +62 812 3456 789"), AppIcon::Devices, content);
    m_phone->setObjectName(QStringLiteral("wizardPhone"));
    // A hint for on-screen keyboards; it checks nothing that is typed on a real one.
    m_phone->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_npwp = field(QStringLiteral("NPWP (Optional)"), QStringLiteral("e.g. 01.234.567.8-901.234"), AppIcon::Approval,
                   content);
    m_npwp->setObjectName(QStringLiteral("wizardNpwp"));
    for (FormField* f : {m_storeName, m_storeAddress, m_phone, m_npwp}) {
        column->addWidget(f);
        // Enter in a field does the same as the forward button, with the same checks in _nextStep.
        connect(f, &FormField::submitted, this, &SetupWizardScreen::_nextStep);
    }
    auto* typeLabel = plain(QStringLiteral("System Type"), content, QString());
    AppTheme::markFieldLabel(typeLabel);
    column->addWidget(typeLabel);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    m_retailCard = new ChoiceCard(QStringLiteral("Retail"), QStringLiteral("General items"), content);
    m_retailCard->setObjectName(QStringLiteral("wizardRetailCard"));
    m_foodcourtCard = new ChoiceCard(QStringLiteral("Foodcourt"), QStringLiteral("Restaurant style"), content);
    m_foodcourtCard->setObjectName(QStringLiteral("wizardFoodcourtCard"));
    connect(m_retailCard, &QAbstractButton::clicked, this, [this] { selectSystemType(QStringLiteral("retail")); });
    connect(m_foodcourtCard, &QAbstractButton::clicked, this, [this] { selectSystemType(QStringLiteral("food_court")); });
    cards->addWidget(m_retailCard);
    cards->addWidget(m_foodcourtCard);
    column->addLayout(cards);
    column->addStretch();
    return stepPage(content);
}

QWidget* SetupWizardScreen::buildPaymentStep()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(14);
    column->addWidget(stepHeading(AppIcon::Payment, QStringLiteral("Accepted Payments"),
                                  QStringLiteral("Enable payment methods you want to use for checkout.")));
    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("wizardCashCard"));
    card->setStyleSheet(QStringLiteral("QFrame#wizardCashCard { background: white; border: 1px solid %1;"
                                       " border-radius: 12px; }")
                            .arg(c(AppColors::border).name()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto* icon = new QLabel(card);
    icon->setPixmap(appIconPixmap(AppIcon::Money, c(AppColors::primary), 32));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->addWidget(plain(QStringLiteral("Cash"), card, QStringLiteral("font-size: 16px; font-weight: 700; border: none;")));
    texts->addWidget(plain(QStringLiteral("Accept physical money payments"), card,
                           QStringLiteral("font-size: 13px; border: none; color: %1;").arg(c(AppColors::textSecondary).name())));
    row->addLayout(texts, 1);
    m_cashSwitch = new QCheckBox(card);
    m_cashSwitch->setObjectName(QStringLiteral("wizardCashSwitch"));
    m_cashSwitch->setAccessibleName(QStringLiteral("Cash"));
    // Cash is on unless the owner clears it. The box is read in _finishSetup; toggling it sends
    // nothing by itself.
    m_cashSwitch->setChecked(true);
    m_cashSwitch->setStyleSheet(QStringLiteral("QCheckBox { border: none; } QCheckBox::indicator { width: 22px; height: 22px; }"));
    row->addWidget(m_cashSwitch);
    column->addWidget(card);
    column->addStretch();
    return stepPage(content);
}

QWidget* SetupWizardScreen::buildProductStep()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(14);
    column->addWidget(stepHeading(AppIcon::Cart, QStringLiteral("Your First Product"),
                                  QStringLiteral("Add your best-selling item so you can test a sale immediately.")));
    // An empty name is allowed: _finishSetup then creates neither category nor product.
    m_productName = field(QStringLiteral("Product Name"), QStringLiteral("e.g. Cappuccino"), AppIcon::Offer, content);
    m_productName->setObjectName(QStringLiteral("wizardProductName"));
    m_price = field(QStringLiteral("Selling Price (IDR)"), QStringLiteral("e.g. 25000"), AppIcon::Money, content);
    m_price->setObjectName(QStringLiteral("wizardPrice"));
    // Rupiah as the rest of the app reads it; what does not read says why under the field.
    AmountInputFormatter::withoutSymbol().attach(m_price);
    for (FormField* f : {m_productName, m_price}) {
        column->addWidget(f);
        connect(f, &FormField::submitted, this, &SetupWizardScreen::_nextStep);
    }
    column->addStretch();
    return stepPage(content);
}

QWidget* SetupWizardScreen::buildFooter()
{
    auto* footer = new QFrame(this);
    footer->setObjectName(QStringLiteral("wizardFooter"));
    footer->setStyleSheet(QStringLiteral("QFrame#wizardFooter { border-top: 1px solid %1; background: white; }")
                              .arg(c(AppColors::border).name()));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(32, 14, 32, 14);
    m_back = new QPushButton(QStringLiteral("Back"), footer);
    m_back->setObjectName(QStringLiteral("wizardBack"));
    AppTheme::markTextButton(m_back);
    // Enter in a field already steps on through the submitted signal. An auto-default button of a
    // QDialog can be pressed by that same Enter, which would go back at once or, for the forward
    // button, step twice.
    m_back->setAutoDefault(false);
    connect(m_back, &QPushButton::clicked, this, &SetupWizardScreen::_previousStep);
    m_forward = new QPushButton(footer);
    m_forward->setObjectName(QStringLiteral("wizardForward"));
    m_forward->setMinimumWidth(160);
    m_forward->setAutoDefault(false);
    // The filter is a child of the button and is deleted with it.
    m_forward->installEventFilter(new SinglePress(m_forward));
    connect(m_forward, &QPushButton::clicked, this, &SetupWizardScreen::_nextStep);
    m_spinner = new WizardSpinner(footer);
    m_spinner->setObjectName(QStringLiteral("wizardBusy"));
    m_spinner->hide();
    row->addWidget(m_back);
    row->addStretch();
    row->addWidget(m_spinner);
    row->addWidget(m_forward);
    return footer;
}

void SetupWizardScreen::selectSystemType(const QString& type)
{
    m_systemType = type;
    // A stored type other than the two offered (e.g. "laundry") shows neither card selected.
    m_retailCard->setChecked(type == QLatin1String("retail"));
    m_foodcourtCard->setChecked(type == QLatin1String("food_court"));
}

void SetupWizardScreen::updateStep()
{
    // m_currentStep is the one record of where the wizard is, and what is set here follows from
    // it, so a change of it has to be followed by this call. Step 1 shows the payment page, the
    // pill "2 / 3" and two thirds of the bar.
    m_pages->setCurrentIndex(m_currentStep);
    m_stepPill->setText(QStringLiteral("%1 / 3").arg(m_currentStep + 1));
    m_progress->setValue(m_currentStep + 1);
    m_back->setVisible(m_currentStep > 0);
    m_forward->setText(m_currentStep == 2 ? QStringLiteral("Finish Setup") : QStringLiteral("Continue"));
    m_forward->setAccessibleName(m_forward->text());
    // Puts the cursor in the first field of the page; the payment page has none, and the focus is
    // left to Qt there.
    if (QWidget* first = m_pages->currentWidget()->findChild<FormField*>())
        first->setFocus();
}

void SetupWizardScreen::setBusy(bool busy)
{
    // The flag is needed beside the hidden button, as Enter in a field reaches _nextStep without
    // the button.
    m_isBusy = busy;
    m_forward->setEnabled(!busy);
    m_forward->setVisible(!busy);
    m_spinner->setVisible(busy);
}

void SetupWizardScreen::_showError(const QString& text)
{
    SnackBarOptions options;
    options.text = text;
    options.kind = SnackBarKind::Error;
    m_messenger->showSnackBar(options);
}

void SetupWizardScreen::_nextStep()
{
    if (m_isBusy)
        return;
    // Name and address are required to leave the first page; phone and NPWP may stay empty. The
    // check trims, so blanks alone do not count.
    if (m_currentStep == 0) {
        if (m_storeName->text().trimmed().isEmpty()) {
            _showError(QStringLiteral("Please enter your store name"));
            return;
        }
        if (m_storeAddress->text().trimmed().isEmpty()) {
            _showError(QStringLiteral("Please enter your store address for receipts"));
            return;
        }
    }
    if (m_currentStep == 2) {
        // A price that does not pass keeps the wizard on this page, and no message bar is needed,
        // since the field shows the reason.
        if (!m_price->validate())
            return;
        // Not awaited: a QCoro task starts at once and runs on without its handle, so this returns
        // at the first wait, with the wizard marked busy.
        _finishSetup();
        return;
    }
    ++m_currentStep;
    updateStep();
}

void SetupWizardScreen::_previousStep()
{
    // Back is hidden on the first page; the check keeps the step from going below 0 however this
    // is called.
    if (m_currentStep == 0)
        return;
    --m_currentStep;
    updateStep();
}

QCoro::Task<> SetupWizardScreen::_finishSetup()
{
    if (m_isBusy)
        co_return;
    setBusy(true);
    // The dialog can be destroyed during a co_await below. After the first wait, members are
    // therefore reached through this pointer, which turns null with the dialog, and the rest
    // through locals.
    QPointer<SetupWizardScreen> self(this);
    // Taken as a local, since m_container cannot be read once the dialog is gone; the container
    // itself has to outlive the writes.
    ProviderContainer& container = m_container;
    // Everything the writes need is taken now; the writes go on even if the dialog goes away.
    StoreUpdate update;
    update.name = m_storeName->text();
    update.address = m_storeAddress->text();
    update.npwp = m_npwp->text();
    update.systemType = m_systemType;
    const bool withCash = m_cashSwitch->isChecked();
    const QString productName = m_productName->text();
    // A text that yields no amount counts as 0.
    const double price = AmountInputFormatter::read(m_price->text()).value_or(0);
    auto showError = [self](const QString& text) {
        if (self)
            self->_showError(text);
    };
    // The finishing steps' failures outlive the wizard: they go to the main screen's message bar
    // once the wizard has closed (its own bar closes with it).
    const QPointer<QWidget> owner = parentWidget();
    // Failures after the store is saved land here instead of stopping the run, so a failed cash
    // method does not keep the product from being created.
    QStringList stepFailures;

    try {
        const auto token = container.read(authTokenProvider);
        // Thrown to the catch below, which shows the text; the wizard then stays open and can be
        // used again.
        if (!token)
            throw std::runtime_error("No access token");

        // Steps left when the session ends would go out under whoever signs in next.
        auto auth = container.read(authRepositoryProvider);
        // Compared again after the waits on the store, payment, category and product calls. A
        // changed number means another session, and the remaining steps are dropped without a
        // message.
        const quint64 session = auth->sessionNumber();
        // The wizard closes with its session; the next user's main screen asks afresh.
        auto sessionEnded = [auth, session, self] {
            if (auth->sessionNumber() == session)
                return false;
            // This class's own reject() does nothing, so the base version is called by name to
            // close the dialog.
            if (self)
                self->QDialog::reject();
            return true;
        };

        auto stores = container.read(storeRepositoryProvider);
        auto storeTask = stores->updateStore(update);
        const auto stored = co_await std::move(storeTask);
        if (sessionEnded())
            co_return;
        // Without a saved store nothing else is tried. The wizard stays open with what was typed,
        // and Finish Setup can be pressed again.
        if (!stored) {
            showError(QString::fromLatin1("Failed to update store: ") + stored.error());
            if (self)
                self->setBusy(false);
            co_return;
        }

        // Arguments and tasks as locals: g++ 12 can destroy a result co_awaited straight from a
        // temporary task before it is read.
        if (withCash) {
            auto payments = container.read(paymentRepositoryProvider);
            // A store that has its cash method (an earlier run of the wizard) does not get a second one.
            auto listTask = payments->getPaymentMethods(*token);
            const auto methods = co_await std::move(listTask);
            if (sessionEnded())
                co_return;
            // A list that could not be fetched counts as having no cash method, so creation is
            // then tried anyway.
            const bool hasCash = methods && std::any_of(methods->begin(), methods->end(), [](const PaymentMethod& m) {
                return m.type() == QLatin1String("cash");
            });
            if (!hasCash) {
                const QString cashName = QString::fromLatin1("Cash");
                const QString cashType = QString::fromLatin1("cash");
                auto methodTask = payments->createPaymentMethod(*token, cashName, cashType);
                const auto method = co_await std::move(methodTask);
                if (sessionEnded())
                    co_return;
                if (!method)
                    stepFailures << QString::fromLatin1("Failed to create payment method: ") + method.error();
            }
        }

        // The product needs a category id, so General is created first, and a failure there leaves
        // the product out. Category and product messages therefore exclude each other, and a run
        // collects at most two failures: one for cash and one here.
        if (!productName.isEmpty()) {
            auto categories = container.read(categoryRepositoryProvider);
            const QString categoryName = QString::fromLatin1("General");
            const std::optional<QString> categoryDescription = QString::fromLatin1("Default category");
            auto categoryTask = categories->createCategory(categoryName, categoryDescription);
            const auto category = co_await std::move(categoryTask);
            if (sessionEnded())
                co_return;
            if (!category) {
                stepFailures << QString::fromLatin1("Failed to create category: ") + category.error();
            } else {
                auto products = container.read(productRepositoryProvider);
                const QString sku = generateSku();
                const qint64 categoryId = category->id();
                const std::optional<QString> noImage;
                const std::optional<QString> description = QString::fromLatin1("My first product");
                const CreateProductOptions defaults;
                auto productTask = products->createProduct(productName, sku, categoryId, noImage, description,
                                                           price, defaults);
                const auto product = co_await std::move(productTask);
                if (sessionEnded())
                    co_return;
                if (!product)
                    stepFailures << QString::fromLatin1("Failed to create product: ") + product.error();
            }
        }

        // The saved store first: a profile that cannot be read again now would otherwise leave
        // the store without its address, and the wizard would open again over the finished setup.
        showSavedStore(container, *stored);
        // The result is not looked at, so a failed read does not keep the wizard from closing.
        auto profileTask = auth->getMe();
        co_await std::move(profileTask);
        // Comes after the saved store has been put in place, so that the question is not answered
        // from the old profile.
        container.invalidate(needsOnboardingProvider);
        if (self)
            self->accept();
        // Shown after accept(), as the messages belong to the window behind. Each failure gets a
        // line and 4 s, so two stay for 8000 ms.
        if (!stepFailures.isEmpty()) {
            SnackBarOptions options;
            options.text = stepFailures.join(QLatin1Char('\n'));
            options.kind = SnackBarKind::Error;
            options.durationMs = 4000 * int(stepFailures.size());
            // With no parent, or one destroyed in the meantime, the root messenger takes the
            // message.
            if (auto* messenger = owner ? ScaffoldMessenger::of(owner) : ScaffoldMessenger::root())
                messenger->showSnackBar(options);
        }
    } catch (const std::exception& e) {
        showError(QString::fromLatin1("An unexpected error occurred: ") + QString::fromUtf8(e.what()));
    }
    // Reached after success and after an exception. The early returns further up either do this
    // themselves or have closed the dialog.
    if (self)
        self->setBusy(false);
}
