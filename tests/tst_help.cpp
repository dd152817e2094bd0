// Help, version and icon through the real main window: F1 opens the help at its topics, the
// contents, index and search lead to topics, one viewer at a time, a missing help file gives a
// message naming it, the version box, and the icon on every window.
#include "tests/FormTest.h"

#include "forms/MiniCalculator.h"
#include "forms/NumberPad.h"
#include "forms/TaxRateDialog.h"
#include "toolkit/Help.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextTable>

using toolkit::HelpWindow;
using toolkit::Instance;

// QtTest runs the private slots as tests and calls init and cleanup around each one, so no window
// or stored setting should carry over. A test starts the main window, drives it with key presses
// or menu actions, then finds the viewer's parts by object name and checks what they show.
// Messages are read back as a recorded list, so a test can count them and check their text and
// style.
class TestHelp : public FormTest {
    Q_OBJECT
private slots:
    void init() { freshStore(); }
    void cleanup() { closeAll(); }

    void parsesTopicsAndKeywords();
    void helpFileDescribesEveryWindow();
    void f1OpensTheTopicsOnce();
    void indexAndSearchLeadToTopics();
    void topicShownByTitle();
    void escClosesTheViewer();
    void missingHelpFile();
    void version();
    void topicLooks();
    void iconOnEveryWindow();

private:
    // Gives null when F1 brought up no visible viewer, because value(0) on an empty list returns a
    // default pointer. missingHelpFile relies on that null.
    HelpWindow* openHelp(MainWindow& main)
    {
        QTest::keyClick(main.text1(), Qt::Key_F1);
        return helpWindows().value(0);
    }
    // Hidden windows are skipped, since a viewer that was closed but not yet deleted still counts
    // as a top-level widget.
    static QList<HelpWindow*> helpWindows()
    {
        QList<HelpWindow*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* help = qobject_cast<HelpWindow*>(w); help && help->isVisible())
                found << help;
        return found;
    }
};

void TestHelp::parsesTopicsAndKeywords()
{
    // The sample mixes the awkward cases: text ahead of the first heading, a CR LF line end,
    // keywords split by both "," and "、", and a "##" line that must stay inside its topic.
    const auto topics = toolkit::parseHelp(QStringLiteral(
        "before any topic\n# 一つ目\r\nキーワード: 甲, 乙、丙\n本文 A\n## 小見出し\n# 二つ目\n本文 B\n"));
    QCOMPARE(topics.size(), 2);
    QCOMPARE(topics[0].title, QStringLiteral("一つ目"));
    // The extra parentheses keep the preprocessor from taking the commas inside the braces as
    // macro arguments.
    QCOMPARE(topics[0].keywords, (QStringList{"甲", "乙", "丙"}));
    QVERIFY(topics[0].markdown.contains(QStringLiteral("## 小見出し")));
    QVERIFY(!topics[0].markdown.contains(QStringLiteral("キーワード")));
    QVERIFY(!topics[0].markdown.contains(QStringLiteral("before")));
    // The heading line stays in the topic's text, and the result ends with two newlines where the
    // input has one.
    QCOMPARE(topics[1].markdown, QStringLiteral("# 二つ目\n本文 B\n\n"));
    // Without a heading there is no topic at all, not one untitled topic.
    QVERIFY(toolkit::parseHelp(QStringLiteral("no heading at all")).isEmpty());
}

