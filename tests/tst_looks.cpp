// How the windows look, from the real widgets: at the desktop's text size every window keeps
// its layout's proportions (the layouts were drawn for 12-pixel text) with every caption
// fitting; in light and dark palettes the edges that show state (a text box's border, a frame's
// line, an unselected option's ring) stand at least 3:1 off the window, the result colours and
// the bill's selected row read at 4.8:1, measured on the rendered pixels. The windows laid out
// by Qt's layouts (the bill, its two dialogs, the print preview, the help) show every caption,
// field text, figure and 品名 whole at every desktop font size, wholly on the screen, the bill
// clear of the pad and the mini calculator; their check boxes, multi-line boxes, frames, table
// grid and the rate slider's handle stand 3:1 off their background in every palette. The register
// 発行済み書類 shows every cell of its records whole (a long 宛名, a period, a correction, large
// figures) at every font size; on an 800 × 600 screen at 20 points every window and dialog is
// wholly on the screen with its buttons in sight, the bill's table showing lines.
#include "documents/DocumentRegister.h"
#include "documents/RegisterForm.h"
#include "tests/InvoiceFormTest.h"
#include "toolkit/Fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QScrollArea>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTextLayout>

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

QString nameOf(const QWidget* w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        name += QStringLiteral(" 「%1」").arg(button->text());
    else if (const auto* label = qobject_cast<const QLabel*>(w))
        name += QStringLiteral(" 「%1」").arg(label->text());
    return name;
}

QString plain(QString caption) { return caption.remove(QRegularExpression(QStringLiteral("&(?=.)"))); }

