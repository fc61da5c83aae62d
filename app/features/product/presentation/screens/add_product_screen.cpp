/*
 * Builds the form that creates a product or edits a stored one, together with the box that shows
 * and picks its picture. The constructor makes the section cards once; arrange() then moves those
 * same cards between a two-column and a one-column layout as the width changes. In edit mode
 * _initEditMode loads the choices, units and price tiers and records the starting content that
 * _saveProduct later compares with the form. Slow work runs in coroutines that can outlive the
 * page, so after a wait the code checks that the page still exists before touching its widgets.
 */
#include "features/product/presentation/screens/add_product_screen.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/services/network_image_cache.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/image_utils.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/responsive_layout.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/product/data/category_repository.h"
#include "features/product/data/product_repository.h"
#include "features/product/presentation/catalogue_texts.h"
#include "features/product/presentation/screens/mobile_scanner_screen.h"
#include "features/product/presentation/widgets/amount_field.h"
#include "features/product/presentation/widgets/catalogue_form.h"
#include "features/product/presentation/widgets/unit_variants_editor.h"
#include "features/product/providers/product_filter_providers.h"
#include "features/product/providers/upload_refusal_provider.h"
#include "features/profile/presentation/searchable_dropdown.h"

namespace {

// Gives nullopt both when the dialog yields no result and when the selection is empty; _pickImage
// takes that as a cancel and leaves the current picture alone.
QCoro::Task<std::optional<QString>> pickProductImageWithDialog(QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, catText("catPickImage"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(catText("catImages"));
    const auto files = co_await showDialog(dialog, [](QFileDialog& d) { return d.selectedFiles(); });
    if (!files || files->isEmpty())
        co_return std::nullopt;
    co_return files->first();
}

// Puts the parent in front so that equal names under different parents can be told apart: "Coffee"
// under "Drinks" reads "Drinks > Coffee". One parent level is shown, and a category without a
// parent shows its bare name.
QString categoryDisplayName(const product::Category& c)
{
    if (c.parent())
        return c.parent()->name() + QStringLiteral(" > ") + c.name();
    return c.name();
}

// A page that sits under no messenger drops the text silently, so callers need no check of their
// own.
void showEditorMessage(const QWidget* page, const QString& text, SnackBarKind kind)
{
    if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(page))
        messenger->showSnackBar(text, kind);
}

// The quick-add category form.
class QuickCategoryDialog : public QDialog {
public:
    // The fields and the save button are public because the dialog stores nothing itself:
    // _showCreateCategoryDialog connects the button, reads the fields and accepts the dialog once
    // the category has been created.
    explicit QuickCategoryDialog(QWidget* parent) : QDialog(parent)
    {
        auto* column = beginCatalogueDialog(this, "quickCategoryDialog", catText("catAddCategory"));
        name = catalogueField(catText("catCategoryName"), "quickCategoryName", catText("catCategoryName"), this);
        name->addValidator(validators::required(catText("catRequired")));
        description = catalogueField(catText("catDescriptionOptional"), "quickCategoryDescription",
                                     catText("catDescriptionOptional"), this);
        column->addWidget(name);
        column->addWidget(description);
        save = addCatalogueDialogButtons(this, column, catText("catSave"), "saveButton");
    }
    FormField* name = nullptr;
    FormField* description = nullptr;
    QPushButton* save = nullptr;
};

// Called twice by the page, once for the header and once for the end of the narrow form. The
// object names differ so that each button can be found on its own.
QPushButton* saveProductButton(QWidget* parent, const char* objectName)
{
    auto* b = new QPushButton(catText("catSaveProduct"), parent);
    b->setObjectName(QLatin1String(objectName));
    b->setMinimumHeight(44);
    return b;
}

} // namespace

// _pickImage reads the picker from the container instead of calling the file dialog directly, so
// the page depends only on getting a path or nothing.
const Provider<ProductImagePicker> productImagePickerProvider(
    QStringLiteral("productImagePickerProvider"), [](Ref&) -> ProductImagePicker { return pickProductImageWithDialog; });

// ---- Picture box

ImagePickerBox::ImagePickerBox(std::shared_ptr<NetworkImageCache> images, QWidget* parent)
    : QWidget(parent), m_images(std::move(images))
{
    setObjectName(QStringLiteral("imagePickerBox"));
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(catText("catProductImage"));
    setAccessibleDescription(catText("catTapToUpload"));
    if (m_images)
        connect(m_images.get(), &NetworkImageCache::finished, this, [this](const QString& url) {
            // The cache is shared, so it also reports addresses that belong to other widgets; only
            // the one shown here needs a repaint.
            if (m_url && *m_url == url)
                update();
        });
}

// Replaces both sources at once: an argument left out clears what was shown before. An address
// takes precedence over a file when both are given, as after an upload, where the file is passed
// along as well.
void ImagePickerBox::setSource(std::optional<QString> url, std::optional<QString> file)
{
    // An empty address counts as none.
    m_url = url && !url->trimmed().isEmpty() ? url : std::nullopt;
    m_file = QImage();
    if (file) {
        QImageReader reader(*file);
        // Applies the orientation stored in the picture, so photos taken with a turned camera
        // stand upright.
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // Scaling while decoding keeps a large photo from being held in memory at full size. A
        // 4000 x 3000 picture is read as 1024 x 768, while one of 800 x 600 is left alone. The
        // limit is square, so it also holds after the picture has been turned.
        if (size.isValid() && (size.width() > 1024 || size.height() > 1024))
            reader.setScaledSize(size.scaled(1024, 1024, Qt::KeepAspectRatio));
        // An unreadable file gives a null image, which painting treats as no file at all, so the
        // placeholder appears.
        m_file = reader.read();
    }
    update();
}

void ImagePickerBox::setBusy(bool busy)
{
    m_busy = busy;
    update();
}

// Tells which source is in use: 1 for the address, 2 for the picked file, 0 for the placeholder.
// An address that the cache reports as None gives 0 even if a file was read, because the file
// counts only when there is no address.
int ImagePickerBox::shown() const
{
    if (m_url && m_images && m_images->state(*m_url) != NetworkImageCache::State::None)
        return 1;
    if (!m_url && !m_file.isNull())
        return 2;
    return 0;
}

