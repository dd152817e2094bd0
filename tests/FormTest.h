// What the window tests share: a settings folder of their own on disk, recorded message boxes
// and beeps, the program's windows torn down after each test as the program's end does, and a
// watch on dialogs left open.
#pragma once

#include "forms/BillForm.h"
#include "forms/MainWindow.h"
#include "forms/MiniCalculator.h"
#include "forms/NumberPad.h"
#include "forms/TaxRateDialog.h"
#include "settings/BillStore.h"
#include "settings/SettingsStore.h"
#include "toolkit/Controls.h"
#include "toolkit/Form.h"
#include "toolkit/Help.h"
#include "toolkit/Recorder.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QtTest>

#include <functional>
#include <memory>

// A dialog, a message box or a menu that comes up where the case does not answer it waits for
// the user, and the case with it, until the run's time-out. The watch fails the case once one
// has waited kPatience with the program idle, names what it showed, and closes it, so that the
// case goes on to its end at once. A dialog a helper below is answering (the rate dialog of
// inWindow, the dialogs of InvoiceFormTest::inDialog) is not waiting: its steps run.
class DialogWatch {
public:
    static constexpr int kPatience = 5000; // ms
    static constexpr int kTick = 100;

    DialogWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { check(); });
        m_timer.start(kTick);
    }

    // While it lives, `dialog` is being answered by the case's steps.
    class Answering {
    public:
        explicit Answering(QWidget* dialog) { answered().append(dialog); }
        ~Answering() { answered().removeLast(); }
        Answering(const Answering&) = delete;
        Answering& operator=(const Answering&) = delete;
    };

    // The window's kind, title and the texts it shows.
    static QString describe(QWidget* up)
    {
        QStringList parts{QLatin1String(up->metaObject()->className())};
        if (!up->windowTitle().isEmpty())
            parts << QStringLiteral("「%1」").arg(up->windowTitle());
        if (auto* box = qobject_cast<QMessageBox*>(up))
            parts << box->text() << box->informativeText();
        else if (auto* files = qobject_cast<QFileDialog*>(up))
            parts << files->directory().absolutePath();
        else if (auto* menu = qobject_cast<QMenu*>(up))
            for (QAction* action : menu->actions())
                parts << action->text();
        else
            for (QLabel* label : up->findChildren<QLabel*>())
                if (label->isVisible())
                    parts << label->text();
        for (QAbstractButton* button : up->findChildren<QAbstractButton*>())
            if (button->isVisible() && !button->text().isEmpty())
                parts << QStringLiteral("[%1]").arg(button->text());
        parts.removeAll(QString());
        return parts.join(QLatin1Char(' ')).left(600);
    }

private:
    static QList<QPointer<QWidget>>& answered()
    {
        static QList<QPointer<QWidget>> list;
        return list;
    }

    static QWidget* waiting()
    {
        QWidget* up = QApplication::activePopupWidget();
        if (!up)
            up = QApplication::activeModalWidget();
        if (!up || !up->isVisible())
            return nullptr;
        for (const QPointer<QWidget>& dialog : answered())
            if (dialog == up)
                return nullptr;
        return up;
    }

    void check()
    {
        QWidget* up = waiting();
        // A tick long after the last one: the steps were busy, not waiting on the dialog.
        const bool idle = m_lastTick.isValid() && m_lastTick.elapsed() < 10 * kTick;
        m_lastTick.start();
        if (!up || !idle) {
            m_since.invalidate();
            return;
        }
        if (!m_since.isValid()) {
            m_since.start();
            return;
        }
        if (m_since.elapsed() < kPatience)
            return;
        m_since.invalidate();
        const QString shown = describe(up);
        // Closed from the top, and whatever waited under it: the case ends as it would have
        // with its steps done.
        for (int i = 0; i < 10 && (up = waiting()); ++i) {
            if (auto* dialog = qobject_cast<QDialog*>(up))
                dialog->reject();
            else
                up->close();
        }
        QTest::qFail(qPrintable(QStringLiteral("a dialog was left open, unanswered: ") + shown), __FILE__, __LINE__);
    }

    QTimer m_timer;
    QElapsedTimer m_since, m_lastTick;
};

