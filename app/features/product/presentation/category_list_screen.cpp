/*
 * Shows product categories as cards and lets permitted users filter, create, change and delete
 * them. _loadCategories fills m_categories, m_error and m_loading; rebuild() then picks the
 * visible page through view() and makes the cards anew. A card's callbacks lead to _showEditor or
 * _deleteCategory, which call the repository and reload quietly instead of patching the list. The
 * slow steps are coroutines, so the screen may be destroyed while one waits, and the code checks
 * for that before it touches members again.
 */
#include "features/product/presentation/category_list_screen.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/unreadable_label.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/product/data/category_repository.h"
#include "features/product/presentation/catalogue_texts.h"
#include "features/product/presentation/widgets/catalogue_form.h"
#include "features/profile/presentation/searchable_dropdown.h"

namespace {

// Orange marks a category that came with its branch record; blue covers both a bare branch id and
// a category with no branch.
constexpr QRgb kChipWithBranch = 0xFFEA580C;
constexpr QRgb kChipWithoutBranch = 0xFF2563EB;

// One category: a card that opens the editor when the user may edit it.
class CategoryCard : public QFrame {
public:
    // Whether the card can be edited is folded into m_onEdit: it stays empty when editable is
    // false, and focus, cursor, mouse and keys all follow from that. The two buttons test editable
    // itself.
    CategoryCard(const product::Category& c, const QString& chipText, bool withBranchRecord, bool editable,
                 std::function<void()> onEdit, std::function<void()> onDelete, QWidget* parent)
        : QFrame(parent), m_onEdit(editable ? std::move(onEdit) : std::function<void()>())
    {
        const bool sub = c.parentId().has_value();
        // The style sheet below selects by this name, which keeps the border on the card and off
        // the labels inside it. Renaming one means renaming the other.
        setObjectName(QStringLiteral("categoryCard"));
        setProperty("categoryId", c.id());
        setProperty("subCategory", sub);
        setAccessibleName(c.name());
        setStyleSheet(QStringLiteral("#categoryCard { background: white; border: %1px solid %2; border-radius: 12px; }"
                                     "#categoryCard:focus { border: 2px solid %3; }")
                          .arg(sub ? 2 : 1)
                          .arg(QColor(sub ? AppColors::primary : AppColors::border).name(), QColor(AppColors::primary).name()));
        if (m_onEdit) {
            setFocusPolicy(Qt::StrongFocus);
            setCursor(Qt::PointingHandCursor);
        }
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 8, 10);
        auto* icon = new QLabel(this);
        icon->setPixmap(sub ? appIconPixmap(AppIcon::SubLevel, QColor(AppColors::primary), 24)
                            : appIconPixmap(AppIcon::Category, QColor(AppColors::primary), 24));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        // Long names are cut to the card's width (whole in the tooltip) so its buttons stay in view.
        auto* name = new ElidedLabel(this);
        name->setFullText(c.name());
        name->setObjectName(QStringLiteral("categoryName"));
        QFont f = name->font();
        f.setBold(true);
        f.setPixelSize(15);
        name->setFont(f);
        texts->addWidget(name);
        if (c.description() && !c.description()->isEmpty()) {
            auto* d = new QLabel(this);
            d->setObjectName(QStringLiteral("categoryDescription"));
            d->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::textSecondary).name()));
            // simplified() turns line breaks into spaces first, so a description of several lines
            // becomes one line before it is cut at 520 pixels.
            d->setText(d->fontMetrics().elidedText(c.description()->simplified(), Qt::ElideRight, 520));
            texts->addWidget(d);
        }
        auto* chip = new ElidedLabel(this);
        chip->setObjectName(QStringLiteral("branchChip"));
        chip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        const QColor color(withBranchRecord ? kChipWithBranch : kChipWithoutBranch);
        QColor tint = color;
        // The chip's background is its text colour at a tenth of the opacity. It has to be written
        // as HexArgb below, because the default name() leaves the alpha out and would give a solid
        // block.
        tint.setAlphaF(0.1);
        chip->setFullText(chipText);
        chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 2px 8px; }")
                                .arg(color.name(), tint.name(QColor::HexArgb)));
        auto* chipRow = new QHBoxLayout();
        auto* shop = new QLabel(this);
        shop->setPixmap(appIconPixmap(AppIcon::Store, color, 14));
        chipRow->addWidget(shop);
        chipRow->addWidget(chip);
        chipRow->addStretch(1);
        texts->addLayout(chipRow);
        row->addLayout(texts, 1);
        if (editable) {
            auto* edit = new QToolButton(this);
            edit->setObjectName(QStringLiteral("editButton"));
            edit->setIcon(appIcon(AppIcon::Pencil, QColor(AppColors::primary), 20));
            edit->setAutoRaise(true);
            edit->setToolTip(QStringLiteral("Edit"));
            edit->setAccessibleName(QStringLiteral("Edit ") + c.name());
            // Built only for an editable card, so the copied callback is not empty here. The
            // button takes its own mouse events, so a click on it does not also reach the card's
            // release handler.
            QObject::connect(edit, &QToolButton::clicked, this, [onEdit = m_onEdit] { onEdit(); });
            auto* del = new QToolButton(this);
            del->setObjectName(QStringLiteral("deleteButton"));
            del->setIcon(appIcon(AppIcon::Delete, QColor(AppColors::error), 20));
            del->setAutoRaise(true);
            del->setToolTip(QStringLiteral("Delete"));
            del->setAccessibleName(QStringLiteral("Delete ") + c.name());
            QObject::connect(del, &QToolButton::clicked, this, [onDelete] { onDelete(); });
            row->addWidget(edit);
            row->addWidget(del);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on release inside the card, so a user can press, drag off the card and let go
        // without opening the editor.
        if (m_onEdit && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onEdit();
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Returning without the base call leaves the event accepted, so a key that opened the
        // editor is not passed on to the parent widgets. Other keys, and all keys on a read-only
        // card, go the normal way.
        if (m_onEdit && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
            m_onEdit();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    // Empty on a card the user may not edit. The handlers above test it first, since calling an
    // empty std::function throws.
    std::function<void()> m_onEdit;
};

// The editor dialog: the screen's two text fields, the branch and the parent.
class CategoryEditorDialog : public QDialog {
public:
    // Builds only the title and the heading. _showEditor adds the fields and buttons to column
    // afterwards, and they appear in the order they are added.
    CategoryEditorDialog(bool editing, QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("categoryEditorDialog"));
        const QString title = editing ? catText("catEditCategory") : catText("catNewCategory");
        setWindowTitle(title);
        setMinimumWidth(440);
        column = new QVBoxLayout(this);
        column->setContentsMargins(20, 16, 20, 16);
        column->setSpacing(8);
        auto* head = new QHBoxLayout();
        auto* icon = new QLabel(this);
        icon->setPixmap(appIconPixmap(editing ? AppIcon::Pencil : AppIcon::Plus, QColor(AppColors::primary), 22));
        head->addWidget(icon);
        auto* heading = new QLabel(title, this);
        QFont f = heading->font();
        f.setPixelSize(18);
        f.setBold(true);
        heading->setFont(f);
        head->addWidget(heading, 1);
        column->addLayout(head);
    }
    QLabel* addLabel(const QString& text)
    {
        auto* l = new QLabel(text, this);
        AppTheme::markFieldLabel(l);
        column->addWidget(l);
        return l;
    }
    // Public because _showEditor fills the dialog from outside. The layout belongs to the dialog.
    QVBoxLayout* column = nullptr;
    // Null until _showEditor creates the button, after the fields.
    QPushButton* save = nullptr;
};

} // namespace

