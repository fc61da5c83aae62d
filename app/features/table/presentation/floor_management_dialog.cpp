/*
 * Lets the user list, add, edit and delete the floors of one branch, through a list dialog and a
 * smaller form opened on top of it. The list dialog keeps its state in m_isLoading, m_error and
 * m_floors; _loadFloors() changes that state and rebuild() turns it into the page on screen.
 * Closing the form, with or without a save, reloads the list, and so does a delete request once it
 * is answered. The requests are coroutines that can outlive their dialog, so a QPointer is tested
 * after the waits before members are used again.
 */
#include "features/table/presentation/floor_management_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/unreadable_label.h"
#include "features/auth/providers/auth_providers.h"
#include "features/table/data/table_repository.h"
#include "features/table/presentation/table_texts.h"
#include "features/table/presentation/table_loading.h"
#include "features/table/presentation/table_widgets.h"

namespace {

// The values are page indexes in m_body, so their order must match the order of the addWidget()
// calls in the FloorManagementDialog constructor.
enum FloorPage { FloorBusy, FloorError, FloorEmpty, FloorList };

// The style sheet sets its own background, so the disabled state needs its own rule too; without
// it a disabled button would keep the primary colour and look clickable.
QPushButton* floorPrimaryButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; padding: 8px 16px; }"
                                    "QPushButton:disabled { background: #9CA3AF; }")
                         .arg(AppTheme::colorName(AppColors::primary)));
    return b;
}

} // namespace