class FormTest : public QObject {
protected:
    // A fresh, empty settings and data folder and no windows.
    void freshStore()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        SettingsStore::setUserFolder(m_dir->path());
        BillStore::setUserFolder(m_dir->path());
#ifdef HELP_FOLDER // the suites that open the help viewer read the help file of the source tree
        toolkit::testing::setDataFolder(QStringLiteral(HELP_FOLDER));
#endif
        m_recorder = std::make_unique<toolkit::testing::Recorder>();
    }

    void closeAll()
    {
        toolkit::end();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* w : QApplication::topLevelWidgets()) // the help viewer is no Form
            if (qobject_cast<toolkit::HelpWindow*>(w))
                delete w;
        m_recorder.reset();
    }

    // The settings file as a user might have edited it.
    void writeSettingsFile(const QByteArray& content)
    {
        QDir().mkpath(m_dir->path() + QStringLiteral("/Morvel"));
        QFile file(m_dir->path() + QStringLiteral("/Morvel/Morvel.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The main window as the program starts it: created, loaded, shown and active.
    MainWindow& startMain()
    {
        MainWindow& main = toolkit::Instance<MainWindow>::get();
        main.show();
        QApplication::setActiveWindow(&main);
        if (!QTest::qWaitForWindowActive(&main)) // keys would go elsewhere: the case cannot pass
            QTest::qFail("main window not active", __FILE__, __LINE__);
        return main;
    }

    // Opens the window named as its user does (MainWindow, or from its menu: MiniCalculator, NumberPad, TaxRateDialog
    // modally, BillForm; "help" by F1) and runs `steps` on it while it is open and active.
    void inWindow(const QString& window, const std::function<void(QWidget&)>& steps)
    {
        MainWindow& main = startMain();
        if (window == QLatin1String("Form1")) {
            steps(main);
        } else if (window == QLatin1String("Form9")) {
            bool ran = false;
            QTimer::singleShot(0, [&] {
                TaxRateDialog* dialog = toolkit::Instance<TaxRateDialog>::existing();
                if (!dialog)
                    return;
                ran = true;
                QApplication::setActiveWindow(dialog);
                if (!QTest::qWaitForWindowActive(dialog))
                    QTest::qFail("dialog not active", __FILE__, __LINE__);
                const QPointer<TaxRateDialog> guard(dialog);
                const DialogWatch::Answering answering(dialog);
                steps(*dialog);
                if (guard && !guard->isUnloaded())
                    click(guard, "Command4");
            });
            toolkit::find<QAction>(&main, "zeiritsu")->trigger();
            if (!ran)
                QFAIL("the rate dialog never opened");
        } else {
            QWidget* opened = nullptr;
            if (window == QLatin1String("help")) {
                QTest::keyClick(main.text1(), Qt::Key_F1);
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<toolkit::HelpWindow*>(w) && w->isVisible())
                        opened = w;
            } else if (window == QLatin1String("BillForm")) {
                toolkit::find<QAction>(&main, "meisai")->trigger();
                opened = toolkit::Instance<BillForm>::existing();
            } else {
                toolkit::find<QAction>(&main, window == QLatin1String("Form3") ? "miniden" : "sujinyu")->trigger();
                opened = window == QLatin1String("Form3") ? static_cast<QWidget*>(toolkit::Instance<MiniCalculator>::existing())
                                                          : toolkit::Instance<NumberPad>::existing();
            }
            QVERIFY2(opened && opened->isVisible(), qPrintable(window + " did not open"));
            QApplication::setActiveWindow(opened);
            QVERIFY(QTest::qWaitForWindowActive(opened));
            steps(*opened);
        }
    }

    // Types the text key by key, as a keyboard delivers it (any characters, not only ASCII);
    // "^" presses Home.
    static void typeText(QWidget* widget, const QString& text)
    {
        for (QChar c : text) {
            if (c == QLatin1Char('^'))
                QTest::keyClick(widget, Qt::Key_Home);
            else if (c.unicode() < 128)
                QTest::keyClicks(widget, QString(c));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }

    template <class T = QWidget>
    static T* control(const QObject* form, const char* name, int index = -1)
    {
        T* widget = toolkit::find<T>(form, name, index);
        if (!widget)
            qFatal("no control %s(%d)", name, index);
        return widget;
    }

    static void click(const QObject* form, const char* name, int index = -1)
    {
        QTest::mouseClick(control<QPushButton>(form, name, index), Qt::LeftButton);
    }

    static QString text(const QObject* form, const char* name)
    {
        return control<QLineEdit>(form, name)->text();
    }

    int beeps() const { return m_recorder->beeps; }
    const QList<toolkit::testing::Message>& messages() const { return m_recorder->messages; }
    const QList<QPair<QString, QString>>& announced() const { return m_recorder->announced; }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<toolkit::testing::Recorder> m_recorder;
    DialogWatch m_watch;
};