// Draws in layers: the dashed frame, then the picture or the broken-image icon, then either the
// placeholder or the busy shade. A picture that is still loading leaves the frame empty, since the
// placeholder is kept for the case where there is nothing to load.
void ImagePickerBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath clip;
    clip.addRoundedRect(box, 12, 12);
    // The frame is thicker and coloured while the box has focus, which is how keyboard users see
    // where they are.
    p.setPen(QPen(hasFocus() ? QColor(AppColors::primary) : QColor(AppColors::border), hasFocus() ? 2 : 1, Qt::DashLine));
    p.setBrush(QColor(0xF9, 0xFA, 0xFB));
    p.drawPath(clip);
    QImage image;
    bool placeholder = true;
    if (m_url && m_images) {
        // Only http and https addresses are loaded; anything else shows the placeholder.
        const auto state = m_images->state(*m_url);
        if (state == NetworkImageCache::State::Ready)
            image = m_images->image(*m_url);
        if (state != NetworkImageCache::State::None)
            placeholder = false;
        if (state == NetworkImageCache::State::Failed)
            p.drawPixmap(QRect(rect().center() - QPoint(20, 20), QSize(40, 40)),
                         appIconPixmap(AppIcon::BrokenImage, QColor(AppColors::hint), 40));
    } else if (!m_file.isNull()) {
        image = m_file;
        placeholder = false;
    }
    if (!image.isNull()) {
        p.save();
        p.setClipPath(clip);
        // Fills the box and cuts off what sticks out. A 1000 x 500 picture in a 300 x 200 box is
        // scaled to 400 x 200 and centred, so 50 pixels are lost on each side; the clip path keeps
        // the corners round.
        const QSize scaled = image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRect(rect().center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled), image);
        p.restore();
    }
    if (placeholder) {
        // The icon reaches from 34 pixels above the centre to 6 below it, and the text starts 12
        // below, so the two do not overlap.
        p.drawPixmap(QRect(rect().center() - QPoint(20, 34), QSize(40, 40)),
                     appIconPixmap(AppIcon::AddPhoto, QColor(AppColors::textSecondary), 40));
        p.setPen(QColor(AppColors::textSecondary));
        p.drawText(QRect(0, rect().center().y() + 12, width(), 24), Qt::AlignCenter, catText("catTapToUpload"));
    }
    // The shade is drawn only over a picture. During an upload that is the picked file, because
    // _pickImage clears the address before the upload starts.
    if (m_busy && !placeholder) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 110));
        p.drawPath(clip);
        p.setPen(QPen(Qt::white, 3));
        // Qt counts arc angles in sixteenths of a degree, so this is three quarters of a circle.
        p.drawArc(QRect(rect().center() - QPoint(16, 16), QSize(32, 32)), 0, 270 * 16);
    }
}

void ImagePickerBox::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget where the button went down, even if the pointer has left
    // it. Testing the position lets the user cancel a press by dragging off the box.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT activated();
}

void ImagePickerBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT activated();
        return;
    }
    // Other keys go to the base class, which passes them on, so that Tab and page shortcuts keep
    // working while the box has focus.
    QWidget::keyPressEvent(event);
}

// ---- The page

AddProductScreen::AddProductScreen(ProviderContainer& container, std::optional<product::Product> product, QWidget* parent)
    : QWidget(parent), m_container(container), m_alive(container.aliveFlag()), m_product(std::move(product))
{
    setObjectName(QStringLiteral("AddProductScreen"));
    setWindowTitle(isEditMode() ? catText("catEditProductTitle") : catText("catAddProductTitle"));

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    // Page 0 is the loading view and page 1 the form. setLoading switches by these numbers, so the
    // order of the two addWidget calls matters.
    m_stack = new QStackedWidget(this);
    page->addWidget(m_stack);

    auto* loading = catalogueLoadingView();
    m_stack->addWidget(loading);

    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_formPage = new QWidget();
    m_formColumn = new QVBoxLayout(m_formPage);
    m_formColumn->setContentsMargins(16, 16, 16, 16);
    m_formColumn->setSpacing(16);
    scroll->setWidget(m_formPage);
    m_stack->addWidget(scroll);

    // Header of the wide layout.
    m_header = new QWidget(m_formPage);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    auto* headerTexts = new QVBoxLayout();
    m_heading = new QLabel(isEditMode() ? catText("catEditProductTitle") : catText("catAddNewProduct"), m_header);
    m_heading->setObjectName(QStringLiteral("editorHeading"));
    QFont hf = m_heading->font();
    hf.setPixelSize(24);
    hf.setBold(true);
    m_heading->setFont(hf);
    m_subheading = new QLabel(isEditMode() ? catText("catEditLine") : catText("catAddLine"), m_header);
    m_subheading->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::textSecondary).name()));
    headerTexts->addWidget(m_heading);
    headerTexts->addWidget(m_subheading);
    header->addLayout(headerTexts, 1);
    m_headerSave = saveProductButton(m_header, "saveProductButton");
    header->addWidget(m_headerSave, 0, Qt::AlignVCenter);
    m_bottomSave = saveProductButton(m_formPage, "saveProductButtonBottom");
    for (QPushButton* b : {m_headerSave, m_bottomSave})
        connect(b, &QPushButton::clicked, this, [this] { _saveProduct(); });

    // The builders create the fields that the code below fills in, so all cards must exist before
    // the product's values are set and before refreshType and refreshBranchSection run.
    m_basicCard = _buildSectionCard(catText("catBasicInfo"), appIconPixmap(AppIcon::Info, QColor(AppColors::primary), 20),
                                    _buildBasicInfoFields(), "basicInfoCard");
    m_pricingCard = _buildSectionCard(catText("catPricing"), appIconPixmap(AppIcon::Money, QColor(AppColors::primary), 20),
                                      _buildPricingFields(), "pricingCard");
    m_orgCard = _buildSectionCard(catText("catTenantBranch"), appIconPixmap(AppIcon::Store, QColor(AppColors::primary), 20),
                                  _buildOrganizationFields(), "organizationCard");
    m_inventoryCard = _buildSectionCard(catText("catInventory"),
                                        appIconPixmap(AppIcon::Inventory, QColor(AppColors::primary), 20),
                                        _buildInventoryFields(), "inventoryCard");
    m_mediaCard = _buildSectionCard(catText("catMedia"), appIconPixmap(AppIcon::Camera, QColor(AppColors::primary), 20),
                                    _buildImagePicker(), "mediaCard");
    m_units = new UnitVariantsSection();
    m_unitsCard = _buildSectionCard(catText("catUnits"), appIconPixmap(AppIcon::Cube, QColor(AppColors::primary), 20),
                                    m_units, "unitsCard");
    m_wholesale = new WholesaleRulesSection();
    m_wholesaleCard = _buildSectionCard(catText("catWholesale"),
                                        appIconPixmap(AppIcon::Tag, QColor(AppColors::primary), 20), m_wholesale,
                                        "wholesaleCard");

    if (m_product) {
        // Edit mode, at once: the product's own values.
        const product::Product& p = *m_product;
        // Setting the texts from code does not mark the price as edited, because m_priceEdited
        // follows textEdited, which fires only for the user's own input. The SKU does fire
        // textChanged, so its check runs here already and relies on m_product being set in order
        // to leave out the product itself.
        m_name->setText(p.name());
        m_sku->setText(p.sku());
        m_imageUrl = p.fields().imageUrl;
        m_trackStock->setChecked(p.fields().trackStock);
        m_serial->setChecked(p.fields().hasSerialNumber);
        m_batch->setChecked(p.fields().hasBatchNumber);
        m_weighable->setChecked(p.fields().isWeighable);
        m_productType = p.fields().productType;
        m_price->setText(AmountInputFormatter::format(p.fields().price));
        m_image->setSource(m_imageUrl, std::nullopt);
    } else {
        // A user who is not an owner has no branch choice: the new product is theirs.
        const auto& user = m_container.read(currentUserProvider);
        if (user && !user->isOwner()) {
            if (user->branch())
                m_branch = *user->branch();
            else if (user->branchId())
                m_branch = Branch(BranchFields{.id = *user->branchId(), .storeId = user->storeId().value_or(0)});
        }
    }
    refreshType();
    refreshBranchSection();
    // A change of user can turn an owner's dropdown into the read-only field or back. The branch
    // already chosen is kept; only what is shown changes.
    m_container.listen(currentUserProvider, this, [this] { refreshBranchSection(); });
    m_stack->setCurrentIndex(1);
    arrange(width() >= ResponsiveLayout::desktopBreakpoint);
    // Waits for the event loop so that the page is fully built before loading starts. With the
    // page as context, the call is dropped if the page is destroyed first.
    if (m_product)
        QTimer::singleShot(0, this, [this] { _initEditMode(); });
}

