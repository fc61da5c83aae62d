/*
 * Shows the form that creates an employee account or edits an existing one, and sends it to the
 * employee repository. The constructor builds the cards, fills them from the given user or from
 * defaults, and then starts watching connectivity, which together with a running save decides the
 * button's text and state. The chosen role, branch and join date live in members, and the refresh
 * methods redraw their widgets from them. Saving gathers the fields into one input: a new account
 * is created with a keyed write, while an edit is first merged with a fresh read of the account.
 * The methods that wait are coroutines, so after each wait they check that the screen still exists
 * before touching it.
 */
#include "features/employee/presentation/add_employee_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "core/platform/platform_providers.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/amount_input.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/employee/data/employee_repository.h"
#include "l10n/app_localizations.h"

namespace {

// Each row is a key, the English text and the Indonesian text. The code below finds texts by key
// through AppLocalizations, so a renamed key must be changed in both places. The %1 in
// addEmployeeBranch is filled with the store's own word for a branch.
const L10nTable addEmployeeTexts({
    {"addEmployeeTitle", "Add Employee", "Tambah Karyawan"},
    {"editEmployeeTitle", "Edit Employee", "Edit Karyawan"},
    {"addEmployeeAccountCard", "Account Information", "Informasi Akun"},
    {"addEmployeeJobCard", "Job Details", "Detail Pekerjaan"},
    {"addEmployeePersonalCard", "Personal & Financial Data", "Data Pribadi & Keuangan"},
    {"addEmployeeFullName", "Owner Full Name", "Nama Lengkap Pemilik"},
    {"addEmployeeUsername", "Admin Username", "Username"},
    {"addEmployeeRole", "Role", "Peran"},
    {"addEmployeePassword", "Password", "Password"},
    {"addEmployeeNewPassword", "New Password (Optional)", "Password Baru (Opsional)"},
    {"addEmployeeKeepPassword", "Leave empty to keep current", "Biarkan kosong untuk mempertahankan yang ada"},
    {"addEmployeeBranch", "Assign to specific %1 or leave global", "Tugaskan ke %1 tertentu atau biarkan global"},
    {"addEmployeePosition", "Position", "Jabatan"},
    {"addEmployeeSalary", "Base Salary", "Gaji Pokok"},
    {"addEmployeeJoinDate", "Join Date", "Tanggal Bergabung"},
    {"addEmployeeIdentity", "Identity Number (KTP)", "Nomor KTP / Identitas"},
    {"addEmployeeBankName", "Bank Name", "Nama Bank"},
    {"addEmployeeBankAccount", "Bank Account Number", "No. Rekening"},
    {"addEmployeeBankHolder", "Bank Account Holder", "Nama Pemilik Rekening"},
    {"addEmployeeSave", "Save", "Simpan"},
    {"addEmployeeSaving", "Saving...", "Menyimpan..."},
    {"addEmployeeOffline", "Offline", "Luring (Offline)"},
    {"addEmployeeRequired", "Required", "Wajib diisi"},
    {"addEmployeeCreated", "User created", "Pengguna dibuat"},
    {"addEmployeeUpdated", "User updated", "Pengguna diperbarui"},
    {"addEmployeeCancel", "Cancel", "Batal"},
    {"addEmployeeGone", "the account is no longer at head office", "akun tidak ada lagi di kantor pusat"},
    {"roleItemCashier", "Cashier", "Kasir"},
    {"roleItemKitchen", "Kitchen Staff", "Staf Dapur"},
    {"roleItemFinance", "Finance", "Keuangan"},
    {"roleItemAccounting", "Accounting", "Akuntansi"},
    {"roleItemHr", "HR Staff", "Staf HR"},
    {"roleItemManager", "Manager", "Manajer"},
    {"roleItemOwner", "Owner", "Pemilik"},
});

// The language is the one current at the call. Labels set in the constructor therefore keep the
// language the screen was opened in.
QString addEmployeeText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// An account's fields as an edit compares them (the password apart: it is sent only when typed).
QJsonObject accountBody(const EmployeeAccountInput& in)
{
    // A missing text and an empty one both become "", so a field the server left null does not
    // count as changed when the form field is simply blank.
    const auto text = [](const std::optional<QString>& v) { return v.value_or(QString()); };
    // These keys are the ones accountFromBody reads back and accountFieldLabel looks up. A field
    // added here but not there would be lost when the merged body is turned into an input again.
    return QJsonObject{
        {QStringLiteral("username"), in.username},
        {QStringLiteral("full_name"), in.fullName},
        {QStringLiteral("role"), in.role},
        {QStringLiteral("branch_id"), in.branchId ? QJsonValue(*in.branchId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("position"), text(in.position)},
        {QStringLiteral("base_salary"), in.baseSalary},
        {QStringLiteral("join_date"), text(in.joinDate)},
        {QStringLiteral("bank_name"), text(in.bankName)},
        {QStringLiteral("bank_account_no"), text(in.bankAccountNo)},
        {QStringLiteral("bank_holder"), text(in.bankHolder)},
        {QStringLiteral("identity_no"), text(in.identityNo)},
    };
}

// The inverse of accountBody, used on the merged body of an edit. The password is not part of that
// body, so the caller has to put it back afterwards.
EmployeeAccountInput accountFromBody(const QJsonObject& b)
{
    const auto text = [&](const char* key) { return b.value(QLatin1String(key)).toString(); };
    EmployeeAccountInput in;
    in.username = text("username");
    in.fullName = text("full_name");
    in.role = text("role");
    const QJsonValue branch = b.value(QLatin1String("branch_id"));
    // Null means no branch, and leaves branchId unset.
    if (branch.isDouble())
        in.branchId = branch.toInteger();
    in.position = text("position");
    in.baseSalary = b.value(QLatin1String("base_salary")).toDouble();
    // An empty date stays unset instead of becoming an empty string; the other optional texts are
    // set even when they are blank.
    if (!text("join_date").isEmpty())
        in.joinDate = text("join_date");
    in.bankName = text("bank_name");
    in.bankAccountNo = text("bank_account_no");
    in.bankHolder = text("bank_holder");
    in.identityNo = text("identity_no");
    return in;
}

// Brings a stored account into the same shape the form produces, so that accountBody can turn the
// account as opened, the account as read again and the form's input into comparable bodies.
EmployeeAccountInput accountOf(const User& u)
{
    EmployeeAccountInput in;
    in.username = u.username();
    in.fullName = u.fullName().value_or(QString());
    in.role = u.role();
    if (u.branch())
        in.branchId = u.branch()->id();
    // An account without employment details keeps the input's defaults for everything in this
    // block.
    if (const auto& detail = u.employeeDetail()) {
        in.position = detail->position().value_or(QString());
        in.baseSalary = detail->baseSalary();
        // The format has to match the one _save uses for the picked date, or an untouched join
        // date would compare as a change.
        if (detail->joinDate())
            in.joinDate = detail->joinDate()->date().toString(QStringLiteral("yyyy-MM-dd"));
        in.bankName = detail->bankName().value_or(QString());
        in.bankAccountNo = detail->bankAccountNo().value_or(QString());
        in.bankHolder = detail->bankHolder().value_or(QString());
        in.identityNo = detail->identityNo().value_or(QString());
    }
    return in;
}

// Names a field for the user while an edit is merged. Keys without an entry, such as identity_no,
// come back as they are.
QString accountFieldLabel(const QString& key)
{
    static const QHash<QString, const char*> labels{
        {QStringLiteral("username"), "addEmployeeUsername"}, {QStringLiteral("full_name"), "addEmployeeFullName"},
        {QStringLiteral("position"), "addEmployeePosition"}, {QStringLiteral("base_salary"), "addEmployeeSalary"},
        {QStringLiteral("bank_name"), "addEmployeeBankName"},
    };
    const auto it = labels.constFind(key);
    return it == labels.constEnd() ? key : addEmployeeText(it.value());
}

// A role that is not in the table is shown by its raw name, so an unexpected value from the server
// still gets a readable item.
QString roleItemLabel(const QString& role)
{
    static const QHash<QString, const char*> keys{
        {QStringLiteral("cashier"), "roleItemCashier"}, {QStringLiteral("kitchen"), "roleItemKitchen"},
        {QStringLiteral("finance"), "roleItemFinance"}, {QStringLiteral("accounting"), "roleItemAccounting"},
        {QStringLiteral("hr"), "roleItemHr"},           {QStringLiteral("manager"), "roleItemManager"},
        {QStringLiteral("owner"), "roleItemOwner"},
    };
    const auto it = keys.constFind(role);
    return it == keys.cend() ? role : addEmployeeText(*it);
}

// A drop-down that runs `beforeOpen` and opens once it is done.
class EmployeeBranchCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // When set, this replaces the opening of the list: the popup appears only if the callback, or
    // work it starts, later calls openNow.
    std::function<void()> beforeOpen;
    // Calls the base class directly; going through the override would run beforeOpen again and
    // start another load.
    void openNow() { QComboBox::showPopup(); }

protected:
    // Qt calls this virtual method when the user opens the box by mouse or keyboard, which makes
    // it the one place to hold the list back.
    void showPopup() override
    {
        if (beforeOpen)
            beforeOpen();
        else
            QComboBox::showPopup();
    }
};

// Returns the framed card for the caller to place, and hands out through body the layout, already
// holding the heading, to which the caller adds its fields. The card owns that layout.
QFrame* addEmployeeCard(const QString& title, QWidget* parent, QVBoxLayout** body)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("employeeFormCard"));
    // The selector names the object, so the border and background apply to the frame and are not
    // inherited by the labels and fields inside it.
    card->setStyleSheet(QStringLiteral("#employeeFormCard { background: #FFFFFF; border: 1px solid %1; border-radius: 12px; }")
                            .arg(AppTheme::colorName(AppColors::border)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* heading = new QLabel(title, card);
    QFont f = heading->font();
    f.setPixelSize(16);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    *body = column;
    return card;
}

// Month names are Indonesian whatever the interface language, so 5 March 2024 reads "05 Maret
// 2024". This is for display only; the date sent uses yyyy-MM-dd.
QString indonesianDate(const QDate& date)
{
    return QLocale(QLocale::Indonesian, QLocale::Indonesia).toString(date, QStringLiteral("dd MMMM yyyy"));
}

} // namespace

