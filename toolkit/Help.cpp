/*
 * Reads a Markdown help file, cuts it into topics and shows them in a viewer window with contents,
 * keyword index and search beside the topic text. HelpService finds and parses the file when a
 * viewer is needed, creates the window, places it beside its owner and keeps a guarded pointer to
 * it, so that a closed viewer is simply built anew. Inside the window the three lists share one
 * path: each row carries a topic's position in m_topics, and a change of current row renders that
 * topic and then restyles it. Those positions hold because the topic list is fixed once the window
 * is built.
 */
#include "toolkit/Help.h"

#include "toolkit/Accessible.h"
#include "toolkit/Announce.h"
#include "toolkit/MessageBox.h"

#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace toolkit {
namespace {

QString g_testDataFolder;

// The help service's one message.
namespace HelpText {
// %1 takes the file name as the service was given it, not the path where it was looked for.
constexpr MessageText kCannotOpen{"ヘルプファイル「%1」を開けません。", kExclamation, "エラー"};
} // namespace HelpText

// Matched at the very start of a line with this exact colon; an indented line, or one with a
// full-width colon, stays part of the topic's text.
const QString kKeywordLine = QStringLiteral("キーワード:");

// Constructing the item with the list as parent appends it and gives the list ownership, so
// clear() on the list frees it.
QListWidgetItem* addItem(QListWidget* list, const QString& text, int topic)
{
    auto* item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, topic);
    return item;
}

} // namespace

namespace {
// The viewer is a window to assistive technology, as the program's other windows are.
QAccessibleInterface* helpAccessible(const QString&, QObject* object)
{
    // Null for any other object lets Qt go on to the other installed factories.
    auto* help = qobject_cast<HelpWindow*>(object);
    return help ? new QAccessibleWidget(help, QAccessible::Window) : nullptr;
}
} // namespace

// Goes line by line, adding to the last topic begun. "# A", "キーワード: x、y", "text" gives one topic
// with title "A", keywords x and y, and markdown "# A\ntext\n".
QList<HelpTopic> parseHelp(const QString& text)
{
    QList<HelpTopic> topics;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The space matters: "## " does not match, so lower headings stay inside their topic.
        if (line.startsWith(QLatin1String("# "))) {
            topics.append({line.mid(2).trimmed(), {}, line + QLatin1Char('\n')});
            continue;
        }
        if (topics.isEmpty())
            continue; // text before the first heading belongs to no topic
        if (line.startsWith(kKeywordLine)) {
            // Either the ASCII or the Japanese comma separates words, and blank pieces are
            // dropped: "a,, b" gives a and b. Several keyword lines in one topic add up.
            for (const QString& word : line.mid(kKeywordLine.size()).split(QRegularExpression(QStringLiteral("[,、]"))))
                if (!word.trimmed().isEmpty())
                    topics.last().keywords.append(word.trimmed());
            continue;
        }
        topics.last().markdown += line + QLatin1Char('\n');
    }
    return topics;
}

QString dataFolder(const QString& executableDir, const QString& fileName)
{
    // A folder set by the tests wins without a check that it holds the file.
    if (!g_testDataFolder.isEmpty())
        return g_testDataFolder;
    const QDir beside(executableDir);
    if (beside.exists(fileName))
        return beside.absolutePath();
    // Reached when the file is not beside the executable. The folder is returned whether or not it
    // holds the file; the caller learns that on opening it.
    return QDir::cleanPath(beside.absoluteFilePath(QStringLiteral(KALVENA_DATA_FROM_BIN)));
}

