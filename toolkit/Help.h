// The help viewer: opens the program's help file at its topics window, with contents, an
// index and a full-text search over the topics; choosing a topic shows it. The topic is
// read-only text with a caret, so a screen reader reads it line by line, and the viewer opens
// with the focus in it; the number of search results is announced. Headings are larger than
// the body, paragraphs spaced apart, tables ruled with single lines.
//
// The help file is Markdown; each level-one heading ("# ") starts a topic, and a line
// "キーワード: a, b" inside a topic gives its index words (the line itself is not shown). The
// file is looked up by its bare name in the program's own data folder only: beside the
// executable in a build tree, else the installed share folder. It is read when the viewer
// opens, never at start.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextDocument;
class QTextEdit;

namespace toolkit {

struct HelpTopic {
    QString title;
    QStringList keywords;
    QString markdown; // the topic as shown, heading included
};

QList<HelpTopic> parseHelp(const QString& text);

// The program's own data folder, for a program whose executable is in `executableDir`: the
// folder itself when it holds `fileName` (a build tree), else the installed share folder.
QString dataFolder(const QString& executableDir, const QString& fileName);

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    HelpWindow(const QList<HelpTopic>& topics, QWidget* owner);

    void showTopic(int index);
    // The topic titled `title` selected in the contents and shown; false, and nothing changes,
    // where no topic has that title.
    bool showTopic(const QString& title);
    // The topics whose title or text holds `words` (case folded), in the contents' order.
    QList<int> search(const QString& words) const;

private:
    void fillIndex(const QString& filter);
    void runSearch();
    void layOut(QTextDocument* document, int bodyPixels);

    QList<HelpTopic> m_topics;
    QTabWidget* m_tabs;
    QListWidget* m_contents;
    QLineEdit* m_indexFilter;
    QListWidget* m_index;
    QLineEdit* m_searchWords;
    QListWidget* m_results;
    QTextEdit* m_browser;
};

// The help service of a window: one help file, one viewer at a time.
class HelpService : public QObject {
    Q_OBJECT
public:
    HelpService(QWidget* owner, const QString& helpFile);

    // Opens the viewer at its topics, or raises the one already open. A missing or unreadable
    // file gives a message box naming it, and nothing else.
    void showTopics();
    // The viewer opened or raised as by showTopics, at the topic titled `title` (a window's own
    // topic, for its F1); where the file has no such topic, the viewer stays where it was.
    void showTopic(const QString& title);
    HelpWindow* window() const { return m_window; }

private:
    QWidget* m_owner;
    QString m_helpFile;
    QPointer<HelpWindow> m_window;
};

namespace testing {
// Where the tests keep the program's data folder; empty: the program's own.
void setDataFolder(const QString& folder);
} // namespace testing

} // namespace toolkit