// Room a view's cell leaves for its text: the style's margins, as the item delegate has them.
int cellMargins(const QWidget* view)
{
    return 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

// The height of `text` as an item view wraps it in `width` (its words whole, as the style lays
// them out), or -1 where a word is wider than that: the view cuts it.
int wrappedHeight(const QFont& font, const QString& text, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    qreal height = 0;
    bool whole = true;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        whole = whole && line.naturalTextWidth() <= width;
        height += metrics.leading();
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return whole ? qCeil(height) : -1;
}

// Every text of the window that is not shown whole, measured against the room its control
// gives it in its own font, and every control not wholly inside the window.
QStringList clippedTexts(QWidget* window)
{
    QStringList clipped;
    const auto cut = [&](const QWidget* w, const QString& what, int needed, int room) {
        clipped << QStringLiteral("%1: %2 needs %3, has %4").arg(nameOf(w), what).arg(needed).arg(room);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        // Inside the window, unless a scroll area's viewport holds it.
        bool scrolled = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(p) || qobject_cast<QTabBar*>(p);
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!scrolled && !window->rect().contains(at))
            cut(w, QStringLiteral("the window's room"), at.right(), window->width());
        const QFontMetrics metrics(w->font());
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || scrolled)
                continue;
            if (label->wordWrap()) {
                if (label->height() < label->heightForWidth(label->width()))
                    cut(w, QStringLiteral("height"), label->heightForWidth(label->width()), label->height());
            } else if (label->width() < metrics.horizontalAdvance(plain(label->text())) + 2 * label->margin() ||
                       label->height() < metrics.height()) {
                cut(w, QStringLiteral("width"), metrics.horizontalAdvance(plain(label->text())), label->width());
            }
        } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
            if (tool->objectName() == QLatin1String("qt_toolbar_ext_button"))
                clipped << QStringLiteral("a tool bar's buttons hidden behind its extension");
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty() || scrolled)
                continue;
            if (button->width() < button->sizeHint().width() || button->height() < metrics.height())
                cut(w, QStringLiteral("size"), button->sizeHint().width(), button->width());
        } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
            if (frame->width() < metrics.horizontalAdvance(plain(frame->title())) + 16)
                cut(w, QStringLiteral("its caption"), metrics.horizontalAdvance(frame->title()) + 16, frame->width());
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            const QString shown = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
            // A line edit leaves two pixels each side of its text inside its frame.
            const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
            const int room = edit->width() - 4 - 2 * frame -
                             edit->textMargins().left() - edit->textMargins().right();
            if (metrics.horizontalAdvance(shown) > room)
                cut(w, QStringLiteral("「%1」").arg(shown), metrics.horizontalAdvance(shown), room);
            if (edit->height() < metrics.height())
                cut(w, QStringLiteral("height"), metrics.height(), edit->height());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (combo->width() < combo->sizeHint().width() || combo->height() < metrics.height())
                cut(w, QStringLiteral("size"), combo->sizeHint().width(), combo->width());
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                const QRect tab = tabs->tabRect(i);
                const int needed = metrics.horizontalAdvance(plain(tabs->tabText(i)));
                if (!tabs->rect().contains(tab) || tab.width() < needed)
                    cut(w, QStringLiteral("tab 「%1」").arg(tabs->tabText(i)), needed, tab.width());
            }
            for (auto* arrow : tabs->findChildren<QToolButton*>())
                if (arrow->isVisible())
                    clipped << QStringLiteral("the tabs behind scroll arrows");
        } else if (auto* menus = qobject_cast<QMenuBar*>(w)) {
            for (QAction* menu : menus->actions())
                if (!menus->rect().contains(menus->actionGeometry(menu)))
                    cut(w, menu->text(), menus->actionGeometry(menu).right(), menus->width());
        } else if (auto* view = qobject_cast<QTableView*>(w)) {
            // Every column within the view, no sideways scrolling; each header and each shown
            // cell's text within its column.
            if (view->horizontalScrollBar()->maximum() > 0)
                cut(w, QStringLiteral("the columns' width"), view->horizontalHeader()->length(), view->viewport()->width());
            const QFontMetrics headerMetrics(view->horizontalHeader()->font());
            for (int c = 0; c < view->model()->columnCount(); ++c) {
                const QString header = view->model()->headerData(c, Qt::Horizontal).toString();
                if (headerMetrics.horizontalAdvance(header) + cellMargins(view) > view->columnWidth(c))
                    cut(w, QStringLiteral("header 「%1」").arg(header), headerMetrics.horizontalAdvance(header), view->columnWidth(c));
                for (int r = 0; r < view->model()->rowCount(); ++r) {
                    const QModelIndex index = view->model()->index(r, c);
                    QFont font = view->font();
                    if (const QVariant f = index.data(Qt::FontRole); f.isValid())
                        font = f.value<QFont>().resolve(font);
                    const QString text = index.data().toString();
                    const int needed = QFontMetrics(font).horizontalAdvance(text) + cellMargins(view);
                    // A view that wraps its words may show a text on more lines of a row, whole
                    // if the row is as tall as its lines; one that does not, on one line.
                    const int lines = wrappedHeight(font, text, view->columnWidth(c) - cellMargins(view));
                    if (!text.isEmpty() && needed > view->columnWidth(c) &&
                        (!view->wordWrap() || lines < 0 || lines > view->rowHeight(r)))
                        cut(w, QStringLiteral("cell 「%1」").arg(text), needed, view->columnWidth(c));
                    if (!text.isEmpty() && view->rowHeight(r) < QFontMetrics(font).height())
                        cut(w, QStringLiteral("row of 「%1」").arg(text), QFontMetrics(font).height(), view->rowHeight(r));
                }
            }
        } else if (auto* lines = qobject_cast<QPlainTextEdit*>(w)) {
            if (lines->verticalScrollBar()->maximum() > 0)
                cut(w, QStringLiteral("its lines"), lines->verticalScrollBar()->maximum(), 0);
        }
    }
    // No two controls side by side overlap or touch (a warning under a box, a box on the next
    // field): the controls of the window's own layouts, not a control's inner parts.
    QList<QWidget*> placed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        QWidget* parent = w->parentWidget();
        if (!w->isVisibleTo(window) || w->isWindow() || !parent || qobject_cast<QMenuBar*>(w) ||
            w->testAttribute(Qt::WA_TransparentForMouseEvents) || // a screen reader's notice, not drawn
            qobject_cast<QAbstractScrollArea*>(parent) ||
            qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent) ||
            qobject_cast<QTabBar*>(parent) || qobject_cast<QToolBar*>(parent) || qobject_cast<QMenuBar*>(parent) ||
            (parent != window && !qobject_cast<QGroupBox*>(parent) && !qobject_cast<QDialogButtonBox*>(parent) &&
             QByteArray(parent->metaObject()->className()) != "QWidget"))
            continue;
        for (QWidget* other : placed)
            if (other->parentWidget() == parent && w->geometry().adjusted(0, 0, 1, 1).intersects(other->geometry()) &&
                !w->isAncestorOf(other) && !other->isAncestorOf(w))
                clipped << QStringLiteral("%1 touches %2").arg(nameOf(w), nameOf(other));
        placed << w;
    }
    return clipped;
}