// Fields are initialised in the order the class declares them, so m_tabs must stay declared before
// the other widgets for its initialiser to run first. The window has no parent even when there is
// an owner; closing it is what deletes it.
HelpWindow::HelpWindow(const QList<HelpTopic>& topics, QWidget* owner)
    // The program's interfaces for the fields before the fields exist: Qt makes an interface as
    // soon as a field reports a change.
    : QWidget(nullptr, Qt::Window), m_topics(topics), m_tabs((useAccessibleInterfaces(), new QTabWidget)),
      m_contents(new QListWidget), m_indexFilter(new QLineEdit), m_index(new QListWidget),
      m_searchWords(new QLineEdit), m_results(new QListWidget), m_browser(new QTextEdit)
{
    // A static local is initialised once, so the factory is installed once however many viewers
    // are opened.
    static const bool accessibleInstalled = (QAccessible::installFactory(helpAccessible), true);
    Q_UNUSED(accessibleInstalled);
    setWindowTitle(QStringLiteral("Kalvena ヘルプ"));
    setAttribute(Qt::WA_DeleteOnClose);
    if (owner)
        setWindowIcon(owner->windowIcon());
    m_contents->setObjectName(QStringLiteral("contents"));
    m_indexFilter->setObjectName(QStringLiteral("indexFilter"));
    m_index->setObjectName(QStringLiteral("index"));
    m_searchWords->setObjectName(QStringLiteral("searchWords"));
    m_results->setObjectName(QStringLiteral("results"));
    m_browser->setObjectName(QStringLiteral("topic"));
    m_indexFilter->setPlaceholderText(QStringLiteral("キーワードを入力"));
    m_searchWords->setPlaceholderText(QStringLiteral("検索する語句を入力"));
    // Read-only, with a caret the arrow keys move, which a screen reader follows line by line.
    m_browser->setReadOnly(true);
    // Must follow setReadOnly(true), which sets the interaction flags itself and would take the
    // keyboard selection away again.
    m_browser->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_contents->setAccessibleName(QStringLiteral("目次"));
    m_indexFilter->setAccessibleName(QStringLiteral("キーワード"));
    m_index->setAccessibleName(QStringLiteral("キーワードの一覧"));
    m_searchWords->setAccessibleName(QStringLiteral("検索する語句"));
    m_results->setAccessibleName(QStringLiteral("検索結果"));
    m_browser->setAccessibleName(QStringLiteral("トピック"));
    // Esc closes the viewer, as it closes the program's other windows.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    for (int i = 0; i < m_topics.size(); ++i)
        addItem(m_contents, m_topics[i].title, i);
    // Filled by hand here, as the field's textChanged is not yet connected and an empty field
    // sends no change.
    fillIndex(QString());

    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->addWidget(m_indexFilter);
    indexLayout->addWidget(m_index);
    auto* searchPage = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchPage);
    auto* searchRow = new QHBoxLayout;
    auto* searchButton = new QPushButton(QStringLiteral("検索(&S)"));
    searchRow->addWidget(m_searchWords);
    searchRow->addWidget(searchButton);
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(m_results);
    m_tabs->addTab(m_contents, QStringLiteral("目次(&C)"));
    m_tabs->addTab(indexPage, QStringLiteral("キーワード(&I)"));
    m_tabs->addTab(searchPage, QStringLiteral("検索(&F)"));

    auto* splitter = new QSplitter;
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    // Sized by the font in use: the tabs whole (never behind scroll arrows), the topic some
    // forty characters wide and thirty lines tall; within the screen.
    m_tabs->setUsesScrollButtons(false);
    const QFontMetrics metrics(font());
    const int character = metrics.horizontalAdvance(QStringLiteral("あ"));
    // The hint is read after the scroll buttons are turned off; with them on, it would not ask
    // room for all the tabs.
    m_tabs->setMinimumWidth(m_tabs->minimumSizeHint().width());
    // With tabs 240 pixels wide, a character of 14 and a line of 20, this asks 240 + 42 × 14 = 828
    // by 600 pixels.
    QSize size(m_tabs->minimumSizeHint().width() + 42 * character, 30 * metrics.lineSpacing());
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 48));
    resize(size);
    splitter->setSizes({m_tabs->minimumSizeHint().width(), size.width() - m_tabs->minimumSizeHint().width()});

    // One rule for all three lists, whatever fills them. The item is null when a list loses its
    // current row, as when it is cleared; the topic on view then stays.
    for (QListWidget* list : {m_contents, m_index, m_results}) {
        connect(list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
            if (item)
                showTopic(item->data(Qt::UserRole).toInt());
        });
    }
    connect(m_indexFilter, &QLineEdit::textChanged, this, &HelpWindow::fillIndex);
    connect(m_searchWords, &QLineEdit::returnPressed, this, &HelpWindow::runSearch);
    connect(searchButton, &QPushButton::clicked, this, &HelpWindow::runSearch);
    // Comes after the connections, since it is the change of current row that shows the first
    // topic.
    if (!m_topics.isEmpty())
        m_contents->setCurrentRow(0);
    m_browser->setFocus();
}

void HelpWindow::showTopic(int index)
{
    // An index outside the list leaves the present topic on view.
    if (index < 0 || index >= m_topics.size())
        return;
    m_browser->setMarkdown(m_topics[index].markdown);
    // setMarkdown builds a new document content each time, so the styling has to be applied again.
    // QFontInfo gives the size in pixels even where the font was set in points, for which
    // QFont::pixelSize() is -1.
    layOut(m_browser->document(), QFontInfo(m_browser->font()).pixelSize());
}