AddProductScreen::~AddProductScreen() = default;

QString AddProductScreen::branchLabel() const
{
    const auto& user = m_container.read(currentUserProvider);
    return catBranchLabel(user ? &*user : nullptr);
}

// Takes over the content widget by making it a child of the card; the content must not be null.
QWidget* AddProductScreen::_buildSectionCard(const QString& title, const QPixmap& icon, QWidget* content, const char* objectName)
{
    auto* card = new QFrame();
    card->setObjectName(QLatin1String(objectName));
    // The selector carries the object name because QLabel is a QFrame too: a plain QFrame rule
    // would put a border around the title, the icon and other labels in the card.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid %2; border-radius: 12px; }")
                            .arg(QLatin1String(objectName), QColor(AppColors::border).name()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    auto* head = new QHBoxLayout();
    auto* picture = new QLabel(card);
    picture->setPixmap(icon);
    head->addWidget(picture);
    auto* label = new QLabel(title, card);
    label->setObjectName(QStringLiteral("sectionTitle"));
    QFont f = label->font();
    f.setPixelSize(16);
    f.setBold(true);
    label->setFont(f);
    head->addWidget(label, 1);
    column->addLayout(head);
    content->setParent(card);
    column->addWidget(content);
    card->setAccessibleName(title);
    return card;
}

QWidget* AddProductScreen::_buildBasicInfoFields()
{
    QVBoxLayout* column = nullptr;
    auto* w = catalogueFieldsPanel(column);
    m_name = catalogueField(catText("catProductName"), "productNameField", catText("catProductNameHint"), w);
    m_name->addValidator(validators::required(catText("catRequired")));
    m_sku = catalogueField(QStringLiteral("SKU"), "skuField", catText("catSkuHint"), w);
    // A code printed on the goods can be read with the camera into the SKU.
    QAction* scan = m_sku->lineEdit()->addAction(appIcon(AppIcon::Qr, QColor(AppColors::primary), 18),
                                                 QLineEdit::TrailingPosition);
    scan->setObjectName(QStringLiteral("scanSkuAction"));
    scan->setText(catText("catScanCode"));
    scan->setToolTip(catText("catScanCode"));
    connect(scan, &QAction::triggered, this, [this] { _scanSku(); });
    // Checked as it is written: a code taken here would hide the product that holds it.
    connect(m_sku->lineEdit(), &QLineEdit::textChanged, this, [this] { checkSkuTaken(); });
    column->addWidget(m_name);
    column->addWidget(m_sku);
    return w;
}

QWidget* AddProductScreen::_buildPricingFields()
{
    QVBoxLayout* column = nullptr;
    auto* w = catalogueFieldsPanel(column);
    m_price = catalogueField(catText("catPrice"), "priceField", QStringLiteral("Rp 0"), w);
    m_price->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The product type is read when the check runs, not when it is added, so the one validator
    // serves both kinds. An open-price product needs no price. For the others an empty field is
    // refused here, while a text that cannot be read passes, so that its more exact message is the
    // one shown.
    m_price->addValidator([this](const QString& v) {
        // Nothing written but "Rp" is no price either; a text that does not read has its own message.
        const bool written = AmountInputFormatter::read(v) || !AmountInputFormatter::refusal(v).isEmpty();
        return m_productType == QLatin1String("open_price") || written ? QString() : catText("catRequired");
    });
    AmountInputFormatter().attach(m_price);
    // textEdited, unlike textChanged, does not fire for setText, so filling the form from a stored
    // product leaves the flag off. _saveProduct uses it to decide whether the stored price still
    // holds.
    connect(m_price->lineEdit(), &QLineEdit::textEdited, this, [this] { m_priceEdited = true; });
    column->addWidget(m_price);
    return w;
}

QWidget* AddProductScreen::_buildOrganizationFields()
{
    QVBoxLayout* column = nullptr;
    auto* w = catalogueFieldsPanel(column);
    column->setSpacing(8);
    m_branchTitle = new QLabel(w);
    AppTheme::markFieldLabel(m_branchTitle);
    column->addWidget(m_branchTitle);
    m_branchDropdown = new SearchableDropdown(catText("catSelectPrefix").arg(branchLabel()), catText("catSearchHint"), w);
    m_branchDropdown->setObjectName(QStringLiteral("branchDropdown"));
    m_branchTitle->setBuddy(m_branchDropdown);
    column->addWidget(m_branchDropdown);
    // The list is fetched each time the dropdown is about to open, so it follows changes made
    // elsewhere and costs nothing while the user leaves it closed.
    connect(m_branchDropdown, &SearchableDropdown::aboutToOpen, this, [this] { loadBranchChoices(); });
    // The dropdown knows only numbers and names, so the full record is looked up in the list last
    // loaded. An id that is not there ends up as no choice.
    connect(m_branchDropdown, &SearchableDropdown::selectionChanged, this, [this](std::optional<qint64> id) {
        std::optional<Branch> chosen;
        if (id)
            for (const Branch& b : m_branchChoices)
                if (b.id() == *id)
                    chosen = b;
        selectBranch(chosen);
    });
    m_branchReadOnlyLabel = new QLabel(w);
    AppTheme::markFieldLabel(m_branchReadOnlyLabel);
    m_branchReadOnly = new QLineEdit(w);
    m_branchReadOnly->setObjectName(QStringLiteral("branchReadOnly"));
    m_branchReadOnly->setReadOnly(true);
    m_branchReadOnlyLabel->setBuddy(m_branchReadOnly);
    column->addWidget(m_branchReadOnlyLabel);
    column->addWidget(m_branchReadOnly);

    m_categoryHint = new QLabel(w);
    m_categoryHint->setObjectName(QStringLiteral("categoryHint"));
    m_categoryHint->setWordWrap(true);
    m_categoryHint->setStyleSheet(QStringLiteral("QLabel { background: #EFF6FF; color: #1D4ED8; border-radius: 8px; padding: 10px; }"));
    column->addWidget(m_categoryHint);

    m_categoryRow = new QWidget(w);
    auto* catColumn = new QVBoxLayout(m_categoryRow);
    catColumn->setContentsMargins(0, 0, 0, 0);
    catColumn->setSpacing(4);
    m_categoryTitle = new QLabel(catText("catCategory") + QStringLiteral(" *"), m_categoryRow);
    AppTheme::markFieldLabel(m_categoryTitle);
    catColumn->addWidget(m_categoryTitle);
    auto* catRow = new QHBoxLayout();
    m_categoryDropdown = new SearchableDropdown(catText("catCategory") + QStringLiteral(" *"), catText("catSearchCategory"),
                                                m_categoryRow);
    m_categoryDropdown->setObjectName(QStringLiteral("categoryDropdown"));
    m_categoryTitle->setBuddy(m_categoryDropdown);
    catRow->addWidget(m_categoryDropdown, 1);
    auto* addCategory = new QToolButton(m_categoryRow);
    addCategory->setObjectName(QStringLiteral("addCategoryButton"));
    addCategory->setIcon(appIcon(AppIcon::Plus, QColor(AppColors::primary), 20));
    addCategory->setToolTip(catText("catAddCategory"));
    addCategory->setAccessibleName(catText("catAddCategory"));
    connect(addCategory, &QToolButton::clicked, this, [this] { _showCreateCategoryDialog(); });
    catRow->addWidget(addCategory);
    catColumn->addLayout(catRow);
    m_categoryError = new QLabel(m_categoryRow);
    m_categoryError->setObjectName(QStringLiteral("categoryError"));
    m_categoryError->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::error).name()));
    m_categoryError->hide();
    catColumn->addWidget(m_categoryError);
    // Needs a branch, which holds whenever this dropdown can be seen: refreshBranchSection hides
    // the whole row without one.
    connect(m_categoryDropdown, &SearchableDropdown::aboutToOpen, this, [this] { loadCategoryChoices(); });
    connect(m_categoryDropdown, &SearchableDropdown::selectionChanged, this, [this](std::optional<qint64> id) {
        std::optional<product::Category> chosen;
        if (id)
            for (const auto& c : m_categoryChoices)
                if (c.id() == *id)
                    chosen = c;
        selectCategory(chosen);
    });
    column->addWidget(m_categoryRow);
    return w;
}

