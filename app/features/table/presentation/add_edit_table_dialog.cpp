/*
 * Shows the form for a new or existing floor-map item and saves it through TableRepository. The
 * constructor copies the item into members, builds the widgets from them and starts loading the
 * floors; later changes to type, floor, shape, rotation and availability go straight into the
 * members, while the text fields are read on saving. A new item is created with a repeat key; an
 * existing one is first read from the server and merged with the user's changes. The coroutines
 * can outlive the dialog, so they check a QPointer after waiting. The dialog closes with a word
 * that tells the caller the outcome.
 */
#include "features/table/presentation/add_edit_table_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "features/auth/providers/auth_providers.h"
#include "features/table/data/table_repository.h"
#include "features/table/presentation/floor_map_geometry.h"
#include "features/table/presentation/table_texts.h"
#include "features/table/presentation/table_widgets.h"

namespace {

// A tableEditorField field: the caption above, the input below; the caption is the input's buddy.
QWidget* tableEditorField(const QString& caption, QWidget* input, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(caption, box);
    label->setStyleSheet(QStringLiteral("color: #4B5563; font-size: 12px;"));
    label->setBuddy(input);
    // The caption doubles as the accessible name. The width and height fields replace it after
    // this call, so their own setAccessibleName must stay behind it.
    input->setAccessibleName(caption);
    column->addWidget(label);
    column->addWidget(input);
    return box;
}

// Width or height as typed: a plain decimal; anything else, or 0 and below, is 60.
double tableEditorSize(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) && v > 0 ? v : 60;
}

// Cuts the fraction off, so 75.9 is shown as "75". The range test comes first because converting
// NaN or an infinite value to qint64 is undefined behaviour in C++.
QString tableEditorWholeText(double size)
{
    return size > 0 && std::isfinite(size) ? QString::number(qint64(size)) : QStringLiteral("60");
}

} // namespace