// The window's outer rectangle within the screen's available area.
bool wholeOnScreen(const QWidget* window)
{
    const QScreen* screen = window->screen();
    return screen && screen->availableGeometry().contains(window->frameGeometry());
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

// The palette of a desktop theme, as the application gets it.
void usePalette(const Palette& colours)
{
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
}

// The desktop's font in points, as the program's start takes it.
void useDesktopFont(int points)
{
    QFont desktop = QApplication::font();
    desktop.setPointSize(points);
    QApplication::setFont(desktop);
    toolkit::useJapaneseFont();
}

// The strongest contrast across a control's edge (the pixels either side of its left border, in
// the middle of its height), in the image of `window`, against `background`.
double edgeContrast(const QImage& window, const QWidget* windowWidget, const QWidget* control, const QColor& background)
{
    const QPoint at = control->mapTo(windowWidget, QPoint(0, control->height() / 2));
    return strongestContrast(window, QRect(at.x() - 1, at.y(), 3, 1), background);
}

class TestLooks : public InvoiceFormTest {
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
    void newerWindowsShowEverything_data();
    void newerWindowsShowEverything();
    void newerWindowsContrast_data() { contrastInEveryPalette_data(); }
    void newerWindowsContrast();
    void registerShowsEverything_data();
    void registerShowsEverything();
    void smallScreenShowsEveryWindow_data();
    void smallScreenShowsEveryWindow();

private:
    // Seven records as a register holds them after some months: a long 宛名, a period, a
    // correction and the record it corrects, a cancellation with its reason, large figures, a
    // retail form without a recipient and a refund.
    static void fillRegister();
    RegisterForm& openRegister(BillForm& bill);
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
    usePalette(colours);

    MainWindow& main = startMain();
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
    QApplication::setActiveWindow(bill);
    QVERIFY(QTest::qWaitForWindowActive(bill));
    table->setFocus();
    QVERIFY(table->hasFocus());
    table->window()->setAttribute(Qt::WA_KeyboardFocusChange); // reached by the keyboard: its focus shown
    const QModelIndex index = table->model()->index(0, 1);
    table->setCurrentIndex(index);
    QVERIFY(table->selectionModel()->isSelected(index));
    const QRect cell = table->visualRect(index);
    const QImage tableImage = drawn(table->viewport());
    const QColor selection = commonColour(tableImage, cell.adjusted(2, 2, -2, -2));
    QVERIFY(selection != table->palette().color(QPalette::Base)); // drawn as selected
    // Every pixel of the empty cell, a style's shading of the selection too, bears the text.
    const QColor text = table->palette().color(QPalette::Active, QPalette::HighlightedText);
    const QRect inside = cell.adjusted(2, 2, -2, -2);
    double weakest = 21;
    QColor palest;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (const double r = toolkit::contrastRatio(text, QColor(tableImage.pixel(x, y))); r < weakest) {
                weakest = r;
                palest = QColor(tableImage.pixel(x, y));
            }
    QVERIFY2(weakest >= toolkit::kTextContrast, qPrintable(QStringLiteral("selection %1: %2").arg(palest.name()).arg(weakest)));
}

void TestLooks::newerWindowsShowEverything_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("points"); // the desktop's font: Qt's own 9, and larger
    for (const char* window : {"bill", "document", "issuer", "preview", "help"})
        for (int points : {9, 10, 12, 16, 20})
            QTest::addRow("%s at %d pt", window, points) << window << points;
}

