#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/providers/provider_container.h"
#include "features/branch/data/branch.h"
#include "features/product/models/category.h"
#include "features/product/models/product.h"

class FormField;
class ImagePickerBox;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SearchableDropdown;
class UnitVariantsSection;
class WholesaleRulesSection;

// Picks one picture file for the product; none when the user cancelled. Tests replace it.
using ProductImagePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;
extern const Provider<ProductImagePicker> productImagePickerProvider;

// Creates a product, or edits the one given: name, SKU, price, type, stock and tracking switches,
// branch and category, picture, unit variants and wholesale rules. Saves local first through the
// product store, so it works offline too.
class AddProductScreen : public QWidget {
    Q_OBJECT
public:
    AddProductScreen(ProviderContainer& container, std::optional<product::Product> product = std::nullopt,
                     QWidget* parent = nullptr);
    ~AddProductScreen() override;

    bool isEditMode() const { return m_product.has_value(); }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    bool isWideLayout() const { return m_wide; }
    const std::optional<Branch>& selectedBranch() const { return m_branch; }
    const std::optional<product::Category>& selectedCategory() const { return m_category; }
    const QString& productType() const { return m_productType; }
    const std::optional<QString>& imageAddress() const { return m_imageUrl; }

    FormField* nameField() const { return m_name; }
    // Reads the SKU from the camera scanner; closing it leaves the field as it was.
    QCoro::Task<> _scanSku();
    FormField* skuField() const { return m_sku; }
    FormField* priceField() const { return m_price; }
    SearchableDropdown* branchDropdown() const { return m_branchDropdown; }
    QLineEdit* branchReadOnly() const { return m_branchReadOnly; }
    SearchableDropdown* categoryDropdown() const { return m_categoryDropdown; }
    QLabel* categoryError() const { return m_categoryError; }
    QLabel* categoryHint() const { return m_categoryHint; }
    QCheckBox* trackStockSwitch() const { return m_trackStock; }
    QCheckBox* serialSwitch() const { return m_serial; }
    QCheckBox* batchSwitch() const { return m_batch; }
    QCheckBox* weighableSwitch() const { return m_weighable; }
    QAbstractButton* typeButton(const QString& type) const;
    QPushButton* saveButton() const;
    UnitVariantsSection* units() const { return m_units; }
    WholesaleRulesSection* wholesale() const { return m_wholesale; }
    QWidget* unitsCard() const { return m_unitsCard; }
    QWidget* pricingCard() const { return m_pricingCard; }
    ImagePickerBox* imageBox() const { return m_image; }

    // The stored product the edit begins from, when the page shows other values (a change kept
    // aside, opened to send again): what differs from it is the user's change.
    void startFrom(product::Product stored) { m_startProduct = std::move(stored); }
    // What the page opened with (ProductRepository::editContent); none before the edit load ends.
    const std::optional<QJsonObject>& startedFrom() const { return m_startedFrom; }

    void setProductType(const QString& type);
    void selectBranch(std::optional<Branch> branch);
    void selectCategory(std::optional<product::Category> category);

    QCoro::Task<> _initEditMode();
    QCoro::Task<> _pickImage();
    QCoro::Task<> _uploadImage(QString file);
    QCoro::Task<> _showCreateCategoryDialog();
    QCoro::Task<> _saveProduct();
    // Why the typed SKU cannot be this product's (another product here holds it as its SKU or a
    // unit's barcode), shown under the field; empty when it is free.
    QCoro::Task<QString> checkSkuTaken();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* _buildBasicInfoFields();
    QWidget* _buildPricingFields();
    QWidget* _buildOrganizationFields();
    QWidget* _buildInventoryFields();
    QWidget* _buildImagePicker();
    QWidget* _buildSectionCard(const QString& title, const QPixmap& icon, QWidget* content, const char* objectName);
    void _buildDesktopLayout();
    void _buildMobileLayout();
    void arrange(bool wide);
    void refreshBranchSection();
    void refreshType();
    void setBusy(bool busy);
    void setLoading(bool loading);
    QString branchLabel() const;
    QCoro::Task<> loadBranchChoices();
    QCoro::Task<> loadCategoryChoices();
    // The edit as the page would send it now, in the form editContent compares.
    QJsonObject currentContent(const QString& sku, double price) const;

    ProviderContainer& m_container;
    std::shared_ptr<const bool> m_alive;
    std::optional<product::Product> m_product;
    std::optional<product::Product> m_startProduct;
    std::optional<QJsonObject> m_startedFrom;
    bool m_skuTakenShown = false;

    std::optional<QString> m_pickedFile;
    std::optional<QString> m_imageUrl;
    bool m_busy = false;
    bool m_loading = false;
    bool m_priceEdited = false;
    bool m_wide = false;
    bool m_arranged = false;
    std::optional<Branch> m_branch;
    std::optional<product::Category> m_category;
    QList<Branch> m_branchChoices;
    QList<product::Category> m_categoryChoices;
    QString m_productType = QStringLiteral("finished_good");

    QStackedWidget* m_stack = nullptr;
    QWidget* m_formPage = nullptr;
    QVBoxLayout* m_formColumn = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_subheading = nullptr;
    QPushButton* m_headerSave = nullptr;
    QPushButton* m_bottomSave = nullptr;
    QWidget* m_columns = nullptr;

    FormField* m_name = nullptr;
    FormField* m_sku = nullptr;
    FormField* m_price = nullptr;
    QLabel* m_branchTitle = nullptr;
    SearchableDropdown* m_branchDropdown = nullptr;
    QLabel* m_branchReadOnlyLabel = nullptr;
    QLineEdit* m_branchReadOnly = nullptr;
    QLabel* m_categoryHint = nullptr;
    QWidget* m_categoryRow = nullptr;
    QLabel* m_categoryTitle = nullptr;
    SearchableDropdown* m_categoryDropdown = nullptr;
    QLabel* m_categoryError = nullptr;
    QButtonGroup* m_types = nullptr;
    QWidget* m_switches = nullptr;
    QCheckBox* m_trackStock = nullptr;
    QCheckBox* m_serial = nullptr;
    QCheckBox* m_batch = nullptr;
    QCheckBox* m_weighable = nullptr;
    ImagePickerBox* m_image = nullptr;
    UnitVariantsSection* m_units = nullptr;
    WholesaleRulesSection* m_wholesale = nullptr;

    QWidget* m_basicCard = nullptr;
    QWidget* m_pricingCard = nullptr;
    QWidget* m_orgCard = nullptr;
    QWidget* m_inventoryCard = nullptr;
    QWidget* m_mediaCard = nullptr;
    QWidget* m_unitsCard = nullptr;
    QWidget* m_wholesaleCard = nullptr;
};

// The picture box of the editor: the server's picture, else the picked file, else the add-photo
// placeholder; a dark layer with a progress mark while busy. A click (or Enter) starts a pick.
class ImagePickerBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 220;
    explicit ImagePickerBox(std::shared_ptr<class NetworkImageCache> images, QWidget* parent = nullptr);
    void setSource(std::optional<QString> url, std::optional<QString> file);
    void setBusy(bool busy);
    // What is drawn: 0 placeholder, 1 server picture, 2 picked file.
    int shown() const;

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::shared_ptr<class NetworkImageCache> m_images;
    std::optional<QString> m_url;
    QImage m_file;
    bool m_busy = false;
};
