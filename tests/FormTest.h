// What the window tests share: a settings folder of their own on disk, recorded message boxes
// and beeps, and the program's windows torn down after each test as the program's end does.
#pragma once

#include "BillForm.h"
#include "BillStore.h"
#include "Controls.h"
#include "Form.h"
#include "Form1.h"
#include "Form3.h"
#include "Form7.h"
#include "Form9.h"
#include "Help.h"
#include "Recorder.h"
#include "SettingsStore.h"

#include <QAction>
#include <QtTest>

#include <functional>
#include <memory>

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
    Form1& startMain()
    {
        Form1& main = toolkit::Instance<Form1>::get();
        main.show();
        QApplication::setActiveWindow(&main);
        if (!QTest::qWaitForWindowActive(&main)) // keys would go elsewhere: the case cannot pass
            QTest::qFail("main window not active", __FILE__, __LINE__);
        return main;
    }

    // Opens the window named as its user does (Form1, or from its menu: Form3, Form7, Form9
    // modally, BillForm; "help" by F1) and runs `steps` on it while it is open and active.
    void inWindow(const QString& window, const std::function<void(QWidget&)>& steps)
    {
        Form1& main = startMain();
        if (window == QLatin1String("Form1")) {
            steps(main);
        } else if (window == QLatin1String("Form9")) {
            bool ran = false;
            QTimer::singleShot(0, [&] {
                Form9* dialog = toolkit::Instance<Form9>::existing();
                if (!dialog)
                    return;
                ran = true;
                QApplication::setActiveWindow(dialog);
                if (!QTest::qWaitForWindowActive(dialog))
                    QTest::qFail("dialog not active", __FILE__, __LINE__);
                const QPointer<Form9> guard(dialog);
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
                opened = window == QLatin1String("Form3") ? static_cast<QWidget*>(toolkit::Instance<Form3>::existing())
                                                          : toolkit::Instance<Form7>::existing();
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
};