// Each window opened as its user opens it (the pad and the mini calculator open beside the main
// window first), with a usual bill and issuer: every text whole, the window on the screen.
void TestLooks::newerWindowsShowEverything()
{
    QFETCH(QString, window);
    QFETCH(int, points);
    const QFont before = QApplication::font();
    auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    useDesktopFont(points);
    saveProfile();
    MainWindow& main = startMain();
    toolkit::find<QAction>(&main, "sujinyu")->trigger();
    toolkit::find<QAction>(&main, "miniden")->trigger();
    BillForm& bill = openBill();
    QVERIFY(QTest::qWaitForWindowExposed(&bill));
    // 金額 past a usual figure: its column widens to it.
    enterCells({"ボールペン 黒 0.5mm", "123,456,789", "12.5", "", "消しゴム", "99", "3", "8"});
    QApplication::processEvents();

    const auto check = [](QWidget& shown) {
        QVERIFY2(wholeOnScreen(&shown), qPrintable(QStringLiteral("%1 at %2,%3 %4×%5").arg(shown.windowTitle())
                                                       .arg(shown.frameGeometry().x()).arg(shown.frameGeometry().y())
                                                       .arg(shown.frameGeometry().width()).arg(shown.frameGeometry().height())));
        const QStringList clipped = clippedTexts(&shown);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    };
    if (window == QLatin1String("bill")) {
        check(bill);
        // Clear of the pad, the mini calculator and the main window wherever the screen leaves
        // room beside them: below 12 points a desktop screen does.
        const QRect area = bill.screen()->availableGeometry();
        const QRect pad = Instance<NumberPad>::existing()->frameGeometry();
        const QRect calculator = Instance<MiniCalculator>::existing()->frameGeometry();
        const QRect own = bill.frameGeometry();
        const bool room = area.right() - std::max(pad.right(), main.frameGeometry().right()) >= own.width() ||
                          std::min(calculator.left(), main.frameGeometry().left()) - area.left() >= own.width();
        QVERIFY(room || points >= 12);
        if (room)
            for (const QRect& other : {pad, calculator, main.frameGeometry()})
                QVERIFY2(!own.intersects(other), qPrintable(QStringLiteral("bill at %1,%2 over %3,%4")
                                                                .arg(own.x()).arg(own.y()).arg(other.x()).arg(other.y())));
    } else if (window == QLatin1String("help")) {
        QTest::keyClick(&bill, Qt::Key_F1);
        toolkit::HelpWindow* help = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* viewer = qobject_cast<toolkit::HelpWindow*>(w); viewer && viewer->isVisible())
                help = viewer;
        QVERIFY(help);
        QVERIFY(QTest::qWaitForWindowExposed(help));
        check(*help);
        QVERIFY(!help->frameGeometry().intersects(bill.frameGeometry()) || points >= 16);
    } else {
        const char* item = window == QLatin1String("document") ? "shoruisettei"
                           : window == QLatin1String("issuer") ? "hakkoshasettei"
                                                               : "insatsupurebyu";
        QVERIFY(inDialog<QDialog>(bill, item, [&](QDialog& dialog) {
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            if (auto* number = dialog.findChild<QLineEdit*>(QStringLiteral("torokuBango"))) {
                // The longest warning: a check digit that does not match.
                number->selectAll();
                typeText(number, QStringLiteral("T1234567890123"));
                QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("torokuKeikoku"))->isVisible());
            }
            QApplication::processEvents();
            check(dialog);
        }));
    }
}