CategoryListScreen::CategoryListScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_alive(container.aliveFlag())
{
    setObjectName(QStringLiteral("CategoryListScreen"));
    setWindowTitle(catText("catCategoriesTitle"));
    // The two text fields live as long as the screen but are not in its layout. They stay hidden
    // here and are lent to the editor dialog while it is open.
    m_nameController = new QLineEdit(this);
    m_nameController->setObjectName(QStringLiteral("categoryNameField"));
    m_nameController->setPlaceholderText(catText("catCategoryNameHint"));
    m_nameController->setAccessibleName(catText("catCategoryName"));
    m_nameController->hide();
    m_descriptionController = new QLineEdit(this);
    m_descriptionController->setObjectName(QStringLiteral("categoryDescriptionField"));
    m_descriptionController->setAccessibleName(catText("catDescriptionOptional"));
    m_descriptionController->hide();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    // rebuild() selects pages by number, so the order of the addWidget calls matters: 0
    // unauthorized, 1 loading, 2 error, 3 list. A new page goes at the end, or the numbers there
    // must change too.
    m_body = new QStackedWidget(this);
    page->addWidget(m_body);

    auto* unauthorized = new QLabel(catText("catUnauthorized"));
    unauthorized->setObjectName(QStringLiteral("unauthorizedView"));
    unauthorized->setAlignment(Qt::AlignCenter);
    m_body->addWidget(unauthorized);

    auto* loading = catalogueLoadingView();
    m_body->addWidget(loading);

    m_errorLabel = catalogueErrorView();
    m_body->addWidget(m_errorLabel);

    // The list page: filter (owners), refresh line, cards or the empty view, the add button.
    auto* listPage = new QWidget();
    listPage->setObjectName(QStringLiteral("listPage"));
    auto* lp = new QVBoxLayout(listPage);
    lp->setContentsMargins(16, 12, 16, 12);
    m_filterRow = new QWidget(listPage);
    auto* fr = new QHBoxLayout(m_filterRow);
    fr->setContentsMargins(0, 0, 0, 0);
    auto* filterIcon = new QLabel(m_filterRow);
    filterIcon->setPixmap(appIconPixmap(AppIcon::Filter, QColor(AppColors::textSecondary), 20));
    fr->addWidget(filterIcon);
    m_filterLabel = new QLabel(m_filterRow);
    AppTheme::markFieldLabel(m_filterLabel);
    fr->addWidget(m_filterLabel);
    m_filterDropdown = new SearchableDropdown(catText("catSelectToFilter"), catText("catSearchHint"), m_filterRow);
    m_filterDropdown->setObjectName(QStringLiteral("categoryBranchFilter"));
    m_filterLabel->setBuddy(m_filterDropdown);
    fr->addWidget(m_filterDropdown, 1);
    lp->addWidget(m_filterRow);
    connect(m_filterDropdown, &SearchableDropdown::aboutToOpen, this, [this] {
        // The coroutine takes what it needs as parameters, which are copied into its own frame.
        // Captures would live in the lambda object, and that is gone once this handler returns,
        // while the coroutine is still waiting for the branches.
        auto load = [](QPointer<CategoryListScreen> self, std::shared_ptr<BranchRepository> repository) -> QCoro::Task<> {
            auto task = repository->getBranches();
            auto branches = co_await std::move(task);
            if (!self)
                co_return;
            // A failed load counts as no branches; the dropdown then opens empty, and the next
            // opening tries again.
            self->m_filterChoices = branches ? *branches : QList<Branch>();
            QList<std::pair<qint64, QString>> items;
            for (const Branch& b : self->m_filterChoices)
                items.append({b.id(), b.name()});
            // The selection is read before the items are replaced and set again after, so
            // reloading the choices does not lose the filter the user sees.
            const auto current = self->m_filterDropdown->currentId();
            const QString text = self->m_filterDropdown->currentText();
            self->m_filterDropdown->setItems(items);
            self->m_filterDropdown->setCurrent(current, text);
        };
        load(QPointer<CategoryListScreen>(this), m_container.read(branchRepositoryProvider));
    });
    // The dropdown reports just an id, which is looked up in the branches last loaded. No id, or
    // one not among them, leaves chosen empty, and that removes the filter.
    connect(m_filterDropdown, &SearchableDropdown::selectionChanged, this, [this](std::optional<qint64> id) {
        std::optional<Branch> chosen;
        if (id)
            for (const Branch& b : m_filterChoices)
                if (b.id() == *id)
                    chosen = b;
        setBranchFilter(chosen);
    });

    auto* refreshRow = new QHBoxLayout();
    m_refreshLabel = new QLabel(listPage);
    m_refreshLabel->setObjectName(QStringLiteral("refreshStatus"));
    m_refreshLabel->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppColors::textSecondary).name()));
    refreshRow->addWidget(m_refreshLabel, 1);
    m_refreshButton = new QToolButton(listPage);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setIcon(appIcon(AppIcon::Refresh, QColor(AppColors::textPrimary), 18));
    m_refreshButton->setAutoRaise(true);
    m_refreshButton->setToolTip(catText("catRefresh") + QStringLiteral(" (F5)"));
    m_refreshButton->setAccessibleName(catText("catRefresh"));
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { _refresh(); });
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    // F5 works while the focus is on this screen or a widget inside it, so other screens in the
    // same window can have their own.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { _refresh(); });
    refreshRow->addWidget(m_refreshButton);
    lp->addLayout(refreshRow);
    m_unreadable = makeUnreadableLabel(QStringLiteral("unreadableCategories"), listPage);
    lp->addWidget(m_unreadable);

    // Two pages again chosen by number in rebuild(): 0 is the empty view, 1 the cards.
    m_listStack = new QStackedWidget(listPage);
    auto* empty = new QWidget();
    empty->setObjectName(QStringLiteral("emptyView"));
    auto* ec = new QVBoxLayout(empty);
    ec->addStretch();
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(appIconPixmap(AppIcon::Category, QColor(AppColors::hint), 64));
    emptyIcon->setAlignment(Qt::AlignCenter);
    ec->addWidget(emptyIcon);
    auto* emptyText = new QLabel(catText("catNoCategories"), empty);
    emptyText->setAlignment(Qt::AlignCenter);
    ec->addWidget(emptyText);
    ec->addStretch();
    m_listStack->addWidget(empty);
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("cardsView"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cardsHost = new QWidget();
    m_cards = new QVBoxLayout(m_cardsHost);
    m_cards->setContentsMargins(0, 4, 0, 80);
    m_cards->setSpacing(10);
    scroll->setWidget(m_cardsHost);
    m_listStack->addWidget(scroll);
    lp->addWidget(m_listStack, 1);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    m_newButton = new QPushButton(appIcon(AppIcon::Plus, Qt::white, 20), catText("catNewCategory"), listPage);
    m_newButton->setObjectName(QStringLiteral("newCategoryButton"));
    connect(m_newButton, &QPushButton::clicked, this, [this] { _showEditor(std::nullopt); });
    bottom->addWidget(m_newButton);
    lp->addLayout(bottom);
    m_body->addWidget(listPage);

    // Signing in or out, or a change of user, alters both the visible page and the edit rights on
    // the cards. These calls come last because rebuild() uses nearly all the widgets made above.
    m_container.listen(authTokenProvider, this, [this] { rebuild(); });
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    rebuild();
    // The returned task is not awaited. A QCoro task starts at once and runs up to its first wait,
    // so the loading state is already set when the constructor returns.
    _loadCategories(false);
}

