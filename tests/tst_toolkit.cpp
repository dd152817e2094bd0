// The rules every window shares: placed wholly on the screen, never maximised, captions that
// fit their controls, and result colours that read on light and dark fields alike.
#include "tests/FormTest.h"

#include "forms/MiniCalculator.h"
#include "forms/NumberPad.h"

#include <QAction>
#include <QScreen>
#include <QStyle>

using toolkit::Instance;

// Checks the program's windows and shared helpers by driving them as a user or theme would and
// comparing what appears with what is expected. Each `_data` slot fills a table, and the slot of
// the same name runs once per row, reading the columns by name. Every run starts from `init()`
// with a fresh store and ends in `cleanup()`, so neither settings nor open windows pass from one
// row to the next. A test that needs stored settings or a special font puts them in place before
// it starts the main window.
class TestToolkit : public FormTest {
    Q_OBJECT
private slots:
    void init() { freshStore(); }
    void cleanup()
    {
        closeAll();
        // The palette belongs to the whole application, so the dark one set in
        // `resultColoursFollowTheTheme()` would otherwise colour later tests, even when that test
        // stops early at a failed check.
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    void windowsKeptOnTheScreen_data();
    void windowsKeptOnTheScreen();
    void neverMaximised();
    void captionsFitTheirControls();
    void readableShades_data();
    void readableShades();
    void resultColoursFollowTheTheme();
    void messageValuesFilledInOnePass_data();
    void messageValuesFilledInOnePass();
};

void TestToolkit::windowsKeptOnTheScreen_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("window"); // the window opened beside the main one, or none
    QTest::newRow("main window saved off the screen") << QByteArray("[Setting]\nTp=30000\nLf=-9000\n") << "";
    QTest::newRow("calculator beside a main window at the left edge") << QByteArray("[Setting]\nTp=600\nLf=0\n")
                                                                      << "miniden";
    QTest::newRow("pad beside a main window at the right edge") << QByteArray("[Setting]\nTp=600\nLf=9000\n")
                                                                << "sujinyu";
}

void TestToolkit::windowsKeptOnTheScreen()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, window);
    // Written before the window starts, since the stored place is what the start is meant to read.
    writeSettingsFile(settings);
    MainWindow& main = startMain();
    // The available area leaves out panels and docks, and the frame geometry takes in the title
    // bar, so the whole window has to fit, not just its contents.
    const QRect area = main.screen()->availableGeometry();
    QVERIFY(area.contains(main.frameGeometry()));
    if (window.isEmpty()) {
        // Moved just enough: against the left and bottom edges. Stored again only on closing.
        QCOMPARE(main.frameGeometry().left(), area.left());
        QCOMPARE(main.frameGeometry().bottom(), area.bottom());
        QCOMPARE(SettingsStore().read(Key::Lf), QStringLiteral("-9000"));
        return;
    }
    // The row's window name is also the object name of the action that opens it.
    toolkit::find<QAction>(&main, window.toLatin1().constData())->trigger();
    // The two classes are different pointer types, so one branch is cast to their common base to
    // give the conditional a single type.
    toolkit::Form* side = window == QLatin1String("miniden") ? static_cast<toolkit::Form*>(Instance<MiniCalculator>::existing())
                                                             : Instance<NumberPad>::existing();
    QVERIFY(side && side->isVisible());
    QVERIFY(area.contains(side->frameGeometry()));
    QCOMPARE(side->outerTop(), main.outerTop()); // its rule's top, which already fitted
    QVERIFY(!side->frameGeometry().intersects(main.frameGeometry())); // beside it, never over it
    // `QRect::right()` is the last column inside the frame: a frame at 0 that is 300 wide ends at
    // 299, so a window touching it starts at 300.
    if (window == QLatin1String("miniden"))
        QCOMPARE(side->frameGeometry().left(), main.frameGeometry().right() + 1); // no room on its left
    else
        QCOMPARE(side->frameGeometry().right(), main.frameGeometry().left() - 1); // no room on its right
}

void TestToolkit::neverMaximised()
{
    // The mini calculator can be resized, but no window offers to maximise: a window manager
    // that maximises anyway is undone.
    startMain();
    MiniCalculator& calc = Instance<MiniCalculator>::get();
    calc.show();
    calc.setWindowState(Qt::WindowMaximized);
    // Polled with the event loop running, because the state may be undone only after later events.
    QTRY_VERIFY(!(calc.windowState() & Qt::WindowMaximized));
    QVERIFY(!(calc.windowFlags() & Qt::WindowMaximizeButtonHint));
}