QWidget* AddProductScreen::_buildInventoryFields()
{
    QVBoxLayout* column = nullptr;
    auto* w = catalogueFieldsPanel(column);
    auto* typeLabel = new QLabel(catText("catType"), w);
    AppTheme::markFieldLabel(typeLabel);
    column->addWidget(typeLabel);
    auto* segments = new QHBoxLayout();
    segments->setSpacing(0);
    m_types = new QButtonGroup(w);
    // The checked state comes from m_productType through refreshType, not from the group. A click
    // on the checked button would uncheck it, and refreshType puts the check back. An exclusive
    // group would also refuse to show no button checked, which happens when a stored type is none
    // of the three.
    m_types->setExclusive(false);
    const std::pair<const char*, const char*> types[] = {
        {"finished_good", "catTypeGoods"}, {"service", "catTypeService"}, {"open_price", "catTypeOpenPrice"}};
    for (const auto& [value, key] : types) {
        auto* b = new QPushButton(catText(key), w);
        b->setObjectName(QStringLiteral("type_") + QLatin1String(value));
        b->setCheckable(true);
        b->setProperty("productType", QLatin1String(value));
        b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; padding: 8px; }"
                                        "QPushButton:checked { background: %3; color: white; }")
                             .arg(QColor(AppColors::textPrimary).name(), QColor(AppColors::border).name(),
                                  QColor(AppColors::primary).name()));
        m_types->addButton(b);
        segments->addWidget(b, 1);
        // The value is copied into the handler as a QString, so the handler does not depend on the
        // loop variable.
        connect(b, &QPushButton::clicked, this, [this, v = QString::fromLatin1(value)] { setProductType(v); });
    }
    typeLabel->setBuddy(m_types->buttons().first());
    column->addLayout(segments);

    m_switches = new QWidget(w);
    auto* sw = new QVBoxLayout(m_switches);
    sw->setContentsMargins(0, 8, 0, 0);
    auto* divider = new QFrame(m_switches);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::border).name()));
    sw->addWidget(divider);
    m_trackStock = new QCheckBox(catText("catTrackStock"), m_switches);
    m_trackStock->setObjectName(QStringLiteral("trackStockSwitch"));
    m_trackStock->setChecked(true);
    m_serial = new QCheckBox(catText("catHasSerial"), m_switches);
    m_serial->setObjectName(QStringLiteral("serialSwitch"));
    m_batch = new QCheckBox(catText("catHasBatch"), m_switches);
    m_batch->setObjectName(QStringLiteral("batchSwitch"));
    m_weighable = new QCheckBox(catText("catWeighable"), m_switches);
    m_weighable->setObjectName(QStringLiteral("weighableSwitch"));
    auto* weighLine = new QLabel(catText("catWeighableLine"), m_switches);
    weighLine->setStyleSheet(QStringLiteral("color: %1; margin-left: 24px;").arg(QColor(AppColors::textSecondary).name()));
    m_weighable->setAccessibleDescription(weighLine->text());
    // Serial and batch numbers exclude each other, yet both may be off. Turning one on clears the
    // other, and the toggled(false) that follows does nothing, so the two handlers cannot call
    // each other in circles.
    connect(m_serial, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_batch->setChecked(false);
    });
    connect(m_batch, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_serial->setChecked(false);
    });
    for (QWidget* s : std::initializer_list<QWidget*>{m_trackStock, m_serial, m_batch, m_weighable, weighLine})
        sw->addWidget(s);
    column->addWidget(m_switches);
    return w;
}

QWidget* AddProductScreen::_buildImagePicker()
{
    m_image = new ImagePickerBox(m_container.read(networkImageCacheProvider));
    connect(m_image, &ImagePickerBox::activated, this, [this] { _pickImage(); });
    return m_image;
}

// Gives null for a type that has no button, so callers must check the result.
QAbstractButton* AddProductScreen::typeButton(const QString& type) const
{
    for (QAbstractButton* b : m_types->buttons())
        if (b->property("productType").toString() == type)
            return b;
    return nullptr;
}

// Both save buttons always exist; this returns the one that belongs to the current layout.
QPushButton* AddProductScreen::saveButton() const
{
    return m_wide ? m_headerSave : m_bottomSave;
}