void TestHelp::helpFileDescribesEveryWindow()
{
    // Reads the help file as raw text, without the parser, so a name counts wherever it stands in
    // the file. Renaming a button or message in the program means changing both the help and this
    // list.
    QFile file(QStringLiteral(HELP_FOLDER "/morvel.hlp"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The names the help speaks of are the program's own.
    for (const char* name : {"計算(K)", "税抜→税込", "税込→税抜", "四捨五入", "切り捨て", "税率設定",
                             "数字入力盤", "新･ミニ電卓", "自動金額記憶をする", "標準", "OK(O)", "キャンセル(C)",
                             "コピー(C)", "閉じる(E)", "500%までしか計算できません。", "数字を入力してください。",
                             "Ctrl+K", "Ctrl+M", "Ctrl+S", "Ctrl+Z", "Ctrl+J", "Ctrl+E", "F1"})
        QVERIFY2(text.contains(QString::fromUtf8(name)), name);
}

void TestHelp::f1OpensTheTopicsOnce()
{
    MainWindow& main = startMain();
    HelpWindow* help = openHelp(main);
    QVERIFY(help);
    auto* contents = help->findChild<QListWidget*>(QStringLiteral("contents"));
    QVERIFY(contents->count() >= 8);
    QCOMPARE(contents->item(0)->text(), QStringLiteral("Kalvena について"));
    auto* topic = help->findChild<QTextEdit*>(QStringLiteral("topic"));
    QVERIFY(topic->toPlainText().contains(QStringLiteral("消費税の計算機")));
    contents->setCurrentRow(3); // choosing a topic shows it
    QVERIFY(topic->toPlainText().startsWith(contents->item(3)->text()));

    // The viewer may have become the active window, so the main window is made active again before
    // the second F1.
    QApplication::setActiveWindow(&main);
    QTest::keyClick(main.text1(), Qt::Key_F1); // again: the same viewer
    QCOMPARE(helpWindows().size(), 1);
    // The count alone would also pass if the old viewer had been replaced by a new one; comparing
    // pointers rules that out.
    QCOMPARE(helpWindows()[0], help);
    toolkit::find<QAction>(&main, "help")->trigger();
    QCOMPARE(helpWindows().size(), 1);
    QVERIFY(messages().isEmpty());
}

void TestHelp::escClosesTheViewer()
{
    MainWindow& main = startMain();
    HelpWindow* help = openHelp(main);
    QVERIFY(help);
    // Turns null by itself if closing deletes the viewer, where a plain pointer would be left
    // dangling.
    const QPointer<HelpWindow> viewer(help);
    QApplication::setActiveWindow(help);
    QVERIFY(QTest::qWaitForWindowActive(help));
    // From the search field too, where the line edit would keep other keys.
    auto* words = help->findChild<QLineEdit*>(QStringLiteral("searchWords"));
    words->setFocus();
    QTest::keyClick(words, Qt::Key_Escape);
    // Polls while events are processed, since the closing may finish later; either a hidden or a
    // deleted viewer passes.
    QTRY_VERIFY(!viewer || !viewer->isVisible());
}

void TestHelp::indexAndSearchLeadToTopics()
{
    MainWindow& main = startMain();
    HelpWindow* help = openHelp(main);
    QVERIFY(help);
    auto* topic = help->findChild<QTextEdit*>(QStringLiteral("topic"));

    auto* filter = help->findChild<QLineEdit*>(QStringLiteral("indexFilter"));
    auto* index = help->findChild<QListWidget*>(QStringLiteral("index"));
    // Types the six characters as filter text; it does not press the key combination.
    QTest::keyClicks(filter, QStringLiteral("Ctrl+J"));
    QCOMPARE(index->count(), 1);
    index->setCurrentRow(0);
    QVERIFY(topic->toPlainText().startsWith(QStringLiteral("自動金額記憶")));

    auto* words = help->findChild<QLineEdit*>(QStringLiteral("searchWords"));
    auto* results = help->findChild<QListWidget*>(QStringLiteral("results"));
    typeText(words, QStringLiteral("きざみ"));
    QTest::keyClick(words, Qt::Key_Return);
    // Holds only while a single topic in the help file contains this word; using it in another
    // topic breaks the test.
    QCOMPARE(results->count(), 1);
    QCOMPARE(results->item(0)->text(), QStringLiteral("税率を設定する"));
    results->setCurrentRow(0);
    QVERIFY(topic->toPlainText().contains(QStringLiteral("0.1 きざみ")));

    words->clear();
    typeText(words, QStringLiteral("存在しない語"));
    QTest::keyClick(words, Qt::Key_Return);
    // The notice that nothing was found is itself a row in the list, so the count is 1 and not 0.
    QCOMPARE(results->count(), 1);
    QCOMPARE(results->item(0)->text(), QStringLiteral("該当するトピックはありません。"));
    // Blank search words give an empty result, not every topic.
    QCOMPARE(help->search(QStringLiteral("  ")), QList<int>());
}

// A window's F1 asks the viewer for its topic by title: shown and selected in the contents, and
// an unknown title changes nothing. The bill window's F1 opens its own viewer at its topic.
void TestHelp::topicShownByTitle()
{
    MainWindow& main = startMain();
    HelpWindow* help = openHelp(main);
    QVERIFY(help);
    auto* topic = help->findChild<QTextEdit*>(QStringLiteral("topic"));
    auto* contents = help->findChild<QListWidget*>(QStringLiteral("contents"));
    QVERIFY(help->showTopic(QStringLiteral("税率を設定する")));
    QVERIFY2(topic->toPlainText().startsWith(QStringLiteral("税率を設定する")), qPrintable(topic->toPlainText().left(40)));
    QCOMPARE(contents->currentItem()->text(), QStringLiteral("税率を設定する"));
    const QString shown = topic->toPlainText();
    QVERIFY(!help->showTopic(QStringLiteral("存在しないトピック")));
    // This is the beginning of a real title, so it shows that titles must match as a whole.
    QVERIFY(!help->showTopic(QStringLiteral("税率を設定")));
    QCOMPARE(topic->toPlainText(), shown);
    QCOMPARE(contents->currentItem()->text(), QStringLiteral("税率を設定する"));

    toolkit::find<QAction>(&main, "meisai")->trigger();
    BillForm* bill = toolkit::Instance<BillForm>::existing();
    QVERIFY(bill);
    QApplication::setActiveWindow(bill);
    QVERIFY(QTest::qWaitForWindowActive(bill));
    // The key goes to whichever widget has the focus, which is why the bill window must be active
    // first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QList<HelpWindow*> viewers = helpWindows();
    QCOMPARE(viewers.size(), 2);
    // The order of top-level widgets is not fixed, so the main window's viewer is removed by
    // pointer and the one left at index 0 is the bill window's.
    viewers.removeOne(help);
    QCOMPARE(viewers[0]->findChild<QListWidget*>(QStringLiteral("contents"))->currentItem()->text(),
             QStringLiteral("明細計算"));
    QVERIFY(viewers[0]->findChild<QTextEdit*>(QStringLiteral("topic"))->toPlainText().startsWith(QStringLiteral("明細計算")));
    QCOMPARE(contents->currentItem()->text(), QStringLiteral("税率を設定する")); // the main window's, as it was
}

void TestHelp::missingHelpFile()
{
    QTemporaryDir empty;
    // Points the program at an empty folder before the main window starts, so the help file cannot
    // be found.
    toolkit::testing::setDataFolder(empty.path());
    MainWindow& main = startMain();
    QVERIFY(!openHelp(main));
    QCOMPARE(messages().size(), 1);
    QVERIFY(messages()[0].text.contains(QStringLiteral("morvel.hlp")));
    QCOMPARE(messages()[0].style, 48);

    // A file that is no help (no topic in it) is refused the same way.
    QFile junk(empty.filePath(QStringLiteral("morvel.hlp")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // The length is given because the data holds a zero byte: 3 bytes and the 7 letters make 10,
    // while a plain C string would end after the first 2.
    junk.write("\xff\xfe\x00garbage", 10);
    junk.close();
    QVERIFY(!openHelp(main));
    // Messages add up within a test, so the second refusal makes two.
    QCOMPARE(messages().size(), 2);
}

void TestHelp::version()
{
    MainWindow& main = startMain();
    toolkit::find<QAction>(&main, "version")->trigger();
    QCOMPARE(messages().size(), 1);
    QCOMPARE(messages()[0].title, QStringLiteral("バージョン情報"));
    QCOMPARE(messages()[0].style, toolkit::kInformation);
    for (const char* part : {"Kalvena", KALVENA_VERSION, "MIT", "https://kalvena.org/"})
        QVERIFY2(messages()[0].text.contains(QString::fromUtf8(part)), part);
}

void TestHelp::topicLooks()
{
    // The viewer names the program; a topic's heading is larger than its body, its paragraphs
    // stand apart, its tables are ruled once.
    MainWindow& main = startMain();
    HelpWindow* help = openHelp(main);
    QVERIFY(help);
    QCOMPARE(help->windowTitle(), QStringLiteral("Kalvena ヘルプ"));
    auto* contents = help->findChild<QListWidget*>(QStringLiteral("contents"));
    auto* topic = help->findChild<QTextEdit*>(QStringLiteral("topic"));
    const QTextDocument* document = topic->document();
    // QFontInfo gives the size in pixels even for a font set in points, so body and heading can be
    // compared.
    const int body = QFontInfo(topic->font()).pixelSize();
    contents->setCurrentRow(0);
    const QTextBlock heading = document->begin();
    QCOMPARE(heading.blockFormat().headingLevel(), 1);
    // Multiplying before dividing matters in whole numbers: a body of 13 asks for at least 39 / 2
    // = 19, while 3 / 2 taken first would be 1 and ask only for 13.
    QVERIFY2(QFontInfo(heading.begin().fragment().charFormat().font()).pixelSize() >= body * 3 / 2,
             qPrintable(QString::number(body)));
    QTextBlock paragraph = heading.next(); // the first paragraph of text, after the heading
    // Empty blocks are passed over; past the last block the loop ends on an invalid one, which the
    // next check catches.
    while (paragraph.isValid() && paragraph.text().isEmpty())
        paragraph = paragraph.next();
    QVERIFY(paragraph.isValid());
    QVERIFY2(paragraph.blockFormat().bottomMargin() >= body / 2, qPrintable(paragraph.text()));

    const QList<QListWidgetItem*> keys = contents->findItems(QStringLiteral("キー操作の一覧"), Qt::MatchExactly);
    QCOMPARE(keys.size(), 1);
    // The document pointer taken earlier is used again below, so the viewer has to load each topic
    // into the same document.
    contents->setCurrentItem(keys[0]);
    QTextTable* table = nullptr;
    for (QTextFrame* frame : document->rootFrame()->childFrames())
        if (auto* found = qobject_cast<QTextTable*>(frame))
            table = found;
    QVERIFY(table);
    // Collapsed borders, a width of 1 and no cell spacing together give one line between
    // neighbouring cells instead of two.
    QVERIFY(table->format().borderCollapse());
    QCOMPARE(table->format().border(), 1.0);
    QCOMPARE(table->format().cellSpacing(), 0.0);
}

void TestHelp::iconOnEveryWindow()
{
    MainWindow& main = startMain();
    QList<QWidget*> windows{&main, &Instance<MiniCalculator>::get(), &Instance<NumberPad>::get(), &Instance<TaxRateDialog>::get()};
    for (QWidget* window : windows) {
        const QIcon icon = window->windowIcon();
        QVERIFY2(!icon.isNull(), qPrintable(window->objectName()));
        const QImage image = icon.pixmap(32, 32).toImage();
        // QIcon does not scale a pixmap up, so an icon that has only smaller images fails here.
        QCOMPARE(image.size(), QSize(32, 32));
        // QColor built from a pixel value ignores alpha, so this checks the corner's colour and
        // not whether it is opaque.
        QCOMPARE(QColor(image.pixel(0, 0)), QColor(0, 255, 0)); // bright green ground
    }
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