void TestToolkit::captionsFitTheirControls()
{
    // At a theme's larger font the windows grow with it, and every caption still fits.
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPixelSize(16);
    QApplication::setFont(large);
    // A failed check returns from the function at once, so a guard puts the font back, not a last
    // statement.
    auto restore = qScopeGuard([&] { QApplication::setFont(normal); });
    MainWindow& main = startMain();
    for (QAbstractButton* button : main.findChildren<QAbstractButton*>()) {
        // The ampersand only marks the access key and is not drawn, so it must not count towards
        // the width.
        const QString caption = button->text().remove(QLatin1Char('&'));
        QVERIFY2(QFontMetrics(button->font()).horizontalAdvance(caption) < button->width(), qPrintable(caption));
    }
    // Shows that the captions were measured at the large size, not at a font that had been shrunk
    // to fit.
    QVERIFY(QFontInfo(control<QPushButton>(&main, "Command1")->font()).pixelSize() == 16); // room to spare
}

void TestToolkit::readableShades_data()
{
    QTest::addColumn<QColor>("hue");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("blue on white") << QColor(0, 0, 255) << QColor(Qt::white) << true;
    // Pure red on white has a contrast of about 4.0, just under the 4.5 asked for; blue on white
    // has about 8.6 and may stay.
    QTest::newRow("red on white is too light") << QColor(255, 0, 0) << QColor(Qt::white) << false;
    QTest::newRow("blue on a dark field") << QColor(0, 0, 255) << QColor(0x2d, 0x2d, 0x2d) << false;
    QTest::newRow("red on a dark field") << QColor(255, 0, 0) << QColor(0x2d, 0x2d, 0x2d) << false;
    QTest::newRow("blue on black") << QColor(0, 0, 255) << QColor(Qt::black) << false;
    // Only darkening can work here: even white reaches no more than about 3.95 on this grey.
    QTest::newRow("red on a mid grey") << QColor(255, 0, 0) << QColor(0x80, 0x80, 0x80) << false;
}

void TestToolkit::readableShades()
{
    QFETCH(QColor, hue);
    QFETCH(QColor, background);
    const QColor shade = toolkit::readableShade(hue, background);
    QVERIFY2(toolkit::contrastRatio(shade, background) >= 4.5, qPrintable(shade.name()));
    // Black or white could pass the contrast check alone, but a colour without hue reports -1
    // here.
    QCOMPARE(shade.hslHue(), hue.hslHue());
    QTEST(shade == hue, "unchanged");
}

void TestToolkit::resultColoursFollowTheTheme()
{
    MainWindow& main = startMain();
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Text, Qt::white);
    // Set while the window is already open, so the fields have to pick their shades again.
    QApplication::setPalette(dark);
    for (const char* name : {"Text2", "Text3"}) {
        const QPalette shown = control<QLineEdit>(&main, name)->palette();
        const QColor text = shown.color(QPalette::Active, QPalette::Text);
        QVERIFY2(toolkit::contrastRatio(text, shown.color(QPalette::Active, QPalette::Base)) >= 4.5, name);
    }
    // The theme's plain white text would be readable too, but its hue is -1, not 240.
    QCOMPARE(control<QLineEdit>(&main, "Text2")->palette().color(QPalette::Text).hslHue(), 240); // blue
    QCOMPARE(control<QLineEdit>(&main, "Text3")->palette().color(QPalette::Text).hslHue(), 0);   // red
}

void TestToolkit::messageValuesFilledInOnePass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one value") << "「%1」を開けません。" << QStringList{"明細.csv"} << "「明細.csv」を開けません。";
    // A file name holding a placeholder is shown as it is, and the next value keeps its place.
    QTest::newRow("value holding %2") << "「%1」\n%2 行目: %3。" << QStringList{"a%2b.csv", "7", "x"}
                                      << "「a%2b.csv」\n7 行目: x。";
    // Filling one value after another would go wrong here: after the first, the text is "%1%1 と
    // %2", and the second would replace both copies of %1 with y.
    QTest::newRow("value holding %1") << "%1 と %2" << QStringList{"%1%1", "y"} << "%1%1 と y";
    QTest::newRow("no values") << "500%までしか計算できません。" << QStringList{} << "500%までしか計算できません。";
    QTest::newRow("placeholder without a value") << "%1 / %2" << QStringList{"a"} << "a / %2";
    QTest::newRow("percent sign at the end") << "100%" << QStringList{"a"} << "100%";
}

void TestToolkit::messageValuesFilledInOnePass()
{
    QFETCH(QString, text);
    QFETCH(QStringList, values);
    // Kept in a variable because the message holds a bare pointer into these bytes while the box
    // is shown.
    const QByteArray utf8 = text.toUtf8();
    toolkit::msgBox(nullptr, toolkit::MessageText{utf8.constData(), toolkit::kExclamation, "ｴﾗｰ"}, values);
    // Stops the test when nothing was recorded, so `first()` is not called on an empty list.
    QCOMPARE(messages().size(), 1);
    QTEST(messages().first().text, "shown");
    QCOMPARE(messages().first().title, QStringLiteral("ｴﾗｰ"));
    QCOMPARE(messages().first().style, toolkit::kExclamation);
}

QTEST_MAIN(TestToolkit)
#include "tst_toolkit.moc"