CategoryListScreen::~CategoryListScreen() = default;

QString CategoryListScreen::label() const
{
    const auto& user = m_container.read(currentUserProvider);
    return catBranchLabel(user ? &*user : nullptr);
}

// An owner may edit everything, a manager only categories of their own branch, anyone else
// nothing. A manager of branch 3 may edit a category of branch 3 but not one of branch 4. A
// category without a branch is refused to managers, even to one who has no branch either, because
// both ids must be present.
bool CategoryListScreen::mayEdit(const product::Category& category) const
{
    const auto& user = m_container.read(currentUserProvider);
    if (!user)
        return false;
    if (user->isOwner())
        return true;
    if (user->isManager())
        return category.branchId() && user->branchId() && *category.branchId() == *user->branchId();
    return false;
}

// The order of the tests is the rule. A missing token wins over all else, and loading or an error
// takes the page only while there is no list yet. With ten categories loaded, a failed reload
// therefore still gives List, and the old cards stay. Before any load has begun the answer is
// Empty.
CategoryListScreen::View CategoryListScreen::view() const
{
    if (!m_container.read(authTokenProvider))
        return View::Unauthorized;
    if (m_loading && !m_categories)
        return View::Loading;
    if (m_error && !m_categories)
        return View::Error;
    if (!m_categories || m_categories->isEmpty())
        return View::Empty;
    return View::List;
}