// Builds every page once, then starts the first load. Later changes go through rebuild(), which
// switches pages and refills the list but never recreates the pages.
FloorManagementDialog::FloorManagementDialog(ProviderContainer& container, qint64 branchId, QWidget* parent)
    : QDialog(parent), m_container(container), m_branchId(branchId)
{
    setObjectName(QStringLiteral("FloorManagementDialog"));
    setWindowTitle(QStringLiteral("Manage Floors"));
    setMaximumWidth(500);
    resize(500, 460);
    // The selector ties the white background to this object's name. A bare rule would be inherited
    // by the child widgets as well.
    setStyleSheet(QStringLiteral("#FloorManagementDialog { background: white; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);

    auto* icon = new QLabel(this);
    icon->setPixmap(appIconPixmap(AppIcon::Category, QColor(AppColors::primary), 24));
    column->addLayout(table_ui::dialogHeader(this, windowTitle(), 18, QStringLiteral("Close"), icon));

    // Messages about a refused or failed delete go here, above the list, so the floors stay in
    // view. A failed load uses m_errorLabel instead, which takes the place of the list.
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("noticeText"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("color: #991B1B; background: #FEE2E2; border-radius: 8px; padding: 8px;"));
    m_notice->hide();
    column->addWidget(m_notice);
    m_unreadable = makeUnreadableLabel(QStringLiteral("unreadableFloors"), this);
    column->addWidget(m_unreadable);

    // Pages are added in FloorPage order: busy, error, empty, list. A page inserted between them
    // shifts the indexes that rebuild() uses.
    m_body = new QStackedWidget(this);
    m_body->addWidget(makeBusyPage(QStringLiteral("Loading")));

    // Created without a parent; addWidget() below hands it to the stack, which then owns it.
    m_errorLabel = new QLabel();
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #991B1B; background: #FEE2E2; border-radius: 8px; padding: 12px;"));
    m_body->addWidget(m_errorLabel);

    auto* empty = new QWidget();
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(appIconPixmap(AppIcon::Category, QColor(AppColors::hint), 48));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    auto* emptyText = new QLabel(QStringLiteral("No floors defined yet"), empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    auto* addFirst = floorPrimaryButton(QStringLiteral("Add First Floor"), empty);
    addFirst->setObjectName(QStringLiteral("addFirstFloor"));
    connect(addFirst, &QPushButton::clicked, this, [this] { _showAddEditDialog(); });
    emptyColumn->addWidget(addFirst, 0, Qt::AlignCenter);
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);

    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Holds the floor rows inside the scroll area. rebuild() empties and refills m_list, while
    // this host widget stays.
    m_listHost = new QWidget();
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(12);
    scroll->setWidget(m_listHost);
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);

    m_addAnother = floorPrimaryButton(QStringLiteral("Add Another Floor"), this);
    m_addAnother->setObjectName(QStringLiteral("addAnotherFloor"));
    connect(m_addAnother, &QPushButton::clicked, this, [this] { _showAddEditDialog(); });
    column->addWidget(m_addAnother);

    // The members must exist before this call, since rebuild() touches the button, the unreadable
    // label and the stack. _loadFloors() then runs up to its first wait and shows the busy page.
    rebuild();
    _loadFloors();
}

FloorManagementDialog::~FloorManagementDialog() = default;

// The returned task finishes when the one from showDialog() does, so a caller can wait for the
// dialog.
QCoro::Task<> FloorManagementDialog::show(ProviderContainer& container, QWidget* parent, qint64 branchId)
{
    auto* dialog = new FloorManagementDialog(container, branchId, parent);
    auto task = showDialog(dialog);
    co_await std::move(task);
}

// isHidden() tells whether the label itself was hidden, not whether it is on screen, so the text
// is also returned while the dialog has not been shown yet.
QString FloorManagementDialog::noticeText() const
{
    return m_notice->isHidden() ? QString() : m_notice->text();
}

// Clears the old error, shows the busy page, then waits for the floors. m_floors is not cleared
// here, so during a reload the previous list still decides whether the "Add Another Floor" button
// is visible.
QCoro::Task<> FloorManagementDialog::_loadFloors()
{
    m_isLoading = true;
    m_error.reset();
    rebuild();
    auto loading = table_ui::keepFetched(table_ui::fetchFloors(this, m_container, m_branchId), m_floors, m_error);
    // On false the method ends without touching a member, so nothing after the wait relies on the
    // dialog still being there.
    const bool answered = co_await std::move(loading);
    if (!answered)
        co_return;
    m_isLoading = false;
    rebuild();
}

// Shows one page by priority: loading, then error, then empty, then the list. With an error set,
// for instance, the error page wins even if m_floors still holds floors from an earlier load.
void FloorManagementDialog::rebuild()
{
    // Hidden when there are no floors, because the empty page has its own add button.
    m_addAnother->setVisible(m_floors && !m_floors->isEmpty());
    showUnreadable(m_unreadable, QStringLiteral("lantai"), m_floors ? m_floors->unreadable : QStringList());
    if (m_isLoading) {
        m_body->setCurrentIndex(FloorBusy);
        return;
    }
    if (m_error) {
        m_errorLabel->setText(*m_error);
        m_body->setCurrentIndex(FloorError);
        return;
    }
    if (!m_floors || m_floors->isEmpty()) {
        m_body->setCurrentIndex(FloorEmpty);
        return;
    }
    // takeAt() hands the layout item over, so it is deleted here. The stretch from the last run
    // has no widget, hence the test. Rows go through deleteLater() so that a button whose click is
    // still being handled is not destroyed under its own signal.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const FloorModel& floor : std::as_const(*m_floors)) {
        auto* row = new QFrame(m_listHost);
        row->setObjectName(QStringLiteral("floorRow"));
        // Bound to the row's object name, since QLabel is a QFrame too and an unbound border rule
        // would also draw a box around the labels inside.
        row->setStyleSheet(QStringLiteral("#floorRow { border: 1px solid #E5E7EB; border-radius: 10px; }"));
        auto* line = new QHBoxLayout(row);
        auto* badge = new QLabel(QString::number(floor.level()), row);
        // The 16px radius in the style is half of this 32px side, which makes the badge a circle;
        // change both together.
        badge->setFixedSize(32, 32);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("background: #E8F7F2; color: %1; border-radius: 16px; font-weight: bold;")
                                 .arg(AppTheme::colorName(AppColors::primary)));
        line->addWidget(badge);
        auto* text = new QVBoxLayout();
        // A long name is cut, so the edit and delete buttons stay on the row.
        auto* name = new ElidedLabel(row);
        name->setObjectName(QStringLiteral("floorName"));
        QFont nf = name->font();
        nf.setBold(true);
        name->setFont(nf);
        name->setFullText(floor.name());
        text->addWidget(name);
        auto* level = new QLabel(QStringLiteral("Level %1").arg(floor.level()), row);
        level->setStyleSheet(QStringLiteral("color: #6B7280;"));
        text->addWidget(level);
        line->addLayout(text, 1);
        auto* edit = new QToolButton(row);
        edit->setObjectName(QStringLiteral("editFloor"));
        edit->setAutoRaise(true);
        edit->setIcon(appIcon(AppIcon::Pencil, QColor(AppColors::primary), 20));
        edit->setToolTip(QStringLiteral("Edit"));
        // The button shows an icon alone, so the floor name is added to tell the rows apart for a
        // screen reader.
        edit->setAccessibleName(QStringLiteral("Edit ") + floor.name());
        // The floor is captured by value: a reload may replace m_floors, and a reference into it
        // would then dangle.
        connect(edit, &QToolButton::clicked, this, [this, floor] { _showAddEditDialog(floor); });
        line->addWidget(edit);
        auto* del = new QToolButton(row);
        del->setObjectName(QStringLiteral("deleteFloor"));
        del->setAutoRaise(true);
        del->setIcon(appIcon(AppIcon::Delete, QColor(AppColors::error), 20));
        del->setToolTip(QStringLiteral("Delete"));
        del->setAccessibleName(QStringLiteral("Delete ") + floor.name());
        connect(del, &QToolButton::clicked, this, [this, floor] { _confirmDelete(floor); });
        line->addWidget(del);
        m_list->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    m_list->addStretch(1);
    m_body->setCurrentIndex(FloorList);
}