// Lists the roles the signed-in user may pick from. An owner or hr user gets all seven; a manager
// gets cashier and kitchen; other roles get those two plus manager and owner.
QStringList AddEmployeeScreen::offeredRoles(const QString& signedInRole, const QString& chosen)
{
    QStringList roles{QStringLiteral("cashier"), QStringLiteral("kitchen")};
    const bool broad = signedInRole == QLatin1String("owner") || signedInRole == QLatin1String("hr");
    if (broad)
        roles << QStringLiteral("finance") << QStringLiteral("accounting") << QStringLiteral("hr");
    const bool manager = signedInRole == QLatin1String("manager");
    // A manager sees manager or owner only when the account already has that role, so the box can
    // show it. With chosen "manager" the list is cashier, kitchen, manager.
    if (!manager || chosen == QLatin1String("manager"))
        roles << QStringLiteral("manager");
    if (!manager || chosen == QLatin1String("owner"))
        roles << QStringLiteral("owner");
    return roles;
}

// The order matters: the widgets are built first, then the members and fields get their initial
// values, and only then do the refresh methods draw from them. A present user means edit mode for
// the whole life of the screen.
AddEmployeeScreen::AddEmployeeScreen(ProviderContainer& container, std::optional<User> user, QWidget* parent)
    : QWidget(parent), m_container(container), m_user(std::move(user))
{
    setObjectName(QStringLiteral("AddEmployeeScreen"));
    setWindowTitle(addEmployeeText(isEditMode() ? "editEmployeeTitle" : "addEmployeeTitle"));
    const std::optional<User>& signedIn = m_container.read(currentUserProvider);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    auto* host = new QWidget();
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);
    scroll->setWidget(host);
    page->addWidget(scroll, 1);

    // Adds a check that fails only on an empty value; _save runs it through validateFields.
    const auto requiredField = [this](FormField* field) {
        const QString message = addEmployeeText("addEmployeeRequired");
        // Blanks count as filled: the server judges the value.
        field->addValidator([message](const QString& value) { return value.isEmpty() ? message : QString(); });
    };

    // Account card
    QVBoxLayout* account = nullptr;
    column->addWidget(addEmployeeCard(addEmployeeText("addEmployeeAccountCard"), host, &account));
    m_fullName = new FormField(addEmployeeText("addEmployeeFullName"), host);
    m_fullName->setObjectName(QStringLiteral("fullNameField"));
    requiredField(m_fullName);
    account->addWidget(m_fullName);
    auto* userRow = new QHBoxLayout();
    m_username = new FormField(addEmployeeText("addEmployeeUsername"), host);
    m_username->setObjectName(QStringLiteral("usernameField"));
    requiredField(m_username);
    userRow->addWidget(m_username, 1);
    auto* roleColumn = new QVBoxLayout();
    auto* roleLabel = new QLabel(addEmployeeText("addEmployeeRole"), host);
    AppTheme::markFieldLabel(roleLabel);
    m_roleBox = new QComboBox(host);
    m_roleBox->setObjectName(QStringLiteral("roleChoice"));
    roleLabel->setBuddy(m_roleBox);
    m_roleBox->setAccessibleName(roleLabel->text());
    roleColumn->addWidget(roleLabel);
    roleColumn->addWidget(m_roleBox);
    roleColumn->addStretch(1);
    userRow->addLayout(roleColumn, 1);
    account->addLayout(userRow);
    m_password = new FormField(addEmployeeText(isEditMode() ? "addEmployeeNewPassword" : "addEmployeePassword"), host);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPassword(true);
    // In edit mode an empty password is accepted, and the hint below tells the user that it keeps
    // the current one.
    if (!isEditMode())
        requiredField(m_password);
    account->addWidget(m_password);
    if (isEditMode()) {
        auto* keep = new QLabel(addEmployeeText("addEmployeeKeepPassword"), host);
        keep->setObjectName(QStringLiteral("keepPasswordHint"));
        keep->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::textSecondary)));
        account->addWidget(keep);
    }
    // Without a signed-in user or a store, the general word for a branch is used in the label.
    const QString branchWord = signedIn && signedIn->store() ? signedIn->store()->shownBranchLabel() : auth::Store::shownBranchWord(false);
    auto* branchLabel = new QLabel(addEmployeeText("addEmployeeBranch").arg(branchWord), host);
    AppTheme::markFieldLabel(branchLabel);
    branchLabel->setWordWrap(true);
    account->addWidget(branchLabel);
    auto* branchRow = new QHBoxLayout();
    // Kept under its own type here because beforeOpen is not a member of QComboBox; m_branchBox
    // points to the same widget, and loadBranches casts it back.
    auto* branchBox = new EmployeeBranchCombo(host);
    m_branchBox = branchBox;
    m_branchBox->setObjectName(QStringLiteral("branchChoice"));
    m_branchBox->setPlaceholderText(QStringLiteral("-"));
    branchLabel->setBuddy(m_branchBox);
    m_branchBox->setAccessibleName(branchLabel->text());
    // Branches are fetched each time the list is opened. The returned task is dropped, and the
    // coroutine carries on by itself until it opens the popup.
    branchBox->beforeOpen = [this] { loadBranches(); };
    // The activated signal comes only from a user's pick, not from setCurrentIndex, so the refresh
    // at the end cannot call back into this handler.
    connect(m_branchBox, &QComboBox::activated, this, [this](int index) {
        const qint64 id = m_branchBox->itemData(index).toLongLong();
        // The branch is copied into m_branch before refreshBranch runs, because that call empties
        // m_branchChoices and shrinks the box to the chosen branch.
        for (const Branch& branch : std::as_const(m_branchChoices))
            if (branch.id() == id)
                m_branch = branch;
        refreshBranch();
    });
    branchRow->addWidget(m_branchBox, 1);
    m_clearBranch = new QToolButton(host);
    m_clearBranch->setObjectName(QStringLiteral("clearBranchButton"));
    m_clearBranch->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textSecondary)));
    m_clearBranch->setToolTip(QStringLiteral("Hapus Branch"));
    m_clearBranch->setAccessibleName(QStringLiteral("Hapus Branch"));
    m_clearBranch->setAutoRaise(true);
    connect(m_clearBranch, &QToolButton::clicked, this, [this] { setBranch(std::nullopt); });
    branchRow->addWidget(m_clearBranch);
    account->addLayout(branchRow);

    // Job card
    QVBoxLayout* job = nullptr;
    column->addWidget(addEmployeeCard(addEmployeeText("addEmployeeJobCard"), host, &job));
    auto* jobRow = new QHBoxLayout();
    m_position = new FormField(addEmployeeText("addEmployeePosition"), host);
    m_position->setObjectName(QStringLiteral("positionField"));
    jobRow->addWidget(m_position, 1);
    m_salary = new FormField(addEmployeeText("addEmployeeSalary"), host);
    m_salary->setObjectName(QStringLiteral("salaryField"));
    AmountInputFormatter().attach(m_salary);
    jobRow->addWidget(m_salary, 1);
    job->addLayout(jobRow);
    auto* joinCaption = new QLabel(addEmployeeText("addEmployeeJoinDate"), host);
    AppTheme::markFieldLabel(joinCaption);
    job->addWidget(joinCaption);
    m_joinDateButton = new QPushButton(host);
    m_joinDateButton->setObjectName(QStringLiteral("joinDateButton"));
    AppTheme::markFieldButton(m_joinDateButton);
    joinCaption->setBuddy(m_joinDateButton);
    connect(m_joinDateButton, &QPushButton::clicked, this, [this] { _pickJoinDate(); });
    job->addWidget(m_joinDateButton);

    // Personal card
    QVBoxLayout* personal = nullptr;
    column->addWidget(addEmployeeCard(addEmployeeText("addEmployeePersonalCard"), host, &personal));
    m_identity = new FormField(addEmployeeText("addEmployeeIdentity"), host);
    m_identity->setObjectName(QStringLiteral("identityField"));
    personal->addWidget(m_identity);
    auto* bankRow = new QHBoxLayout();
    m_bankName = new FormField(addEmployeeText("addEmployeeBankName"), host);
    m_bankName->setObjectName(QStringLiteral("bankNameField"));
    bankRow->addWidget(m_bankName, 1);
    m_bankAccount = new FormField(addEmployeeText("addEmployeeBankAccount"), host);
    m_bankAccount->setObjectName(QStringLiteral("bankAccountField"));
    bankRow->addWidget(m_bankAccount, 1);
    personal->addLayout(bankRow);
    m_bankHolder = new FormField(addEmployeeText("addEmployeeBankHolder"), host);
    m_bankHolder->setObjectName(QStringLiteral("bankHolderField"));
    personal->addWidget(m_bankHolder);
    column->addStretch(1);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(16, 8, 16, 16);
    m_saveButton = new QPushButton(this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setMinimumHeight(44);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    bottom->addWidget(m_saveButton, 1);
    page->addLayout(bottom);

    // Initial values
    m_joinDate = appClock().now().date();
    if (m_user) {
        m_username->setText(m_user->username());
        m_fullName->setText(m_user->fullName().value_or(QString()));
        m_role = m_user->role();
        m_branch = m_user->branch();
        if (const auto& detail = m_user->employeeDetail()) {
            m_position->setText(detail->position().value_or(QString()));
            m_bankName->setText(detail->bankName().value_or(QString()));
            m_bankAccount->setText(detail->bankAccountNo().value_or(QString()));
            m_bankHolder->setText(detail->bankHolder().value_or(QString()));
            m_identity->setText(detail->identityNo().value_or(QString()));
            // The text is remembered so that _save can tell a salary left alone from one that was
            // typed.
            m_shownSalary = AmountInputFormatter::format(detail->baseSalary());
            m_salary->setText(m_shownSalary);
            m_joinDate = detail->joinDate() ? std::optional<QDate>(detail->joinDate()->date()) : std::nullopt;
        }
    } else if (signedInIsManager()) {
        // A manager's new employee starts in the manager's own branch. It stays there, since the
        // box is disabled below and the clear button is hidden for managers.
        m_branch = signedIn->branch();
    }
    // A manager who opens their own account cannot change its role; other accounts keep the role
    // box enabled.
    const bool managerSelf = m_user && signedIn && signedInIsManager() && m_user->id() == signedIn->id();
    m_roleBox->setEnabled(!managerSelf);
    m_branchBox->setEnabled(!signedInIsManager());
    connect(m_roleBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Skips the changes refreshRoles causes itself while it refills the box, and the state
        // with nothing selected. Only a real pick may change m_role.
        if (m_fillingRoles || index < 0)
            return;
        m_role = m_roleBox->itemData(index).toString();
        // The offered roles depend on the chosen one, so the list is rebuilt. If a manager changes
        // an account from owner to cashier, owner drops out of the list.
        refreshRoles();
    });
    refreshRoles();
    refreshBranch();
    setJoinDate(m_joinDate);

    auto monitor = m_container.read(connectivityProvider);
    // Connected before the first query is started, so a change that arrives while that query is
    // waiting is still noticed.
    connect(monitor.get(), &ConnectivityMonitor::changed, this,
            [this](const QList<ConnectionKind>& kinds) { setOffline(kinds); });
    // Gives the button its text and state at once, as the first connectivity answer may come
    // later.
    refreshButton();
    _checkConnectivity();
}

