// How the windows look, from the real widgets: at the desktop's text size every window keeps
// its layout's proportions (the layouts were drawn for 12-pixel text) with every caption
// fitting; in light and dark palettes the edges that show state (a text box's border, a frame's
// line, an unselected option's ring) stand at least 3:1 off the window, the result colours and
// the bill's selected row read at 4.5:1, measured on the rendered pixels.
#include "Fonts.h"
#include "FormTest.h"

#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>

#include <map>

using toolkit::Form;
using toolkit::Instance;

namespace {

// The colour most pixels of `area` have: a control's background.
QColor commonColour(const QImage& image, const QRect& area)
{
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second)
            best = it;
    return QColor(best->first);
}

// The strongest contrast any pixel of `area` makes against `background`.
double strongestContrast(const QImage& image, const QRect& area, const QColor& background)
{
    double strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, toolkit::contrastRatio(QColor(image.pixel(x, y)), background));
    return strongest;
}

// The widget as drawn, in its own logical pixels.
QImage drawn(QWidget* widget)
{
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return image.scaled(widget->size()); // back to logical pixels where the screen scales them
}

struct Palette {
    const char* window;
    const char* base;
    const char* mid;
    const char* text;
    const char* highlight;
    const char* highlightedText;
};

} // namespace

Q_DECLARE_METATYPE(Palette)

class TestLooks : public FormTest {
    Q_OBJECT
private slots:
    void init() { freshStore(); }
    void cleanup()
    {
        closeAll();
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    void layoutFollowsTheFont_data();
    void layoutFollowsTheFont();
    void contrastInEveryPalette_data();
    void contrastInEveryPalette();
};

void TestLooks::layoutFollowsTheFont_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("pixels");  // the desktop's text size
    QTest::addColumn<bool>("inPoints"); // given in points, as desktop settings give it
    QTest::addColumn<QSize>("twips");   // the client area of the layout
    QTest::addColumn<QString>("button");
    QTest::addColumn<QRect>("place"); // in twips
    const struct {
        const char* window;
        QSize twips;
        const char* control;
        QRect place;
    } windows[] = {
        {"Form1", {3345, 3480}, "Command1", {1080, 480, 1815, 495}},
        {"Form3", {2775, 3330}, "Command7", {1560, 2040, 735, 735}},
        {"Form7", {2055, 2235}, "Command4", {360, 1800, 1335, 375}},
        {"Form9", {2775, 2790}, "Command4", {1440, 2400, 1215, 375}},
    };
    for (const auto& w : windows) {
        QTest::addRow("%s at 12 px, the layouts' own", w.window) << w.window << 12 << false << w.twips << w.control << w.place;
        QTest::addRow("%s at 12 pt", w.window) << w.window << 16 << true << w.twips << w.control << w.place;
        QTest::addRow("%s at 18 px", w.window) << w.window << 18 << false << w.twips << w.control << w.place;
        QTest::addRow("%s at 24 px", w.window) << w.window << 24 << false << w.twips << w.control << w.place;
        QTest::addRow("%s at 7 pt, smaller", w.window) << w.window << 9 << true << w.twips << w.control << w.place;
    }
}

// The desktop's font as the program's start takes it (useJapaneseFont), then each window opened
// as its user opens it.
void TestLooks::layoutFollowsTheFont()
{
    QFETCH(QString, window);
    QFETCH(int, pixels);
    QFETCH(bool, inPoints);
    QFETCH(QSize, twips);
    QFETCH(QString, button);
    QFETCH(QRect, place);
    const QFont before = QApplication::font();
    auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    QFont desktop = before;
    if (inPoints)
        desktop.setPointSizeF(pixels * 72.0 / QApplication::primaryScreen()->logicalDotsPerInchY());
    else
        desktop.setPixelSize(pixels);
    QApplication::setFont(desktop);
    toolkit::useJapaneseFont();
    QCOMPARE(QFontInfo(QApplication::font()).pixelSize(), pixels);

    const double scale = pixels / 12.0;
    auto scaled = [scale](int t) { return qRound(t * scale / 15); };
    inWindow(window, [&](QWidget& widget) {
        auto& form = static_cast<Form&>(widget);
        QCOMPARE(form.client()->size(), QSize(scaled(twips.width()), scaled(twips.height())));
        QCOMPARE(control<QWidget>(&form, button.toLatin1().constData())->geometry(),
                 QRect(scaled(place.left()), scaled(place.top()), scaled(place.width()), scaled(place.height())));
        // The window holds its whole client area, whatever the frame around it.
        QVERIFY(form.width() >= form.client()->width() && form.height() >= form.client()->height());
        // Every caption in its control's own font fits, in a font no larger than the desktop's.
        for (QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
            const QString caption = b->text().remove(QLatin1Char('&'));
            QVERIFY2(QFontMetrics(b->font()).horizontalAdvance(caption) <= b->width(), qPrintable(caption));
            QVERIFY(QFontInfo(b->font()).pixelSize() <= pixels);
        }
        // The field's text (the pad has none) is the desktop's size, and its ink fills the field
        // as at 12 pixels: drawn, the digits' height is the same share of the field's height.
        auto* field = toolkit::find<QLineEdit>(&form, "Text1");
        if (!field)
            return;
        QCOMPARE(QFontInfo(field->font()).pixelSize(), pixels);
        field->setText(QStringLiteral("123"));
        field->deselect();
        field->clearFocus();
        const QImage image = drawn(field);
        const QColor background = commonColour(image, image.rect());
        int top = image.height(), bottom = -1;
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x)
                if (toolkit::contrastRatio(QColor(image.pixel(x, y)), background) > 2) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        const double share = double(bottom - top + 1) / field->height();
        QVERIFY2(share > 0.35 && share < 0.7, qPrintable(QString::number(share)));
    });
}