// Handles a choice made by the user and resets the stock settings to suit the type. Values loaded
// from a product must not come through here, since this would overwrite their stored switches; the
// constructor sets m_productType directly and calls refreshType instead.
void AddProductScreen::setProductType(const QString& type)
{
    m_productType = type;
    if (type == QLatin1String("service") || type == QLatin1String("open_price")) {
        // The switches are about to be hidden, and a save reads them even then. Left on, they
        // would be stored for a service or an open-price product.
        m_trackStock->setChecked(false);
        m_serial->setChecked(false);
        m_batch->setChecked(false);
    } else {
        m_trackStock->setChecked(true);
    }
    refreshType();
}

// Brings the buttons and the visible parts in line with m_productType without changing any value.
// A service hides the switches and the units but keeps its price; an open price hides the switches
// and the price but keeps the units. It can be called at any time, because setChecked does not
// emit clicked and so does not lead back to setProductType.
void AddProductScreen::refreshType()
{
    for (QAbstractButton* b : m_types->buttons())
        b->setChecked(b->property("productType").toString() == m_productType);
    const bool service = m_productType == QLatin1String("service");
    const bool openPrice = m_productType == QLatin1String("open_price");
    m_switches->setVisible(!service && !openPrice);
    m_price->setVisible(!openPrice);
    m_unitsCard->setVisible(!service);
}

// Redraws the branch and category area from m_branch, m_category and the current user. An owner
// gets the dropdown, another user with a branch gets the read-only field, and another user without
// one gets neither. The category row needs a branch; until there is one, the hint takes its place.
// Code that sets m_branch or m_category directly must call this afterwards.
void AddProductScreen::refreshBranchSection()
{
    const auto& user = m_container.read(currentUserProvider);
    const bool owner = user && user->isOwner();
    const QString label = branchLabel();
    m_branchTitle->setText(label + QStringLiteral(" *"));
    m_branchTitle->setVisible(owner);
    m_branchDropdown->setVisible(owner);
    m_branchDropdown->setAccessibleName(label + QStringLiteral(" *"));
    // A branch without a name is shown by its number: with id 7 the text is the label followed by
    // " #7".
    const QString branchName = !m_branch ? QString()
                               : m_branch->name().isEmpty() ? label + QStringLiteral(" #") + QString::number(m_branch->id())
                                                            : m_branch->name();
    if (m_branch)
        m_branchDropdown->setCurrent(m_branch->id(), branchName);
    else
        m_branchDropdown->setCurrent(std::nullopt);
    // The dropdown shows its label while nothing is chosen: the hint.
    if (!m_branch)
        m_branchDropdown->setCurrent(std::nullopt);
    m_branchReadOnlyLabel->setText(label);
    m_branchReadOnly->setAccessibleName(label);
    const bool readOnly = !owner && m_branch.has_value();
    m_branchReadOnlyLabel->setVisible(readOnly);
    m_branchReadOnly->setVisible(readOnly);
    m_branchReadOnly->setText(branchName);
    m_categoryHint->setText(catText("catSelectBranchFirst").arg(label));
    m_categoryHint->setVisible(!m_branch);
    m_categoryRow->setVisible(m_branch.has_value());
    if (m_category)
        m_categoryDropdown->setCurrent(m_category->id(), categoryDisplayName(*m_category));
    else
        m_categoryDropdown->setCurrent(std::nullopt);
}

void AddProductScreen::selectBranch(std::optional<Branch> branch)
{
    // Here -1 stands for no branch. Going from 3 to 5 or from 3 to none counts as a change, while
    // picking 3 again does not and so keeps the chosen category.
    const bool changed = (branch ? branch->id() : -1) != (m_branch ? m_branch->id() : -1);
    m_branch = std::move(branch);
    if (changed) {
        // The category list belongs to the branch: start over.
        m_category.reset();
        m_categoryChoices.clear();
        m_categoryDropdown->setItems({});
    }
    m_categoryError->hide();
    refreshBranchSection();
}

// Used for a pick from the dropdown as well as for a category that has just been created.
void AddProductScreen::selectCategory(std::optional<product::Category> category)
{
    m_category = std::move(category);
    if (m_category) {
        bool known = false;
        for (const auto& c : m_categoryChoices)
            known = known || c.id() == m_category->id();
        // A new category is not in the loaded list yet. Adding it lets a later selection find it
        // by its id, since the dropdown's handler searches this list.
        if (!known)
            m_categoryChoices.append(*m_category);
        m_categoryError->hide();
    }
    refreshBranchSection();
}

// Fills the dropdown each time it opens. A failed request gives an empty list rather than a
// message, and the branch already chosen stays in m_branch whether or not the new list contains
// it.
QCoro::Task<> AddProductScreen::loadBranchChoices()
{
    QPointer<AddProductScreen> self(this);
    auto alive = m_alive;
    auto repository = m_container.read(branchRepositoryProvider);
    auto task = repository->getBranches();
    auto branches = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    m_branchChoices = branches ? *branches : QList<Branch>();
    QList<std::pair<qint64, QString>> items;
    for (const Branch& b : m_branchChoices)
        items.append({b.id(), b.name()});
    m_branchDropdown->setItems(items);
    refreshBranchSection();
}

QCoro::Task<> AddProductScreen::loadCategoryChoices()
{
    if (!m_branch)
        co_return;
    // Remembered across the wait, because the user may pick another branch before the answer
    // arrives. If the request was for branch 3 and the page is now on 5, the answer is dropped;
    // otherwise the categories of 3 would be offered for 5.
    const qint64 branchId = m_branch->id();
    QPointer<AddProductScreen> self(this);
    auto alive = m_alive;
    auto repository = m_container.read(categoryRepositoryProvider);
    auto task = repository->getCategories(branchId);
    auto categories = co_await std::move(task);
    if (!self || !*alive || !m_branch || m_branch->id() != branchId)
        co_return;
    m_categoryChoices = categories ? *categories : QList<product::Category>();
    QList<std::pair<qint64, QString>> items;
    for (const auto& c : m_categoryChoices)
        items.append({c.id(), categoryDisplayName(c)});
    m_categoryDropdown->setItems(items);
    refreshBranchSection();
}

void AddProductScreen::setLoading(bool loading)
{
    m_loading = loading;
    m_stack->setCurrentIndex(loading ? 0 : 1);
}

// Marks both an upload and a save. Both buttons change, since a resize during the work can bring
// the other one into view.
void AddProductScreen::setBusy(bool busy)
{
    m_busy = busy;
    for (QPushButton* b : {m_headerSave, m_bottomSave}) {
        b->setEnabled(!busy);
        b->setText(busy ? catText("catUploading") : catText("catSaveProduct"));
    }
    m_image->setBusy(busy);
}

namespace {

QList<ProductUnitInput> unitInputsOf(const QList<UnitVariantEntry>& entries)
{
    QList<ProductUnitInput> units;
    for (const UnitVariantEntry& e : entries)
        units.append(ProductUnitInput{e.id, e.unitName, e.conversionFactor, e.price});
    return units;
}

QList<WholesalePriceInput> tierInputsOf(const QList<WholesaleRuleEntry>& entries)
{
    QList<WholesalePriceInput> tiers;
    for (const WholesaleRuleEntry& e : entries)
        tiers.append(WholesalePriceInput{e.id, e.minQuantity, e.price});
    return tiers;
}

} // namespace