AddEmployeeScreen::~AddEmployeeScreen() = default;

// Reads the current user on each call. With nobody signed in the answer is false.
bool AddEmployeeScreen::signedInIsManager() const
{
    const std::optional<User>& signedIn = m_container.read(currentUserProvider);
    return signedIn && signedIn->role() == QLatin1String("manager");
}

// Refills the role box for the signed-in user and the chosen role without changing m_role.
void AddEmployeeScreen::refreshRoles()
{
    const std::optional<User>& signedIn = m_container.read(currentUserProvider);
    const QStringList roles = offeredRoles(signedIn ? signedIn->role() : QString(), m_role);
    // Clearing the box and adding its first item both emit currentIndexChanged. Without this flag
    // the first item, cashier, would overwrite m_role before the right index is set.
    m_fillingRoles = true;
    m_roleBox->clear();
    for (const QString& role : roles)
        m_roleBox->addItem(roleItemLabel(role), role);
    // A role outside the offered list, such as finance seen by a manager, gives index -1: the box
    // shows no selection, but m_role keeps its value and is what gets saved.
    m_roleBox->setCurrentIndex(int(roles.indexOf(m_role)));
    m_fillingRoles = false;
}

// Redraws the branch box from m_branch. Outside a load the box holds at most the chosen branch,
// since the full list is fetched only when the user opens it.
void AddEmployeeScreen::refreshBranch()
{
    // During a load the items belong to loadBranches, so only the selection and the clear button
    // are updated.
    if (!m_loadingBranches) {
        m_branchBox->clear();
        m_branchChoices.clear();
        if (m_branch) {
            m_branchChoices.append(*m_branch);
            m_branchBox->addItem(m_branch->name(), m_branch->id());
        }
    }
    // Stays -1 when no branch is chosen or its id is not in the box, which makes the box show its
    // "-" placeholder.
    int index = -1;
    for (int i = 0; m_branch && i < m_branchBox->count(); ++i)
        if (m_branchBox->itemData(i).toLongLong() == m_branch->id())
            index = i;
    m_branchBox->setCurrentIndex(index);
    m_clearBranch->setVisible(m_branch.has_value() && !signedInIsManager());
}