// Without a floor the form adds a new one; with one it edits that floor.
void FloorManagementDialog::_showAddEditDialog(std::optional<FloorModel> floor)
{
    auto* form = new AddEditFloorDialog(m_container, m_branchId, std::move(floor), this);
    // Also after a failed save: a lost answer may hide a floor the server stored.
    connect(form, &QDialog::finished, this, [this] { _loadFloors(); });
    showDialog(form);
}

// Deletes in steps: fetch the branch's items, refuse if some stand on this floor, ask the user,
// send the delete, reload. The floor is taken by value because the row and its captured copy may
// be gone before the coroutine resumes.
QCoro::Task<> FloorManagementDialog::_confirmDelete(FloorModel floor)
{
    m_notice->hide();
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    // Becomes null when the dialog is destroyed during a wait. It must be tested after each
    // co_await before m_notice or another member is used.
    QPointer<FloorManagementDialog> self(this);
    // Items left on a deleted floor would show under no tab: refuse while any remain.
    auto tables = m_container.read(tableRepositoryProvider);
    QCoro::Task<Result<RecordList<TableModel>>> loading = tables->getTables(*token, m_branchId);
    const Result<RecordList<TableModel>> items = co_await loading;
    if (!self)
        co_return;
    if (!items) {
        m_notice->setText(items.error());
        m_notice->show();
        co_return;
    }
    // An item that could not be read may stand on this floor.
    if (!items->unreadable.isEmpty()) {
        m_notice->setText(unreadableRecordsText(QStringLiteral("meja"), items->unreadable));
        m_notice->show();
        co_return;
    }
    // With items on floors 4, 4 and 7, deleting floor 4 counts 2 and is refused with "2 item(s)";
    // deleting floor 5 counts 0 and goes on to the question.
    qsizetype onFloor = 0;
    for (const TableModel& t : *items)
        if (t.floorId() == floor.id())
            ++onFloor;
    if (onFloor > 0) {
        m_notice->setText(QStringLiteral("'%1' still has %2 item(s) on it. Move them to another floor or delete them first.")
                              .arg(floor.name())
                              .arg(onFloor));
        m_notice->show();
        co_return;
    }
    QCoro::Task<bool> asking = showConfirmDialog(
        this, QStringLiteral("Delete Floor"),
        QStringLiteral("Are you sure you want to delete '%1'? Tables assigned to this floor will need to be reassigned.")
            .arg(floor.name()),
        QStringLiteral("Delete"), QStringLiteral("Cancel"), true);
    const bool confirmed = co_await asking;
    if (!self || !confirmed)
        co_return;
    auto repository = m_container.read(floorRepositoryProvider);
    QCoro::Task<Result<bool>> deleting = repository->deleteFloor(*token, floor.id());
    const Result<bool> deleted = co_await deleting;
    if (!self)
        co_return;
    // No return here: the reload below leaves m_notice alone, so the error stays readable above
    // the fresh list.
    if (!deleted) {
        m_notice->setText(deleted.error());
        m_notice->show();
    }
    // The list as the server has it, also when the answer was lost after the delete.
    co_await _loadFloors();
}