// Titles are compared exactly, case included; of two topics with the same title, the first in the
// contents is taken.
bool HelpWindow::showTopic(const QString& title)
{
    for (int i = 0; i < m_contents->count(); ++i) {
        QListWidgetItem* item = m_contents->item(i);
        if (m_topics.value(item->data(Qt::UserRole).toInt()).title == title) {
            m_contents->setCurrentItem(item); // which shows it
            return true;
        }
    }
    return false;
}

void HelpWindow::layOut(QTextDocument* document, int bodyPixels)
{
    // Headings a step larger than the body by level, paragraphs half a line apart, tables with
    // single rules. Markdown sizes headings in points, which a font given in pixels ignores.
    const double spacing = bodyPixels * 0.6;
    // The edit block joins all the changes into one, so the document is not laid out anew after
    // each. Only formats change, never text, so walking the blocks meanwhile is sound.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        const int level = format.headingLevel();
        if (level > 0) {
            cursor.setPosition(block.position());
            // A block's length counts its closing separator; one less selects just the heading's
            // text.
            cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
            // The heading's own format, its size in pixels instead of Markdown's points.
            QTextCharFormat heading = block.begin().fragment().charFormat();
            heading.clearProperty(QTextFormat::FontPointSize);
            heading.clearProperty(QTextFormat::FontSizeAdjustment);
            heading.setFontWeight(QFont::Bold);
            // For a 16-pixel body the levels give 26, 21 and, from level three down, 18 pixels.
            heading.setProperty(QTextFormat::FontPixelSize,
                                int(std::lround(bodyPixels * (level == 1 ? 1.6 : level == 2 ? 1.3 : 1.15))));
            cursor.setCharFormat(heading);
            // parseHelp puts the "# " heading first in its topic, so it needs no room above. With
            // a 16-pixel body, spacing is 9.6 and lower headings get 14.4 above.
            format.setTopMargin(level == 1 ? 0 : spacing * 1.5);
            format.setBottomMargin(spacing);
        } else if (block.textList()) {
            // Items of a list stay closer together than paragraphs.
            format.setBottomMargin(spacing / 3);
        } else if (!qobject_cast<QTextTable*>(document->frameAt(block.position()))) {
            // Paragraphs in table cells are left out: the cell padding set below spaces them, and
            // a margin would make the rows uneven.
            format.setBottomMargin(spacing);
        }
        // Drops the selection left from a heading. The format began as the block's own, so setting
        // it whole keeps the properties not touched here, such as the heading level.
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    for (QTextFrame* frame : document->rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            QTextTableFormat format = table->format();
            // Collapsed borders let neighbouring cells share one rule instead of drawing two side
            // by side.
            format.setBorderCollapse(true);
            format.setBorder(1);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            format.setBorderBrush(m_browser->palette().color(QPalette::Mid));
            format.setCellSpacing(0);
            format.setCellPadding(bodyPixels / 3.0);
            format.setBottomMargin(spacing);
            table->setFormat(format);
        }
    }
    cursor.endEditBlock();
}

// The input is one phrase, not separate words: it must occur in the topic's Markdown as typed,
// apart from case, or equal a whole keyword. Titles are covered because the markdown includes the
// heading.
QList<int> HelpWindow::search(const QString& words) const
{
    QList<int> found;
    const QString wanted = words.trimmed();
    if (wanted.isEmpty())
        return found;
    for (int i = 0; i < m_topics.size(); ++i)
        if (m_topics[i].markdown.contains(wanted, Qt::CaseInsensitive) ||
            m_topics[i].keywords.contains(wanted, Qt::CaseInsensitive))
            found.append(i);
    return found;
}

void HelpWindow::fillIndex(const QString& filter)
{
    // Every keyword and every title, sorted, each leading to its topic.
    std::multimap<QString, int> entries;
    // A multimap keeps a word that several topics share, with one row for each. The order is
    // QString's own comparison by character code, not a dictionary order.
    for (int i = 0; i < m_topics.size(); ++i) {
        entries.emplace(m_topics[i].title, i);
        for (const QString& word : m_topics[i].keywords)
            entries.emplace(word, i);
    }
    m_index->clear();
    // The filter matches beginnings only, ignoring case and outer blanks; an empty one lets every
    // entry through.
    for (const auto& [word, topic] : entries)
        if (word.startsWith(filter.trimmed(), Qt::CaseInsensitive))
            addItem(m_index, word, topic);
}