void AddEmployeeScreen::setBranch(std::optional<Branch> branch)
{
    m_branch = std::move(branch);
    refreshBranch();
}

// Fetches the branches, fills the box and then opens it. This is the second half of opening the
// list, which EmployeeBranchCombo left to its callback.
QCoro::Task<> AddEmployeeScreen::loadBranches()
{
    // Opening the box again during a load is ignored, so one load fills the box and opens it once.
    if (m_loadingBranches)
        co_return;
    m_loadingBranches = true;
    // The screen or the container may be destroyed during the wait. Both guards are taken
    // beforehand and live in the coroutine, so they can be tested without touching a member.
    QPointer<AddEmployeeScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(branchRepositoryProvider);
    auto task = repository->getBranches();
    const Result<QList<Branch>> branches = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    m_branchBox->clear();
    // A failed read is treated as an empty list.
    m_branchChoices = branches ? *branches : QList<Branch>();
    for (const Branch& branch : std::as_const(m_branchChoices))
        m_branchBox->addItem(branch.name(), branch.id());
    // Must run while m_loadingBranches is still true. With the flag already cleared it would throw
    // away the list just added and leave only the chosen branch.
    refreshBranch();
    m_loadingBranches = false;
    // The box may have been hidden or disabled during the wait, in which case no popup should
    // appear. The cast holds because the constructor creates m_branchBox as an
    // EmployeeBranchCombo.
    if (m_branchBox->isVisible() && m_branchBox->isEnabled())
        static_cast<EmployeeBranchCombo*>(m_branchBox)->openNow();
}