// Loads what the product record does not hold and only then shows the form again. Each wait is
// followed by the same check, because the page may be closed while any of the requests runs. A
// failed request does not stop the others; its part is left as it was or stays empty.
QCoro::Task<> AddProductScreen::_initEditMode()
{
    if (!m_product)
        co_return;
    const product::Product product = *m_product;
    QPointer<AddProductScreen> self(this);
    auto alive = m_alive;
    setLoading(true);
    auto categoriesRepo = m_container.read(categoryRepositoryProvider);
    auto categoriesTask = categoriesRepo->getCategories(product.branchId());
    auto categories = co_await std::move(categoriesTask);
    if (!self || !*alive)
        co_return;
    if (categories) {
        m_categoryChoices = *categories;
        for (const auto& c : *categories)
            if (c.id() == product.fields().categoryId) {
                // Set directly, not through selectBranch or selectCategory. m_branch is still
                // empty at this point, so selectBranch would see a change of branch and throw away
                // the category and the list just loaded.
                m_category = c;
                break;
            }
        QList<std::pair<qint64, QString>> items;
        for (const auto& c : m_categoryChoices)
            items.append({c.id(), categoryDisplayName(c)});
        m_categoryDropdown->setItems(items);
    }
    auto branchesRepo = m_container.read(branchRepositoryProvider);
    auto branchesTask = branchesRepo->getBranches();
    auto branches = co_await std::move(branchesTask);
    if (!self || !*alive)
        co_return;
    if (branches) {
        m_branchChoices = *branches;
        QList<std::pair<qint64, QString>> items;
        for (const Branch& b : m_branchChoices) {
            items.append({b.id(), b.name()});
            // A branch that is already set is left alone, so the stored one does not replace it.
            if (product.branchId() && b.id() == *product.branchId() && !m_branch)
                m_branch = b;
        }
        m_branchDropdown->setItems(items);
    }
    // Without its branch in the list the product still keeps it: a save would otherwise send no
    // branch and make it every branch's product.
    if (!m_branch && product.branchId())
        m_branch = Branch(BranchFields{.id = *product.branchId(), .storeId = product.fields().storeId});
    auto products = m_container.read(productRepositoryProvider);
    auto unitsTask = products->getProductUnits(product.id());
    auto units = co_await std::move(unitsTask);
    if (!self || !*alive)
        co_return;
    auto tiersTask = products->getWholesalePrices(product.id());
    auto tiers = co_await std::move(tiersTask);
    if (!self || !*alive)
        co_return;
    QList<UnitVariantEntry> unitEntries;
    if (units)
        for (const ProductUnit& u : *units)
            unitEntries.append(UnitVariantEntry::fromRow(u));
    QList<WholesaleRuleEntry> tierEntries;
    if (tiers)
        for (const WholesalePrice& t : *tiers)
            tierEntries.append(WholesaleRuleEntry::fromRow(t));
    m_units->setEntries(unitEntries);
    m_wholesale->setEntries(tierEntries);
    // What the edit begins from: a save sends only what differs from it.
    m_startedFrom = ProductRepository::editContent(m_startProduct.value_or(product).fields(), unitInputsOf(unitEntries),
                                                   tierInputsOf(tierEntries));
    refreshBranchSection();
    // The form comes back only after the starting point is stored, so the user cannot edit while
    // there is nothing to compare with.
    setLoading(false);
}

// Describes the form in the shape used for m_startedFrom, so that editConflicts can compare the
// two. It is for edit mode only, as it reads m_product unchecked. SKU and price are passed in
// because _saveProduct may have replaced what the fields show, and the comparison must see the
// values that will be sent.
QJsonObject AddProductScreen::currentContent(const QString& sku, double price) const
{
    product::ProductFields f;
    f.name = m_name->text();
    f.sku = sku;
    f.price = price;
    f.categoryId = m_category ? m_category->id() : 0;
    f.branchId = m_branch ? std::optional<qint64>(m_branch->id()) : std::nullopt;
    // Without a new address the stored picture counts as unchanged; the description, which has no
    // field here, is carried over in the same way.
    f.imageUrl = m_imageUrl ? m_imageUrl : m_product->fields().imageUrl;
    f.description = m_product->fields().description;
    f.trackStock = m_trackStock->isChecked();
    f.productType = m_productType;
    f.hasSerialNumber = m_serial->isChecked();
    f.hasBatchNumber = m_batch->isChecked();
    f.isWeighable = m_weighable->isChecked();
    return ProductRepository::editContent(f, unitInputsOf(m_units->entries()), tierInputsOf(m_wholesale->entries()));
}

// Shows the chosen file at once and uploads it afterwards, so the user does not wait for the
// network to see the picture.
QCoro::Task<> AddProductScreen::_pickImage()
{
    QPointer<AddProductScreen> self(this);
    auto alive = m_alive;
    const ProductImagePicker picker = m_container.read(productImagePickerProvider);
    auto task = picker(this);
    const std::optional<QString> file = co_await std::move(task);
    if (!self || !*alive || !file)
        co_return;
    m_pickedFile = file;
    // The old address has to go first: the picture box prefers an address to a file and would go
    // on showing the old picture.
    m_imageUrl.reset();
    m_image->setSource(std::nullopt, m_pickedFile);
    co_await _uploadImage(*file);
}

// Sends the picture and keeps the address that comes back; the save passes on that address, not
// the file. The page is busy during the transfer, so that a save cannot go out before the address
// is known. After a failure the picked file stays visible and a message is shown.
QCoro::Task<> AddProductScreen::_uploadImage(QString file)
{
    QPointer<AddProductScreen> self(this);
    auto alive = m_alive;
    auto compressTask = ImageUtils::compressImage(file);
    const Result<QString> compressed = co_await std::move(compressTask);
    if (!self || !*alive)
        co_return;
    // Compression only saves traffic, so if it fails the file is sent as it was picked.
    const QString toSend = compressed ? *compressed : file;
    setBusy(true);
    MultipartForm form;
    form.files.append(MultipartFile{QStringLiteral("image"), toSend, QFileInfo(toSend).fileName(), QString()});
    auto client = m_container.read(dioProvider);
    auto task = client->upload(QStringLiteral("/upload"), form);
    const HttpResult answer = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    if (answer && answer->data.isObject()) {
        const QJsonValue url = answer->data.toObject().value(QStringLiteral("url"));
        // The address is taken only if it is a string. The file is handed to the box along with
        // it, so there is still a picture to show when no address came back.
        m_imageUrl = url.isString() ? std::optional<QString>(url.toString()) : std::nullopt;
        setBusy(false);
        m_image->setSource(m_imageUrl, m_pickedFile);
        co_return;
    }
    setBusy(false);
    showEditorMessage(this, catText("catUploadFailed"), SnackBarKind::Error);
}