// m_floor decides the mode for the form's whole life: set means edit, with title and fields filled
// from it; empty means add, with level 0 filled in.
AddEditFloorDialog::AddEditFloorDialog(ProviderContainer& container, qint64 branchId, std::optional<FloorModel> floor,
                                       QWidget* parent)
    : QDialog(parent), m_container(container), m_branchId(branchId), m_floor(std::move(floor))
{
    setObjectName(QStringLiteral("AddEditFloorDialog"));
    setWindowTitle(m_floor ? QStringLiteral("Edit Floor") : QStringLiteral("Add Floor"));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(windowTitle(), this);
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    column->addWidget(title);
    auto* form = new QFormLayout();
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    m_nameController = new QLineEdit(m_floor ? m_floor->name() : QString(), this);
    m_nameController->setObjectName(QStringLiteral("floorNameField"));
    m_nameController->setPlaceholderText(QStringLiteral("e.g. Roof Top, Ground Floor"));
    form->addRow(QStringLiteral("Floor Name"), m_nameController);
    m_levelController = new QLineEdit(m_floor ? QString::number(m_floor->level()) : QStringLiteral("0"), this);
    m_levelController->setObjectName(QStringLiteral("floorLevelField"));
    m_levelController->setPlaceholderText(QStringLiteral("e.g. 0, 1, 2"));
    // This only suggests a keyboard to the input method and does not block other characters, so
    // save() still has to handle text that is not a number.
    m_levelController->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* levelBox = new QWidget(this);
    auto* levelColumn = new QVBoxLayout(levelBox);
    levelColumn->setContentsMargins(0, 0, 0, 0);
    levelColumn->addWidget(m_levelController);
    auto* explain = new QLabel(QStringLiteral("Used for sorting display order"), levelBox);
    explain->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 11px;"));
    levelColumn->addWidget(explain);
    form->addRow(QStringLiteral("Level Order"), levelBox);
    // The form row holds levelBox, not the line edit, so the label is looked up by levelBox and
    // then pointed at the field that can take the focus.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(levelBox)))
        label->setBuddy(m_levelController);
    // A screen reader finds a buddy label only beside the field, not a level up.
    m_levelController->setAccessibleName(QStringLiteral("Level Order"));
    column->addLayout(form);
    m_error = table_ui::formErrorLine(this);
    column->addWidget(m_error);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = floorPrimaryButton(QStringLiteral("Save Floor"), this);
    m_save->setObjectName(QStringLiteral("saveFloor"));
    // Lets Enter in a field trigger the save.
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(m_save);
    column->addLayout(buttons);
}

QString AddEditFloorDialog::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

