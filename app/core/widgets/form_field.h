#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;

// A labelled line edit with its message under it. Validators run only on validate() (the form's
// submit); a message stays until the next validate() or setError().
class FormField : public QWidget {
    Q_OBJECT
public:
    // Returns the message to show, or an empty text when the value is fine.
    using Validator = std::function<QString(const QString& value)>;

    explicit FormField(const QString& label, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QLabel* label() const { return m_label; }
    QLabel* errorLabel() const { return m_error; }

    QString text() const;
    void setText(const QString& text);
    void setPlaceholder(const QString& text);
    void setPassword(bool password);

    void addValidator(Validator validator);
    // Runs the validators in order and shows the first message; true when none complained.
    bool validate();
    // Shows a message from elsewhere (a server answer); empty clears it.
    void setError(const QString& message);
    QString errorText() const;

Q_SIGNALS:
    // Enter pressed in the field.
    void submitted();

private:
    QLabel* m_label = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_error = nullptr;
    std::vector<Validator> m_validators;
};

// Validates every field (so every message shows) and focuses the first invalid one.
bool validateFields(const QList<FormField*>& fields);

namespace validators {
using Validator = FormField::Validator;
Validator required(QString message);
Validator minLength(int length, QString message);
Validator email(QString message);
} // namespace validators