// The edges a user finds the newer windows' controls by, measured on the drawn pixels.
void TestLooks::newerWindowsContrast()
{
    QFETCH(Palette, colours);
    usePalette(colours);
    const QColor window(colours.window);
    const auto atLeast = [](double ratio, double wanted, const char* what) {
        QVERIFY2(ratio >= wanted, qPrintable(QStringLiteral("%1: %2").arg(QString::fromUtf8(what)).arg(ratio)));
    };

    // The rate slider's handle against its track: its edge and its fill.
    inWindow(QStringLiteral("Form9"), [&](QWidget& dialog) {
        auto* slider = control<QScrollBar>(&dialog, "HScroll1");
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = option.sliderValue = slider->value();
        option.singleStep = slider->singleStep();
        option.pageStep = slider->pageStep();
        const QRect handle = slider->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, slider);
        const QRect groove = slider->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, slider);
        QVERIFY(handle.right() < groove.center().x()); // at 5 %, near the left
        const QImage image = drawn(slider);
        const QColor track = commonColour(image, QRect(groove.center().x(), groove.top() + 3, groove.width() / 4,
                                                       groove.height() - 6));
        atLeast(strongestContrast(image, QRect(handle.left(), handle.center().y(), handle.width(), 1), track), 3,
                "slider handle's edge");
        atLeast(toolkit::contrastRatio(commonColour(image, handle.adjusted(4, 4, -4, -4)), track), 3, "slider handle's fill");
    });

    saveProfile();
    BillForm& bill = openBill();
    enterCells({"りんご", "120", "", ""});
    // The frames of 価格 and 端数処理: a row across their right line, clear of the options in them.
    for (const char* name : {"Frame1", "Frame2"}) {
        auto* frame = control<QWidget>(&bill, name);
        const QImage image = drawn(frame);
        atLeast(strongestContrast(image, QRect(frame->width() - 3, frame->height() * 3 / 4, 3, 1), window), 3, name);
    }
    // The table's grid: across the line between 単価 and 数量, on a line not selected.
    auto* table = bill.findChild<QTableView*>(QStringLiteral("Grid1"));
    table->selectionModel()->clear();
    table->clearFocus();
    const QImage cells = drawn(table->viewport());
    const QColor base = commonColour(cells, cells.rect());
    const int line = table->columnViewportPosition(BillModel::kTanka) + table->columnWidth(BillModel::kTanka) - 1;
    const int middle = table->rowViewportPosition(0) + table->rowHeight(0) / 2;
    atLeast(strongestContrast(cells, QRect(line - 1, middle, 3, 1), base), 3, "table grid");
    // The table's own box against the window.
    const QImage billImage = drawn(&bill);
    atLeast(edgeContrast(billImage, &bill, table, window), 3, "table box");

    QVERIFY(inDialog<QDialog>(bill, "shoruisettei", [&](QDialog& dialog) {
        const QImage image = drawn(&dialog);
        QCOMPARE(commonColour(image, image.rect()), window);
        // A check box's box: a row through its middle.
        auto* check = dialog.findChild<QCheckBox*>(QStringLiteral("kani"));
        QStyleOptionButton style;
        style.initFrom(check);
        const QRect indicator = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &style, check);
        const QImage checkImage = drawn(check);
        atLeast(strongestContrast(checkImage, QRect(indicator.left(), indicator.center().y(), indicator.width(), 1),
                                  commonColour(checkImage, checkImage.rect())),
                3, "check box");
        atLeast(edgeContrast(image, &dialog, dialog.findChild<QPlainTextEdit*>(QStringLiteral("biko")), window), 3,
                "備考's box");
        atLeast(edgeContrast(image, &dialog, dialog.findChild<QLineEdit*>(QStringLiteral("atena")), window), 3,
                "宛名's box");
        atLeast(edgeContrast(image, &dialog, dialog.findChild<QWidget*>(QStringLiteral("hakkobi")), window), 3,
                "発行日's box");
        atLeast(edgeContrast(image, &dialog, dialog.findChild<QWidget*>(QStringLiteral("shurui")), window), 3,
                "種類's box");
    }));
    QVERIFY(inDialog<QDialog>(bill, "hakkoshasettei", [&](QDialog& dialog) {
        auto* number = dialog.findChild<QLineEdit*>(QStringLiteral("torokuBango"));
        number->selectAll();
        typeText(number, QStringLiteral("T1234567890123"));
        QApplication::processEvents();
        const QImage image = drawn(&dialog);
        for (const char* name : {"hakkoshaJusho", "furikomisaki"})
            atLeast(edgeContrast(image, &dialog, dialog.findChild<QPlainTextEdit*>(QString::fromLatin1(name)), window), 3,
                    name);
        // The warning's words, red in light and dark themes, read as text.
        auto* warning = dialog.findChild<QLabel*>(QStringLiteral("torokuKeikoku"));
        const QImage words = drawn(warning);
        atLeast(strongestContrast(words, words.rect(), commonColour(words, words.rect())), 4.5, "warning");
    }));
}