// Keeps the date, the button's text and its accessible name in step, so changes after construction
// should come through here instead of setting m_joinDate directly.
void AddEmployeeScreen::setJoinDate(std::optional<QDate> date)
{
    m_joinDate = std::move(date);
    m_joinDateButton->setText(m_joinDate ? indonesianDate(*m_joinDate) : QStringLiteral("Pilih Tanggal"));
    m_joinDateButton->setAccessibleName(addEmployeeText("addEmployeeJoinDate") + QStringLiteral(": ") + m_joinDateButton->text());
}

QCoro::Task<> AddEmployeeScreen::_pickJoinDate()
{
    QPointer<AddEmployeeScreen> self(this);
    // The calendar runs from 1 January 2000 to 1 January 2100 and opens on the held date, or on
    // today if there is none.
    auto shown = showDatePicker(this, addEmployeeText("addEmployeeJoinDate"), QDate(2000, 1, 1), QDate(2100, 1, 1),
                                m_joinDate.value_or(appClock().now().date()), QStringLiteral("joinDateCalendar"));
    const std::optional<QDate> picked = co_await std::move(shown);
    // A dialog closed without a pick gives no date, and the held one stays.
    if (self && picked)
        self->setJoinDate(*picked);
}

void AddEmployeeScreen::setOffline(const QList<ConnectionKind>& kinds)
{
    // The monitor's signal and the first query can report the same state; a repeat changes
    // nothing.
    if (m_lastKinds == kinds)
        return;
    m_lastKinds = kinds;
    // An empty list or None as the single entry means offline. None next to another kind still
    // counts as online.
    m_offline = kinds.isEmpty() || (kinds.size() == 1 && kinds.first() == ConnectionKind::None);
    refreshButton();
}