void TestLooks::contrastInEveryPalette_data()
{
    QTest::addColumn<Palette>("colours");
    QTest::newRow("light, Fusion's") << Palette{"#efefef", "#ffffff", "#b8b8b8", "#000000", "#308cc6", "#ffffff"};
    QTest::newRow("light, GTK Adwaita") << Palette{"#f6f5f4", "#ffffff", "#d8d4d0", "#2e3436", "#3584e4", "#ffffff"};
    QTest::newRow("dark, GTK Adwaita-dark") << Palette{"#323232", "#242424", "#262626", "#ffffff", "#15539e", "#ffffff"};
    QTest::newRow("dark, Breeze Dark") << Palette{"#31363b", "#232629", "#2b3034", "#fcfcfc", "#3daee9", "#fcfcfc"};
    QTest::newRow("black, high contrast") << Palette{"#000000", "#000000", "#000000", "#ffffff", "#1a1aa6", "#ffffff"};
}

void TestLooks::contrastInEveryPalette()
{
    QFETCH(Palette, colours);
    QPalette palette = QApplication::style()->standardPalette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, QColor(colours.window));
        palette.setColor(group, QPalette::Button, QColor(colours.window));
        palette.setColor(group, QPalette::Base, QColor(colours.base));
        palette.setColor(group, QPalette::Mid, QColor(colours.mid));
        palette.setColor(group, QPalette::Dark, QColor(colours.mid));
        palette.setColor(group, QPalette::Text, QColor(colours.text));
        palette.setColor(group, QPalette::WindowText, QColor(colours.text));
        palette.setColor(group, QPalette::ButtonText, QColor(colours.text));
        palette.setColor(group, QPalette::Highlight, QColor(colours.highlight));
        palette.setColor(group, QPalette::HighlightedText, QColor(colours.highlightedText));
    }
    QApplication::setPalette(palette);

    Form1& main = startMain();
    main.text1()->setText(QStringLiteral("1000"));
    QVERIFY(main.calculate());
    main.text1()->clearFocus();
    const QImage client = drawn(main.client());
    const QColor window = commonColour(client, client.rect());
    QCOMPARE(window, QColor(colours.window));

    // A text box's edge: the pixels across its left border, in the middle of its height.
    auto* text1 = control<QLineEdit>(&main, "Text1");
    const QRect edge(text1->x() - 1, text1->y() + text1->height() / 2, 3, 1);
    QVERIFY2(strongestContrast(client, edge, window) >= 3, "text box edge");

    // A frame's line: a column through its top and bottom lines, clear of the caption.
    auto* frame = control<QWidget>(&main, "Frame1");
    const QImage frameImage = drawn(frame);
    const QRect column(frame->width() - 12, 0, 1, frame->height());
    QVERIFY2(strongestContrast(frameImage, column, window) >= 3, "frame line");

    // An unselected option's ring: a row through its indicator's middle.
    auto* option2 = control<QRadioButton>(&main, "Option2");
    QVERIFY(!option2->isChecked());
    QStyleOptionButton style;
    style.initFrom(option2);
    const QRect indicator = option2->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &style, option2);
    const QImage optionImage = drawn(option2);
    const QColor behind = commonColour(optionImage, optionImage.rect());
    const QRect across(indicator.left(), indicator.center().y(), indicator.width(), 1);
    QVERIFY2(strongestContrast(optionImage, across, behind) >= 3, "option ring");

    // The results' text against the field as drawn: the field's own background, whatever the
    // style paints for a read-only box.
    for (const char* name : {"Text2", "Text3"}) {
        auto* field = control<QLineEdit>(&main, name);
        const QImage image = drawn(field);
        const QColor fieldBackground = commonColour(image, image.rect().adjusted(2, 2, -2, -2));
        const QColor text = field->palette().color(QPalette::Active, QPalette::Text);
        const double ratio = toolkit::contrastRatio(text, fieldBackground);
        QVERIFY2(ratio >= 4.6, qPrintable(QStringLiteral("%1 %2 on %3: %4").arg(QLatin1String(name), text.name(),
                                                                              fieldBackground.name()).arg(ratio)));
    }
    QCOMPARE(control<QLineEdit>(&main, "Text2")->palette().color(QPalette::Text).hslHue(), 240); // still blue
    QCOMPARE(control<QLineEdit>(&main, "Text3")->palette().color(QPalette::Text).hslHue(), 0);   // still red

    // The bill's selected line and current cell: the text on the selection as drawn.
    toolkit::find<QAction>(&main, "meisai")->trigger();
    BillForm* bill = Instance<BillForm>::existing();
    QVERIFY(bill);
    auto* table = bill->findChild<QTableView*>(QStringLiteral("Grid1"));
    QVERIFY(table);
    table->setFocus();
    const QModelIndex index = table->model()->index(0, 1);
    table->setCurrentIndex(index);
    QVERIFY(table->selectionModel()->isSelected(index));
    const QRect cell = table->visualRect(index);
    const QImage tableImage = drawn(table->viewport());
    const QColor selection = commonColour(tableImage, cell.adjusted(2, 2, -2, -2));
    QVERIFY(selection != table->palette().color(QPalette::Base)); // drawn as selected
    const double ratio = toolkit::contrastRatio(table->palette().color(QPalette::Active, QPalette::HighlightedText), selection);
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("selection %1: %2").arg(selection.name()).arg(ratio)));
}

QTEST_MAIN(TestLooks)
#include "tst_looks.moc"
