// Texts from outside (a cashier's leave reason, a workbook's attendance note, a product name, a
// blog post) on the screens that show them: as typed, never read as HTML, and no picture they
// name is opened. The kernel's record of every opening in the picture's folder (inotify) is the
// judge, so nothing of the app stands between the screen and the check.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHelpEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QToolButton>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

#include "core/services/network_image_cache.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/markdown_view.h"
#include "core/widgets/plain_text_labels.h"
#include "features/admin/presentation/admin_blog_screen.h"
#include "features/employee/presentation/attendance_history_screen.h"
#include "features/employee/presentation/leave_permit_screen.h"
#include "features/employee/presentation/shift_change_screen.h"
#include "features/product/presentation/dialogs/change_price_dialog.h"
#include "support/screen_window.h"
#include "support/sync_test_fixture.h"

namespace {

// Every opening of a file inside one folder, as the kernel saw it.
class FileOpens {
public:
    // A watch covers only the folder it is set on and only what happens after it is added, so a
    // FileOpens has to exist before the code whose openings it should catch. Files written earlier
    // leave no trace in it.
    explicit FileOpens(const QString& folder)
    {
        // Non-blocking, because take() reads until the queue is empty; a blocking descriptor would
        // hang there when nothing was opened, which is the result the tests expect.
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
    }
    ~FileOpens()
    {
        // Closing the inotify descriptor also drops its watch, so m_watch needs no removal of its
        // own.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Check this before trusting take(): without a working watch take() returns an empty list too,
    // and a test would pass having seen nothing.
    bool isWatching() const { return m_fd >= 0 && m_watch >= 0; }
    // The names opened since the last call.
    QStringList take()
    {
        QStringList names;
        // The kernel writes inotify_event records into this buffer and they are read in place
        // through a cast, hence the alignment. A record is at most the header and a file name of
        // 255 bytes with its null, so at least one always fits.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            // With the queue empty, read() fails at once and returns -1, which ends the outer
            // loop.
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            // One read can bring several records of different lengths. Each is a fixed header
            // followed by len bytes of null-padded name, so the step must add both: a 16-byte
            // header with len 16 moves p by 32.
            for (char* p = buffer; p < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                // len is 0 when the watched folder itself was opened, for instance to list it.
                // That is recorded under a name of its own, so a mere look into the folder fails
                // the check as well.
                names.append(event->len ? QFile::decodeName(event->name) : QStringLiteral("(folder)"));
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

// The test table carries these as int and the test casts them back, so a new place needs a case in
// open() and a row in the table.
enum Place { LeaveCard, AttendanceCard, SwapNameTooltip, BlogCard, BlogCardTooltip, PriceDialog, BlogPreview };

// QToolTip shows its text in a top-level label of its own with this object name. The visibility
// check passes over a label that has already been hidden.
QLabel* tipLabel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            return qobject_cast<QLabel*>(w);
    return nullptr;
}

// The tooltip of `widget`, as a pointer resting on it asks for it.
QLabel* hoverFor(QWidget* widget)
{
    const QPoint at = widget->rect().center();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    // Sent directly instead of moving the mouse, so the handler has run when this returns and
    // there is no hover delay to wait for. The result is null if no tip came up.
    QApplication::sendEvent(widget, &help);
    return tipLabel();
}

// The label of `root` that shows a text holding `part`.
QLabel* labelShowing(QWidget* root, const QString& part)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains(part))
            return label;
    return nullptr;
}

QByteArray pngBytes(QSize size, Qt::GlobalColor color)
{
    // RGB32 has no transparency, so the picture is a solid block that would stand out in a
    // screenshot.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, as a buffer has no file extension to tell it from.
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestOutsideText : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;
    // Holds the screens built on the container of f, so it has to be closed before f goes;
    // cleanup() keeps that order, and so does the order of these two members.
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    ScaffoldMessenger* messenger = nullptr;
    // The watched folder. It holds only the picture, so a correct run leaves no openings in it at
    // all.
    QTemporaryDir pictures;
    // Kept apart from the watched folder, so that files the image cache opens for itself are not
    // counted as openings of the picture.
    QTemporaryDir cache;
    QString picture;

    // A picture that would show were it read, then words styled to fill the card.
    QString hostileText() const
    {
        // Read as HTML, this would make the label open foto.png and show one large red word. Read
        // as plain text, the tags themselves are on the screen.
        return QStringLiteral("<img src=\"%1\"><span style=\"font-size:60px;color:red\">demam</span>").arg(picture);
    }
    void screenshot(const QString& name) { saveWindowShot(window.get(), name); }

    // Opens the screen that shows `text` in `place`; the widget that shows it.
    QWidget* open(Place place, const QString& text)
    {
        // Server answers are registered before the screen is pushed, so they are ready whenever it
        // asks. A place that does not appear in time gives nullptr, which the caller's QVERIFY
        // reports; QVERIFY cannot be used here, since it returns without a value.
        switch (place) {
        case Place::LeaveCard: {
            f->server->on("GET", "/api/hr/leaves",
                          StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"user_id", 8}, {"user", QJsonObject{{"username", "kiki"}}},
                                                                    {"type", "sakit"}, {"start_date", "2026-12-21"},
                                                                    {"end_date", "2026-12-22"}, {"reason", text}}}});
            auto* screen = new LeavePermitScreen(*f->container);
            nav->push(screen);
            // The reply arrives through the event loop, which qWaitFor keeps running until the
            // label exists or its time limit passes.
            if (!QTest::qWaitFor([screen] { return screen->findChild<QLabel*>("leaveReason"); }))
                return nullptr;
            return screen->findChild<QLabel*>("leaveReason");
        }
        case Place::AttendanceCard: {
            f->server->on("GET", "/api/users", StandInAnswer{200, QJsonArray{}});
            f->server->on("GET", "/api/hr/attendance/employees",
                          StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"user_id", 8},
                                                                    {"user", QJsonObject{{"username", "kiki"}, {"full_name", "Kiki"}}},
                                                                    {"check_in_time", "2026-12-21T08:00:00"},
                                                                    {"status", "on_time"}, {"note", text}}}});
            auto* screen = new AttendanceHistoryScreen(*f->container);
            nav->push(screen);
            if (!QTest::qWaitFor([screen] { return screen->findChild<QLabel*>("attendanceNote"); }))
                return nullptr;
            return screen->findChild<QLabel*>("attendanceNote");
        }
        case Place::SwapNameTooltip: {
            // A name too long for its column is cut, whole in its tooltip.
            f->server->on("GET", "/api/hr/shift-changes",
                          StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"user_id", 8}, {"target_user_id", 5},
                                                                    {"user", QJsonObject{{"username", "kiki"}, {"full_name", text.repeated(3)}}},
                                                                    {"date", "2026-12-21"}}}});
            auto* screen = new ShiftChangeScreen(*f->container);
            nav->push(screen);
            ElidedLabel* name = nullptr;
            // Being cut depends on the width the layout gives, so finding the label is not enough.
            // The pointer is captured by reference because the condition itself fills it in, and
            // isElided() is asked only once it is not null.
            if (!QTest::qWaitFor([&] { return (name = screen->findChild<ElidedLabel*>("requesterName")) && name->isElided(); }))
                return nullptr;
            return hoverFor(name);
        }
        // Both places use the same card; they differ only in whether the title itself or its
        // tooltip is returned. The text is sent as title and summary alike, so both reach the
        // screen.
        case Place::BlogCard:
        case Place::BlogCardTooltip: {
            f->server->on("GET", "/api/admin/blog",
                          StandInAnswer{200, QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 1}, {"title", text}, {"slug", "s"},
                                                                                         {"content", "Isi"}, {"summary", text},
                                                                                         {"is_published", false},
                                                                                         {"created_at", "2026-12-20T02:00:00Z"}}}},
                                                         {"meta", QJsonObject{{"total", 1}, {"page", 1}, {"limit", 20}}}}});
            auto* studio = new AdminBlogScreen(*f->container);
            nav->push(studio);
            QLabel* title = nullptr;
            if (!QTest::qWaitFor([&] { return (title = studio->findChild<QLabel*>("postTitle")) && title->isVisible(); }))
                return nullptr;
            return place == Place::BlogCard ? static_cast<QWidget*>(title) : hoverFor(title);
        }
        case Place::PriceDialog: {
            // The product is handed straight to the dialog, so this case needs no answer from the
            // server.
            product::ProductFields p;
            p.id = 7;
            p.storeId = 1;
            p.name = text;
            p.sku = QStringLiteral("SKU-7");
            p.price = 15000;
            p.categoryId = 1;
            auto* dialog = new ChangePriceDialog(*f->container, product::Product(p), nav);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // open() returns at once, unlike exec(), so the test can go on to wait for the window
            // and inspect it.
            dialog->open();
            if (!QTest::qWaitForWindowExposed(dialog))
                return nullptr;
            return dialog->findChild<QLabel*>("changePriceSubtitle");
        }
        case Place::BlogPreview: {
            // The list is empty because here the text is typed into the editor of a new post and
            // does not come from the server.
            f->server->on("GET", "/api/admin/blog",
                          StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}, {"meta", QJsonObject{{"total", 0}, {"page", 1}, {"limit", 20}}}}});
            auto* studio = new AdminBlogScreen(*f->container);
            nav->push(studio);
            studio->newPostButton()->click();
            // The picture is named twice, once as a Markdown image and once inside the HTML text,
            // so both ways of reaching the file are tried. The blank line keeps the HTML in a
            // paragraph of its own.
            studio->contentField()->setPlainText(QStringLiteral("## Kopi\n\n![foto](%1)\n\n").arg(picture) + text);
            studio->previewToggle()->click();
            return studio->previewView();
        }
        }
        // Each case returns by itself; this is reached only by a value outside the enumeration.
        return nullptr;
    }