void HelpWindow::runSearch()
{
    m_results->clear();
    const QList<int> found = search(m_searchWords->text());
    for (int topic : found)
        addItem(m_results, m_topics[topic].title, topic);
    // A blank search just empties the results, with no message and nothing announced.
    if (m_searchWords->text().trimmed().isEmpty())
        return;
    const QString none = QStringLiteral("該当するトピックはありません。");
    if (found.isEmpty())
        new QListWidgetItem(none, m_results);
    // The focus stays in the search field: the reader hears what the search found.
    announce(this, found.isEmpty() ? none : QStringLiteral("%1 件のトピックが見つかりました。").arg(found.size()));
}

namespace {
// Beside the window that opened the viewer, never over it: right of it, else left, below or
// above it, where the screen has room for the whole viewer; else where, on the screen, it covers
// least of that window.
QPoint helpPlace(QSize size, const QWidget* owner)
{
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect area = screen->availableGeometry();
    // The frame is not known before the viewer is shown: room for a usual one.
    const QSize outer = size + QSize(8, 32);
    QRect centred(QPoint(), outer);
    centred.moveCenter(area.center());
    // With no visible owner there is nothing to keep clear of, so the viewer goes to the middle of
    // the screen.
    if (!owner || !owner->isVisible())
        return centred.topLeft();
    const QRect by = owner->frameGeometry();
    // QRect::right() is the last pixel inside, hence the + 1: an area 1920 wide and a viewer 800
    // wide allow x up to 1120. The inner max keeps the upper bound from falling below the lower,
    // which std::clamp does not permit; a viewer larger than the area then starts at its top left.
    const auto clamp = [&](QPoint p) {
        return QPoint(std::clamp(p.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
                      std::clamp(p.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    };
    QPoint best = centred.topLeft();
    // Below zero means no place tried yet, so the first candidate is taken whatever it covers.
    long long least = -1;
    for (const QPoint& p : {QPoint(by.right() + 1, by.top()), QPoint(by.left() - outer.width(), by.top()),
                            QPoint(by.left(), by.bottom() + 1), QPoint(by.left(), by.top() - outer.height())}) {
        // Measured after clamping, since that is where the viewer would stand. On a 1920-wide area
        // with the owner at 600 to 1399 and a viewer 700 wide, the right place moves back to 1220
        // and covers 180 columns, the left one moves to 0 and covers 100.
        const QRect both = QRect(clamp(p), outer).intersected(by);
        const long long covered = static_cast<long long>(both.width()) * both.height();
        // Strictly less, so on a tie the earlier place in the order right, left, below, above is
        // kept.
        if (least < 0 || covered < least) {
            least = covered;
            best = clamp(p);
        }
    }
    return best;
}
} // namespace

// As a child of the owner the service is destroyed with it, so m_owner does not outlive the window
// it points to.
HelpService::HelpService(QWidget* owner, const QString& helpFile)
    : QObject(owner), m_owner(owner), m_helpFile(helpFile)
{
}

void HelpService::showTopics()
{
    // The guarded pointer turns null once a closed viewer has been deleted, and the code below
    // then reads the file afresh, picking up any change to it.
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    const QString path =
        QDir(dataFolder(QCoreApplication::applicationDirPath(), m_helpFile)).filePath(m_helpFile);
    QFile file(path);
    const QList<HelpTopic> topics =
        file.open(QIODevice::ReadOnly) ? parseHelp(QString::fromUtf8(file.readAll())) : QList<HelpTopic>();
    // A file that cannot be opened and one without any "# " heading both end here, and m_window
    // stays null.
    if (topics.isEmpty()) {
        msgBox(m_owner, HelpText::kCannotOpen, {m_helpFile});
        return;
    }
    m_window = new HelpWindow(topics, m_owner);
    // The constructor has already set the size, so the place can be worked out before the window
    // is first shown.
    m_window->move(helpPlace(m_window->size(), m_owner));
    m_window->show();
}

void HelpService::showTopic(const QString& title)
{
    showTopics();
    // Still null if showTopics could only give its message.
    if (m_window)
        m_window->showTopic(title);
}

namespace testing {
// Affects later lookups only; a viewer already open keeps the topics it was given.
void setDataFolder(const QString& folder) { g_testDataFolder = folder; }
} // namespace testing

} // namespace toolkit