// Checks the input, then either merges and updates an existing floor or creates a new one. Both
// ways end in the same result handling: an error keeps the form open for another try, success
// closes it.
QCoro::Task<> AddEditFloorDialog::save()
{
    // Disabling the button does not stop a direct call, so the flag keeps a second request from
    // starting while one runs.
    if (m_saving)
        co_return;
    const QString name = m_nameController->text();
    bool ok = false;
    // " 2 " gives 2 and "-1" gives -1, while an empty field or "1.5" fails to parse and falls back
    // to 0.
    qint64 level = m_levelController->text().trimmed().toLongLong(&ok);
    if (!ok)
        level = 0;
    if (name.isEmpty())
        co_return;
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    // Set after the early returns above; set any sooner, they would leave the button disabled with
    // no request running.
    m_saving = true;
    m_save->setEnabled(false);
    m_error->hide();
    QPointer<AddEditFloorDialog> self(this);
    auto repository = m_container.read(floorRepositoryProvider);
    Result<FloorModel> result;
    if (m_floor) {
        // Only what the user changed goes, over the floor as head office holds it now.
        const qint64 branchId = m_floor->branchId() > 0 ? m_floor->branchId() : m_branchId;
        // The floor's own branch id is used if it is above 0, otherwise the dialog's: a floor with
        // branch id 0 opened for branch 7 is read under 7.
        QCoro::Task<Result<FloorModel>> reading = repository->getServerFloor(*token, branchId, m_floor->id());
        const Result<FloorModel> current = co_await reading;
        if (!self)
            co_return;
        // A failed read is not handled here but passed on as an error, so that it ends in the same
        // refusal branch as a merge that yields nothing to send.
        const Result<QJsonObject> currentBody =
            current ? Result<QJsonObject>(FloorRepository::floorBody(current->name(), current->level()))
                    : Result<QJsonObject>(Err(current.error()));
        // Maps "name" to its display text; other keys, such as "level", come back unchanged.
        const EditFieldNames names{[](const QString& key) { return key == QLatin1String("name") ? tableText("tableFloorName") : key; }, {}};
        // Takes three versions: as the form was opened, as typed, and as just read. If "Roof",
        // level 1 was opened, the user typed level 2 and the server now says "Roof Top", they are
        // Roof/1, Roof/2 and Roof Top/1.
        auto merging = editToSend(this, FloorRepository::floorBody(m_floor->name(), m_floor->level()),
                                  FloorRepository::floorBody(name, level), currentBody, names);
        const EditToSend edit = co_await std::move(merging);
        if (!self)
            co_return;
        // Without a body no update is sent. The form becomes usable again and shows the given
        // refusal, or a general text when that is empty.
        if (!edit.body) {
            m_saving = false;
            m_save->setEnabled(true);
            m_error->setText(edit.refusal.isEmpty() ? tableText("tableNotSaved") : edit.refusal);
            m_error->show();
            co_return;
        }
        // The values come from the merged body, not from the fields. A missing key would read as
        // an empty name or level 0, so the body must carry both.
        QCoro::Task<Result<FloorModel>> saving = repository->updateFloor(
            *token, m_floor->id(), edit.body->value(QLatin1String("name")).toString(),
            edit.body->value(QLatin1String("level")).toInteger());
        result = co_await saving;
    } else {
        // The key is asked for with the same name and level that are sent below; keep the two in
        // step. m_createKey is a member, so it survives a failed attempt and is there for the next
        // press.
        const KeyedWrite write{m_createKey.forBody(FloorRepository::floorBody(name, level))};
        QCoro::Task<Result<FloorModel>> saving = repository->createFloor(*token, m_branchId, name, level, write);
        result = co_await saving;
    }
    // Covers the wait of either branch above; the members below may be touched only after it.
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    if (!result) {
        m_error->setText(result.error());
        m_error->show();
        co_return;
    }
    // Emitted before accept(), so receivers run while the form is still open. accept() then emits
    // finished(), which makes the list dialog reload.
    Q_EMIT saved();
    accept();
}