QCoro::Task<> AddProductScreen::_showCreateCategoryDialog()
{
    QPointer<AddProductScreen> self(this);
    auto alive = m_alive;
    auto* dialog = new QuickCategoryDialog(this);
    // The dialog can be closed while the category is being created, so the handler and the
    // coroutine reach it through this guard.
    QPointer<QuickCategoryDialog> guard(dialog);
    // Fixed when the dialog opens, so the category is created for the branch the user saw then.
    const std::optional<qint64> branchId = m_branch ? std::optional<qint64>(m_branch->id()) : std::nullopt;
    // Shared between the click handler and the running request, so a second click cannot create
    // the category twice. It is cleared when the answer arrives, which lets the user try again
    // after an error in the dialog that is still open.
    auto saving = std::make_shared<bool>(false);
    connect(dialog->save, &QPushButton::clicked, dialog, [this, self, alive, guard, branchId, saving] {
        if (*saving || !guard || !validateFields({guard->name}))
            return;
        *saving = true;
        // This lambda captures nothing and gets all it needs as parameters. Parameters are copied
        // into the coroutine's own frame, whereas captures live in the lambda object, which is
        // gone once the click handler returns, long before the request is answered.
        auto run = [](QPointer<AddProductScreen> self, std::shared_ptr<const bool> alive, QPointer<QuickCategoryDialog> guard,
                      std::shared_ptr<CategoryRepository> repository, QString name, QString description,
                      std::optional<qint64> branchId, std::shared_ptr<bool> saving) -> QCoro::Task<> {
            auto task = repository->createCategory(name, description.isEmpty() ? std::nullopt : std::optional<QString>(description),
                                                   branchId);
            const auto created = co_await std::move(task);
            *saving = false;
            if (!self || !*alive)
                co_return;
            if (created) {
                // The category exists by now, so it is selected even if the dialog has been closed
                // in the meantime.
                self->selectCategory(*created);
                if (guard)
                    guard->accept();
            } else {
                showEditorMessage(self, created.error(), SnackBarKind::Error);
            }
        };
        run(self, alive, guard, m_container.read(categoryRepositoryProvider), guard->name->text(),
            guard->description->text(), branchId, saving);
    });
    co_await showDialog(dialog);
}

// Checks first, then sends, and closes the page only after success. The checks that need no
// request come first, and each reason to stop leaves the form open with its contents. From
// setBusy(true) onwards, every way out that leaves the page open must switch the busy state off
// again, or the save buttons would stay disabled.
QCoro::Task<> AddProductScreen::_saveProduct()
{
    if (m_busy)
        co_return;
    // 1. The form.
    QList<FormField*> fields{m_name};
    // The price of an open-price product is hidden, and an error on it could not be seen, so the
    // field is left out of the check.
    if (m_price->isVisible() || m_productType != QLatin1String("open_price"))
        fields.append(m_price);
    bool valid = validateFields(fields);
    if (m_branch && !m_category) {
        m_categoryError->setText(catText("catRequired"));
        m_categoryError->show();
        valid = false;
    }
    if (!valid)
        co_return;
    {
        QPointer<AddProductScreen> self(this);
        // The check made while typing may still be waiting for its answer, so it is repeated and
        // awaited here. A non-empty result is the message already shown at the field, and the save
        // stops.
        auto checking = checkSkuTaken();
        const QString taken = co_await std::move(checking);
        if (!self || !taken.isEmpty())
            co_return;
    }
    const auto& user = m_container.read(currentUserProvider);
    // 2. A category, except in food courts.
    if (!m_category && !(user && user->store() && user->store()->isFoodcourt())) {
        showEditorMessage(this, catText("catPleaseSelectCategory"), SnackBarKind::Error);
        co_return;
    }
    // 3. A branch for everyone but owners.
    if (!m_branch && user && !user->isOwner()) {
        showEditorMessage(this, catText("catSelectBranch"), SnackBarKind::Error);
        co_return;
    }
    // 4. Signed in.
    if (!m_container.read(authTokenProvider))
        co_return;
    setBusy(true);
    QPointer<AddProductScreen> self(this);
    auto alive = m_alive;

    QString sku = m_sku->text().trimmed();
    if (sku.isEmpty())
        sku = QString::number(appClock().msSinceEpoch());
    // A stored price the user did not touch is kept as it is (the field shows it rounded).
    double price = AmountInputFormatter::read(m_price->text()).value_or(0);
    // Reading the rounded text back would change the price without the user having asked for it.
    // With a stored price of 1500.5, saving a new name must still send 1500.5.
    if (m_product && !m_priceEdited)
        price = m_product->fields().price;
    const qint64 categoryId = m_category ? m_category->id() : 0;
    const std::optional<qint64> branchId = m_branch ? std::optional<qint64>(m_branch->id()) : std::nullopt;
    const QList<ProductUnitInput> units = unitInputsOf(m_units->entries());
    const QList<WholesalePriceInput> tiers = tierInputsOf(m_wholesale->entries());
    auto repository = m_container.read(productRepositoryProvider);

    // Only a start value, as both branches below replace it with the repository's answer.
    Result<product::Product> saved = Err(QString());
    if (!m_product) {
        CreateProductOptions options;
        options.branchId = branchId;
        options.trackStock = m_trackStock->isChecked();
        options.productType = m_productType;
        options.hasSerialNumber = m_serial->isChecked();
        options.hasBatchNumber = m_batch->isChecked();
        options.isWeighable = m_weighable->isChecked();
        options.units = units;
        options.wholesalePrices = tiers;
        auto task = repository->createProduct(m_name->text(), sku, categoryId, m_imageUrl, std::nullopt, price, options);
        saved = co_await std::move(task);
    } else {
        UpdateProductOptions options;
        // Missing when the loading did not reach its end. The update then goes out without a
        // starting point and without the question about conflicts.
        if (m_startedFrom) {
            // Only what the user changed goes; a field head office changed too is named first.
            options.startedFrom = m_startedFrom;
            auto conflictsTask = repository->editConflicts(m_product->id(), *m_startedFrom, currentContent(sku, price));
            const Result<QList<EditConflict>> conflicts = co_await std::move(conflictsTask);
            if (!self || !*alive)
                co_return;
            // A check that failed counts as no conflict, and the save goes on without asking.
            if (conflicts && !conflicts->isEmpty()) {
                QStringList lines{catText("catBothChangedIntro")};
                for (const EditConflict& c : *conflicts)
                    lines << QStringLiteral("\u2022 ")
                                 + catText("catBothChangedField")
                                       .arg(editFieldLabel(c.key), editFieldValue(c.key, c.theirs), editFieldValue(c.key, c.mine));
                lines << catText("catBothChangedQuestion");
                auto askTask = showConfirmDialog(this, catText("catBothChangedTitle"), lines.join(QLatin1Char('\n')),
                                                 catText("catBothChangedConfirm"), catText("catCancel"));
                const bool mine = co_await std::move(askTask);
                if (!self || !*alive)
                    co_return;
                if (!mine) {
                    // The user declined, so nothing is sent. The form keeps the edits and can be
                    // saved again.
                    setBusy(false);
                    co_return;
                }
                for (const EditConflict& c : *conflicts)
                    options.overwrites.insert(c.key, c.theirs);
            }
        }
        options.clientId = m_product->clientId();
        options.productType = m_productType;
        options.hasSerialNumber = m_serial->isChecked();
        options.hasBatchNumber = m_batch->isChecked();
        options.isWeighable = m_weighable->isChecked();
        options.units = units;
        options.wholesalePrices = tiers;
        const std::optional<QString> imageUrl = m_imageUrl ? m_imageUrl : m_product->fields().imageUrl;
        // The page shows no description: an edit keeps the stored one.
        auto task = repository->updateProduct(m_product->id(), m_name->text(), sku, categoryId, imageUrl, price,
                                              m_product->fields().description, branchId, m_trackStock->isChecked(),
                                              options);
        saved = co_await std::move(task);
    }
    // Only the container is checked here. The product has been saved even if the page was closed
    // meanwhile, and the product list must then still be refreshed; the steps that need the page
    // check it separately.
    if (!*alive)
        co_return;
    if (saved) {
        if (self)
            showEditorMessage(self, m_product ? catText("catProductUpdated") : catText("catProductCreated"),
                              SnackBarKind::Success);
        m_container.invalidate(productListProvider);
        if (self) {
            setBusy(false);
            // Pops only if this page is on top. If another page has been opened over it, pop()
            // would close that one instead.
            if (Navigator* nav = navigatorHolding(this); nav && nav->top() == this)
                nav->pop();
        }
        co_return;
    }
    if (!self)
        co_return;
    showEditorMessage(this, saved.error(), SnackBarKind::Error);
    setBusy(false);
}