void CategoryListScreen::rebuild()
{
    const View v = view();
    // Empty and List share page 3, so the filter, refresh line and add button stay usable when
    // there is nothing to show; m_listStack below tells the two apart.
    m_body->setCurrentIndex(v == View::Unauthorized ? 0 : v == View::Loading ? 1 : v == View::Error ? 2 : 3);
    m_errorLabel->setText(catText("catErrorPrefix").arg(m_error.value_or(QString())));
    const auto& user = m_container.read(currentUserProvider);
    m_filterRow->setVisible(user && user->isOwner());
    m_filterLabel->setText(catText("catFilterBy").arg(label()));
    m_filterDropdown->setAccessibleName(m_filterLabel->text());
    // Any view but List selects the empty page, which is harmless for the first three because the
    // whole list page is hidden then.
    m_listStack->setCurrentIndex(v == View::List ? 1 : 0);
    rebuildCards();
}

void CategoryListScreen::rebuildCards()
{
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_categories) {
        const QString unit = label();
        for (const product::Category& c : *m_categories) {
            QString chip;
            // The branch record gives the best text, its name. With an id alone the chip falls
            // back to the label and number, so branch 7 reads "Cabang #7" where the label is
            // "Cabang". With neither, the category applies to the whole store.
            if (c.branch())
                chip = c.branch()->name();
            else if (c.branchId())
                chip = unit + QStringLiteral(" #") + QString::number(*c.branchId());
            else
                chip = QStringLiteral("Global");
            // The edit callback holds its own copy of the category, so it stays valid after
            // m_categories is replaced. Deleting needs just the id.
            auto* card = new CategoryCard(
                c, chip, c.branch().has_value(), mayEdit(c), [this, c] { _showEditor(c); },
                [this, id = c.id()] { _deleteCategory(id); }, m_cardsHost);
            // A subcategory is indented by 24 pixels through a row of its own. Cards keep the
            // order of m_categories; nothing here moves a child next to its parent.
            if (c.parentId()) {
                auto* row = new QHBoxLayout();
                row->addSpacing(24);
                row->addWidget(card, 1);
                m_cards->addLayout(row);
            } else {
                m_cards->addWidget(card);
            }
        }
    }
    // Takes up the spare height so that a few cards stay at the top instead of spreading out. It
    // is an item of the layout as well, so the loop above removes it and each rebuild adds it
    // again.
    m_cards->addStretch(1);
}