AddEditTableDialog::AddEditTableDialog(ProviderContainer& container, qint64 branchId, std::optional<TableModel> table,
                                       double areaSize, QWidget* parent)
    : QDialog(parent), m_container(container), m_branchId(branchId), m_table(std::move(table)),
      m_areaSize(floor_map::usableArea(areaSize))
{
    setObjectName(QStringLiteral("AddEditTableDialog"));
    const bool existing = m_table.has_value();
    setWindowTitle(existing ? tableText("tableEdit") : tableText("tableNew"));
    setMaximumWidth(420);
    // The height of 10 is below what the layout needs, so the layout's minimum decides how tall
    // the dialog becomes.
    resize(420, 10);
    // The members are filled before any widget exists, since the widgets take their first state
    // from them. The position has no field in the form; it is carried along so that a save sends
    // it back unchanged.
    m_isAvailable = existing ? m_table->isAvailable() : true;
    m_shape = existing ? m_table->shape() : QStringLiteral("rectangle");
    m_type = existing ? m_table->type() : QStringLiteral("table");
    m_rotation = existing ? m_table->rotation() : 0;
    m_posX = existing ? m_table->posX() : 0;
    m_posY = existing ? m_table->posY() : 0;
    m_selectedFloorId = existing ? m_table->floorId() : std::nullopt;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);

    m_icon = new QLabel(this);
    column->addLayout(table_ui::dialogHeader(this, windowTitle(), 18, tableText("tableClose"), m_icon));

    auto* row1 = new QHBoxLayout();
    m_typeBox = new QComboBox(this);
    m_typeBox->setObjectName(QStringLiteral("typeBox"));
    m_typeBox->addItem(tableText("tableTypeTable"), QStringLiteral("table"));
    m_typeBox->addItem(tableText("tableTypeWall"), QStringLiteral("wall"));
    m_typeBox->addItem(tableText("tableTypeDoor"), QStringLiteral("door"));
    // An unknown type gives index -1 and an empty box, but m_type keeps its value: activated fires
    // on a choice by the user, not on setCurrentIndex.
    m_typeBox->setCurrentIndex(m_typeBox->findData(m_type));
    connect(m_typeBox, &QComboBox::activated, this, [this](int index) {
        m_type = m_typeBox->itemData(index).toString();
        applyType();
    });
    row1->addWidget(tableEditorField(tableText("tableType"), m_typeBox, this), 1);
    m_floorBox = new QComboBox(this);
    m_floorBox->setObjectName(QStringLiteral("floorBox"));
    m_floorBox->addItem(tableText("tableGround"));
    // The floors are not loaded yet. For an item that has one, -1 leaves the box empty instead of
    // showing the ground; _loadFloors selects the entry later.
    m_floorBox->setCurrentIndex(m_selectedFloorId ? -1 : 0);
    connect(m_floorBox, &QComboBox::activated, this, [this](int index) {
        const QVariant id = m_floorBox->itemData(index);
        // The ground entry was added without data, so its QVariant is invalid and becomes nullopt.
        m_selectedFloorId = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    });
    row1->addWidget(tableEditorField(tableText("tableFloor"), m_floorBox, this), 1);
    column->addLayout(row1);

    auto* row2 = new QHBoxLayout();
    m_nameController = new QLineEdit(existing ? m_table->name() : QString(), this);
    m_nameController->setObjectName(QStringLiteral("nameField"));
    row2->addWidget(tableEditorField(tableText("tableName"), m_nameController, this), 1);
    m_sectionController = new QLineEdit(existing ? m_table->section().value_or(QString()) : QString(), this);
    m_sectionController->setObjectName(QStringLiteral("sectionField"));
    QWidget* section = tableEditorField(tableText("tableSection"), m_sectionController, this);
    // m_tableOnly collects the widgets that applyType hides for walls and doors. The whole field
    // is added, so that its caption disappears with the input.
    m_tableOnly.append(section);
    row2->addWidget(section, 1);
    column->addLayout(row2);

    auto* row3 = new QHBoxLayout();
    m_capacityController = new QLineEdit(existing ? QString::number(m_table->capacity()) : QStringLiteral("4"), this);
    m_capacityController->setObjectName(QStringLiteral("capacityField"));
    // Input hints guide on-screen keyboards and do not restrict what can be typed or pasted, so
    // _onSave still has to parse the text.
    m_capacityController->setInputMethodHints(Qt::ImhDigitsOnly);
    QWidget* capacity = tableEditorField(tableText("tableCapacity"), m_capacityController, this);
    m_tableOnly.append(capacity);
    row3->addWidget(capacity, 1);
    m_widthController = new QLineEdit(existing ? tableEditorWholeText(m_table->width()) : QStringLiteral("60"), this);
    m_widthController->setObjectName(QStringLiteral("widthField"));
    m_widthController->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row3->addWidget(tableEditorField(tableText("tableWidth"), m_widthController, this), 1);
    m_widthController->setAccessibleName(tableText("tableWidthName"));
    m_heightController = new QLineEdit(existing ? tableEditorWholeText(m_table->height()) : QStringLiteral("60"), this);
    m_heightController->setObjectName(QStringLiteral("heightField"));
    m_heightController->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row3->addWidget(tableEditorField(tableText("tableHeight"), m_heightController, this), 1);
    m_heightController->setAccessibleName(tableText("tableHeightName"));
    column->addLayout(row3);

    auto* shapeRow = new QWidget(this);
    auto* row4 = new QHBoxLayout(shapeRow);
    row4->setContentsMargins(0, 0, 0, 0);
    // The outer lambda may capture by reference because it runs inside the constructor only. The
    // click handler outlives the constructor and therefore copies shape.
    const auto shapeButton = [&](const QString& shape, const QString& name) {
        auto* b = new QToolButton(shapeRow);
        b->setObjectName(shape + QStringLiteral("Button"));
        b->setText(name);
        b->setAccessibleName(name);
        b->setCheckable(true);
        b->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid #D1D5DB; border-radius: 8px; padding: 6px 10px; }"
                                        "QToolButton:checked { border: 2px solid %1; background: #E8F7F2; color: %1; }")
                             .arg(AppTheme::colorName(AppColors::primary)));
        connect(b, &QToolButton::clicked, this, [this, shape] { setShape(shape); });
        row4->addWidget(b);
        return b;
    };
    m_rectangle = shapeButton(QStringLiteral("rectangle"), tableText("tableRectangle"));
    m_circle = shapeButton(QStringLiteral("circle"), tableText("tableCircle"));
    m_rotationSlider = new QSlider(Qt::Horizontal, shapeRow);
    m_rotationSlider->setObjectName(QStringLiteral("rotationSlider"));
    // Each slider step stands for 10 degrees, so 0 to 36 covers 0 to 360.
    m_rotationSlider->setRange(0, 36);
    // The handler is connected after this call, so opening the form does not round the stored
    // angle. An item at 94 degrees puts the slider on step 9, while m_rotation and the label stay
    // at 94 until the user moves it.
    m_rotationSlider->setValue(int(std::lround(std::clamp(m_rotation, 0.0, 360.0) / 10)));
    m_rotationSlider->setAccessibleName(tableText("tableRotation"));
    row4->addWidget(m_rotationSlider, 1);
    m_rotationLabel = new QLabel(shapeRow);
    m_rotationLabel->setMinimumWidth(36);
    m_rotationLabel->setText(QStringLiteral("%1°").arg(qint64(m_rotation)));
    connect(m_rotationSlider, &QSlider::valueChanged, this, [this](int step) {
        m_rotation = step * 10.0;
        m_rotationLabel->setText(QStringLiteral("%1°").arg(qint64(m_rotation)));
    });
    row4->addWidget(m_rotationLabel);
    m_tableOnly.append(m_rectangle);
    m_tableOnly.append(m_circle);
    column->addWidget(shapeRow);
    // Has to come after both buttons are created, as setShape uses both pointers.
    setShape(m_shape);

    m_available = new QCheckBox(tableText("tableAvailable"), this);
    m_available->setObjectName(QStringLiteral("availableSwitch"));
    m_available->setChecked(m_isAvailable);
    connect(m_available, &QCheckBox::toggled, this, [this](bool on) { m_isAvailable = on; });
    column->addWidget(m_available);

    m_error = table_ui::formErrorLine(this);
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout();
    if (existing) {
        auto* del = new QPushButton(appIcon(AppIcon::Delete, QColor(AppColors::error), 18), tableText("tableDelete"), this);
        del->setObjectName(QStringLiteral("deleteButton"));
        del->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
        // Deletes nothing itself: it closes the dialog with "DELETE" and leaves the request to the
        // caller.
        connect(del, &QPushButton::clicked, this, [this] { finish(QStringLiteral("DELETE")); });
        buttons->addWidget(del);
    }
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tableText("tableCancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = new QPushButton(tableText("tableSave"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);
    // Nothing awaits the returned task, so _onSave reports its result through m_error or by
    // closing the dialog.
    connect(m_save, &QPushButton::clicked, this, [this] { _onSave(); });
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // Must follow the creation of the icon, slider and checkbox, which applyType uses without a
    // null check.
    applyType();
    _loadFloors();
}

