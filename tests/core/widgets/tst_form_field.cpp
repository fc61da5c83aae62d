/*
 * Checks how a form field ties its label and error text to its input, and when its validators run.
 * The second test takes one pair of fields through typing, a failed submit, a cleared input and a
 * passing submit, so each step builds on the error state left by the one before.
 */
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "core/widgets/form_field.h"

class TestFormField : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void labelNamesTheInput()
    {
        FormField field(QStringLiteral("Email"));
        QCOMPARE(field.label()->buddy(), field.lineEdit());
        QCOMPARE(field.lineEdit()->accessibleName(), QStringLiteral("Email"));
    }

    void validatesOnlyOnSubmit()
    {
        FormField email(QStringLiteral("Email"));
        // Both rules are needed: "kasir@" passes the first and fails the second, while the cleared
        // input later gets the first one's message.
        email.addValidator(validators::required(QStringLiteral("Email wajib diisi")));
        email.addValidator(validators::email(QStringLiteral("Format email tidak valid")));
        FormField password(QStringLiteral("Password"));
        // Nothing is typed here before the first submit, so 0 characters fall short of 8;
        // "rahasia123" later has 10.
        password.addValidator(validators::minLength(8, QStringLiteral("Minimal 8 karakter")));

        QTest::keyClicks(email.lineEdit(), QStringLiteral("kasir@"));
        QVERIFY(email.errorText().isEmpty());
        QVERIFY(email.errorLabel()->isHidden());

        // Every field shows its first message, not only the first invalid field.
        QVERIFY(!validateFields({&email, &password}));
        QCOMPARE(email.errorText(), QStringLiteral("Format email tidak valid"));
        QCOMPARE(password.errorText(), QStringLiteral("Minimal 8 karakter"));
        QVERIFY(!email.errorLabel()->isHidden());
        QCOMPARE(email.lineEdit()->accessibleDescription(), QStringLiteral("Format email tidak valid"));

        // The message stays while typing, until the next submit.
        email.lineEdit()->clear();
        QCOMPARE(email.errorText(), QStringLiteral("Format email tidak valid"));
        QVERIFY(!email.validate());
        QCOMPARE(email.errorText(), QStringLiteral("Email wajib diisi"));

        email.setText(QStringLiteral("kasir@toko.id"));
        password.setText(QStringLiteral("rahasia123"));
        QVERIFY(validateFields({&email, &password}));
        QVERIFY(email.errorText().isEmpty());
        QVERIFY(email.errorLabel()->isHidden());
    }
};

QTEST_MAIN(TestFormField)
#include "tst_form_field.moc"