// Writes the branch to the dropdown too, so a filter set from code is visible there. The reload
// reads m_branchFilter, which must therefore be set first.
void CategoryListScreen::setBranchFilter(std::optional<Branch> branch)
{
    m_branchFilter = std::move(branch);
    if (m_branchFilter)
        m_filterDropdown->setCurrent(m_branchFilter->id(), m_branchFilter->name());
    _loadCategories(false);
}

// A quiet load leaves m_loading and m_error alone until the answer is in; a normal one resets them
// and redraws at once. Either way m_categories is kept during the wait, so the loading page
// appears just when no list has been loaded before.
QCoro::Task<> CategoryListScreen::_loadCategories(bool quiet)
{
    // Two things can end during the wait: the screen, which self notices, and the provider
    // container, whose own flag is alive. The flag is copied to a local because m_alive cannot be
    // read once the screen is gone.
    QPointer<CategoryListScreen> self(this);
    auto alive = m_alive;
    if (!quiet) {
        m_loading = true;
        m_error.reset();
        rebuild();
    }
    // Without a token the repository is not asked. The message goes to m_error, but view() tests
    // the token first and shows the unauthorized page.
    if (!m_container.read(authTokenProvider)) {
        m_loading = false;
        m_error = catText("catUnauthorized");
        rebuild();
        co_return;
    }
    auto repository = m_container.read(categoryRepositoryProvider);
    const std::optional<qint64> branchId = m_branchFilter ? std::optional<qint64>(m_branchFilter->id()) : std::nullopt;
    auto task = repository->getCategories(branchId);
    auto result = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    // On failure m_categories is left as it was, so an earlier list stays on screen and only the
    // error changes.
    if (!result) {
        m_error = result.error();
        m_loading = false;
    } else {
        showUnreadable(m_unreadable, QStringLiteral("kategori"), result->unreadable);
        m_categories = *result;
        m_loading = false;
        m_error.reset();
    }
    rebuild();
}

// Waits for the quiet load and then reads its outcome from m_error. That works because a finished
// load either sets m_error or clears it, so an error from an earlier attempt cannot be mistaken
// for this one.
QCoro::Task<> CategoryListScreen::_refresh()
{
    QPointer<CategoryListScreen> self(this);
    m_refreshLabel->setText(catText("catRefreshing"));
    co_await _loadCategories(true);
    if (!self)
        co_return;
    m_refreshLabel->setText(m_error ? catText("catRefreshFailed")
                                    : catText("catRefreshDone") + QStringLiteral(" · ")
                                          + catText("catLastUpdated").arg(appClock().now().time().toString(QStringLiteral("HH:mm:ss"))));
}