AddEditTableDialog::~AddEditTableDialog() = default;

QCoro::Task<QString> AddEditTableDialog::show(ProviderContainer& container, QWidget* parent, qint64 branchId,
                                              std::optional<TableModel> table, double areaSize)
{
    auto* dialog = new AddEditTableDialog(container, branchId, std::move(table), areaSize, parent);
    auto task = showDialog(dialog, [](AddEditTableDialog& d) -> QString { return d.answer(); });
    const std::optional<QString> answer = co_await std::move(task);
    // A dialog that ends without an answer gives an empty text, so callers need to compare strings
    // only.
    co_return answer.value_or(QString());
}

QString AddEditTableDialog::errorText() const
{
    // isVisible() is false while the dialog itself is not on screen. The isHidden() test covers
    // that case: it reports only whether the line was hidden explicitly, so a pending error is
    // still returned.
    return m_error->isVisible() || !m_error->isHidden() ? m_error->text() : QString();
}

void AddEditTableDialog::finish(const QString& answer)
{
    // The answer is stored before accept(), which emits the signals that end the dialog; code
    // reacting to them would otherwise find the old value.
    m_answer = answer;
    accept();
}

// The two buttons belong to no exclusive group, so both are set here. This also checks a button
// again when the user clicks the active one, as that click has just unchecked it. A shape other
// than these two leaves both unchecked and is kept in m_shape.
void AddEditTableDialog::setShape(const QString& shape)
{
    m_shape = shape;
    m_rectangle->setChecked(shape == QLatin1String("rectangle"));
    m_circle->setChecked(shape == QLatin1String("circle"));
}

// Hiding a field does not clear it: section, capacity and shape of a wall are still sent by
// _onSave, and they reappear if the type goes back to table. A type other than door or wall gets
// the table icon.
void AddEditTableDialog::applyType()
{
    const bool table = m_type == QLatin1String("table");
    for (QWidget* w : std::as_const(m_tableOnly))
        w->setVisible(table);
    m_rotationSlider->setVisible(true);
    // A new item has no switch because newTableBody drops is_available.
    m_available->setVisible(m_table.has_value() && table);
    const AppIcon icon = m_type == QLatin1String("door") ? AppIcon::OutwardArrow
        : m_type == QLatin1String("wall")               ? AppIcon::Cube
                                                        : AppIcon::Table;
    m_icon->setPixmap(appIconPixmap(icon, QColor(AppColors::primary), 24));
}

QCoro::Task<> AddEditTableDialog::_loadFloors()
{
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    // The dialog may be closed and destroyed while the request runs. After the await, self tells
    // whether the members may still be touched.
    QPointer<AddEditTableDialog> self(this);
    auto repository = m_container.read(floorRepositoryProvider);
    QCoro::Task<Result<RecordList<FloorModel>>> loading = repository->getFloors(*token, m_branchId);
    Result<RecordList<FloorModel>> floors = co_await loading;
    // On failure the box keeps its first entry, and m_selectedFloorId is not changed, so a save
    // still sends the item's floor.
    if (!self || !floors)
        co_return;
    m_floors = std::move(*floors);
    for (const FloorModel& f : std::as_const(*m_floors))
        m_floorBox->addItem(f.name(), f.id());
    // m_selectedFloorId is read after the await, so a choice made during loading counts. With
    // floors 3 and 7 loaded and 7 selected, the index is 2, because the ground holds index 0. A
    // floor that is not in the list gives -1 and an empty box.
    m_floorBox->setCurrentIndex(m_selectedFloorId ? m_floorBox->findData(*m_selectedFloorId) : 0);
}