private Q_SLOTS:
    // The picture is a real PNG, so it would show if it were opened. It is written before a test
    // starts its watch, which keeps this write out of the record.
    void initTestCase()
    {
        QVERIFY(pictures.isValid());
        QVERIFY(cache.isValid());
        picture = pictures.filePath(QStringLiteral("foto.png"));
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngBytes(QSize(400, 300), Qt::red));
        file.close();
        setAppCacheDirectory(cache.path());
        // The application of every test program has it, as the app's own has.
        QVERIFY(plainTextLabelsInstalled());
    }
    // Runs before each row of a table, so every row gets a new server, session and window. The
    // tests then sign in again with the role they need.
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->signIn(QStringLiteral("owner"));
        QVERIFY(openScreenWindow(window, nav, messenger, QSize(1100, 760), new QWidget()));
    }
    // Runs after a failed test too. The window goes first, while the container its screens were
    // built on still exists.
    void cleanup()
    {
        closeScreenWindow(window);
        f->stop();
        f.reset();
    }
    void cleanupTestCase() { setAppCacheDirectory(QString()); }

    void shownAsTypedAndNothingOpened_data()
    {
        QTest::addColumn<int>("shownIn");
        QTest::addColumn<QString>("role");
        QTest::newRow("leave request card: a cashier's reason") << int(Place::LeaveCard) << "owner";
        QTest::newRow("attendance card: a workbook's note") << int(Place::AttendanceCard) << "owner";
        QTest::newRow("swap list: a cut name's tooltip") << int(Place::SwapNameTooltip) << "cashier";
        QTest::newRow("blog post card: its title") << int(Place::BlogCard) << "super_admin";
        QTest::newRow("blog post card: the title's tooltip") << int(Place::BlogCardTooltip) << "super_admin";
        QTest::newRow("price dialog: a product's name") << int(Place::PriceDialog) << "owner";
        QTest::newRow("blog preview: markdown with HTML") << int(Place::BlogPreview) << "super_admin";
    }
    void shownAsTypedAndNothingOpened()
    {
        QFETCH(int, shownIn);
        const auto place = Place(shownIn);
        QFETCH(QString, role);
        // Has to come before open(), so that the screen is built under the role of the row.
        f->signIn(role);
        // Started before the screen exists, so an opening during loading, layout or painting is
        // caught.
        FileOpens opens(pictures.path());
        QVERIFY(opens.isWatching());
        const QString text = hostileText();
        QWidget* shown = open(place, text);
        QVERIFY(shown);
        // Laid out and painted, as the user sees it.
        window->grab();
        // A tooltip or a dialog is a window of its own and is not part of the main window's grab,
        // so it is painted separately.
        if (shown->window() != window.get())
            shown->window()->grab();
        if (auto* view = qobject_cast<QTextBrowser*>(shown)) {
            // Had the HTML been interpreted, its tags would be missing from the plain text;
            // finding the whole string shows they were kept as characters.
            const QString plain = view->toPlainText();
            QVERIFY2(plain.contains(text), qPrintable(plain));
            QVERIFY2(plain.contains(QStringLiteral("Kopi")), qPrintable(plain));
        } else {
            auto* label = qobject_cast<QLabel*>(shown);
            QVERIFY(label);
            // Only the start of the tag is looked for, so a label may put words of its own around
            // the text.
            QVERIFY2(label->text().contains(QStringLiteral("<img src=")), qPrintable(label->text()));
            // text() returns the tags even from a label that renders them, so the check above is
            // not enough. The format has to be PlainText, as AutoText would take this string for
            // HTML.
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        if (place == Place::LeaveCard)
            screenshot(QStringLiteral("outside_text_leave_card"));
        if (place == Place::BlogCard)
            screenshot(QStringLiteral("outside_text_blog_card"));
        // Lets work that is already queued run before the record is read. On failure the
        // comparison prints the names that were opened.
        QCoreApplication::processEvents();
        QCOMPARE(opens.take(), QStringList());
    }

    // The preview's pictures: a web address through the image cache, once; a local path, a
    // file: address and a network share never, not even looked for beside their names.
    void previewPicturesComeOnlyFromTheWeb()
    {
        f->signIn(QStringLiteral("super_admin"));
        f->server->on("GET", "/api/admin/blog",
                      StandInAnswer{200, QJsonObject{{"data", QJsonArray{}}, {"meta", QJsonObject{{"total", 0}, {"page", 1}, {"limit", 20}}}}});
        // 40 by 30, unlike the local picture's 400 by 300, so the size alone tells which one was
        // loaded.
        f->server->on("GET", "/pictures/kopi.png", StandInAnswer::raw(200, pngBytes(QSize(40, 30), Qt::darkGreen), "image/png"));
        // The picture is served outside /api, so those four characters are cut from the end of the
        // base address before its path is added.
        const QString web = f->server->apiBaseUrl().chopped(4) + QStringLiteral("/pictures/kopi.png");
        // A path, a file: address, a network share (backslashes doubled for Markdown) and a name.
        const QStringList refused{picture, QUrl::fromLocalFile(picture).toString(),
                                  QStringLiteral("\\\\\\\\kantor\\\\berbagi\\\\foto.png"), QStringLiteral("foto.png")};
        QString markdown = QStringLiteral("![web](%1)\n\n").arg(web);
        // The angle brackets delimit the address, and the blank line puts each picture in a
        // paragraph of its own.
        for (const QString& name : refused)
            markdown += QStringLiteral("![lokal](<%1>)\n\n").arg(name);
        FileOpens opens(pictures.path());
        QVERIFY(opens.isWatching());
        auto* studio = new AdminBlogScreen(*f->container);
        nav->push(studio);
        studio->newPostButton()->click();
        studio->contentField()->setPlainText(markdown);
        studio->previewToggle()->click();
        MarkdownView* view = studio->previewView();
        // The picture comes over HTTP after the preview is already open, so its size is polled
        // until it arrives.
        QTRY_COMPARE(view->document()->resource(QTextDocument::ImageResource, QUrl(web)).value<QImage>().size(), QSize(40, 30));
        screenshot(QStringLiteral("outside_text_blog_preview"));
        QStringList names;
        // A picture in a QTextDocument is a fragment with an image format, whose name is the
        // address it would be loaded from. Walking the blocks in order gives the names in the
        // order of the Markdown, the web picture first.
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    names.append(it.fragment().charFormat().toImageFormat().name());
        // One web picture and four refused ones make five: a refused picture keeps its place in
        // the document and only loses its address.
        QCOMPARE(names.size(), 1 + refused.size());
        QCOMPARE(names.first(), web);
        // All four refused addresses contain foto, so one that was left in the document would be
        // found here.
        for (const QString& name : names.mid(1))
            QVERIFY2(!name.contains(QStringLiteral("foto")), qPrintable(name));
        // The polling above asked for the resource possibly many times, yet the server may see a
        // single request.
        QCOMPARE(f->server->requestsTo("GET", "/pictures/kopi.png").size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(opens.take(), QStringList());
    }
};

// The class with Q_OBJECT lives in this source file, so its moc output has to be included below
// it.
QTEST_MAIN(TestOutsideText)
#include "tst_outside_text.moc"
