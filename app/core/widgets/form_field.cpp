/*
 * Builds a labelled input whose rules are functions that return a message, empty meaning valid.
 * validate() feeds the current text to them in the order they were added and hands the first
 * message to setError(), which updates the error label and the accessible description together.
 * validateFields() runs this over a form and moves the focus.
 */
#include "core/widgets/form_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"

FormField::FormField(const QString& label, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_label = new QLabel(label, this);
    m_edit = new QLineEdit(this);
    m_edit->setAccessibleName(label);
    m_label->setBuddy(m_edit);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->setWordWrap(true);
    // Messages can come from elsewhere, so markup in them is shown as written.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(AppColors::error).name()));
    m_error->hide();

    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addWidget(m_error);
    // Focus given to the whole field lands in the edit.
    setFocusProxy(m_edit);

    connect(m_edit, &QLineEdit::returnPressed, this, &FormField::submitted);
}

QString FormField::text() const
{
    return m_edit->text();
}

void FormField::setText(const QString& text)
{
    m_edit->setText(text);
}

void FormField::setPlaceholder(const QString& text)
{
    m_edit->setPlaceholderText(text);
}

void FormField::setPassword(bool password)
{
    m_edit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

void FormField::addValidator(Validator validator)
{
    m_validators.push_back(std::move(validator));
}

bool FormField::validate()
{
    for (const auto& validator : m_validators) {
        const QString message = validator(text());
        if (!message.isEmpty()) {
            setError(message);
            return false;
        }
    }
    // Clears the message an earlier failed run left behind.
    setError({});
    return true;
}

void FormField::setError(const QString& message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    // Screen readers hear the message with the field.
    m_edit->setAccessibleDescription(message);
}

QString FormField::errorText() const
{
    return m_error->text();
}

bool validateFields(const QList<FormField*>& fields)
{
    FormField* firstInvalid = nullptr;
    // validate() stands first in the condition so that it runs for every field; after the first
    // failure, the other order would skip the rest.
    for (auto* field : fields)
        if (!field->validate() && !firstInvalid)
            firstInvalid = field;
    if (firstInvalid)
        firstInvalid->lineEdit()->setFocus(Qt::OtherFocusReason);
    return firstInvalid == nullptr;
}

namespace validators {

Validator required(QString message)
{
    // A value of spaces only counts as empty.
    return [message](const QString& value) { return value.trimmed().isEmpty() ? message : QString(); };
}

Validator minLength(int length, QString message)
{
    // Nothing is trimmed here: with length 8, seven letters fail and eight spaces pass.
    return [length, message](const QString& value) { return value.size() < length ? message : QString(); };
}

Validator email(QString message)
{
    return [message](const QString& value) {
        static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
        return pattern.match(value.trimmed()).hasMatch() ? QString() : message;
    };
}

} // namespace validators