// Runs the whole edit as one coroutine: prepare the branch and parent, show the dialog, wait for
// it, save, report and reload. Without a category it creates one, otherwise it updates the given
// one. The steps are ordered around the waits: what the dialog needs is loaded before it is built,
// and the typed texts are copied before the save.
QCoro::Task<> CategoryListScreen::_showEditor(std::optional<product::Category> category)
{
    // There is a single pair of text fields for all editors, so a second editor would take them
    // out of the first one's dialog.
    if (m_editorOpen)
        co_return;
    // 1. The two fields.
    m_nameController->setText(category ? category->name() : QString());
    m_descriptionController->setText(category && category->description() ? *category->description() : QString());
    // 2. Signed in.
    if (!m_container.read(authTokenProvider))
        co_return;
    QPointer<CategoryListScreen> self(this);
    auto alive = m_alive;
    // Set before the first wait. Otherwise a second click during the branch load below would pass
    // the check above.
    m_editorOpen = true;
    // Cleared however this ends; the save after the dialog closed no longer holds the editor.
    auto editorDone = std::shared_ptr<void>(nullptr, [self](void*) {
        // A shared_ptr made with a deleter runs it even for a null pointer, so leaving by any
        // co_return below clears the flag. The check is needed because the screen may be gone by
        // then.
        if (self)
            self->m_editorOpen = false;
    });
    // 3-4. The branch.
    auto selectedBranch = std::make_shared<std::optional<Branch>>();
    // Both selections are on the heap and shared with the dialog's handlers, which change them
    // while this coroutine waits for the dialog to close.
    auto selectedParent = std::make_shared<std::optional<product::Category>>();
    // A copy, not a reference, since the provider's value can change during the waits below.
    // Without a known user the editor behaves as for an owner.
    const std::optional<User> user = m_container.read(currentUserProvider);
    const bool owner = !user || user->isOwner();
    auto branchRepository = m_container.read(branchRepositoryProvider);
    QList<Branch> branchChoices;
    if (owner) {
        // The category's branch id is looked up in the full list to get a Branch with a name to
        // show. For a new category there is nothing to look up, so the list is not fetched until
        // the dropdown opens.
        if (category && category->branchId()) {
            auto task = branchRepository->getBranches();
            auto branches = co_await std::move(task);
            if (!self || !*alive)
                co_return;
            if (branches) {
                branchChoices = *branches;
                for (const Branch& b : *branches)
                    if (b.id() == *category->branchId())
                        *selectedBranch = b;
            }
        }
    } else if (user->branch()) {
        *selectedBranch = *user->branch();
    }
    // 5. The parent, from the loaded list.
    if (category && category->parentId() && m_categories)
        for (const auto& c : *m_categories)
            if (c.id() == *category->parentId())
                *selectedParent = c;
    if (!self)
        co_return;

    // 6. The dialog.
    auto* dialog = new CategoryEditorDialog(category.has_value(), this);
    // The dialog is a child of the screen and is destroyed with it, even while this coroutine
    // waits. The pointer then turns null, and deleteLater below is skipped.
    QPointer<CategoryEditorDialog> guard(dialog);
    auto* nameLabel = dialog->addLabel(catText("catCategoryName"));
    // setParent() hides a widget, so show() has to follow. The field now belongs to the dialog and
    // would be destroyed with it if it were not handed back later.
    m_nameController->setParent(dialog);
    m_nameController->show();
    nameLabel->setBuddy(m_nameController);
    dialog->column->addWidget(m_nameController);
    auto* descriptionLabel = dialog->addLabel(catText("catDescriptionOptional"));
    m_descriptionController->setParent(dialog);
    m_descriptionController->show();
    descriptionLabel->setBuddy(m_descriptionController);
    dialog->column->addWidget(m_descriptionController);

    const QString unit = label();
    if (owner) {
        // Optional for an owner: no branch keeps the category store-wide ("Global").
        dialog->addLabel(unit);
        auto* branchDropdown = new SearchableDropdown(catText("catAssignBranchHint").arg(unit), catText("catSearchHint"), dialog);
        branchDropdown->setObjectName(QStringLiteral("editorBranchDropdown"));
        branchDropdown->setAccessibleName(unit);
        // Shared by the loader, which replaces the list, and the selection handler, which searches
        // it, so an id picked after a reload is found among the new branches.
        auto choices = std::make_shared<QList<Branch>>(branchChoices);
        // Replaces the items and then sets the selection again. Used for the first fill and after
        // each reload.
        auto fill = [branchDropdown, choices, selectedBranch] {
            QList<std::pair<qint64, QString>> items;
            for (const Branch& b : *choices)
                items.append({b.id(), b.name()});
            branchDropdown->setItems(items);
            if (*selectedBranch)
                branchDropdown->setCurrent((*selectedBranch)->id(), (*selectedBranch)->name());
        };
        fill();
        // The dropdown is both sender and context, so the connection ends with the dialog. The
        // coroutine inside gets its values as parameters for the same reason as the filter's
        // loader.
        connect(branchDropdown, &SearchableDropdown::aboutToOpen, branchDropdown, [branchDropdown, branchRepository, choices, fill] {
            auto load = [](QPointer<SearchableDropdown> dropdown, std::shared_ptr<BranchRepository> repository,
                           std::shared_ptr<QList<Branch>> choices, std::function<void()> fill) -> QCoro::Task<> {
                auto task = repository->getBranches();
                auto branches = co_await std::move(task);
                // The dialog may have closed during the load; fill() uses the raw dropdown pointer
                // and must not run then.
                if (!dropdown)
                    co_return;
                *choices = branches ? *branches : QList<Branch>();
                fill();
            };
            load(QPointer<SearchableDropdown>(branchDropdown), branchRepository, choices, fill);
        });
        connect(branchDropdown, &SearchableDropdown::selectionChanged, branchDropdown, [choices, selectedBranch](std::optional<qint64> id) {
            // Cleared first, so that removing the choice, or an id that is not in the list, ends
            // as no branch. For an owner that means a store-wide category.
            selectedBranch->reset();
            if (id)
                for (const Branch& b : *choices)
                    if (b.id() == *id)
                        *selectedBranch = b;
        });
        dialog->column->addWidget(branchDropdown);
    } else if (*selectedBranch) {
        // Anyone but an owner sees their own branch and cannot change it; the save uses the same
        // selectedBranch.
        auto* l = dialog->addLabel(unit);
        auto* field = new QLineEdit((*selectedBranch)->name(), dialog);
        field->setObjectName(QStringLiteral("editorBranchReadOnly"));
        field->setReadOnly(true);
        field->setAccessibleName(unit);
        l->setBuddy(field);
        dialog->column->addWidget(field);
    }

    dialog->addLabel(catText("catParentCategory"));
    auto* parentDropdown = new SearchableDropdown(catText("catParentHint"), catText("catSearchHint"), dialog);
    parentDropdown->setObjectName(QStringLiteral("editorParentDropdown"));
    parentDropdown->setAccessibleName(catText("catParentCategory"));
    auto parentChoices = std::make_shared<QList<product::Category>>();
    if (m_categories) {
        // Neither the category itself nor one below it: either would make the tree circular.
        QSet<qint64> excluded;
        if (category) {
            excluded.insert(category->id());
            // Repeats until a pass adds nothing, because a child may stand before its parent in
            // the list. Say 2 is below 1 and 3 below 2, listed as 3, 2, 1. Editing 1, the first
            // pass adds 2, the second adds 3 and the third ends the loop. Ids are added once at
            // most, so it ends even if the data already contains a circle.
            bool grew = true;
            while (grew) {
                grew = false;
                for (const auto& c : *m_categories)
                    if (c.parentId() && excluded.contains(*c.parentId()) && !excluded.contains(c.id())) {
                        excluded.insert(c.id());
                        grew = true;
                    }
            }
        }
        for (const auto& c : *m_categories)
            if (!excluded.contains(c.id()))
                parentChoices->append(c);
    }
    QList<std::pair<qint64, QString>> parentItems;
    for (const auto& c : *parentChoices)
        parentItems.append({c.id(), c.name()});
    // Filled once from the loaded categories; unlike the branch list, it is not fetched again when
    // the dropdown opens.
    parentDropdown->setItems(parentItems);
    if (*selectedParent)
        parentDropdown->setCurrent((*selectedParent)->id(), (*selectedParent)->name());
    connect(parentDropdown, &SearchableDropdown::selectionChanged, parentDropdown, [parentChoices, selectedParent](std::optional<qint64> id) {
        // Same rule as for the branch: no id leaves no parent, which makes the category top-level.
        selectedParent->reset();
        if (id)
            for (const auto& c : *parentChoices)
                if (c.id() == *id)
                    *selectedParent = c;
    });
    dialog->column->addWidget(parentDropdown);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(catText("catCancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markTextButton(cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->save = new QPushButton(catText("catSave"), dialog);
    dialog->save->setObjectName(QStringLiteral("saveButton"));
    dialog->save->setDefault(true);
    // The checks run before accept(), so a refused save leaves the dialog open with the typed
    // text. An owner may save without a branch; others get a message. The message looks for its
    // messenger from the screen, not from the dialog.
    QObject::connect(dialog->save, &QPushButton::clicked, dialog, [this, dialog, selectedBranch, owner] {
        if (!m_container.read(authTokenProvider))
            return;
        if (!*selectedBranch && !owner) {
            if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this))
                messenger->showSnackBar(catText("catSelectBranch"), SnackBarKind::Error);
            return;
        }
        dialog->accept();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(dialog->save);
    dialog->column->addLayout(buttons);

    // Waits here until the dialog is accepted or rejected. Events go on meanwhile, so the handlers
    // above run, and the screen itself may be destroyed.
    const int code = co_await openDialog(dialog);
    // The two fields go back to the screen; the dialog goes.
    if (self) {
        m_nameController->hide();
        m_descriptionController->hide();
        // Must come before the dialog is deleted, because a widget deletes its children and the
        // fields are needed for the next edit. It happens on cancel as well as on save.
        m_nameController->setParent(this);
        m_descriptionController->setParent(this);
    }
    if (guard)
        guard->deleteLater();
    // From here another editor may open, even while this save is still under way.
    editorDone.reset();
    if (!self || !*alive || code != QDialog::Accepted)
        co_return;

    // Read into locals before the next wait, as an editor opened during the save would put its own
    // text into the same fields.
    const QString name = m_nameController->text();
    const QString description = m_descriptionController->text();
    const std::optional<qint64> branchId =
        *selectedBranch ? std::optional<qint64>((*selectedBranch)->id()) : std::nullopt;
    const std::optional<qint64> parentId = *selectedParent ? std::optional<qint64>((*selectedParent)->id()) : std::nullopt;
    auto repository = m_container.read(categoryRepositoryProvider);
    // Only a starting value, because the result is assigned in two branches; both replace it.
    Result<product::Category> saved = Err(QString());
    if (category) {
        auto task = repository->updateCategory(category->id(), name, description, branchId, parentId, category);
        saved = co_await std::move(task);
    } else {
        auto task = repository->createCategory(name, description, branchId, parentId);
        saved = co_await std::move(task);
    }
    if (!self || !*alive)
        co_return;
    // What became of the save is said: a refusal must not look like a success.
    if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this)) {
        if (saved)
            messenger->showSnackBar(catText(category ? "catCategoryUpdated" : "catCategoryCreated"), SnackBarKind::Success);
        else
            messenger->showSnackBar(saved.error(), SnackBarKind::Error);
    }
    // Reloads after a refused save too, so the cards show what the repository returns and not what
    // the user typed. Quiet, so the current cards stay until the answer comes.
    co_await _loadCategories(true);
}

