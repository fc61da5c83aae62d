/*
 * Drives the payment onboarding screen and its two dialogs, the one-time-code dialog and the
 * payout dialog, against a scripted test server and a clock the tests move by hand. Before each
 * test, init() registers answers that read or change the fixture's store record, so what one
 * request changes can show up in a later read. A test sets the role or the store first, then opens
 * the screen, clicks, waits with settle() and finally checks the recorded requests beside the
 * visible texts. Payout rules and channel lists are also checked directly, without the screen.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QtTest>

#include "features/payment/gateway_test_fixture.h"
#include "features/payment/presentation/payment_onboarding_screen.h"
#include "features/payment/presentation/payout_dialogs.h"
#include "features/store/data/store_repository.h"
#include "support/log_capture.h"

namespace {

QJsonObject channel(const char* code, const char* name, const char* category, const char* currency = "IDR")
{
    return QJsonObject{{"channel_code", code}, {"channel_name", name}, {"channel_category", category}, {"currency", currency}};
}

// The mix matters to amountsAndChannels(): the order is not sorted, categories differ in case, and
// PH_BDO is the one entry in PHP. Filtering for IDR must therefore drop exactly that entry and
// leave three.
const QJsonArray kChannels{channel("ID_MANDIRI", "Mandiri", "bank"), channel("PH_BDO", "BDO", "BANK", "PHP"),
                           channel("ID_BCA", "BCA", "bank"), channel("ID_OVO", "OVO", "EWALLET")};

// Types one character into each box by index rather than into whichever box has focus, so it does
// not depend on the dialog moving the focus. The code must not be longer than the dialog has
// boxes, and its characters must fit Latin-1.
void typeCode(ModernOTPDialog* dialog, const QString& code)
{
    for (int i = 0; i < code.size(); ++i)
        QTest::keyClick(dialog->box(i), code.at(i).toLatin1());
}

} // namespace

class TestPaymentOnboardingScreen : public QObject {
    Q_OBJECT

    GatewayTestFixture f;
    // Both this and balanceFails are read by the balance handler when a request arrives, so a test
    // can change them halfway and the next read sees the new value without a new handler.
    double balance = 20000;
    bool balanceFails = false;

    // Puts a live account with a complete payout destination into the store record. Call it before
    // open(), so the screen loads these values. With the default number the payout section opens
    // locked; with an empty number it opens unlocked, which lets a test edit and save without
    // going through the code dialog.
    void useAccountStore(const QString& storedNumber = QStringLiteral("5550001"))
    {
        f.store.insert("xendit_account_id", "acc_1");
        f.store.insert("xendit_account_status", "LIVE");
        f.store.insert("xendit_payout_bank_code", "ID_BCA");
        f.store.insert("xendit_payout_account_number", storedNumber);
        f.store.insert("xendit_payout_account_name", "Budi Santoso");
    }
    // Waits until the channel picker is filled. Someone other than the owner causes no requests,
    // so the picker would stay empty and the second condition ends the wait. The result of
    // settle() is not checked here, so a timeout shows up only in the caller's own checks.
    PaymentOnboardingScreen* open()
    {
        auto* screen = f.open<PaymentOnboardingScreen>();
        settle([&] { return screen->channelPicker()->count() > 0 || !screen->isOwner(); });
        return screen;
    }
    // Gives null both when no modal dialog is open and when the open one is of another type. Tests
    // rely on that: comparing with nullptr serves as the check that the dialog has opened or
    // closed.
    ModernOTPDialog* otpDialog() { return qobject_cast<ModernOTPDialog*>(modalDialog()); }
    PayoutDialog* payoutDialog() { return qobject_cast<PayoutDialog*>(modalDialog()); }

private Q_SLOTS:
    void initTestCase() { applyAppTheme(); }
    void init()
    {
        f.setUp();
        // Qt Test runs all test functions on one object, so whatever an earlier test left in these
        // fields has to be reset here.
        balance = 20000;
        balanceFails = false;
        f.server->on("GET", "/api/store/payment/xendit/payout-channels", StandInAnswer{200, QJsonObject{{"data", kChannels}}});
        f.server->on("GET", "/api/store/payment/xendit/balance", [this](const RecordedRequest&) {
            return balanceFails ? StandInAnswer::error(503, "Gateway sedang sibuk")
                                : StandInAnswer{200, QJsonObject{{"balance", balance}}};
        });
        // Changes the store record as well as answering, so a store read after the activation
        // finds the new account.
        f.server->on("POST", "/api/store/payment/xendit/enable", [this](const RecordedRequest&) {
            f.store.insert("xendit_account_id", "acc_new");
            f.store.insert("xendit_account_status", "INVITED");
            return StandInAnswer{200, f.store};
        });
        // A lambda is used because the answer must hold the store record as it is when the request
        // arrives. A fixed answer would keep the record as it was during init().
        f.server->on("PUT", "/api/store/payment/xendit/account", [this](const RecordedRequest&) { return StandInAnswer{200, f.store}; });
        // Refused by default, so a save that sends a status change without need fails visibly in
        // tests that expect success.
        f.server->on("PUT", "/api/store/payment/xendit/status", StandInAnswer::error(400, "Akun sedang ditinjau"));
        f.server->on("POST", "/api/store/payment/payout-security/request",
                     StandInAnswer{200, QJsonObject{{"email", "owner@kopisenja.test"}}});
        // Accepts a single code and hands out a recognisable token. The unlocking test later looks
        // for both strings in the log and for the token in the saved body.
        f.server->on("POST", "/api/store/payment/payout-security/verify", [](const RecordedRequest& request) {
            if (request.jsonObject().value("code").toString() != QLatin1String("246810"))
                return StandInAnswer::error(400, "Kode verifikasi salah");
            return StandInAnswer{200, QJsonObject{{"payout_verification_token", "pvt-SECRET-1"}}};
        });
        f.server->on("POST", "/api/store/payment/xendit/payout",
                     StandInAnswer{200, QJsonObject{{"payout", QJsonObject{{"id", "disb_1"}, {"status", "PENDING"}}}}});
    }
    void cleanup()
    {
        // A failed QVERIFY returns from the test at once and can leave its dialog open. It is
        // deleted before tearDown() so that it does not outlive the fixture's state.
        if (QWidget* dialog = modalDialog())
            delete dialog;
        f.tearDown();
    }

    void activationPostsEnableThenTheStoreAndCloses()
    {
        f.host->nav->push(new QWidget()); // the payment methods page below
        auto* screen = open();
        QVERIFY(!screen->_isUpdate());
        // isHidden() tells whether the widget itself was hidden, whatever the state of its
        // parents, so these checks do not depend on the window being shown.
        QVERIFY(screen->balanceCard()->isHidden() && screen->historyButton()->isHidden());
        QVERIFY(screen->payoutSection()->isHidden());
        QCOMPARE(screen->mainButton()->text(), QStringLiteral("Aktifkan Sekarang"));
        QCOMPARE(screen->businessNameField()->text(), QStringLiteral("Kopi Senja"));
        QCOMPARE(screen->emailField()->text(), QStringLiteral("owner@kopisenja.test"));
        saveScreenshot(f.host->window, "gateway_activation");
        // The QPointer turns null when the screen is destroyed, which is how the test sees that
        // the screen closed itself. The plain pointer must not be used after that wait.
        QPointer<PaymentOnboardingScreen> alive(screen);
        screen->mainButton()->click();
        QVERIFY(settle([&] { return !alive; }));
        QCOMPARE(f.snack(), QStringLiteral("Aktivasi berhasil. Silakan cek email Anda."));
        const auto sent = f.server->requests();
        QStringList order;
        // Reads are left out because their number and timing do not matter here. What counts is
        // that the account is enabled before the store is saved.
        for (const RecordedRequest& r : sent)
            if (r.method != QLatin1String("GET"))
                order << r.method + QLatin1Char(' ') + r.path;
        QCOMPARE(order, (QStringList{"POST /api/store/payment/xendit/enable", "PUT /api/store"}));
        QCOMPARE(f.server->requestsTo("POST", "/api/store/payment/xendit/enable").first().jsonObject(),
                 (QJsonObject{{"email", "owner@kopisenja.test"}, {"business_name", "Kopi Senja"}}));
        // Nothing stored: empty texts go back, no bank code and no token.
        QCOMPARE(f.server->requestsTo("PUT", "/api/store").first().jsonObject(),
                 (QJsonObject{{"xendit_payout_account_number", ""}, {"xendit_payout_account_name", ""}}));
    }

    // The back office opened the account, then its answer was lost (a gateway's 504): the failure
    // is said, the store record is read again, and a second press updates that account rather than
    // open a second one.
    void anActivationWhoseAnswerWasLostOpensOneAccount()
    {
        // Replaces the handler from init(). The record changes just as in a successful activation,
        // but the caller gets a 504 with an HTML body, so no error message can be read from JSON.
        f.server->on("POST", "/api/store/payment/xendit/enable", [this](const RecordedRequest&) {
            f.store.insert("xendit_account_id", "acc_new");
            f.store.insert("xendit_account_status", "INVITED");
            f.store.insert("is_xendit_active", true);
            return StandInAnswer::raw(504, "<html>Gateway Time-out</html>", "text/html");
        });
        auto* screen = open();
        QVERIFY(!screen->_isUpdate());
        screen->mainButton()->click();
        // No successful answer reached the screen, so _isUpdate() can turn true only through the
        // store record being read again.
        QVERIFY(settle([&] { return !screen->isLoading() && screen->_isUpdate(); }));
        QCOMPARE(f.snack(), QStringLiteral("Xendit activation failed"));
        QVERIFY(f.server->requestsTo("PUT", "/api/store").isEmpty());
        screen->mainButton()->click();
        QVERIFY(settle([&] { return !screen->isLoading() && !f.server->requestsTo("PUT", "/api/store").isEmpty(); }));
        // One POST in total proves the second press did not enable again; the account PUT is what
        // it sent instead.
        QCOMPARE(f.server->requestsTo("POST", "/api/store/payment/xendit/enable").size(), 1);
        QCOMPARE(f.server->requestsTo("PUT", "/api/store/payment/xendit/account").size(), 1);
    }

    void refusedStatusChangeSendsNothingElse()
    {
        useAccountStore();
        auto* screen = open();
        QVERIFY(screen->activeSwitch()->isChecked());
        // Switching off hides the balance card at once, before anything is saved.
        screen->activeSwitch()->setChecked(false);
        QVERIFY(screen->balanceCard()->isHidden());
        screen->mainButton()->click();
        QVERIFY(settle([&] { return !screen->isLoading(); }));
        QCOMPARE(f.snack(), QStringLiteral("Akun sedang ditinjau"));
        QCOMPARE(f.server->requestsTo("PUT", "/api/store/payment/xendit/status").first().jsonObject(),
                 (QJsonObject{{"is_active", false}}));
        // The status change goes first, and its refusal ends the save. Were the later steps still
        // sent, account and payout data would change although the user was told of a failure.
        QVERIFY(f.server->requestsTo("PUT", "/api/store/payment/xendit/account").isEmpty());
        QVERIFY(f.server->requestsTo("PUT", "/api/store").isEmpty());
    }

    void unlockingWaitsAMinuteAndTheTokenTravelsUnlogged()
    {
        useAccountStore();
        auto* screen = open();
        QVERIFY(screen->_isPayoutLocked());
        QVERIFY(!screen->payoutBox()->isEnabled());
        QVERIFY(!screen->unlockButton()->isHidden());
        saveScreenshot(f.host->window, "gateway_account_locked");

        screen->unlockButton()->click();
        QVERIFY(settle([&] { return otpDialog() != nullptr; }));
        QCOMPARE(otpDialog()->email(), QStringLiteral("owner@kopisenja.test"));
        QCOMPARE(otpDialog()->countdownText(), QStringLiteral("Kirim ulang dalam 60s"));
        // Cancelling does not reset the wait: the minute keeps running from the request that was
        // sent, as the next steps show.
        otpDialog()->cancelButton()->click();
        QVERIFY(settle([&] { return otpDialog() == nullptr; }));

        // Within the minute nothing is sent, and the wait is counted down.
        f.clock->advance(45 * 1000);
        screen->unlockButton()->click();
        // Waiting on the first word alone and comparing the full text afterwards makes a wrong
        // number of seconds show up as a readable mismatch instead of a timeout. With 45 of 60
        // seconds gone, 15 remain.
        QVERIFY(settle([&] { return f.snack().startsWith("Mohon"); }));
        QCOMPARE(f.snack(), QStringLiteral("Mohon tunggu 15 detik lagi."));
        f.clock->advance(14 * 1000);
        screen->unlockButton()->click();
        // The earlier message also starts with "Mohon", so this wait needs the full text. 45 + 14
        // = 59 seconds have passed, which leaves 1.
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Mohon tunggu 1 detik lagi."); }));
        QCOMPARE(f.server->requestsTo("POST", "/api/store/payment/payout-security/request").size(), 1);

        // This completes the 60 seconds, so the limit is inclusive: at exactly one minute a new
        // code may be requested.
        f.clock->advance(1000);
        screen->unlockButton()->click();
        QVERIFY(settle([&] { return otpDialog() != nullptr; }));
        QCOMPARE(f.server->requestsTo("POST", "/api/store/payment/payout-security/request").size(), 2);
        ModernOTPDialog* dialog = otpDialog();
        // A refused code empties the boxes for another try.
        typeCode(dialog, "111111");
        // Filling the sixth box starts the check without any button. Both conditions are needed:
        // before the check begins isVerifying() is false too, but the last box still holds its
        // digit.
        QVERIFY(settle([&] { return !dialog->isVerifying() && dialog->box(5)->text().isEmpty(); }));
        QCOMPARE(f.snack(), QStringLiteral("Kode verifikasi salah"));
        for (int i = 0; i < 6; ++i)
            QVERIFY(dialog->box(i)->text().isEmpty());
        QVERIFY(dialog->isVisible());

        // Capturing starts here so that it covers the accepted code, the token in the answer and
        // the token in the save.
        LogCapture log("quorvel.http");
        typeCode(dialog, "246810");
        QVERIFY(settle([&] { return otpDialog() == nullptr; }));
        QCOMPARE(f.snack(), QStringLiteral("Berhasil! Pengaturan rekening dibuka."));
        QVERIFY(screen->hasVerificationToken());
        QVERIFY(!screen->_isPayoutLocked());
        QVERIFY(screen->payoutBox()->isEnabled());

        screen->accountNumberField()->setText("8880002");
        screen->mainButton()->click();
        QVERIFY(settle([&] { return f.snack() == QStringLiteral("Pengaturan pembayaran diperbarui."); }));
        // The switch was not touched, so no status change may go out; the handler from init()
        // would have refused it.
        QVERIFY(f.server->requestsTo("PUT", "/api/store/payment/xendit/status").isEmpty());
        QCOMPARE(f.server->requestsTo("PUT", "/api/store").last().jsonObject(),
                 (QJsonObject{{"xendit_payout_bank_code", "ID_BCA"},
                              {"xendit_payout_account_number", "8880002"},
                              {"xendit_payout_account_name", "Budi Santoso"},
                              {"payout_verification_token", "pvt-SECRET-1"}}));
        QVERIFY2(!log.text().contains(QLatin1String("pvt-SECRET-1")), qPrintable(log.text()));
        QVERIFY2(!log.text().contains(QLatin1String("246810")), qPrintable(log.text()));
        // Shows that the capture really recorded the save. Without it, the two checks above would
        // also pass on an empty log.
        QVERIFY(log.text().contains(QLatin1String("/store")));
        // The token is spent: the section locks again.
        QVERIFY(!screen->hasVerificationToken());
        QVERIFY(settle([&] { return screen->_isPayoutLocked(); }));
    }

    // The back office changes the payout account (its name, its bank, or its number too) while
    // the screen is open; the owner changes the number. The save lays only the number over the
    // account as the store record read at the save holds it, and asks when both changed it.
    // Without that record (the account call fails) no payout goes.
    void payoutSendsOnlyWhatTheOwnerChanged_data()
    {
        QTest::addColumn<QString>("theirNumber"); // set at the back office; "" leaves it
        QTest::addColumn<int>("accountStatus");
        QTest::addColumn<int>("answer");          // to the clash question: 1 save mine, 0 cancel, -1 none asked
        QTest::addColumn<QJsonObject>("sent");    // the payout PUT's body; empty: none sent
        // The expected merge: bank and name from the back office, number from the owner. There is
        // no token in it, because the section was never locked.
        const QJsonObject kept{{"xendit_payout_bank_code", "ID_MANDIRI"},
                               {"xendit_payout_account_number", "8880002"},
                               {"xendit_payout_account_name", "Budi S."}};
        QTest::newRow("bank and name there, number here: all kept") << QString() << 200 << -1 << kept;
        QTest::newRow("number on both sides, mine when asked") << "7770001" << 200 << 1 << kept;
        QTest::newRow("number on both sides, cancelled") << "7770001" << 200 << 0 << QJsonObject{};
        QTest::newRow("store record not read (503): nothing sent") << QString() << 503 << -1 << QJsonObject{};
    }
    void payoutSendsOnlyWhatTheOwnerChanged()
    {
        QFETCH(QString, theirNumber);
        QFETCH(int, accountStatus);
        QFETCH(int, answer);
        QFETCH(QJsonObject, sent);
        // An empty stored number keeps the section unlocked, so the number can be typed without a
        // code.
        useAccountStore(QString());
        f.server->on("PUT", "/api/store/payment/xendit/account", [&](const RecordedRequest&) {
            return accountStatus == 200 ? StandInAnswer{200, f.store} : StandInAnswer::error(accountStatus, "Gateway sedang sibuk");
        });
        // Merges the sent keys into the record as a back end would, but keeps the one-time token
        // out of it. The last check of this test reads the merged result.
        f.server->on("PUT", "/api/store", [this](const RecordedRequest& r) {
            const QJsonObject changes = r.jsonObject();
            for (auto it = changes.begin(); it != changes.end(); ++it)
                if (it.key() != QLatin1String("payout_verification_token"))
                    f.store.insert(it.key(), it.value());
            return StandInAnswer{200, f.store};
        });
        auto* screen = open();
        QVERIFY(!screen->_isPayoutLocked());
        // Changed only after the screen has loaded, so the screen still holds ID_BCA and the old
        // name. Done before open(), there would be no difference to merge.
        f.store.insert("xendit_payout_bank_code", "ID_MANDIRI");
        f.store.insert("xendit_payout_account_name", "Budi S.");
        if (!theirNumber.isEmpty())
            f.store.insert("xendit_payout_account_number", theirNumber);
        screen->accountNumberField()->setText("8880002");
        screen->mainButton()->click();
        // With -1 no question is expected, and an unexpected one would be likely to hold up the
        // save. With 0 or 1 the question must show the other side's number, 7770001, so the owner
        // knows what would be overwritten.
        if (answer >= 0) {
            QVERIFY(settle([&] { return modalDialog() != nullptr; }));
            QDialog* question = modalDialog();
            QVERIFY(question->findChild<QLabel*>("confirmMessage")->text().contains("7770001"));
            question->findChild<QPushButton*>(answer ? "confirmButton" : "cancelButton")->click();
        }
        QVERIFY(settle([&] { return !screen->isLoading(); }));
        const auto puts = f.server->requestsTo("PUT", "/api/store");
        // An empty expected body means that no store PUT may have been sent, so there is nothing
        // further to compare.
        if (sent.isEmpty()) {
            QVERIFY(puts.isEmpty());
            return;
        }
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().jsonObject(), sent);
        QCOMPARE(f.store.value("xendit_payout_account_name").toString(), QStringLiteral("Budi S."));
    }

    // A refused store PUT must surface the server's own message, even though the account call
    // before it succeeded. The retry action of the message then runs the save again, giving two
    // store PUTs in total.
    void refusedPayoutSaveIsNoSuccess()
    {
        useAccountStore(QString());
        f.server->on("PUT", "/api/store", StandInAnswer::error(403, "Token verifikasi tidak valid"));
        auto* screen = open();
        QVERIFY(!screen->_isPayoutLocked());
        screen->mainButton()->click();
        QVERIFY(settle([&] { return !screen->isLoading() && !f.snack().isEmpty(); }));
        QCOMPARE(f.snack(), QStringLiteral("Token verifikasi tidak valid"));
        auto* retry = f.host->messenger->currentSnackBar()->actionButton();
        QVERIFY(retry);
        QCOMPARE(retry->text(), QStringLiteral("Coba Lagi"));
        retry->click();
        QVERIFY(settle([&] { return f.server->requestsTo("PUT", "/api/store").size() == 2 && !screen->isLoading(); }));
    }

    void failedBalanceShowsTheErrorWithARetry()
    {
        useAccountStore();
        balanceFails = true;
        auto* screen = open();
        // open() waits for the channels only. The balance is loaded by a separate request, so its
        // failure needs a wait of its own.
        QVERIFY(settle([&] { return !screen->balanceError().isEmpty(); }));
        QVERIFY(screen->balanceError().contains(QLatin1String("Gateway sedang sibuk")));
        auto* retry = screen->findChild<QPushButton*>("balanceRetry");
        QVERIFY(retry->isVisible());
        balanceFails = false;
        balance = 1234567.6;
        retry->click();
        QVERIFY(settle([&] { return screen->balance().has_value(); }));
        // The amount is rounded to whole rupiah, not cut: 1234567.6 becomes 1.234.568.
        QCOMPARE(screen->balanceText(), QStringLiteral("Rp 1.234.568"));
        QVERIFY(screen->balanceError().isEmpty());
    }

    void withdrawingChecksTheAmountAndReloadsTheBalance()
    {
        useAccountStore();
        balance = 10000;
        auto* screen = open();
        QVERIFY(settle([&] { return screen->balance().has_value(); }));
        // Exactly 10.000 is not enough for the chip.
        QVERIFY(!screen->withdrawChip()->isEnabled());
        QCOMPARE(screen->withdrawChip()->toolTip(), QStringLiteral("Saldo harus > Rp 10.000 dan rekening sudah diatur"));
        balance = 20000;
        // The chip needs more than 10.000, so the same account becomes withdrawable once the
        // balance read returns 20000.
        screen->_loadBalance();
        QVERIFY(settle([&] { return screen->withdrawChip()->isEnabled(); }));
        // Clearing the account name makes it inert at once.
        screen->accountNameField()->clear();
        QVERIFY(!screen->withdrawChip()->isEnabled());
        screen->accountNameField()->setText("Budi Santoso");
        QVERIFY(screen->withdrawChip()->isEnabled());

        screen->withdrawChip()->click();
        QVERIFY(settle([&] { return payoutDialog() != nullptr; }));
        PayoutDialog* dialog = payoutDialog();
        // The dialog shows the code ID_BCA with its underscore turned into a space.
        QCOMPARE(dialog->findChild<QLabel*>("bankValue")->text(), QStringLiteral("ID BCA"));
        QCOMPARE(dialog->receivedLine(), QStringLiteral("Rp 0"));
        // The field groups thousands while typing, so 9999 reads 9.999. It is one rupiah below the
        // minimum, and confirming leaves the dialog open with a message.
        QTest::keyClicks(dialog->amountField(), "9999");
        QCOMPARE(dialog->amountField()->text(), QStringLiteral("9.999"));
        dialog->confirmButton()->click();
        QCOMPARE(dialog->amountMessage(), QStringLiteral("Minimal penarikan Rp 10.000"));
        dialog->amountField()->clear();
        QTest::keyClicks(dialog->amountField(), "10000");
        // The fee of 2.900 is taken out of the amount, not added to it: 10.000 - 2.900 = 7.100
        // arrives, while the balance falls by 10.000.
        QCOMPARE(dialog->receivedLine(), QStringLiteral("Rp 7.100"));
        QCOMPARE(dialog->totalLine(), QStringLiteral("Total Potong Saldo: Rp 10.000"));
        saveScreenshot(*dialog, "gateway_withdraw");
        dialog->confirmButton()->click();
        QVERIFY(settle([&] { return payoutDialog() == nullptr; }));
        QCOMPARE(f.snack(), QStringLiteral("Permintaan penarikan dana berhasil diproses"));
        // Taking the first payout request also proves that the refused 9.999 was not sent.
        const QJsonObject sent = f.server->requestsTo("POST", "/api/store/payment/xendit/payout").first().jsonObject();
        QCOMPARE(sent, (QJsonObject{{"amount", 10000}, {"bank_code", "ID_BCA"}, {"account_number", "5550001"},
                                    {"account_name", "Budi Santoso"}}));
        // The balance is read again 2 s later.
        QVERIFY(settle([&] { return !screen->balance(); }));
        const qsizetype reads = f.server->requestsTo("GET", "/api/store/payment/xendit/balance").size();
        // One millisecond short of the delay. Processing events gives a timer that fired too early
        // the chance to send its request, so the unchanged count means something.
        f.clock->advance(1999);
        QCoreApplication::processEvents();
        QCOMPARE(f.server->requestsTo("GET", "/api/store/payment/xendit/balance").size(), reads);
        f.clock->advance(1);
        QVERIFY(settle([&] { return screen->balance().has_value(); }));
        QCOMPARE(f.server->requestsTo("GET", "/api/store/payment/xendit/balance").size(), reads + 1);
    }

    void otpDialogCountsDownAndOffersAResend()
    {
        int resends = 0;
        // Built without the screen, so the two callbacks are the test's own: one refuses each
        // code, the other counts resends.
        auto* dialog = new ModernOTPDialog(
            "a@b.id", [](QString) -> QCoro::Task<bool> { co_return false; },
            [&resends]() -> QCoro::Task<> {
                ++resends;
                co_return;
            },
            &f.host->window);
        dialog->show();
        QVERIFY(dialog->resendButton()->isHidden());
        // The countdown starts at 60, so 59 seconds leave 1. The resend button appears only at 0,
        // and using it starts again at 60.
        f.clock->advance(59 * 1000);
        QCOMPARE(dialog->countdownText(), QStringLiteral("Kirim ulang dalam 1s"));
        f.clock->advance(1000);
        QCOMPARE(dialog->secondsLeft(), 0);
        QVERIFY(!dialog->resendButton()->isHidden());
        dialog->resendButton()->click();
        QVERIFY(settle([&] { return dialog->secondsLeft() == 60; }));
        QCOMPARE(resends, 1);
        // A digit moves the focus on; deleting one moves it back.
        QApplication::setActiveWindow(dialog);
        dialog->box(1)->setFocus();
        QTest::keyClick(dialog->box(1), '2');
        QCOMPARE(QApplication::focusWidget(), dialog->box(2));
        // The key goes straight to box 1, although the focus is on box 2. Emptying box 1 moves the
        // focus to the box before it.
        QTest::keyClick(dialog->box(1), Qt::Key_Backspace);
        QCOMPARE(QApplication::focusWidget(), dialog->box(0));
        delete dialog;
    }

    void othersThanTheOwnerAreTurnedAway()
    {
        useAccountStore();
        f.role = QStringLiteral("manager");
        auto* screen = open();
        QVERIFY(!screen->isOwner());
        QVERIFY(screen->findChild<QWidget*>("ownerOnlyNotice")->isVisible());
        QVERIFY(!screen->mainButton()->isVisible());
        QCoreApplication::processEvents();
        // Not even a read goes out: the role is checked before anything is loaded.
        QVERIFY(f.server->requests().isEmpty());
        // The payout dialog checks the role itself, so its confirm button stays disabled even when
        // it is opened without the screen and with enough balance.
        auto* dialog = new PayoutDialog(*f.container, 50000, &f.host->window);
        QVERIFY(!dialog->confirmButton()->isEnabled());
        delete dialog;
    }

    // A payout with no answer may have gone through: the dialog says the outcome is unknown, reads
    // the balance and the payout list again before anything more can be sent, and a repeat carries
    // the same Idempotency-Key (a new amount gets a new one).
    void payoutWithoutAnswerIsUnknownAndRepeatsUnderItsKey()
    {
        f.role = QStringLiteral("owner");
        useAccountStore();
        f.signIn();
        // A held answer stays at the server until releaseHeld(), which makes the request look
        // unanswered for as long as the test wants.
        f.server->on("POST", "/api/store/payment/xendit/payout",
                     StandInAnswer::held(StandInAnswer{200, QJsonObject{{"payout", QJsonObject{{"id", "disb_1"}}}}}));
        f.server->on("GET", "/api/store/payment/xendit/transactions", StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}}});
        f.server->on("GET", "/api/store/payment/xendit/balance",
                     StandInAnswer::held(StandInAnswer{200, QJsonObject{{"balance", 30000}}}));
        auto* dialog = new PayoutDialog(*f.container, 50000, &f.host->window);
        dialog->show();
        QSignalSpy rechecked(dialog, &PayoutDialog::rechecked);
        QTest::keyClicks(dialog->amountField(), "20000");
        dialog->confirmButton()->click();
        QVERIFY2(dialog->amountMessage().isEmpty(), qPrintable(dialog->amountMessage()));
        QVERIFY(dialog->isSubmitting());
        // The clock may move only once the POST has reached the server. Moving it earlier could
        // end the wait before the request was out, and the case of a payout that may have gone
        // through would not be tested.
        QTRY_COMPARE(f.server->heldCount(), 1);
        f.clock->advance(30000);
        QTRY_VERIFY(dialog->isRechecking());
        QCOMPARE(f.snack(), QString::fromLatin1(StoreRepository::kPayoutOutcomeUnknown));
        QVERIFY(!dialog->confirmButton()->isEnabled());
        dialog->confirmButton()->click();  // nothing goes out while the balance is read
        QCOMPARE(f.server->requestsTo("POST", "/api/store/payment/xendit/payout").size(), 1);
        // The balance read is held as well, so the dialog stays in its rechecking state while the
        // disabled button is checked.
        QTRY_COMPARE(f.server->requestsTo("GET", "/api/store/payment/xendit/balance").size(), 1);
        f.server->releaseHeld();
        QTRY_COMPARE(rechecked.size(), 1);
        QCOMPARE(f.server->requestsTo("GET", "/api/store/payment/xendit/transactions").size(), 1);
        // The balance given at construction, 50000, is replaced by the one just read. The typed
        // 20.000 still fits into 30000, so the repeat below passes the amount check.
        QCOMPARE(dialog->balance(), 30000.0);
        QVERIFY(dialog->confirmButton()->isEnabled());

        f.server->on("POST", "/api/store/payment/xendit/payout",
                     StandInAnswer{200, QJsonObject{{"payout", QJsonObject{{"id", "disb_1"}}}}});
        dialog->confirmButton()->click();
        QTRY_COMPARE(f.server->requestsTo("POST", "/api/store/payment/xendit/payout").size(), 2);
        const auto sent = f.server->requestsTo("POST", "/api/store/payment/xendit/payout");
        // Checked first because two absent headers would also compare as equal.
        QVERIFY(!sent[0].header("Idempotency-Key").isEmpty());
        QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
        QTRY_VERIFY(!dialog->isVisible());
        delete dialog;
    }

    // The rules run against a balance of 20.000. The received text is the typed amount less 2.900
    // and does not go below 0, so 2.900 gives 0. It is worked out even for refused amounts: 20.001
    // gives 17.101. The whole balance is allowed, since the fee comes out of the amount.
    void payoutRules_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("received");
        QTest::newRow("empty") << "" << "Jumlah wajib diisi" << "0";
        QTest::newRow("zero") << "0" << "Jumlah tidak valid" << "0";
        QTest::newRow("below minimum") << "9.999" << "Minimal penarikan Rp 10.000" << "7.099";
        QTest::newRow("minimum") << "10.000" << "" << "7.100";
        QTest::newRow("whole balance") << "20.000" << "" << "17.100";
        QTest::newRow("above balance") << "20.001" << "Saldo tidak mencukupi" << "17.101";
        QTest::newRow("fee only") << "2.900" << "Minimal penarikan Rp 10.000" << "0";
    }
    void payoutRules()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(QString, received);
        QCOMPARE(payout_rules::amountError(typed, 20000), error);
        QCOMPARE(payout_rules::receivedText(typed), received);
    }

    void amountsAndChannels()
    {
        QCOMPARE(payout_rules::decimalPattern(150000.75), QStringLiteral("150.000,75"));
        QCOMPARE(payout_rules::wholeRupiah(999.4), QStringLiteral("999"));
        // "Tarik Semua" fills the balance cut to whole rupiah.
        auto* dialog = new PayoutDialog(*f.container, 150000.75, &f.host->window);
        // Rounding 150000.75 up would give 150.001, more than the balance holds, and the dialog
        // would refuse its own suggestion.
        dialog->withdrawAllButton()->click();
        QCOMPARE(dialog->amountField()->text(), QStringLiteral("150.000"));
        delete dialog;
        // The PHP channel drops out and the rest come back ordered, BCA before Mandiri although
        // the source lists Mandiri first. The category keeps the case it was sent in.
        const QJsonArray idr = idrPayoutChannels(kChannels);
        QStringList names;
        for (const QJsonValue& c : idr)
            names << payoutChannelLabel(c.toObject());
        QCOMPARE(names, (QStringList{"[bank] BCA", "[bank] Mandiri", "[EWALLET] OVO"}));
        // The search ignores case and looks at the category too: "BANK" finds the two entries
        // marked "bank", and "ovo" finds OVO.
        QCOMPARE(searchPayoutChannels(idr, "BANK").size(), 2);
        QCOMPARE(searchPayoutChannels(idr, "ovo").size(), 1);
    }
};

// QTEST_MAIN supplies the main() that creates the application and runs the slots. The .moc include
// after it is needed because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestPaymentOnboardingScreen)
#include "tst_payment_onboarding_screen.moc"
