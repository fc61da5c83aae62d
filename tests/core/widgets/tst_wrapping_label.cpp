/*
 * Puts a plain word-wrapped QLabel and a WrappingLabel into the same shown column and demands
 * equal height and size-hint answers from both. A table of named changes drives the comparison:
 * the data function makes one test row per entry, and the test picks the change back out by index.
 * Both labels are compared before the change, after it and after a second text change, so an
 * answer kept from an earlier state shows up as a difference. A last test checks the laid-out
 * height in a real window.
 */
#include <QtTest>

#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <utility>
#include <vector>

#include "core/widgets/wrapping_label.h"

// The remembered heights must never outlive a change that moves the text: each row measures a
// plain word-wrapped QLabel and a WrappingLabel through the same changes and compares every answer.
class TestWrappingLabel : public QObject {
    Q_OBJECT

private slots:
    void answersLikeAPlainLabel_data();
    void answersLikeAPlainLabel();
    void aPageGrowsWithALongerText();
};

namespace {

using Change = std::function<void(QLabel&)>;

const QString shortText = QStringLiteral("Masuk ke akun Anda");
const QString longText = QStringLiteral("Kelola penjualan, stok dan karyawan toko Anda dari satu tempat, "
                                        "bahkan ketika koneksi internet sedang terputus");

// A failed check returns from this helper alone, so the calling test goes on to its next step; the
// text in when tells which comparison failed.
void compare(QLabel& plain, WrappingLabel& cached, const char* when)
{
    // The widths 30 and 97 lie below the 150 that the "minimum width" change sets, the other three
    // above it.
    for (int width : {30, 97, 180, 333, 800}) {
        QVERIFY2(plain.heightForWidth(width) == cached.heightForWidth(width),
                 qPrintable(QStringLiteral("%1, width %2: %3 against %4")
                                .arg(QLatin1String(when)).arg(width)
                                .arg(plain.heightForWidth(width)).arg(cached.heightForWidth(width))));
    }
    QCOMPARE(cached.minimumSizeHint(), plain.minimumSizeHint());
    QCOMPARE(cached.sizeHint(), plain.sizeHint());
}

const std::vector<std::pair<const char*, Change>>& changes()
{
    // Built on the first call and kept, so the reference the test holds to an entry stays valid.
    static const std::vector<std::pair<const char*, Change>> all = {
        {"longer text", [](QLabel& l) { l.setText(longText); }},
        {"shorter text", [](QLabel& l) { l.setText(QStringLiteral("OK")); }},
        {"bigger font", [](QLabel& l) {
             QFont f = l.font();
             f.setPixelSize(31);
             l.setFont(f);
         }},
        {"bold", [](QLabel& l) {
             QFont f = l.font();
             f.setBold(true);
             l.setFont(f);
         }},
        {"style sheet font", [](QLabel& l) { l.setStyleSheet(QStringLiteral("font-size: 27px;")); }},
        {"style sheet padding", [](QLabel& l) { l.setStyleSheet(QStringLiteral("padding: 13px;")); }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(11, 3, 17, 5); }},
        {"margin", [](QLabel& l) { l.setMargin(9); }},
        {"indent", [](QLabel& l) { l.setIndent(23); }},
        {"frame", [](QLabel& l) {
             l.setFrameStyle(QFrame::Box | QFrame::Plain);
             l.setLineWidth(4);
         }},
        {"minimum width", [](QLabel& l) { l.setMinimumWidth(150); }},
        {"no wrap", [](QLabel& l) { l.setWordWrap(false); }},
        {"rich text", [](QLabel& l) { l.setText(QStringLiteral("<b>Tebal</b> dan <i>miring</i> ") + longText); }},
        {"size policy", [](QLabel& l) { l.setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred); }},
    };
    return all;
}

} // namespace

void TestWrappingLabel::answersLikeAPlainLabel_data()
{
    QTest::addColumn<int>("change");
    // The index must be the entry's place in changes(), where the test looks it up again.
    for (int i = 0; i < int(changes().size()); ++i)
        QTest::newRow(changes()[i].first) << i;
}

void TestWrappingLabel::answersLikeAPlainLabel()
{
    QFETCH(int, change);
    const Change& apply = changes()[change].second;
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* plain = new QLabel(shortText);
    plain->setWordWrap(true);
    auto* cached = new WrappingLabel(shortText);
    // The layout makes both labels children of host, which deletes them when it leaves the stack.
    column->addWidget(plain);
    column->addWidget(cached);
    host.show();
    // Asking before the change gives the label heights to remember, which the next comparison
    // would find stale.
    compare(*plain, *cached, "before");
    apply(*plain);
    apply(*cached);
    compare(*plain, *cached, "after the change");
    // A second change on the same label: back to a long text.
    plain->setText(longText);
    cached->setText(longText);
    compare(*plain, *cached, "after a second change");
}

void TestWrappingLabel::aPageGrowsWithALongerText()
{
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* label = new WrappingLabel(shortText);
    column->addWidget(label);
    // The stretch takes the spare height of the 400-pixel page; without it the label would fill
    // the page from the start and could not grow.
    column->addStretch();
    page.resize(240, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const int oneLine = label->height();
    label->setText(longText);
    // The new height arrives when the event loop runs the layout again, so the check polls.
    QTRY_VERIFY(label->height() > 2 * oneLine);
    QCOMPARE(label->height(), label->heightForWidth(label->width()));
}

QTEST_MAIN(TestWrappingLabel)
#include "tst_wrapping_label.moc"