// Looks for another product that holds the code in the field and returns the message, or an empty
// text if the code is free. Typing uses it for the message at the field; _saveProduct also uses
// the result to stop. The product being edited is named by both of its ids so that its own code
// does not count as taken.
QCoro::Task<QString> AddProductScreen::checkSkuTaken()
{
    const QString sku = m_sku->text().trimmed();
    QPointer<AddProductScreen> self(this);
    auto alive = m_alive;
    auto repository = m_container.read(productRepositoryProvider);
    const std::optional<qint64> own = m_product ? std::optional<qint64>(m_product->id()) : std::nullopt;
    const std::optional<QString> ownClientId = m_product ? m_product->clientId() : std::nullopt;
    auto finding = repository->productHoldingCode(sku, own, ownClientId);
    const std::optional<product::Product> holder = co_await std::move(finding);
    if (!*alive || !self)
        co_return QString();
    const QString why = holder ? catText("catSkuTaken").arg(sku, holder->name()) : QString();
    // An answer for a text since changed says nothing about the field.
    if (m_sku->text().trimmed() == sku && (holder || m_skuTakenShown)) {
        m_sku->setError(why);
        m_skuTakenShown = holder.has_value();
    }
    co_return why;
}

void AddProductScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width() >= ResponsiveLayout::desktopBreakpoint);
}

// Rebuilds only when the width crosses the breakpoint, so ordinary resizing costs nothing and does
// not disturb the fields. m_arranged lets the first call through, when m_wide does not yet
// describe any layout.
void AddProductScreen::arrange(bool wide)
{
    if (m_arranged && wide == m_wide)
        return;
    m_arranged = true;
    m_wide = wide;
    if (wide)
        _buildDesktopLayout();
    else
        _buildMobileLayout();
}

// Moves the existing cards into a new two-column widget, so their fields keep what was typed.
// Deleting a layout item does not delete the widget it refers to.
void AddProductScreen::_buildDesktopLayout()
{
    while (QLayoutItem* item = m_formColumn->takeAt(0))
        delete item;
    if (m_columns)
        m_columns->deleteLater();
    m_columns = new QWidget(m_formPage);
    m_columns->setObjectName(QStringLiteral("editorColumns"));
    m_columns->setMaximumWidth(1200);
    auto* grid = new QHBoxLayout(m_columns);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(16);
    auto* left = new QVBoxLayout();
    auto* right = new QVBoxLayout();
    for (QWidget* w : {m_basicCard, m_unitsCard, m_wholesaleCard})
        left->addWidget(w);
    left->addStretch(1);
    for (QWidget* w : {m_mediaCard, m_orgCard, m_pricingCard, m_inventoryCard})
        right->addWidget(w);
    right->addStretch(1);
    // The left column gets two thirds. At the full width of 1200 with a gap of 16, that is about
    // 789 and 395 pixels.
    grid->addLayout(left, 2);
    grid->addLayout(right, 1);
    m_header->setMaximumWidth(1200);
    m_header->show();
    m_bottomSave->hide();
    // Both rows centred, at most 1,200 wide.
    for (QWidget* w : {m_header, m_columns}) {
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        // The large stretch lets the widget take nearly all the room until it reaches its maximum
        // width. With 1600 pixels available it stops at 1200, and the two outer stretches share
        // the rest, 200 on each side.
        row->addWidget(w, 100);
        row->addStretch(1);
        m_formColumn->addLayout(row);
    }
    m_formColumn->addStretch(1);
    refreshType();
}

// Puts all cards in one column, in an order of its own with the picture first and the save button
// at the end.
void AddProductScreen::_buildMobileLayout()
{
    // Nested row layouts of the wide arrangement go with their items; the widgets stay.
    std::function<void(QLayout*)> drop = [&drop](QLayout* layout) {
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QLayout* inner = item->layout())
                drop(inner);
            delete item;
        }
    };
    drop(m_formColumn);
    m_header->hide();
    for (QWidget* w : {m_mediaCard, m_basicCard, m_pricingCard, m_orgCard, m_inventoryCard, m_unitsCard, m_wholesaleCard}) {
        // The cards must leave m_columns before it is deleted, because a widget takes its children
        // with it.
        w->setParent(m_formPage);
        m_formColumn->addWidget(w);
        // setParent hides: the type decides what is shown.
        w->show();
    }
    if (m_columns) {
        m_columns->deleteLater();
        // Cleared at once, since the deletion itself comes later and the pointer must not be used
        // again.
        m_columns = nullptr;
    }
    m_bottomSave->show();
    m_formColumn->addWidget(m_bottomSave);
    m_formColumn->addStretch(1);
    // Has to come last: the loop above shows every card, and this hides the units again for a
    // service.
    refreshType();
}

// Puts the scanned code into the SKU field, replacing its text. That fires textChanged, so the
// code is checked for another holder just as if it had been typed.
QCoro::Task<> AddProductScreen::_scanSku()
{
    QPointer<AddProductScreen> self(this);
    auto task = scanCodeWithCamera(m_container, this);
    const std::optional<QString> code = co_await std::move(task);
    if (!self || !code)
        co_return;  // closed without a code: the field keeps its text
    m_sku->setText(*code);
}