void TestLooks::fillRegister()
{
    DocumentRegister reg;
    const auto add = [&](const char* kind, QDate from, QDate to, const char* recipient, const char* total,
                         const char* tax10, const char* tax8, std::optional<qint64> replaces = {}) {
        const QString print = QStringLiteral("looks-%1").arg(reg.count());
        const DocumentRegister::Taken taken = reg.take(print);
        QVERIFY(taken.ok);
        DocumentRegister::Entry e;
        e.number = taken.number;
        e.kind = QString::fromUtf8(kind);
        e.issued = to.isValid() ? to : from;
        e.dealFrom = from;
        e.dealTo = to;
        e.recipient = QString::fromUtf8(recipient);
        e.total = QString::fromUtf8(total);
        e.standardTax = QString::fromUtf8(tax10);
        e.reducedTax = QString::fromUtf8(tax8);
        e.standardLabel = QStringLiteral("10%");
        e.reducedLabel = QStringLiteral("8%");
        e.fingerprint = print;
        e.replaces = replaces;
        QVERIFY(reg.record(e, "%PDF-1.4"));
    };
    add("請求書", QDate(2026, 10, 1), QDate(2026, 10, 31), "東日本ロジスティクス・ソリューションズ株式会社 首都圏第二物流センター",
        "10868000", "988000", "0");
    add("請求書", QDate(2026, 11, 20), {}, "株式会社かるべな", "33000", "3000", "0");
    const qint64 corrected = reg.search({}).front().id;
    add("請求書", QDate(2026, 11, 20), {}, "株式会社かるべな", "34100", "3100", "0", corrected);
    add("納品書", QDate(2026, 12, 1), {}, "ｶﾙﾍﾞﾅ商店", "118800000", "8800000", "8800000");
    add("適格簡易請求書", QDate(2026, 12, 10), {}, "", "880", "0", "80");
    add("領収書", QDate(2026, 12, 24), {}, "みほん商事株式会社", "-2200", "-200", "0");
    add("請求書", QDate(2027, 1, 4), {}, "カルベナ商店", "55000", "5000", "0");
    const qint64 cancelled = reg.search({}).front().id;
    QVERIFY(reg.cancel(cancelled, QStringLiteral("宛先の誤りのため、正しい宛先で発行し直します")));
}