// Asks for the present state once, because the monitor's signal reports only later changes.
QCoro::Task<> AddEmployeeScreen::_checkConnectivity()
{
    auto monitor = m_container.read(connectivityProvider);
    QPointer<AddEmployeeScreen> self(this);
    const QList<ConnectionKind> kinds = co_await monitor->currentKinds();
    if (self)
        self->setOffline(kinds);
}

// Derives the button from m_busy and m_offline, so it has to be called after either changes. A
// running save takes precedence in the text, and the button is enabled only when neither is set.
void AddEmployeeScreen::refreshButton()
{
    if (m_busy)
        m_saveButton->setText(addEmployeeText("addEmployeeSaving"));
    else
        m_saveButton->setText(addEmployeeText(m_offline ? "addEmployeeOffline" : "addEmployeeSave"));
    m_saveButton->setAccessibleName(m_saveButton->text());
    m_saveButton->setEnabled(!m_busy && !m_offline);
}

// Checks the form, collects the input and then either merges and updates or creates. Each path
// that returns with the screen still alive after m_busy is set must clear it and refresh the
// button, or the form stays locked.
QCoro::Task<> AddEmployeeScreen::_save()
{
    if (m_busy)
        co_return;
    if (m_offline) {
        showSnackBar(addEmployeeText("addEmployeeOffline"));
        co_return;
    }
    if (!validateFields({m_fullName, m_username, m_password, m_salary}))
        co_return;
    // Without a sign-in token nothing is sent, and the form stays as it is.
    if (!m_container.read(authTokenProvider))
        co_return;
    // Set before the first wait, so a second click during the request returns at the top.
    m_busy = true;
    refreshButton();

    EmployeeAccountInput input;
    input.username = m_username->text();
    input.password = m_password->text();
    input.fullName = m_fullName->text();
    input.role = m_role;
    if (m_branch)
        input.branchId = m_branch->id();
    input.position = m_position->text();
    // A salary that is empty or cannot be read as an amount is taken as 0.
    input.baseSalary = AmountInputFormatter::read(m_salary->text()).value_or(0);
    // The field shows a salary that is not whole rounded; left as shown, the salary stays as held.
    if (m_user && m_user->employeeDetail() && m_salary->text() == m_shownSalary)
        input.baseSalary = m_user->employeeDetail()->baseSalary();
    if (m_joinDate)
        input.joinDate = m_joinDate->toString(QStringLiteral("yyyy-MM-dd"));
    input.bankName = m_bankName->text();
    input.bankAccountNo = m_bankAccount->text();
    input.bankHolder = m_bankHolder->text();
    input.identityNo = m_identity->text();

    QPointer<AddEmployeeScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);
    const bool editing = isEditMode();
    // Holds an error until one of the two branches below assigns the real outcome.
    Result<std::optional<User>> result = Err(QString());
    if (editing) {
        // Only what the user changed goes, over the account as head office holds it now.
        const qint64 id = m_user->id();
        auto reading = repository->getUsers();
        const Result<RecordList<User>> all = co_await std::move(reading);
        if (!self || !*alive)
            co_return;
        // Starts as the reason there is nothing to merge with: the read's own error, or a text
        // saying the account is gone. The loop replaces it once the id is found; after a failed
        // read it runs over an empty list.
        Result<QJsonObject> current = Err(all ? addEmployeeText("addEmployeeGone") : all.error());
        for (const User& u : all ? *all : RecordList<User>())
            if (u.id() == id)
                current = accountBody(accountOf(u));
        const EditFieldNames names{[](const QString& key) { return accountFieldLabel(key); }, {}};
        // The first body is the account as this screen opened it, the second what the form holds
        // now, the third what head office holds now. The difference between the first two is what
        // the user changed.
        auto merging = editToSend(this, accountBody(accountOf(*m_user)), accountBody(input), current, names);
        const EditToSend edit = co_await std::move(merging);
        if (!self || !*alive)
            co_return;
        // No body means there is nothing to send. A refusal is shown if there is one; either way
        // the form is unlocked and stays open with its values.
        if (!edit.body) {
            m_busy = false;
            refreshButton();
            if (!edit.refusal.isEmpty())
                showSnackBar(edit.refusal, SnackBarKind::Error);
            co_return;
        }
        EmployeeAccountInput merged = accountFromBody(*edit.body);
        // The bodies compared above leave the password out, so the typed one is added here; if it
        // were not, a new password would be dropped.
        merged.password = input.password;
        auto task = repository->updateUser(id, merged);
        result = co_await std::move(task);
    } else {
        const auto text = [](const std::optional<QString>& value) { return value.value_or(QString()); };
        // The key is requested for the complete body, password included, unlike accountBody. A
        // field added to the form needs an entry here too if the key is to take it into account.
        const KeyedWrite write{m_createKey.forBody(QJsonObject{
            {QStringLiteral("username"), input.username},
            {QStringLiteral("password"), input.password},
            {QStringLiteral("full_name"), input.fullName},
            {QStringLiteral("role"), input.role},
            {QStringLiteral("branch_id"), input.branchId ? QJsonValue(*input.branchId) : QJsonValue()},
            {QStringLiteral("position"), text(input.position)},
            {QStringLiteral("base_salary"), input.baseSalary},
            {QStringLiteral("join_date"), text(input.joinDate)},
            {QStringLiteral("bank_name"), text(input.bankName)},
            {QStringLiteral("bank_account_no"), text(input.bankAccountNo)},
            {QStringLiteral("bank_holder"), text(input.bankHolder)},
            {QStringLiteral("identity_no"), text(input.identityNo)}})};
        auto task = repository->createUser(input, write);
        result = co_await std::move(task);
    }
    // Both branches end in a wait, so the screen is checked once more before its members are used.
    if (!self || !*alive)
        co_return;
    // Unlocked before the result is examined, so after an error the user can correct the values
    // and save again.
    m_busy = false;
    refreshButton();
    if (!result) {
        showSnackBar(result.error(), SnackBarKind::Error);
        co_return;
    }
    showSnackBar(addEmployeeText(editing ? "addEmployeeUpdated" : "addEmployeeCreated"), SnackBarKind::Success);
    // Emitted before the pop, so directly connected listeners hear of the save while the screen is
    // still in place. Without a navigator the screen just stays open.
    Q_EMIT saved();
    if (Navigator* nav = Navigator::of(this))
        nav->pop();
}