QCoro::Task<> AddEditTableDialog::_onSave()
{
    // Ignores a second trigger while a save is under way. The flag is set further down, but
    // nothing is awaited before that, so no other call can slip in between.
    if (m_saving)
        co_return;
    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token)
        co_return;
    bool ok = false;
    // Text that is not a whole number, including an empty field, gives a capacity of 4, the same
    // default as in TableInput.
    qint64 capacity = m_capacityController->text().trimmed().toLongLong(&ok);
    if (!ok)
        capacity = 4;
    const double width = tableEditorSize(m_widthController->text());
    const double height = tableEditorSize(m_heightController->text());
    // An item larger than the map could never be placed on it.
    if (width > m_areaSize || height > m_areaSize) {
        m_error->setText(tableText("tableSizeRefused").arg(m_areaSize));
        m_error->show();
        co_return;
    }
    m_error->hide();

    TableInput input{.name = m_nameController->text(),
                     .capacity = capacity,
                     .section = m_sectionController->text(),
                     .isAvailable = m_isAvailable,
                     .posX = m_posX,
                     .posY = m_posY,
                     .width = width,
                     .height = height,
                     .shape = m_shape,
                     .rotation = m_rotation,
                     .type = m_type};
    // Set before the first await and cleared on the paths where the dialog stays open, so that the
    // user can try again.
    m_saving = true;
    m_save->setEnabled(false);
    QPointer<AddEditTableDialog> self(this);
    auto repository = m_container.read(tableRepositoryProvider);
    Result<TableModel> saved;
    // An item whose branch is 0, as updateTable returns for an answer without a body, falls back
    // to the branch the dialog was opened for.
    if (m_table) {
        // Only what the user changed goes, over the item as head office holds it now: a table
        // seated or resized there meanwhile stays so.
        QCoro::Task<Result<TableModel>> reading = repository->getServerTable(*token, m_table->branchId() > 0 ? m_table->branchId() : m_branchId, m_table->id());
        const Result<TableModel> current = co_await reading;
        if (!self)
            co_return;
        // Converts the result to the same body form as the other two sides and passes a read error
        // along, so that editToSend receives it instead of this method ending here.
        const Result<QJsonObject> currentBody = current ? Result<QJsonObject>(TableRepository::editBody(*current))
                                                        : Result<QJsonObject>(Err(current.error()));
        const EditFieldNames names{[](const QString& key) { return tableFieldLabel(key); }, {}};
        // Three bodies meet here: the item as it was opened, the form as it is now, and the
        // server's current item. Example: opened with capacity 4, only the name edited, and the
        // server now at 6; the merged body has the new name and capacity 6.
        auto merging = editToSend(this, TableRepository::editBody(*m_table), TableRepository::editBody(input, m_selectedFloorId),
                                  currentBody, names);
        const EditToSend edit = co_await std::move(merging);
        if (!self)
            co_return;
        // No body means that nothing is sent. An empty refusal carries no reason, so the general
        // text is shown in its place.
        if (!edit.body) {
            m_saving = false;
            m_save->setEnabled(true);
            m_error->setText(edit.refusal.isEmpty() ? tableText("tableNotSaved") : edit.refusal);
            m_error->show();
            co_return;
        }
        // updateTable sends complete values, so the merged body is turned back into a full input.
        // The floor goes through FloorChange::to because the merge has already settled it; nullopt
        // therefore means the ground, not a kept floor.
        const std::pair<TableInput, std::optional<qint64>> merged = TableRepository::fromEditBody(*edit.body);
        QCoro::Task<Result<TableModel>> saving = repository->updateTable(*token, m_table->id(), merged.first,
                                                                         FloorChange::to(merged.second));
        saved = co_await saving;
    } else {
        // The key is derived from the same input and floor that createTable receives, and it must
        // be computed before input is moved away in the next statement. m_createKey is a member,
        // so it lasts from one press to the next while the dialog is open.
        const KeyedWrite write{m_createKey.forBody(TableRepository::newTableBody(input, m_selectedFloorId))};
        QCoro::Task<Result<TableModel>> saving = repository->createTable(*token, m_branchId, std::move(input), m_selectedFloorId, write);
        saved = co_await saving;
    }
    // Covers both branches above: if the dialog is gone, the save has still run its course, but
    // there is nothing left to update or close.
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    if (!saved) {
        m_error->setText(saved.error());
        m_error->show();
        co_return;
    }
    finish(QStringLiteral("SAVED"));
}