RegisterForm& TestLooks::openRegister(BillForm& bill)
{
    QApplication::setActiveWindow(&bill);
    QTest::keyClick(&bill, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    auto* form = bill.findChild<RegisterForm*>(QStringLiteral("hakkozumi"));
    if (!form || !form->isVisible())
        qFatal("発行済み書類 did not open");
    if (!QTest::qWaitForWindowExposed(form))
        qWarning("発行済み書類 not shown");
    return *form;
}

void TestLooks::registerShowsEverything_data()
{
    QTest::addColumn<int>("points");
    for (int points : {9, 12, 16, 20})
        QTest::addRow("at %d pt", points) << points;
}

// The register as its user opens it from the bill window: every header and cell whole (宛名 and
// 状態 on more lines of their rows where they must), no column beyond the table's right edge, the
// window on the screen and every button whole.
void TestLooks::registerShowsEverything()
{
    QFETCH(int, points);
    const QFont before = QApplication::font();
    auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    useDesktopFont(points);
    fillRegister();
    saveProfile();
    BillForm& bill = openBill();
    RegisterForm& form = openRegister(bill);
    QApplication::processEvents();
    QCOMPARE(form.model()->rowCount(), 7);
    const QStringList states{form.model()->index(4, RegisterModel::kJotai).data().toString(),
                             form.model()->index(5, RegisterModel::kJotai).data().toString()};
    QCOMPARE(states, (QStringList{"訂正（No. 000002 を訂正）", "訂正済み（No. 000003）"}));
    QVERIFY(form.model()->index(0, RegisterModel::kJotai).data().toString().startsWith(QStringLiteral("取消")));
    QVERIFY2(wholeOnScreen(&form), qPrintable(QStringLiteral("%1×%2").arg(form.width()).arg(form.height())));
    const QStringList clipped = clippedTexts(&form);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    // The figures' columns as wide as their figures: not wider than the widest with its margins.
    const QTableView* table = form.table();
    for (int c : {RegisterModel::kGokei, RegisterModel::kZei10, RegisterModel::kZei8}) {
        int widest = QFontMetrics(table->horizontalHeader()->font())
                         .horizontalAdvance(form.model()->headerData(c, Qt::Horizontal).toString());
        for (int r = 0; r < 7; ++r)
            widest = std::max(widest, table->fontMetrics().horizontalAdvance(form.model()->index(r, c).data().toString()));
        QVERIFY2(table->columnWidth(c) <= widest + 4 * table->fontMetrics().height(),
                 qPrintable(QStringLiteral("column %1: %2 for %3").arg(c).arg(table->columnWidth(c)).arg(widest)));
    }
    // 宛名 and 状態 take the rest: the table's room is filled, and they share it.
    QCOMPARE(table->horizontalHeader()->length(), table->viewport()->width());
    QVERIFY(table->columnWidth(RegisterModel::kAtena) >= table->columnWidth(RegisterModel::kBango));
}

void TestLooks::smallScreenShowsEveryWindow_data()
{
    QTest::addColumn<QString>("window");
    for (const char* window : {"bill", "document", "issuer", "register", "cancel"})
        QTest::newRow(window) << window;
}

// An 800 × 600 screen with a 20-point desktop font (CTest runs this case on such a screen):
// each window and dialog wholly on it, its buttons inside it and whole, a dialog's fields
// scrolled, never squeezed sideways; the bill's table and the register's showing lines.
void TestLooks::smallScreenShowsEveryWindow()
{
    QFETCH(QString, window);
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    if (area.width() > 800 || area.height() > 600)
        QSKIP("a case for an 800 × 600 screen (tst_looks_800x600)");
    const QFont before = QApplication::font();
    auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    useDesktopFont(20);
    fillRegister();
    saveProfile();
    BillForm& bill = openBill();
    enterCells({"ボールペン 黒 0.5mm", "1,234", "12", "", "消しゴム", "99", "3", "8"});
    QApplication::processEvents();

    const auto check = [&](QWidget& shown) {
        QApplication::processEvents();
        QVERIFY2(area.contains(shown.frameGeometry()),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4×%5").arg(shown.windowTitle()).arg(shown.frameGeometry().x())
                                .arg(shown.frameGeometry().y()).arg(shown.frameGeometry().width())
                                .arg(shown.frameGeometry().height())));
        for (QPushButton* button : shown.findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(&shown) || button->text().isEmpty())
                continue;
            bool scrolled = false;
            for (QWidget* p = button->parentWidget(); p && p != &shown; p = p->parentWidget())
                scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(p);
            if (scrolled)
                continue;
            const QRect at(button->mapTo(&shown, QPoint(0, 0)), button->size());
            QVERIFY2(shown.rect().contains(at) && button->width() >= button->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 at %2,%3 in %4×%5").arg(button->text()).arg(at.x()).arg(at.y())
                                    .arg(shown.width()).arg(shown.height())));
        }
        // Fields scrolled up and down only, at their whole width.
        for (QScrollArea* fields : shown.findChildren<QScrollArea*>())
            if (fields->widget())
                QVERIFY2(fields->viewport()->width() >= fields->widget()->minimumSizeHint().width(),
                         qPrintable(QStringLiteral("%1 < %2").arg(fields->viewport()->width())
                                        .arg(fields->widget()->minimumSizeHint().width())));
    };
    const auto showsLines = [](QTableView* table, int lines) {
        const int row = std::min(table->rowHeight(0), table->fontMetrics().height() + 8); // a line of text
        QVERIFY2(table->viewport()->height() >= lines * row,
                 qPrintable(QStringLiteral("%1: %2 px for rows of %3").arg(table->objectName()).arg(table->viewport()->height()).arg(row)));
    };
    if (window == QLatin1String("bill")) {
        check(bill);
        showsLines(bill.findChild<QTableView*>(QStringLiteral("Grid1")), 3);
    } else if (window == QLatin1String("register") || window == QLatin1String("cancel")) {
        RegisterForm& form = openRegister(bill);
        check(form);
        showsLines(form.table(), 3);
        if (window == QLatin1String("cancel")) {
            form.table()->setCurrentIndex(form.model()->index(1, 0));
            bool ran = false;
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                ran = true;
                QVERIFY(QTest::qWaitForWindowExposed(dialog));
                check(*dialog);
                dialog->reject();
            });
            QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("torikeshi")), Qt::LeftButton);
            QVERIFY(ran);
        }
    } else {
        QVERIFY(inDialog<QDialog>(bill, window == QLatin1String("document") ? "shoruisettei" : "hakkoshasettei",
                                  [&](QDialog& dialog) {
                                      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                                      if (auto* number = dialog.findChild<QLineEdit*>(QStringLiteral("torokuBango"))) {
                                          number->selectAll();
                                          typeText(number, QStringLiteral("T1234567890123"));
                                      }
                                      check(dialog);
                                  }));
    }
}

QTEST_MAIN(TestLooks)
#include "tst_looks.moc"