// Asks first, then deletes by id. The id is passed by value and does not depend on the card, which
// a reload may have removed while the question was open.
QCoro::Task<> CategoryListScreen::_deleteCategory(qint64 id)
{
    QPointer<CategoryListScreen> self(this);
    auto alive = m_alive;
    auto askTask = showConfirmDialog(this, catText("catDeleteCategoryTitle"), catText("catCannotUndo"), catText("catDelete"),
                                     catText("catCancel"), true);
    const bool yes = co_await std::move(askTask);
    // The order matters: m_container is a member and may be read only after self and alive have
    // been checked. The token is tested here, after the wait, because the user may have signed out
    // with the question open.
    if (!yes || !self || !*alive || !m_container.read(authTokenProvider))
        co_return;
    auto repository = m_container.read(categoryRepositoryProvider);
    auto task = repository->deleteCategory(id);
    const Result<bool> removed = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    // The messenger is looked up after the wait and may not be found; the outcome is then not
    // shown, but the reload below still runs.
    if (ScaffoldMessenger* messenger = ScaffoldMessenger::of(this)) {
        if (removed)
            messenger->showSnackBar(catText("catCategoryDeleted"), SnackBarKind::Success);
        else
            messenger->showSnackBar(removed.error(), SnackBarKind::Error);
    }
    co_await _loadCategories(true);
}
